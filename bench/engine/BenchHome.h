#pragma once
// The benchmark's private home: a fresh folder under the system's temporary directory that
// OSTREL_HOME points at (the snapshots' temporary files go below it). Made at the first call,
// removed with everything in it when the process exits.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/Paths.h"

namespace benchhome {

class PrivateHome {
public:
    explicit PrivateHome(const char* prefix) {
        std::string templ = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(templ.data())) return;
        path_ = templ;
        setenv("OSTREL_HOME", path_.c_str(), 1);
        core::Paths::reset();
    }
    ~PrivateHome() {
        if (path_.empty()) return;
        core::Paths::reset();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;
    bool ready() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One home per process, removed at exit.
inline PrivateHome& privateHome(const char* prefix) {
    static PrivateHome home(prefix);
    return home;
}

}  // namespace benchhome
