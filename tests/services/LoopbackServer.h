#pragma once
// An in-process HTTP server on 127.0.0.1 (cpp-httplib) for tests of the network services:
// started on a port the system picks, stopped and joined when the fixture goes.

#include <httplib.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/RunLoop.h"

namespace testing_support {

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return server_; }

    // Call after the handlers are installed.
    void start()
    {
        // One request per connection: stop() then need not wait for idle keep-alive reads.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    void stop()
    {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// One part of a multipart body, in the order it arrived.
struct ReceivedPart {
    std::string name, filename, contentType, content;
};

inline std::vector<ReceivedPart> readMultipart(const httplib::ContentReader& reader)
{
    std::vector<ReceivedPart> parts;
    reader(
        [&](const httplib::MultipartFormData& header) {
            parts.push_back({header.name, header.filename, header.content_type, ""});
            return true;
        },
        [&](const char* data, size_t n) {
            parts.back().content.append(data, n);
            return true;
        });
    return parts;
}

// Turns the main run loop (real time) until the condition holds; false after the limit.
inline bool waitOnMain(const std::function<bool()>& condition, double seconds = 5)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        core::RunLoop::main().runOnce(0.005);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

}  // namespace testing_support
