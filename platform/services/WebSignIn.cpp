#include "platform/services/WebSignIn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"

namespace services {

bool openURLInBrowser(const std::string& url)
{
    // The user's choice of browser ($BROWSER, the first of its list), else the desktop's.
    std::string browser;
    if (const char* b = std::getenv("BROWSER"); b && *b) {
        browser = b;
        browser = browser.substr(0, browser.find(':'));
    }
    const std::string program = browser.empty() ? "xdg-open" : browser;
    // Double fork so that the browser is no child of ours and leaves no zombie.
    pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        setsid();
        pid_t inner = fork();
        if (inner == 0) {
            execlp(program.c_str(), program.c_str(), url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        _exit(inner < 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One socket on 127.0.0.1 and a thread that answers requests until the expected path has
// been asked for once (then closes) or the time limit passes.
class LoopbackCallbackListener {
public:
    LoopbackCallbackListener(std::string path, WebSignIn::CallbackFn callback, double timeLimit)
        : path_(std::move(path)), callback_(std::move(callback)), timeLimit_(timeLimit)
    {
    }

    ~LoopbackCallbackListener()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }

    int start()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return -1;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 4) != 0
            || getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return -1;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
        return port_;
    }

private:
    void serve()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimit_);
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            bool done = answer(client);
            close(client);
            if (done)
                break;
        }
        close(fd_);
        fd_ = -1;
    }

    // Reads the request head (at most 8 KiB, 5 s); true when it was the callback.
    bool answer(int client)
    {
        std::string head;
        char buf[1024];
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (head.find("\r\n") == std::string::npos && head.size() < 8192
               && std::chrono::steady_clock::now() < until) {
            pollfd p{client, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            ssize_t n = recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            head.append(buf, size_t(n));
        }
        std::string line = head.substr(0, head.find("\r\n"));
        // "GET /path?query HTTP/1.1"
        size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
        std::string target = sp1 != std::string::npos && sp2 > sp1 ? line.substr(sp1 + 1, sp2 - sp1 - 1) : "";
        std::string targetPath = target.substr(0, target.find('?'));
        bool isCallback = line.rfind("GET ", 0) == 0 && targetPath == path_;
        const char* body = isCallback
            ? "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Ostrel</title></head>"
              "<body><p>You are signed in. You can close this page and return to Ostrel.</p></body></html>"
            : "<!DOCTYPE html><html><body><p>Not found.</p></body></html>";
        std::string reply = std::string(isCallback ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found")
            + "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close"
              "\r\nContent-Length: "
            + std::to_string(std::strlen(body)) + "\r\n\r\n" + body;
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        if (!isCallback)
            return false;
        std::string url = "http://127.0.0.1:" + std::to_string(port_) + target;
        auto callback = callback_;
        core::mainQueue()->async([callback, url] {
            if (callback)
                callback(url);
        });
        return true;
    }

    std::string path_;
    WebSignIn::CallbackFn callback_;
    double timeLimit_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

WebSignIn& WebSignIn::shared()
{
    static WebSignIn instance;
    return instance;
}

WebSignIn::WebSignIn() = default;
WebSignIn::~WebSignIn() = default;

void WebSignIn::setBrowser(BrowserFn browser)
{
    browser_ = std::move(browser);
}

bool WebSignIn::openPage(const std::string& url)
{
    bool ok = browser_ ? browser_(url) : openURLInBrowser(url);
    if (!ok)
        core::logTagged("SIGNIN", "could not open the browser");
    return ok;
}

std::string WebSignIn::listenOnLoopback(const std::string& path, CallbackFn onCallback, double timeLimitSeconds)
{
    listener_.reset();
    auto listener = std::make_unique<LoopbackCallbackListener>(path, std::move(onCallback), timeLimitSeconds);
    int port = listener->start();
    if (port <= 0) {
        core::logTagged("SIGNIN", "no loopback socket for the sign-in callback");
        return "";
    }
    listener_ = std::move(listener);
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void WebSignIn::awaitSchemeURL(const std::string& prefix, CallbackFn onCallback)
{
    schemePrefix_ = prefix;
    schemeCallback_ = std::move(onCallback);
}

bool WebSignIn::deliverURL(const std::string& url)
{
    if (!schemeCallback_ || schemePrefix_.empty() || url.size() < schemePrefix_.size())
        return false;
    bool match = std::equal(schemePrefix_.begin(), schemePrefix_.end(), url.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    if (!match)
        return false;
    auto callback = std::move(schemeCallback_);
    schemeCallback_ = nullptr;
    schemePrefix_.clear();
    callback(url);
    return true;
}

void WebSignIn::stop()
{
    listener_.reset();
    schemeCallback_ = nullptr;
    schemePrefix_.clear();
}

}  // namespace services
