// The canvas's touch state machine: tap, stroke and long press of one finger, the hand-over to
// the two-finger gestures, the stylus and the finger rule, the direction lock, drying.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/OstrelView.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

namespace {

// Both points must be in the same unit. The callers here pass drawable pixels, so a limit in
// points has to be multiplied by the scale factor before it is compared with the result.
double pointDistance(gfx::Point a, gfx::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Where a touch is on the view, in drawable pixels.
gfx::Point drawablePoint(const OstrelView& view, const ui::Touch& touch) {
    // The platform reports points, while strokes, the grid and the distance limits here are in
    // pixels. With a scale of 2, a touch at (100, 50) becomes (200, 100).
    const double k = view.contentScaleFactor();
    const gfx::Point p = touch.locationInView(&view);
    return gfx::Point(p.x * k, p.y * k);
}

}  // namespace

// ---- Records ---------------------------------------------------------------------------------

BriskoTouchRef OstrelView::touchFromUITouch(const ui::TouchRef& touch) const {
    // Seconds become whole milliseconds, cut rather than rounded: 12.3456 s gives 12345. The
    // position is read now, so a record held back in processingTouches_ keeps the place its event
    // had.
    return BriskoTouch::touchWithTouch_state_point_timestamp(touch, BriskoTouch::stateForPhase(touch->phase()),
                                                            drawablePoint(*this, *touch),
                                                            int64_t(touch->timestamp() * 1000));
}

// Reads the finger's present position, not a recorded one. The index follows the order in which
// fingers were tracked and is not checked: i must be below currentTouches_.size().
gfx::Point OstrelView::fingerPoint(size_t i) const { return drawablePoint(*this, *currentTouches_[i]); }

// Drops touches that were vetoed by the delegate or ignored as extra fingers when they began. The
// platform still reports those, and an empty result makes the callers return without any state
// change or redraw.
std::vector<ui::TouchRef> OstrelView::touchesFromSet(const ui::TouchSet& touches) const {
    std::vector<ui::TouchRef> out;
    for (const auto& t : touches)
        if (std::find(currentTouches_.begin(), currentTouches_.end(), t) != currentTouches_.end()) out.push_back(t);
    return out;
}

// ---- Platform entry points -------------------------------------------------------------------

void OstrelView::trackTouch(const ui::TouchRef& t) { currentTouches_.push_back(t); }

// Decides what a new finger means from the state it finds: the first starts an undecided touch, a
// second turns that into a two-finger gesture, a third joins the gesture. Once a stroke, long
// press or rejection is under way, new fingers change nothing.
void OstrelView::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::GLView::touchesBegan_withEvent(touches, event);
    bool admitted = false;
    for (const auto& t : touches) {
        auto d = delegate();
        // A vetoed touch never enters currentTouches_, so its later moves and its end are filtered
        // out as well.
        if (d && !d->view_shouldReceiveTouch_event(*this, *t, event)) continue;
        admitted = true;
        switch (state_) {
            case OstrelViewTouchStateIdle:
                if (!currentTouches_.empty()) break;
                trackTouch(t);
                // The state must be set before processingStep, which returns early in any other
                // state and would lose the Began record that a stroke needs as its first.
                state_ = OstrelViewTouchStateProcessing;
                if (d && d->viewShouldBeginLongPress(*this))
                    core::RunLoop::main().performAfter(self(), Selectors::startLongPress, core::Value(), 0.5);
                processingStep(touchFromUITouch(t));
                break;
            case OstrelViewTouchStateProcessing:
                trackTouch(t);
                canRedo_ = false;
                // The first finger's held records are dropped undrawn, so a pinch whose fingers
                // land one after the other leaves no mark.
                processingTouches_.clear();
                state_ = OstrelViewTouchStatePinching;
                cancelLongPress();
                setupPinching(OstrelPinchTypeUnknown);
                break;
            case OstrelViewTouchStatePinching:
                // One finger of the pair was lifted and another came down: the gesture resumes
                // with the type it already had instead of becoming unknown again.
                if (currentTouches_.size() == 1) {
                    trackTouch(t);
                    canRedo_ = false;
                    setupPinching(pinch_.type);
                } else if (currentTouches_.size() == 2) {
                    trackTouch(t);
                    // canRedo_ is true only with the third finger; the two-finger branches above
                    // reset it. A fourth finger matches neither size and is ignored.
                    canRedo_ = true;
                    setupPinching(pinch_.type);
                }
                break;
            default:
                break;  // drawing, long press, rejected: further fingers are not tracked
        }
    }
    if (admitted) setNeedsDisplay();
}

void OstrelView::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::GLView::touchesMoved_withEvent(touches, event);
    auto tracked = touchesFromSet(touches);
    if (tracked.empty()) return;
    updateTouches(tracked);
    setNeedsDisplay();
}

void OstrelView::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::GLView::touchesEnded_withEvent(touches, event);
    auto tracked = touchesFromSet(touches);
    if (tracked.empty()) return;
    // One-finger states must see the final record before the touch is removed: it makes the tap or
    // closes the stroke, and removeTouches resets the state. A pinch gets no last update and is
    // closed by quitPinching once no finger is left.
    if (state_ != OstrelViewTouchStatePinching) updateTouches(tracked);
    removeTouches(tracked);
    setNeedsDisplay();
}

void OstrelView::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    ui::GLView::touchesCancelled_withEvent(touches, event);
    auto tracked = touchesFromSet(touches);
    if (tracked.empty()) return;
    // Cancelled touches take the same route as ended ones, so the state returns to idle and the
    // finger list empties in both cases.
    if (state_ != OstrelViewTouchStatePinching) updateTouches(tracked);
    removeTouches(tracked);
    setNeedsDisplay();
}

// Sends tracked touches to the handler of the current state. A rejected stroke still goes through
// drawingStep: the engine gets nothing from it, but the delegate's stroke callbacks keep coming in
// pairs.
void OstrelView::updateTouches(const std::vector<ui::TouchRef>& touches) {
    switch (state_) {
        case OstrelViewTouchStateProcessing:
            for (const auto& t : touches) processingStep(touchFromUITouch(t));
            break;
        case OstrelViewTouchStateDrawing:
        case OstrelViewTouchStateRejected:
            for (const auto& t : touches) drawingStep(touchFromUITouch(t));
            break;
        case OstrelViewTouchStatePinching:
            updatePinching();
            break;
        case OstrelViewTouchStateLongPress:
            for (const auto& t : touches)
                if (auto d = delegate()) d->view_didUpdateLongPressGestureAtPoint(*this, drawablePoint(*this, *t));
            break;
        case OstrelViewTouchStateIdle:
            break;
    }
}

void OstrelView::removeTouches(const std::vector<ui::TouchRef>& touches) {
    for (const auto& t : touches)
        currentTouches_.erase(std::remove(currentTouches_.begin(), currentTouches_.end(), t), currentTouches_.end());
    // The state holds until the last finger is up. After a pinch, the remaining finger therefore
    // cannot start a stroke; it can only be joined by a new one.
    if (!currentTouches_.empty()) return;
    if (state_ == OstrelViewTouchStateLongPress) {
        if (auto d = delegate()) d->viewDidFinishLongPressGesture(*this);
    } else if (state_ == OstrelViewTouchStatePinching) {
        quitPinching();
    }
    state_ = OstrelViewTouchStateIdle;
    processingTouches_.clear();
    // A short tap leaves the timer pending: lifted after 0.2 s, it would still fire 0.3 s later,
    // possibly during the next touch.
    cancelLongPress();
}

// ---- One finger: undecided, tap, long press --------------------------------------------------

void OstrelView::processingStep(const BriskoTouchRef& r) {
    auto d = delegate();
    if (d) d->userDidInteractWithSurface();
    if (state_ != OstrelViewTouchStateProcessing) return;
    if (r->state() == BriskoTouchStateEnded) {
        // The last argument tells the delegate that this is a tap; drawRecord asks the same
        // question with false for a stroke.
        if (d && !d->view_shouldBeginStrokeAtPoint_tap(*this, r->point(), true)) {
            state_ = OstrelViewTouchStateRejected;
            cancelLongPress();
            processingTouches_.clear();
            return;
        }
        if (mode_ == OstrelViewModeNormal) engine_->tap(float(r->point().x), float(r->point().y));
        processingTouches_.clear();
        return;
    }
    if (mode_ == OstrelViewModeNormal || mode_ == OstrelViewModeStrokesOnly) {
        if (!processingTouches_.empty()) {
            // The limit is in points, scaled to pixels. At scale 2 a finger must move more than 8
            // pixels from its first record, or more than 20 with the direction lock, before it
            // draws.
            const double limit = (directionLocked_ ? 10 : 4) * contentScaleFactor();
            if (pointDistance(processingTouches_.front()->point(), r->point()) > limit) {
                state_ = OstrelViewTouchStateDrawing;
                cancelLongPress();
                enableUndoRedoGestures();
                // The state is already Drawing here, as drawingStep requires. It appends this
                // record to the held ones, so the stroke starts where the finger landed and not
                // where it crossed the limit.
                drawingStep(r);
                return;
            }
            // With the lock on, small moves are dropped, not held. The first Moved record replayed
            // is then the one past the limit, long enough to give updateDirection a meaningful
            // direction.
            if (directionLocked_) return;
        }
    }
    processingTouches_.push_back(r);
}

void OstrelView::cancelLongPress() { core::RunLoop::main().cancelPerforms(this, Selectors::startLongPress); }

// Runs from the timer set in touchesBegan_withEvent, so it checks again that the finger is still
// undecided. It reports the latest held point, and clearing the records means that no stroke can
// grow out of them.
void OstrelView::startLongPress() {
    if (state_ != OstrelViewTouchStateProcessing || mode_ != OstrelViewModeNormal || processingTouches_.empty()) return;
    const gfx::Point p = processingTouches_.back()->point();
    processingTouches_.clear();
    if (auto d = delegate()) d->view_didRecognizeLongPressGestureAtPoint(*this, p);
    state_ = OstrelViewTouchStateLongPress;
    cancelLongPress();
}

// ---- Strokes ---------------------------------------------------------------------------------

void OstrelView::drawingStep(const BriskoTouchRef& r) {
    if (state_ != OstrelViewTouchStateDrawing && state_ != OstrelViewTouchStateRejected) return;
    processingTouches_.push_back(r);
    std::vector<BriskoTouchRef> held;
    // Swapping empties the member before anything is drawn. The loop runs over a local list, so a
    // delegate callback that leads to a change of processingTouches_ cannot disturb it, and no
    // record is drawn twice.
    held.swap(processingTouches_);
    for (const auto& record : held) drawRecord(*record);
}

float OstrelView::pressureOf(const ui::Touch& touch) const {
    const double maxForce = touch.maximumPossibleForce();
    // A device that cannot measure force reports 0 of 0: full pressure rather than NaN.
    if (!(maxForce > 0) || !std::isfinite(touch.force())) return 1.0f;
    return float(std::clamp(touch.force() / maxForce, 0.0, 1.0));
}

bool OstrelView::canUse3DTouch(const ui::Touch& touch) const {
    auto store = settingsStore();
    // No screen of this platform reports force touch: only a stylus qualifies.
    return store && store->pressureEnabled() && touch.type() == ui::TouchType::Stylus;
}

// Without a bound drawable the frame is skipped. engineCalls_ stays raised for as long as
// drawFrame runs.
void OstrelView::runEngineFrame() {
    if (!bindDrawable()) return;
    ++engineCalls_;
    engine_->drawFrame();
    --engineCalls_;
}

// Turns one record into engine calls and delegate callbacks. currentLocation_ is the point drawn,
// after grid and direction lock, and may differ from the finger's. Records must arrive as Began,
// Moved, Ended, since Began sets the locations and flags that the others continue from.
void OstrelView::drawRecord(const BriskoTouch& r) {
    auto d = delegate();
    // A stylus counts as one only while the pressure setting is on; otherwise it takes the finger
    // branches, with the finger rule.
    const bool stylus = canUse3DTouch(*r.touch());
    const float pressure = stylus ? pressureOf(*r.touch()) : 0;
    // A stylus reports its lean: the flag tells the engine to read the altitude (value 1) and
    // the azimuth (value 2), which tilt and turn the dabs of presets that ask for it.
    const int stylusFlag = 1;
    const float altitude = float(r.touch()->altitudeAngle()), azimuth = float(r.touch()->azimuthAngle());
    const uint64_t ts = uint64_t(r.timestamp());
    // Lambdas, because currentLocation_ changes further down: each call reads the value valid at
    // that moment.
    auto cx = [this] { return float(currentLocation_.x); };
    auto cy = [this] { return float(currentLocation_.y); };
    switch (r.state()) {
        case BriskoTouchStateBegan: {
            // A refusal does not end the case. The locations are still set and the delegate is
            // still told, but the Drawing checks below keep the stroke from the engine.
            if (d && !d->view_shouldBeginStrokeAtPoint_tap(*this, r.point(), false)) {
                state_ = OstrelViewTouchStateRejected;
                cancelLongPress();
            }
            // A stroke that starts within the 1.2 s after the last one puts off drying until it
            // has ended.
            core::RunLoop::main().cancelPerforms(this, Selectors::dryIfNeeded);
            currentLocation_ = trueLocation_ = r.point();
            // Only the drawn point is snapped; trueLocation_ keeps the finger's place for
            // measuring direction. With a grid of 16, x = 45 becomes 48.
            if (const float g = gridSize(); directionLocked_ && g > 0) {
                currentLocation_ = gfx::Point(std::round(float(currentLocation_.x) / g) * g,
                                              std::round(float(currentLocation_.y) / g) * g);
            }
            strokeReachedEngine_ = false;
            if (state_ == OstrelViewTouchStateDrawing) {
                if (engine_->flush()) display();
                if (stylus) {
                    engine_->onStylusTouchBegan(ts, stylusFlag, cx(), cy(), pressure, altitude, azimuth, 0);
                    strokeReachedEngine_ = true;
                } else if (fingerDraw()) {
                    engine_->onTouchBegan(ts, cx(), cy());
                    strokeReachedEngine_ = true;
                }
            }
            // Makes the first move choose a direction without having to pass the tolerance.
            directionNeedsUpdate_ = true;
            if (d) d->view_didBeganStrokeAtPoint(*this, currentLocation_);
            if (d && pencilConnected_ && (!strokeReachedEngine_ || eraserLoaded_)) d->viewWillPreventFingerDrawing(*this);
            break;
        }
        case BriskoTouchStateMoved:
            // Must come before currentLocation_ is updated: without the lock the two points would
            // then be equal and every distance 0. A move by (3, 4) adds 5.
            strokeDistance_ += float(pointDistance(currentLocation_, r.point()));
            if (directionLocked_) updateDirection(directionNeedsUpdate_, r.point());
            else currentLocation_ = r.point();
            if (state_ == OstrelViewTouchStateDrawing) {
                if (stylus) engine_->onStylusTouchMoved(ts, cx(), cy(), pressure, altitude, azimuth, 0);
                else if (fingerDraw()) engine_->onTouchMoved(ts, cx(), cy());
            }
            directionNeedsUpdate_ = false;
            if (d) d->view_didUpdateStrokeAtPoint(*this, currentLocation_);
            break;
        case BriskoTouchStateEnded: {
            if (directionLocked_) updateDirection(directionNeedsUpdate_, r.point());
            else currentLocation_ = r.point();
            bool reached = false;
            if (state_ == OstrelViewTouchStateDrawing) {
                if (stylus) {
                    engine_->onStylusTouchEnded(ts, cx(), cy(), pressure, altitude, azimuth, 0);
                    reached = true;
                    connectPencilIfNeeded(*r.touch());
                } else if (fingerDraw()) {
                    engine_->onTouchEnded(ts, cx(), cy());
                    reached = true;
                }
            }
            if (d) d->view_didDrawWithStrokeDistance(*this, strokeDistance_);
            strokeDistance_ = 0;
            directionNeedsUpdate_ = false;
            // Cancelling first leaves at most one drying request pending, timed from the latest
            // stroke's end.
            core::RunLoop::main().cancelPerforms(this, Selectors::dryIfNeeded);
            core::RunLoop::main().performAfter(self(), Selectors::dryIfNeeded, core::Value(), 1.2);
            if (d) d->view_didEndStrokeAtPoint(*this, currentLocation_);
            if (d && pencilConnected_ && (!reached || eraserLoaded_)) d->viewDidPreventFingerDrawing(*this);
            // Comes after the callback above, whose condition still reads eraserLoaded_.
            unloadEraserIfNeeded();
            break;
        }
    }
}

// Tells whether a finger may draw. Before a stylus has been seen it always may; afterwards the
// finger action decides: 1 draws, 2 draws and may switch to the eraser first, other values block.
// It is asked for every record, and eraserLoaded_ limits the preset load to once per stroke.
bool OstrelView::fingerDraw() {
    if (!pencilConnected_) return true;
    auto store = settingsStore();
    if (!store) return true;
    switch (store->fingerAction()) {
        case 1: return true;
        case 2:
            if (!store->currentTool() && !eraserLoaded_) {
                eraserLoaded_ = true;
                char path[64];
                // Sizes 0 to 2 map to files 01 to 03, and others are clamped: 1 gives
                // xmls/eraser.02.xml, 7 gives xmls/eraser.03.xml.
                std::snprintf(path, sizeof path, "xmls/eraser.%02ld.xml", long(std::clamp<int64_t>(store->eraserSize(), 0, 2) + 1));
                engine_->loadPreset(std::make_shared<const std::string>(path), nullptr);
                runEngineFrame();
            }
            return true;
        default: return false;
    }
}

void OstrelView::unloadEraserIfNeeded() {
    if (!eraserLoaded_) return;
    // Runs a frame while the eraser preset is still loaded, before the tool's preset replaces it.
    runEngineFrame();
    eraserLoaded_ = false;
    auto store = settingsStore();
    if (!store) return;
    const auto& tools = store->tools();
    // tool0 is an index from the settings, so it may lie past the end of the list or point at an
    // empty entry.
    if (store->tool0() >= tools.size() || !tools[store->tool0()]) {
        core::logTagged("CANVAS", "no tool %lu to restore after the eraser", static_cast<unsigned long>(store->tool0()));
        return;
    }
    const OstrelTool& tool = *tools[store->tool0()];
    std::string path;
    // A name that starts with "fill" has one preset without sizes. Otherwise the size picks the
    // file: a tool named "pen" of size 1 gives xmls/pen.02.xml.
    if (tool.name().rfind("fill", 0) == 0) {
        path = "xmls/fill.xml";
    } else {
        char buf[32];
        std::snprintf(buf, sizeof buf, ".%02ld.xml", long(std::clamp<int64_t>(tool.size(), 0, 2) + 1));
        path = "xmls/" + tool.name() + buf;
    }
    engine_->loadPreset(std::make_shared<const std::string>(path), nullptr);
    runEngineFrame();
}

void OstrelView::connectPencilIfNeeded(const ui::Touch& touch) {
    if (pencilConnected_ || touch.type() != ui::TouchType::Stylus) return;
    const std::string title = core::localizedString("Pencil Connected"), button = core::localizedString("OK");
    // Set before the alert, so the message appears once per view even if it cannot be shown. From
    // here on fingerDraw follows the finger action.
    pencilConnected_ = true;
    if (alertPresenter_) {
        alertPresenter_(title, button);
        return;
    }
    // From the controller on top of the window's; it does not block the touch handling.
    auto w = window();
    ui::ViewControllerRef from = w ? w->rootViewController() : nullptr;
    while (from && from->presentedViewController()) from = from->presentedViewController();
    if (!from) {
        core::logTagged("CANVAS", "%s (no view controller to show it from)", title.c_str());
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(title, "", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(button, ui::AlertActionStyle::Cancel, nullptr));
    from->presentViewController_animated_completion(alert, true, nullptr);
}

void OstrelView::dryIfNeeded() {
    // dry is called only when needed, and the view redraws only if dry returns true.
    if (engine_->needsDrying() && engine_->dry()) setNeedsDisplay();
}

// ---- Direction lock and grid -----------------------------------------------------------------

void OstrelView::setDirectionLocked(bool locked) {
    directionLocked_ = locked;
    // The engine's stroke filter is on exactly when the lock is off.
    engine_->setStrokeFilterEnabled(!locked);
}

float OstrelView::gridSize() const {
    auto store = settingsStore();
    if (!store || !store->gridEnabled() || bounds().size.width <= 0) return 0;
    // Eight points, converted by the ratio of frame to view width: a frame 2048 wide in a view of
    // 1024 gives 16. A result of 0 means no grid, and callers test for it before dividing.
    return 8 * (float(currentFrame_.size.width) / float(bounds().size.width));
}

float OstrelView::gridTolerance() const {
    if (bounds().size.width <= 0) return 0;
    // Ten points in pixels, based on the drawable's width and not on currentFrame_, so it does not
    // follow the frame's size as the grid does.
    return 10 * (float(drawableWidth()) / float(bounds().size.width));
}

// Works in two steps: choose one of eight directions from the travel since trueLocation_, then
// move currentLocation_ along it only.
void OstrelView::updateDirection(bool fresh, gfx::Point p) {
    const float g = gridSize();
    const gfx::Point d = p - trueLocation_;
    const double L = std::hypot(d.x, d.y);
    // L > 0 guards the division. Below the tolerance trueLocation_ stays put, so slow movement
    // adds up until it is enough for a new choice.
    if ((fresh || L > gridTolerance()) && L > 0) {
        const double ux = d.x / L, uy = d.y / L;
        const int axis = std::fabs(ux) > std::fabs(uy) ? (ux >= 0 ? OstrelViewDirectionRight : OstrelViewDirectionLeft)
                                                       : (uy >= 0 ? OstrelViewDirectionDown : OstrelViewDirectionUp);
        // The same unit vector along the two diagonals: a grows towards down-right, b towards
        // down-left, as y grows downwards.
        const double a = (ux + uy) * 0.7071067811865476, b = (uy - ux) * 0.7071067811865476;
        const int diagonal = std::fabs(a) > std::fabs(b) ? (a >= 0 ? OstrelViewDirectionDownRight : OstrelViewDirectionUpLeft)
                                                         : (b >= 0 ? OstrelViewDirectionDownLeft : OstrelViewDirectionUpRight);
        int chosen;
        if (fresh) {
            // The larger component wins. A move of (30, 10) gives 0.95 on the axis against 0.89,
            // so Right; (30, 20) gives 0.83 against 0.98, so DownRight.
            chosen = float(std::max(std::fabs(a), std::fabs(b))) > float(std::max(std::fabs(ux), std::fabs(uy))) ? diagonal
                                                                                                                : axis;
        } else {
            // Later choices keep the stroke's kind: axis strokes turn only to axis directions,
            // diagonal ones to diagonals. This relies on the enum placing the four axis values no
            // higher than Down.
            chosen = direction_ <= OstrelViewDirectionDown ? axis : diagonal;
        }
        direction_ = OstrelViewDirection(chosen);
        trueLocation_ = p;
    }
    gfx::Point c = currentLocation_;
    // Diagonals move equally on both axes, by the smaller distance, which keeps them at 45
    // degrees. Rounding down to whole grid steps keeps a snapped point on the grid: distances 40
    // and 25 with a grid of 16 give 16.
    double s = std::min(std::fabs(c.x - p.x), std::fabs(c.y - p.y));
    if (g > 0) s = g * std::floor(s / g);
    auto snap = [g](double v) { return g > 0 ? std::round(float(v) / g) * g : v; };
    switch (direction_) {
        // On an axis, min and max stop the line from running backwards when the finger returns,
        // and the other coordinate is left untouched.
        case OstrelViewDirectionLeft: c.x = std::min(snap(p.x), c.x); break;
        case OstrelViewDirectionRight: c.x = std::max(snap(p.x), c.x); break;
        case OstrelViewDirectionUp: c.y = std::min(snap(p.y), c.y); break;
        case OstrelViewDirectionDown: c.y = std::max(snap(p.y), c.y); break;
        case OstrelViewDirectionUpLeft: c = gfx::Point(c.x - s, c.y - s); break;
        case OstrelViewDirectionDownLeft: c = gfx::Point(c.x - s, c.y + s); break;
        case OstrelViewDirectionUpRight: c = gfx::Point(c.x + s, c.y - s); break;
        case OstrelViewDirectionDownRight: c = gfx::Point(c.x + s, c.y + s); break;
    }
    currentLocation_ = c;
}
