#pragma once
// A private home for one test: a fresh folder (mkdtemp, removed with everything in it at the
// end) with OSTREL_HOME pointing at its "home" folder, so Documents, Caches, config and the
// temporary folder of core::Paths all resolve inside it, and the standard user defaults are
// read afresh there. The variables it changes are put back as they were.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

namespace testsupport {

namespace fs = std::filesystem;

// A private folder removed at the end, without touching the environment.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "ostrel-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const fs::path& root() const { return dir_.path(); }  // the private folder
    fs::path home() const { return root() / "home"; }     // OSTREL_HOME
    fs::path documents() const;
    fs::path config() const;
    // Points OSTREL_RESOURCES at a folder (a test's own resources) until the end of the test.
    void setResources(const fs::path& folder);

private:
    TempDir dir_;
    std::optional<std::string> savedHome_, savedResources_;
    bool resourcesChanged_ = false;
};

// Reads and puts back an environment variable (unset when empty).
inline std::optional<std::string> envValue(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
inline void restoreEnv(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

inline TempDir::TempDir(const std::string& prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(templ.data())) path_ = templ;
}

inline TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

inline TempHome::TempHome() : dir_("ostrel-home") {
    core::RunLoop::main();  // the test's thread is the main thread
    savedHome_ = envValue("OSTREL_HOME");
    savedResources_ = envValue("OSTREL_RESOURCES");
    std::error_code ec;
    fs::create_directories(home(), ec);
    ::setenv("OSTREL_HOME", home().c_str(), 1);
    core::Paths::reset();
    core::UserDefaults::resetStandard();
}

inline TempHome::~TempHome() {
    core::UserDefaults::resetStandard();
    restoreEnv("OSTREL_HOME", savedHome_);
    if (resourcesChanged_) restoreEnv("OSTREL_RESOURCES", savedResources_);
    core::Paths::reset();
}

inline fs::path TempHome::documents() const { return core::Paths::documents(); }
inline fs::path TempHome::config() const { return core::Paths::config(); }

inline void TempHome::setResources(const fs::path& folder) {
    resourcesChanged_ = true;
    ::setenv("OSTREL_RESOURCES", folder.c_str(), 1);
    core::Paths::reset();
}

// Writes text to a file, making its folders; reads a whole file as text.
inline void writeText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
