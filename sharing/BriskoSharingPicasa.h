#pragma once
// The Picasa sharer: the account and password typed into an alert, checked by reading the
// user's album feed, kept in the keychain ("login", "pass"), and photo uploads as JPEG into
// the default album through the photo service.
//
// Main thread only; the photo service calls back on the main queue.

#include "platform/gfx/Image.h"
#include "platform/ui/AlertController.h"
#include "sharing/BriskoSharing.h"
#include "sharing/PicasaService.h"

inline constexpr const char* kBriskoSharingPicasaLoginPrefilled = "BriskoSharingPicasaLoginPrefilled";

class BriskoSharingPicasa : public BriskoSharing {
    OSTREL_CLASS(BriskoSharingPicasa, BriskoSharing)
public:
    // A null service: the process-wide GData service.
    explicit BriskoSharingPicasa(SharingContextRef context = SharingContext::current(), PicasaServiceRef service = nullptr);

    std::string sharerName() const override { return "Picasa"; }
    bool isAuthentNeeded() override;
    void authentWithSuccess_failure(SuccessBlock success, FailureBlock failure) override;
    // The alert's answer: button 0 is Cancel.
    void alertView_didDismissWithButtonIndex(long index, const std::string& login, const std::string& pass);
    void storeLogin_pass(const std::string& login, const std::string& pass);
    void logout() override;
    PicasaServiceRef googlePhotosService();

    using Completion = std::function<void(SharingErrorOpt)>;
    void uploadImage_name_completion(const gfx::ImageRef& image, const std::string& name, Completion completion);
    void uploadImage_uploadURL(const gfx::ImageRef& image, const std::string& url);
    void warnOfUploadCompletionWithError(SharingErrorOpt error);

    // The size an image is sent at: 1024 points on the longer side when that side is
    // strictly longer and more than 1024 pixels; a square image is sent as it is.
    static gfx::Size uploadSize(gfx::Size points, double scale, bool* reduced = nullptr);

    std::string feedURL() const { return context_->setting(kSharingPicasaURL) + "/data/feed/api/user/default"; }
    std::string uploadURL() const
    {
        return context_->setting(kSharingPicasaURL) +
               "/data/upload/resumable/media/create-session/feed/api/user/default/albumid/default";
    }
    const std::optional<std::string>& login() const { return login_; }
    const ui::AlertControllerRef& alert() const { return alert_; }
    SharingError uploadError() const { return errorWithText("The upload to Picasa failed\nPlease try again later."); }
    SharingError credentialsError() const { return errorWithText(kSharingCredentialsErrorText); }
    std::function<void(uint64_t, uint64_t)> onUploadProgress;
    // The clock of the photo's timestamp (tests fix it).
    std::function<int64_t()> nowMillis;

private:
    PicasaServiceRef service_;
    std::optional<std::string> login_, pass_;
    std::string imageName_;
    Completion uploadCompletion_;
    ui::AlertControllerRef alert_;
};
