/*
 * Hands a new message to the desktop through the xdg-email and xdg-mime command-line tools, and
 * checks beforehand whether a mail program is there to take it.
 */
#include "platform/services/Mail.h"

#include "platform/services/Process.h"

namespace services {

bool MailComposer::canSendMail() {
    if (!programOnPath("xdg-email")) return false;
    auto handler = runProcess({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, {}, 4096, 3);
    std::string name(handler.out.begin(), handler.out.end());
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    // A zero status is not enough: output of only newlines or spaces trims to an empty name, which
    // counts as no handler.
    return handler.status == 0 && !name.empty();
}

bool MailComposer::compose(const std::string& subject, const std::string& body,
                           const std::vector<std::filesystem::path>& attachments) {
    std::vector<std::string> argv = {"xdg-email", "--utf8", "--subject", subject, "--body", body};
    for (const auto& a : attachments) {
        argv.push_back("--attach");
        argv.push_back(a.string());
    }
    return startDetached(argv);
}

}  // namespace services
