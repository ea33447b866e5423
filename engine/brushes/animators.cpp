/*
 * Turns the speed and pen pressure of a stroke into a changing brush value and passes it to a
 * bound setter. A stroke runs as begin, then for each input point addPoint, followed by apply
 * calls along the new segment, then end; a tap uses tap alone. addPoint moves the mappings from
 * previous to current, and apply interpolates between the two. A composite passes the same calls
 * to its children, so several values can follow one stroke. Time and pressure come from the shared
 * current brush input, which must be up to date before begin and addPoint.
 */
#include "engine/brushes/animators.h"

#include <algorithm>
#include <cmath>

#include "engine/brushes/brush_input.h"
#include "engine/containers.h"

namespace {

SpeedAnimator* speedOf(AnimatorObject* a) { return speedAnimatorCast(a); }

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// One step of a mapping towards the value of input fraction x; dt in seconds.
void mappingUpdate(SpeedMapping& m, const SpeedAnimator& a, float x, float dt) {
    // The range may run downwards, so the limits are sorted before clamping.
    const float lo = std::min(m.fromValue, m.toValue), hi = std::max(m.fromValue, m.toValue);
    const float c = clampf(m.fromValue + (m.toValue - m.fromValue) * x, lo, hi);
    // The second point is the first with a segment, so the value is seeded here: with startValue
    // if there is a start distance, otherwise with the target itself. Nothing then glides over
    // from the previous stroke.
    if (a.pointCount == 2) m.current = a.startDistance > 0 ? a.startValue : c;
    m.previous = m.current;
    float v = c;
    if (m.damping > 0) {
        // Moves part of the way, in proportion to the time passed. From 10 towards 20 with damping
        // 5, dt = 0.1 gives 10 + 5 * 10 * 0.1 = 15; dt = 0.3 would give 25, which the next line
        // holds at 20.
        v = m.current + m.damping * (c - m.current) * dt;
        if ((m.current > c && v < c) || (m.current < c && v > c)) v = c;
    }
    m.current = clampf(v, lo, hi);
}

void speedSetTarget(AnimatorObject* a, void* object) { speedOf(a)->target = object; }
void speedSetSetter(AnimatorObject* a, BoundSetter setter) { speedOf(a)->setter = setter; }
// The animator owns its key: the old string is released here and the last one in
// speedAnimatorFree. The target, by contrast, is only referred to.
void speedSetKey(AnimatorObject* a, const char* key) {
    SpeedAnimator* s = speedOf(a);
    stringFree(s->key);
    s->key = stringCopy(key);
}
void speedSetFromValue(AnimatorObject* a, float v) { speedOf(a)->speed.fromValue = v; }
void speedSetToValue(AnimatorObject* a, float v) { speedOf(a)->speed.toValue = v; }

void speedBegin(AnimatorObject* a) {
    SpeedAnimator* s = speedOf(a);
    s->strokeDistance = 0;
    s->pointCount = 0;
    // The first point does not touch lastTime, so the time of the first segment counts from here.
    s->lastTime = brushInputCurrent().timestamp;
}

void speedApply(AnimatorObject* a, float t, float x0, float y0, float x1, float y1) {
    SpeedAnimator* s = speedOf(a);
    t = clampf(t, 0, 1);
    // Each call adds its length, so the pieces passed for a segment must follow one another
    // without overlap, or the distance grows too fast.
    s->strokeDistance += std::hypot(x1 - x0, y1 - y0);
    float sv = s->speed.previous + t * (s->speed.current - s->speed.previous);
    float pv = s->pressure.previous + t * (s->pressure.current - s->pressure.previous);
    const float D = s->strokeDistance;
    // Eases from startValue to the computed value along a quarter circle. With startDistance 100
    // and D = 50, r = 0.5 and k is about 0.866, so a value of 10 with startValue 2 gives about
    // 8.93. At D = 0 the result is startValue.
    if (s->startDistance > 0 && D < s->startDistance) {
        const float r = 1 - D / s->startDistance;
        const float k = std::sqrt(std::max(0.0f, 1 - r * r));
        sv = sv * k + (1 - k) * s->startValue;
        pv = pv * k + (1 - k) * s->startValue;
    }
    float value = sv;
    // Pressure counts only while a stylus is active. A ratio of 0.25 with speed value 8 and
    // pressure value 4 gives 6 + 1 = 7.
    if (brushInputCurrent().stylusActive) {
        if (s->pressureRatio <= 0)
            value = sv;
        else if (s->pressureRatio >= 1)
            value = pv;
        else
            value = (1 - s->pressureRatio) * sv + s->pressureRatio * pv;
    }
    if (s->target && s->setter) s->setter(s->target, s->key, value, s->strokeDistance);
}

void speedAddPoint(AnimatorObject* a, float x, float y) {
    SpeedAnimator* s = speedOf(a);
    const BrushInput in = brushInputCurrent();
    s->pointCount += 1;
    // One point has no segment and no speed, so only its position is kept.
    if (s->pointCount == 1) {
        s->lastX = x;
        s->lastY = y;
        return;
    }
    // Milliseconds become seconds. The signed cast makes a timestamp that lies before lastTime a
    // negative dt, which the test below skips, instead of a huge positive one.
    const float dt = float(int64_t(in.timestamp - s->lastTime)) / 1000.0f;
    s->lastTime = in.timestamp;
    s->lastSegmentLength = std::hypot(x - s->lastX, y - s->lastY);
    s->lastX = x;
    s->lastY = y;
    const bool stylus = in.stylusActive != 0;
    if (dt > 0) {
        const float lo = std::min(s->fromSpeed, s->toSpeed), hi = std::max(s->fromSpeed, s->toSpeed);
        const float speed = clampf(s->lastSegmentLength / dt, lo, hi);
        const float span = s->fromSpeed - s->toSpeed;
        // The fraction is 1 at fromSpeed and 0 at toSpeed, so fromSpeed leads to the mapping's
        // toValue. With fromSpeed 1000, toSpeed 0 and speed 250 it is 0.25, which in a range from
        // 2 to 10 gives 4. Equal speeds give 0 and avoid the division.
        const float xs = span != 0 ? (speed - s->toSpeed) / span : 0;
        // Only a mapping that speedApply will mix in is updated: with a stylus and a ratio of 1 or
        // more the speed mapping rests.
        if (!stylus || s->pressureRatio < 1) mappingUpdate(s->speed, *s, xs, dt);
        if (stylus && s->pressureRatio > 0) mappingUpdate(s->pressure, *s, clampf(in.pressure, 0, 1), dt);
    } else if (s->pointCount == 2 && s->startDistance > 0) {
        // Two points with the same time have no speed: the mappings keep their values, except
        // for the start of the stroke.
        s->speed.previous = s->speed.current = s->startValue;
        s->pressure.previous = s->pressure.current = s->startValue;
    }
    // Gives the target its starting value before the first segment is drawn. The zero-length
    // segment adds nothing to the distance.
    if (s->pointCount == 2) speedApply(a, 0, x, y, x, y);
}

// A tap has no speed, so it gets the middle of the speed range, for example 6 for 2 and 10, at
// distance 0. Pressure plays no part.
void speedTap(AnimatorObject* a) {
    SpeedAnimator* s = speedOf(a);
    if (s->target && s->setter) s->setter(s->target, s->key, (s->speed.fromValue + s->speed.toValue) / 2, 0);
}

void speedEnd(AnimatorObject*) {}

// Children run in the order they were appended, and an operation a child lacks is skipped. The
// child's ops pointer itself is not tested, so it must be set.
void compositeBegin(AnimatorObject* a) {
    for (auto& c : compositeAnimatorCast(a)->children)
        if (c.animator->ops->begin) c.animator->ops->begin(c.animator);
}
void compositeAddPoint(AnimatorObject* a, float x, float y) {
    for (auto& c : compositeAnimatorCast(a)->children)
        if (c.animator->ops->addPoint) c.animator->ops->addPoint(c.animator, x, y);
}
void compositeApply(AnimatorObject* a, float t, float x0, float y0, float x1, float y1) {
    for (auto& c : compositeAnimatorCast(a)->children)
        if (c.animator->ops->apply) c.animator->ops->apply(c.animator, t, x0, y0, x1, y1);
}
void compositeTap(AnimatorObject* a) {
    for (auto& c : compositeAnimatorCast(a)->children)
        if (c.animator->ops->tap) c.animator->ops->tap(c.animator);
}
void compositeEnd(AnimatorObject* a) {
    for (auto& c : compositeAnimatorCast(a)->children)
        if (c.animator->ops->end) c.animator->ops->end(c.animator);
}

constexpr AnimatorOps kSpeedOps{
    .setTarget = speedSetTarget,
    .setSetter = speedSetSetter,
    .setKey = speedSetKey,
    .setFromValue = speedSetFromValue,
    .setToValue = speedSetToValue,
    .begin = speedBegin,
    .addPoint = speedAddPoint,
    .apply = speedApply,
    .tap = speedTap,
    .end = speedEnd,
};

// The operations for target, setter, key and values are not given and so stay null; those are set
// on the children, and a caller must not invoke them on a composite.
constexpr AnimatorOps kCompositeOps{
    .begin = compositeBegin,
    .addPoint = compositeAddPoint,
    .apply = compositeApply,
    .tap = compositeTap,
    .end = compositeEnd,
};

}  // namespace

AnimatorObject* speedAnimatorCreate() {
    auto* s = new SpeedAnimator;
    s->base.ops = &kSpeedOps;
    // Pressure starts out with the range 0 to 1, which passes the clamped input through until
    // another range is set.
    s->pressure.fromValue = 0;
    s->pressure.toValue = 1;
    return &s->base;
}

// The kind is recognised by its begin function, so speedBegin must stay in kSpeedOps and base must
// stay at the start of SpeedAnimator. Null or another kind gives null.
SpeedAnimator* speedAnimatorCast(AnimatorObject* a) {
    return a && a->ops && a->ops->begin == speedBegin ? reinterpret_cast<SpeedAnimator*>(a) : nullptr;
}

void speedAnimatorFree(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    if (!s) return;
    stringFree(s->key);
    delete s;
}

// Makes one setter per line; the field may be a path such as speed.damping. An animator of another
// kind is ignored.
#define SPEED_SETTER(fn, field) \
    void fn(AnimatorObject* a, float v) {      \
        if (SpeedAnimator* s = speedAnimatorCast(a)) s->field = v; \
    }
SPEED_SETTER(speedAnimatorSetStartValue, startValue)
SPEED_SETTER(speedAnimatorSetStartDistance, startDistance)
SPEED_SETTER(speedAnimatorSetPressureRatio, pressureRatio)
SPEED_SETTER(speedAnimatorSetFromSpeed, fromSpeed)
SPEED_SETTER(speedAnimatorSetToSpeed, toSpeed)
SPEED_SETTER(speedAnimatorSetDamping, speed.damping)
SPEED_SETTER(speedAnimatorSetFromPressureValue, pressure.fromValue)
SPEED_SETTER(speedAnimatorSetToPressureValue, pressure.toValue)
SPEED_SETTER(speedAnimatorSetFromPressure, fromPressure)
SPEED_SETTER(speedAnimatorSetToPressure, toPressure)
SPEED_SETTER(speedAnimatorSetPressureDamping, pressure.damping)
#undef SPEED_SETTER

void* speedAnimatorTarget(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->target : nullptr;
}
const char* speedAnimatorKey(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->key : nullptr;
}
// A result of 0 can mean a real 0 or an animator of the wrong kind; the float getters below share
// this.
float speedAnimatorFromValue(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->speed.fromValue : 0;
}
float speedAnimatorToValue(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->speed.toValue : 0;
}
float speedAnimatorStartValue(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->startValue : 0;
}
float speedAnimatorFromPressureValue(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->pressure.fromValue : 0;
}
float speedAnimatorToPressureValue(AnimatorObject* a) {
    SpeedAnimator* s = speedAnimatorCast(a);
    return s ? s->pressure.toValue : 0;
}
void speedAnimatorGetRange(AnimatorObject* a, float* fromValue, float* toValue) {
    if (fromValue) *fromValue = speedAnimatorFromValue(a);
    if (toValue) *toValue = speedAnimatorToValue(a);
}
// Changes the value ranges together but leaves speeds, damping, start distance and pressure ratio
// as they were.
void speedAnimatorSetRanges(AnimatorObject* a, float fromValue, float toValue, float fromPressureValue,
                            float toPressureValue, float startValue) {
    SpeedAnimator* s = speedAnimatorCast(a);
    if (!s) return;
    s->speed.fromValue = fromValue;
    s->speed.toValue = toValue;
    s->pressure.fromValue = fromPressureValue;
    s->pressure.toValue = toPressureValue;
    s->startValue = startValue;
}

AnimatorObject* compositeAnimatorCreate() {
    auto* c = new CompositeAnimator;
    c->base.ops = &kCompositeOps;
    return &c->base;
}

CompositeAnimator* compositeAnimatorCast(AnimatorObject* a) {
    return a && a->ops && a->ops->begin == compositeBegin ? reinterpret_cast<CompositeAnimator*>(a) : nullptr;
}

// Each child goes back through the free function it was appended with; one without such a function
// is left to whoever made it.
void compositeAnimatorFree(AnimatorObject* a) {
    CompositeAnimator* c = compositeAnimatorCast(a);
    if (!c) return;
    for (auto& child : c->children)
        if (child.freeFunction) child.freeFunction(child.animator);
    delete c;
}

// The composite takes charge of the new child, and the returned pointer is for setting it up only.
// It becomes invalid when the composite frees the child.
AnimatorObject* compositeAnimatorAppend(AnimatorObject* composite, AnimatorCreateFunction create,
                                        AnimatorFreeFunction freeFunction) {
    CompositeAnimator* c = compositeAnimatorCast(composite);
    if (!c || !create) return nullptr;
    AnimatorObject* child = create();
    if (!child) return nullptr;
    c->children.push_back({child, freeFunction});
    return child;
}

// Points to the live list, not a copy: later appends show up in it, and it ends with the
// composite.
const std::vector<CompositeAnimatorChild>* compositeAnimatorChildren(AnimatorObject* composite) {
    CompositeAnimator* c = compositeAnimatorCast(composite);
    return c ? &c->children : nullptr;
}
