#pragma once
// The Dropbox client the Dropbox sharer works through (version 1 of the Core API, app-folder
// root "sandbox"). The client keeps the link itself: it runs its own sign-in in the browser
// and learns the outcome from the URL of the app's scheme "db-<app key>" that comes back.
//
// DropboxCoreClient speaks the API against hosts that are settings: the sign-in page
// "<web>/1/connect", uploads as "PUT <content>/1/files_put/sandbox/<path>" with the
// PLAINTEXT OAuth signature of that API version; the link (token key, secret, uid) is kept
// in the keychain under "Brisko_auth_Dropbox". Its callbacks come on the main queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "sharing/SharingContext.h"

struct DropboxClientError {
    std::string domain;  // kDropboxErrorDomain for the API's refusals
    long code = 0;       // the HTTP status
};

inline constexpr const char* kDropboxErrorDomain = "dropbox.com";

class DropboxClient {
public:
    virtual ~DropboxClient() = default;
    virtual bool isLinked() = 0;
    virtual void link() = 0;
    virtual bool handleOpenURL(const std::string& url) = 0;
    virtual void unlinkAll() = 0;
    // Uploads the file at localPath to the folder under the file name (no parent revision).
    using UploadCompletion = std::function<void(std::optional<DropboxClientError>)>;
    virtual void uploadFile_toPath_fromPath(const std::string& fileName, const std::string& folder,
                                            const std::string& localPath, UploadCompletion completion) = 0;
};
using DropboxClientRef = std::shared_ptr<DropboxClient>;

class DropboxCoreClient : public DropboxClient {
public:
    DropboxCoreClient(SharingContextRef context, std::string appKey, std::string appSecret);
    bool isLinked() override;
    void link() override;
    bool handleOpenURL(const std::string& url) override;
    void unlinkAll() override;
    void uploadFile_toPath_fromPath(const std::string& fileName, const std::string& folder, const std::string& localPath,
                                    UploadCompletion completion) override;
    std::string scheme() const { return "db-" + appKey_; }

private:
    SharingContextRef context_;
    std::string appKey_, appSecret_;
};
