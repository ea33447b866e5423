/*
 * Keeps the application's state and tells the rest of the program about each change. A transition
 * sets state_ first, then calls the delegate, then posts the notification, so both kinds of
 * listener read the new state. Termination goes to the background and then waits: a timer, a run
 * loop observer and endBackgroundTask() all lead to checkTermination(), which ends the app once
 * tasks_ is empty. The system appearance is kept apart from the Application object, in a
 * file-level variable.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Window.h"

namespace ui {

const char* const ApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
const char* const ApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
const char* const ApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
const char* const ApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
const char* const ApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
const char* const ApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

namespace {
UserInterfaceStyle g_style = UserInterfaceStyle::Light;
}

std::shared_ptr<Application> Application::shared() {
    // Never destroyed: views and windows may reach it from their destructors at exit.
    static auto* app = new std::shared_ptr<Application>(core::make<Application>());
    return *app;
}

Application& Application::sharedApplication() { return *shared(); }

std::vector<std::shared_ptr<Window>> Application::windows() const { return CommitLoop::shared().windows(); }

InterfaceOrientation Application::statusBarOrientation() const { return Screen::mainScreen().interfaceOrientation(); }

unsigned Application::supportedInterfaceOrientations(Window* w) {
    // The delegate's mask is used as it stands; only nullopt falls through to the default. The
    // phone default is 26 = 2 + 8 + 16, which is 30 without the 4 of upside down.
    if (delegate_)
        if (auto mask = delegate_->application_supportedInterfaceOrientationsForWindow(*this, w)) return *mask;
    return Device::currentDevice().userInterfaceIdiom() == UserInterfaceIdiom::Phone
               ? unsigned(InterfaceOrientationMaskAllButUpsideDown)
               : unsigned(InterfaceOrientationMaskAll);
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    return beginBackgroundTaskWithName_expirationHandler("", std::move(handler));
}

BackgroundTaskIdentifier Application::beginBackgroundTaskWithName_expirationHandler(const std::string& name,
                                                                                  std::function<void()> handler) {
    // Tasks are still accepted while termination is waiting, and they prolong the wait up to the
    // deadline. Once it is over the caller gets the invalid id.
    if (terminated_) return BackgroundTaskInvalid;
    // Ids start at 1, so no task is ever handed 0, the invalid id.
    BackgroundTaskIdentifier id = nextTask_++;
    tasks_.push_back(Task{id, name, std::move(handler)});
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier id) {
    auto it = std::find_if(tasks_.begin(), tasks_.end(), [id](const Task& t) { return t.id == id; });
    if (it == tasks_.end()) {
        // Ending the invalid id stays silent, since that is what a refused begin returns.
        if (id != BackgroundTaskInvalid) core::logTagged("UI", "endBackgroundTask: no task %llu", (unsigned long long)id);
        return;
    }
    tasks_.erase(it);
    // Ending the last open task finishes termination inside this call, without waiting for the
    // next turn of the loop.
    if (terminating_) checkTermination();
}

void Application::launch(const core::Dictionary& options) {
    if (launched_) return;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    // The delegate's return value is not used: the app becomes active either way.
    if (delegate_) delegate_->application_didFinishLaunchingWithOptions(*this, options);
    becomeActive();
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active || terminating_) return;
    // Coming from the background, listeners hear "will enter foreground" before "did become
    // active".
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->applicationDidBecomeActive(*this);
    core::NotificationCenter::defaultCenter().post(ApplicationDidBecomeActiveNotification, shared());
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillResignActive(*this);
    core::NotificationCenter::defaultCenter().post(ApplicationWillResignActiveNotification, shared());
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // Does nothing unless the app is active, so an inactive app is not told twice that it
    // resigned.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->applicationDidEnterBackground(*this);
    core::NotificationCenter::defaultCenter().post(ApplicationDidEnterBackgroundNotification, shared());
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->applicationWillEnterForeground(*this);
    core::NotificationCenter::defaultCenter().post(ApplicationWillEnterForegroundNotification, shared());
}

void Application::terminate() {
    if (terminating_ || terminated_) return;
    // Runs while terminating_ is still false, so a task begun and ended inside the background
    // callbacks cannot finish the termination early.
    enterBackground();
    terminating_ = true;
    auto& loop = core::RunLoop::main();
    // With the clock at 100 and the default allowance of 30, the deadline is 130.
    deadline_ = loop.now() + backgroundTime_;
    // A timer at the deadline so that a manual clock stops there.
    loop.scheduleTimer(backgroundTime_, false, [this](core::Timer&) { checkTermination(); });
    observer_ = loop.addBeforeTimersObserver([this] { checkTermination(); });
    // With no task open, termination completes here, before terminate() returns.
    checkTermination();
}

void Application::checkTermination() {
    // The deadline timer is not cancelled when termination finishes, so a late call can arrive;
    // the flags turn it away.
    if (!terminating_ || terminated_) return;
    if (!tasks_.empty() && core::RunLoop::main().now() >= deadline_ && !expired_) {
        // Set before the handlers run: a handler may call endBackgroundTask(), which comes back
        // here and must not start the round again. That call also erases from tasks_, hence the
        // loop over a copy.
        expired_ = true;
        // Time is up: each open task hears its expiration handler, then counts as ended.
        auto tasks = tasks_;
        for (auto& t : tasks)
            if (t.expiration) t.expiration();
        tasks_.clear();
    }
    if (tasks_.empty()) finishTermination();
}

void Application::finishTermination() {
    // Both flags change before the delegate is called, so a task ended from its callback does not
    // re-enter termination and a new one is refused.
    terminated_ = true;
    terminating_ = false;
    if (observer_) core::RunLoop::main().removeHook(observer_);
    observer_ = 0;
    if (delegate_) delegate_->applicationWillTerminate(*this);
    core::NotificationCenter::defaultCenter().post(ApplicationWillTerminateNotification, shared());
    core::RunLoop::main().stop();
}

bool Application::openURL(const std::string& url, const core::Dictionary& options) {
    if (!delegate_) return false;
    return delegate_->application_openURL_options(*this, url, options).value_or(false);
}

void Application::performShortcutItem(const ApplicationShortcutItem& item, std::function<void(bool)> completion) {
    auto done = std::make_shared<bool>(false);
    // The callback may be copied, so the flag is shared by pointer; whichever copy is called first
    // wins.
    auto once = [done, completion](bool handled) {
        if (*done) return;
        *done = true;
        if (completion) completion(handled);
    };
    // A delegate that declines leads to false here. If it had already called the completion, this
    // second call is dropped.
    if (!delegate_ || !delegate_->application_performActionForShortcutItem_completionHandler(*this, item, once)) once(false);
}

UserInterfaceStyle Application::systemUserInterfaceStyle() { return g_style; }

void Application::setSystemUserInterfaceStyle(UserInterfaceStyle s) {
    // Unspecified is stored as Light, so g_style only ever holds Light or Dark.
    if (s == UserInterfaceStyle::Unspecified) s = UserInterfaceStyle::Light;
    if (s == g_style) return;
    g_style = s;
    // The graphics layer is switched before the windows are walked, so views that react to the
    // trait update find the new appearance in place.
    gfx::setCurrentAppearance(s == UserInterfaceStyle::Dark ? gfx::Appearance::Dark : gfx::Appearance::Light);
    for (const auto& w : CommitLoop::shared().windows()) w->updateTraitsRecursive();
}

void Application::resetForTesting() {
    // nextTask_ is left alone, so an id kept from before the reset cannot match a later task.
    delegate_.reset();
    state_ = ApplicationState::Inactive;
    keyWindow_.reset();
    tasks_.clear();
    launched_ = terminating_ = terminated_ = expired_ = false;
    if (observer_) core::RunLoop::main().removeHook(observer_);
    observer_ = 0;
    badge_ = 0;
}

}  // namespace ui
