#pragma once
// The app's services, owned in one place: the user defaults and the settings store, the
// engine wrapper, the file manager, the canvas, the click sound, the photo library, the
// pasteboard, the cloud folder, the feedback and help presenter, and the sharing delegate.
//
// main() makes one services object and installs it (app/AppServices.h wires it); each test
// makes a fresh one through its harness (tests/support/AppHarness.h) or a Scope. The
// class-level accessors of the app (OstrelUserDefaults::sharedUserDefaults(),
// BriskoEngineWrapper::sharedInstance(), OstrelFileManager::sharedFileManager(),
// OstrelSharingDelegate::sharedInstance(), BriskoHelpPopup::presenter(), ...) answer from the
// installed one; a service nobody set is made by its accessor on first use and then lives as
// long as the services object. Until main or a test installs one, a process-wide object
// stands in.
//
// Main thread only, like the objects it holds; installing is guarded so a worker asking for
// the current object sees a whole one.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

namespace core {
class UserDefaults;
}
namespace services {
class AudioPlayer;
class CloudFolder;
class HttpClient;
class Keychain;
class Pasteboard;
class PhotoLibrary;
}  // namespace services
class BriskoEngineWrapper;
class OstrelEngine;
class OstrelEditorServices;
class OstrelFileManager;
class OstrelSharingDelegate;
class OstrelUserDefaults;
class OstrelView;
class SharingContext;

// The feedback and help popups: a centred overlay with a title, a subtext and an optional
// icon over a view, gone after the display time or on a tap. The help screens implement it
// (the help popup); without them the feedback is logged (OstrelLogFeedbackPresenter).
class OstrelFeedbackPresenter {
public:
    virtual ~OstrelFeedbackPresenter() = default;
    virtual void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                              const gfx::ImageRef& icon, double displayTime) = 0;
};

// The default presenter: writes the feedback to the log.
class OstrelLogFeedbackPresenter : public OstrelFeedbackPresenter {
public:
    void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                      const gfx::ImageRef& icon, double displayTime) override;
};

// The given engine, else the current services object's.
std::shared_ptr<OstrelEngine> engineOrServices(std::shared_ptr<OstrelEngine> engine);

// The setting naming a file of certificate authorities the web services trust in place of
// the system's (a company's own); verification stays on.
inline constexpr const char* kHTTPSCertificateAuthorities = "OstrelHTTPSCertificateAuthorities";

class OstrelServices {
public:
    OstrelServices();
    ~OstrelServices();
    OstrelServices(const OstrelServices&) = delete;
    OstrelServices& operator=(const OstrelServices&) = delete;

    // The installed services object (the stand-in until one is installed).
    static std::shared_ptr<OstrelServices> current();
    // Installs services (null puts the stand-in back) and answers the one it replaces.
    static std::shared_ptr<OstrelServices> install(std::shared_ptr<OstrelServices> services);

    // Installs a fresh services object for as long as it lives, then puts the previous one
    // back (tests).
    class Scope {
    public:
        explicit Scope(std::shared_ptr<OstrelServices> services = std::make_shared<OstrelServices>());
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        OstrelServices& operator*() const { return *services_; }
        OstrelServices* operator->() const { return services_.get(); }
        const std::shared_ptr<OstrelServices>& get() const { return services_; }

    private:
        std::shared_ptr<OstrelServices> services_, previous_;
    };

    // ---- Settings ---------------------------------------------------------------------------
    // The user defaults every service reads and writes: the standard ones until set. A set
    // one is owned by this object.
    core::UserDefaults& defaults();
    void setDefaults(std::unique_ptr<core::UserDefaults> defaults);
    // Shares user defaults owned elsewhere (they must outlive this object).
    void useDefaults(core::UserDefaults& defaults) { defaultsRef_ = &defaults; }

    // The engine every object made from these services talks to (the renderer until set).
    std::shared_ptr<OstrelEngine> engine();
    void setEngine(std::shared_ptr<OstrelEngine> engine) { engine_ = std::move(engine); }

    // The settings store and the engine wrapper; made by their accessors when unset.
    std::shared_ptr<OstrelUserDefaults> settingsStore;
    std::shared_ptr<BriskoEngineWrapper> engineWrapper;
    // The document store; made by OstrelFileManager::sharedFileManager() when unset.
    std::shared_ptr<OstrelFileManager> fileManager;
    // The canvas view of the screen on show; null while none.
    std::shared_ptr<OstrelView> canvas;
    // The editor screen's controller, held weakly (OstrelEditorServices::currentViewController).
    std::weak_ptr<OstrelEditorServices> editor;
    // The sharing delegate the sharing screens install (OstrelSharingDelegate::sharedInstance);
    // null until then.
    std::shared_ptr<OstrelSharingDelegate> sharing;
    // What the web sharers use (SharingContext::current()): made from the services below on
    // first use when unset.
    std::shared_ptr<SharingContext> sharingContext;

    // ---- Platform services (made on first use when unset) -------------------------------------
    // The buttons' click ("clic03.aiff" of the resources); null when it cannot be loaded.
    std::shared_ptr<services::AudioPlayer> clickSound();
    void setClickSound(std::shared_ptr<services::AudioPlayer> player);
    // The photo library the drawings are saved into and pictures are picked from (the folder
    // library under the app's pictures until set).
    std::shared_ptr<services::PhotoLibrary> photoLibrary();
    void setPhotoLibrary(std::shared_ptr<services::PhotoLibrary> library) { photoLibrary_ = std::move(library); }
    services::Pasteboard& pasteboard();
    void setPasteboard(std::shared_ptr<services::Pasteboard> board) { pasteboard_ = std::move(board); }
    std::shared_ptr<services::CloudFolder> cloudFolder();
    void setCloudFolder(std::shared_ptr<services::CloudFolder> cloud) { cloud_ = std::move(cloud); }
    // The HTTP client of every web service (https only; tests set one that may reach their
    // loopback servers) and the keychain (the Secret Service, else memory for the session).
    std::shared_ptr<services::HttpClient> httpClient();
    void setHttpClient(std::shared_ptr<services::HttpClient> client) { http_ = std::move(client); }
    std::shared_ptr<services::Keychain> keychain();
    void setKeychain(std::shared_ptr<services::Keychain> keychain) { keychain_ = std::move(keychain); }
    // The feedback and help presenter (OstrelLogFeedbackPresenter until set).
    std::shared_ptr<OstrelFeedbackPresenter> feedback();
    void setFeedback(std::shared_ptr<OstrelFeedbackPresenter> presenter) { feedback_ = std::move(presenter); }

private:
    std::shared_ptr<OstrelEngine> engine_;
    std::unique_ptr<core::UserDefaults> ownedDefaults_;
    core::UserDefaults* defaultsRef_ = nullptr;
    bool clickSoundLoaded_ = false;
    std::shared_ptr<services::AudioPlayer> clickSound_;
    std::shared_ptr<services::PhotoLibrary> photoLibrary_;
    std::shared_ptr<services::Pasteboard> pasteboard_;
    std::shared_ptr<services::CloudFolder> cloud_;
    std::shared_ptr<OstrelFeedbackPresenter> feedback_;
    std::shared_ptr<services::HttpClient> http_;
    std::shared_ptr<services::Keychain> keychain_;
};
