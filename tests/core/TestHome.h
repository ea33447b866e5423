#pragma once
// Points OSTREL_HOME at a fresh private folder for one test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/Paths.h"

class TestHome : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/ostrel-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        home = templ;
        setenv("OSTREL_HOME", templ, 1);
        core::Paths::reset();
    }
    void TearDown() override {
        core::Paths::reset();
        unsetenv("OSTREL_HOME");
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    std::filesystem::path home;
};
