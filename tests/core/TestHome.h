#pragma once
// A fixture whose tests run in a private home (tests/support/TempHome.h): `home` is the
// folder OSTREL_HOME points at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/TempHome.h"

class TestHome : public ::testing::Test {
protected:
    void SetUp() override {
        temp_ = std::make_unique<testsupport::TempHome>();
        home = temp_->home();
    }
    void TearDown() override { temp_.reset(); }
    std::filesystem::path home;

private:
    std::unique_ptr<testsupport::TempHome> temp_;
};
