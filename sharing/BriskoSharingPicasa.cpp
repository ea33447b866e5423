/*
 * Signs in to Picasa with a login and password typed into an alert, and uploads pictures as JPEG.
 * The typed pair is tried out by fetching a feed and is stored only if that succeeds. login_ and
 * pass_ are the working copy, and googlePhotosService() hands them to the service before it is
 * used. An upload shrinks and encodes the picture, then reports through the one pending
 * completion.
 */
#include "sharing/BriskoSharingPicasa.h"

#include <chrono>

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/Context.h"

namespace {

PicasaServiceRef sharedService(const SharingContextRef& context)
{
    // A weak reference lets sharers use one service without keeping it alive after the last of
    // them is gone. While it lives, later callers get the same object, built with the first
    // caller's context; afterwards a new one is made.
    static std::weak_ptr<PicasaService> shared;
    auto s = shared.lock();
    if (!s) {
        s = std::make_shared<GDataPicasaService>(context);
        shared = s;
    }
    return s;
}

}  // namespace

// The fallback takes context_, not the parameter, which has already been moved into the base
// class.
BriskoSharingPicasa::BriskoSharingPicasa(SharingContextRef context, PicasaServiceRef service)
    : BriskoSharing(std::move(context)), service_(service ? std::move(service) : sharedService(context_))
{
    nowMillis = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    };
}

// Loads a stored pair into login_ and pass_, so later calls answer from memory. One value without
// the other counts as not signed in.
bool BriskoSharingPicasa::isAuthentNeeded()
{
    if (login_ && pass_)
        return false;
    auto login = getAuthValueForKey("login");
    auto pass = getAuthValueForKey("pass");
    if (login && pass) {
        login_ = login;
        pass_ = pass;
        return false;
    }
    return true;
}

void BriskoSharingPicasa::authentWithSuccess_failure(SuccessBlock success, FailureBlock failure)
{
    authentSuccessBlock_ = std::move(success);
    authentFailureBlock_ = std::move(failure);
    // Holds the login of an earlier attempt that did not succeed, so the user need not type it
    // again.
    std::string prefilled = context_->defaults ? context_->defaults->stringForKey(kBriskoSharingPicasaLoginPrefilled) : "";
    alert_ = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        core::localizedString("Picasa"), core::localizedString("Please enter your Picasa ID and password"),
        ui::AlertControllerStyle::Alert);
    alert_->addTextFieldWithConfigurationHandler([prefilled](ui::TextField& f) {
        f.setPlaceholder(core::localizedString("Login"));
        if (!prefilled.empty())
            f.setText(prefilled);
    });
    alert_->addTextFieldWithConfigurationHandler([](ui::TextField& f) {
        f.setPlaceholder(core::localizedString("Password"));
        f.setSecureTextEntry(true);
    });
    // The sharer owns the alert and the alert owns its handlers, so a strong reference here would
    // form a cycle and keep both alive.
    std::weak_ptr<BriskoSharingPicasa> weak = std::static_pointer_cast<BriskoSharingPicasa>(shared_from_this());
    auto answer = [weak](long index) {
        auto s = weak.lock();
        // alert_ also marks the question as open: it is cleared below, and a second answer is then
        // ignored.
        if (!s || !s->alert_)
            return;
        // The texts are copied out before the alert is released. The order of the fields is that
        // of the two calls above: login first, then password.
        auto fields = s->alert_->textFields();
        std::string login = fields.size() > 0 ? fields[0]->text() : "";
        std::string pass = fields.size() > 1 ? fields[1]->text() : "";
        s->alert_ = nullptr;
        s->alertView_didDismissWithButtonIndex(index, login, pass);
    };
    alert_->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("Cancel"),
                                                                     ui::AlertActionStyle::Cancel,
                                                                     [answer](ui::AlertAction&) { answer(0); }));
    alert_->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("OK"),
                                                                     ui::AlertActionStyle::Default,
                                                                     [answer](ui::AlertAction&) { answer(1); }));
    if (context_->presentPage)
        context_->presentPage(alert_);
}

void BriskoSharingPicasa::alertView_didDismissWithButtonIndex(long index, const std::string& login,
                                                              const std::string& pass)
{
    // Index 0 is Cancel and reports a failure without an error; index 1 is OK.
    if (index == 0) {
        warnOfAuthentFailureWithError(std::nullopt);
        return;
    }
    // Saved before the check, so a rejected login is offered again next time. It is removed once
    // the sign-in succeeds.
    if (context_->defaults)
        context_->defaults->setString(kBriskoSharingPicasaLoginPrefilled, login);
    if (login.empty() || pass.empty()) {
        warnOfAuthentFailureWithError(credentialsError());
        return;
    }
    // Set before the pair is proven, because googlePhotosService() on the next step takes the
    // credentials from these members.
    login_ = login;
    pass_ = pass;
    std::weak_ptr<BriskoSharingPicasa> weak = std::static_pointer_cast<BriskoSharingPicasa>(shared_from_this());
    // The feed's content is not used; only whether the fetch succeeded matters. The closure has
    // its own copies of the pair, so what gets stored is what was tested, even if the members
    // change meanwhile.
    googlePhotosService()->fetchFeedWithURL(feedURL(), [weak, login, pass](std::optional<std::string> error) {
        auto s = weak.lock();
        if (!s)
            return;
        if (error) {
            // Takes back the unproven pair and removes any stored one, so isAuthentNeeded()
            // returns true again.
            s->logout();
            s->warnOfAuthentFailureWithError(s->credentialsError());
            return;
        }
        if (s->context_->defaults)
            s->context_->defaults->removeObjectForKey(kBriskoSharingPicasaLoginPrefilled);
        s->storeLogin_pass(login, pass);
        s->warnOfAuthentSuccess();
    });
}

void BriskoSharingPicasa::storeLogin_pass(const std::string& login, const std::string& pass)
{
    setAuthValue_forKey(login, "login");
    setAuthValue_forKey(pass, "pass");
    login_ = login;
    pass_ = pass;
}

void BriskoSharingPicasa::logout()
{
    removeAuthValueForKey("login");
    removeAuthValueForKey("pass");
    login_.reset();
    pass_.reset();
}

PicasaServiceRef BriskoSharingPicasa::googlePhotosService()
{
    // The service may be shared with another sharer that set different credentials, so they are
    // set on each access. Without a login both are empty strings.
    service_->setUserCredentials(login_.value_or(""), pass_.value_or(""));
    return service_;
}

// Limits the longer side to 1024 pixels and keeps the proportions. The test is in pixels, the size
// in points: 600 x 400 points at scale 2 is 1200 pixels wide, so the result is 1024 x 682.67. At
// 512 x 300 and scale 2 the width is exactly 1024, and the size is returned unchanged.
gfx::Size BriskoSharingPicasa::uploadSize(gfx::Size points, double scale, bool* reduced)
{
    double w = points.width, h = points.height;
    if (reduced)
        *reduced = false;
    if (w > h && w * scale > 1024) {
        if (reduced)
            *reduced = true;
        return {1024, h * 1024 / w};
    }
    if (h > w && h * scale > 1024) {
        if (reduced)
            *reduced = true;
        return {w * 1024 / h, 1024};
    }
    return points;
}

void BriskoSharingPicasa::uploadImage_name_completion(const gfx::ImageRef& image, const std::string& name,
                                                      Completion completion)
{
    // Completion and name are stored first, because the next method reads imageName_ and may
    // report a failure before it returns.
    uploadCompletion_ = std::move(completion);
    imageName_ = name;
    uploadImage_uploadURL(image, uploadURL());
}

void BriskoSharingPicasa::uploadImage_uploadURL(const gfx::ImageRef& image, const std::string& url)
{
    if (!image) {
        warnOfUploadCompletionWithError(uploadError());
        return;
    }
    bool reduced = false;
    gfx::Size size = uploadSize(image->size(), image->scale(), &reduced);
    // A picture that needs no reduction is encoded directly, without being redrawn.
    gfx::ImageRef sent = image;
    if (reduced) {
        // Redrawn at scale 1: 1024 pixels on the longer side.
        gfx::ImageContext ic(size, false, 1.0);
        // Draws into the whole reduced rectangle. Since the context has scale 1, its points are
        // pixels and match the limit used by uploadSize.
        image->drawInRect(ic.context(), gfx::Rect(gfx::Point(), size));
        sent = ic.image();
    }
    // Catches a redraw that gave no picture as well as a failed encoding; both end as an upload
    // error.
    std::vector<uint8_t> jpeg = sent ? sent->jpegData(0.5) : std::vector<uint8_t>{};
    if (jpeg.empty()) {
        warnOfUploadCompletionWithError(uploadError());
        return;
    }
    // The name fills the first two fields and, with ".jpg" added, the last: "Sunset" gives
    // "Sunset.jpg".
    PicasaPhotoEntry entry{imageName_, imageName_, nowMillis(), std::move(jpeg), "image/jpg", imageName_ + ".jpg"};
    std::weak_ptr<BriskoSharingPicasa> weak = std::static_pointer_cast<BriskoSharingPicasa>(shared_from_this());
    googlePhotosService()->insertEntry_forFeedURL(
        entry, url,
        [weak](uint64_t delivered, uint64_t total) {
            core::logTagged("SHARING", "Progress: %llu / %llu", (unsigned long long)delivered, (unsigned long long)total);
            if (auto s = weak.lock(); s && s->onUploadProgress)
                s->onUploadProgress(delivered, total);
        },
        [weak](std::optional<std::string> error) {
            // The service's error text is replaced by the general upload error; no text means
            // success.
            if (auto s = weak.lock())
                s->warnOfUploadCompletionWithError(error ? SharingErrorOpt(s->uploadError()) : std::nullopt);
        });
}

void BriskoSharingPicasa::warnOfUploadCompletionWithError(SharingErrorOpt error)
{
    // Moved out and cleared before the call, so the completion runs once and may itself start the
    // next upload.
    auto completion = std::move(uploadCompletion_);
    uploadCompletion_ = nullptr;
    if (completion)
        completion(std::move(error));
}
