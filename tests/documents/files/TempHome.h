#pragma once
// A temporary home for one test: OSTREL_HOME points into it, the folders resolve afresh and
// the user defaults are private to it.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

namespace filetest {

namespace fs = std::filesystem;

class TempHome {
public:
    TempHome() {
        core::RunLoop::main();  // the test's thread is the main thread
        std::string tmpl = (fs::temp_directory_path() / "ostrel-files-XXXXXX").string();
        root_ = fs::path(::mkdtemp(tmpl.data()));
        ::setenv("OSTREL_HOME", (root_ / "home").c_str(), 1);
        core::Paths::reset();
        fs::create_directories(root_ / "home" / "Documents");
        defaults_ = std::make_unique<core::UserDefaults>(root_ / "defaults.plist");
    }
    ~TempHome() {
        defaults_.reset();
        ::unsetenv("OSTREL_HOME");
        core::Paths::reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }
    fs::path documents() const { return root_ / "home" / "Documents"; }
    core::UserDefaults& defaults() { return *defaults_; }

private:
    fs::path root_;
    std::unique_ptr<core::UserDefaults> defaults_;
};

inline void touch(const fs::path& p, const std::string& text = "x") {
    fs::create_directories(p.parent_path());
    core::writeFileAtomically(p, text);
}

// Turns the main run loop until the condition holds (work from other threads arrives there).
inline bool runUntil(const std::function<bool()>& done, double seconds = 5.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        core::RunLoop::main().runOnce(0.01);
    }
    return true;
}

}  // namespace filetest
