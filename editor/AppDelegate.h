#pragma once
// The application delegate: makes the window with the editor, runs the launch sequence at the
// first activation, saves the drawing when the app resigns active (inside a background task,
// so quitting waits for it), turns the page after an absence of more than 300 s when the
// openNewDrawing preference is on, and answers the shortcuts and the files handed to the app.
//
// On Linux: window focus gained is "active"; focus lost, minimising, closing the window,
// Ctrl+Q and SIGTERM resign first (the backend and ui::Application see to the order). The
// shortcuts are the desktop entry's actions ("ostrel --shortcut new|last"); a file given on the
// command line, dropped on the window or handed over by a second instance is the requested
// file, opened after the open drawing has been saved. Main thread only.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Object.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

class OstrelViewController;

inline constexpr const char* kShortcutLast = "com.velbrook.ostrel.last";
inline constexpr const char* kShortcutNew = "com.velbrook.ostrel.new";
inline constexpr const char* kShortcutImport = "com.velbrook.ostrel.import";
// The fetch result of a handled push: "no data".
inline constexpr int kPushResultNoData = 1;
// Seconds away after which an activation starts a new drawing (openNewDrawing on).
inline constexpr double kOstrelNewDrawingAbsence = 300;

class AppDelegate : public core::Object, public ui::ApplicationDelegate {
    OSTREL_CLASS(AppDelegate, core::Object)
public:
    static void registerMethods(core::Methods<AppDelegate>& m);
    ~AppDelegate() override;
    static std::shared_ptr<AppDelegate> currentAppDelegate();

    // ---- ui::ApplicationDelegate -----------------------------------------------------------------
    bool application_didFinishLaunchingWithOptions(ui::Application&, const core::Dictionary&) override;
    void applicationDidBecomeActive(ui::Application&) override { animateAtLaunch(); }
    void applicationWillResignActive(ui::Application&) override;
    std::optional<bool> application_openURL_options(ui::Application&, const std::string& url,
                                                     const core::Dictionary&) override;
    bool application_performActionForShortcutItem_completionHandler(ui::Application&,
                                                                   const ui::ApplicationShortcutItem& item,
                                                                   std::function<void(bool)> completion) override;
    std::optional<unsigned> application_supportedInterfaceOrientationsForWindow(ui::Application&, ui::Window*) override;

    // ---- The life cycle ---------------------------------------------------------------------
    void animateAtLaunch();
    bool performShortcut();
    // Saves the open drawing, then opens the requested file behind the wait indicator.
    void openRequestedFile();

    const std::shared_ptr<ui::Window>& window() const { return window_; }
    std::shared_ptr<OstrelViewController> editor() const;
    // The view pages are shown over: the editor's root view on tablets, its container on phones.
    ui::ViewRef view() const;
    // When the app last resigned active (the run loop's clock); none before the first time.
    std::optional<double> resignDate() const { return resignDate_; }
    static std::optional<std::string> pendingShortcut();
    static void setPendingShortcut(std::optional<std::string> type);

    // ---- Push ---------------------------------------------------------------------------------
    // After a successful share: asks for notification permission once the app has been used a
    // while, and registers the token (OstrelPushRegistration).
    void registerForNotifications();
    void registerForNotificationsNO();
    // A pushed message (the payload's "aps" "alert" text) shown over the editor; the fetch
    // result, 1 ("no data").
    int application_didReceiveRemoteNotification(ui::Application& app, const core::Value& payload);
    void showAlertViewWithTitle_message(const std::string& title, const std::string& message);

    // A file the app opens: a drawing, a PSD file or a picture that exists.
    static bool isOpenableFile(const std::filesystem::path& path);

private:
    std::shared_ptr<ui::Window> window_;
    std::optional<double> resignDate_;
    bool launchSequenceStarted_ = false;
};

// The user-defaults keys of the launch counters and the tutorial flag.
inline constexpr const char* kOstrelSessionCountKey = "sessionCount";
inline constexpr const char* kOstrelLaunchCountKey = "launchCount";
// The editor's class name with the path extension "Tutorial".
inline constexpr const char* kOstrelTutorialFlagKey = "OstrelViewController.Tutorial";
