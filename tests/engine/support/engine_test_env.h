#pragma once
// Shared set-up of the engine tests: a private home folder (Documents, tmp) per test, the
// resource folder pointed wherever a test wants it, and the headless GL context with its
// default framebuffer bound.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/gl_utils.h"
#include "platform/core/Paths.h"
#include "platform/gl/HeadlessGL.h"

namespace enginetest {

// A fresh temporary folder removed at destruction.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "ostrel-engine-test-XXXXXX").string();
        if (mkdtemp(templ.data())) path_ = templ;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
    writeFile(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// OSTREL_HOME under a temporary folder; resources stay the repository's unless a test moves
// them with useResources.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* r = std::getenv("OSTREL_RESOURCES");
        savedResources_ = r ? r : "";
        setenv("OSTREL_HOME", home_.path().c_str(), 1);
        core::Paths::reset();
    }
    void TearDown() override {
        if (savedResources_.empty())
            unsetenv("OSTREL_RESOURCES");
        else
            setenv("OSTREL_RESOURCES", savedResources_.c_str(), 1);
        unsetenv("OSTREL_HOME");
        core::Paths::reset();
    }
    void useResources(const std::filesystem::path& folder) {
        setenv("OSTREL_RESOURCES", folder.c_str(), 1);
        core::Paths::reset();
    }
    std::filesystem::path home() const { return home_.path(); }

private:
    TempDir home_;
    std::string savedResources_;
};

// HomeTest with the headless GL context current, a 64 x 64 default framebuffer bound and
// the engine's GL-alive flag set.
class GLTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        gl::HeadlessGL& g = gl::HeadlessGL::shared();
        if (!g.available()) GTEST_SKIP() << "no headless GL: " << g.error();
        framebuffer_ = &g.defaultFramebuffer(64, 64);
        framebuffer_->bind();
        engineSetGLAlive(true);
    }
    void TearDown() override {
        engineSetGLAlive(false);
        HomeTest::TearDown();
    }
    gl::Framebuffer& framebuffer() { return *framebuffer_; }
    gl::Framebuffer& framebuffer(int w, int h) {
        framebuffer_ = &gl::HeadlessGL::shared().defaultFramebuffer(w, h);
        framebuffer_->bind();
        return *framebuffer_;
    }

private:
    gl::Framebuffer* framebuffer_ = nullptr;
};

}  // namespace enginetest
