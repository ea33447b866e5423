/*
 * Signs in to Dropbox through a client object and uploads one file at a time. Sign-in runs from
 * authentWithSuccess_failure out to the client and comes back as a URL through handleOpenURL,
 * which checkURL then turns into success, failure or cancel. Both upload methods end in upload,
 * which writes a temporary file, hands it to the client and reports through the single stored
 * completion.
 */
#include "sharing/BriskoSharingDropbox.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Paths.h"

BriskoSharingDropbox::BriskoSharingDropbox(SharingContextRef context, DropboxClientRef client)
    : BriskoSharing(std::move(context))
{
    appKey_ = context_->setting(kSharingDropboxAppKey);
    appSecret_ = context_->setting(kSharingDropboxAppSecret);
    session_ = client ? std::move(client) : std::make_shared<DropboxCoreClient>(context_, appKey_, appSecret_);
}

void BriskoSharingDropbox::authentWithSuccess_failure(SuccessBlock success, FailureBlock failure)
{
    // Stored before link(), so the blocks are in place whenever the answer comes.
    authentSuccessBlock_ = std::move(success);
    authentFailureBlock_ = std::move(failure);
    session_->link();
}

bool BriskoSharingDropbox::handleOpenURL(const std::string& url)
{
    if (!session_->handleOpenURL(url))
        return false;
    std::weak_ptr<BriskoSharingDropbox> weak = std::static_pointer_cast<BriskoSharingDropbox>(shared_from_this());
    // The check runs later on the main queue, after this call has returned; if the sharer is gone
    // by then, nothing is reported.
    core::mainQueue()->async([weak, url] {
        if (auto s = weak.lock())
            s->checkURL(url);
    });
    return true;
}

void BriskoSharingDropbox::checkURL(const std::string& url)
{
    if (!session_->isLinked()) {
        warnOfAuthentFailureWithError(credentialsError());
    } else if (url.find("cancel") != std::string::npos && url.find("db-" + appKey_) != std::string::npos) {
        warnOfAuthentFailureWithError(std::nullopt);
    } else if (url.find(std::string(kDropboxErrorDomain) + " error") != std::string::npos) {
        logout();
        warnOfAuthentFailureWithError(credentialsError());
    } else {
        warnOfAuthentSuccess();
    }
}

std::string BriskoSharingDropbox::jpegFileName(const std::string& name)
{
    const std::string ext = ".png";
    // The size test guards the subtraction, which would wrap for shorter names. The match is
    // case-sensitive: a.png becomes a.jpg, a.PNG stays.
    if (name.size() >= ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
        return name.substr(0, name.size() - ext.size()) + ".jpg";
    return name;
}

void BriskoSharingDropbox::uploadImage_name_completion(const gfx::ImageRef& image, const std::string& name,
                                                       Completion completion)
{
    // Stored first, because the failure paths below report through it. There is one slot, so start
    // the next upload only when this completion has run.
    uploadCompletion_ = std::move(completion);
    std::vector<uint8_t> jpeg = image ? image->jpegData(1.0) : std::vector<uint8_t>{};
    if (jpeg.empty()) {
        warnOfUploadCompletionWithError(uploadError());
        return;
    }
    upload(jpegFileName(name), jpeg);
}

void BriskoSharingDropbox::uploadData_name_completion(const std::vector<uint8_t>& data, const std::string& name,
                                                      Completion completion)
{
    uploadCompletion_ = std::move(completion);
    upload(name, data);
}

void BriskoSharingDropbox::upload(const std::string& fileName, const std::vector<uint8_t>& bytes)
{
    // The name comes from the dispatcher; a path separator in it must not leave the folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        warnOfUploadCompletionWithError(uploadError());
        return;
    }
    auto path = core::Paths::temporary() / fileName;
    if (!core::writeFileAtomically(path, core::Data(bytes.begin(), bytes.end()))) {
        warnOfUploadCompletionWithError(uploadError());
        return;
    }
    std::weak_ptr<BriskoSharingDropbox> weak = std::static_pointer_cast<BriskoSharingDropbox>(shared_from_this());
    session_->uploadFile_toPath_fromPath(fileName, "/", path.string(), [weak](std::optional<DropboxClientError> error) {
        // The sharer belongs to the main thread, so the client's answer is moved there before it
        // touches any state.
        core::mainQueue()->async([weak, error] {
            auto s = weak.lock();
            if (!s)
                return;
            if (error) {
                // The client's error only decides about the sign-out; the completion gets the
                // general uploadError().
                s->checkError(*error);
                s->warnOfUploadCompletionWithError(s->uploadError());
            } else {
                s->warnOfUploadCompletionWithError(std::nullopt);
            }
        });
    });
}

void BriskoSharingDropbox::checkError(const DropboxClientError& error)
{
    if (error.domain == kDropboxErrorDomain && (error.code == 401 || error.code == 403))
        logout();
}

void BriskoSharingDropbox::warnOfUploadCompletionWithError(SharingErrorOpt error)
{
    // Emptied before the call, so a completion can start another upload without its new completion
    // being wiped, and a second report does nothing.
    auto completion = std::move(uploadCompletion_);
    uploadCompletion_ = nullptr;
    if (completion)
        completion(std::move(error));
}
