/*
 * Plays the browser's side of a web sign-in: HTTP requests to a loopback listener, URLs of a
 * custom scheme, and the hook that opens pages. All tests work on the one shared WebSignIn object,
 * so each ends with no listener, waiting session or hook of its own left in it. Where a listener's
 * callback matters, the main run loop is turned before the result is read.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include "platform/services/WebSignIn.h"
#include "tests/services/LoopbackServer.h"

using namespace services;
using testing_support::waitOnMain;

namespace {

// The browser's part: an HTTP GET of the URL, as a browser following the redirect would.
int browserGet(const std::string& url, std::string* body = nullptr)
{
    auto schemeEnd = url.find("://");
    auto pathStart = url.find('/', schemeEnd + 3);
    httplib::Client c(url.substr(0, pathStart));
    c.set_connection_timeout(2);
    auto r = c.Get(url.substr(pathStart).c_str());
    // -1 means no HTTP reply at all, which the tests read as a closed port.
    if (!r)
        return -1;
    if (body)
        *body = r->body;
    return r->status;
}

}  // namespace

TEST(WebSignIn, LoopbackListenerTakesOneCallbackThenCloses)
{
    std::vector<std::string> got;
    std::string callback = WebSignIn::shared().listenOnLoopback("/ostrel/callback", [&](const std::string& url) {
        got.push_back(url);
    });
    ASSERT_EQ(callback.rfind("http://127.0.0.1:", 0), 0u);
    ASSERT_NE(callback.find("/ostrel/callback"), std::string::npos);
    std::string base = callback.substr(0, callback.find("/ostrel"));

    EXPECT_EQ(browserGet(base + "/favicon.ico"), 404);  // another path: not the callback
    std::string page;
    EXPECT_EQ(browserGet(callback + "?oauth_token=t&oauth_verifier=v", &page), 200);
    EXPECT_NE(page.find("return to Ostrel"), std::string::npos);
    // The page is answered before the callback is known to have run, so the test turns the main
    // loop until it has.
    ASSERT_TRUE(waitOnMain([&] { return !got.empty(); }));
    EXPECT_EQ(got, std::vector<std::string>{callback + "?oauth_token=t&oauth_verifier=v"});
    // One request only: the port is closed now.
    EXPECT_TRUE(waitOnMain([&] { return browserGet(callback + "?again=1") == -1; }, 2));
    // The repeated requests above never reached the callback.
    EXPECT_EQ(got.size(), 1u);
    WebSignIn::shared().stop();
}

TEST(WebSignIn, ListenerClosesAfterItsTimeLimitAndOnStop)
{
    bool called = false;
    std::string a = WebSignIn::shared().listenOnLoopback("/cb", [&](const std::string&) { called = true; }, 0.2);
    // Sleeping does not turn the main run loop, so the 0.2 s limit has to take effect without it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(browserGet(a), -1);
    std::string b = WebSignIn::shared().listenOnLoopback("/cb", [&](const std::string&) { called = true; });
    WebSignIn::shared().stop();
    EXPECT_EQ(browserGet(b), -1);
    // Gives a callback that was queued for the main loop its chance to run before the check that
    // none did.
    core::RunLoop::main().runOnce(0);
    EXPECT_FALSE(called);
}

TEST(WebSignIn, SchemeURLsReachTheWaitingSessionOnce)
{
    std::vector<std::string> got;
    EXPECT_FALSE(WebSignIn::shared().deliverURL("ostrel-flickr://oauth?x=1"));  // nobody waits
    WebSignIn::shared().awaitSchemeURL("ostrel-flickr://oauth", [&](const std::string& u) { got.push_back(u); });
    EXPECT_FALSE(WebSignIn::shared().deliverURL("db-abc://1/connect"));
    // The scheme matches whatever its case, and the URL is handed over exactly as it came; this
    // delivery also ends the wait.
    EXPECT_TRUE(WebSignIn::shared().deliverURL("OSTREL-FLICKR://oauth?oauth_token=a"));
    EXPECT_FALSE(WebSignIn::shared().deliverURL("ostrel-flickr://oauth?oauth_token=b"));
    EXPECT_EQ(got, std::vector<std::string>{"OSTREL-FLICKR://oauth?oauth_token=a"});
}

TEST(WebSignIn, PagesGoToTheInstalledBrowser)
{
    std::vector<std::string> opened;
    WebSignIn::shared().setBrowser([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    EXPECT_TRUE(WebSignIn::shared().openPage("https://example.com/authorize?oauth_token=x"));
    // openPage passes on the hook's own answer, so a browser that refuses gives false.
    WebSignIn::shared().setBrowser([](const std::string&) { return false; });
    EXPECT_FALSE(WebSignIn::shared().openPage("https://example.com/other"));
    WebSignIn::shared().setBrowser(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/authorize?oauth_token=x"});
}
