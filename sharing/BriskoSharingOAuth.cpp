/*
 * Runs the OAuth sign-in as a chain of callbacks and signs the requests made afterwards.
 * authentWithSuccess_failure asks for a request token, tokenAuthorize shows the provider's page,
 * and pageFinished passes the redirect's parameters to tokenAccess, whose response yields the
 * access token. The steps share requestToken_, page_ and authorizeResponseQueryVars_, so they work
 * only in that order and for one sign-in at a time. A failing step goes through fail(), which also
 * stops waiting for the redirect.
 */
#include "sharing/BriskoSharingOAuth.h"

#include <cctype>

#include "platform/core/Localization.h"
#include "platform/ui/ViewController.h"

namespace {

std::string lower(std::string s)
{
    // tolower needs a value in unsigned char range; a negative char would be undefined behaviour.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ticketSucceeded(const services::HttpResponse& r)
{
    // Redirect statuses count as success: 302 passes, while 0 and 400 do not.
    return r.completed() && r.status > 0 && r.status < 400;
}

}  // namespace

// The page's delegate: the sharer, held weakly so that a page left on screen keeps no sharer.
class BriskoSharingOAuth::PageDelegate : public BriskoSharingAuthViewControllerDelegate {
public:
    explicit PageDelegate(std::weak_ptr<BriskoSharingOAuth> sharer) : sharer_(std::move(sharer)) {}
    std::string authorizeCallbackURL() override
    {
        auto s = sharer_.lock();
        // Once the sharer is gone the page gets an empty callback URL, and the two events below do
        // nothing.
        return s ? s->authorizeCallbackURL() : "";
    }
    void tokenAuthorizeView_didFinishWithSuccess_queryParams_error(
        BriskoSharingAuthViewController&, bool success, const std::optional<std::map<std::string, std::string>>& params,
        const std::optional<SharingPageError>&) override
    {
        if (auto s = sharer_.lock())
            s->pageFinished(success, params);
    }
    void tokenAuthorizeCancelledView(BriskoSharingAuthViewController&) override
    {
        if (auto s = sharer_.lock())
            s->pageCancelled();
    }

private:
    std::weak_ptr<BriskoSharingOAuth> sharer_;
};

// The parameters are moved into the members first, so the body reads table_ and context_. Each
// endpoint is the web URL setting joined directly to a path that begins with a slash.
BriskoSharingOAuth::BriskoSharingOAuth(OAuthServiceTable table, SharingContextRef context)
    : BriskoSharing(std::move(context)), table_(std::move(table))
{
    consumerKey_ = context_->setting(table_.consumerKeySetting);
    secretKey_ = context_->setting(table_.consumerSecretSetting);
    authorizeCallbackURL_ = context_->setting(table_.callbackSetting);
    std::string web = context_->setting(table_.webURLSetting);
    requestURL_ = web + table_.requestPath;
    authorizeURL_ = web + table_.authorizePath;
    accessURL_ = web + table_.accessPath;
}

SharingError BriskoSharingOAuth::connectionError() const
{
    return errorWithText("Connection to " + table_.name + " failed\nPlease try again later.");
}

// Signs with consumer_, which is filled by isAuthentNeeded() or authentWithSuccess_failure(); one
// of them has to run before a request is signed. With no token the signature rests on the consumer
// alone. The context can replace the clock and the nonce source, which makes signatures
// reproducible.
services::oauth::Signer BriskoSharingOAuth::signer(const std::optional<services::oauth::Token>& token) const
{
    services::oauth::Signer s(consumer_, token);
    if (context_->oauthClock)
        s.setClock(context_->oauthClock);
    if (context_->oauthNonce)
        s.setNonceSource(context_->oauthNonce);
    return s;
}

// More than a query: it sets consumer_ and loads a stored token into accessToken_, so a restarted
// app can sign requests without a new sign-in. Key and secret must both be present; the session
// handle is optional.
bool BriskoSharingOAuth::isAuthentNeeded()
{
    consumer_ = {consumerKey_, secretKey_};
    if (accessToken_)
        return false;
    auto key = getAuthValueForKey(kSharingAccessKey);
    auto secret = getAuthValueForKey(kSharingAccessSecret);
    if (!key || !secret)
        return true;
    services::oauth::Token token{*key, *secret, ""};
    if (auto handle = getAuthValueForKey(kSharingSessionHandle))
        token.sessionHandle = *handle;
    accessToken_ = token;
    return false;
}

void BriskoSharingOAuth::authentWithSuccess_failure(SuccessBlock success, FailureBlock failure)
{
    authentSuccessBlock_ = std::move(success);
    authentFailureBlock_ = std::move(failure);
    consumer_ = {consumerKey_, secretKey_};
    // Forgets the token of an earlier attempt, so that a late redirect carrying it cannot match in
    // pageFinished.
    requestToken_.reset();

    // Where the provider's redirect will reach the app.
    std::weak_ptr<BriskoSharingOAuth> weak = std::static_pointer_cast<BriskoSharingOAuth>(shared_from_this());
    // Redirects are handed to the page, which reports back through PageDelegate. The page does not
    // exist until the request token has arrived, and a URL that comes before then is dropped.
    auto onNavigation = [weak](const std::string& url) {
        if (auto s = weak.lock(); s && s->page_)
            s->page_->webView_shouldStartLoadWithRequest(url);
    };
    // Reads the setting again instead of testing authorizeCallbackURL_, because after an earlier
    // sign-in that member may hold a loopback address.
    std::string configured = context_->setting(table_.callbackSetting);
    if (configured.empty()) {
        // Without a configured callback the app listens locally; for the table name "Flickr" the
        // path is "/ostrel/flickr-callback". An empty result means there is no address to return
        // to, so the sign-in ends here.
        authorizeCallbackURL_ =
            context_->webSignIn->listenOnLoopback("/ostrel/" + lower(table_.name) + "-callback", onNavigation);
        if (authorizeCallbackURL_.empty()) {
            fail(connectionError());
            return;
        }
    } else {
        authorizeCallbackURL_ = configured;
        context_->webSignIn->awaitSchemeURL(configured, onNavigation);
    }

    // Parameters in extra go into the Authorization header, not into the body, which stays empty
    // for this call.
    services::oauth::Params extra;
    if (table_.sendsCallbackInRequest)
        extra.emplace_back("oauth_callback", authorizeCallbackURL_);
    services::HttpRequest rq{.method = "POST", .url = requestURL_};
    rq.headers = {{"Authorization", signer(std::nullopt).authorizationHeader("POST", requestURL_, {}, extra)},
                  {"Content-Type", "application/x-www-form-urlencoded"}};
    rq.maxResponseBytes = 64 * 1024;
    context_->http->send(std::move(rq), [weak](services::HttpResponse r) {
        if (auto s = weak.lock())
            s->tokenRequestTicket_didFinishWithData(r);
    });
}

void BriskoSharingOAuth::tokenRequestTicket_didFinishWithData(const services::HttpResponse& response)
{
    if (!ticketSucceeded(response)) {
        fail(connectionError());
        return;
    }
    // A successful status is not enough: the body must also parse as a token, or the sign-in fails
    // as a connection error.
    requestToken_ = services::oauth::parseTokenResponse(response.body);
    if (!requestToken_) {
        fail(connectionError());
        return;
    }
    tokenAuthorize();
}

// Needs requestToken_ to be set, since it is dereferenced without a check. The key is
// percent-encoded because it may contain characters that have a meaning in a query.
void BriskoSharingOAuth::tokenAuthorize()
{
    std::string pageURL = authorizeURL_ + "?oauth_token=" + services::oauth::percentEncode(requestToken_->key);
    if (table_.pagePermsWrite)
        pageURL += "&perms=write";
    std::weak_ptr<BriskoSharingOAuth> weak = std::static_pointer_cast<BriskoSharingOAuth>(shared_from_this());
    // page_ is assigned before anything is shown, so that a redirect finds it.
    page_ = BriskoSharingAuthViewController::initWithURL_delegate(pageURL, std::make_shared<PageDelegate>(weak),
                                                                  table_.name, context_->webSignIn);
    auto nav = ui::NavigationController::withRootViewController(page_);
    nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    presentedPage_ = nav;
    if (context_->presentPage)
        context_->presentPage(nav);
    // Loads the view even when the context has no presentPage; if presenting has already loaded
    // it, this does nothing.
    page_->loadViewIfNeeded();
}

// Dismisses the navigation controller that was presented, not the page inside it, and drops both
// references. With page_ null, onNavigation ignores further redirects.
void BriskoSharingOAuth::endPage()
{
    context_->webSignIn->stop();
    if (presentedPage_ && context_->dismissPage)
        context_->dismissPage(presentedPage_);
    presentedPage_ = nullptr;
    page_ = nullptr;
}

void BriskoSharingOAuth::fail(SharingErrorOpt error)
{
    context_->webSignIn->stop();
    warnOfAuthentFailureWithError(std::move(error));
}

// The page is closed first, whatever the outcome. Success then requires the page's own success
// flag, parameters to read and no "oauth_problem" among them.
void BriskoSharingOAuth::pageFinished(bool success, const std::optional<std::map<std::string, std::string>>& params)
{
    endPage();
    if (!success || !params || params->count("oauth_problem")) {
        fail(credentialsError());
        return;
    }
    // A callback for another request token is not this sign-in's (a stale or forged redirect).
    if (auto it = params->find("oauth_token");
        it != params->end() && (!requestToken_ || it->second != requestToken_->key)) {
        fail(credentialsError());
        return;
    }
    // Kept as a member because tokenAccess reads the verifier from here.
    authorizeResponseQueryVars_ = *params;
    tokenAccess();
}

void BriskoSharingOAuth::pageCancelled()
{
    endPage();
    // No error object: this is how a cancelled sign-in differs from a failed one.
    fail(std::nullopt);
}

// Exchanges the request token for an access token. With refresh set, the current accessToken_
// signs the call instead and no activity text is shown.
void BriskoSharingOAuth::tokenAccess(bool refresh)
{
    if (!refresh)
        displayActivity(core::localizedString("Authenticating..."));
    std::string verifier;
    if (auto it = authorizeResponseQueryVars_.find("oauth_verifier"); it != authorizeResponseQueryVars_.end())
        verifier = it->second;
    // The verifier goes into exactly one of the two lists. With verifierInHeader it travels in the
    // Authorization header and the body is empty; otherwise it is form data, which is signed too.
    // A missing verifier is sent as an empty string.
    services::oauth::Params extra, body;
    (table_.verifierInHeader ? extra : body).emplace_back("oauth_verifier", verifier);
    services::HttpRequest rq{.method = "POST", .url = accessURL_};
    rq.headers = {{"Authorization", signer(refresh ? accessToken_ : requestToken_)
                                        .authorizationHeader("POST", accessURL_, body, extra)},
                  {"Content-Type", "application/x-www-form-urlencoded"}};
    // Must encode the same list that was signed above, or the provider would compute a different
    // signature.
    rq.body = services::formURLEncode(body);
    rq.maxResponseBytes = 64 * 1024;
    std::weak_ptr<BriskoSharingOAuth> weak = std::static_pointer_cast<BriskoSharingOAuth>(shared_from_this());
    context_->http->send(std::move(rq), [weak](services::HttpResponse r) {
        if (auto s = weak.lock())
            s->tokenAccessTicket_didFinishWithData(r);
    });
}

void BriskoSharingOAuth::tokenAccessTicket_didFinishWithData(const services::HttpResponse& response)
{
    // Comes before the outcome is examined, so a failure does not leave the indicator showing.
    hideActivityIndicator();
    auto token = ticketSucceeded(response) ? services::oauth::parseTokenResponse(response.body) : std::nullopt;
    if (!token) {
        fail(credentialsError());
        return;
    }
    // The token is in memory and in the keychain before the success block runs, so that block can
    // send signed requests at once.
    accessToken_ = token;
    storeAccessToken();
    context_->webSignIn->stop();
    warnOfAuthentSuccess();
}

void BriskoSharingOAuth::storeAccessToken()
{
    setAuthValue_forKey(accessToken_->key, kSharingAccessKey);
    setAuthValue_forKey(accessToken_->secret, kSharingAccessSecret);
    // No session handle: nothing to store (an empty entry would read back as a handle).
    if (!accessToken_->sessionHandle.empty())
        setAuthValue_forKey(accessToken_->sessionHandle, kSharingSessionHandle);
}

// Clears the stored entries and the token in memory; leaving either would let isAuthentNeeded()
// return false. The cookies of the authorize host go too, since they can keep the user signed in
// on the provider's page.
void BriskoSharingOAuth::logout()
{
    removeAuthValueForKey(kSharingAccessKey);
    removeAuthValueForKey(kSharingAccessSecret);
    removeAuthValueForKey(kSharingSessionHandle);
    if (!authorizeURL_.empty())
        context_->http->deleteCookies(services::urlHost(authorizeURL_));
    accessToken_.reset();
    if (context_->defaults) {
        context_->defaults->removeObjectForKey(table_.userInfoKey);
        context_->defaults->synchronize();
    }
}

services::HttpRequest BriskoSharingOAuth::signedRequest(const std::string& method, const std::string& url,
                                                        const services::oauth::Params& params,
                                                        const std::vector<services::HttpFormPart>& files) const
{
    services::HttpRequest rq{.method = method, .url = url};
    // Signs the URL as passed in, with the parameters given separately; the query is appended only
    // afterwards, so that parameters are not counted twice.
    rq.headers = {{"Authorization", signer(accessToken_).authorizationHeader(method, url, params)}};
    if (method == "GET") {
        // A URL that already contains "?" is continued with "&"; with no parameters it stays
        // unchanged.
        if (!params.empty())
            rq.url += (url.find('?') == std::string::npos ? "?" : "&") + services::formURLEncode(params);
    } else if (files.empty()) {
        rq.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        rq.body = services::formURLEncode(params);
    } else {
        // No Content-Type is set here, unlike the form branch, because a multipart type has to
        // name the boundary used in the body.
        for (const auto& [k, v] : params)
            rq.form.push_back({k, v});
        rq.form.insert(rq.form.end(), files.begin(), files.end());
    }
    return rq;
}
