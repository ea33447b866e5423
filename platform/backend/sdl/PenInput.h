#pragma once
// Pen tablets with pressure through XInput2 (SDL2 has no pen API): a second X connection
// selects XI button and motion events on SDL's window for every device that reports an
// "Abs Pressure" valuator, and turns them into stylus touches (force = normalised pressure,
// maximum 1; altitude and azimuth from "Abs Tilt X/Y" when reported). While the pen tip is down the
// backend drops the core-pointer (mouse) events the same pen produces.
//
// Works on X11 and XWayland (SDL_VIDEODRIVER=x11); elsewhere it stays off.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Geometry.h"

namespace ui {

class InputRouter;

// What an XI valuator list says about a device.
struct PenValuators {
    int pressure = -1, tiltX = -1, tiltY = -1;  // valuator numbers, -1 when absent
    double pressureMin = 0, pressureMax = 1;
    double tiltMin = -64, tiltMax = 63;
    bool isPen() const { return pressure >= 0; }
};
// Classifies a device by its valuators' labels ("Abs Pressure", "Abs Tilt X", "Abs Tilt Y").
PenValuators classifyValuators(const std::vector<std::string>& labels, const std::vector<double>& mins,
                               const std::vector<double>& maxs);
// Pressure in [0, 1].
double normalisedPressure(const PenValuators& v, double raw);
// Altitude in radians (pi/2 upright) from tilt readings in degrees; upright without tilt.
double altitudeFromTilt(const PenValuators& v, double tiltX, double tiltY);
// Azimuth in radians (0 along +x, towards +y): the direction the pen leans towards (tilt X
// positive to the right, tilt Y positive towards the bottom of the screen); 0 upright.
double azimuthFromTilt(const PenValuators& v, double tiltX, double tiltY);

class PenInput {
public:
    // window: the X window id of SDL's window; scale: window pixels per point.
    PenInput(unsigned long window, double scale);
    ~PenInput();
    bool active() const { return display_ != nullptr && !pens_.empty(); }
    bool tipDown() const { return tipDown_; }
    void setScale(double s) { scale_ = s; }
    // Reads every pending XI event and feeds the router.
    void pump(InputRouter& router, double now);

private:
    void* display_ = nullptr;
    int opcode_ = 0;
    struct Pen {
        int device;
        PenValuators valuators;
    };
    std::vector<Pen> pens_;
    double scale_ = 1;
    bool tipDown_ = false;
};

}  // namespace ui
