/*
 * Links the app to a Dropbox account and uploads single files to it. link() only opens the sign-in
 * page; the link exists once the browser's answer has gone through handleOpenURL(), which stores
 * it in the keychain. isLinked() and the upload read the keychain afresh on each call, so no copy
 * in memory can go stale after unlinkAll().
 */
#include "sharing/DropboxClient.h"

#include <algorithm>
#include <cctype>

#include "platform/core/Dispatch.h"
#include "platform/core/Paths.h"
#include "platform/services/OAuth1.h"
#include "sharing/BriskoSharingAuthViewController.h"

namespace {

const char* kService = "Brisko_auth_Dropbox";

std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

DropboxCoreClient::DropboxCoreClient(SharingContextRef context, std::string appKey, std::string appSecret)
    : context_(std::move(context)), appKey_(std::move(appKey)), appSecret_(std::move(appSecret))
{
}

// Tells from the keychain alone, without asking the service, so a link withdrawn on the server
// still counts until an upload is refused. The uid is not needed for signing and is not checked.
bool DropboxCoreClient::isLinked()
{
    return context_->keychain->password(kService, "token") && context_->keychain->password(kService, "secret");
}

void DropboxCoreClient::link()
{
    std::string url = context_->setting(kSharingDropboxWebURL) + "/1/connect?k=" +
                      services::oauth::percentEncode(appKey_) + "&s=";
    context_->webSignIn->openPage(url);
}

// True means the URL was ours, not that the link succeeded: an answer without all three values is
// also consumed and stores nothing. Ask isLinked() for the outcome.
bool DropboxCoreClient::handleOpenURL(const std::string& url)
{
    std::string prefix = lower(scheme() + "://");
    if (lower(url.substr(0, prefix.size())) != prefix)
        return false;
    auto params = BriskoSharingAuthViewController::callbackQueryParams(url);
    // All three are required before the first write, so an incomplete answer leaves an existing
    // link as it was.
    if (params && params->count("oauth_token") && params->count("oauth_token_secret") && params->count("uid")) {
        using services::oauth::percentDecode;
        context_->keychain->setPassword(kService, "token", percentDecode(params->at("oauth_token")));
        context_->keychain->setPassword(kService, "secret", percentDecode(params->at("oauth_token_secret")));
        context_->keychain->setPassword(kService, "uid", percentDecode(params->at("uid")));
    }
    return true;
}

void DropboxCoreClient::unlinkAll()
{
    for (const char* key : {"token", "secret", "uid"})
        context_->keychain->removePassword(kService, key);
}

void DropboxCoreClient::uploadFile_toPath_fromPath(const std::string& fileName, const std::string& folder,
                                                   const std::string& localPath, UploadCompletion completion)
{
    auto token = context_->keychain->password(kService, "token");
    auto secret = context_->keychain->password(kService, "secret");
    auto data = core::readFile(localPath);
    // A missing link and an unreadable file both report 401. The report is queued, so the
    // completion never runs before this call has returned.
    if (!token || !secret || !data) {
        core::mainQueue()->async([completion] {
            if (completion)
                completion(DropboxClientError{kDropboxErrorDomain, 401});
        });
        return;
    }
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    path += fileName;
    // Each path segment encoded, the slashes kept.
    std::string encodedPath;
    size_t start = 0;
    // "/Art" and "a b.png" give "/Art/a%20b.png": the empty piece before the first slash adds
    // nothing, each later piece brings its slash. The folder must begin with a slash, as nothing
    // else parts it from "sandbox" in the URL.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (start > 0)
            encodedPath += '/';
        encodedPath += services::oauth::percentEncode(path.substr(start, end - start));
        start = end + 1;
    }
    services::HttpRequest rq{.method = "PUT",
                             .url = context_->setting(kSharingDropboxContentURL) + "/1/files_put/sandbox" + encodedPath +
                                    "?overwrite=false"};
    using services::oauth::percentEncode;
    // The signature is encoded twice: each secret alone, then the joined pair for the header.
    // Secrets "ab" and "cd" give "ab&cd", sent as "ab%26cd".
    rq.headers = {{"Authorization", "OAuth oauth_version=\"1.0\", oauth_signature_method=\"PLAINTEXT\", "
                                    "oauth_consumer_key=\"" + percentEncode(appKey_) + "\", oauth_token=\"" +
                                        percentEncode(*token) + "\", oauth_signature=\"" +
                                        percentEncode(percentEncode(appSecret_) + "&" + percentEncode(*secret)) + "\""},
                  {"Content-Type", "application/octet-stream"}};
    rq.body.assign(data->begin(), data->end());
    rq.totalTimeout = 300;
    rq.maxResponseBytes = 64 * 1024;
    context_->http->send(std::move(rq), [completion](services::HttpResponse r) {
        if (!completion)
            return;
        // Tested before the status, so that a transfer that did not complete is reported as
        // "network" with code 0 and not judged by its status.
        if (!r.completed())
            completion(DropboxClientError{"network", 0});
        else if (r.status >= 300)
            completion(DropboxClientError{kDropboxErrorDomain, r.status});
        else
            completion(std::nullopt);
    });
}
