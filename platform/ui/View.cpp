/*
 * Keeps a tree of views in step with a parallel tree of layers, and handles their layout, drawing,
 * traits, coordinate conversion and hit testing. Geometry lives in the layer; subviews_ runs from
 * back to front and decides both stacking and hit order. setNeedsLayout and setNeedsDisplay only
 * raise flags and ask CommitLoop for a commit, and layoutAndDisplaySubtree then does the work,
 * layout before drawing. Tree changes go through insertSubviewAt and removeFromSuperview, which
 * send the "will" callbacks before the change and the "did" callbacks after it.
 */
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

namespace ui {

View::View() : layer_(core::make<Layer>()) { contentScale_ = Screen::mainScreen().scale(); }

// Subviews and recognisers can be owned elsewhere and outlive this view, so their links back to it
// are cut.
View::~View() {
    for (auto& s : subviews_) s->superview_.reset();
    for (auto& g : recognizers_) g->attachToView(nullptr);
}

// Separate from the constructor because shared_from_this works only once a shared pointer owns the
// object.
void View::postInit() {
    layer_->setDelegate(std::static_pointer_cast<View>(shared_from_this()));
    layer_->setContentsScale(contentScale_);
    lastTraits_ = traitCollection();
}

ViewRef View::withFrame(const gfx::Rect& frame) {
    auto v = core::make<View>();
    v->setFrame(frame);
    return v;
}

// Only bounds, position, delegate and scale are carried over; anything else set on the old layer,
// such as its background or sublayers, stays with it. The view must already be owned by a shared
// pointer.
void View::replaceLayer(LayerRef layer) {
    layer->setBounds(layer_->bounds());
    layer->setPosition(layer_->position());
    layer_ = std::move(layer);
    layer_->setDelegate(std::static_pointer_cast<View>(shared_from_this()));
    layer_->setContentsScale(contentScale_);
}

// --- geometry

gfx::Rect View::frame() const { return layer_->frame(); }

void View::setFrame(const gfx::Rect& f0) {
    gfx::Rect f = f0.standardized();
    gfx::Size old = bounds().size;
    // The layer is placed by its anchor point, not its corner: frame (10, 20, 100, 40) with anchor
    // (0.5, 0.5) gives position (60, 40).
    layer_->setPosition(gfx::Point(f.origin.x + f.size.width * layer_->anchorPoint().x,
                                   f.origin.y + f.size.height * layer_->anchorPoint().y));
    // Keeps the bounds origin, so setting the frame does not disturb a scrolled position.
    layer_->setBounds(gfx::Rect(bounds().origin, f.size));
    // A pure move leaves the subviews' arrangement valid, so only a new size asks for layout.
    if (old != f.size) setNeedsLayout();
}

void View::setBounds(const gfx::Rect& b0) {
    gfx::Rect b = b0.standardized();
    gfx::Size old = bounds().size;
    layer_->setBounds(b);
    if (old != b.size) setNeedsLayout();
    if (b.origin != gfx::Point()) {
        // Sublayer positions depend on the origin; nothing else to do.
    }
}

void View::setCenter(gfx::Point c) { layer_->setPosition(c); }

void View::setTransform(const gfx::AffineTransform& t) { layer_->setAffineTransform(t); }

void View::setContentScaleFactor(double s) {
    // Written as a negation so that NaN is rejected along with zero and negative scales.
    if (!(s > 0) || s == contentScale_) return;
    contentScale_ = s;
    layer_->setContentsScale(s);
    setNeedsDisplay();
}

void View::setHidden(bool h) { layer_->setHidden(h); }

void View::setBackgroundColor(std::optional<gfx::Color> c) {
    // The unresolved colour is kept here while the layer gets a fixed one, so
    // updateTraitsRecursive can resolve it again when the appearance changes.
    backgroundColor_ = c;
    if (c && c->isDynamic()) c = c->resolved(traitCollection().appearance());
    layer_->setBackgroundColor(c);
}

void View::setMaskView(ViewRef v) {
    maskView_ = std::move(v);
    layer_->setMask(maskView_ ? maskView_->layer_ : nullptr);
}

// --- tree

std::shared_ptr<Window> View::window() const { return window_.lock(); }

void View::addSubview(const ViewRef& v) { insertSubviewAt(v, subviews_.size()); }

// A negative index means the back; one past the end is clamped to the front by insertSubviewAt.
void View::insertSubview_atIndex(const ViewRef& v, long index) {
    insertSubviewAt(v, index < 0 ? 0 : size_t(index));
}

void View::insertSubview_aboveSubview(const ViewRef& v, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewRef& x) { return x.get() == sibling; });
    // An unknown sibling puts the view at the front; insertSubview_belowSubview puts it at the
    // back instead.
    insertSubviewAt(v, it == subviews_.end() ? subviews_.size() : size_t(it - subviews_.begin()) + 1);
}

void View::insertSubview_belowSubview(const ViewRef& v, const View* sibling) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewRef& x) { return x.get() == sibling; });
    insertSubviewAt(v, it == subviews_.end() ? 0 : size_t(it - subviews_.begin()));
}

void View::bringSubviewToFront(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewRef& x) { return x.get() == v; });
    if (it == subviews_.end()) return;
    // Holds the view while it is out of the list, which may be its only owner.
    ViewRef keep = *it;
    subviews_.erase(it);
    subviews_.push_back(keep);
    layer_->addSublayer(keep->layer_);
}

void View::sendSubviewToBack(const View* v) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const ViewRef& x) { return x.get() == v; });
    if (it == subviews_.end()) return;
    ViewRef keep = *it;
    subviews_.erase(it);
    subviews_.insert(subviews_.begin(), keep);
    layer_->insertSublayer_atIndex(keep->layer_, 0);
}

void View::exchangeSubviewAtIndex_withSubviewAtIndex(long a, long b) {
    // Equal or out-of-range indices leave the order untouched.
    if (a < 0 || b < 0 || size_t(a) >= subviews_.size() || size_t(b) >= subviews_.size() || a == b) return;
    std::swap(subviews_[size_t(a)], subviews_[size_t(b)]);
    // Rebuild the view layers' order, keeping other sublayers where they are.
    for (const auto& s : subviews_) layer_->addSublayer(s->layer_);
}

// Shared by all the insert methods. A view already in this parent is only reordered, without move
// callbacks; one from elsewhere goes through the full sequence of leaving, joining and telling.
void View::insertSubviewAt(const ViewRef& v, size_t index) {
    // Inserting an ancestor, or the view itself, would make a cycle that the recursive walks never
    // leave.
    if (!v || v.get() == this || isDescendantOfView(v.get())) return;
    // Keeps the view alive while the old parent's list lets go of it.
    ViewRef keep = v;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    auto old = v->superview();
    if (old.get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), v);
        size_t at = size_t(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts positions before the erase. Moving A to 2 in [A, B, C] becomes index 1
        // and gives [B, A, C], so A still lands just below C.
        if (at < index) --index;
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + long(index), v);
    } else {
        auto newWindow = window();
        bool windowChanges = v->window() != newWindow;
        // The "will" callbacks run while the old superview and window are still in place, so
        // overrides can read both.
        v->willMoveToSuperview(this);
        if (windowChanges) v->windowWillChange(newWindow.get());
        if (old) {
            v->layoutItemWillBeRemoved();
            old->willRemoveSubview(v.get());
            std::erase(old->subviews_, v);
            old->setNeedsLayout();
        }
        // Clamped only now, because the callbacks above may have changed subviews_.
        index = std::min(index, subviews_.size());
        subviews_.insert(subviews_.begin() + long(index), v);
        v->superview_ = self;
        if (windowChanges) v->setWindowRecursive(newWindow);
        // Runs after the superview and window are set, since the inherited style is looked up
        // through them.
        v->updateTraitsRecursive();
        v->didMoveToSuperview();
        didAddSubview(v.get());
    }
    // The layer goes below the layer of the next subview, so other sublayers keep their place.
    size_t at = size_t(std::find(subviews_.begin(), subviews_.end(), v) - subviews_.begin());
    if (at + 1 < subviews_.size())
        layer_->insertSublayer_below(v->layer_, subviews_[at + 1]->layer_.get());
    else
        layer_->addSublayer(v->layer_);
    setNeedsLayout();
}

void View::removeFromSuperview() {
    auto sup = superview();
    if (!sup) return;
    // The parent's list may hold the last reference, and this method still needs the object after
    // the erase.
    ViewRef keep = std::static_pointer_cast<View>(shared_from_this());
    layoutItemWillBeRemoved();
    sup->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    // Read before anything is detached; a view that was in no window sends no window callbacks.
    bool hadWindow = window() != nullptr;
    if (hadWindow) windowWillChange(nullptr);
    std::erase(sup->subviews_, keep);
    layer_->removeFromSuperlayer();
    superview_.reset();
    sup->setNeedsLayout();
    if (hadWindow) setWindowRecursive(nullptr);
    didMoveToSuperview();
}

void View::setWindowRecursive(const std::shared_ptr<Window>& w) {
    window_ = w;
    if (w) {
        setNeedsLayout();
        if (drawsContent_) setNeedsDisplay();
    }
    // Works on a copy because didMoveToWindow overrides may change the list. Subviews hear of the
    // new window before this view does, whereas windowWillChange tells the parent first.
    for (const auto& s : std::vector<ViewRef>(subviews_)) s->setWindowRecursive(w);
    didMoveToWindow();
    announceWindow(KeyChange::Changed);
}

void View::windowWillChange(Window* newWindow) {
    // Observers get the prior notice while window() still returns the old window.
    announceWindow(KeyChange::Prior);
    willMoveToWindow(newWindow);
    for (const auto& s : std::vector<ViewRef>(subviews_)) s->windowWillChange(newWindow);
}

void View::announceWindow(KeyChange change) {
    if (windowObservers_.empty()) return;
    // An observer may drop the last reference to this view, so it is held for the loop. The list
    // is copied as well, so an observer removed during the round is still called in it.
    auto keep = shared_from_this();
    for (const auto& [token, fn] : std::vector(windowObservers_)) fn(*this, change);
}

int View::addWindowObserver(WindowObserver fn) {
    // Tokens count upwards and are not reused after a removal, so an old token cannot remove a
    // newer observer.
    int token = nextWindowObserver_++;
    windowObservers_.emplace_back(token, std::move(fn));
    return token;
}

void View::removeWindowObserver(int token) {
    std::erase_if(windowObservers_, [&](const auto& p) { return p.first == token; });
}

// A view counts as its own descendant; a null argument gives false.
bool View::isDescendantOfView(const View* v) const {
    for (const View* x = this; x; x = x->superview_.lock().get())
        if (x == v) return true;
    return false;
}

// Searches depth first, this view before its subviews and back before front; the first match wins
// when tags repeat.
ViewRef View::viewWithTag(long tag) {
    if (tag_ == tag) return std::static_pointer_cast<View>(shared_from_this());
    for (const auto& s : subviews_)
        if (auto f = s->viewWithTag(tag)) return f;
    return nullptr;
}

// --- drawing

void View::drawRect(const gfx::Rect&) { baseDrawRectCalled_ = true; }

void View::setNeedsDisplay() {
    needsDisplayFlag_ = true;
    CommitLoop::shared().setNeedsCommit();
}

bool View::drawLayer_inContext(Layer&, gfx::Context&) { return false; }

void View::displayNow() {
    // Cleared before drawing, so a setNeedsDisplay made inside drawRect stays pending for another
    // pass.
    needsDisplayFlag_ = false;
    if (!drawsContent_) return;
    gfx::Size size = bounds().size;
    // With no area there is nothing to draw into, and the old contents are dropped so they do not
    // linger.
    if (!(size.width > 0 && size.height > 0)) {
        layer_->setContents(nullptr);
        return;
    }
    gfx::AppearanceScope appearance(traitCollection().appearance());
    gfx::ImageContext ctx(size, isOpaque(), contentScale_);
    baseDrawRectCalled_ = false;
    drawRect(bounds());
    // The base drawRect raises this flag, which is how a view without drawing of its own is found
    // out: its image is discarded and later passes return early. An override that calls the base
    // is treated the same way.
    if (baseDrawRectCalled_) {
        drawsContent_ = false;  // drawRect is not overridden: no content of its own
        return;
    }
    layer_->setContents(ctx.image());
}

// --- layout

void View::setNeedsLayout() {
    needsLayout_ = true;
    CommitLoop::shared().setNeedsCommit();
}

void View::layoutIfNeeded() {
    // The constraint engine gives the views their frames before they lay out their subviews.
    if (needsLayout_ || !superview_.lock()) LayoutEngine::updateLayoutIfNeeded(*this);
    if (needsLayout_) {
        // Cleared first, so a request made during layoutSubviews survives for the next pass.
        needsLayout_ = false;
        // The controller whose view this is hears of the pass around it.
        auto controller = std::dynamic_pointer_cast<ViewController>(nextOverride_.lock());
        // The next responder can be a controller that has a different view, and that one must not
        // hear of this pass.
        if (controller && controller->viewIfLoaded().get() != this) controller.reset();
        if (controller) controller->viewWillLayoutSubviews();
        layoutSubviews();
        if (controller) controller->viewDidLayoutSubviews();
    }
    // Subviews are visited even if this view was up to date, since one deeper down may have been
    // marked alone.
    for (const auto& s : std::vector<ViewRef>(subviews_)) s->layoutIfNeeded();
}

void View::sizeToFit() {
    gfx::Size s = sizeThatFits(bounds().size);
    gfx::Rect f = frame();
    setFrame(gfx::Rect(f.origin, s));
}

void View::layoutAndDisplaySubtree() {
    layoutIfNeeded();
    // Starts only after the whole subtree is laid out, because the drawing images take their size
    // from the final bounds.
    std::function<void(View&)> display = [&](View& v) {
        if (v.needsDisplayFlag_) v.displayNow();
        for (const auto& s : std::vector<ViewRef>(v.subviews_)) display(*s);
        // The mask view is not among the subviews, so the loop above does not reach it.
        if (v.maskView_) display(*v.maskView_);
    };
    display(*this);
}

gfx::EdgeInsets View::safeAreaInsets() const {
    auto w = window();
    if (!w) return {};
    gfx::EdgeInsets wi = w->windowSafeAreaInsets();
    gfx::Rect r = convertRect_toView(bounds(), nullptr);
    gfx::Rect wb = w->bounds();
    // Each side keeps only the part of the window's inset that overlaps the view. With a top inset
    // of 50, a view starting 20 below the window's top gets 30, and one starting at 60 gets 0.
    return gfx::EdgeInsets(std::max(0.0, wi.top - (r.minY() - wb.minY())), std::max(0.0, wi.left - (r.minX() - wb.minX())),
                           std::max(0.0, wi.bottom - (wb.maxY() - r.maxY())), std::max(0.0, wi.right - (wb.maxX() - r.maxX())));
}

// --- traits

TraitCollection View::traitCollection() const {
    TraitCollection t;
    UserInterfaceStyle style = UserInterfaceStyle::Unspecified;
    // The nearest view with an explicit style wins, then the window if the topmost view is not
    // itself the window, then the system's setting.
    for (const View* v = this; v && style == UserInterfaceStyle::Unspecified; v = v->superview_.lock().get()) {
        style = v->overrideStyle_;
        if (style == UserInterfaceStyle::Unspecified && !v->superview_.lock()) {
            if (auto w = v->window_.lock(); w && w.get() != v) style = w->overrideStyle_;
        }
    }
    if (style == UserInterfaceStyle::Unspecified) style = Application::systemUserInterfaceStyle();
    t.userInterfaceStyle = style;
    t.userInterfaceIdiom = Device::currentDevice().userInterfaceIdiom();
    t.displayScale = Screen::mainScreen().scale();
    bool phone = t.userInterfaceIdiom == UserInterfaceIdiom::Phone;
    bool landscape = Screen::mainScreen().bounds().size.width > Screen::mainScreen().bounds().size.height;
    // On a phone the width is always compact and the height only in landscape: a screen of 844 by
    // 390 is compact both ways. Other devices are regular in both.
    t.horizontalSizeClass = phone ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    t.verticalSizeClass = phone && landscape ? UserInterfaceSizeClass::Compact : UserInterfaceSizeClass::Regular;
    return t;
}

void View::setOverrideUserInterfaceStyle(UserInterfaceStyle s) {
    if (s == overrideStyle_) return;
    overrideStyle_ = s;
    updateTraitsRecursive();
}

void View::setLayerBorderColor(std::optional<gfx::Color> c) {
    // Keeps the unresolved colour for reapplyLayerColors, as the layer is given only a resolved
    // one.
    layerBorderColor_ = std::move(c);
    if (layerBorderColor_) layer_->setBorderColor(layerBorderColor_->resolved(traitCollection().appearance()));
}

void View::setLayerShadowColor(std::optional<gfx::Color> c) {
    layerShadowColor_ = std::move(c);
    if (layerShadowColor_) layer_->setShadowColor(layerShadowColor_->resolved(traitCollection().appearance()));
}

void View::reapplyLayerColors() {
    if (!layerBorderColor_ && !layerShadowColor_) return;
    const gfx::Appearance a = traitCollection().appearance();
    if (layerBorderColor_) layer_->setBorderColor(layerBorderColor_->resolved(a));
    if (layerShadowColor_) layer_->setShadowColor(layerShadowColor_->resolved(a));
}

void View::updateTraitsRecursive() {
    TraitCollection now = traitCollection();
    if (!(now == lastTraits_)) {
        TraitCollection previous = lastTraits_;
        // Stored before the callbacks, so an update started from traitCollectionDidChange finds no
        // difference here and does not repeat it.
        lastTraits_ = now;
        setBackgroundColor(backgroundColor_);  // re-resolves a dynamic colour
        if (drawsContent_) setNeedsDisplay();
        traitCollectionDidChange(previous);
        reapplyLayerColors();
    }
    // Goes on even when this view's traits did not change, because a subview that has just moved
    // in may still hold old ones.
    for (const auto& s : std::vector<ViewRef>(subviews_)) s->updateTraitsRecursive();
}

// --- hit testing and conversion

gfx::AffineTransform View::toSuperview() const {
    // Moves the anchor point to the origin, applies the layer's transform there, then moves it to
    // position. With bounds (0, 0, 100, 40), a centred anchor and position (60, 40), the point (0,
    // 0) goes to (-50, -20) and then to (10, 20). A bounds origin of (0, 30) shifts the content up
    // by 30.
    const auto& m = layer_->model();
    gfx::Point o = m.bounds.origin;
    gfx::Size s = m.bounds.size;
    gfx::AffineTransform t = gfx::AffineTransform::translation(-o.x - m.anchorPoint.x * s.width,
                                                               -o.y - m.anchorPoint.y * s.height);
    t = gfx::concat(t, m.transform.affine());
    return gfx::concat(t, gfx::AffineTransform::translation(m.position.x, m.position.y));
}

gfx::AffineTransform View::toRoot(const View** root) const {
    // Chains the steps up to the topmost view and reports which view that is. The root's own
    // transform is left out, so results are in the root's coordinates.
    gfx::AffineTransform t;
    const View* v = this;
    for (;;) {
        auto sup = v->superview_.lock();
        if (!sup) break;
        t = gfx::concat(t, v->toSuperview());
        v = sup.get();
    }
    *root = v;
    return t;
}

// Goes up to the root and back down into the target; a null target stops at the root. The two
// roots are not compared, so the result only has meaning when both views share one.
gfx::Point View::convertPoint_toView(gfx::Point p, const View* view) const {
    const View* root = nullptr;
    gfx::Point q = toRoot(&root).apply(p);
    if (!view) return q;
    const View* otherRoot = nullptr;
    gfx::AffineTransform o = view->toRoot(&otherRoot);
    return o.inverted().apply(q);
}

gfx::Point View::convertPoint_fromView(gfx::Point p, const View* view) const {
    const View* root = nullptr;
    // With no source view the point is taken to be in root coordinates already.
    gfx::Point q = view ? view->toRoot(&root).apply(p) : p;
    const View* myRoot = nullptr;
    return toRoot(&myRoot).inverted().apply(q);
}

gfx::Rect View::convertRect_toView(const gfx::Rect& r0, const View* view) const {
    gfx::Rect r = r0.standardized();
    // All four corners are converted and their bounding box returned, since rotation can make any
    // of them the extreme. A 100 by 100 square turned by 45 degrees gives a box about 141 wide.
    gfx::Point c[4] = {r.origin, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& p : c) {
        gfx::Point q = convertPoint_toView(p, view);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

gfx::Rect View::convertRect_fromView(const gfx::Rect& r0, const View* view) const {
    gfx::Rect r = r0.standardized();
    gfx::Point c[4] = {r.origin, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (auto& p : c) {
        gfx::Point q = convertPoint_fromView(p, view);
        x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
    }
    return gfx::Rect(x0, y0, x1 - x0, y1 - y0);
}

bool View::pointInside_withEvent(gfx::Point p, Event*) { return bounds().contains(p); }

ViewRef View::hitTest_withEvent(gfx::Point p, Event* event) {
    if (!userInteraction_ || isHidden() || alpha() <= 0.01 || isAnimatingWithoutInteraction()) return nullptr;
    // Checked before the subviews, so a part of a subview that sticks out of this view's bounds
    // cannot be hit.
    if (!pointInside_withEvent(p, event)) return nullptr;
    // A copy, because overridden hit tests may change the tree. It is walked from the end so the
    // front-most subview gets the first chance.
    auto subs = subviews_;
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        gfx::Point q = (*it)->toSuperview().inverted().apply(p);
        if (auto hit = (*it)->hitTest_withEvent(q, event)) return hit;
    }
    return std::static_pointer_cast<View>(shared_from_this());
}

// --- recognisers

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    // A recogniser serves one view at a time, so it leaves its old view first. Adding it again to
    // the same view changes nothing.
    if (auto old = g->view(); old && old.get() != this) old->removeGestureRecognizer(g.get());
    if (std::find(recognizers_.begin(), recognizers_.end(), g) != recognizers_.end()) return;
    recognizers_.push_back(g);
    g->attachToView(std::static_pointer_cast<View>(shared_from_this()));
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it = std::find_if(recognizers_.begin(), recognizers_.end(), [g](const auto& x) { return x.get() == g; });
    if (it == recognizers_.end()) return;
    auto keep = *it;
    recognizers_.erase(it);
    // The arena is told while the recogniser is still attached, so it can still reach the view.
    if (keep->arena) keep->arena->recognizerRemoved(*keep);
    keep->attachToView(nullptr);
}

std::shared_ptr<Responder> View::nextResponder() const {
    // The override, such as the controller that layoutIfNeeded looks for, comes before the
    // superview; null ends the chain.
    if (auto o = nextOverride_.lock()) return o;
    if (auto s = superview()) return s;
    return nullptr;
}

// --- snapshots

bool View::drawViewHierarchyInRect_afterScreenUpdates(const gfx::Rect& rect, bool afterUpdates) {
    gfx::Context* ctx = gfx::currentContext();
    // Needs a current drawing context to draw into; without one it returns false before taking a
    // snapshot.
    if (!ctx) return false;
    auto image = snapshotImage(afterUpdates);
    if (!image) return false;
    image->drawInRect(*ctx, rect);
    return true;
}

gfx::ImageRef View::snapshotImage(bool afterUpdates) {
    // Brings the subtree's layout and contents up to date first; otherwise the image shows
    // whatever was last drawn.
    if (afterUpdates) layoutAndDisplaySubtree();
    auto& renderer = snapshotRenderer();
    if (!renderer) {
        core::logTagged("UI", "snapshot: no renderer (no GL context)");
        return nullptr;
    }
    // Rendered at this view's own content scale, which can differ from the screen's after
    // setContentScaleFactor.
    return renderer(*this, contentScale_);
}

}  // namespace ui
