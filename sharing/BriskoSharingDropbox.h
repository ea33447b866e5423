#pragma once
// The Dropbox sharer: the client keeps the link and runs the sign-in; the sharer decides
// from the returning URL how the sign-in ended (checkURL) and uploads pictures as JPEG files
// into the app's folder.
//
// Main thread only; the client's callbacks are moved to the main queue before any block runs.

#include <vector>

#include "platform/gfx/Image.h"
#include "sharing/BriskoSharing.h"
#include "sharing/DropboxClient.h"

class BriskoSharingDropbox : public BriskoSharing {
    OSTREL_CLASS(BriskoSharingDropbox, BriskoSharing)
public:
    // A null client: the Core API client with the app key and secret of the settings.
    explicit BriskoSharingDropbox(SharingContextRef context = SharingContext::current(), DropboxClientRef client = nullptr);

    std::string sharerName() const override { return "Dropbox"; }
    const DropboxClientRef& session() const { return session_; }
    bool isAuthentNeeded() override { return !session_->isLinked(); }
    void authentWithSuccess_failure(SuccessBlock success, FailureBlock failure) override;
    bool handleOpenURL(const std::string& url);
    void checkURL(const std::string& url);
    void logout() override { session_->unlinkAll(); }

    using Completion = std::function<void(SharingErrorOpt)>;
    void uploadImage_name_completion(const gfx::ImageRef& image, const std::string& name, Completion completion);
    void uploadData_name_completion(const std::vector<uint8_t>& data, const std::string& name, Completion completion);
    void checkError(const DropboxClientError& error);
    void warnOfUploadCompletionWithError(SharingErrorOpt error);

    // The file name an image is uploaded under: the name with its "png" extension turned
    // into "jpg" (any other "png" in the name stays).
    static std::string jpegFileName(const std::string& name);

    const std::string& appKey() const { return appKey_; }
    SharingError uploadError() const { return errorWithText("The upload to Dropbox failed\nPlease try again later."); }
    SharingError credentialsError() const { return errorWithText(kSharingCredentialsErrorText); }

private:
    void upload(const std::string& fileName, const std::vector<uint8_t>& bytes);
    std::string appKey_, appSecret_;
    DropboxClientRef session_;
    Completion uploadCompletion_;
};
