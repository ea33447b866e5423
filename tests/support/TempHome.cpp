/*
 * Gives a test its own folder, points the process environment at it and undoes both at the end.
 * The TempHome constructor saves the old variables before it sets OSTREL_HOME, then resets the
 * paths and defaults; the destructor puts the variables back and resets again.
 */
#include "tests/support/TempHome.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"

namespace testsupport {

namespace {
std::optional<std::string> env(const char* name) {
    const char* v = ::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}
}  // namespace

TempDir::TempDir(const std::string& prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    // mkdtemp rewrites the six X's in this buffer, so ostrel-home-XXXXXX becomes the real folder
    // name; if it fails, path_ stays empty and the destructor removes nothing.
    std::string templ = (base / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(templ.data())) path_ = templ;
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
}

TempHome::TempHome() : dir_("ostrel-home") {
    core::RunLoop::main();  // the test's thread is the main thread
    savedHome_ = env("OSTREL_HOME");
    savedResources_ = env("OSTREL_RESOURCES");
    std::error_code ec;
    fs::create_directories(home(), ec);
    ::setenv("OSTREL_HOME", home().c_str(), 1);
    core::Paths::reset();
    core::UserDefaults::resetStandard();
}

TempHome::~TempHome() {
    // Runs while OSTREL_HOME still names the private folder; dir_ deletes that folder only after
    // this body, when the members are destroyed.
    core::UserDefaults::resetStandard();
    restore("OSTREL_HOME", savedHome_);
    if (resourcesChanged_) restore("OSTREL_RESOURCES", savedResources_);
    core::Paths::reset();
}

fs::path TempHome::documents() const { return core::Paths::documents(); }
fs::path TempHome::config() const { return core::Paths::config(); }

void TempHome::setResources(const fs::path& folder) {
    resourcesChanged_ = true;
    ::setenv("OSTREL_RESOURCES", folder.c_str(), 1);
    core::Paths::reset();
}

void writeText(const fs::path& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport
