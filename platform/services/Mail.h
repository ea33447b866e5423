#pragma once
// Mail through the desktop's mail program: xdg-email opens a new message with the subject, the
// body and the attachments filled in, and the user sends it from there. Mail can be sent only
// where xdg-email is installed and a program takes mailto: links.

#include <filesystem>
#include <string>
#include <vector>

namespace services {

class MailComposer {
public:
    static bool canSendMail();
    // Opens the message in the mail program (started detached); whether it could be started.
    static bool compose(const std::string& subject, const std::string& body,
                        const std::vector<std::filesystem::path>& attachments);
};

}  // namespace services
