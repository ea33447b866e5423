#pragma once
// The share dispatcher: the one object through which a finished picture leaves the app. It is
// handed a picture (an image, PNG data or a file) and a destination code (BriskoSharingButton)
// and runs the destination: mail, the photo album "Ostrel 2", an export into the exports
// folder, the share sheet with the app's activities, the pasteboard, or an upload to Dropbox,
// Tumblr, Flickr or Picasa through the upload queue (signing in first when needed).
//
// One per services object (OstrelServices::sharing), made on first use by sharedInstance().
// The option bar's share commands and the share dialog reach it; the documents use its
// photo library and its export of a "Photoshop" activity's file. Main thread only.
//
// Pending picture: set by setSharedImage, setPreviewPNG or shareImage; consumed by the next
// non-zero code (code 0 keeps it). A code that finds nothing pending waits in
// selectedButton (16: none) and runs once when the next PNG arrives.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/export/OstrelPSDActivity.h"
#include "platform/core/Object.h"
#include "platform/gfx/Image.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "sharing/BriskoSharingDialog.h"

class BriskoSharing;
class BriskoSharingDropbox;
class BriskoSharingFlickr;
class BriskoSharingPicasa;
class BriskoSharingProgressView;
class BriskoSharingQueue;
class BriskoSharingTumblr;
class OstrelMessageView;
namespace ui {
class AlertController;
}

inline constexpr const char* kBriskoSharingTumblrBlog = "BriskoSharingTumblrBlog";
inline constexpr const char* kOstrelSharingAlbum = "Ostrel 2";
// The store page linked from the mail signature (a setting).
inline constexpr const char* kSharingStoreURL = "OstrelSharingStoreURL";

class OstrelSharingDelegate : public core::Object, public OstrelPSDActivityDelegate, public BriskoSharingDialogDelegate {
    OSTREL_CLASS(OstrelSharingDelegate, core::Object)
public:
    // The services object's dispatcher, made on first use.
    static std::shared_ptr<OstrelSharingDelegate> sharedInstance();
    static void setSharedInstance(std::shared_ptr<OstrelSharingDelegate> delegate);

    // The library the drawings are saved into (the album "Ostrel 2"): the services object's.
    virtual std::shared_ptr<services::PhotoLibrary> photoLibrary();

    // ---- What the option bar and the dialog hand over -------------------------------------
    // The control a share was started from, not kept alive.
    virtual void setSender(const ui::ViewRef& sender) { sender_ = sender; }
    ui::ViewRef sender() const { return sender_.lock(); }
    virtual void setSharedImage(const gfx::ImageRef& image) { sharedImage_ = image; }
    const gfx::ImageRef& sharedImage() const { return sharedImage_; }
    // The pending PNG; a code waiting for it runs now, and selectedButton is 16 again.
    virtual void setPreviewPNG(const core::Data& png);
    const std::optional<core::Data>& previewPNG() const { return previewPNG_; }
    int64_t selectedButton() const { return selectedButton_; }
    // Runs a destination code (the dialog's buttons; the option bar's share sheet is 13).
    virtual void runCode(int64_t code);
    void sharingDialog_didDismissWithButton(BriskoSharingDialog&, int64_t code) override { runCode(code); }
    // Sets the pending PNG and opens the share dialog over the editor.
    virtual void shareImage(const core::Data& png);
    // Saves the PNG into the album "Ostrel 2" behind the "saving" overlay.
    virtual void saveImage(const core::Data& png);
    // Offers an existing file to the exports folder (the "Photoshop" activity's file); a
    // missing file does nothing. The type is not used.
    bool shareFileAtURL_type(const std::filesystem::path& url, const std::string& type) override;

    // ---- Uploads ---------------------------------------------------------------------------
    void shareWithDropbox(const gfx::ImageRef& image);
    void shareWithFlickr(const gfx::ImageRef& image);
    void shareWithPicasa(const gfx::ImageRef& image);
    void shareWithTumblr(const gfx::ImageRef& image);
    // Chooses the Tumblr blog (stored, the only one, or asked), then posts.
    void checkTumblrBlogsForImage(const gfx::ImageRef& image);
    // The chooser step on a list of blog host names.
    void chooseTumblrBlogFrom(const std::vector<std::string>& blogs, const gfx::ImageRef& image);
    // The chooser alert's answer: 0 is Cancel; i picks blogs[i - 1].
    void tumblrBlogChosen(int64_t buttonIndex);

    // "Ostrel " and the date's standard description (UTC) with every ":" as "-".
    std::string uploadName() const;
    static std::string uploadNameForDate(std::chrono::system_clock::time_point date);
    // The clock of the upload and export names (tests fix it).
    std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };

    // The share sound, when sounds are on.
    static void playSound();

    // The sharers and the queue, once made.
    const std::shared_ptr<BriskoSharingDropbox>& dropbox() const { return dropbox_; }
    const std::shared_ptr<BriskoSharingTumblr>& tumblr() const { return tumblr_; }
    const std::shared_ptr<BriskoSharingFlickr>& flickr() const { return flickr_; }
    const std::shared_ptr<BriskoSharingPicasa>& picasa() const { return picasa_; }
    const std::shared_ptr<BriskoSharingQueue>& sharingQueue() const { return sharingQueue_; }
    // Sharers given by tests (before their first use).
    void setDropbox(std::shared_ptr<BriskoSharingDropbox> s) { dropbox_ = std::move(s); }
    void setTumblr(std::shared_ptr<BriskoSharingTumblr> s) { tumblr_ = std::move(s); }
    void setFlickr(std::shared_ptr<BriskoSharingFlickr> s) { flickr_ = std::move(s); }
    void setPicasa(std::shared_ptr<BriskoSharingPicasa> s) { picasa_ = std::move(s); }
    // A URL of the app's scheme handed to the app: the Dropbox sign-in's, when it is one.
    bool handleOpenURL(const std::string& url);

    // What the user was last shown, for the tests: the dialog, the alert, the sheet.
    struct Shown {
        std::string title, message;
    };
    const std::vector<Shown>& shownDialogs() const { return shown_; }
    const std::shared_ptr<ui::AlertController>& currentAlert() const { return alert_; }
    const std::shared_ptr<BriskoSharingDialog>& dialog() const { return dialog_; }
    const std::shared_ptr<BriskoSharingProgressView>& progressView() const { return progress_; }
    // The temporary export file of the share under way (deleted when that share ends).
    const std::optional<std::filesystem::path>& temporaryExport() const { return temporaryExport_; }
    // Tells where an export went ("Saved as ... in ...").
    void showSavedFile(const std::filesystem::path& copy);
    // Asked after every share that ended well (the push permission request follows it).
    std::function<void()> onShareSucceeded;

    // ---- Destinations (Algorithm of each code) ---------------------------------------------
    // The upright image: the pending PNG decoded and turned for the current orientation, else
    // the pending image. The share image: the pending image, else the upright image.
    gfx::ImageRef uprightImage() const;
    gfx::ImageRef shareImageForUpload() const;

    // The view dialogs and overlays are shown over (the editor's), and the controller that
    // presents sheets and alerts (the editor's, else the key window's root).
    ui::ViewRef hostView() const;
    std::shared_ptr<ui::ViewController> presenter() const;

private:
    void destination(int64_t code);
    void mail();
    void exportToFiles();
    void activitySheet();
    void copyToPasteboard();
    void signInThen(const std::shared_ptr<BriskoSharing>& sharer, const std::string& service, bool picasa,
                    std::function<void()> then);
    void enqueueUpload(const std::string& service, const std::function<void(std::function<void(bool)>)>& makeItem);
    void showDialog(const std::string& title, const std::string& message, std::function<void()> completion = nullptr);
    void presentAlert(const std::shared_ptr<ui::AlertController>& alert);
    void succeeded();
    std::optional<std::filesystem::path> exportPNG(const gfx::ImageRef& image, const std::string& name);

    std::weak_ptr<ui::View> sender_;
    gfx::ImageRef sharedImage_;
    std::optional<core::Data> previewPNG_;
    int64_t selectedButton_ = BriskoSharingButtonNone;
    std::shared_ptr<BriskoSharingQueue> sharingQueue_;
    std::shared_ptr<BriskoSharingDropbox> dropbox_;
    std::shared_ptr<BriskoSharingTumblr> tumblr_;
    std::shared_ptr<BriskoSharingFlickr> flickr_;
    std::shared_ptr<BriskoSharingPicasa> picasa_;
    std::shared_ptr<OstrelMessageView> ostrelCopyMessage_;
    std::shared_ptr<BriskoSharingDialog> dialog_;
    std::shared_ptr<ui::AlertController> alert_;
    std::shared_ptr<BriskoSharingProgressView> progress_;
    std::shared_ptr<ui::ViewController> sheet_;
    std::vector<std::string> tumblrChoices_;
    gfx::ImageRef tumblrImage_;
    std::optional<std::filesystem::path> temporaryExport_;
    std::vector<Shown> shown_;
};
