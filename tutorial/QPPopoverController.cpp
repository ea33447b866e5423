/*
 * Shows a content controller's view inside an arrowed popover, laid over the first subview of the
 * application's first window. The factory builds the view tree and the observers, and has to run
 * before presenting. Presenting stores an anchor or a point, attaches the view, lets layoutPopover
 * compute the placement, fades in and posts a notification that other controllers pass to their
 * delegates. An orientation change repeats the layout while a parent is set; dismissal detaches
 * the view, tells the delegate and forgets the parent.
 */
#include "tutorial/QPPopoverController.h"

#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "uikit/OstrelOrientationManager.h"

// Posted with the presenting controller as its object. The sender observes it too, so
// newPopoverPresented has to filter out its own.
const char* const kQPNewPopoverPresented = "QPNewPopoverPresented";

namespace {
// Any idiom other than Pad counts as a phone here.
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad; }

// The controller's full-window view: it takes no touch of its own, so that touches outside
// the popover reach the views below.
class PopoverRootView : public ui::View {
    OSTREL_CLASS(PopoverRootView, ui::View)
public:
    ui::ViewRef hitTest_withEvent(gfx::Point p, ui::Event* event) override {
        auto hit = View::hitTest_withEvent(p, event);
        // Only a hit on this view itself becomes null; a hit on a descendant, such as the touch
        // layer, is returned unchanged.
        return hit.get() == this ? nullptr : hit;
    }
};
}  // namespace

QPPopoverController::QPPopoverController() = default;

QPPopoverController::~QPPopoverController() {
    ui::Device::currentDevice().endGeneratingDeviceOrientationNotifications();
    // The content controller can outlive this one, so its title observer has to be taken off
    // explicitly.
    if (viewController_ && titleObserver_) viewController_->removeTitleObserver(titleObserver_);
    for (const auto& t : observers_) core::NotificationCenter::defaultCenter().removeObserver(t.get());
    core::log("QPPopoverController dealloc");
}

void QPPopoverController::loadView() {
    auto v = core::make<PopoverRootView>();
    // A provisional frame: layoutPopover later stretches the view over the whole parent.
    v->setFrame(gfx::Rect(0, 0, contentSize_.width, contentSize_.height));
    v->setBackgroundColor(std::nullopt);
    setView(v);
}

// Builds the nesting root view, touch layer, popover, content view. Presenting and layout use
// touchView_ and contentView_ without a null check, so a controller must come from here. A null
// content is accepted and leaves the popover without a content view or title observer.
QPPopoverControllerRef QPPopoverController::initWithViewController_delegate(
    const ui::ViewControllerRef& content, const std::shared_ptr<QPPopoverControllerDelegate>& delegate) {
    auto self = core::make<QPPopoverController>();
    self->viewController_ = content;
    self->delegate_ = delegate;
    self->alpha_ = 1.0;
    self->arrowDirection_ = QPPopoverArrowDirectionAny;
    // Loading the view starts the observations.
    auto view = self->view();
    ui::Device::currentDevice().beginGeneratingDeviceOrientationNotifications();
    // These observers are removed only in the destructor. A strong capture would keep the
    // controller alive through its own callbacks, and the destructor would never run.
    std::weak_ptr<QPPopoverController> weak = self;
    auto& centre = core::NotificationCenter::defaultCenter();
    self->observers_.push_back(centre.addObserverForName(kOstrelOrientationManagerOrientationDidChange, nullptr,
                                                         [weak](const core::Notification&) {
                                                             if (auto s = weak.lock()) s->orientationDidChange();
                                                         }));
    self->observers_.push_back(centre.addObserverForName(kQPNewPopoverPresented, nullptr,
                                                         [weak](const core::Notification& n) {
                                                             if (auto s = weak.lock()) s->newPopoverPresented(n);
                                                         }));
    self->deviceOrientation_ = int64_t(ui::Device::currentDevice().orientation());

    view->setUserInteractionEnabled(true);
    self->border_ = true;
    auto touch = core::make<ui::TouchOverlayView>();
    touch->setFrame(view->bounds());
    touch->setBackgroundColor(gfx::Color::clear());
    touch->setClipsToBounds(false);
    touch->insideAction = [weak] {
        if (auto s = weak.lock()) s->dismissPopoverAnimated(true);
    };
    view->addSubview(touch);
    self->touchView_ = touch;

    self->contentSize_ = gfx::Size(150, 70);
    auto popover = core::make<ui::ArrowPopoverView>();
    popover->setFrame(gfx::Rect(0, 0, 150, 70));
    touch->addSubview(popover);
    if (content) {
        auto contentView = content->view();
        contentView->setClipsToBounds(false);
        popover->setContentView(contentView);
        popover->setTitle(content->title());
        // Later title changes of the content reach the popover through this observer. The weak
        // capture keeps the content controller from owning the popover that shows its view.
        std::weak_ptr<ui::ArrowPopoverView> weakPopover = popover;
        self->titleObserver_ = content->addTitleObserver([weakPopover](ui::ViewController& vc) {
            if (auto p = weakPopover.lock()) p->setTitle(vc.title());
        });
    }
    view->setClipsToBounds(false);
    popover->setClipsToBounds(false);
    self->contentView_ = popover;

    // Both setters forward to contentView_ only once it is set, so they come after the assignment
    // above. The border ends up off, which makes presentPopoverFromPoint take its borderless
    // branch unless a caller turns it on.
    self->setTint(0);
    self->setBorder(false);
    return self;
}

void QPPopoverController::setContentSize(gfx::Size s) { contentSize_ = s; }

void QPPopoverController::setAlpha(double a) {
    alpha_ = a;
    // Does not load the view just to set this; the stored value is also the level the presenting
    // fade ends at.
    if (isViewLoaded()) view()->setAlpha(a);
}

void QPPopoverController::setTint(int32_t t) {
    tint_ = t;
    if (contentView_) contentView_->setTint(t);
}

void QPPopoverController::setBorder(bool b) {
    border_ = b;
    if (contentView_) contentView_->setBorder(b);
}

void QPPopoverController::setShadowsHidden(bool hidden) {
    shadowsHidden_ = hidden;
    if (!contentView_) return;
    auto& layer = *contentView_->layer();
    if (hidden) {
        layer.setShadowOpacity(0);
        layer.setShadowRadius(0);
        layer.setShadowOffset(gfx::Size(0, 0));
        // The colour has to be saved before clear replaces it, because the other branch restores
        // it from here. Showing shadows with nothing saved leaves the layer's colour as it is.
        shadowColor_ = layer.shadowColor();
        layer.setShadowColor(gfx::Color::clear());
    } else {
        layer.setShadowOpacity(0.4);
        layer.setShadowRadius(5);
        layer.setShadowOffset(gfx::Size(0, 0));
        if (shadowColor_) layer.setShadowColor(*shadowColor_);
        shadowColor_.reset();
    }
}

// The requested orientation is ignored: a Pad allows them all, a phone none.
bool QPPopoverController::shouldAutorotateToInterfaceOrientation(int64_t) const { return !isPhone(); }

// ---- presenting ---------------------------------------------------------------------------

void QPPopoverController::presentPopoverFromView(const ui::ViewRef& anchor) {
    fromView_ = anchor;
    if (!anchor) return;
    // A first arrow point from the anchor's frame; the layout recomputes it from the anchor.
    gfx::Rect f = anchor->frame();
    gfx::Point p;
    // For an anchor at (100, 200) sized 80 by 40, Down gives (125, 200), Left (150, 220), Right
    // (100, 220) and the default (125, 240).
    switch (contentView_->arrowDirection()) {
        case QPPopoverArrowDirectionDown: p = {f.origin.x + 25, f.origin.y}; break;
        case QPPopoverArrowDirectionLeft: p = {f.origin.x + 50, f.origin.y + f.size.height / 2}; break;
        case QPPopoverArrowDirectionRight: p = {f.origin.x, f.origin.y + f.size.height / 2}; break;
        default: p = {f.origin.x + 25, f.origin.y + f.size.height}; break;
    }
    presentPopoverFromPoint(p);
}

void QPPopoverController::presentPopoverFromPoint(gfx::Point p) {
    auto self = std::static_pointer_cast<QPPopoverController>(shared_from_this());
    origin_ = p;
    // Without a border the title is blanked on the content controller itself, not only on the
    // popover.
    if (!border_ && viewController_) {
        viewController_->setTitle("");
        contentView_->setTitle("");
        viewController_->view()->setClipsToBounds(true);
    }
    auto v = view();
    // Detaching first lets a popover that is already on screen be presented again.
    v->removeFromSuperview();
    auto windows = ui::Application::sharedApplication().windows();
    if (windows.empty()) {
        // With no window the request ends as a dismissal, and no presentation is announced.
        dismissPopoverAnimated(false);
        return;
    }
    window_ = windows.front();
    if (!windows.front()->subviews().empty()) {
        auto parent = windows.front()->subviews().front();
        parentView_ = parent;
        parent->addSubview(v);
        // The content controller is sent its appearance call by hand, and only when a parent was
        // found.
        if (viewController_) viewController_->viewDidAppear(true);
    }
    // Layout comes before the fade, so the popover appears in its final place instead of moving
    // there.
    layoutPopover();
    v->setAlpha(0);
    double target = alpha_;
    ui::View::animateWithDuration_animations(0.2, [v, target] { v->setAlpha(target); });
    core::NotificationCenter::defaultCenter().post(kQPNewPopoverPresented, self);
}

void QPPopoverController::layoutPopover() {
    auto parent = parentView();
    auto v = view();
    gfx::Size parentSize = parent ? parent->bounds().size : gfx::Size();
    // The view takes its full size first, because the conversions below are relative to it.
    v->setFrame(gfx::Rect(0, 0, parentSize.width, parentSize.height));
    touchView_->setFrame(v->bounds());

    QPPopoverPlacementInput in;
    if (fromView_) {
        auto super = fromView_->superview();
        gfx::Rect f = fromView_->frame();
        // The anchor's frame is in its superview's coordinates: if that superview sits at (20, 0)
        // in this view, an origin of (100, 200) becomes (120, 200). Only the origin is converted;
        // the size is taken over as it is.
        gfx::Point o = super ? super->convertPoint_toView(f.origin, v.get()) : f.origin;
        in.anchor = gfx::Rect(o.x, o.y, f.size.width, f.size.height);
    }
    in.origin = origin_;
    in.parent = parentSize;
    in.content = contentSize_;
    in.requestedArrow = arrowDirection_;
    int64_t o = OstrelOrientationManager::sharedManager()->currentOrientation();
    in.sideBySide = (o == 3 || o == 4) && isPhone();
    // The desktop window has no status bar over the app.
    in.statusBarShown = false;
    placement_ = placeQPPopover(in);

    contentView_->setArrowDirection(placement_.arrow);
    contentView_->setFrame(placement_.frame);
    origin_ = placement_.origin;
    // Converted after the popover's frame is set, since the result depends on it: a frame starting
    // at (60, 240) and an origin of (125, 240) put the arrow at (65, 0) inside the popover.
    contentView_->setArrowPoint(contentView_->convertPoint_fromView(origin_, v.get()));
    contentView_->setNeedsLayout();
    contentView_->setNeedsDisplay();
    touchView_->setNeedsDisplay();
}

void QPPopoverController::orientationDidChange() {
    deviceOrientation_ = int64_t(ui::Device::currentDevice().orientation());
    // Without a parent there is nothing to lay out; only the stored orientation is updated.
    if (!parentView()) return;
    auto self = std::static_pointer_cast<QPPopoverController>(shared_from_this());
    ui::View::animateWithDuration_animations(0.2, [self] {
        self->layoutPopover();
        // Forces the pending layout inside the animation block, so that the popover's inner views
        // move along with its frame.
        self->contentView_->layoutIfNeeded();
    });
}

void QPPopoverController::newPopoverPresented(const core::Notification& n) {
    auto other = std::dynamic_pointer_cast<QPPopoverController>(n.object());
    if (!other || other.get() == this) return;
    // This controller never dismisses itself here: its own delegate is handed the new popover
    // first and this one second, and decides.
    if (auto d = delegate()) d->presentedNewPopoverController_shouldDismissVisiblePopover(*other, *this);
}

// ---- dismissing ---------------------------------------------------------------------------

void QPPopoverController::dismissPopoverAnimated_completion(bool animated, std::function<void()> completion) {
    auto self = std::static_pointer_cast<QPPopoverController>(shared_from_this());
    if (!animated) {
        dismissPopover();
        if (completion) completion();
        return;
    }
    auto v = view();
    // The captured self keeps the controller alive until the fade ends. In both paths the
    // completion runs after the delegate has been told.
    ui::View::animateWithDuration_animations_completion(
        0.2, [v] { v->setAlpha(0); },
        [self, completion = std::move(completion)](bool) {
            self->dismissPopover();
            if (completion) completion();
        });
}

void QPPopoverController::dismissPopover() {
    // Kept alive through the delegate's call, which may drop the last reference.
    auto self = std::static_pointer_cast<QPPopoverController>(shared_from_this());
    if (isViewLoaded()) view()->removeFromSuperview();
    // The delegate is told before the window and parent are reset, so it can still read them
    // during the call. It is told even if the view was never attached.
    if (auto d = delegate()) d->popoverControllerDidDismissPopover(*this);
    window_.reset();
    parentView_.reset();
}
