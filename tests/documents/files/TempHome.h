#pragma once
// A temporary home for one test (tests/support/TempHome.h) with user defaults private to it,
// and small file helpers.

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "tests/support/TempHome.h"

namespace filetest {

namespace fs = std::filesystem;

// The support home with the Documents folder made and user defaults of its own.
class TempHome : public testsupport::TempHome {
public:
    TempHome() {
        fs::create_directories(documents());
        defaults_ = std::make_unique<core::UserDefaults>(root() / "defaults.plist");
    }
    ~TempHome() { defaults_.reset(); }
    fs::path documents() const { return home() / "Documents"; }
    core::UserDefaults& defaults() { return *defaults_; }

private:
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
