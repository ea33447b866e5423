/*
 * Hands links and mail drafts to the desktop's xdg programs and holds the one hand-off object the
 * process uses. Each request is checked first, then the needed program is looked up on the path,
 * and only then is anything started. Openers run detached, so true means the program was started,
 * not that the page or mail appeared. The scheme query instead waits for its program's answer.
 */
#include "platform/services/DesktopHandOff.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/services/Process.h"

namespace services {

namespace {

std::string lower(std::string s) {
    // tolower needs a value in unsigned char range; a negative char would be undefined behaviour.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The first line a program writes ("" when it fails or says nothing), waiting at most a few
// seconds for it.
std::string firstLineOf(const std::vector<std::string>& args) {
    auto r = runProcess(args, {}, 4096, 3);
    if (r.status != 0) return "";
    std::string out(r.out.begin(), r.out.end());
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
        if (!programOnPath("xdg-open")) {
            core::logWarning("xdg-open is not installed: links cannot be opened");
            return false;
        }
        return startDetached({"xdg-open", url});
    }
    bool canOpenScheme(const std::string& scheme) override {
        // Validation comes first because the scheme becomes part of the MIME type in the query. An
        // empty answer means no handler.
        if (!isValidScheme(scheme) || !programOnPath("xdg-mime")) return false;
        return !firstLineOf({"xdg-mime", "query", "default", "x-scheme-handler/" + lower(scheme)}).empty();
    }
    bool canSendMail() override { return programOnPath("xdg-email"); }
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
// Null means that the system hand-off is made on the next desktopHandOff call. Access it only with
// g_mutex held.
DesktopHandOffRef& installed() {
    static DesktopHandOffRef h;
    return h;
}

}  // namespace

bool isOpenableWebURL(const std::string& url) {
    std::string l = lower(url.substr(0, 8));
    bool web = l.rfind("https://", 0) == 0 || l.rfind("http://", 0) == 0 || l.rfind("mailto:", 0) == 0;
    if (!web) return false;
    // Bytes from 0x80 up pass; as signed chars they would be negative and fail the comparison.
    for (unsigned char c : url)
        if (c < 0x21 || c == 0x7f) return false;  // no blanks or control characters
    return true;
}

bool isValidScheme(const std::string& scheme) {
    // The first character must be a letter, so a scheme like "-a" or "3d" is refused.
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
