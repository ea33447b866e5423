/*
 * Holds each layer's model values, content and place in the tree, and works out what it looks like
 * while animations run. Most property setters compare first, then go through change(), which looks
 * up an action, edits the model, asks the commit loop for a commit and runs the action. Animations
 * never write the model: presentationProperties() copies it and lays the active animations over
 * the copy for a given time. finishAnimations() drops those that have ended, and delegate
 * callbacks are deferred through the commit loop rather than called in place. Content changes take
 * a fresh generation number, drawn from one counter shared by all layers.
 */
#include "platform/ui/Layer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/ui/CommitLoop.h"

namespace ui {

namespace {

// Content generations are unique across all layers: the compositor keys its textures by the
// layer's address, and a new layer may take the address of one just freed, with a new image at
// the address of the old one; a generation of its own keeps it from showing the old texture.
uint64_t nextContentGeneration() {
    static std::atomic<uint64_t> next{1};
    // Relaxed order is enough because only the uniqueness of the number matters, not its order
    // against other memory. The first value handed out is 1.
    return next.fetch_add(1, std::memory_order_relaxed);
}

// One flag for all layers, with no nesting count: a caller that switches it for a stretch of code
// has to save the old value and put it back.
bool g_disableActions = false;

// Replaces the rotation and keeps scale and translation. The scales are the lengths of the two
// matrix rows, so they do not depend on the current angle: a = 0, b = 2 gives sx = 2. The matrix
// is then rebuilt as scale, rotation, translation; shear is not carried over.
gfx::Transform3D withRotationZ(const gfx::Transform3D& t, double angle) {
    gfx::AffineTransform a = t.affine();
    double sx = std::hypot(a.a, a.b), sy = std::hypot(a.c, a.d);
    gfx::AffineTransform r = gfx::concat(gfx::concat(gfx::AffineTransform::scale(sx, sy), gfx::AffineTransform::rotation(angle)),
                                         gfx::AffineTransform::translation(a.tx, a.ty));
    return gfx::Transform3D::fromAffine(r);
}

// Sets one or both scales and keeps the angle and translation; an axis passed as nullopt keeps its
// current scale. With scales 2 and 3 and only sx = 5 given, the result has scales 5 and 3.
gfx::Transform3D withScale(const gfx::Transform3D& t, std::optional<double> sx, std::optional<double> sy) {
    gfx::AffineTransform a = t.affine();
    // The angle has to be read from the old matrix before the rebuild, which starts from a plain
    // scale.
    double angle = std::atan2(a.b, a.a);
    double cx = std::hypot(a.a, a.b), cy = std::hypot(a.c, a.d);
    gfx::AffineTransform r = gfx::concat(gfx::concat(gfx::AffineTransform::scale(sx.value_or(cx), sy.value_or(cy)),
                                                     gfx::AffineTransform::rotation(angle)),
                                         gfx::AffineTransform::translation(a.tx, a.ty));
    return gfx::Transform3D::fromAffine(r);
}

// Null when the value holds another type; callers use that as their type test.
const double* asDouble(const AnimValue& v) { return std::get_if<double>(&v); }

}  // namespace

bool Transaction::disableActions() { return g_disableActions; }
void Transaction::setDisableActions(bool d) { g_disableActions = d; }

// Taking a generation at birth gives even a layer without content a number of its own. Installing
// the commit loop here means it is in place before any setter can ask for a commit.
Layer::Layer() : contentGeneration_(nextContentGeneration()) { CommitLoop::shared().ensureInstalled(); }

Layer::~Layer() {
    // Sublayers may be held elsewhere and outlive this layer. Their back pointer is a raw one, so
    // it must be cleared here or it would dangle.
    for (auto& s : sublayers_) s->superlayer_ = nullptr;
    // Animations dropped with their layer never finished.
    for (auto& r : animations_)
        if (r.anim->delegate()) {
            auto anim = r.anim;
            CommitLoop::shared().defer([anim] { anim->delegate()->animationDidStop_finished(*anim, false); });
        }
}

// Common end of every visible change: the counter tells that something differs, and the commit
// request gets it handled.
void Layer::changed() {
    ++changeCount_;
    CommitLoop::shared().setNeedsCommit();
}

// The first answer wins: the delegate, then the actions dictionary. A delegate answer that holds a
// null action ends the search, so it suppresses a dictionary entry for the same key; nullopt lets
// the search go on.
ActionRef Layer::actionForKey(const std::string& key) {
    if (g_disableActions) return nullptr;
    if (auto d = delegate_.lock()) {
        if (auto a = d->actionForLayer_forKey(*this, key)) return *a;
    }
    auto it = actions_.find(key);
    if (it != actions_.end()) return it->second;
    return nullptr;
}

// The action is fetched before apply() so that its maker can still read the old value from the
// model, and run afterwards so that it sees the new one. Swapping these steps would leave an
// animation without its starting value. Callers check for a real difference first, so setting an
// equal value runs no action.
template <class F>
void Layer::change(const std::string& key, F&& apply) {
    ActionRef action = actionForKey(key);
    apply();
    changed();
    if (action) action->runActionForKey_object_arguments(key, *this);
}

// Origin and size are compared and changed separately, each under its own key, so a scroll that
// moves only the origin neither runs the size action nor asks for a redraw.
void Layer::setBounds(const gfx::Rect& b) {
    if (b.origin != model_.bounds.origin) change("bounds.origin", [&] { model_.bounds.origin = b.origin; });
    if (b.size != model_.bounds.size) {
        change("bounds.size", [&] { model_.bounds.size = b.size; });
        if (displayOnBoundsChange_) setNeedsDisplay();
    }
}
void Layer::setPosition(gfx::Point p) {
    if (p != model_.position) change("position", [&] { model_.position = p; });
}
void Layer::setAnchorPoint(gfx::Point p) {
    if (p != model_.anchorPoint) change("anchorPoint", [&] { model_.anchorPoint = p; });
}
void Layer::setZPosition(double z) {
    if (z != model_.zPosition) change("zPosition", [&] { model_.zPosition = z; });
}
void Layer::setTransform(const gfx::Transform3D& t) {
    if (!(t == model_.transform)) change("transform", [&] { model_.transform = t; });
}
void Layer::setOpacity(double o) {
    // Clamping comes before the comparison, so setting 1.5 on a layer already at 1 counts as no
    // change.
    o = std::clamp(o, 0.0, 1.0);
    if (o != model_.opacity) change("opacity", [&] { model_.opacity = o; });
}
void Layer::setHidden(bool h) {
    if (h != model_.hidden) change("hidden", [&] { model_.hidden = h; });
}
void Layer::setOpaque(bool o) {
    if (o != model_.opaque) change("opaque", [&] { model_.opaque = o; });
}
void Layer::setMasksToBounds(bool m) {
    if (m != model_.masksToBounds) change("masksToBounds", [&] { model_.masksToBounds = m; });
}
void Layer::setBackgroundColor(std::optional<gfx::Color> c) {
    if (c != model_.backgroundColor) change("backgroundColor", [&] { model_.backgroundColor = std::move(c); });
}
void Layer::setCornerRadius(double r) {
    if (r != model_.cornerRadius) change("cornerRadius", [&] { model_.cornerRadius = r; });
}
void Layer::setMaskedCorners(unsigned m) {
    // Bits outside the four corners are dropped before comparing: 31 becomes 15, which equals the
    // default and changes nothing.
    m &= AllCornersMask;
    if (m != model_.maskedCorners) change("maskedCorners", [&] { model_.maskedCorners = m; });
}
void Layer::setBorderColor(const gfx::Color& c) {
    if (c != model_.borderColor) change("borderColor", [&] { model_.borderColor = c; });
}
void Layer::setBorderWidth(double w) {
    if (w != model_.borderWidth) change("borderWidth", [&] { model_.borderWidth = w; });
}
void Layer::setShadowColor(const gfx::Color& c) {
    if (c != model_.shadowColor) change("shadowColor", [&] { model_.shadowColor = c; });
}
void Layer::setShadowOpacity(double o) {
    o = std::clamp(o, 0.0, 1.0);
    if (o != model_.shadowOpacity) change("shadowOpacity", [&] { model_.shadowOpacity = o; });
}
void Layer::setShadowOffset(gfx::Size s) {
    if (s != model_.shadowOffset) change("shadowOffset", [&] { model_.shadowOffset = s; });
}
void Layer::setShadowRadius(double r) {
    if (r != model_.shadowRadius) change("shadowRadius", [&] { model_.shadowRadius = r; });
}
void Layer::setShadowPath(std::optional<gfx::Path> p) {
    if (p != model_.shadowPath) change("shadowPath", [&] { model_.shadowPath = std::move(p); });
}
// Unlike the other setters this one asks for no action and does not compare, so setting the same
// value again still counts as a change.
void Layer::setAllowsEdgeAntialiasing(bool a) {
    model_.allowsEdgeAntialiasing = a;
    changed();
}

// Places the bounds size around the anchor point, transforms that rectangle about it, then moves
// it to the position. Bounds 100 x 40 with anchor (0.5, 0.5) and position (200, 100) give the
// local rectangle (-50, -20, 100, 40) and the frame (150, 80, 100, 40). The bounds origin plays no
// part, since it only shifts the sublayers.
gfx::Rect Layer::frame() const {
    const auto& m = model_;
    gfx::Size s = m.bounds.size;
    gfx::Rect local(-m.anchorPoint.x * s.width, -m.anchorPoint.y * s.height, s.width, s.height);
    gfx::Rect r = m.transform.isIdentity() ? local : m.transform.affine().apply(local);
    return r.offsetBy(m.position.x, m.position.y);
}

void Layer::setFrame(const gfx::Rect& f0) {
    // A rectangle with negative width or height is normalised first, so the bounds never get a
    // negative size from here.
    gfx::Rect f = f0.standardized();
    // The reverse of the untransformed case in frame(): x = 150, width = 100 and anchor 0.5 give
    // position x = 200.
    gfx::Point p(f.origin.x + model_.anchorPoint.x * f.size.width, f.origin.y + model_.anchorPoint.y * f.size.height);
    setPosition(p);
    // The current bounds origin is passed back in, so a scrolled layer keeps its offset and only
    // the size action can run.
    setBounds(gfx::Rect(model_.bounds.origin, f.size));
}

// No comparison with the old image: setting the same image again still takes a new generation.
void Layer::setContents(gfx::ImageRef image) {
    contents_ = std::move(image);
    contentGeneration_ = nextContentGeneration();
    changed();
}

void Layer::setTextureContents(std::optional<TextureContents> t) {
    texture_ = t;
    contentGeneration_ = nextContentGeneration();
    changed();
}

void Layer::contentsDidChange() {
    contentGeneration_ = nextContentGeneration();
    changed();
}

// Only marks the layer and asks for a commit; the change counter moves later, when display() sets
// new contents.
void Layer::setNeedsDisplay() {
    needsDisplay_ = true;
    CommitLoop::shared().setNeedsCommit();
}

void Layer::display() {
    // Cleared before drawing, so that a setNeedsDisplay() made by the delegate while it draws is
    // kept for the next round.
    needsDisplay_ = false;
    auto d = delegate_.lock();
    if (!d) return;
    // A delegate that returns true has supplied the content itself, so no image context is made.
    if (d->displayLayer(*this)) return;
    gfx::Size size = model_.bounds.size;
    // An empty layer has nothing to draw into. The old contents stay, and the display flag is
    // already cleared, so a later display needs a new request or a resize with redraw on bounds
    // change switched on.
    if (!(size.width > 0 && size.height > 0)) return;
    gfx::ImageContext ctx(size, model_.opaque, contentsScale_);
    // The image replaces the contents only if the delegate says it drew; otherwise contents set by
    // other means are left alone.
    if (d->drawLayer_inContext(*this, ctx.context())) setContents(ctx.image());
}

void Layer::displayIfNeeded() {
    if (needsDisplay_) display();
}


void Layer::addSublayer(const LayerRef& l) { insertSublayer_atIndex(l, sublayers_.size()); }

// Inserts the layer, taking it out of its present superlayer first, so it is never in two lists.
// Null and the layer itself are ignored.
void Layer::insertSublayer_atIndex(const LayerRef& l, size_t index) {
    if (!l || l.get() == this) return;
    // The argument may refer to the very element of the old list that is erased below. This copy
    // keeps the layer alive and is what the rest of the method uses.
    LayerRef keep = l;
    if (l->superlayer_) {
        Layer* old = l->superlayer_;
        auto it = std::find(old->sublayers_.begin(), old->sublayers_.end(), l);
        if (it != old->sublayers_.end()) {
            // When a layer moves within the same parent, taking it out shifts later siblings down
            // by one. In [A, B, C], moving A to index 2 becomes index 1 after the removal, giving
            // [B, A, C], with A still just before C.
            if (old == this && size_t(it - old->sublayers_.begin()) < index) --index;
            old->sublayers_.erase(it);
        }
        old->changed();
    }
    // An index past the end means append.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + long(index), keep);
    keep->superlayer_ = this;
    changed();
}

// If the sibling is not in this layer, the new layer goes to the very back, at index 0.
void Layer::insertSublayer_below(const LayerRef& l, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const LayerRef& x) { return x.get() == sibling; });
    insertSublayer_atIndex(l, it == sublayers_.end() ? 0 : size_t(it - sublayers_.begin()));
}

// If the sibling is not in this layer, the new layer goes to the front, at the end of the list.
void Layer::insertSublayer_above(const LayerRef& l, const Layer* sibling) {
    auto it = std::find_if(sublayers_.begin(), sublayers_.end(), [&](const LayerRef& x) { return x.get() == sibling; });
    insertSublayer_atIndex(l, it == sublayers_.end() ? sublayers_.size() : size_t(it - sublayers_.begin()) + 1);
}

void Layer::removeFromSuperlayer() {
    Layer* old = superlayer_;
    if (!old) return;
    // The superlayer's list may hold the last reference. Without this one, the erase could destroy
    // the layer before superlayer_ is cleared.
    auto keep = std::static_pointer_cast<Layer>(shared_from_this());
    std::erase_if(old->sublayers_, [this](const LayerRef& x) { return x.get() == this; });
    superlayer_ = nullptr;
    old->changed();
}

// The mask is held apart from the sublayers and its superlayer pointer is not set.
void Layer::setMask(LayerRef m) {
    mask_ = std::move(m);
    changed();
}

// Accepts only property animations with a key path; anything else is logged and dropped. The layer
// must be owned by a shared pointer, because it registers itself with the commit loop.
void Layer::addAnimation_forKey(const AnimationRef& anim0, const std::string& key0) {
    if (!anim0) return;
    auto prop = std::dynamic_pointer_cast<PropertyAnimation>(anim0);
    if (!prop || prop->keyPath().empty()) {
        core::logTagged("LAYER", "addAnimation: an animation without a key path is ignored");
        return;
    }
    // The layer works on its own copy, so setting the begin time below does not alter the caller's
    // object, which can be added again elsewhere.
    AnimationRef anim = anim0->copy();
    double now = core::RunLoop::main().now();
    if (anim->beginTime() == 0) anim->setBeginTime(now);
    // An unnamed animation gets a private key, a \x01 byte followed by a running number, so that
    // several can run side by side without replacing each other. animationKeys() hides these keys.
    std::string key = key0.empty() ? "\x01" + std::to_string(++anonymousKeys_) : key0;
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (it->key == key) {
            // The entry is moved out before the erase that invalidates it. Keys are unique in the
            // list, so the loop can stop after the first match.
            Running old = std::move(*it);
            animations_.erase(it);
            stopAnimation(std::move(old), false);
            break;
        }
    }
    animations_.push_back(Running{key, anim, false});
    notifyStart(animations_.back());
    changed();
    // The commit loop is told the end time along with the layer; for a begin time of 10 and an
    // active duration of 2 that is 12.
    CommitLoop::shared().addAnimatingLayer(std::static_pointer_cast<Layer>(shared_from_this()),
                                           anim->beginTime() + anim->activeDuration());
}

void Layer::notifyStart(Running& r) {
    r.started = true;
    if (auto d = r.anim->delegate()) {
        auto anim = r.anim;
        CommitLoop::shared().defer([anim, d] { d->animationDidStart(*anim); });
    }
}

// Takes the entry by value because callers have already removed it from the list. The deferred
// call holds the animation itself, so it does not need the layer.
void Layer::stopAnimation(Running r, bool finished) {
    if (auto d = r.anim->delegate()) {
        auto anim = r.anim;
        CommitLoop::shared().defer([anim, d, finished] { d->animationDidStop_finished(*anim, finished); });
    }
}

AnimationRef Layer::animationForKey(const std::string& key) const {
    for (const auto& r : animations_)
        if (r.key == key) return r.anim;
    return nullptr;
}

void Layer::removeAnimationForKey(const std::string& key) {
    for (auto it = animations_.begin(); it != animations_.end(); ++it) {
        if (it->key == key) {
            Running old = std::move(*it);
            animations_.erase(it);
            stopAnimation(std::move(old), false);
            changed();
            return;
        }
    }
}

void Layer::removeAllAnimations() {
    auto all = std::move(animations_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    animations_.clear();
    for (auto& r : all) stopAnimation(std::move(r), false);
    if (!all.empty()) changed();
}

std::vector<std::string> Layer::animationKeys() const {
    std::vector<std::string> keys;
    for (const auto& r : animations_)
        if (r.key.empty() || r.key[0] != '\x01') keys.push_back(r.key);
    return keys;
}

// Removes ended animations and reports them as finished. One that is not removed on completion
// stays in the list after its end, but it no longer counts as running and gets no stop callback
// here.
bool Layer::finishAnimations(double now) {
    bool running = false;
    std::vector<Running> done;
    for (auto it = animations_.begin(); it != animations_.end();) {
        double end = it->anim->beginTime() + it->anim->activeDuration();
        // The small tolerance absorbs rounding in the time sums: with an end of 2.5, a clock
        // reading of 2.4999999999 already counts as over. The test for still running below uses
        // the same tolerance, so the two agree.
        if (now + 1e-9 >= end && it->anim->isRemovedOnCompletion()) {
            done.push_back(std::move(*it));
            it = animations_.erase(it);
        } else {
            if (now + 1e-9 < end) running = true;
            ++it;
        }
    }
    for (auto& r : done) stopAnimation(std::move(r), true);
    if (!done.empty()) changed();
    return running;
}

double Layer::nextAnimationEnd() const {
    double next = std::numeric_limits<double>::infinity();
    for (const auto& r : animations_) next = std::min(next, r.anim->beginTime() + r.anim->activeDuration());
    return next;
}

LayerProperties Layer::presentationProperties() const { return presentationProperties(core::RunLoop::main().now()); }

// Applies the animations in the order they were added, each to the result of those before it, so a
// later animation on the same key path builds on or overrides an earlier one.
LayerProperties Layer::presentationProperties(double t) const {
    LayerProperties p = model_;
    for (const auto& r : animations_) {
        auto prop = std::dynamic_pointer_cast<PropertyAnimation>(r.anim);
        if (!prop) continue;
        double local = t - prop->beginTime();
        double dur = prop->activeDuration();
        FillMode fill = prop->fillMode();
        // Before its begin time an animation shows only with a backwards fill, held at its first
        // instant. With begin 10 and duration 2, t = 9 gives local = -1, which is either skipped
        // or raised to 0.
        if (local < 0) {
            if (fill != FillMode::Backwards && fill != FillMode::Both) continue;
            local = 0;
        } else if (local >= dur) {
            if (prop->isRemovedOnCompletion() || (fill != FillMode::Forwards && fill != FillMode::Both)) continue;
            local = dur;
        }
        // Two starting points are handed over: base includes the earlier animations, while model
        // is the plain set value.
        AnimValue base = valueForKeyPath(p, prop->keyPath());
        AnimValue model = valueForKeyPath(model_, prop->keyPath());
        setValueForKeyPath(p, prop->keyPath(), prop->valueAt(local, base, model));
    }
    return p;
}

LayerRef Layer::presentationLayer() const {
    auto l = core::make<Layer>();
    // Written straight into the model instead of through the setters, so no actions run for the
    // copy. The delegate, mask and animations are not carried over.
    l->model_ = presentationProperties();
    l->contents_ = contents_;
    l->texture_ = texture_;
    l->contentsScale_ = contentsScale_;
    return l;
}

AnimValue Layer::presentationValue(const std::string& keyPath) const {
    return valueForKeyPath(presentationProperties(), keyPath);
}

// Unknown key paths give monostate. Where the model has no background colour or shadow path, a
// clear colour or an empty path stands in, so an animation always has a value of the right type to
// start from.
AnimValue Layer::valueForKeyPath(const LayerProperties& p, const std::string& k) {
    if (k == "bounds") return p.bounds;
    if (k == "bounds.origin") return p.bounds.origin;
    if (k == "bounds.size") return p.bounds.size;
    if (k == "bounds.size.width") return p.bounds.size.width;
    if (k == "bounds.size.height") return p.bounds.size.height;
    if (k == "position") return p.position;
    if (k == "position.x") return p.position.x;
    if (k == "position.y") return p.position.y;
    if (k == "anchorPoint") return p.anchorPoint;
    if (k == "zPosition") return p.zPosition;
    if (k == "transform") return p.transform;
    if (k == "transform.rotation.z" || k == "transform.rotation") return p.transform.rotationZ();
    // The row length gives the scale whatever the rotation: m11 = 0 and m12 = 2 read as 2. The
    // plain "transform.scale" path reads the x scale only, though writing it sets both axes.
    if (k == "transform.scale" || k == "transform.scale.x") return std::hypot(p.transform.m11, p.transform.m12);
    if (k == "transform.scale.y") return std::hypot(p.transform.m21, p.transform.m22);
    if (k == "transform.translation.x") return p.transform.m41;
    if (k == "transform.translation.y") return p.transform.m42;
    if (k == "opacity") return p.opacity;
    if (k == "cornerRadius") return p.cornerRadius;
    if (k == "borderWidth") return p.borderWidth;
    if (k == "borderColor") return p.borderColor;
    if (k == "backgroundColor") return p.backgroundColor.value_or(gfx::Color::clear());
    if (k == "shadowOpacity") return p.shadowOpacity;
    if (k == "shadowRadius") return p.shadowRadius;
    if (k == "shadowOffset") return p.shadowOffset;
    if (k == "shadowColor") return p.shadowColor;
    if (k == "shadowPath") return p.shadowPath.value_or(gfx::Path());
    return std::monostate{};
}

// Writes one key path into the given properties and returns whether it did. An unknown path or a
// value of the wrong type leaves them untouched and returns false.
bool Layer::setValueForKeyPath(LayerProperties& p, const std::string& k, const AnimValue& v) {
    auto num = asDouble(v);
    auto pt = std::get_if<gfx::Point>(&v);
    auto sz = std::get_if<gfx::Size>(&v);
    auto col = std::get_if<gfx::Color>(&v);
    if (k == "bounds") {
        // The comma makes this assign first and then return true; the branches below use the same
        // form.
        if (auto r = std::get_if<gfx::Rect>(&v)) return p.bounds = *r, true;
    } else if (k == "bounds.origin") {
        if (pt) return p.bounds.origin = *pt, true;
    } else if (k == "bounds.size") {
        if (sz) return p.bounds.size = *sz, true;
    } else if (k == "bounds.size.width") {
        if (num) return p.bounds.size.width = *num, true;
    } else if (k == "bounds.size.height") {
        if (num) return p.bounds.size.height = *num, true;
    } else if (k == "position") {
        if (pt) return p.position = *pt, true;
    } else if (k == "position.x") {
        if (num) return p.position.x = *num, true;
    } else if (k == "position.y") {
        if (num) return p.position.y = *num, true;
    } else if (k == "anchorPoint") {
        if (pt) return p.anchorPoint = *pt, true;
    } else if (k == "zPosition") {
        if (num) return p.zPosition = *num, true;
    } else if (k == "transform") {
        if (auto t = std::get_if<gfx::Transform3D>(&v)) return p.transform = *t, true;
    } else if (k == "transform.rotation.z" || k == "transform.rotation") {
        if (num) return p.transform = withRotationZ(p.transform, *num), true;
    } else if (k == "transform.scale") {
        if (num) return p.transform = withScale(p.transform, *num, *num), true;
    } else if (k == "transform.scale.x") {
        if (num) return p.transform = withScale(p.transform, *num, std::nullopt), true;
    } else if (k == "transform.scale.y") {
        if (num) return p.transform = withScale(p.transform, std::nullopt, *num), true;
    } else if (k == "transform.translation.x") {
        if (num) return p.transform.m41 = *num, true;
    } else if (k == "transform.translation.y") {
        if (num) return p.transform.m42 = *num, true;
    } else if (k == "opacity") {
        if (num) return p.opacity = *num, true;
    } else if (k == "cornerRadius") {
        if (num) return p.cornerRadius = *num, true;
    } else if (k == "borderWidth") {
        if (num) return p.borderWidth = *num, true;
    } else if (k == "borderColor") {
        if (col) return p.borderColor = *col, true;
    } else if (k == "backgroundColor") {
        if (col) return p.backgroundColor = *col, true;
    } else if (k == "shadowOpacity") {
        if (num) return p.shadowOpacity = *num, true;
    } else if (k == "shadowRadius") {
        if (num) return p.shadowRadius = *num, true;
    } else if (k == "shadowOffset") {
        if (sz) return p.shadowOffset = *sz, true;
    } else if (k == "shadowColor") {
        if (col) return p.shadowColor = *col, true;
    } else if (k == "shadowPath") {
        if (auto path = std::get_if<gfx::Path>(&v)) return p.shadowPath = *path, true;
    }
    return false;
}

// Flags and the corner mask are handled first because the key path functions do not know them.
// Keys that nothing here accepts go on to the base class.
bool Layer::setValueForKey(const std::string& key, const core::Value& value) {
    if (key == "masksToBounds") return setMasksToBounds(value.boolValue()), true;
    if (key == "hidden") return setHidden(value.boolValue()), true;
    if (key == "opaque") return setOpaque(value.boolValue()), true;
    if (key == "maskedCorners") return setMaskedCorners(unsigned(value.integerValue())), true;
    if (value.isNumber()) {
        // The number is written into a copy of the model and the copy is then pushed through the
        // setters. Since these skip equal values, only the touched property changes: "position.x"
        // = 20 alters just the position, and its action runs under the key "position".
        LayerProperties p = model_;
        if (setValueForKeyPath(p, key, value.realValue())) {
            // Apply through the setters so that actions run.
            setOpacity(p.opacity);
            setCornerRadius(p.cornerRadius);
            setBorderWidth(p.borderWidth);
            setShadowOpacity(p.shadowOpacity);
            setShadowRadius(p.shadowRadius);
            setZPosition(p.zPosition);
            setPosition(p.position);
            setBounds(p.bounds);
            setTransform(p.transform);
            return true;
        }
    }
    return core::Object::setValueForKey(key, value);
}

core::Value Layer::valueForKey(const std::string& key) {
    if (key == "masksToBounds") return masksToBounds();
    if (key == "hidden") return isHidden();
    if (key == "opaque") return isOpaque();
    if (key == "maskedCorners") return int(maskedCorners());
    AnimValue v = valueForKeyPath(model_, key);
    // Only single numbers are returned from the key paths; points, sizes, colours and the like
    // fall through to the base class.
    if (auto d = asDouble(v)) return *d;
    return core::Object::valueForKey(key);
}

// Goes through the setters, so actions may run for each value. The shadow opacity has to be set
// because it starts at 0, which shows no shadow; the positive y offset moves the shadow down,
// where the default of -3 moves it up.
void setPanelEdge(Layer& layer, const gfx::Color& edge, const gfx::Color& shadow) {
    layer.setBorderWidth(1);
    layer.setBorderColor(edge);
    layer.setShadowColor(shadow);
    layer.setShadowOpacity(0.25);
    layer.setShadowRadius(8);
    layer.setShadowOffset({0, 2});
}

}  // namespace ui
