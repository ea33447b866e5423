/*
 * Runs the HTTP client against a real server in the same process and checks delivery, address
 * policy, limits, redirects, cookies, logging and cancelling. The fixture installs the handlers,
 * starts the server and makes a client that may use plain http on loopback. Requests are answered
 * on the server's side, while replies reach the callbacks only as waitOnMain turns the main run
 * loop, so a test that waits any other way would not see them. The /form handler leaves what it
 * received in fixture members, which a test reads after the reply has arrived.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/services/HttpClient.h"
#include "tests/services/LoopbackServer.h"

using namespace services;
using testing_support::LoopbackServer;
using testing_support::waitOnMain;

namespace {

// Turns the asynchronous send into a blocking call by running the main loop until the callback has
// stored a response. If the time runs out the test is marked as failed but goes on with a default
// response, so callers can read the result without checking it first.
HttpResponse sendAndWait(HttpClient& client, HttpRequest request, double seconds = 5)
{
    std::optional<HttpResponse> got;
    client.send(std::move(request), [&](HttpResponse r) { got = std::move(r); });
    EXPECT_TRUE(waitOnMain([&] { return got.has_value(); }, seconds));
    return got.value_or(HttpResponse{});
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& s = server.server();
        s.Get("/hello", [](const httplib::Request& rq, httplib::Response& rs) {
            rs.set_header("X-Answer", "42");
            rs.set_content("hello " + rq.get_param_value("who"), "text/plain");
        });
        s.Get("/big", [](const httplib::Request&, httplib::Response& rs) {
            // 5000 bytes is the size the limit test depends on: it asks once with a limit below it
            // and once with exactly that limit.
            rs.set_content(std::string(5000, 'x'), "text/plain");
        });
        s.Get("/slow", [](const httplib::Request&, httplib::Response& rs) {
            // Longer than the waits in the timeout and cancel tests, so a client that simply
            // waited for this answer would fail them.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            rs.set_content("late", "text/plain");
        });
        // The target carries its own "who" value, so a followed redirect can be told from a direct
        // request by its body.
        s.Get("/moved", [](const httplib::Request&, httplib::Response& rs) { rs.set_redirect("/hello?who=redirect"); });
        s.Get("/setcookie", [](const httplib::Request&, httplib::Response& rs) {
            rs.set_header("Set-Cookie", "session=abc; Path=/");
            rs.set_content("ok", "text/plain");
        });
        s.Get("/echocookie", [](const httplib::Request& rq, httplib::Response& rs) {
            rs.set_content(rq.get_header_value("Cookie"), "text/plain");
        });
        // With a ContentReader the body is not read in advance: the handler has to pull it.
        // Multipart bodies need the reader's two-callback form, other bodies the plain one, hence
        // the two branches.
        s.Post("/form", [this](const httplib::Request& rq, httplib::Response& rs, const httplib::ContentReader& reader) {
            if (rq.is_multipart_form_data()) {
                parts = testing_support::readMultipart(reader);
            } else {
                std::string body;
                reader([&](const char* d, size_t n) {
                    body.append(d, n);
                    return true;
                });
                rawBody = body;
                contentType = rq.get_header_value("Content-Type");
            }
            // 201 shows that the status came from this handler, and the secret in the reply lets
            // the log test check response bodies as well.
            rs.status = 201;
            rs.set_content("oauth_token=t&oauth_token_secret=topsecret", "text/plain");
        });
        // Comes last because handlers have to be in place before the server listens.
        server.start();
    }

    LoopbackServer server;
    // The test server speaks plain http, which a client made with default options refuses.
    HttpClientRef client = makeHttpClient({.allowLoopbackHttp = true});
    std::vector<testing_support::ReceivedPart> parts;
    std::string rawBody, contentType;
};

}  // namespace

TEST_F(HttpClientTest, GetDeliversStatusHeadersAndBodyOnTheMainThread)
{
    std::optional<HttpResponse> got;
    bool onMain = false;
    client->send({.url = server.url("/hello?who=you")}, [&](HttpResponse r) {
        // Asked inside the callback, since the question is which thread delivers the response; the
        // test body's own thread would prove nothing.
        onMain = core::RunLoop::main().isMainThread();
        got = std::move(r);
    });
    ASSERT_TRUE(waitOnMain([&] { return got.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(got->completed());
    EXPECT_EQ(got->status, 200);
    EXPECT_EQ(got->body, "hello you");
    // The server sent "X-Answer", so looking up a header must not depend on its case.
    EXPECT_EQ(got->header("x-answer"), "42");
}

TEST_F(HttpClientTest, PolicyRefusesPlainHttpAndOtherSchemes)
{
    // Same address as the fixture's client could reach, but made without the loopback option, so
    // the refusal comes from the policy and not from the server.
    auto strict = makeHttpClient();
    struct Case {
        HttpClient* c;
        std::string url;
    } cases[] = {
        {strict.get(), server.url("/hello")},           // loopback http, but not allowed here
        {client.get(), "http://example.com/hello"},     // http to a host that is not loopback
        {client.get(), "http://10.0.0.1/hello"},
        {client.get(), "ftp://127.0.0.1/file"},
        {client.get(), "file:///etc/passwd"},
        {client.get(), "not a url"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        HttpResponse r = sendAndWait(*c.c, {.url = c.url});
        EXPECT_EQ(r.error, HttpError::InvalidURL);
        // Status 0 goes with an error: no HTTP answer was received.
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(HttpClientTest, FormBodyAndMultipartPartsGoOutInOrder)
{
    HttpResponse r = sendAndWait(*client, {.method = "POST",
                                           .url = server.url("/form"),
                                           .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                                           .body = formURLEncode({{"a b", "1&2"}, {"c", "é"}})});
    EXPECT_EQ(r.status, 201);
    // A space becomes %20 and not a plus sign, the & inside a value becomes %26 so it cannot split
    // the pair, and é goes out as its two UTF-8 bytes, C3 A9.
    EXPECT_EQ(rawBody, "a%20b=1%262&c=%C3%A9");
    EXPECT_EQ(contentType, "application/x-www-form-urlencoded");

    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // The byte AB repeated is not valid UTF-8, so the later comparison fails if the upload treats
    // file content as text.
    std::string file(300000, '\xAB');
    HttpRequest rq{.method = "POST", .url = server.url("/form")};
    rq.form = {{"title", "T"}, {"tags", "Ostrel"}, {"photo", file, "Image.jpg", "image/jpeg"}, {"z", "last"}};
    rq.uploadProgress = [&](uint64_t sent, uint64_t total) { progress.emplace_back(sent, total); };
    r = sendAndWait(*client, rq);
    ASSERT_EQ(r.status, 201);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].name, "title");
    EXPECT_EQ(parts[0].content, "T");
    EXPECT_EQ(parts[1].name, "tags");
    EXPECT_EQ(parts[2].name, "photo");
    EXPECT_EQ(parts[2].filename, "Image.jpg");
    EXPECT_EQ(parts[2].contentType, "image/jpeg");
    EXPECT_EQ(parts[2].content, file);
    EXPECT_EQ(parts[3].name, "z");
    // Progress reports may still be queued when the response arrives, so the loop turns until the
    // last one says that everything was sent.
    ASSERT_TRUE(waitOnMain([&] { return !progress.empty() && progress.back().first == progress.back().second; }));
    // The total covers the whole multipart body, with boundaries, part headers and the other
    // fields, so it must exceed the 300000 bytes of the file.
    EXPECT_GT(progress.back().second, file.size());
}

TEST_F(HttpClientTest, BoundsEndRequestsWithErrors)
{
    HttpResponse big = sendAndWait(*client, {.url = server.url("/big"), .maxResponseBytes = 1000});
    EXPECT_EQ(big.error, HttpError::TooLarge);
    // A response over the limit is dropped whole; callers do not get its first 1000 bytes.
    EXPECT_TRUE(big.body.empty());
    // The limit is inclusive: 5000 bytes pass a limit of 5000.
    HttpResponse fits = sendAndWait(*client, {.url = server.url("/big"), .maxResponseBytes = 5000});
    EXPECT_EQ(fits.body.size(), 5000u);

    auto started = std::chrono::steady_clock::now();
    HttpResponse slow = sendAndWait(*client, {.url = server.url("/slow"), .totalTimeout = 0.3});
    EXPECT_EQ(slow.error, HttpError::Timeout);
    // The handler sleeps 1500 ms, so finishing within 1200 ms shows that the timeout ended the
    // request and not the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1200));

    // Nothing listens on this port (the server's own port, after the server has gone).
    LoopbackServer gone;
    // Starting and stopping a server yields a port that was free a moment ago, so the connection
    // is refused.
    gone.start();
    std::string url = gone.url("/x");
    gone.stop();
    EXPECT_EQ(sendAndWait(*client, {.url = url}).error, HttpError::Network);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked)
{
    HttpResponse r = sendAndWait(*client, {.url = server.url("/moved")});
    // Without the option the 302 itself is the result, not an error.
    EXPECT_EQ(r.status, 302);
    r = sendAndWait(*client, {.url = server.url("/moved"), .followRedirects = true});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello redirect");
}

TEST_F(HttpClientTest, CookieJarKeepsCookiesPerHostUntilDeleted)
{
    EXPECT_EQ(client->cookieCount("127.0.0.1"), 0u);
    sendAndWait(*client, {.url = server.url("/setcookie")});
    EXPECT_EQ(client->cookieCount("127.0.0.1"), 1u);
    // The handler echoes the Cookie header, so this checks what was really sent; the attributes
    // such as Path stay out of it.
    EXPECT_EQ(sendAndWait(*client, {.url = server.url("/echocookie")}).body, "session=abc");
    // Deleting for another host must leave this one's cookie alone.
    client->deleteCookies("example.com");
    EXPECT_EQ(client->cookieCount("127.0.0.1"), 1u);
    client->deleteCookies("127.0.0.1");
    EXPECT_EQ(client->cookieCount("127.0.0.1"), 0u);
    // The count alone could be zero while the cookie still went out, so the server is asked too.
    EXPECT_EQ(sendAndWait(*client, {.url = server.url("/echocookie")}).body, "");
}

TEST_F(HttpClientTest, LogsShowNeitherQueryHeadersNorBodies)
{
    // Capturing has to begin before the requests, or their lines would be missed.
    core::LogCapture capture;
    sendAndWait(*client, {.method = "POST",
                          .url = server.url("/form?oauth_token=querysecret"),
                          .headers = {{"Authorization", "OAuth oauth_signature=\"headersecret\""}},
                          .body = "oauth_verifier=bodysecret"});
    // Refused requests are logged on a different path, perhaps with the address, so their query is
    // checked too.
    sendAndWait(*client, {.url = "http://example.com/?oauth_token=refusedsecret"});
    // Without any lines the checks for absent secrets below would pass without testing anything.
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_TRUE(capture.contains("POST http://127.0.0.1:"));  // names what happened
    for (const char* secret : {"querysecret", "headersecret", "bodysecret", "topsecret", "refusedsecret", "OAuth"})
        EXPECT_FALSE(capture.contains(secret)) << secret;
}

TEST_F(HttpClientTest, CancelAndSynchronousCalls)
{
    std::optional<HttpResponse> got;
    HttpTaskId id = client->send({.url = server.url("/slow")}, [&](HttpResponse r) { got = std::move(r); });
    client->cancel(id);
    // Cancelling still runs the callback, with Cancelled, and the 1.0 second limit ends before the
    // handler's 1.5 seconds are over.
    ASSERT_TRUE(waitOnMain([&] { return got.has_value(); }, 1.0));
    EXPECT_EQ(got->error, HttpError::Cancelled);

    HttpResponse fromWorker;
    std::thread worker([&] { fromWorker = client->sendSync({.url = server.url("/hello?who=sync")}); });
    // The main thread blocks here and does not turn its run loop, so sendSync must finish without
    // it or this would hang. The join also makes it valid to read fromWorker afterwards.
    worker.join();
    EXPECT_EQ(fromWorker.status, 200);
    EXPECT_EQ(fromWorker.body, "hello sync");
}
