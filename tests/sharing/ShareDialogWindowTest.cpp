// The share dialog in the app's real window under a virtual X server: reached with the mouse
// from the editor's share menu ("Share to…"), its Flickr button clicked, the sign-in done by a
// browser script that hands the provider's redirect (a URL of the app's scheme) to a second
// "ostrel", which passes it to the running one, and the drawing uploaded to an in-process
// provider over TLS (the app trusts the test's own certificate authority, a setting).
#include <httplib.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"

namespace fs = std::filesystem;

namespace {

using testsupport::XCapture;

// Waits for a condition of the fake provider.
bool waitUntil(const std::function<bool()>& done, double seconds = 15) {
    for (int i = 0; i < int(seconds * testsupport::patience() * 10); ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return done();
}

// A certificate authority and a certificate for 127.0.0.1 signed by it, made with openssl.
bool makeCertificates(const fs::path& dir) {
    const std::string d = "'" + dir.string() + "'";
    const std::string script =
        "cd " + d + " && "
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Ostrel Test CA' -keyout ca.key -out ca.pem && "
        "openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' -keyout server.key -out server.csr && "
        "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > ext.cnf && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf -out server.pem";
    return std::system(("(" + script + ") >/dev/null 2>&1").c_str()) == 0;
}

// Pixels of the capture in a square of half side h about (cx, cy) that are close to a colour.
int near(const testsupport::XCapture& c, int cx, int cy, int h, int r, int g, int b) {
    int n = 0;
    for (int y = std::max(0, cy - h); y < std::min(c.height, cy + h); ++y)
        for (int x = std::max(0, cx - h); x < std::min(c.width, cx + h); ++x) {
            const unsigned p = c.at(x, y);
            n += std::abs(int(p >> 16 & 255) - r) < 60 && std::abs(int(p >> 8 & 255) - g) < 60 && std::abs(int(p & 255) - b) < 60;
        }
    return n;
}

}  // namespace

TEST(ShareDialogWindow, FromTheShareMenuThroughTheDialogToAPhotoOnFlickr) {
    testsupport::XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    if (std::system("command -v openssl >/dev/null && command -v curl >/dev/null") != 0)
        GTEST_SKIP() << "openssl or curl is missing";
    const fs::path certs = x.home().root() / "certs";
    fs::create_directories(certs);
    ASSERT_TRUE(makeCertificates(certs));

    // The provider: OAuth 1.0a steps and the upload, over TLS on 127.0.0.1.
    httplib::SSLServer server((certs / "server.pem").c_str(), (certs / "server.key").c_str());
    ASSERT_TRUE(server.is_valid());
    std::mutex mutex;
    std::vector<std::string> steps;
    std::string photoTitle;
    size_t photoBytes = 0;
    auto note = [&](const std::string& s) {
        std::lock_guard<std::mutex> lock(mutex);
        steps.push_back(s);
    };
    server.Post("/services/oauth/request_token", [&](const httplib::Request& rq, httplib::Response& rs) {
        note(rq.get_header_value("Authorization").find("oauth_signature=") != std::string::npos ? "request" : "unsigned");
        rs.set_content("oauth_token=reqtok&oauth_token_secret=reqsecret&oauth_callback_confirmed=true", "text/plain");
    });
    server.Get("/services/oauth/authorize", [&](const httplib::Request& rq, httplib::Response& rs) {
        note("authorize");
        rs.set_redirect("ostrel-flickr://oauth-callback?oauth_token=" + rq.get_param_value("oauth_token") + "&oauth_verifier=ver1");
    });
    server.Post("/services/oauth/access_token", [&](const httplib::Request& rq, httplib::Response& rs) {
        note(rq.get_header_value("Authorization").find("oauth_verifier=\"ver1\"") != std::string::npos ? "access" : "no verifier");
        rs.set_content("oauth_token=acctok&oauth_token_secret=accsecret", "text/plain");
    });
    server.Post("/services/upload/", [&](const httplib::Request& rq, httplib::Response& rs) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            steps.push_back("upload");
            if (rq.has_file("title")) photoTitle = rq.get_file_value("title").content;
            if (rq.has_file("photo")) photoBytes = rq.get_file_value("photo").content.size();
        }
        rs.set_content("<?xml version=\"1.0\"?><rsp stat=\"ok\"><photoid>42</photoid></rsp>", "text/xml");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    // Stopped and joined however the test ends (an assertion that ends it early included).
    struct Serving {
        httplib::SSLServer& server;
        std::thread thread;
        ~Serving() {
            server.stop();
            if (thread.joinable()) thread.join();
        }
    } serving{server, std::thread([&] { server.listen_after_bind(); })};
    const std::string base = "https://127.0.0.1:" + std::to_string(port);

    // The browser: fetches the provider's page, which redirects to the app's scheme, and opens
    // that URL with a second ostrel, as a desktop hands a scheme URL to the app.
    const fs::path browser = x.home().root() / "browser.sh";
    std::ofstream(browser) << "#!/bin/sh\n"
                           << "loc=$(curl -s --cacert '" << (certs / "ca.pem").string()
                           << "' -o /dev/null -w '%{redirect_url}' \"$1\")\n"
                           << "exec '" << OSTREL_APP_BINARY << "' \"$loc\"\n";
    chmod(browser.c_str(), 0755);
    x.setEnvironment("BROWSER", browser.string());

    {
        // The app's settings: the provider's hosts, the app's keys, the scheme callback and
        // the certificate authority it trusts.
        core::UserDefaults defaults(core::Paths::config() / "ostrel.plist");
        defaults.setString("OstrelSharingFlickrWebURL", base);
        defaults.setString("OstrelSharingFlickrUploadURL", base);
        defaults.setString("OstrelSharingFlickrConsumerKey", "fk");
        defaults.setString("OstrelSharingFlickrConsumerSecret", "fsecret");
        defaults.setString("OstrelSharingFlickrCallbackURL", "ostrel-flickr://oauth-callback");
        defaults.setString("OstrelHTTPSCertificateAuthorities", (certs / "ca.pem").string());
        defaults.synchronize();
    }

    auto app = x.startApp({"--profile", "phone", "--quit-after", "120"});
    ASSERT_TRUE(app);
    auto f = x.waitForWindow(375, 812);
    ASSERT_TRUE(f) << "no window of 375 x 812";
    // The share button on the phone's option bar; its menu opens under it.
    const int barMiddle = testsupport::kPhoneOptionbarMiddle, menuTop = barMiddle + 22 + 8;
    const int shareX = testsupport::phoneOptionbarButton(optionbarlayout::Button::Share).x;
    // The launch cover has gone: blank paper and the bar's buttons drawn.
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) {
        return shot.darkOnRow(400, 80, 300) == 0 && shot.darkOnRow(barMiddle, shareX - 20, shareX + 20) > 0;
    })) << "the editor is ready";
    ASSERT_TRUE(x.drag(*f, 80, 400, 300, 400));
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) { return shot.darkOnRow(400, 80, 300) > 150; })) << "the stroke shows";

    // The share menu, then "Share to…" (its fourth row) opens the share dialog.
    x.click(*f, shareX, barMiddle);
    ASSERT_TRUE(x.waitFor(*f, [&](const XCapture& shot) {
        return shot.darkOnRow(menuTop + 44 * 7 + 24, shareX - 90, shareX + 90) > 5;
    })) << "the share menu opens";
    x.click(*f, shareX, menuTop + 44 * 3 + 22);
    // The Flickr button: its pink and blue dots, somewhere on the dialog's panel, found in the
    // capture once the dialog's entrance has ended.
    auto flickrIn = [&](const XCapture& dialog) {
        int flickrX = -1, flickrY = -1, best = 0;
        for (int cy = 150; cy < 700; cy += 4)
            for (int cx = 40; cx < 340; cx += 4) {
                const int pink = near(dialog, cx + 9, cy, 4, 255, 0, 132), blue = near(dialog, cx - 9, cy, 4, 0, 99, 220);
                if (pink > 20 && blue > 20 && pink + blue > best) best = pink + blue, flickrX = cx, flickrY = cy;
            }
        return std::pair<int, int>{flickrX, flickrY};
    };
    auto dialog = x.waitFor(*f, [&](const XCapture& c) { return flickrIn(c).first >= 0; });
    ASSERT_TRUE(dialog) << "the share dialog shows the Flickr button";
    const auto [flickrX, flickrY] = flickrIn(*dialog);
    ASSERT_GE(flickrX, 0) << "the Flickr button stays once the dialog is still";

    x.click(*f, flickrX, flickrY);
    // Sign-in through the browser and the second instance, then the upload.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return std::find(steps.begin(), steps.end(), "upload") != steps.end();
    }, 30)) << "the photo reaches the provider";
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(steps, (std::vector<std::string>{"request", "authorize", "access", "upload"}));
        EXPECT_EQ(photoTitle.rfind("Ostrel ", 0), 0u) << photoTitle;
        EXPECT_GT(photoBytes, 1000u);
    }
    // The upload's panel says it was sent, in the window.
    auto message = [](const XCapture& c) {
        int dark = 0;
        for (int y = 200; y < 700; ++y) dark += c.darkOnRow(y, 40, 335);
        return dark;
    };
    auto sent = x.waitFor(*f, [&](const XCapture& c) { return message(c) > 100; }, 10);
    if (!sent) sent = x.capture(*f);
    ASSERT_TRUE(sent);
    EXPECT_GT(message(*sent), 100) << "a message is shown over the drawing";
    EXPECT_EQ(app->quit(), 0);
}
