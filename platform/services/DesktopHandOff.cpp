#include "platform/services/DesktopHandOff.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/core/Log.h"

namespace services {

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Whether a program of that name is on the PATH.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string all = path;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string dir = all.substr(start, end - start);
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::vector<char*> argv(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// Starts the program detached: no child of ours, no zombie, no terminal, output to /dev/null.
bool startDetached(std::vector<std::string> args) {
    auto v = argv(args);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        setsid();
        pid_t inner = fork();
        if (inner == 0) {
            int null = open("/dev/null", O_RDWR);
            if (null >= 0) {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execvp(v[0], v.data());
            _exit(127);
        }
        _exit(inner < 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs the program and answers its first line of output ("" on failure), waiting at most a
// few seconds for it.
std::string firstLineOf(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    auto v = argv(args);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return "";
    }
    if (pid == 0) {
        dup2(fds[1], 1);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        close(fds[0]);
        close(fds[1]);
        execvp(v[0], v.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while (out.size() < 4096 && (n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
    auto nl = out.find('\n');
    return nl == std::string::npos ? out : out.substr(0, nl);
}

class SystemDesktopHandOff : public DesktopHandOff {
public:
    bool openURL(const std::string& url) override {
        if (!isOpenableWebURL(url)) {
            core::logWarning("Not opening a link that is no web or mail address");
            return false;
        }
        if (!onPath("xdg-open")) {
            core::logWarning("xdg-open is not installed: links cannot be opened");
            return false;
        }
        return startDetached({"xdg-open", url});
    }
    bool canOpenScheme(const std::string& scheme) override {
        if (!isValidScheme(scheme) || !onPath("xdg-mime")) return false;
        return !firstLineOf({"xdg-mime", "query", "default", "x-scheme-handler/" + lower(scheme)}).empty();
    }
    bool canSendMail() override { return onPath("xdg-email"); }
    bool composeMail(const MailDraft& draft) override {
        if (!canSendMail()) return false;
        std::vector<std::string> args = {"xdg-email", "--utf8"};
        if (!draft.subject.empty()) args.insert(args.end(), {"--subject", draft.subject});
        if (!draft.body.empty()) args.insert(args.end(), {"--body", draft.body});
        for (const auto& to : draft.to) {
            // An address is one argument and never an option.
            if (to.empty() || to[0] == '-') return false;
            args.push_back(to);
        }
        return startDetached(std::move(args));
    }
};

std::mutex g_mutex;
DesktopHandOffRef& installed() {
    static DesktopHandOffRef h;
    return h;
}

}  // namespace

bool isOpenableWebURL(const std::string& url) {
    std::string l = lower(url.substr(0, 8));
    bool web = l.rfind("https://", 0) == 0 || l.rfind("http://", 0) == 0 || l.rfind("mailto:", 0) == 0;
    if (!web) return false;
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;  // no blanks or control characters
    return true;
}

bool isValidScheme(const std::string& scheme) {
    if (scheme.empty() || scheme.size() > 64 || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
}

DesktopHandOffRef makeSystemDesktopHandOff() { return std::make_shared<SystemDesktopHandOff>(); }

DesktopHandOff& desktopHandOff() {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& h = installed();
    if (!h) h = makeSystemDesktopHandOff();
    return *h;
}

void setDesktopHandOff(DesktopHandOffRef handOff) {
    std::lock_guard<std::mutex> lock(g_mutex);
    installed() = std::move(handOff);
}

}  // namespace services
