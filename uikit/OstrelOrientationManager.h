#pragma once
// How the device is held, for the widgets that turn their content with it.
//
// currentOrientation uses the device numbering (1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right). It starts from the status-bar orientation and then follows the
// device's orientation notification: face up / face down / unknown keep the last value, and
// upside down counts only on a tablet. Every real change posts
// kOstrelOrientationManagerOrientationDidChange (object null) synchronously.
//
// Main thread only.
#include <memory>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"

extern const char* const kOstrelOrientationManagerOrientationDidChange;  // "OstrelOrientationManagerOrientationDidChange"

class OstrelOrientationManager : public core::Object {
    OSTREL_CLASS(OstrelOrientationManager, core::Object)
public:
    static void registerMethods(core::Methods<OstrelOrientationManager>& m);
    static std::shared_ptr<OstrelOrientationManager> sharedManager();

    // Creation reads the status-bar orientation; postInit registers for the device
    // notification (core::make runs it).
    OstrelOrientationManager();
    void postInit();
    ~OstrelOrientationManager() override;

    int64_t currentOrientation() const { return current_; }
    // Stores and posts when the value differs; nothing otherwise.
    void setCurrentOrientation(int64_t o);
    // The device notification's handler.
    void orientationDidChange(const core::Value& notification);

private:
    int64_t current_ = 1;
};

namespace uikit {
// The image redrawn upright for the current orientation; portrait (and anything but 2, 3
// and 4) returns the image itself.
gfx::ImageRef imageWithCurrentOrientation(const gfx::ImageRef& image);
}  // namespace uikit
