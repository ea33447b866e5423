#include "editor/AppDelegate.h"

#include "platform/services/WebSignIn.h"
#include "sharing/OstrelSharingDelegate.h"

#include <cctype>

#include "canvas/OstrelUserDefaults.h"
#include "documents/BriskoDocument.h"
#include "documents/DrawingLibrary.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelFilePickerViewController.h"
#include "editor/OstrelViewController.h"
#include "info/AdManager.h"
#include "info/OstrelInfoView.h"
#include "info/OstrelPushAlert.h"
#include "info/OstrelPushRegistration.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "services/OstrelServices.h"
#include "uikit/OstrelDialogView.h"

namespace {
constexpr const char* kAnimateAtLaunch = "animateAtLaunch";

std::weak_ptr<AppDelegate>& current() {
    static std::weak_ptr<AppDelegate> d;
    return d;
}
std::optional<std::string>& pending() {
    static std::optional<std::string> p;
    return p;
}
bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
}  // namespace

void AppDelegate::registerMethods(core::Methods<AppDelegate>& m) {
    m.add(kAnimateAtLaunch, &AppDelegate::animateAtLaunch);
    // What a successful share asks for (the sharing screens perform it on the app's delegate).
    m.add("registerForNotifications", &AppDelegate::registerForNotifications);
    m.add("registerForNotificationsNO", &AppDelegate::registerForNotificationsNO);
}

void AppDelegate::registerForNotifications() { OstrelPushRegistration::shared()->registerForNotifications(true); }
void AppDelegate::registerForNotificationsNO() { OstrelPushRegistration::shared()->registerForNotifications(false); }

int AppDelegate::application_didReceiveRemoteNotification(ui::Application& app, const core::Value& payload) {
    app.setApplicationIconBadgeNumber(0);
    std::string text = pushmessage::alertText(payload);
    if (text.empty()) {
        // Nothing to show: a payload without an alert text.
        core::log("A pushed message without alert text");
        return kPushResultNoData;
    }
    showAlertViewWithTitle_message("Ostrel", text);
    return kPushResultNoData;
}

void AppDelegate::showAlertViewWithTitle_message(const std::string& title, const std::string& message) {
    auto e = editor();
    if (!e) return;
    OstrelPushAlertView::showAlertViewWithTitle_message_onView(title, message, e->view());
}

AppDelegate::~AppDelegate() { core::RunLoop::main().cancelPerforms(this); }

std::shared_ptr<AppDelegate> AppDelegate::currentAppDelegate() { return current().lock(); }
std::optional<std::string> AppDelegate::pendingShortcut() { return pending(); }
void AppDelegate::setPendingShortcut(std::optional<std::string> type) { pending() = std::move(type); }

std::shared_ptr<OstrelViewController> AppDelegate::editor() const {
    if (!window_) return nullptr;
    return std::dynamic_pointer_cast<OstrelViewController>(window_->rootViewController());
}

ui::ViewRef AppDelegate::view() const {
    auto e = editor();
    if (!e) return nullptr;
    return isPad() ? e->view() : e->containerView();
}

bool AppDelegate::isOpenableFile(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    // A drawing is a package (a folder); pictures and PSD files are plain files.
    std::error_code ec;
    bool package = ext == "oxl" || ext == "bkx";
    if (package ? !std::filesystem::is_directory(path, ec) : !std::filesystem::is_regular_file(path, ec)) return false;
    for (const std::string& allowed : OstrelFilePickerViewController::allowedExtensions())
        if (ext == allowed) return true;
    return false;
}

bool AppDelegate::application_didFinishLaunchingWithOptions(ui::Application& app, const core::Dictionary&) {
    auto& defaults = OstrelServices::current()->defaults();
    defaults.setInteger(kOstrelSessionCountKey, defaults.integerForKey(kOstrelSessionCountKey) + 1);
    defaults.synchronize();
    // A share that ends well asks for the push permission (once the app has been used a while).
    OstrelSharingDelegate::sharedInstance()->onShareSucceeded = [] {
        if (auto d = AppDelegate::currentAppDelegate()) d->registerForNotifications();
    };
    if (!window_) {
        window_ = ui::Window::withScreenBounds();
        auto root = ui::LayoutRegistry::instantiateInitialViewController(isPad() ? "Main" : "Main-iPhone");
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
    }
    app.setApplicationIconBadgeNumber(0);
    current() = std::static_pointer_cast<AppDelegate>(shared_from_this());
    AdManager::sharedManager()->checkAds();
    resignDate_.reset();
    if (auto e = editor()) {
        std::weak_ptr<AppDelegate> weak = current();
        // A shortcut that arrived during the launch runs once the launch sequence is over.
        e->onLaunchFinished = [weak] {
            auto self = weak.lock();
            return self && self->performShortcut();
        };
    }
    return true;
}

void AppDelegate::animateAtLaunch() {
    auto e = editor();
    if (!e) return;
    auto canvas = e->canvas();
    auto& loop = core::RunLoop::main();
    if (!canvas || canvas->drawableWidth() == 0) {
        loop.cancelPerforms(this, kAnimateAtLaunch);
        loop.performAfter(self(), kAnimateAtLaunch, core::Value(), 0.05);
        return;
    }
    // Coming back to the info panel: it stays as it was.
    if (OstrelInfoView::currentInfoView()) return;
    // The launch sequence runs once, at the first activation that finds the canvas ready, even
    // when the window lost and regained the focus while it waited (a busy start): the cover
    // would otherwise stay up for good.
    if (!launchSequenceStarted_) {
        launchSequenceStarted_ = true;
        resignDate_.reset();
        e->engine().eraseLayer(0, 0);
        e->engine().eraseLayer(1, 0);
        e->engine().clearUndoStack();
        canvas->setNeedsDisplay();
        e->setCurrentImageIndex(-1);
        std::weak_ptr<OstrelViewController> weak = e;
        core::after(0.2, core::mainQueue(), [weak] {
            if (auto editor = weak.lock()) editor->loadSavedImages();
        });
        return;
    }
    if (!resignDate_) return;
    auto store = e->services().store;
    if (loop.now() - *resignDate_ > kOstrelNewDrawingAbsence && store && store->openNewDrawing()) {
        e->loadNewDrawing();
        return;
    }
    if (pending()) {
        performShortcut();
        return;
    }
    auto files = e->services().fileManager;
    if (files && files->openFileRequested()) openRequestedFile();
}

void AppDelegate::openRequestedFile() {
    auto e = editor();
    if (!e) return;
    std::weak_ptr<OstrelViewController> weak = e;
    // Leaving a drawing saves it, whichever way it is left.
    e->saveStartingNew_withCompletion(false, [weak] {
        auto editor = weak.lock();
        if (!editor) return;
        editor->showWaitIndicatorWithCompletion([weak] {
            if (auto editor = weak.lock()) editor->loadSavedImages();
        });
    });
}

void AppDelegate::applicationWillResignActive(ui::Application& app) {
    core::NotificationCenter::defaultCenter().post(kOstrelAppDelegateWillResignActive);
    resignDate_ = core::RunLoop::main().now();
    auto e = editor();
    if (!e) return;
    if (!e->engine().canUndo() && !e->engine().canRedo()) return;
    auto files = e->services().fileManager;
    auto store = e->services().store;
    if (!files) return;
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::BackgroundTaskInvalid);
    std::weak_ptr<ui::Application> application = ui::Application::shared();
    *task = app.beginBackgroundTaskWithExpirationHandler([task, application] {
        if (auto a = application.lock()) a->endBackgroundTask(*task);
        *task = ui::BackgroundTaskInvalid;
    });
    std::weak_ptr<OstrelViewController> weak = e;
    files->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(
        false, store && store->autosaveDrawings(),
        [weak, task, application](const fs::path&, const std::optional<services::DocumentError>&) {
            if (auto editor = weak.lock())
                if (editor->currentImageIndex() < 0) editor->setCurrentImageIndex(editor->currentImageIndex() + 1);
            if (*task != ui::BackgroundTaskInvalid)
                if (auto a = application.lock()) a->endBackgroundTask(*task);
            *task = ui::BackgroundTaskInvalid;
        });
}

bool AppDelegate::performShortcut() {
    if (!pending()) return false;
    std::string type = *pending();
    pending().reset();
    if (auto info = OstrelInfoView::currentInfoView()) info->close(core::Value());
    auto e = editor();
    if (!e) return true;
    auto files = e->services().fileManager;
    if (type == kShortcutLast) {
        if (e->currentImageIndex() == -1 && files) {
            // The most recent saved drawing, also with openNewDrawing on; the drawing on screen
            // is saved before it is left, and is not the one to go back to.
            std::optional<fs::path> open;
            if (auto document = files->currentDocument()) open = document->fileURL();
            std::weak_ptr<OstrelViewController> weak = e;
            e->saveStartingNew_withCompletion(false, [weak, files, open] {
                auto drawings = documents::listDrawings(files->getCurrentWorkingFolder());
                std::erase_if(drawings, [&](const fs::path& p) { return open && p == *open; });
                if (drawings.empty()) return;
                files->loadItemAtURL_withCompletion(drawings.back(), [weak](const std::optional<services::DocumentError>& error) {
                    if (auto editor = weak.lock(); editor && !error) editor->setCurrentImageIndex(0);
                });
            });
        }
    } else if (type == kShortcutNew) {
        // A saved drawing is open: it is saved and a new one starts (erasing its layers in place
        // would let the next save write the new drawing over the saved one).
        if (e->currentImageIndex() != -1) e->loadNewDrawing();
    } else if (type == kShortcutImport) {
        e->optionBar().openLibrary();
    }
    return true;
}

std::optional<bool> AppDelegate::application_openURL_options(ui::Application& app, const std::string& url,
                                                             const core::Dictionary&) {
    static const std::string scheme = "file://";
    // A URL of the app's own schemes ends a web sign-in: the one waiting for it takes it, else
    // the Dropbox sharer, whose callback it may be.
    if (url.rfind(scheme, 0) != 0 && url.find("://") != std::string::npos) {
        if (services::WebSignIn::shared().deliverURL(url)) return true;
        auto sharing = OstrelSharingDelegate::sharedInstance();
        return sharing && sharing->handleOpenURL(url);
    }
    if (url.rfind(scheme, 0) != 0 || !window_ || !window_->rootViewController()) return false;
    std::filesystem::path path(url.substr(scheme.size()));
    if (!isOpenableFile(path)) {
        core::logWarning("Not a file Ostrel opens: %s", path.c_str());
        return false;
    }
    auto e = editor();
    auto files = e ? e->services().fileManager : nullptr;
    if (!files) return false;
    files->setOpenFileRequested(std::filesystem::absolute(path));
    // Handed over while the app is in front (a drop, a second instance): no activation follows
    // to open it, so it opens now.
    if (app.applicationState() == ui::ApplicationState::Active && e->started()) openRequestedFile();
    return true;
}

bool AppDelegate::application_performActionForShortcutItem_completionHandler(ui::Application&,
                                                                             const ui::ApplicationShortcutItem& item,
                                                                             std::function<void(bool)> completion) {
    pending() = item.type;
    bool known = item.type == kShortcutLast || item.type == kShortcutNew || item.type == kShortcutImport;
    if (completion) completion(known);
    return true;
}

std::optional<unsigned> AppDelegate::application_supportedInterfaceOrientationsForWindow(ui::Application&, ui::Window*) {
    return isPad() ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskPortrait;
}
