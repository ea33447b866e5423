#pragma once
// A sharing context for tests: a private home with its own user defaults, a memory keychain
// (or the real Secret Service when the keyring wrapper runs the test), an HTTP client that
// may talk plain http to loopback servers, and a sign-in page that is shown to nobody.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "sharing/SharingContext.h"
#include "tests/services/LoopbackServer.h"
#include "tests/support/TempHome.h"

namespace sharingtest {

class SharingFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        defaults = std::make_unique<core::UserDefaults>(home.config() / "sharing-test.plist");
        context = std::make_shared<SharingContext>();
        if (std::getenv("OSTREL_TEST_SECRET_SERVICE")) {
            context->keychain = services::makeSystemKeychain();
            ASSERT_EQ(context->keychain->backendName(), "secret-service");
        } else {
            memoryKeychain = std::make_shared<services::MemoryKeychain>();
            context->keychain = memoryKeychain;
        }
        context->http = services::makeHttpClient({.allowLoopbackHttp = true});
        context->defaults = defaults.get();
        context->webSignIn = &services::WebSignIn::shared();
        context->presentPage = [this](const ui::ViewControllerRef& page) { presented.push_back(page); };
        context->dismissPage = [this](const ui::ViewControllerRef& page) { dismissed.push_back(page); };
    }
    void TearDown() override
    {
        services::WebSignIn::shared().stop();
        services::WebSignIn::shared().setBrowser(nullptr);
    }

    // True when some file under the private home holds the text.
    bool anyFileContains(const std::string& text) const
    {
        defaults->synchronize();
        for (const auto& e : std::filesystem::recursive_directory_iterator(home.root())) {
            if (!e.is_regular_file())
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (all.find(text) != std::string::npos)
                return true;
        }
        return false;
    }

    testsupport::TempHome home;
    std::unique_ptr<core::UserDefaults> defaults;
    std::shared_ptr<SharingContext> context;
    std::shared_ptr<services::MemoryKeychain> memoryKeychain;
    std::vector<ui::ViewControllerRef> presented, dismissed;
};

}  // namespace sharingtest
