#pragma once
// A private home for one test: a fresh folder (mkdtemp, removed with everything in it at the
// end) with OSTREL_HOME pointing at its "home" folder, so Documents, Caches, config and the
// temporary folder of core::Paths all resolve inside it, and the standard user defaults are
// read afresh there. The variables it changes are put back as they were.

#include <filesystem>
#include <optional>
#include <string>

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

// Writes text to a file, making its folders.
void writeText(const fs::path& path, const std::string& text);
std::string readText(const fs::path& path);

}  // namespace testsupport
