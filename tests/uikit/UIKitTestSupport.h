#pragma once
// The UI kit's view tests: the view-system fixture (headless backend, manual clock, one key
// window) plus the device profile switched back to the tablet afterwards.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "tests/ui/UITestSupport.h"

namespace uikittest {

class UIKitTest : public uitest::UITest {
protected:
    void TearDown() override {
        uitest::UITest::TearDown();
        ui::setDeviceProfile(ui::DeviceProfile::tablet());
    }
    static void useProfile(bool phone) {
        ui::setDeviceProfile(phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet());
    }
};

// Counts the posts of one notification while it lives.
struct NotificationCounter {
    explicit NotificationCounter(const std::string& name)
        : token(core::NotificationCenter::defaultCenter().addObserverForName(
              name, nullptr, [this](const core::Notification&) { ++count; })) {}
    ~NotificationCounter() { core::NotificationCenter::defaultCenter().removeObserver(token.get()); }
    int count = 0;
    core::ObserverTokenRef token;
};

}  // namespace uikittest
