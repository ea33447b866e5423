/*
 * Holds the process-wide services object and makes the individual services on demand. A mutex
 * guards only the slot that current() and install() share; the accessors that fill a service on
 * first use take no lock. Most accessors follow one pattern: return the member if set, else create
 * a default and keep it, so a setter called before the first use prevents the default from being
 * made.
 */
#include "services/OstrelServices.h"

#include <filesystem>
#include <mutex>

#include "engine/OstrelEngine.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/CloudFolder.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Keychain.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/Sound.h"

namespace {
std::mutex& installMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<OstrelServices>& installed() {
    static auto* slot = new std::shared_ptr<OstrelServices>();  // outlives static destruction
    return *slot;
}
}  // namespace

// Only the title and subtext are logged; the view, icon and display time are ignored.
void OstrelLogFeedbackPresenter::showFeedback(const ui::ViewRef&, const std::string& title,
                                              const std::string& subtext, const gfx::ImageRef&, double) {
    core::log("Feedback: %s: %s", title.c_str(), subtext.c_str());
}

OstrelServices::OstrelServices() = default;
OstrelServices::~OstrelServices() = default;

// Creation happens under the lock, so two threads asking at once get the same object. The returned
// shared_ptr keeps it alive even if another is installed meanwhile.
std::shared_ptr<OstrelServices> OstrelServices::current() {
    std::lock_guard lock(installMutex());
    auto& s = installed();
    if (!s) s = std::make_shared<OstrelServices>();
    return s;
}

// The old object is moved out and returned after the lock is released, so its destructor never
// runs while the mutex is held. After installing null, the next current() makes a new default
// object.
std::shared_ptr<OstrelServices> OstrelServices::install(std::shared_ptr<OstrelServices> services) {
    std::shared_ptr<OstrelServices> previous;
    {
        std::lock_guard lock(installMutex());
        previous = std::move(installed());
        installed() = std::move(services);
    }
    return previous;
}

// services_ is declared before previous_, so it is already set when install() copies it.
OstrelServices::Scope::Scope(std::shared_ptr<OstrelServices> services)
    : services_(std::move(services)), previous_(install(services_)) {}

// Puts the previous object back before letting go of its own, so code run by the destructors finds
// the restored one through current(). Scopes must end in the reverse order of their creation, as
// each restores what it found.
OstrelServices::Scope::~Scope() {
    auto mine = install(std::move(previous_));
    mine.reset();
    services_.reset();
}

std::shared_ptr<OstrelEngine> engineOrServices(std::shared_ptr<OstrelEngine> engine) {
    return engine ? engine : OstrelServices::current()->engine();
}

std::shared_ptr<OstrelEngine> OstrelServices::engine() {
    if (!engine_) engine_ = OstrelEngine::renderer();
    return engine_;
}

core::UserDefaults& OstrelServices::defaults() {
    if (defaultsRef_) return *defaultsRef_;
    return core::UserDefaults::standard();
}

// Replacing an owned object destroys it, so references taken earlier from defaults() become
// invalid. Passing null goes back to the standard defaults.
void OstrelServices::setDefaults(std::unique_ptr<core::UserDefaults> defaults) {
    ownedDefaults_ = std::move(defaults);
    defaultsRef_ = ownedDefaults_.get();
}

std::shared_ptr<services::AudioPlayer> OstrelServices::clickSound() {
    if (!clickSoundLoaded_) {
        // Set before the attempt, so a sound that is missing or fails to load is not tried again
        // on each click.
        clickSoundLoaded_ = true;
        if (auto path = core::Bundle::main().pathForResource("clic03", "aiff", "sounds"))
            clickSound_ = services::AudioPlayer::initWithContentsOfURL(*path);
    }
    return clickSound_;
}

void OstrelServices::setClickSound(std::shared_ptr<services::AudioPlayer> player) {
    clickSound_ = std::move(player);
    // Marks even a null player as loaded, which keeps clickSound() from loading the default over
    // it.
    clickSoundLoaded_ = true;
}

std::shared_ptr<services::PhotoLibrary> OstrelServices::photoLibrary() {
    if (!photoLibrary_) photoLibrary_ = std::make_shared<services::FolderPhotoLibrary>();
    return photoLibrary_;
}

services::Pasteboard& OstrelServices::pasteboard() {
    if (!pasteboard_) pasteboard_ = core::make<services::Pasteboard>();
    return *pasteboard_;
}

std::shared_ptr<services::CloudFolder> OstrelServices::cloudFolder() {
    if (!cloud_) cloud_ = std::make_shared<services::LocalCloudFolder>();
    return cloud_;
}

// The authorities setting is read only when the client is made; a later change does not reach an
// existing client.
std::shared_ptr<services::HttpClient> OstrelServices::httpClient() {
    if (!http_) {
        // The certificate authorities to trust, when the settings name a file of them.
        const std::string authorities = defaults().stringForKey(kHTTPSCertificateAuthorities);
        std::error_code ec;
        // The error_code overload reports a failed check as false instead of throwing, so a path
        // that is not a regular file counts as not given.
        const bool given = !authorities.empty() && std::filesystem::is_regular_file(authorities, ec);
        http_ = services::makeHttpClient({}, given ? authorities : std::string());
    }
    return http_;
}

std::shared_ptr<services::Keychain> OstrelServices::keychain() {
    if (!keychain_) keychain_ = services::makeSystemKeychain();
    return keychain_;
}

std::shared_ptr<OstrelFeedbackPresenter> OstrelServices::feedback() {
    if (!feedback_) feedback_ = std::make_shared<OstrelLogFeedbackPresenter>();
    return feedback_;
}
