/*
 * Finds pen devices by their valuators and turns their XInput2 events into stylus calls on an
 * InputRouter. The constructor opens its own X connection and selects events for the pens it
 * finds; display_ is set only at the end, so after any early exit pump does nothing. pump drains
 * the queue and passes each pen event's readings through the conversion functions above the
 * class's methods. Button 1 sets and clears tipDown_, and motion is forwarded only in between, so
 * a hovering pen sends nothing.
 */
#include "platform/backend/sdl/PenInput.h"

#include <algorithm>
#include <cmath>

#include "platform/backend/InputRouter.h"
#include "platform/core/Log.h"

// Last: the X11 headers define many short macros.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace ui {

// A label's index is its valuator number, and labels must match exactly. Valuators not found stay
// at -1; a missing limit falls back to 0 or 1.
PenValuators classifyValuators(const std::vector<std::string>& labels, const std::vector<double>& mins,
                               const std::vector<double>& maxs) {
    PenValuators v;
    for (size_t i = 0; i < labels.size(); ++i) {
        double lo = i < mins.size() ? mins[i] : 0, hi = i < maxs.size() ? maxs[i] : 1;
        if (labels[i] == "Abs Pressure") {
            v.pressure = int(i);
            v.pressureMin = lo;
            v.pressureMax = hi;
        } else if (labels[i] == "Abs Tilt X") {
            v.tiltX = int(i);
            v.tiltMin = lo;
            v.tiltMax = hi;
        } else if (labels[i] == "Abs Tilt Y") {
            v.tiltY = int(i);
        }
    }
    return v;
}

double normalisedPressure(const PenValuators& v, double raw) {
    double span = v.pressureMax - v.pressureMin;
    // An empty or reversed range cannot be divided by, so pressure becomes all or nothing.
    // Otherwise a range of 0 to 2048 turns a raw 512 into 0.25.
    if (!(span > 0)) return raw > v.pressureMin ? 1 : 0;
    return std::clamp((raw - v.pressureMin) / span, 0.0, 1.0);
}

double altitudeFromTilt(const PenValuators& v, double tiltX, double tiltY) {
    const double upright = M_PI / 2;
    if (v.tiltX < 0 && v.tiltY < 0) return upright;
    double tx = tiltX * M_PI / 180, ty = tiltY * M_PI / 180;
    // Each tilt is an angle in its own vertical plane, so its tangent is the sideways reach per
    // unit of height, and the two reaches add as a right triangle. Tilts of 45 and 0 lean 45
    // degrees; 45 and 45 lean about 54.7, leaving an altitude of about 35.3 degrees.
    double lean = std::atan(std::hypot(std::tan(tx), std::tan(ty)));
    return std::clamp(upright - lean, 0.0, upright);
}

double azimuthFromTilt(const PenValuators& v, double tiltX, double tiltY) {
    if (v.tiltX < 0 && v.tiltY < 0) return 0;
    if (tiltX == 0 && tiltY == 0) return 0;
    // Uses the same tangents as the altitude. Tilt Y of 30 alone gives pi/2, towards the bottom of
    // the screen; tilt X of -30 alone gives pi, to the left.
    return std::atan2(std::tan(tiltY * M_PI / 180), std::tan(tiltX * M_PI / 180));
}

PenInput::PenInput(unsigned long window, double scale) : scale_(scale) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return;
    int event = 0, error = 0;
    // Passed in as the XInput version this client wants, and overwritten with the one the server
    // offers.
    int major = 2, minor = 2;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode_, &event, &error) || XIQueryVersion(dpy, &major, &minor) != Success) {
        XCloseDisplay(dpy);
        return;
    }
    int n = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &n);
    for (int i = 0; i < n; ++i) {
        // Master pointers pass on what their slaves report, so taking them as well would count the
        // same hardware twice.
        if (info[i].use != XISlavePointer) continue;
        std::vector<std::string> labels;
        std::vector<double> mins, maxs;
        for (int c = 0; c < info[i].num_classes; ++c) {
            if (info[i].classes[c]->type != XIValuatorClass) continue;
            auto* vc = reinterpret_cast<XIValuatorClassInfo*>(info[i].classes[c]);
            size_t at = size_t(vc->number);
            // Sized by valuator number, not by order of arrival: if number 2 comes first the lists
            // grow to 3, and any gap keeps an empty label that matches nothing.
            if (labels.size() <= at) {
                labels.resize(at + 1);
                mins.resize(at + 1);
                maxs.resize(at + 1);
            }
            char* name = vc->label ? XGetAtomName(dpy, vc->label) : nullptr;
            labels[at] = name ? name : "";
            if (name) XFree(name);
            mins[at] = vc->min;
            maxs[at] = vc->max;
        }
        PenValuators v = classifyValuators(labels, mins, maxs);
        if (v.isPen()) pens_.push_back(Pen{info[i].deviceid, v});
    }
    XIFreeDeviceInfo(info);
    if (pens_.empty()) {
        XCloseDisplay(dpy);
        return;
    }
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_ButtonPress);
    XISetMask(mask, XI_ButtonRelease);
    XISetMask(mask, XI_Motion);
    std::vector<XIEventMask> masks;
    // Every entry points at the same mask array, which must stay alive until XISelectEvents has
    // read it.
    for (const auto& p : pens_) masks.push_back(XIEventMask{p.device, int(sizeof mask), mask});
    // The leading colons pick the X11 type; a plain Window here would mean ui::Window.
    XISelectEvents(dpy, ::Window(window), masks.data(), int(masks.size()));
    // Xlib buffers requests, so without this the selection could wait until a later call on this
    // connection.
    XFlush(dpy);
    display_ = dpy;
    core::logTagged("INPUT", "%zu pen device(s) with pressure found", pens_.size());
}

PenInput::~PenInput() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

void PenInput::pump(InputRouter& router, double now) {
    if (!display_) return;
    Display* dpy = static_cast<Display*>(display_);
    // XNextEvent blocks on an empty queue, so it is called only while XPending reports something.
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        // XGetEventData comes last in the test, so an event skipped here holds no data to free;
        // one that gets past must reach XFreeEventData below, even if its device is not a known
        // pen.
        if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != opcode_ || !XGetEventData(dpy, &ev.xcookie)) continue;
        auto* de = static_cast<XIDeviceEvent*>(ev.xcookie.data);
        auto pen = std::find_if(pens_.begin(), pens_.end(), [&](const Pen& p) { return p.device == de->deviceid; });
        if (pen != pens_.end()) {
            const PenValuators& v = pen->valuators;
            double values[64] = {};
            const double* raw = de->valuators.values;
            // The values are packed: only valuators whose mask bit is set have an entry. With bits
            // 0, 1 and 3 set, raw[2] belongs to valuator 3, which is why k moves on separately
            // from i.
            for (int i = 0, k = 0; i < de->valuators.mask_len * 8 && i < 64; ++i)
                if (XIMaskIsSet(de->valuators.mask, i)) values[i] = raw[k++];
            double pressure = normalisedPressure(v, v.pressure >= 0 ? values[v.pressure] : 0);
            const double tiltX = v.tiltX >= 0 ? values[v.tiltX] : 0, tiltY = v.tiltY >= 0 ? values[v.tiltY] : 0;
            double altitude = altitudeFromTilt(v, tiltX, tiltY);
            double azimuth = azimuthFromTilt(v, tiltX, tiltY);
            // Event positions are in window pixels; 300 at scale 1.5 is 200 points.
            gfx::Point p(de->event_x / scale_, de->event_y / scale_);
            if (ev.xcookie.evtype == XI_ButtonPress && de->detail == 1) {
                tipDown_ = true;
                router.penDown(p, pressure, altitude, now, azimuth);
            } else if (ev.xcookie.evtype == XI_ButtonRelease && de->detail == 1) {
                tipDown_ = false;
                router.penUp(p, now);
            } else if (ev.xcookie.evtype == XI_Motion && tipDown_) {
                router.penMove(p, pressure, altitude, now, azimuth);
            }
        }
        XFreeEventData(dpy, &ev.xcookie);
    }
}

}  // namespace ui
