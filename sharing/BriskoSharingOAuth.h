#pragma once
// The three-step OAuth 1.0a sign-in that the Flickr and Tumblr sharers share: a request
// token (signed with the consumer only), the provider's page in the browser, and an access
// token signed with the request token, stored in the keychain as "accessKey", "accessSecret"
// and "sessionHandle". What differs between the two services is in OAuthServiceTable.
//
// Main thread only; the HTTP completions arrive on the main queue.

#include <map>
#include <optional>
#include <string>

#include "platform/services/OAuth1.h"
#include "sharing/BriskoSharing.h"
#include "sharing/BriskoSharingAuthViewController.h"

struct OAuthServiceTable {
    std::string name;                 // "Flickr": the sharer name and the error domain's tail
    bool sendsCallbackInRequest;      // oauth_callback in the request-token call
    bool pagePermsWrite;              // "&perms=write" on the page URL
    bool verifierInHeader;            // oauth_verifier as OAuth parameter, else in the signed body
    std::string userInfoKey;          // removed from the user defaults by logout
    std::string requestPath, authorizePath, accessPath;
    std::string webURLSetting, consumerKeySetting, consumerSecretSetting, callbackSetting;
};

class BriskoSharingOAuth : public BriskoSharing {
    OSTREL_CLASS(BriskoSharingOAuth, BriskoSharing)
public:
    BriskoSharingOAuth(OAuthServiceTable table, SharingContextRef context);

    std::string sharerName() const override { return table_.name; }
    bool isAuthentNeeded() override;
    void authentWithSuccess_failure(SuccessBlock success, FailureBlock failure) override;
    void logout() override;

    // The steps, in order.
    void tokenRequestTicket_didFinishWithData(const services::HttpResponse& response);
    void tokenAuthorize();
    void tokenAccess() { tokenAccess(false); }
    void tokenAccess(bool refresh);
    void tokenAccessTicket_didFinishWithData(const services::HttpResponse& response);
    void storeAccessToken();
    virtual void displayActivity(const std::string&) {}
    virtual void hideActivityIndicator() {}

    // A request signed with the consumer and the access token: request parameters in the
    // query (GET) or the form body (POST), or, with files, as the text fields of a multipart
    // body in front of the files (the signature covers the text fields only).
    services::HttpRequest signedRequest(const std::string& method, const std::string& url,
                                        const services::oauth::Params& params,
                                        const std::vector<services::HttpFormPart>& files = {}) const;

    const std::string& consumerKey() const { return consumerKey_; }
    const std::string& secretKey() const { return secretKey_; }
    const std::string& authorizeCallbackURL() const { return authorizeCallbackURL_; }
    const std::string& authorizeURL() const { return authorizeURL_; }
    const std::string& accessURL() const { return accessURL_; }
    const std::string& requestURL() const { return requestURL_; }
    const std::optional<services::oauth::Token>& requestToken() const { return requestToken_; }
    const std::optional<services::oauth::Token>& accessToken() const { return accessToken_; }
    const std::map<std::string, std::string>& authorizeResponseQueryVars() const { return authorizeResponseQueryVars_; }
    const BriskoSharingAuthViewControllerRef& page() const { return page_; }

    SharingError connectionError() const;
    SharingError credentialsError() const { return errorWithText(kSharingCredentialsErrorText); }

protected:
    class PageDelegate;
    friend class PageDelegate;
    void pageFinished(bool success, const std::optional<std::map<std::string, std::string>>& params);
    void pageCancelled();
    void endPage();
    void fail(SharingErrorOpt error);
    services::oauth::Signer signer(const std::optional<services::oauth::Token>& token) const;

    OAuthServiceTable table_;
    std::string consumerKey_, secretKey_;
    std::string authorizeCallbackURL_, authorizeURL_, accessURL_, requestURL_;
    services::oauth::Consumer consumer_;
    std::optional<services::oauth::Token> requestToken_, accessToken_;
    std::map<std::string, std::string> authorizeResponseQueryVars_;
    BriskoSharingAuthViewControllerRef page_;
    ui::ViewControllerRef presentedPage_;
};

// The keychain keys of the OAuth sharers.
inline constexpr const char* kSharingAccessKey = "accessKey";
inline constexpr const char* kSharingAccessSecret = "accessSecret";
inline constexpr const char* kSharingSessionHandle = "sessionHandle";
