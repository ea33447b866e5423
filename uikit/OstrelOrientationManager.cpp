/*
 * Keeps one shared orientation value and turns images to match it. A device notification reaches
 * orientationDidChange, which maps it to a number for setCurrentOrientation; that stores it and
 * tells the observers. imageWithCurrentOrientation reads the same value at the moment of the call,
 * so an image made earlier does not follow later turns.
 */
#include "uikit/OstrelOrientationManager.h"

#include <cmath>
#include <numbers>

#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

const char* const kOstrelOrientationManagerOrientationDidChange = "OstrelOrientationManagerOrientationDidChange";

void OstrelOrientationManager::registerMethods(core::Methods<OstrelOrientationManager>& m) {
    m.add("orientationDidChange:", &OstrelOrientationManager::orientationDidChange);
}

std::shared_ptr<OstrelOrientationManager> OstrelOrientationManager::sharedManager() {
    static const std::shared_ptr<OstrelOrientationManager> shared = core::make<OstrelOrientationManager>();
    return shared;
}

OstrelOrientationManager::OstrelOrientationManager()
    : current_(int64_t(ui::Application::sharedApplication().statusBarOrientation())) {}

// Separate from the constructor because self() hands out a shared pointer, which needs the object
// to be owned already.
void OstrelOrientationManager::postInit() {
    core::NotificationCenter::defaultCenter().addObserver(self(), "orientationDidChange:",
                                                          ui::DeviceOrientationDidChangeNotification);
}

OstrelOrientationManager::~OstrelOrientationManager() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// The value is stored before posting, so observers that read currentOrientation in their handler
// see the new one.
void OstrelOrientationManager::setCurrentOrientation(int64_t o) {
    if (o == current_) return;
    current_ = o;
    core::NotificationCenter::defaultCenter().post(kOstrelOrientationManagerOrientationDidChange);
}

void OstrelOrientationManager::orientationDidChange(const core::Value&) {
    ui::Device& device = ui::Device::currentDevice();
    switch (device.orientation()) {
        case ui::DeviceOrientation::Portrait: setCurrentOrientation(1); break;
        // A phone going from landscape left to upside down stays at 3, and nothing is posted.
        case ui::DeviceOrientation::PortraitUpsideDown:
            if (device.userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) setCurrentOrientation(2);
            break;
        case ui::DeviceOrientation::LandscapeLeft: setCurrentOrientation(3); break;
        case ui::DeviceOrientation::LandscapeRight: setCurrentOrientation(4); break;
        default: break;  // unknown, face up, face down: the last value stays
    }
}

namespace uikit {

gfx::ImageRef imageWithCurrentOrientation(const gfx::ImageRef& image) {
    if (!image) return image;
    const double pi = std::numbers::pi;
    const double s = image->scale();
    const gfx::Size size = image->size();
    const double w = size.width, h = size.height;
    double angle = 0, tx = 0, ty = 0;
    gfx::Size out;
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        // The shift is applied to a point before the turn and brings the result back to positive
        // coordinates. For 3 with a 100 x 50 image, (x, y) lands on (y, 100 - x), which fills 50 x
        // 100.
        case 2: angle = pi, tx = -w, ty = -h, out = gfx::Size(w, h); break;
        case 3: angle = -pi / 2, tx = -w, ty = 0, out = gfx::Size(h, w); break;
        case 4: angle = pi / 2, tx = 0, ty = -h, out = gfx::Size(h, w); break;
        default: return image;
    }
    // The canvas is in whole pixels at scale 1: 50 x 100 points at image scale 2 make 100 x 200.
    // Tagging the result with s restores the size in points.
    gfx::ImageContext ic(gfx::Size(std::round(out.width * s), std::round(out.height * s)), false, 1);
    gfx::Context& c = ic.context();
    c.scaleCTM(s, s);
    c.rotateCTM(angle);
    c.translateCTM(tx, ty);
    image->drawInRect(c, gfx::Rect(0, 0, w, h));
    return gfx::Image::withScaleAndOrientation(ic.image(), s, gfx::Orientation::Up);
}

}  // namespace uikit
