#pragma once
// Layer animations: what a layer shows between its old and new model values.
//
// An animation is added to a layer under a key (Layer::addAnimation_forKey); the layer keeps
// a copy. Its value at a time on the run loop's clock is computed from the key path's from and
// to values (a missing from or to means the layer's current value there), the timing function
// and the duration. When the animation ends, the layer removes it and its delegate hears
// animationDidStop_finished(finished = true); an animation replaced under the same key or
// removed early reports finished = false. Stop notices are delivered on the next run-loop turn.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Path.h"
#include "platform/gfx/Transform3D.h"

namespace ui {

class Layer;

// A value an animation moves through. Empty (monostate) means "not given".
using AnimValue = std::variant<std::monostate, double, gfx::Point, gfx::Size, gfx::Rect, gfx::Transform3D,
                               gfx::Color, gfx::Path>;

inline bool isEmpty(const AnimValue& v) { return std::holds_alternative<std::monostate>(v); }
// Interpolates between two values of one kind (t may leave [0, 1], as springs do). Transforms
// are interpolated by their translation, rotation and scale; colours by RGBA components;
// paths element by element when their shapes match. Values that cannot be interpolated
// jump at t = 0.5.
AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t);

// A cubic Bézier easing from (0, 0) to (1, 1), as the platform's timing functions.
class MediaTimingFunction {
public:
    MediaTimingFunction() : MediaTimingFunction(0, 0, 1, 1) {}
    MediaTimingFunction(double c1x, double c1y, double c2x, double c2y) : c1x_(c1x), c1y_(c1y), c2x_(c2x), c2y_(c2y) {}
    static MediaTimingFunction linear() { return {0, 0, 1, 1}; }
    static MediaTimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static MediaTimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static MediaTimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }
    static MediaTimingFunction defaultTiming() { return {0.25, 0.1, 0.25, 1}; }
    // The eased progress for a linear progress in [0, 1].
    double evaluate(double t) const;
    bool operator==(const MediaTimingFunction&) const = default;

private:
    double c1x_, c1y_, c2x_, c2y_;
};

class Animation;

class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) {}
    virtual void animationDidStop_finished(Animation&, bool /*finished*/) {}
};

// What a layer runs when one of its properties changes (the platform's CAAction).
class Action {
public:
    virtual ~Action() = default;
    virtual void runActionForKey_object_arguments(const std::string& key, Layer& layer) = 0;
};
using ActionRef = std::shared_ptr<Action>;

enum class FillMode { Removed, Forwards, Backwards, Both };

class Animation : public core::Object, public Action {
    OSTREL_CLASS(Animation, core::Object)
public:
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }
    // Absolute time on the run loop's clock; 0 means "when added".
    double beginTime() const { return beginTime_; }
    void setBeginTime(double t) { beginTime_ = t; }
    const MediaTimingFunction& timingFunction() const { return timing_; }
    void setTimingFunction(const MediaTimingFunction& f) { timing_ = f; }
    bool isRemovedOnCompletion() const { return removedOnCompletion_; }
    void setRemovedOnCompletion(bool r) { removedOnCompletion_ = r; }
    FillMode fillMode() const { return fillMode_; }
    void setFillMode(FillMode m) { fillMode_ = m; }
    // Held strongly, as the platform does.
    const std::shared_ptr<AnimationDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<AnimationDelegate> d) { delegate_ = std::move(d); }

    // The time the animation takes from its begin time (springs: their settling time).
    virtual double activeDuration() const { return duration_ > 0 ? duration_ : 0.25; }
    virtual std::shared_ptr<Animation> copy() const = 0;

    // Adds itself to the layer under the key.
    void runActionForKey_object_arguments(const std::string& key, Layer& layer) override;

protected:
    void copyTimingTo(Animation& other) const;

private:
    double duration_ = 0;
    double beginTime_ = 0;
    MediaTimingFunction timing_ = MediaTimingFunction::defaultTiming();
    bool removedOnCompletion_ = true;
    FillMode fillMode_ = FillMode::Removed;
    std::shared_ptr<AnimationDelegate> delegate_;
};
using AnimationRef = std::shared_ptr<Animation>;

class PropertyAnimation : public Animation {
    OSTREL_CLASS(PropertyAnimation, Animation)
public:
    const std::string& keyPath() const { return keyPath_; }
    void setKeyPath(std::string k) { keyPath_ = std::move(k); }
    // The value at local progress time (seconds since begin, already clamped to the active
    // duration), given the layer's value before this animation (base) and its model value.
    virtual AnimValue valueAt(double localTime, const AnimValue& base, const AnimValue& model) const = 0;

protected:
    std::string keyPath_;
};

class BasicAnimation : public PropertyAnimation {
    OSTREL_CLASS(BasicAnimation, PropertyAnimation)
public:
    static std::shared_ptr<BasicAnimation> animationWithKeyPath(const std::string& keyPath);
    const AnimValue& fromValue() const { return from_; }
    void setFromValue(AnimValue v) { from_ = std::move(v); }
    const AnimValue& toValue() const { return to_; }
    void setToValue(AnimValue v) { to_ = std::move(v); }
    AnimValue valueAt(double localTime, const AnimValue& base, const AnimValue& model) const override;
    AnimationRef copy() const override;

protected:
    // The eased progress at a local time.
    virtual double progressAt(double localTime) const;
    void copyValuesTo(BasicAnimation& other) const;
    AnimValue from_, to_;
};

// The action a view gives its layer for "shadowPath" while the bounds size animates: a copy
// of the bounds animation, keyed "shadowPath", from the path the layer had to the one it has
// now, so the shadow path follows the bounds with the same timing. The copy has no delegate
// (the bounds animation's delegate hears its own animation only).
class ShadowPathAction : public Action {
public:
    static std::shared_ptr<ShadowPathAction> actionWithShadowPath_animation(gfx::Path shadowPath,
                                                                          const BasicAnimation& animation);
    const gfx::Path& shadowPath() const { return path_; }
    const std::shared_ptr<BasicAnimation>& animation() const { return animation_; }
    void runActionForKey_object_arguments(const std::string& key, Layer& layer) override;

private:
    gfx::Path path_;
    std::shared_ptr<BasicAnimation> animation_;
};

// Values at key times (evenly spaced when keyTimes is empty), linear between them, each
// segment eased by its own timing function when given.
class KeyframeAnimation : public PropertyAnimation {
    OSTREL_CLASS(KeyframeAnimation, PropertyAnimation)
public:
    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(const std::string& keyPath);
    const std::vector<AnimValue>& values() const { return values_; }
    void setValues(std::vector<AnimValue> v) { values_ = std::move(v); }
    const std::vector<double>& keyTimes() const { return keyTimes_; }
    void setKeyTimes(std::vector<double> t) { keyTimes_ = std::move(t); }
    void setTimingFunctions(std::vector<MediaTimingFunction> f) { segmentTiming_ = std::move(f); }
    AnimValue valueAt(double localTime, const AnimValue& base, const AnimValue& model) const override;
    AnimationRef copy() const override;

private:
    std::vector<AnimValue> values_;
    std::vector<double> keyTimes_;
    std::vector<MediaTimingFunction> segmentTiming_;
};

// A damped spring from fromValue to toValue. Physical parameters (mass, stiffness, damping,
// initial velocity in units of the whole distance per second) as the platform's spring
// animation; its duration is the settling duration unless set.
class SpringAnimation : public BasicAnimation {
    OSTREL_CLASS(SpringAnimation, BasicAnimation)
public:
    static std::shared_ptr<SpringAnimation> animationWithKeyPath(const std::string& keyPath);
    // The view animation's spring: a damping ratio (0 none, 1 critical) and an initial
    // velocity, settling over the given duration.
    static std::shared_ptr<SpringAnimation> withDampingRatio(const std::string& keyPath, double dampingRatio,
                                                             double initialVelocity, double duration);
    double mass() const { return mass_; }
    void setMass(double m) { mass_ = m; }
    double stiffness() const { return stiffness_; }
    void setStiffness(double s) { stiffness_ = s; }
    double damping() const { return damping_; }
    void setDamping(double d) { damping_ = d; }
    double initialVelocity() const { return velocity_; }
    void setInitialVelocity(double v) { velocity_ = v; }
    // The time after which the spring stays within 0.1 % of its target.
    double settlingDuration() const;
    double activeDuration() const override;
    AnimationRef copy() const override;

    // The spring's position in [0 at rest at from, 1 at to] at a time (overshoots past 1).
    double springPosition(double t) const;

protected:
    double progressAt(double localTime) const override { return springPosition(localTime); }

private:
    double mass_ = 1, stiffness_ = 100, damping_ = 10, velocity_ = 0;
};

}  // namespace ui
