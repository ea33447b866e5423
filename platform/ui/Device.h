#pragma once
// The simulated device: which kind of device the app believes it runs on (a tablet or a
// phone profile: screen points, scale, safe area, model), its orientation, and the screen.
//
// The profile is chosen at start (the app's --profile option) and can be switched inside a
// test with setDeviceProfile. Device orientation (0 to 6) changes post
// DeviceOrientationDidChangeNotification; a change to one of the four upright orientations the
// profile supports also turns the interface (screen bounds swap in landscape, windows follow).

#include <optional>
#include <string>

#include "platform/gfx/Geometry.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's numbers.
enum class DeviceOrientation {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};
// The interface orientations have the same numbers as the device's upright ones (the
// interface's landscape left is the device's landscape right, and the numbers say so).
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 4, LandscapeRight = 3 };

extern const char* const DeviceOrientationDidChangeNotification;  // "UIDeviceOrientationDidChangeNotification"

struct DeviceProfile {
    std::string name;  // "tablet", "phone"
    UserInterfaceIdiom idiom = UserInterfaceIdiom::Pad;
    gfx::Size portraitPoints;
    double scale = 2;
    gfx::EdgeInsets portraitSafeArea;
    gfx::EdgeInsets landscapeSafeArea;
    bool supportsUpsideDown = true;
    std::string model;       // "iPad", "iPhone"
    std::string machine;     // the hardware model identifier, "iPad6,3"
    std::string deviceName;  // what the user called the device
    std::string systemName;
    std::string systemVersion;
    DeviceOrientation orientation = DeviceOrientation::Portrait;

    static DeviceProfile tablet();
    static DeviceProfile phone();
    // "tablet" or "phone".
    static std::optional<DeviceProfile> named(const std::string& name);
};

// Makes the profile current: device, screen, the gfx screen scale and the windows' sizes.
void setDeviceProfile(const DeviceProfile& p);
const DeviceProfile& deviceProfile();

class Device {
public:
    static Device& currentDevice();
    UserInterfaceIdiom userInterfaceIdiom() const;
    DeviceOrientation orientation() const { return orientation_; }
    // The simulated sensor: posts the notification when the value changes.
    void setOrientation(DeviceOrientation o);
    std::string model() const;
    std::string name() const;
    std::string systemName() const;
    std::string systemVersion() const;
    // The "hw.machine" identifier.
    std::string machine() const;
    void beginGeneratingDeviceOrientationNotifications() { ++generating_; }
    void endGeneratingDeviceOrientationNotifications() {
        if (generating_ > 0) --generating_;
    }
    bool isGeneratingDeviceOrientationNotifications() const { return generating_ > 0; }

private:
    friend void setDeviceProfile(const DeviceProfile&);
    DeviceOrientation orientation_ = DeviceOrientation::Portrait;
    int generating_ = 0;
};

class Screen {
public:
    static Screen& mainScreen();
    // Points, for the current interface orientation.
    gfx::Rect bounds() const;
    double scale() const;
    double nativeScale() const { return scale(); }
    // Pixels, portrait.
    gfx::Rect nativeBounds() const;
    InterfaceOrientation interfaceOrientation() const { return interface_; }
    // The safe area of a full-screen window in the current orientation.
    gfx::EdgeInsets safeAreaInsets() const;
    // Turns the interface (the device's orientation change does this when supported).
    void setInterfaceOrientation(InterfaceOrientation o);

private:
    friend void setDeviceProfile(const DeviceProfile&);
    InterfaceOrientation interface_ = InterfaceOrientation::Portrait;
};

}  // namespace ui
