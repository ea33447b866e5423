/*
 * Holds the one current device profile and derives from it what the app sees as device and screen:
 * idiom, names, scale, bounds and safe area. The profile seeds the orientations of Device and
 * Screen on first use; from then on those two objects carry the orientation. A sensor change
 * enters at Device::setOrientation, is filtered by what is supported and may reach
 * Screen::setInterfaceOrientation, which resizes the windows. Old bounds have to be read before
 * the profile or the interface orientation changes, because bounds() is computed from both.
 */
#include "platform/ui/Device.h"

#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

const char* const DeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

namespace {

// The first call installs the tablet profile and passes its scale to gfx, so the two agree before
// the profile is read.
DeviceProfile& current() {
    static DeviceProfile p = [] {
        DeviceProfile t = DeviceProfile::tablet();
        gfx::setScreenScale(t.scale);
        return t;
    }();
    return p;
}

bool isLandscape(InterfaceOrientation o) {
    return o == InterfaceOrientation::LandscapeLeft || o == InterfaceOrientation::LandscapeRight;
}

// One bit per orientation, at the position of its number: Portrait (1) gives 2, LandscapeLeft (4)
// gives 16.
unsigned maskFor(InterfaceOrientation o) { return 1u << unsigned(o); }

// Windows that covered the old screen follow the new one.
// The time the interface takes to turn.
constexpr double kRotationDuration = 0.3;

// A window with a root controller goes through a size transition, so its controllers lay out
// for the new size (and, when the interface turned, hear the rotation).
void resizeWindows(const gfx::Rect& oldBounds, const gfx::Rect& newBounds,
                   std::optional<InterfaceOrientation> turnedTo = std::nullopt) {
    for (const auto& w : CommitLoop::shared().windows()) {
        // Only a window whose frame equals the old screen exactly is resized; a smaller or shifted
        // one keeps its frame. Traits are refreshed either way.
        if (w->frame() == oldBounds && oldBounds != newBounds) {
            if (w->rootViewController())
                ViewController::transitionWindowToSize(*w, newBounds.size, turnedTo ? kRotationDuration : 0, turnedTo);
            else
                w->setFrame(newBounds);
        }
        w->updateTraitsRecursive();
    }
}

}  // namespace

DeviceProfile DeviceProfile::tablet() {
    DeviceProfile p;
    p.name = "tablet";
    p.idiom = UserInterfaceIdiom::Pad;
    p.portraitPoints = {768, 1024};
    p.scale = 2;
    p.supportsUpsideDown = true;
    p.model = "iPad";
    p.machine = "iPad6,3";
    p.deviceName = "Ostrel Tablet";
    p.systemName = "iPadOS";
    p.systemVersion = "14.0";
    // Number 3, which as an interface orientation is LandscapeRight, so this profile starts with
    // bounds of 1024 x 768.
    p.orientation = DeviceOrientation::LandscapeLeft;
    return p;
}

DeviceProfile DeviceProfile::phone() {
    DeviceProfile p;
    p.name = "phone";
    p.idiom = UserInterfaceIdiom::Phone;
    p.portraitPoints = {375, 812};
    p.scale = 3;
    p.portraitSafeArea = {44, 0, 34, 0};
    p.landscapeSafeArea = {0, 44, 21, 44};
    p.supportsUpsideDown = false;
    p.model = "iPhone";
    p.machine = "iPhone10,3";
    p.deviceName = "Ostrel Phone";
    p.systemName = "iOS";
    p.systemVersion = "14.0";
    p.orientation = DeviceOrientation::Portrait;
    return p;
}

std::optional<DeviceProfile> DeviceProfile::named(const std::string& name) {
    if (name == "tablet") return tablet();
    if (name == "phone") return phone();
    return std::nullopt;
}

const DeviceProfile& deviceProfile() { return current(); }

void setDeviceProfile(const DeviceProfile& p) {
    // Read before the assignment below, since bounds() would then already give the new profile's
    // size.
    gfx::Rect oldBounds = Screen::mainScreen().bounds();
    DeviceOrientation oldOrientation = Device::currentDevice().orientation_;
    current() = p;
    gfx::setScreenScale(p.scale);
    Device::currentDevice().orientation_ = p.orientation;
    int o = int(p.orientation);
    // Set directly, not through setInterfaceOrientation, so profile and orientation change
    // together and the windows are resized once. Flat or unknown orientations (0, 5, 6) give
    // Portrait.
    Screen::mainScreen().interface_ = (o >= 1 && o <= 4) ? InterfaceOrientation(o) : InterfaceOrientation::Portrait;
    resizeWindows(oldBounds, Screen::mainScreen().bounds());
    if (oldOrientation != p.orientation)
        core::NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification);
}

// The profile's orientation is copied once, on first use; later changes go through setOrientation
// or setDeviceProfile. The object is not deleted, so references stay valid until the process ends.
Device& Device::currentDevice() {
    static Device* d = [] {
        auto* dev = new Device();
        dev->orientation_ = current().orientation;
        return dev;
    }();
    return *d;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const { return current().idiom; }
std::string Device::model() const { return current().model; }
std::string Device::name() const { return current().deviceName; }
std::string Device::systemName() const { return current().systemName; }
std::string Device::systemVersion() const { return current().systemVersion; }
std::string Device::machine() const { return current().machine; }

// The device value changes even when the interface may not follow. A phone turned to
// PortraitUpsideDown (2) loses the value 4 from the mask, so the screen stays as it is, yet the
// notification is still posted.
void Device::setOrientation(DeviceOrientation o) {
    if (o == orientation_) return;
    orientation_ = o;
    int n = int(o);
    if (n >= 1 && n <= 4) {
        // Same numbers for the upright orientations (see the enumeration).
        auto io = InterfaceOrientation(n);
        unsigned allowed = Application::sharedApplication().supportedInterfaceOrientations(
            Application::sharedApplication().keyWindow().get());
        if (io == InterfaceOrientation::PortraitUpsideDown && !current().supportsUpsideDown) allowed &= ~maskFor(io);
        // The key window's root controller has its say too.
        auto window = Application::sharedApplication().keyWindow();
        if (auto root = window ? window->rootViewController() : nullptr) {
            allowed &= root->supportedInterfaceOrientations();
            if (!root->shouldAutorotate()) allowed = 0;
        }
        if (allowed & maskFor(io)) Screen::mainScreen().setInterfaceOrientation(io);
    }
    core::NotificationCenter::defaultCenter().post(DeviceOrientationDidChangeNotification);
}

Screen& Screen::mainScreen() {
    static Screen* s = [] {
        auto* screen = new Screen();
        int o = int(current().orientation);
        screen->interface_ = (o >= 1 && o <= 4) ? InterfaceOrientation(o) : InterfaceOrientation::Portrait;
        return screen;
    }();
    return *s;
}

// portraitPoints describes the device held upright; landscape swaps the sides, so the phone's 375
// x 812 becomes 812 x 375.
gfx::Rect Screen::bounds() const {
    gfx::Size p = current().portraitPoints;
    if (isLandscape(interface_)) return gfx::Rect(0, 0, p.height, p.width);
    return gfx::Rect(0, 0, p.width, p.height);
}

double Screen::scale() const { return current().scale; }

// Not swapped in landscape: the tablet gives 1536 x 2048 either way.
gfx::Rect Screen::nativeBounds() const {
    gfx::Size p = current().portraitPoints;
    return gfx::Rect(0, 0, p.width * scale(), p.height * scale());
}

gfx::EdgeInsets Screen::safeAreaInsets() const {
    return isLandscape(interface_) ? current().landscapeSafeArea : current().portraitSafeArea;
}

void Screen::setInterfaceOrientation(InterfaceOrientation o) {
    if (o == interface_ || o == InterfaceOrientation::Unknown) return;
    // Taken while interface_ still has the old value; resizeWindows finds full-screen windows by
    // comparing with it.
    gfx::Rect old = bounds();
    interface_ = o;
    resizeWindows(old, bounds(), o);
}

}  // namespace ui
