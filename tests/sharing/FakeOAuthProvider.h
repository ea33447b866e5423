#pragma once
// A loopback OAuth 1.0a provider for the sharers' sign-in: request token, authorize page
// (a redirect to the callback, as the provider's page does once the user has allowed the
// app) and access token. Every signature it receives is checked by oauthlib, never by the
// app's own signer. The scripted browser plays the user: it opens the page, follows the
// redirect to the loopback listener or hands a URL of the app's scheme to the app.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Dispatch.h"
#include "platform/services/OAuth1.h"
#include "platform/services/WebSignIn.h"
#include "tests/services/LoopbackServer.h"
#include "tests/services/OAuthOracle.h"

namespace sharingtest {

struct ProviderRequest {
    std::string path, authorization, body;
    bool signatureOK = false;
};

class FakeOAuthProvider {
public:
    // prefix: "/services/oauth" (Flickr) or "/oauth" (Tumblr).
    FakeOAuthProvider(std::string prefix, std::string consumerSecret) : prefix_(std::move(prefix)), consumerSecret_(std::move(consumerSecret))
    {
        auto& s = server_.server();
        s.Post(prefix_ + "/request_token", [this](const httplib::Request& rq, httplib::Response& rs) {
            auto auth = rq.get_header_value("Authorization");
            bool ok = check("/request_token", rq, "");
            callback_ = headerParam(auth, "oauth_callback");
            if (!ok || requestTokenStatus != 200) {
                rs.status = ok ? requestTokenStatus : 401;
                rs.set_content("oauth_problem=signature_invalid", "text/plain");
                return;
            }
            rs.set_header("Set-Cookie", "provider_session=s1; Path=/");
            rs.set_content("oauth_token=reqtok&oauth_token_secret=reqsecret&oauth_callback_confirmed=true", "text/plain");
        });
        s.Get(prefix_ + "/authorize", [this](const httplib::Request& rq, httplib::Response& rs) {
            authorizeQuery_ = rq.params.count("perms") ? "perms=" + rq.get_param_value("perms") : "";
            std::string cb = callback_.empty() ? registeredCallback : callback_;
            std::string token = callbackToken.empty() ? rq.get_param_value("oauth_token") : callbackToken;
            rs.set_redirect(cb + (callbackQuery.empty() ? "?oauth_token=" + token + "&oauth_verifier=ver1" : callbackQuery));
        });
        s.Post(prefix_ + "/access_token", [this](const httplib::Request& rq, httplib::Response& rs) {
            bool ok = check("/access_token", rq, "reqsecret");
            std::string verifier = headerParam(rq.get_header_value("Authorization"), "oauth_verifier");
            if (verifier.empty() && rq.has_param("oauth_verifier"))
                verifier = "body:" + rq.get_param_value("oauth_verifier");
            verifierSeen_ = verifier;
            if (!ok || accessTokenStatus != 200) {
                rs.status = ok ? accessTokenStatus : 401;
                return;
            }
            rs.set_content(std::string("oauth_token=acctok&oauth_token_secret=accsecret") +
                               (giveSessionHandle ? "&oauth_session_handle=handle1" : ""),
                           "text/plain");
        });
    }
    ~FakeOAuthProvider()
    {
        for (auto& t : browserThreads_)
            t.join();
    }

    testing_support::LoopbackServer& server() { return server_; }
    void start() { server_.start(); }
    std::string base() const { return server_.base(); }

    // The browser: opens the page in a thread, as a real browser runs apart from the app.
    services::BrowserFn browser()
    {
        return [this](const std::string& url) {
            pagesOpened++;
            browserThreads_.emplace_back([this, url] { browse(url); });
            return true;
        };
    }

    std::vector<ProviderRequest> requests() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::string verifierSeen() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return verifierSeen_;
    }
    std::string callbackSent() const { return callback_; }
    std::string authorizeQuery() const { return authorizeQuery_; }

    int requestTokenStatus = 200;
    int accessTokenStatus = 200;
    bool giveSessionHandle = true;
    std::string registeredCallback;  // used when no oauth_callback was sent
    std::string callbackToken;       // a different oauth_token in the redirect
    std::string callbackQuery;       // replaces the redirect's whole query ("" keeps it)
    std::atomic<int> pagesOpened{0};

private:
    // cpp-httplib hands header values over percent-decoded once; the values the tests look
    // at hold no "%" of their own.
    static std::string headerParam(const std::string& auth, const std::string& name)
    {
        auto at = auth.find(name + "=\"");
        if (at == std::string::npos)
            return "";
        auto start = at + name.size() + 2;
        return services::oauth::percentDecode(auth.substr(start, auth.find('"', start) - start));
    }

    bool check(const std::string& step, const httplib::Request& rq, const std::string& tokenSecret)
    {
        std::string url = base() + rq.path;
        auto verdict = testing_support::oauthlibVerify(
            {"POST", url, rq.get_header_value("Authorization"), rq.body, consumerSecret_, tokenSecret});
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({step, rq.get_header_value("Authorization"), rq.body, verdict.ok});
        return verdict.ok;
    }

    void browse(const std::string& url)
    {
        auto pathStart = url.find('/', url.find("://") + 3);
        httplib::Client page(url.substr(0, pathStart));
        auto r = page.Get(url.substr(pathStart).c_str());
        if (!r || r->status != 302)
            return;
        std::string location = r->get_header_value("Location");
        if (location.rfind("http://127.0.0.1", 0) == 0) {
            auto p = location.find('/', location.find("://") + 3);
            httplib::Client app(location.substr(0, p));
            app.Get(location.substr(p).c_str());
        } else {
            core::mainQueue()->async([location] { services::WebSignIn::shared().deliverURL(location); });
        }
    }

    testing_support::LoopbackServer server_;
    std::string prefix_, consumerSecret_;
    std::string callback_, authorizeQuery_;
    mutable std::mutex mutex_;
    std::vector<ProviderRequest> requests_;
    std::string verifierSeen_;
    std::vector<std::thread> browserThreads_;
};

}  // namespace sharingtest
