#pragma once
// What the app hands to the desktop: web pages and store pages opened in the user's browser
// (xdg-open), mails composed in the user's mail program (xdg-email), and whether an app is
// installed, asked as whether some program handles its URL scheme (xdg-mime). The programs are
// started detached (double fork), with their arguments passed as a vector: nothing the app
// opens goes through a shell.
//
// The system one is used until a test installs its own (setDesktopHandOff), which records what
// would have been opened.

#include <memory>
#include <string>
#include <vector>

namespace services {

struct MailDraft {
    std::vector<std::string> to;
    std::string subject;
    std::string body;
};

class DesktopHandOff {
public:
    virtual ~DesktopHandOff() = default;
    // Opens an http, https or mailto address; false when it is none of those or could not be
    // handed over.
    virtual bool openURL(const std::string& url) = 0;
    // Whether some program of the desktop handles URLs of the scheme ("ostrel", no "://").
    virtual bool canOpenScheme(const std::string& scheme) = 0;
    // Whether a mail program can be started at all.
    virtual bool canSendMail() = 0;
    // Starts the mail program with the draft; false when it could not be started.
    virtual bool composeMail(const MailDraft& draft) = 0;
};
using DesktopHandOffRef = std::shared_ptr<DesktopHandOff>;

// The installed hand-off (the system's until a test sets one; null puts the system's back).
DesktopHandOff& desktopHandOff();
void setDesktopHandOff(DesktopHandOffRef handOff);
DesktopHandOffRef makeSystemDesktopHandOff();

// Only web and mail addresses leave the app: a file:, javascript: or custom-scheme URL from
// outside (a pushed message, a downloaded ad file) is never handed to the desktop.
bool isOpenableWebURL(const std::string& url);
// A URL scheme as xdg-mime accepts it: a letter, then letters, digits, "+", "-" or ".".
bool isValidScheme(const std::string& scheme);

// The recording hand-off of tests: remembers every request and answers as configured.
class RecordingDesktopHandOff : public DesktopHandOff {
public:
    bool openURL(const std::string& url) override {
        if (!isOpenableWebURL(url)) return false;
        opened.push_back(url);
        return true;
    }
    bool canOpenScheme(const std::string& scheme) override {
        asked.push_back(scheme);
        for (const auto& s : installedSchemes)
            if (s == scheme) return true;
        return false;
    }
    bool canSendMail() override { return mailAvailable; }
    bool composeMail(const MailDraft& draft) override {
        if (!mailAvailable) return false;
        mails.push_back(draft);
        return true;
    }
    std::vector<std::string> opened, asked, installedSchemes;
    std::vector<MailDraft> mails;
    bool mailAvailable = true;
};

}  // namespace services
