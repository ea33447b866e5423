// The system desktop hand-off with stand-ins for xdg-open, xdg-mime and xdg-email on PATH: each
// argument reaches the program as one argument (no shell), only web and mail addresses leave,
// a scheme's handler is read from xdg-mime's answer, and nothing runs when the programs are
// missing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "platform/services/DesktopHandOff.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary directory with a bin folder of small shell scripts. SetUp must
// put that folder on PATH before a test uses desktop_, and TearDown puts the old PATH back,
// because the environment is shared by the whole process.
class DesktopHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* path = std::getenv("PATH");
        // Copied into a string because setenv may invalidate the pointer getenv returned; an unset
        // PATH is kept as empty.
        oldPath_ = path ? path : "";
        bin_ = dir_.path() / "bin";
        fs::create_directories(bin_);
        // Each stand-in writes its arguments, one a line, to <name>.args.
        for (const char* name : {"xdg-open", "xdg-email"})
            script(name, "printf '%s\\n' \"$@\" > '" + (dir_.path() / (std::string(name) + ".args")).string() + "'\n");
        // A handler for x-scheme-handler/known only.
        script("xdg-mime", "[ \"$3\" = x-scheme-handler/known ] && echo known.desktop\nexit 0\n");
        setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
        desktop_ = services::makeSystemDesktopHandOff();
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
    void script(const std::string& name, const std::string& body) {
        const fs::path p = bin_ / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        chmod(p.c_str(), 0755);
    }
    // The arguments a stand-in was started with (it runs detached: waited for a while).
    std::vector<std::string> argsOf(const std::string& name, double seconds = 5) {
        const fs::path p = dir_.path() / (name + ".args");
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!fs::exists(p) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The shell creates the file before printf fills it, so its existence alone does not mean
        // the arguments are there.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // written whole
        std::vector<std::string> lines;
        std::ifstream in(p);
        // A file that never appeared gives an empty list, which callers read as "not started".
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    testsupport::TempDir dir_;
    fs::path bin_;
    std::string oldPath_;
    services::DesktopHandOffRef desktop_;
};

}  // namespace

TEST_F(DesktopHandOffTest, AWebAddressReachesTheBrowserAsOneArgument) {
    // A shell would split this at ; and &, expand $(x) and strip the quotes, so an unchanged
    // single entry shows that none took part.
    const std::string url = "https://example.org/a?b=1;touch$(x)&c='d'";
    ASSERT_TRUE(desktop_->openURL(url));
    EXPECT_EQ(argsOf("xdg-open"), std::vector<std::string>{url});
}

TEST_F(DesktopHandOffTest, OnlyWebAndMailAddressesLeave) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ostrel://x", "https://a.example/with blank", ""}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(desktop_->openURL(url));
    }
    // This has to run before the mailto call, whose .args file would end the wait with an entry.
    // The limit is short because the whole of it is spent when nothing starts.
    EXPECT_TRUE(argsOf("xdg-open", 0.3).empty()) << "nothing was started";
    EXPECT_TRUE(desktop_->openURL("mailto:someone@example.org"));
    EXPECT_EQ(argsOf("xdg-open"), std::vector<std::string>{"mailto:someone@example.org"});
}

TEST_F(DesktopHandOffTest, ASchemeIsHandledWhenXdgMimeNamesAHandler) {
    EXPECT_TRUE(desktop_->canOpenScheme("known"));
    EXPECT_TRUE(desktop_->canOpenScheme("KNOWN")) << "asked in lower case";
    EXPECT_FALSE(desktop_->canOpenScheme("unknown")) << "no answer: no handler";
    EXPECT_FALSE(desktop_->canOpenScheme("known/../x")) << "not a scheme: not asked";
    // This version prints a handler and exits with 3, so the output alone must not be enough.
    script("xdg-mime", "echo known.desktop\nexit 3\n");
    EXPECT_FALSE(desktop_->canOpenScheme("known")) << "a failing xdg-mime answers nothing";
}

TEST_F(DesktopHandOffTest, AMailDraftBecomesXdgEmailArgumentsAndNoAddressIsAnOption) {
    services::MailDraft draft;
    draft.subject = "Ostrel 7 User Report";
    draft.body = "line one\nline two";
    draft.to = {"support@example.org"};
    ASSERT_TRUE(desktop_->canSendMail());
    ASSERT_TRUE(desktop_->composeMail(draft));
    // The newline in the body makes it read back as two entries, since argsOf splits the record by
    // line.
    EXPECT_EQ(argsOf("xdg-email"), (std::vector<std::string>{"--utf8", "--subject", "Ostrel 7 User Report", "--body",
                                                             "line one", "line two", "support@example.org"}));
    // xdg-email would take a recipient with leading dashes as an option, here one that attaches a
    // file.
    draft.to = {"--attach=/etc/passwd"};
    EXPECT_FALSE(desktop_->composeMail(draft));
}

TEST_F(DesktopHandOffTest, WithoutTheProgramsNothingRuns) {
    setenv("PATH", dir_.path().c_str(), 1);  // no stand-ins here
    EXPECT_FALSE(desktop_->openURL("https://example.org"));
    EXPECT_FALSE(desktop_->canOpenScheme("known"));
    EXPECT_FALSE(desktop_->canSendMail());
    EXPECT_FALSE(desktop_->composeMail({}));
}
