#pragma once
// The application: its life cycle (launch, active, inactive, background, terminate), its
// windows, URLs and shortcut items handed to it, and background tasks.
//
// The backend drives the life cycle (window focus -> active / resign active, minimise ->
// background, quit -> terminate). Terminating runs resign-active and enter-background first,
// then keeps the run loop turning until every background task has ended, or until the
// background time is up, when each task still open hears its expiration handler; only then
// does the delegate hear applicationWillTerminate and the loop stop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

namespace ui {

class Application;
class Window;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };
using BackgroundTaskIdentifier = uint64_t;
constexpr BackgroundTaskIdentifier BackgroundTaskInvalid = 0;

extern const char* const ApplicationDidBecomeActiveNotification;    // "UIApplicationDidBecomeActiveNotification"
extern const char* const ApplicationWillResignActiveNotification;   // "UIApplicationWillResignActiveNotification"
extern const char* const ApplicationDidEnterBackgroundNotification; // "UIApplicationDidEnterBackgroundNotification"
extern const char* const ApplicationWillEnterForegroundNotification;
extern const char* const ApplicationWillTerminateNotification;
// Posted when the app is short of memory (caches are emptied); nothing on Linux posts it yet.
extern const char* const ApplicationDidReceiveMemoryWarningNotification;  // "UIApplicationDidReceiveMemoryWarningNotification"

struct ApplicationShortcutItem {
    std::string type;
    std::string localizedTitle;
    core::Dictionary userInfo;
};

// Interface orientation masks, the platform's bits.
enum InterfaceOrientationMask : unsigned {
    InterfaceOrientationMaskPortrait = 1u << 1,
    InterfaceOrientationMaskPortraitUpsideDown = 1u << 2,
    InterfaceOrientationMaskLandscapeRight = 1u << 3,
    InterfaceOrientationMaskLandscapeLeft = 1u << 4,
    InterfaceOrientationMaskLandscape = (1u << 3) | (1u << 4),
    InterfaceOrientationMaskAll = 30,
    InterfaceOrientationMaskAllButUpsideDown = 26,
};

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool application_didFinishLaunchingWithOptions(Application&, const core::Dictionary&) { return true; }
    virtual void applicationDidBecomeActive(Application&) {}
    virtual void applicationWillResignActive(Application&) {}
    virtual void applicationDidEnterBackground(Application&) {}
    virtual void applicationWillEnterForeground(Application&) {}
    virtual void applicationWillTerminate(Application&) {}
    // nullopt: not implemented.
    virtual std::optional<bool> application_openURL_options(Application&, const std::string& /*url*/,
                                                             const core::Dictionary&) {
        return std::nullopt;
    }
    // Implemented when it returns true; then it must call completion once.
    virtual bool application_performActionForShortcutItem_completionHandler(Application&, const ApplicationShortcutItem&,
                                                                           std::function<void(bool)>) {
        return false;
    }
    virtual std::optional<unsigned> application_supportedInterfaceOrientationsForWindow(Application&, Window*) {
        return std::nullopt;
    }
};

class Application : public Responder {
    OSTREL_CLASS(Application, Responder)
public:
    static Application& sharedApplication();
    static std::shared_ptr<Application> shared();

    std::shared_ptr<ApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    ApplicationState applicationState() const { return state_; }

    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    void setKeyWindow(const std::shared_ptr<Window>& w) { keyWindow_ = w; }
    std::vector<std::shared_ptr<Window>> windows() const;

    long applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }
    InterfaceOrientation statusBarOrientation() const;
    // The orientations the interface may turn to (the delegate's answer, else all but upside
    // down on phones and all on tablets).
    unsigned supportedInterfaceOrientations(Window* w);

    // --- background tasks
    BackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    BackgroundTaskIdentifier beginBackgroundTaskWithName_expirationHandler(const std::string& name,
                                                                           std::function<void()> handler);
    void endBackgroundTask(BackgroundTaskIdentifier id);  // unknown ids are ignored
    size_t openBackgroundTaskCount() const { return tasks_.size(); }
    // How long background tasks may run once the app terminates (seconds of the run loop's clock).
    double backgroundTimeAllowed() const { return backgroundTime_; }
    void setBackgroundTimeAllowed(double s) { backgroundTime_ = s; }

    // --- life cycle, driven by the backend
    // Calls didFinishLaunching, then becomes active.
    void launch(const core::Dictionary& options = {});
    void becomeActive();
    void resignActive();
    void enterBackground();
    void enterForeground();
    // Begins termination (see above); returns at once. isTerminated() turns true once done,
    // and the main run loop is stopped then.
    void terminate();
    bool isTerminating() const { return terminating_; }
    bool isTerminated() const { return terminated_; }
    // A file or link handed to the app; false when the delegate does not take it.
    bool openURL(const std::string& url, const core::Dictionary& options = {});
    // A home-screen shortcut; the completion hears whether it was handled.
    void performShortcutItem(const ApplicationShortcutItem& item, std::function<void(bool)> completion);

    // The system appearance (light or dark) that views without an override follow.
    static UserInterfaceStyle systemUserInterfaceStyle();
    static void setSystemUserInterfaceStyle(UserInterfaceStyle s);

    // Forgets windows, delegate, tasks and state (between tests).
    void resetForTesting();

private:
    void checkTermination();
    void finishTermination();
    struct Task {
        BackgroundTaskIdentifier id;
        std::string name;
        std::function<void()> expiration;
    };
    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    std::weak_ptr<Window> keyWindow_;
    long badge_ = 0;
    std::vector<Task> tasks_;
    BackgroundTaskIdentifier nextTask_ = 1;
    double backgroundTime_ = 30;
    bool launched_ = false;
    bool terminating_ = false;
    bool terminated_ = false;
    bool expired_ = false;
    double deadline_ = 0;
    uint64_t observer_ = 0;
};

}  // namespace ui
