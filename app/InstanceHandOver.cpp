/*
 * Passes one-line requests between processes over a Unix socket whose path both sides work out
 * with socketPath. The sender connects, writes its line and waits for one line back. The receiver
 * binds the socket in listen, which hooks pump into the main run loop; pump accepts peers, gathers
 * each one's bytes in its Connection, calls the handler on a complete line and lets finish answer
 * and close. A closed connection is marked by fd -1 until pump drops it at the end of its pass.
 */
#include "app/InstanceHandOver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace {

// A folder of this user's that nobody else may enter.
bool privateFolder(const fs::path& dir, std::string* error) {
    // The error code is not looked at, because the lstat below judges whatever is there now.
    std::error_code ec;
    fs::create_directories(dir, ec);
    ::chmod(dir.c_str(), 0700);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the folder is refused.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (error) *error = dir.string() + " is not a folder";
        return false;
    }
    // 077 covers the group and other bits: mode 0750 leaves 050 and is refused, 0700 leaves 0.
    if (st.st_uid != ::getuid() || (st.st_mode & 077)) {
        if (error) *error = dir.string() + " is not private to this user";
        return false;
    }
    return true;
}

bool makeAddress(const fs::path& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    const std::string s = path.string();
    // One byte of sun_path is kept for the closing NUL, so a path that fills it exactly is refused
    // too.
    if (s.empty() || s.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
    return true;
}

double nowSeconds() {
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the wall clock is changed.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool sendAll(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        // A send may take only part of the text, so the loop goes on from sent. MSG_NOSIGNAL turns
        // a vanished peer into an error return; otherwise SIGPIPE would end the process.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return true;
}

}  // namespace

fs::path InstanceHandOver::socketPath(std::string* error) {
    fs::path dir;
    const char* home = std::getenv("OSTREL_HOME");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. OSTREL_HOME=/x gives /x/run/instance.sock.
    if (home && *home) dir = fs::path(home) / "run";
    else if (runtime && *runtime) dir = fs::path(runtime) / "ostrel";
    else dir = fs::temp_directory_path() / ("ostrel-" + std::to_string(::getuid()));
    if (!privateFolder(dir, error)) return {};
    return dir / "instance.sock";
}

std::optional<bool> InstanceHandOver::sendToRunningInstance(const std::string& verb, const std::string& argument,
                                                            double timeout, std::string* error) {
    const fs::path path = socketPath(error);
    sockaddr_un addr;
    if (path.empty() || !makeAddress(path, addr)) return std::nullopt;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return std::nullopt;  // nobody listens: no instance runs
    }
    std::string request = verb + (argument.empty() ? "" : " " + argument) + "\n";
    std::string answer;
    bool ok = request.size() <= kMaxRequest && sendAll(fd, request);
    // The timeout covers only the wait for the answer, and all reads share it: each poll gets just
    // the milliseconds left.
    const double deadline = nowSeconds() + timeout;
    while (ok && answer.find('\n') == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        int left = int((deadline - nowSeconds()) * 1000);
        if (left <= 0 || ::poll(&p, 1, left) <= 0) {
            ok = false;
            break;
        }
        char buf[256];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ok = false;
            break;
        }
        answer.append(buf, size_t(n));
        if (answer.size() > kMaxRequest) ok = false;
    }
    ::close(fd);
    if (!ok) {
        if (error) *error = "the running Ostrel did not answer";
        return false;
    }
    // The loop ends with ok still true only when a newline has come, so find cannot fail here.
    answer.erase(answer.find('\n'));
    if (answer == "ok") return true;
    // "error the request is malformed" becomes "the request is malformed"; an answer without the
    // prefix is passed on whole.
    if (error) *error = answer.rfind("error ", 0) == 0 ? answer.substr(6) : answer;
    return false;
}

InstanceHandOver::~InstanceHandOver() {
    // The hook captures this, so it has to go before the members that pump uses.
    if (hook_) core::RunLoop::main().removeHook(hook_);
    for (auto& c : connections_) ::close(c.fd);
    // listener_ is set only after listen has succeeded, so a failed listen, which also fills
    // path_, never removes the socket file of another instance.
    if (listener_ >= 0) {
        ::close(listener_);
        std::error_code ec;
        fs::remove(path_, ec);
    }
}

bool InstanceHandOver::listen(Handler handler, std::string* error) {
    path_ = socketPath(error);
    sockaddr_un addr;
    if (path_.empty()) return false;
    if (!makeAddress(path_, addr)) {
        if (error) *error = "the socket path is too long: " + path_.string();
        return false;
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EADDRINUSE) {
        // A socket is there: a live instance answers on it; a dead one's is replaced.
        int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        bool alive = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) ::close(probe);
        if (alive) {
            ::close(fd);
            if (error) *error = "another Ostrel is running";
            return false;
        }
        ::unlink(path_.c_str());
        // The result of this second bind falls through to the same check as the first.
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0 || ::listen(fd, 8) != 0) {
        if (error) *error = std::string("cannot listen on ") + path_.string() + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::chmod(path_.c_str(), 0600);
    listener_ = fd;
    handler_ = std::move(handler);
    hook_ = core::RunLoop::main().addInputSource([this] { pump(); });
    return true;
}

void InstanceHandOver::finish(Connection& c, const std::string& answer) {
    sendAll(c.fd, answer + "\n");
    ::close(c.fd);
    c.fd = -1;
}

void InstanceHandOver::pump() {
    for (;;) {
        // The listener is non-blocking, so accept4 fails once the queue is empty and the loop
        // ends. The accepted sockets are non-blocking as well, so a slow peer cannot stall the
        // main thread.
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ucred peer{};
        socklen_t len = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || peer.uid != ::getuid()) {
            core::logWarning("A request from another user was refused");
            ::close(fd);
            continue;
        }
        connections_.push_back({fd, nowSeconds() + kRequestTimeout, {}});
    }
    const double now = nowSeconds();
    for (auto& c : connections_) {
        char buf[512];
        for (;;) {
            ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                // EAGAIN only means that nothing more has come yet; the connection is kept for the
                // next pass.
                if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    ::close(c.fd);
                    c.fd = -1;
                }
                break;
            }
            c.line.append(buf, size_t(n));
            // Stopping at the newline leaves a peer's close unread, so its request still gets
            // handled. The size test bounds the buffer to 4096 plus one read of 512 bytes.
            if (c.line.size() > kMaxRequest || c.line.find('\n') != std::string::npos) break;
        }
        if (c.fd < 0) continue;
        size_t end = c.line.find('\n');
        // Tested before the newline, so an oversized request is refused even when its line is
        // complete.
        if (c.line.size() > kMaxRequest || c.line.find('\0') != std::string::npos) {
            finish(c, "error the request is malformed");
        } else if (end != std::string::npos) {
            std::string line = c.line.substr(0, end);
            size_t space = line.find(' ');
            // Only the first space splits: "open /a/b c.oxl" gives "open" and "/a/b c.oxl".
            // Without a space the argument is empty.
            std::string verb = line.substr(0, space), argument = space == std::string::npos ? "" : line.substr(space + 1);
            bool taken = handler_ && handler_(verb, argument);
            finish(c, taken ? "ok" : "error Ostrel cannot take \"" + verb + "\" for " + argument);
        } else if (now > c.deadline) {
            finish(c, "error the request took too long");
        }
    }
    // Closed entries are erased only here, because erasing inside the loop would invalidate its
    // iterator.
    std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}
