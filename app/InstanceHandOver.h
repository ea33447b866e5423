#pragma once
// One Ostrel per user: a second `ostrel FILE` hands its file (or its shortcut) to the running
// one over a Unix socket and exits. The socket lives in a folder only this user can enter
// (OSTREL_HOME/run, else $XDG_RUNTIME_DIR/ostrel, else /tmp/ostrel-<uid>, made with mode 0700
// and refused when someone else owns it or others may enter it), and the running instance
// answers only peers of its own user (SO_PEERCRED).
//
// One request a connection, one line each way: "open <absolute path>", "shortcut new|last" or
// "activate"; the answer "ok" or "error <reason>". A request longer than 4096 bytes, with a
// NUL, or not finished within 2 s is dropped. The running side reads its connections from the
// main run loop (an input source), so the handler runs on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"

class InstanceHandOver {
public:
    static constexpr size_t kMaxRequest = 4096;
    static constexpr double kRequestTimeout = 2;

    // The request's verb and argument; answers whether it was taken.
    using Handler = std::function<bool(const std::string& verb, const std::string& argument)>;

    // The socket of this user's running instance (the folder is made when missing); empty
    // with the reason when no safe folder can be had.
    static std::filesystem::path socketPath(std::string* error = nullptr);

    // Hands a request to the running instance: nullopt when none is running, else whether it
    // took the request (with its reason in error when not).
    static std::optional<bool> sendToRunningInstance(const std::string& verb, const std::string& argument,
                                                     double timeout = 5, std::string* error = nullptr);

    InstanceHandOver() = default;
    ~InstanceHandOver();
    InstanceHandOver(const InstanceHandOver&) = delete;
    InstanceHandOver& operator=(const InstanceHandOver&) = delete;

    // Becomes the running instance: binds the socket (a stale one of a dead instance is
    // replaced) and reads requests from the main run loop. False with a reason when another
    // instance answers there or the socket cannot be made.
    bool listen(Handler handler, std::string* error = nullptr);
    bool isListening() const { return listener_ >= 0; }

private:
    struct Connection {
        int fd;
        double deadline;
        std::string line;
    };
    void pump();
    void finish(Connection& c, const std::string& answer);

    Handler handler_;
    int listener_ = -1;
    std::filesystem::path path_;
    core::RunLoop::HookId hook_ = 0;
    std::vector<Connection> connections_;
};
