/*
 * Turns a local time into the value a layer shows, and puts animations onto layers. A basic
 * animation divides the time by its active duration and eases it through the timing curve, a
 * spring solves its motion directly in seconds, and a keyframe animation first finds its segment.
 * All three end in interpolate, which blends two values of the same kind. The sampling methods
 * change no state, so times may be asked for in any order. The actions are the route in: they give
 * a layer an animation whose timing was carried over by the copy methods.
 */
#include "platform/ui/Animation.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Layer.h"

namespace ui {

namespace {

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// The 2-D part of a transform as translation, rotation, scale and shear, so that a turn
// interpolates as a turn instead of shrinking through zero.
struct Decomposed {
    double tx, ty, sx, sy, angle, shear;
};

// Splits the rows (a, b) and (c, d) by Gram-Schmidt: the length of the first is sx, its overlap
// with the second is the shear, and the length of what remains of the second is sy. The zero tests
// keep a collapsed axis from dividing by zero.
Decomposed decompose(const gfx::AffineTransform& m) {
    Decomposed d{};
    d.tx = m.tx;
    d.ty = m.ty;
    double a = m.a, b = m.b, c = m.c, dd = m.d;
    d.sx = std::hypot(a, b);
    if (d.sx > 0) {
        a /= d.sx;
        b /= d.sx;
    }
    d.shear = a * c + b * dd;
    c -= a * d.shear;
    dd -= b * d.shear;
    d.sy = std::hypot(c, dd);
    if (d.sy > 0) {
        c /= d.sy;
        dd /= d.sy;
        // The shear is kept relative to sy because recompose scales before it shears. Rows (2, 0)
        // and (3, 4) give sx 2, overlap 3 and sy 4, so shear 0.75; recompose gets the second row
        // back as 4 * (0.75, 1) = (3, 4).
        d.shear /= d.sy;
    }
    if (a * dd - b * c < 0) {  // a reflection: carry it in the x scale
        d.sx = -d.sx;
        a = -a;
        b = -b;
    }
    d.angle = std::atan2(b, a);
    return d;
}

gfx::AffineTransform recompose(const Decomposed& d) {
    // scale, then shear, then rotate, then translate (row vectors: earlier steps first).
    gfx::AffineTransform s = gfx::AffineTransform::scale(d.sx, d.sy);
    gfx::AffineTransform sh(1, 0, d.shear, 1, 0, 0);
    gfx::AffineTransform r = gfx::AffineTransform::rotation(d.angle);
    gfx::AffineTransform t = gfx::AffineTransform::translation(d.tx, d.ty);
    return gfx::concat(gfx::concat(gfx::concat(s, sh), r), t);
}

gfx::Transform3D interpolateTransform(const gfx::Transform3D& a, const gfx::Transform3D& b, double t) {
    if (a.isAffine() && b.isAffine()) {
        Decomposed da = decompose(a.affine()), db = decompose(b.affine());
        // Both angles come from atan2, so whole turns are not recorded and the difference can
        // reach nearly two pi. From 170 to -170 degrees it is -340, which becomes +20, and the
        // turn passes through 180. A difference of exactly pi keeps its sign.
        double delta = db.angle - da.angle;
        // Take the short way round, as the platform does for matrices.
        while (delta > M_PI) delta -= 2 * M_PI;
        while (delta < -M_PI) delta += 2 * M_PI;
        Decomposed r{lerp(da.tx, db.tx, t),       lerp(da.ty, db.ty, t),         lerp(da.sx, db.sx, t),
                     lerp(da.sy, db.sy, t),       da.angle + delta * t,          lerp(da.shear, db.shear, t)};
        return gfx::Transform3D::fromAffine(recompose(r));
    }
    // With perspective or depth in either matrix, the 16 entries are blended one by one. The
    // pointer walk needs m11 and the entries after it to be contiguous doubles in the same order
    // in every Transform3D.
    gfx::Transform3D r;
    const double* pa = &a.m11;
    const double* pb = &b.m11;
    double* pr = &r.m11;
    for (int i = 0; i < 16; ++i) pr[i] = lerp(pa[i], pb[i], t);
    return r;
}

}  // namespace

AnimValue interpolate(const AnimValue& from, const AnimValue& to, double t) {
    // This test has to come first: std::get below throws when the two variants hold different
    // kinds. It also means an empty value paired with a given one jumps halfway.
    if (from.index() != to.index()) return t < 0.5 ? from : to;
    return std::visit(
        [&](const auto& f) -> AnimValue {
            using T = std::decay_t<decltype(f)>;
            const T& g = std::get<T>(to);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return f;
            } else if constexpr (std::is_same_v<T, double>) {
                // t is not clamped here, so a spring overshooting to 1.1 between 0 and 10 shows
                // 11.
                return lerp(f, g, t);
            } else if constexpr (std::is_same_v<T, gfx::Point>) {
                return gfx::Point(lerp(f.x, g.x, t), lerp(f.y, g.y, t));
            } else if constexpr (std::is_same_v<T, gfx::Size>) {
                return gfx::Size(lerp(f.width, g.width, t), lerp(f.height, g.height, t));
            } else if constexpr (std::is_same_v<T, gfx::Rect>) {
                return gfx::Rect(lerp(f.origin.x, g.origin.x, t), lerp(f.origin.y, g.origin.y, t),
                                 lerp(f.size.width, g.size.width, t), lerp(f.size.height, g.size.height, t));
            } else if constexpr (std::is_same_v<T, gfx::Transform3D>) {
                return interpolateTransform(f, g, t);
            } else if constexpr (std::is_same_v<T, gfx::Color>) {
                auto a = f.rgbaComponents(), b = g.rgbaComponents();
                if (!a || !b) return t < 0.5 ? f : g;
                return gfx::Color::rgba(lerp(a->r, b->r, t), lerp(a->g, b->g, t), lerp(a->b, b->b, t),
                                        lerp(a->a, b->a, t));
            } else {  // gfx::Path
                const auto& ea = f.elements();
                const auto& eb = g.elements();
                // Paths blend only if they have the same number of elements and the same type at
                // each index. The second loop relies on this when it reads points from both sides
                // with one index.
                bool same = ea.size() == eb.size();
                for (size_t i = 0; same && i < ea.size(); ++i) same = ea[i].type == eb[i].type;
                if (!same) return t < 0.5 ? f : g;
                gfx::Path p;
                for (size_t i = 0; i < ea.size(); ++i) {
                    auto pt = [&](int k) {
                        return gfx::Point(lerp(ea[i].points[k].x, eb[i].points[k].x, t),
                                          lerp(ea[i].points[k].y, eb[i].points[k].y, t));
                    };
                    switch (ea[i].type) {
                    case gfx::PathElementType::MoveTo: p.moveTo(pt(0)); break;
                    case gfx::PathElementType::LineTo: p.lineTo(pt(0)); break;
                    case gfx::PathElementType::QuadCurveTo: p.quadCurveTo(pt(0), pt(1)); break;
                    case gfx::PathElementType::CurveTo: p.curveTo(pt(0), pt(1), pt(2)); break;
                    case gfx::PathElementType::Close: p.closeSubpath(); break;
                    }
                }
                return p;
            }
        },
        from);
}

// The curve gives time as x(s) and progress as y(s), so the parameter s where x equals t must be
// found before y can be read. With easeInEaseOut and t = 0.5, the first guess s = 0.5 already
// gives x = 0.5, and the result is 0.5.
double MediaTimingFunction::evaluate(double t) const {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    // The end points are fixed at 0 and 1, so the two inner control coordinates are enough. The
    // second lambda is the derivative of this one in s.
    auto bez = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
    };
    auto dbez = [](double p1, double p2, double s) {
        double u = 1 - s;
        return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
    };
    // Solve x(s) = t: Newton first, bisection when the slope is flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        double x = bez(c1x_, c2x_, s) - t;
        if (std::fabs(x) < 1e-7) return bez(c1y_, c2y_, s);
        double dx = dbez(c1x_, c2x_, s);
        if (std::fabs(dx) < 1e-6) break;
        s -= x / dx;
    }
    // Reached when the slope was too flat to divide by, or when eight steps did not converge. It
    // starts again from t and relies on x rising with s, which holds while both control x values
    // lie in [0, 1].
    double lo = 0, hi = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        double x = bez(c1x_, c2x_, s);
        if (std::fabs(x - t) < 1e-9) break;
        if (x < t) lo = s; else hi = s;
        s = (lo + hi) / 2;
    }
    return bez(c1y_, c2y_, s);
}

// The layer is given a copy, so one animation can serve as the action for several layers or keys,
// and later setter calls on it do not reach those already running.
void Animation::runActionForKey_object_arguments(const std::string& key, Layer& layer) {
    layer.addAnimation_forKey(copy(), key);
}

std::shared_ptr<ShadowPathAction> ShadowPathAction::actionWithShadowPath_animation(gfx::Path shadowPath,
                                                                                 const BasicAnimation& animation) {
    auto action = std::make_shared<ShadowPathAction>();
    action->path_ = std::move(shadowPath);
    // The copy keeps its dynamic type, so a spring on the bounds stays a spring here. The key path
    // and delegate must be replaced after copying, because the copy brings those of the bounds
    // animation with it.
    action->animation_ = std::static_pointer_cast<BasicAnimation>(animation.copy());
    action->animation_->setKeyPath("shadowPath");
    action->animation_->setDelegate(nullptr);
    return action;
}

void ShadowPathAction::runActionForKey_object_arguments(const std::string&, Layer& layer) {
    // The end path is read now, not when the action was made, so the layer must already hold its
    // new shadow path. A layer without one yields an empty path rather than an empty value;
    // blending it with a non-empty path jumps halfway.
    animation_->setFromValue(path_);
    animation_->setToValue(layer.shadowPath().value_or(gfx::Path()));
    layer.addAnimation_forKey(animation_, "shadowPath");
}

// Each copy method goes through here, directly or by copyValuesTo. A timing field added to
// Animation must be added here too, or copies silently fall back to its default. The delegate is
// shared, not cloned.
void Animation::copyTimingTo(Animation& o) const {
    o.duration_ = duration_;
    o.beginTime_ = beginTime_;
    o.timing_ = timing_;
    o.removedOnCompletion_ = removedOnCompletion_;
    o.fillMode_ = fillMode_;
    o.delegate_ = delegate_;
}

std::shared_ptr<BasicAnimation> BasicAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = core::make<BasicAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

// An unset duration counts as 0.25 s, so a local time of 0.1 enters the curve at 0.4.
// SpringAnimation overrides this and ignores the timing function.
double BasicAnimation::progressAt(double localTime) const {
    double d = activeDuration();
    return timingFunction().evaluate(d > 0 ? localTime / d : 1);
}

// A missing start falls back to the value beneath this animation, a missing end to the model
// value. With only a to value of 20 over a base of 10, half progress gives 15.
AnimValue BasicAnimation::valueAt(double localTime, const AnimValue& base, const AnimValue& model) const {
    const AnimValue& f = isEmpty(from_) ? base : from_;
    const AnimValue& t = isEmpty(to_) ? model : to_;
    return interpolate(f, t, progressAt(localTime));
}

void BasicAnimation::copyValuesTo(BasicAnimation& o) const {
    copyTimingTo(o);
    o.keyPath_ = keyPath_;
    o.from_ = from_;
    o.to_ = to_;
}

AnimationRef BasicAnimation::copy() const {
    auto a = core::make<BasicAnimation>();
    copyValuesTo(*a);
    return a;
}

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = core::make<KeyframeAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

AnimValue KeyframeAnimation::valueAt(double localTime, const AnimValue& base, const AnimValue&) const {
    if (values_.empty()) return base;
    if (values_.size() == 1) return values_[0];
    double d = activeDuration();
    // The whole run is eased before a segment is chosen, and the timing function starts as
    // defaultTiming, so evenly paced keyframes need it set to linear.
    double p = timingFunction().evaluate(d > 0 ? localTime / d : 1);
    size_t n = values_.size();
    std::vector<double> times = keyTimes_;
    // Key times whose count differs from the values are ignored in favour of even spacing: three
    // values get 0, 0.5 and 1. The early returns above guarantee that n - 1 is not zero.
    if (times.size() != n) {
        times.resize(n);
        for (size_t i = 0; i < n; ++i) times[i] = double(i) / double(n - 1);
    }
    if (p <= times.front()) return values_.front();
    if (p >= times.back()) return values_.back();
    // Finds the last segment that starts at or before p, stopping at n - 2 so that i + 1 stays
    // valid. Times must ascend. With 0, 0.5, 1 and p = 0.75, i is 1 and local is 0.5. Two equal
    // times make the value jump there, since both are stepped past.
    size_t i = 0;
    while (i + 2 < n && p >= times[i + 1]) ++i;
    double span = times[i + 1] - times[i];
    double local = span > 0 ? (p - times[i]) / span : 1;
    // Segments beyond the end of the list stay linear.
    if (i < segmentTiming_.size()) local = segmentTiming_[i].evaluate(local);
    return interpolate(values_[i], values_[i + 1], local);
}

AnimationRef KeyframeAnimation::copy() const {
    auto a = core::make<KeyframeAnimation>();
    copyTimingTo(*a);
    a->keyPath_ = keyPath_;
    a->values_ = values_;
    a->keyTimes_ = keyTimes_;
    a->segmentTiming_ = segmentTiming_;
    return a;
}

std::shared_ptr<SpringAnimation> SpringAnimation::animationWithKeyPath(const std::string& keyPath) {
    auto a = core::make<SpringAnimation>();
    a->setKeyPath(keyPath);
    return a;
}

std::shared_ptr<SpringAnimation> SpringAnimation::withDampingRatio(const std::string& keyPath, double ratio,
                                                                   double velocity, double duration) {
    auto a = animationWithKeyPath(keyPath);
    ratio = std::clamp(ratio, 0.0, 1.0);
    if (!(duration > 0)) duration = 0.25;
    // Choose the natural frequency so that the envelope has decayed to 0.1 % by the end of
    // the duration; an undamped (or barely damped) spring is given the frequency of a ratio
    // of 0.3 and simply stops at the end of its duration, as the platform's does.
    double effective = std::max(ratio, 0.3);
    // The constants solve for an envelope of 0.001: exp(-6.91) is about that, and at critical
    // damping with no initial velocity so is (1 + 9.23) * exp(-9.23). A ratio of 0.5 over 0.5 s
    // gives omega 27.64, hence stiffness about 764 and damping 27.64.
    double omega = ratio >= 1 ? 9.23 / duration : 6.91 / (effective * duration);
    a->setMass(1);
    a->setStiffness(omega * omega);
    a->setDamping(2 * ratio * omega);
    a->setInitialVelocity(velocity);
    a->setDuration(duration);
    return a;
}

// Solves the damped oscillator in closed form, with one branch each for under, critical and over
// damping. The constants in each come from x(0) = -1 and x'(0) = v0, so the result is 0 at t = 0.
// A mass or stiffness that is not positive is taken as 1, which keeps the divisions defined.
double SpringAnimation::springPosition(double t) const {
    double m = mass_ > 0 ? mass_ : 1;
    double k = stiffness_ > 0 ? stiffness_ : 1;
    double w0 = std::sqrt(k / m);
    double zeta = damping_ / (2 * std::sqrt(k * m));
    double v0 = velocity_;
    // x(t) is the displacement from the target, starting at -1 with velocity v0.
    double x;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        double A = -1, B = (v0 + zeta * w0 * A) / wd;
        x = std::exp(-zeta * w0 * t) * (A * std::cos(wd * t) + B * std::sin(wd * t));
    } else if (zeta == 1) {
        double A = -1, B = v0 + w0 * A;
        x = std::exp(-w0 * t) * (A + B * t);
    } else {
        double s = std::sqrt(zeta * zeta - 1);
        double r1 = -w0 * (zeta - s), r2 = -w0 * (zeta + s);
        // x = c1 e^{r1 t} + c2 e^{r2 t}; x(0) = -1, x'(0) = v0
        double c2 = (v0 + r1) / (r2 - r1);
        double c1 = -1 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
    }
    return 1 + x;
}

double SpringAnimation::settlingDuration() const {
    // Step forward until the spring stays within 0.1 % for a while.
    const double step = 1.0 / 240;
    // Start of the current run of samples near the target, or -1 when there is none. A spring
    // crossing its target is briefly near it, so a run must last over 0.1 s to count; its start is
    // returned, not the time it was confirmed. An undamped spring never settles and gets 60.
    double settledSince = -1;
    for (double t = 0; t < 60; t += step) {
        if (std::fabs(springPosition(t) - 1) < 0.001) {
            if (settledSince < 0) settledSince = t;
            if (t - settledSince > 0.1) return settledSince;
        } else {
            settledSince = -1;
        }
    }
    return 60;
}

// Without a set duration this repeats the search on each call, up to about 14400 samples. A set
// duration does not stretch the motion, it only decides when it is cut off.
double SpringAnimation::activeDuration() const { return duration() > 0 ? duration() : settlingDuration(); }

AnimationRef SpringAnimation::copy() const {
    auto a = core::make<SpringAnimation>();
    copyValuesTo(*a);
    a->mass_ = mass_;
    a->stiffness_ = stiffness_;
    a->damping_ = damping_;
    a->velocity_ = velocity_;
    return a;
}

}  // namespace ui
