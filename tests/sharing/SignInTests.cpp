/*
 * Signs the Flickr and Tumblr sharers in against fake OAuth providers on the loopback interface,
 * and checks the sign-in page's URL handling separately. Each SignInTest starts both providers and
 * points the sharers at them through user defaults; signIn then gives the shared WebSignIn the
 * provider's own browser, so no person is needed, and pumps the main loop until a callback
 * reports. The tests compare what the provider saw with what the keychain, defaults, cookies and
 * log hold afterwards. The SignInPage tests need no server: they hand URLs and load errors
 * straight to the page and count what its delegate hears.
 */
#include <gtest/gtest.h>

#include "platform/ui/NavigationBar.h"
#include "services/OstrelServices.h"
#include "sharing/BriskoSharingFlickr.h"
#include "sharing/BriskoSharingTumblr.h"
#include "tests/sharing/FakeOAuthProvider.h"
#include "tests/sharing/SharingFixture.h"

using namespace sharingtest;
using testing_support::waitOnMain;

namespace {

// Tells three endings apart: success, failure with an error, and failure without one, which is how
// a cancelled sign-in reports.
struct Outcome {
    bool done = false, success = false;
    SharingErrorOpt error;
};

class SignInTest : public SharingFixture {
protected:
    void SetUp() override
    {
        // Must come first: the base creates the defaults and the context that the lines below
        // write to.
        SharingFixture::SetUp();
        flickrProvider.start();
        tumblrProvider.start();
        defaults->setString(kSharingFlickrWebURL, flickrProvider.base());
        defaults->setString(kSharingFlickrConsumerKey, "flickr-consumer-key");
        defaults->setString(kSharingFlickrConsumerSecret, "flickr-consumer-secret");
        defaults->setString(kSharingTumblrWebURL, tumblrProvider.base());
        defaults->setString(kSharingTumblrConsumerKey, "tumblr-consumer-key");
        // The plus and the slash have to be percent-encoded in an OAuth 1 signing key
        // ("tumblr%2Bconsumer%2Fsecret"), so signing with the raw secret would give a signature
        // the provider refuses.
        defaults->setString(kSharingTumblrConsumerSecret, "tumblr+consumer/secret");
        // Tumblr's request carries no oauth_callback, so the provider has to know beforehand where
        // to send the browser back.
        tumblrProvider.registeredCallback = "ostrel-tumblr://oauth-callback";
    }

    // Runs one complete sign-in and returns its ending. The browser is replaced before the sharer
    // starts, because the page may be opened during the call. The timeout is an EXPECT, since a
    // fatal gtest assertion can't be used in a function that returns a value; a sign-in that never
    // reports comes back with done still false.
    Outcome signIn(BriskoSharing& sharer, FakeOAuthProvider& provider)
    {
        services::WebSignIn::shared().setBrowser(provider.browser());
        Outcome out;
        sharer.authentWithSuccess_failure(
            [&] {
                out.done = true;
                out.success = true;
            },
            [&](SharingErrorOpt e) {
                out.done = true;
                out.error = e;
            });
        EXPECT_TRUE(waitOnMain([&] { return out.done; }, 10));
        return out;
    }

    // Reads the entry from the keychain itself and not through the sharer, which may hold the
    // token in memory. A missing entry is nullopt, distinct from an empty value.
    std::optional<std::string> stored(const std::string& service, const std::string& key)
    {
        return context->keychain->password("Brisko_auth_" + service, key);
    }

    // The secrets here must equal those SetUp puts in the defaults, or the signatures the sharers
    // make won't verify.
    FakeOAuthProvider flickrProvider{"/services/oauth", "flickr-consumer-secret"};
    FakeOAuthProvider tumblrProvider{"/oauth", "tumblr+consumer/secret"};
};

}  // namespace

TEST_F(SignInTest, FlickrSignsInThroughTheLoopbackCallbackAndKeepsTheTokenInTheKeyring)
{
    // Created before the sharer, so that anything logged during the sign-in is caught.
    core::LogCapture capture;
    auto flickr = core::make<BriskoSharingFlickr>(context);
    // Starts from a signed-out state even if the keychain still holds entries, which a real Secret
    // Service may keep from an earlier test.
    flickr->logout();
    EXPECT_TRUE(flickr->isAuthentNeeded());
    Outcome out = signIn(*flickr, flickrProvider);
    ASSERT_TRUE(out.success) << (out.error ? out.error->localizedDescription : "cancelled");

    auto requests = flickrProvider.requests();
    // One request for the request token and one for the access token; the visit to the authorize
    // page is not counted here.
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests)
        EXPECT_TRUE(r.signatureOK) << r.path << ": " << r.authorization;
    // rfind with position 0 is a starts-with test. The rest is not compared, because the loopback
    // port differs from run to run.
    EXPECT_EQ(flickrProvider.callbackSent().rfind("http://127.0.0.1:", 0), 0u);
    EXPECT_EQ(flickrProvider.authorizeQuery(), "perms=write");
    EXPECT_EQ(flickrProvider.verifierSeen(), "ver1");  // in the signed header
    EXPECT_EQ(presented.size(), 1u);
    // The very page that was presented is the one dismissed, once.
    EXPECT_EQ(dismissed, presented);

    EXPECT_EQ(stored("Flickr", "accessKey").value_or(""), "acctok");
    EXPECT_EQ(stored("Flickr", "accessSecret").value_or(""), "accsecret");
    EXPECT_EQ(stored("Flickr", "sessionHandle").value_or(""), "handle1");
    EXPECT_FALSE(flickr->isAuthentNeeded());
    for (const char* secret : {"reqsecret", "accsecret", "acctok", "ver1", "flickr-consumer-secret", "handle1"}) {
        // Looked for in the log here and in the files under the private home below.
        // anyFileContains synchronizes the defaults first, so a secret that is still waiting to be
        // written would be found too.
        EXPECT_FALSE(capture.contains(secret)) << secret;
        if (std::string(secret) != "flickr-consumer-secret") {  // the consumer secret is a setting
            EXPECT_FALSE(anyFileContains(secret)) << secret;
        }
    }

    // Logout: the keyring entries, the provider's cookies and the user information go.
    defaults->setString("kSHKFlickrUserInfo", "x");
    // Checked before logout, so that the zero further down proves a removal and not that there was
    // never a cookie.
    EXPECT_EQ(context->http->cookieCount("127.0.0.1"), 1u);
    flickr->logout();
    for (const char* key : {"accessKey", "accessSecret", "sessionHandle"})
        EXPECT_FALSE(stored("Flickr", key)) << key;
    EXPECT_EQ(context->http->cookieCount("127.0.0.1"), 0u);
    EXPECT_TRUE(defaults->objectForKey("kSHKFlickrUserInfo").isNull());
    EXPECT_TRUE(flickr->isAuthentNeeded());
}

TEST_F(SignInTest, TumblrSignsInThroughTheAppSchemeWithTheVerifierInTheBody)
{
    auto tumblr = core::make<BriskoSharingTumblr>(context);
    tumblr->logout();
    tumblrProvider.giveSessionHandle = false;
    // Planted after logout, which would have deleted it. The provider is told to give no session
    // handle, so a sharer that stored an empty one would overwrite this value.
    context->keychain->setPassword("Brisko_auth_Tumblr", "sessionHandle", "old-handle");
    Outcome out = signIn(*tumblr, tumblrProvider);
    ASSERT_TRUE(out.success) << (out.error ? out.error->localizedDescription : "cancelled");
    auto requests = tumblrProvider.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests)
        EXPECT_TRUE(r.signatureOK) << r.path << ": " << r.authorization;
    EXPECT_EQ(tumblrProvider.callbackSent(), "");  // no oauth_callback for Tumblr
    EXPECT_EQ(tumblrProvider.authorizeQuery(), "");
    // The "body:" prefix marks a verifier that arrived in the request body; Flickr's test expects
    // the bare "ver1" of the signed header.
    EXPECT_EQ(tumblrProvider.verifierSeen(), "body:ver1");
    EXPECT_EQ(stored("Tumblr", "accessKey").value_or(""), "acctok");
    // No session handle in the answer: nothing is stored over the entry.
    EXPECT_EQ(stored("Tumblr", "sessionHandle").value_or(""), "old-handle");
    tumblr->logout();
    EXPECT_FALSE(stored("Tumblr", "sessionHandle"));
}

TEST_F(SignInTest, RefusedStepsGiveTheirErrors)
{
    // Each row breaks one step of the exchange through arrange and names the error text that must
    // reach the caller.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::optional<std::string> text;  // nullopt: failure without error (cancelled)
    } cases[] = {
        {"request token refused", [&] { flickrProvider.requestTokenStatus = 500; },
         "Connection to Flickr failed\nPlease try again later."},
        {"access token refused", [&] { flickrProvider.accessTokenStatus = 400; }, kSharingCredentialsErrorText},
        {"oauth_problem in the callback", [&] { flickrProvider.callbackQuery = "?oauth_problem=user_refused"; },
         kSharingCredentialsErrorText},
        {"callback for another request token", [&] { flickrProvider.callbackToken = "forged"; },
         kSharingCredentialsErrorText},
        {"callback without a query", [&] { flickrProvider.callbackQuery = "?"; }, std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The provider is shared by the rows, so its knobs go back to neutral before arrange turns
        // one. Without this the 500 of the first row would also end the second.
        flickrProvider.requestTokenStatus = flickrProvider.accessTokenStatus = 200;
        flickrProvider.callbackQuery.clear();
        flickrProvider.callbackToken.clear();
        c.arrange();
        auto flickr = core::make<BriskoSharingFlickr>(context);
        Outcome out = signIn(*flickr, flickrProvider);
        EXPECT_FALSE(out.success);
        // Fatal, because the block below dereferences the error.
        ASSERT_EQ(out.error.has_value(), c.text.has_value());
        if (c.text) {
            EXPECT_EQ(out.error->domain, "SharingFlickr");
            EXPECT_EQ(out.error->code, 1);
            EXPECT_EQ(out.error->localizedDescription, *c.text);
        }
        EXPECT_FALSE(stored("Flickr", "accessKey"));
    }
    // A refused access token never reached the keychain, and no step was signed wrongly.
    for (const auto& r : flickrProvider.requests())
        EXPECT_TRUE(r.signatureOK) << r.path;
}

TEST_F(SignInTest, IsAuthentNeededReadsTheKeychain)
{
    // Key and secret are both required; the session handle never decides. With "k" and "h" but no
    // secret a sign-in is still needed, while "k" and "s" without a handle are enough.
    struct Case {
        std::optional<std::string> key, secret, handle;
        bool needed;
    } cases[] = {
        {std::nullopt, std::nullopt, std::nullopt, true},
        {"k", std::nullopt, "h", true},
        {std::nullopt, "s", std::nullopt, true},
        {"k", "s", std::nullopt, false},
        {"k", "s", "h", false},
    };
    for (const auto& c : cases) {
        // A new sharer for each row, since one that has read its token keeps it and would not look
        // at the keychain again.
        auto flickr = core::make<BriskoSharingFlickr>(context);
        flickr->logout();
        if (c.key)
            context->keychain->setPassword("Brisko_auth_Flickr", "accessKey", *c.key);
        if (c.secret)
            context->keychain->setPassword("Brisko_auth_Flickr", "accessSecret", *c.secret);
        if (c.handle)
            context->keychain->setPassword("Brisko_auth_Flickr", "sessionHandle", *c.handle);
        EXPECT_EQ(flickr->isAuthentNeeded(), c.needed);
        if (!c.needed) {
            ASSERT_TRUE(flickr->accessToken());
            EXPECT_EQ(flickr->accessToken()->key, "k");
            EXPECT_EQ(flickr->accessToken()->sessionHandle, c.handle.value_or(""));
            // Held by the sharer from now on: the keychain is not read again.
            context->keychain->removePassword("Brisko_auth_Flickr", "accessKey");
            EXPECT_FALSE(flickr->isAuthentNeeded());
        }
        // Clears the entries for the next row, including the secret and handle that removing
        // accessKey left behind.
        flickr->logout();
    }
    // The base class has no service to sign in to, so it asks for nothing and its name is empty.
    EXPECT_FALSE(core::make<BriskoSharing>(context)->isAuthentNeeded());
    EXPECT_EQ(core::make<BriskoSharing>(context)->sharerName(), "");
}

namespace {

// Counts the reports instead of setting flags, so that a second report for the same sign-in would
// show.
struct RecordingDelegate : BriskoSharingAuthViewControllerDelegate {
    std::string callback = "ostrel-flickr://oauth";
    int finished = 0, cancelled = 0;
    bool lastSuccess = false;
    std::optional<std::map<std::string, std::string>> lastParams;
    std::string authorizeCallbackURL() override { return callback; }
    void tokenAuthorizeView_didFinishWithSuccess_queryParams_error(
        BriskoSharingAuthViewController&, bool success, const std::optional<std::map<std::string, std::string>>& params,
        const std::optional<SharingPageError>&) override
    {
        ++finished;
        lastSuccess = success;
        lastParams = params;
    }
    void tokenAuthorizeCancelledView(BriskoSharingAuthViewController&) override { ++cancelled; }
};

}  // namespace

TEST(SignInPage, CallbackQueriesSplitOnAmpersandAndEquals)
{
    using Map = std::map<std::string, std::string>;
    // The query is cut at "&", then each piece at "=", and only pieces of exactly two parts are
    // kept: "a=1=2&b=" leaves just b with an empty value. The fragment is cut off before that. A
    // URL with no query, or with a bare "?", gives nullopt, not an empty map.
    struct {
        const char* url;
        std::optional<Map> params;
    } cases[] = {
        {"ostrel-flickr://oauth?oauth_token=a&oauth_verifier=b", Map{{"oauth_token", "a"}, {"oauth_verifier", "b"}}},
        {"x://cb?a=1&b=2&flag", Map{{"a", "1"}, {"b", "2"}}},              // a piece without "=" is left out
        {"x://cb?a=1=2&b=", Map{{"b", ""}}},                              // three parts: left out
        {"x://cb?a=1&a=2&a=3", Map{{"a", "3"}}},                          // the last repeated key wins
        {"x://cb?t=a%2Fb+c", Map{{"t", "a%2Fb+c"}}},                      // no percent-decoding
        {"x://cb?a=1#frag", Map{{"a", "1"}}},
        {"x://cb", std::nullopt},
        {"x://cb?", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BriskoSharingAuthViewController::callbackQueryParams(c.url), c.params) << c.url;
}

TEST(SignInPage, NavigationsEndTheSignInOnlyAtTheCallback)
{
    auto make = [](std::shared_ptr<RecordingDelegate> d) {
        return BriskoSharingAuthViewController::initWithURL_delegate("https://example.com/authorize", d, "Flickr", nullptr);
    };
    {
        auto d = std::make_shared<RecordingDelegate>();
        auto page = make(d);
        // True lets the web view load the page, false stops the load because the URL was taken as
        // the callback.
        EXPECT_TRUE(page->webView_shouldStartLoadWithRequest("https://example.com/login?next=1"));
        EXPECT_EQ(d->finished + d->cancelled, 0);
        // Found in the middle of the URL, case-insensitively: the sign-in ends.
        EXPECT_FALSE(page->webView_shouldStartLoadWithRequest(
            "https://example.com/done?redirect=OSTREL-FLICKR://OAUTH&oauth_token=t&oauth_verifier=v"));
        EXPECT_EQ(d->finished, 1);
        EXPECT_TRUE(d->lastSuccess);
        EXPECT_EQ(d->lastParams->at("oauth_verifier"), "v");
        // The page has dropped its delegate: nothing more is reported.
        EXPECT_FALSE(page->delegate());
        // With no delegate left, even the callback address is an ordinary navigation again.
        EXPECT_TRUE(page->webView_shouldStartLoadWithRequest("ostrel-flickr://oauth?again=1"));
        EXPECT_EQ(d->finished, 1);
    }
    {
        auto d = std::make_shared<RecordingDelegate>();
        auto page = make(d);
        page->setCallbackLocationAtBeginning(true);
        // With this setting the callback must open the URL. The same text inside a query, which
        // ended the sign-in in the block above, is now let through.
        EXPECT_TRUE(page->webView_shouldStartLoadWithRequest("https://example.com/?r=ostrel-flickr://oauth?a=1"));
        EXPECT_FALSE(page->webView_shouldStartLoadWithRequest("ostrel-flickr://oauth"));  // no query: cancel
        EXPECT_EQ(d->cancelled, 1);
        EXPECT_EQ(d->finished, 0);
    }
    {
        auto d = std::make_shared<RecordingDelegate>();
        auto page = make(d);
        // These three codes don't end the sign-in; the page stays usable. The -1009 below does end
        // it, as a failure without parameters.
        for (long ignored : {-999L, 102L, -1100L})
            page->webView_didFailLoadWithError({ignored, "ignored"});
        EXPECT_EQ(d->finished, 0);
        page->webView_didFailLoadWithError({-1009, "offline"});
        EXPECT_EQ(d->finished, 1);
        EXPECT_FALSE(d->lastSuccess);
        EXPECT_FALSE(d->lastParams);
    }
    {
        auto d = std::make_shared<RecordingDelegate>();
        auto page = make(d);
        auto cancel = page->navigationItem()->leftBarButtonItem();
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->systemItem(), ui::BarButtonSystemItem::Cancel);
        cancel->sendAction();
        EXPECT_EQ(d->cancelled, 1);
    }
}

TEST(SharingContextTest, SharersTakeTheServicesObjectsKeychainAndClient)
{
    // Declared before the scope and so destroyed after it: the private home is still there while
    // the services object goes away.
    testsupport::TempHome home;
    OstrelServices::Scope scope;
    auto keychain = std::make_shared<services::MemoryKeychain>();
    auto http = services::makeHttpClient({.allowLoopbackHttp = true});
    scope->setKeychain(keychain);
    scope->setHttpClient(http);
    // Made without a context, so it has to take the one that belongs to the current services
    // object.
    auto flickr = core::make<BriskoSharingFlickr>();
    EXPECT_EQ(flickr->context()->keychain, keychain);
    EXPECT_EQ(flickr->context()->http, http);
    EXPECT_EQ(flickr->context()->defaults, &scope->defaults());
    EXPECT_EQ(SharingContext::current(), flickr->context());  // one context per services object
    flickr->setAuthValue_forKey("k", "accessKey");
    EXPECT_EQ(keychain->password("Brisko_auth_Flickr", "accessKey").value_or(""), "k");
    // The defaults give the hosts: built in until set.
    EXPECT_EQ(flickr->requestURL(), "https://www.flickr.com/services/oauth/request_token");
    {
        // A second services object becomes current and brings a context of its own.
        OstrelServices::Scope other;
        EXPECT_NE(SharingContext::current(), flickr->context());
    }
}
