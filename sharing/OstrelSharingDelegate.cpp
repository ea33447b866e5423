/*
 * Takes a picture to the destination the user chose. The picture is pending as PNG data, as an
 * image or both; runCode() starts the destination for a button code and then drops the picture, or
 * remembers the code until setPreviewPNG() delivers one. Destinations that finish later must
 * therefore capture their image before destination() returns. Mail, export, copy and the album are
 * handled here, while the web services go through a sign-in step first. Results reach the user
 * through showDialog(), and successes are announced through succeeded().
 */
#include "sharing/OstrelSharingDelegate.h"

#include <ctime>
#include <system_error>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "documents/PhotoAlbum.h"
#include "documents/export/OpenInActivity.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/ExportSink.h"
#include "platform/services/Mail.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/Sound.h"
#include "sharing/BriskoSharingDropbox.h"
#include "sharing/BriskoSharingFlickr.h"
#include "sharing/BriskoSharingPicasa.h"
#include "sharing/BriskoSharingTumblr.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "sharing/OstrelActivitySheet.h"
#include "sharing/SharingContext.h"
#include "uikit/OstrelDialogView.h"
#include "uikit/OstrelOrientationManager.h"

namespace fs = std::filesystem;

namespace {
std::string L(const std::string& text) { return core::localizedString(text); }
}  // namespace

// ---- The instance -------------------------------------------------------------------------------

std::shared_ptr<OstrelSharingDelegate> OstrelSharingDelegate::sharedInstance() {
    auto services = OstrelServices::current();
    // Made on first use and owned by the current services object, so replacing the services also
    // replaces the delegate. After setSharedInstance(nullptr) the next call makes a new one.
    if (!services->sharing) services->sharing = core::make<OstrelSharingDelegate>();
    return services->sharing;
}

void OstrelSharingDelegate::setSharedInstance(std::shared_ptr<OstrelSharingDelegate> delegate) {
    OstrelServices::current()->sharing = std::move(delegate);
}

std::shared_ptr<services::PhotoLibrary> OstrelSharingDelegate::photoLibrary() {
    return OstrelServices::current()->photoLibrary();
}

// The editor's view if it is already loaded, otherwise the key window. The result can be null, so
// callers must check it.
ui::ViewRef OstrelSharingDelegate::hostView() const {
    auto editor = OstrelEditorServices::currentViewController();
    auto vc = editor ? editor->editorViewController() : nullptr;
    if (vc && vc->isViewLoaded()) return vc->view();
    auto window = ui::Application::sharedApplication().keyWindow();
    return window;
}

std::shared_ptr<ui::ViewController> OstrelSharingDelegate::presenter() const {
    auto editor = OstrelEditorServices::currentViewController();
    std::shared_ptr<ui::ViewController> vc = editor ? editor->editorViewController() : nullptr;
    if (!vc)
        if (auto window = ui::Application::sharedApplication().keyWindow()) vc = window->rootViewController();
    // Over what is presented already (a picker, a sheet on its way out).
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

void OstrelSharingDelegate::showDialog(const std::string& title, const std::string& message, std::function<void()> completion) {
    // Recorded even when there is nowhere to show it.
    shown_.push_back({title, message});
    auto host = hostView();
    // Without a host the text goes to the log and the completion still runs, here before the call
    // returns, so that a caller waiting for it is not left hanging.
    if (!host) {
        core::log("%s: %s", title.c_str(), message.c_str());
        if (completion) completion();
        return;
    }
    auto dialog = OstrelDialogView::dialogWithTitle_message_cancelButtonTitle_actionButtonTitle(title, message, L("OK"), std::nullopt);
    dialog->showInView_withCompletionBlock(host, [completion](bool) {
        if (completion) completion();
    });
}

// The alert is kept and recorded in any case, but appears only if the presenter's view is in a
// window.
void OstrelSharingDelegate::presentAlert(const std::shared_ptr<ui::AlertController>& alert) {
    alert_ = alert;
    shown_.push_back({alert->title(), alert->message()});
    auto p = presenter();
    if (p && p->isViewLoaded() && p->view()->window()) p->presentViewController_animated_completion(alert, true, nullptr);
}

void OstrelSharingDelegate::succeeded() {
    if (onShareSucceeded) onShareSucceeded();
}

void OstrelSharingDelegate::playSound() {
    auto store = OstrelUserDefaults::sharedUserDefaults();
    if (!store || !store->soundsEnabled()) return;
    // Loaded once, the first time a sound is due with sounds enabled. A missing file gives 0,
    // which is kept too: it is not looked for again and nothing plays.
    static services::SystemSoundID sound = [] {
        auto path = core::Bundle::main().pathForResource("page turn ok 01", "aif", "sounds");
        return path ? services::AudioServicesCreateSystemSoundID(*path) : services::SystemSoundID(0);
    }();
    if (sound) services::AudioServicesPlaySystemSound(sound);
}

// ---- Pending pictures and codes ---------------------------------------------------------------

void OstrelSharingDelegate::setPreviewPNG(const core::Data& png) {
    previewPNG_ = png;
    // No code is waiting: the PNG stays pending for a later runCode().
    if (selectedButton_ == BriskoSharingButtonNone) return;
    const int64_t code = selectedButton_;
    // Cleared before running, so that the remembered code runs once and does not fire again with
    // the next PNG.
    selectedButton_ = BriskoSharingButtonNone;
    runCode(code);
}

// Prefers the PNG, and turns only the picture decoded from it; the pending image is handed back as
// it is. Null when there is neither.
gfx::ImageRef OstrelSharingDelegate::uprightImage() const {
    // Never decode what is not there: without a PNG the pending image serves.
    gfx::ImageRef decoded;
    if (previewPNG_ && !previewPNG_->empty()) decoded = gfx::Image::fromData(*previewPNG_);
    if (!decoded) return sharedImage_;
    return uikit::imageWithCurrentOrientation(decoded);
}

// The opposite preference to uprightImage(): the pending image first, the PNG only when there is
// none.
gfx::ImageRef OstrelSharingDelegate::shareImageForUpload() const { return sharedImage_ ? sharedImage_ : uprightImage(); }

void OstrelSharingDelegate::runCode(int64_t code) {
    // Cancel touches nothing: a pending picture and a remembered code both stay.
    if (code == BriskoSharingButtonCancel) return;
    // Tests whether a PNG was set, not whether it holds data: an empty one counts as arrived and
    // the code runs. While waiting, a later code replaces an earlier one.
    if (!previewPNG_ && !sharedImage_) {
        selectedButton_ = code;  // runs when the PNG arrives
        return;
    }
    // Must precede the clearing below, which also drops any picture set while this call is
    // running.
    destination(code);
    // Destinations that end later (sign-in, blog choice, album save) took what they need.
    previewPNG_.reset();
    sharedImage_ = nullptr;
}

// Prepares the copy message under the dialog, for copyToPasteboard() to show if Copy is chosen.
// Without a host the dialog is created but not shown.
void OstrelSharingDelegate::shareImage(const core::Data& png) {
    previewPNG_ = png;
    auto host = hostView();
    if (host) {
        ostrelCopyMessage_ = OstrelMessageView::initInView_withTitle_message(
            host, L("Copy"), L("The image is copied. You can now paste it in another App"));
        host->addSubview(ostrelCopyMessage_);
    }
    auto delegate = std::dynamic_pointer_cast<BriskoSharingDialogDelegate>(self());
    dialog_ = BriskoSharingDialog::dialogWithDelegate(delegate);
    if (host) dialog_->showOnView_animated(host, true);
}

void OstrelSharingDelegate::destination(int64_t code) {
    switch (code) {
        case BriskoSharingButtonMail: mail(); break;
        case BriskoSharingButtonPhotos:
            // The PNG is used as it stands; only a pending image has to be encoded first.
            if (previewPNG_) {
                saveImage(*previewPNG_);
            } else if (sharedImage_) {
                auto png = sharedImage_->pngData();
                saveImage(core::Data(png.begin(), png.end()));
            }
            break;
        case BriskoSharingButtonFacebook:
            // No social compose sheet exists on this desktop.
            showDialog(L("Facebook"), L("Configure your Facebook account in the Settings App."));
            break;
        case BriskoSharingButtonTwitter:
            showDialog(L("Twitter"), L("Configure your Twitter account in the Settings App."));
            break;
        case BriskoSharingButtonDropbox: {
            // Each web sharer is made on first use and then kept, so later shares go through the
            // same object.
            if (!dropbox_) dropbox_ = core::make<BriskoSharingDropbox>();
            // Fetched now and captured by value, because the sign-in may end after runCode() has
            // cleared the pending picture. The other web services do the same.
            auto image = shareImageForUpload();
            signInThen(dropbox_, "Dropbox", false, [this, image] { shareWithDropbox(image); });
            break;
        }
        case BriskoSharingButtonFlickr: {
            if (!flickr_) flickr_ = core::make<BriskoSharingFlickr>();
            auto image = shareImageForUpload();
            signInThen(flickr_, "Flickr", false, [this, image] { shareWithFlickr(image); });
            break;
        }
        case BriskoSharingButtonPicasa: {
            if (!picasa_) picasa_ = core::make<BriskoSharingPicasa>();
            auto image = shareImageForUpload();
            signInThen(picasa_, "Picasa", true, [this, image] { shareWithPicasa(image); });
            break;
        }
        case BriskoSharingButtonTumblr: {
            if (!tumblr_) tumblr_ = core::make<BriskoSharingTumblr>();
            auto image = shareImageForUpload();
            signInThen(tumblr_, "Tumblr", false, [this, image] { checkTumblrBlogsForImage(image); });
            break;
        }
        case BriskoSharingButtonExport: exportToFiles(); break;
        case BriskoSharingButtonMore: activitySheet(); break;
        case BriskoSharingButtonCopy: copyToPasteboard(); break;
        default: break;  // trash, Briskoed, Behance and unknown codes: the picture is dropped
    }
}

// ---- Mail, files, copy ---------------------------------------------------------------------------

std::optional<fs::path> OstrelSharingDelegate::exportPNG(const gfx::ImageRef& image, const std::string& name) {
    // Gives nothing for a null image, an empty encoding or a failed write. The file is left in the
    // temporary folder, and a later export with the same name replaces it.
    if (!image) return std::nullopt;
    const auto png = image->pngData();
    if (png.empty()) return std::nullopt;
    const fs::path path = core::Paths::temporary() / name;
    if (!core::writeFileAtomically(path, core::Data(png.begin(), png.end()))) return std::nullopt;
    return path;
}

void OstrelSharingDelegate::mail() {
    // Asked first, so that no file is written when there is no mail program to take it.
    if (!services::MailComposer::canSendMail()) {
        showDialog(L("Email"), L("Configure your Email account in the Settings App."));
        return;
    }
    // The mail program reads the attachment after we hand it over: it stays in the private
    // temporary folder, which goes with the process.
    auto file = exportPNG(uprightImage(), "Ostrel.png");
    if (!file) {
        showDialog(L("Email"), L("The drawing could not be prepared for the mail."));
        return;
    }
    std::string link;
    if (auto context = SharingContext::current()) link = context->setting(kSharingStoreURL);
    // The two texts are separate localization keys: the first has its full stop, the second gets
    // it after the link in brackets.
    const std::string body = link.empty() ? L("Made with Ostrel.") : L("Made with Ostrel") + " (" + link + ").";
    if (!services::MailComposer::compose("Ostrel", body, {*file})) {
        showDialog(L("Email"), L("The mail program could not be started."));
        return;
    }
    // Success here means that the mail program was started; whether the mail is sent is not known.
    succeeded();
}

void OstrelSharingDelegate::exportToFiles() {
    auto file = exportPNG(uprightImage(), uploadName() + ".png");
    if (!file) {
        showDialog(L("Export"), L("The drawing could not be exported."));
        return;
    }
    temporaryExport_ = file;
    // Has made its copy by the time it returns, which is why the temporary file can be removed
    // right after. With a share that ended later, the removal would have to wait for it.
    shareFileAtURL_type(*file, "public.png");
    // The temporary PNG goes once the share has ended (the exports folder has its copy).
    std::error_code ec;
    // The error code form does not throw; a failed removal is ignored.
    fs::remove(*file, ec);
    temporaryExport_.reset();
}

// Returns true on every path, so the result says nothing about success: that shows in the dialog
// and in succeeded(). A path that is not a regular file ends without any message. The type
// argument is not used.
bool OstrelSharingDelegate::shareFileAtURL_type(const fs::path& url, const std::string&) {
    std::error_code ec;
    if (!fs::is_regular_file(url, ec)) return true;
    services::FolderExportSink sink;
    std::string error;
    auto copy = sink.exportFile(url, &error);
    if (!copy) {
        showDialog(L("Export"), L("The drawing could not be exported.") + "\n" + error);
        return true;
    }
    showSavedFile(*copy);
    succeeded();
    return true;
}

void OstrelSharingDelegate::showSavedFile(const fs::path& copy) {
    // A copy at "/a/b/x.png" reads "Saved as x.png", then "in /a/b" on the next line.
    showDialog(L("Export"), L("Saved as") + " " + copy.filename().string() + "\n" + L("in") + " " + copy.parent_path().string());
}

void OstrelSharingDelegate::copyToPasteboard() {
    auto host = hostView();
    // Normally shareImage() has prepared the message; it is made here when Copy arrives another
    // way. Without a host the picture is copied with no message.
    if (!ostrelCopyMessage_ && host) {
        ostrelCopyMessage_ = OstrelMessageView::initInView_withTitle_message(
            host, L("Copy"), L("The image is copied. You can now paste it in another App"));
        host->addSubview(ostrelCopyMessage_);
    }
    if (ostrelCopyMessage_) ostrelCopyMessage_->showAnimated(false);
    OstrelServices::current()->pasteboard().copyImage(uprightImage());
    if (ostrelCopyMessage_) {
        ostrelCopyMessage_->dismissAnimated();
        // Released after one use, so the next copy does not show a message already dismissed.
        ostrelCopyMessage_ = nullptr;
    }
}

void OstrelSharingDelegate::activitySheet() {
    // Fetched while the picture is still pending. The sheet's rows put this image back when they
    // run a destination, since runCode() has cleared it by then.
    auto image = shareImageForUpload();
    if (!image) return;
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    auto sheet = OstrelActivitySheet::sheetForImage(image, weak, services::MailComposer::canSendMail());
    // Weak because this object owns the sheet and the sheet owns its completion.
    sheet->completion = [weak](bool completed) {
        auto self = weak.lock();
        if (!self) return;
        // May release the last owner while the sheet is still inside finish(); its tap and
        // callback handlers hold a locked pointer for that time.
        self->sheet_ = nullptr;
        if (completed) self->succeeded();
    };
    sheet_ = sheet;
    auto p = presenter();
    // If nothing can present it, the sheet stays in sheet_ unpresented, and a chosen row then runs
    // at once, with no dismissal to wait for.
    if (p && p->isViewLoaded() && p->view()->window()) p->presentViewController_animated_completion(sheet, true, nullptr);
}

// ---- The photo album -----------------------------------------------------------------------------

void OstrelSharingDelegate::saveImage(const core::Data& png) {
    auto host = hostView();
    std::shared_ptr<ui::ImageView> overlay;
    if (host) {
        overlay = ui::ImageView::withImage(gfx::Image::named("saving"));
        const gfx::Rect b = host->bounds();
        overlay->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        overlay->setAlpha(0);
        host->addSubview(overlay);
        // Blocks the whole host until finish() has run, so every path from here on must call it.
        host->setUserInteractionEnabled(false);
        ui::View::animateWithDuration_animations(0.25, [overlay] { overlay->setAlpha(1); });
    }
    std::weak_ptr<OstrelSharingDelegate> weak = std::static_pointer_cast<OstrelSharingDelegate>(self());
    // An empty text means success. Overlay and host are held strongly, so the interface is freed
    // even if the delegate has gone; only the sound, the announcement and the dialog need the
    // delegate.
    auto finish = [weak, overlay, host](const std::string& error) {
        if (overlay)
            ui::View::animateWithDuration_animations_completion(
                0.25, [overlay] { overlay->setAlpha(0); },
                [overlay, host](bool) {
                    // Touches come back when the fade has ended, not when it starts.
                    overlay->removeFromSuperview();
                    if (host) host->setUserInteractionEnabled(true);
                });
        auto self = weak.lock();
        if (!self) return;
        if (error.empty()) {
            playSound();
            self->succeeded();
        } else {
            core::logWarning("Saving to the album failed: %s", error.c_str());
            self->showDialog(L("Photos"), L("Error while exporting your drawing to the camera roll.\n\nQuit this app, then go to "
                                            "Settings -> Privacy -> Photos to obtain permission."));
        }
    };
    std::string error;
    auto decoded = png.empty() ? std::nullopt : gfx::codec::decodePNG(png, &error);
    if (!decoded) {
        // Empty data leaves no error text, and finish() would take an empty text for success, so a
        // text is supplied.
        finish(error.empty() ? "no picture" : error);
        return;
    }
    // The album call numbers orientations differently: 2 becomes 1, 3 stays 3, 4 becomes 2, and
    // every other value gives 0. The manager's value cannot be passed straight through.
    int code = 0;
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        case 2: code = 1; break;
        case 3: code = 3; break;
        case 4: code = 2; break;
        default: break;
    }
    saveImage_orientation_toAlbum_withCompletionBlock(photoLibrary(), std::move(*decoded), code, kOstrelSharingAlbum, finish);
}

// ---- Names --------------------------------------------------------------------------------------

std::string OstrelSharingDelegate::uploadNameForDate(std::chrono::system_clock::time_point date) {
    // The epoch gives "Ostrel 1970-01-01 00-00-00 +0000". The time has hyphens in place of colons
    // because exportToFiles() uses the name for a file. Names are exact to the second, so two made
    // within one second are equal.
    const std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    // The date's standard description, always in UTC.
    std::strftime(text, sizeof text, "%Y-%m-%d %H-%M-%S +0000", &utc);
    return std::string("Ostrel ") + text;
}

std::string OstrelSharingDelegate::uploadName() const { return uploadNameForDate(now()); }
