/*
 * Keeps groups of emulated fingers, keyed by a number per input source, and turns mouse, wheel,
 * touch-screen and pen calls into batches of touches for a window. A down call adds a group, a
 * move resends its fingers at the new point plus each finger's offset, and an up erases it and
 * sends the last phase. A second down on a held group is dropped, as is a move or an up without
 * one. A pinch and a continuous scroll have no up of their own, so tick has to keep running to end
 * them.
 */
#include "platform/backend/InputRouter.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Each value is a group's key, and its touches take the ids just above it: a right click holds 11
// and 12, or 11 to 13 with shift. Screen fingers step by 2 from the base, so finger 3 has group
// 1006 and touch 1007. A new base needs room for its ids below the next one.
constexpr uint64_t kLeft = 1, kRight = 10, kMiddle = 20, kPinch = 30, kPen = 40, kFingerBase = 1000;
uint64_t groupFor(InputRouter::Button b) {
    switch (b) {
    case InputRouter::Button::Left: return kLeft;
    case InputRouter::Button::Middle: return kMiddle;
    case InputRouter::Button::Right: return kRight;
    }
    return kLeft;
}
}  // namespace

InputRouter::InputRouter(std::function<std::shared_ptr<Window>()> window) : window_(std::move(window)) {}

// With last_ at 2.000, an input at 2.000 becomes 2.001 and a following one at 2.0005 becomes
// 2.002. The negated test also catches NaN.
double InputRouter::stamp(double t) {
    if (!(t > last_)) t = last_ + 0.001;
    last_ = t;
    return t;
}

// The window is looked up for each batch, not kept from the touch's start. Without one the batch
// is dropped, but the callers' bookkeeping still stands, so a later up clears the group as usual.
void InputRouter::send(std::vector<Touch::Input> inputs) {
    if (inputs.empty()) return;
    std::shared_ptr<Window> w = window_ ? window_() : Application::sharedApplication().keyWindow();
    if (w) w->handleTouchInputs(inputs);
}

// Fills held_ only; the caller must already have set groups_ and groupPoint_. The fingers go out
// in one batch with one timestamp, so they land together.
void InputRouter::beginFingers(const std::vector<Held>& fingers, gfx::Point p, double t) {
    t = stamp(t);
    std::vector<Touch::Input> in;
    for (const auto& f : fingers) {
        Touch::Input i;
        i.identifier = f.id;
        i.phase = TouchPhase::Began;
        i.location = p + f.offset;
        i.timestamp = t;
        i.type = f.type;
        in.push_back(i);
        held_[f.id] = f;
    }
    send(in);
}

void InputRouter::moveFingers(uint64_t group, gfx::Point p, double t) {
    auto it = groups_.find(group);
    if (it == groups_.end()) return;
    // Kept for focusLost, which is given no position and ends each group where it last was.
    groupPoint_[group] = p;
    t = stamp(t);
    std::vector<Touch::Input> in;
    for (const auto& f : it->second) {
        Touch::Input i;
        i.identifier = f.id;
        i.phase = TouchPhase::Moved;
        i.location = p + f.offset;
        i.timestamp = t;
        i.type = f.type;
        in.push_back(i);
    }
    send(in);
}

void InputRouter::endFingers(uint64_t group, gfx::Point p, double t, TouchPhase phase) {
    auto it = groups_.find(group);
    if (it == groups_.end()) return;
    t = stamp(t);
    std::vector<Touch::Input> in;
    for (const auto& f : it->second) {
        Touch::Input i;
        i.identifier = f.id;
        i.phase = phase;
        i.location = p + f.offset;
        i.timestamp = t;
        i.type = f.type;
        in.push_back(i);
        held_.erase(f.id);
    }
    // Has to follow the loop, which reads the fingers through this iterator. Clearing before send
    // means that a handler calling back into the router finds the group already gone.
    groups_.erase(it);
    groupPoint_.erase(group);
    send(in);
}

void InputRouter::mouseDown(Button b, gfx::Point p, Modifiers m, double t) {
    pointer_ = p;
    uint64_t g = groupFor(b);
    if (groups_.count(g)) return;
    std::vector<Held> fingers;
    // Half the spread is 30, so a right click at x = 200 puts fingers at 170 and 230.
    double s = kFingerSpread / 2;
    switch (b) {
    case Button::Left: fingers = {{g + 1, {0, 0}, TouchType::Direct}}; break;
    case Button::Right: fingers = {{g + 1, {-s, 0}, TouchType::Direct}, {g + 2, {s, 0}, TouchType::Direct}}; break;
    case Button::Middle: fingers = {{g + 1, {-s, 0}, TouchType::Direct}, {g + 2, {s, 0}, TouchType::Direct}}; break;
    }
    // Shift matters only at the press: the finger count is stored in the group, so letting go of
    // shift early still lifts all three.
    if (b == Button::Right && m.shift) {
        // Three fingers 30 points apart.
        fingers = {{g + 1, {-s, 0}, TouchType::Direct}, {g + 2, {0, 0}, TouchType::Direct}, {g + 3, {s, 0}, TouchType::Direct}};
    }
    groups_[g] = fingers;
    groupPoint_[g] = p;
    beginFingers(fingers, p, t);
}

void InputRouter::mouseMove(gfx::Point p, Modifiers, double t) {
    pointer_ = p;
    bool any = false;
    for (uint64_t g : {kLeft, kRight, kMiddle})
        if (groups_.count(g)) any = true;
    if (!any) return;
    t = stamp(t);
    for (uint64_t g : {kLeft, kRight, kMiddle}) {
        if (!groups_.count(g)) continue;
        // Stepping last_ back lets stamp accept the same t for the next group; otherwise each held
        // button would push the time on by another 1 ms.
        last_ = t - 0.0005;  // one event per group, all at about this time
        moveFingers(g, p, t);
    }
}

void InputRouter::mouseUp(Button b, gfx::Point p, Modifiers, double t) {
    pointer_ = p;
    endFingers(groupFor(b), p, t);
}

void InputRouter::wheel(gfx::Point p, gfx::Point delta, bool precise, Modifiers m, double t) {
    if (m.ctrl) {
        double notches = delta.y != 0 ? delta.y : delta.x;
        if (notches == 0) return;
        if (!pinch_) {
            pinch_ = Pinch{p, 80, t};
            groups_[kPinch] = {{kPinch + 1, {-80, 0}, TouchType::Direct}, {kPinch + 2, {80, 0}, TouchType::Direct}};
            groupPoint_[kPinch] = p;
            beginFingers(groups_[kPinch], p, t);
        }
        // 0.8 is the inverse of 1.25, so a notch up and a notch down cancel out: 80 to 100 and
        // back to 80. Two notches at once give 1.5625.
        double factor = std::pow(notches > 0 ? 1.25 : 0.8, std::fabs(notches));
        double from = pinch_->half, to = std::clamp(from * factor, 12.0, 4000.0);
        // Going from 80 to 100 sends 90 and then 100. The second move has the same t, so stamp
        // places it at least 1 ms later.
        for (int step = 1; step <= 2; ++step) {
            double h = from + (to - from) * step / 2;
            // Indexing is sound because the two-finger group is made and removed along with
            // pinch_. The centre stays where the pinch began, even if the pointer has moved since.
            groups_[kPinch][0].offset = {-h, 0};
            groups_[kPinch][1].offset = {h, 0};
            moveFingers(kPinch, pinch_->center, t);
        }
        pinch_->half = to;
        pinch_->lastNotch = t;
        return;
    }
    std::shared_ptr<Window> w = window_ ? window_() : Application::sharedApplication().keyWindow();
    if (!w) return;
    gfx::Point d(delta.x * 10, delta.y * 10);  // points per notch
    if (precise) {
        ScrollPhase phase = scroll_ ? ScrollPhase::Changed : ScrollPhase::Began;
        scroll_ = Scroll{t};
        scrollAt_ = p;
        w->handleScroll(p, d, ScrollType::Continuous, phase, stamp(t));
    } else {
        // A whole notch is a complete scroll: Began carries the full delta and Ended a zero one,
        // with stamp keeping the two times apart.
        w->handleScroll(p, d, ScrollType::Discrete, ScrollPhase::Began, stamp(t));
        w->handleScroll(p, {}, ScrollType::Discrete, ScrollPhase::Ended, stamp(t));
    }
}

void InputRouter::endPinch(double t) {
    if (!pinch_) return;
    endFingers(kPinch, pinch_->center, t);
    pinch_.reset();
}

void InputRouter::modifiersChanged(Modifiers m, double t) {
    if (!m.ctrl) endPinch(t);
}

// A last notch at 10.0 outlives a tick at 10.2 and ends at one at 10.4. The scroll's end carries
// no delta and uses the last wheel position.
void InputRouter::tick(double t) {
    if (pinch_ && t - pinch_->lastNotch >= kPinchIdle) endPinch(t);
    if (scroll_ && t - scroll_->last >= kPinchIdle) {
        scroll_.reset();
        std::shared_ptr<Window> w = window_ ? window_() : Application::sharedApplication().keyWindow();
        if (w) w->handleScroll(scrollAt_, {}, ScrollType::Continuous, ScrollPhase::Ended, stamp(t));
    }
}

void InputRouter::fingerDown(int64_t finger, gfx::Point p, double t) {
    uint64_t g = kFingerBase + uint64_t(finger) * 2;
    if (groups_.count(g)) return;
    groups_[g] = {{g + 1, {0, 0}, TouchType::Direct}};
    groupPoint_[g] = p;
    beginFingers(groups_[g], p, t);
}

void InputRouter::fingerMove(int64_t finger, gfx::Point p, double t) { moveFingers(kFingerBase + uint64_t(finger) * 2, p, t); }

void InputRouter::fingerUp(int64_t finger, gfx::Point p, double t) { endFingers(kFingerBase + uint64_t(finger) * 2, p, t); }

namespace {
Touch::Input penInput(uint64_t id, TouchPhase phase, gfx::Point p, double pressure, double altitude, double t,
                      double azimuth = 0) {
    Touch::Input i;
    i.identifier = id;
    i.phase = phase;
    i.location = p;
    i.timestamp = t;
    i.type = TouchType::Stylus;
    i.force = std::clamp(pressure, 0.0, 1.0);
    i.maximumForce = 1;
    i.altitude = altitude;
    i.azimuth = azimuth;
    return i;
}
}  // namespace

// Does its own bookkeeping instead of calling beginFingers, which carries no pressure or angles.
// The entry in groups_ is what lets focusLost find the pen.
void InputRouter::penDown(gfx::Point p, double pressure, double altitude, double t, double azimuth) {
    if (groups_.count(kPen)) return;
    groups_[kPen] = {{kPen + 1, {0, 0}, TouchType::Stylus}};
    groupPoint_[kPen] = p;
    held_[kPen + 1] = groups_[kPen][0];
    send({penInput(kPen + 1, TouchPhase::Began, p, pressure, altitude, stamp(t), azimuth)});
}

void InputRouter::penMove(gfx::Point p, double pressure, double altitude, double t, double azimuth) {
    if (!groups_.count(kPen)) return;
    groupPoint_[kPen] = p;
    send({penInput(kPen + 1, TouchPhase::Moved, p, pressure, altitude, stamp(t), azimuth)});
}

void InputRouter::penUp(gfx::Point p, double t) {
    if (!groups_.count(kPen)) return;
    groups_.erase(kPen);
    groupPoint_.erase(kPen);
    held_.erase(kPen + 1);
    // The literal is pi/2: the lift reports no force and an upright pen, whatever the last move
    // said.
    send({penInput(kPen + 1, TouchPhase::Ended, p, 0, 1.5707963267948966, stamp(t))});
}

void InputRouter::focusLost(double t) {
    pinch_.reset();
    // The keys are copied first because ending a group erases it from groups_, which would break a
    // loop running over the map. A pinch's fingers are still in there and end here too, although
    // pinch_ is already reset.
    std::vector<uint64_t> groups;
    for (const auto& [g, f] : groups_) groups.push_back(g);
    for (uint64_t g : groups) {
        gfx::Point at = groupPoint_.count(g) ? groupPoint_[g] : pointer_;
        if (g == kPen) penUp(at, t);
        else endFingers(g, at, t, TouchPhase::Ended);
    }
    if (scroll_) tick(t + kPinchIdle);
}

}  // namespace ui
