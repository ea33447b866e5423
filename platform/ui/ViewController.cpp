/*
 * Drives view controllers from first view load to removal: it loads views on demand, relays
 * appearance changes to children, presents and dismisses controllers, resizes the window's tree,
 * and runs the navigation stack and popover placement. Showing and hiding come in two halves:
 * beginAppearance sends the will- calls, an animation or custom animator runs, and its completion
 * calls endAppearance for the did- calls. Presenter and presented controller are linked through
 * presented_ and presenting_, which stay set until the dismissal ends. Both halves must be reached
 * for each change, since appearance_ decides which callback comes next.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kTransition = 0.3;

// For these styles the presenter gets its own disappear and appear calls. For the others it stays
// visible behind the presented view and hears nothing. Presenting and dismissing both ask here, so
// the calls pair up.
bool hidesPresenter(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::FullScreen || s == ModalPresentationStyle::CurrentContext;
}

// These styles are shown inside the view of the nearest controller that defines a context, instead
// of in the window.
bool coversContext(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::CurrentContext || s == ModalPresentationStyle::OverCurrentContext;
}

// Automatic counts as a sheet: it gets the dimming view, and in presentedFrame the same default
// size as PageSheet.
bool isSheet(ModalPresentationStyle s) {
    return s == ModalPresentationStyle::FormSheet || s == ModalPresentationStyle::PageSheet ||
           s == ModalPresentationStyle::Automatic;
}

// A view that turns a tap into a call (the dimming view behind sheets and popovers).
class TapCatcher : public View {
    OSTREL_CLASS(TapCatcher, View)
public:
    std::function<void()> onTap;
    // None of the four handlers calls the base version, so the dimming view keeps the touch to
    // itself. Behind a sheet onTap is left empty and a tap does nothing.
    void touchesBegan_withEvent(const TouchSet&, Event*) override {}
    void touchesMoved_withEvent(const TouchSet&, Event*) override {}
    void touchesCancelled_withEvent(const TouchSet&, Event*) override {}
    void touchesEnded_withEvent(const TouchSet&, Event*) override {
        // Called through a copy, because the callback may lead to this view being removed and
        // released while it still runs.
        if (auto f = onTap) f();
    }
};
}  // namespace

// The context a custom animator drives.
class TransitionContext : public ViewControllerContextTransitioning {
public:
    ViewRef container;
    ViewControllerRef from, to;
    bool animated = false;
    // A transition counts as carried out when didComplete is true and this is false, so cancelling
    // wins even if the animator then reports success.
    bool cancelled = false;
    bool completed = false;
    // The callbacks set below capture a shared pointer to this same context. That keeps it alive
    // while the animator, which is handed a plain reference, is still working.
    std::function<void(bool)> onComplete;

    ViewRef containerView() const override { return container; }
    ViewControllerRef viewControllerForKey(const std::string& key) const override {
        if (key == TransitionContextFromViewControllerKey) return from;
        if (key == TransitionContextToViewControllerKey) return to;
        return nullptr;
    }
    // Goes through view(), so asking for the view of a controller that has not loaded it yet loads
    // it.
    ViewRef viewForKey(const std::string& key) const override {
        auto vc = viewControllerForKey(key);
        return vc ? vc->view() : nullptr;
    }
    bool isAnimated() const override { return animated; }
    bool transitionWasCancelled() const override { return cancelled; }
    void cancelInteractiveTransition() override { cancelled = true; }
    void completeTransition(bool didComplete) override {
        // An animator may report the end twice; the second report is dropped so the completion
        // runs once.
        if (completed) return;
        completed = true;
        // Moved to a local so that the context's hold on itself ends with this call, while the
        // callback and what it captured last until it returns.
        if (auto f = std::move(onComplete)) f(didComplete);
    }
};

// The view of a navigation controller: lays out the bar and the top view when it changes size.
class NavigationContainerView : public View {
    OSTREL_CLASS(NavigationContainerView, View)
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
};

// --- coordinator

void TransitionCoordinator::animateAlongsideTransition_completion(Block animation, Block completion) {
    // Empty blocks are left out here, so the run functions can call what they find without testing
    // it.
    if (animation) animations_.push_back(std::move(animation));
    if (completion) completions_.push_back(std::move(completion));
}

void TransitionCoordinator::runAnimations() {
    // Runs over a copy: a block may register another one without upsetting the loop. Such a late
    // block is not part of this pass.
    for (auto& a : std::vector(animations_)) a(*this);
}

void TransitionCoordinator::runCompletions() {
    for (auto& c : std::vector(completions_)) c(*this);
}

// --- view

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

void ViewController::setTitle(std::string t) {
    title_ = std::move(t);
    // Only an item that exists is updated. One created later takes title_ in navigationItem().
    if (navigationItem_) navigationItem_->setTitle(title_);
    // A copy: an observer may remove itself.
    auto observers = titleObservers_;
    for (auto& [token, fn] : observers) fn(*this);
}

// Tokens come from a counter that only goes up, so an old token does not hit a newer observer. The
// caller keeps the token for removeTitleObserver.
int ViewController::addTitleObserver(std::function<void(ViewController&)> fn) {
    int token = nextTitleObserver_++;
    titleObservers_.emplace_back(token, std::move(fn));
    return token;
}

void ViewController::removeTitleObserver(int token) {
    std::erase_if(titleObservers_, [token](const auto& e) { return e.first == token; });
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
    if (!navigationItem_) {
        navigationItem_ = core::make<NavigationItem>();
        navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

void ViewController::initWithCoder(Coder&) {}

// Loads the view on first use. While loadView runs, loadingView_ makes a nested call return view_
// as it stands, possibly null, instead of starting a second load.
ViewRef ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        // Holds the controller through the load, whose callbacks could drop other references. It
        // also means the controller must already be owned by a shared pointer.
        auto keep = shared_from_this();
        loadView();
        // A last resort when loadView sets nothing; the lines below use view_ without a check.
        if (!view_) setView(View::withFrame(gfx::Rect(0, 0, 320, 480)));
        loadingView_ = false;
        // A style chosen before the view existed was only remembered, and is applied now so
        // viewDidLoad already sees it. The loading flag is down by then too, so viewDidLoad can
        // call view() freely.
        if (overrideStyle_) view_->setOverrideUserInterfaceStyle(*overrideStyle_);
        viewDidLoad();
    }
    return view_;
}

// The outgoing view stops naming this controller as its next responder before the new one takes
// over. Because of shared_from_this, a view can't be set from a constructor.
void ViewController::setView(ViewRef v) {
    if (view_) view_->setNextResponderOverride({});
    view_ = std::move(v);
    if (view_) view_->setNextResponderOverride(std::static_pointer_cast<Responder>(shared_from_this()));
}

void ViewController::loadView() {
    if (!nibName_.empty()) {
        // The layout may assign view_ itself through its owner. If it does not, the first
        // top-level object that is a View is taken.
        auto top = LayoutRegistry::instantiateLayout_withOwner(nibName_, shared_from_this());
        if (!view_)
            for (const auto& o : top)
                if (auto v = std::dynamic_pointer_cast<View>(o)) {
                    setView(v);
                    break;
                }
        if (!view_) core::logTagged("UI", "the layout \"%s\" gave %s no view", nibName_.c_str(), className().c_str());
    }
    if (!view_) {
        // With no view from a layout, a plain one is made at the size of the key window, or 320 by
        // 480 when there is none.
        gfx::Rect frame(0, 0, 320, 480);
        if (auto w = Application::sharedApplication().keyWindow()) frame = w->bounds();
        setView(View::withFrame(frame));
    }
}

void ViewController::setOverrideUserInterfaceStyle(UserInterfaceStyle s) {
    overrideStyle_ = s;
    if (view_) view_->setOverrideUserInterfaceStyle(s);
}

// --- appearance

void ViewController::beginAppearance(bool appearing, bool animated) {
    // appearance_ is 1 while appearing, 2 once appeared, 3 while disappearing and 4 once gone. A
    // repeated call in the same direction returns early, so neither this controller nor its
    // children hear it twice.
    if (appearing) {
        if (appearance_ == 1 || appearance_ == 2) return;
        appearance_ = 1;
        viewWillAppear(animated);
    } else {
        // A controller that is not shown or about to be shown has nothing to leave. One caught at
        // 1 goes straight to 3, and then gets viewDidDisappear without a viewDidAppear.
        if (appearance_ != 1 && appearance_ != 2) return;
        appearance_ = 3;
        viewWillDisappear(animated);
    }
    // The parent hears first, then its children. The list is copied because these callbacks may
    // add or remove children.
    for (const auto& c : std::vector(children_)) c->beginAppearance(appearing, animated);
}

// Closes whichever half is open: 1 becomes 2, 3 becomes 4. In any other state it does nothing, so
// an extra call is harmless. The did- callbacks are told false even after an animated change.
void ViewController::endAppearance() {
    if (appearance_ == 1) {
        appearance_ = 2;
        viewDidAppear(false);
    } else if (appearance_ == 3) {
        appearance_ = 4;
        viewDidDisappear(false);
    } else {
        return;
    }
    for (const auto& c : std::vector(children_)) c->endAppearance();
}

// --- containment

void ViewController::addChildViewController(const ViewControllerRef& child) {
    if (!child || child.get() == this) return;
    if (auto old = child->parentViewController()) {
        if (old.get() == this) return;
        // A child that has another parent leaves it fully first, so it does not stand in two lists
        // at once.
        child->willMoveToParentViewController(nullptr);
        child->removeFromParentViewController();
    }
    // Only the will- call is sent here. The caller sends didMoveToParentViewController once the
    // child is in place, as the navigation controller does below.
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = std::static_pointer_cast<ViewController>(shared_from_this());
}

// The mirror of adding: the did- call with null is sent here, and the caller has to send
// willMoveToParentViewController(nullptr) beforehand.
void ViewController::removeFromParentViewController() {
    auto parent = parentViewController();
    if (!parent) return;
    // The parent's list may hold the last reference, and without this one the erase could destroy
    // the controller in the middle of its own method.
    auto keep = std::static_pointer_cast<ViewController>(shared_from_this());
    std::erase(parent->children_, keep);
    parent_.reset();
    didMoveToParentViewController(nullptr);
}

ViewController* ViewController::rootAncestor() {
    ViewController* v = this;
    while (auto p = v->parentViewController()) v = p.get();
    return v;
}

// Finds the nearest navigation controller above this one. The search starts at the parent, so a
// navigation controller does not find itself.
NavigationController* ViewController::navigationController() const {
    for (auto p = parentViewController(); p; p = p->parentViewController())
        if (auto* n = dynamic_cast<NavigationController*>(p.get())) return n;
    return nullptr;
}

void ViewController::setPreferredContentSize(gfx::Size s) {
    // An unchanged size ends here, which keeps a parent that sets sizes in reply from going round
    // in circles.
    if (s == preferredSize_) return;
    preferredSize_ = s;
    if (auto p = parentViewController()) p->preferredContentSizeDidChangeForChildContentContainer(*this);
    // A presented sheet or popover follows its content's size.
    if (auto presenter = presentingViewController(); presenter && view_ && presentationContainer_ &&
                                                     (isSheet(style_) || style_ == ModalPresentationStyle::Popover))
        view_->setFrame(presenter->presentedFrame(*this, *presentationContainer_));
}

void ViewController::preferredContentSizeDidChangeForChildContentContainer(ViewController&) {}

// --- presentation

std::shared_ptr<PopoverPresentationController> ViewController::popoverPresentationController() {
    // Other styles get null, so code that uses the result directly must have checked the style
    // first.
    if (style_ != ModalPresentationStyle::Popover) return nullptr;
    if (!popover_) popover_ = core::make<PopoverPresentationController>(this);
    return popover_;
}

// Gives the final frame in the container's coordinates. It serves the first presentation, later
// changes of preferred size and window resizing alike. For a popover it also updates the arrow
// direction.
gfx::Rect ViewController::presentedFrame(ViewController& vc, const View& container) const {
    gfx::Rect b = container.bounds();
    ModalPresentationStyle s = vc.modalPresentationStyle();
    if (s == ModalPresentationStyle::Popover) {
        gfx::Size size = vc.preferredContentSize();
        // A width or height that is not positive means that no size was asked for.
        if (size.width <= 0 || size.height <= 0) size = {320, 480};
        return vc.popoverPresentationController()->frameForContentSize_inContainer(size, container);
    }
    if (isSheet(s)) {
        gfx::Size size = vc.preferredContentSize();
        if (size.width <= 0 || size.height <= 0)
            size = s == ModalPresentationStyle::FormSheet ? gfx::Size(540, 620) : gfx::Size(704, b.size.height - 40);
        // Sheets are cut to the container and centred. In a 375 by 812 container the 704 by 772
        // default becomes 375 by 772, placed at 0, 20.
        size = {std::min(size.width, b.size.width), std::min(size.height, b.size.height)};
        return {b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
    }
    return b;
}

// Checks the request, picks a container, links the two controllers, then hands over to a custom
// animator or slides or fades the view in itself. A refused request is logged and its completion
// is not run.
void ViewController::presentViewController_animated_completion(const ViewControllerRef& vc, bool animated,
                                                               std::function<void()> completion) {
    if (!vc) return;
    if (presented_ && presented_->isBeingDismissed() && presented_ != vc) {
        // Presented now it would go with the one leaving (or be refused): it follows it.
        afterDismissal_.push_back(WaitingPresentation{vc, animated, std::move(completion)});
        return;
    }
    if (presented_) {
        core::logTagged("UI", "Attempt to present %s on %s which is already presenting %s", vc->className().c_str(),
                        className().c_str(), presented_->className().c_str());
        return;
    }
    if (vc->presentingViewController() || vc.get() == this) {
        core::logTagged("UI", "Attempt to present %s, which is already presented", vc->className().c_str());
        return;
    }
    // Has to come before the style is read below, since the container depends on it.
    vc->loadViewIfNeeded();  // the view may settle how it is presented
    // The container: the window, or the view of the controller that defines the context.
    ViewRef container;
    // The climb stops at the first controller that defines a context, or at the topmost parent if
    // none does.
    if (coversContext(vc->modalPresentationStyle())) {
        ViewController* ctx = this;
        while (ctx && !ctx->definesContext_ && ctx->parentViewController()) ctx = ctx->parentViewController().get();
        container = ctx->view();
    } else if (auto w = view()->window()) {
        container = w;
    }
    // Nothing has been linked yet, so giving up here leaves both controllers as they were.
    if (!container || !container->window()) {
        core::logTagged("UI", "Attempt to present %s on %s whose view is not in a window", vc->className().c_str(),
                        className().c_str());
        return;
    }
    auto self = std::static_pointer_cast<ViewController>(shared_from_this());
    // The links are set before any appearance callback, so those callbacks can see who presents
    // whom, and a second request made from one of them is refused above.
    presented_ = vc;
    vc->presenting_ = self;
    vc->beingPresented_ = true;
    vc->presentationContainer_ = container;
    ModalPresentationStyle style = vc->modalPresentationStyle();
    // Without a delegate or an animator, Custom falls through to the built-in path, where it fills
    // the container and gets no dimming view.
    if (style == ModalPresentationStyle::Custom)
        if (auto d = vc->transitioningDelegate())
            if (auto animator = d->animationControllerForPresentedController_presentingController_sourceController(*vc, *this, *this)) {
                auto context = std::make_shared<TransitionContext>();
                context->container = container;
                context->from = self;
                context->to = vc;
                context->animated = animated;
                std::weak_ptr<ViewController> weakSelf = self;
                // The presenter is held weakly and the presented controller strongly. If the
                // presenter is gone by the end of the transition, nothing more is done.
                context->onComplete = [weakSelf, vc, animated, completion, context](bool done) {
                    auto s = weakSelf.lock();
                    if (!s) return;
                    if (done && !context->cancelled) {
                        s->finishPresentation(vc, animated, completion);
                        return;
                    }
                    // Cancelled: as before the transition.
                    if (vc->view_) vc->view_->removeFromSuperview();
                    vc->beingPresented_ = false;
                    // viewWillAppear has already been sent, so the controller gets a disappear
                    // pair to balance it: its state goes from 1 to 3 to 4.
                    vc->beginAppearance(false, false);
                    vc->endAppearance();
                    vc->presentationContainer_.reset();
                    vc->presenting_.reset();
                    if (s->presented_ == vc) s->presented_.reset();
                };
                // On this path the animator must put the view into the container and call
                // completeTransition. Until it does, the controller stays marked as being
                // presented.
                vc->beginAppearance(true, animated);
                animator->animateTransition(*context);
                return;
            }
    // The delegate is asked before the frame is worked out, so a source view or rectangle it sets
    // now still counts.
    if (style == ModalPresentationStyle::Popover)
        if (auto d = vc->popoverPresentationController()->delegate()) d->prepareForPopoverPresentation(*vc->popover_);

    if (isSheet(style) || style == ModalPresentationStyle::Popover) {
        // A popover's dimming view is clear but still catches taps outside the popover. A sheet's
        // is darkened and has no tap action.
        auto dim = core::make<TapCatcher>();
        dim->setFrame(container->bounds());
        dim->setBackgroundColor(style == ModalPresentationStyle::Popover ? gfx::Color::clear()
                                                                          : gfx::Color::black().withAlpha(0.4));
        if (style == ModalPresentationStyle::Popover) {
            // Weak, so that the view's callback does not keep the presented controller alive.
            std::weak_ptr<ViewController> weak = vc;
            dim->onTap = [weak] {
                if (auto p = weak.lock())
                    if (p->popover_) p->popover_->dismissFromOutsideTap();
            };
        }
        // Added before the presented view, which therefore lies on top and gets its own touches.
        container->addSubview(dim);
        vc->dimmingView_ = dim;
    }
    ViewRef v = vc->view();
    gfx::Rect finalFrame = presentedFrame(*vc, *container);
    if (style == ModalPresentationStyle::Popover) {
        v->layer()->setCornerRadius(13);
        v->setClipsToBounds(true);
        if (auto bg = vc->popover_->backgroundColor()) v->setBackgroundColor(*bg);
    }
    // The starting position must not be animated itself. In a container 800 high, a covering view
    // starts 800 below its final place; other animated styles start transparent in place.
    View::performWithoutAnimation([&] {
        v->setFrame(finalFrame);
        if (animated && vc->modalTransitionStyle() == ModalTransitionStyle::CoverVertical &&
            style != ModalPresentationStyle::Popover)
            v->setFrame(finalFrame.offsetBy(0, container->bounds().size.height));
        else if (animated)
            v->setAlpha(0);
    });
    container->addSubview(v);
    // Sent once the view is in the container, so viewWillAppear finds it there. The presenter's
    // view is not removed, even for the styles that send it disappear calls.
    vc->beginAppearance(true, animated);
    if (hidesPresenter(style)) beginAppearance(false, animated);

    std::weak_ptr<ViewController> weakSelf = self;
    // The animation block uses this method's locals by reference, so it must run before the call
    // returns. The completion runs later and holds copies.
    View::animateWithDuration_animations_completion(
        animated ? kTransition : 0,
        [&] {
            v->setFrame(finalFrame);
            v->setAlpha(1);
        },
        [weakSelf, vc, animated, completion](bool) {
            if (auto s = weakSelf.lock()) s->finishPresentation(vc, animated, completion);
        });
}

// Common end of built-in and custom presentations. The flag is cleared first and the completion
// comes last, so it finds everything settled and may present or dismiss again.
void ViewController::finishPresentation(const ViewControllerRef& vc, bool, std::function<void()> completion) {
    vc->beingPresented_ = false;
    vc->endAppearance();
    if (hidesPresenter(vc->modalPresentationStyle())) endAppearance();
    if (completion) completion();
}

// End of a custom dismissal; the built-in path does the same work in its own completion. The links
// are cut before viewDidDisappear and the completion, so either may present something new.
void ViewController::finishDismissal(const ViewControllerRef& target, ModalPresentationStyle style,
                                     std::function<void()> completion) {
    if (target->view_) target->view_->removeFromSuperview();
    target->presentationContainer_.reset();
    target->presenting_.reset();
    target->beingDismissed_ = false;
    if (presented_ == target) presented_.reset();
    target->endAppearance();
    if (hidesPresenter(style)) endAppearance();
    if (completion) completion();
    // Comes after the completion, so a controller presented there goes ahead of those waiting.
    presentAfterDismissal();
}

void ViewController::presentAfterDismissal() {
    // One at a time: a completion may have presented something already, and the rest wait
    // for that one's dismissal in turn.
    if (afterDismissal_.empty() || presented_) return;
    // Taken off the queue before it is presented, because presenting runs callbacks that may look
    // at or add to the queue. The oldest request goes first.
    WaitingPresentation next = std::move(afterDismissal_.front());
    afterDismissal_.erase(afterDismissal_.begin());
    presentViewController_animated_completion(next.vc, next.animated, std::move(next.completion));
}

// Clears everything above this controller at once, without animation. It starts from the far end:
// if A presents B and B presents C, calling it on A removes C, then B.
void ViewController::removePresentedNow() {
    if (!presented_) return;
    // Keeps the controller alive after presented_ is reset, as it still has to get its did- call.
    auto vc = presented_;
    vc->removePresentedNow();
    vc->beginAppearance(false, false);
    if (vc->view_) vc->view_->removeFromSuperview();
    if (vc->dimmingView_) vc->dimmingView_->removeFromSuperview();
    vc->dimmingView_.reset();
    vc->presentationContainer_.reset();
    vc->presenting_.reset();
    presented_.reset();
    vc->endAppearance();
}

// Works from either side. If A presents B, calling it on A or on B removes B; if B also presents
// C, calling it on B removes C and leaves B. With nothing to dismiss, it returns without running
// the completion.
void ViewController::dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion) {
    ViewControllerRef target;
    ViewControllerRef presenter;
    if (presented_) {
        target = presented_;
        presenter = std::static_pointer_cast<ViewController>(shared_from_this());
    } else if (auto p = presentingViewController()) {
        target = std::static_pointer_cast<ViewController>(shared_from_this());
        presenter = p;
    } else {
        return;
    }
    // A dismissal already under way is not restarted, and the completion of the second call is not
    // run.
    if (target->beingDismissed_) return;
    // Controllers presented on top of the target go first and at once, so that one view is left to
    // animate.
    target->removePresentedNow();
    target->beingDismissed_ = true;
    // Read once and carried into the completion, so the presenter's will- and did- calls follow
    // the same decision.
    ModalPresentationStyle style = target->modalPresentationStyle();
    target->beginAppearance(false, animated);
    if (hidesPresenter(style)) presenter->beginAppearance(true, animated);
    // Reads the field instead of calling view(), which would load a view just to take it away.
    ViewRef v = target->view_;
    ViewRef container = target->presentationContainer_;
    std::weak_ptr<ViewController> weakPresenter = presenter;
    if (style == ModalPresentationStyle::Custom)
        if (auto d = target->transitioningDelegate())
            if (auto animator = d->animationControllerForDismissedController(*target)) {
                auto context = std::make_shared<TransitionContext>();
                context->container = container;
                context->from = target;
                context->to = presenter;
                context->animated = animated;
                context->onComplete = [weakPresenter, target, style, completion, context, v, container](bool done) {
                    if (done && !context->cancelled) {
                        if (auto p = weakPresenter.lock()) p->finishDismissal(target, style, completion);
                        return;
                    }
                    // Cancelled: the presented controller stays.
                    if (v && container && v->superview() != container) container->addSubview(v);
                    // The controller had been told it would disappear, so it goes from 3 to 1 to 2
                    // and hears that it has appeared again.
                    target->beingDismissed_ = false;
                    target->beginAppearance(true, false);
                    target->endAppearance();
                };
                animator->animateTransition(*context);
                return;
            }
    View::animateWithDuration_animations_completion(
        animated ? kTransition : 0,
        [&] {
            // Without animation nothing is moved or faded; the completion simply removes the view.
            if (!v || !animated) return;
            if (target->modalTransitionStyle() == ModalTransitionStyle::CoverVertical &&
                style != ModalPresentationStyle::Popover && container)
                v->setFrame(v->frame().offsetBy(0, container->bounds().size.height));
            else
                v->setAlpha(0);
        },
        [weakPresenter, target, style, completion](bool) {
            if (target->view_) {
                target->view_->removeFromSuperview();
                // A fade leaves the view transparent, and it would stay so if it were shown again
                // without animation.
                target->view_->setAlpha(1);
            }
            if (target->dimmingView_) target->dimmingView_->removeFromSuperview();
            target->dimmingView_.reset();
            target->presentationContainer_.reset();
            target->presenting_.reset();
            target->beingDismissed_ = false;
            // The presenter may be gone by now. The target is still unlinked, gets its did- call,
            // and the completion still runs.
            auto presenter = weakPresenter.lock();
            if (presenter && presenter->presented_ == target) presenter->presented_.reset();
            target->endAppearance();
            if (presenter && hidesPresenter(style)) presenter->endAppearance();
            if (completion) completion();
            if (presenter) presenter->presentAfterDismissal();
        });
}

// --- size transitions

void ViewController::viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size, TransitionCoordinator& c) {
    // Hands the same size to the children and to the presented controller, so one call on the root
    // travels through the tree. An override that does not call this stops it there.
    for (const auto& child : std::vector(children_)) child->viewWillTransitionToSize_withTransitionCoordinator(size, c);
    if (presented_) presented_->viewWillTransitionToSize_withTransitionCoordinator(size, c);
}

void ViewController::transitionWindowToSize(Window& window, gfx::Size size, double duration,
                                            std::optional<InterfaceOrientation> orientation) {
    auto root = window.rootViewController();
    TransitionCoordinator coordinator(duration);
    InterfaceOrientation previous = Screen::mainScreen().interfaceOrientation();
    // The chain of root and presented controllers is fixed now. One presented during the
    // transition is left out, and those that got the first rotation call also get the last.
    std::vector<ViewControllerRef> chain;
    for (auto vc = root; vc; vc = vc->presentedViewController()) chain.push_back(vc);
    if (orientation)
        for (const auto& vc : chain) vc->willRotateToInterfaceOrientation_duration(*orientation, duration);
    // Controllers register their blocks on the coordinator during this call, so it has to come
    // before the animation starts.
    if (root) root->viewWillTransitionToSize_withTransitionCoordinator(size, coordinator);
    // The window must outlive the animation, and the completion holds this reference.
    auto keep = std::static_pointer_cast<Window>(window.shared_from_this());
    View::animateWithDuration_animations_completion(
        duration,
        [&] {
            // The window is resized first because the frames below are worked out from its new
            // bounds.
            window.setFrame(gfx::Rect(window.frame().origin, size));
            for (const auto& vc : chain) {
                if (!vc->view_) continue;
                auto p = vc->presentingViewController();
                // A presented controller is placed again by its style's rules; the root fills the
                // window.
                vc->view_->setFrame(p && vc->presentationContainer_ ? p->presentedFrame(*vc, *vc->presentationContainer_)
                                                                    : window.bounds());
                if (vc->dimmingView_ && vc->presentationContainer_) vc->dimmingView_->setFrame(vc->presentationContainer_->bounds());
            }
            // Laid out before the coordinator's blocks run, so they see subviews at their new
            // sizes.
            window.layoutIfNeeded();
            coordinator.runAnimations();
            if (orientation)
                for (const auto& vc : chain) vc->willAnimateRotationToInterfaceOrientation_duration(*orientation, duration);
        },
        [keep, coordinator, chain, orientation, previous](bool) mutable {
            // This is a copy made before the animations ran, so completions have to be registered
            // during viewWillTransitionToSize to be called here.
            coordinator.runCompletions();
            if (orientation)
                for (const auto& vc : chain) vc->didRotateFromInterfaceOrientation(previous);
        });
}

// --- window root

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
    if (vc == rootViewController_) return;
    // The old root is moved out first, so its disappear callbacks run while the window has no
    // root.
    auto old = std::move(rootViewController_);
    if (old) {
        old->beginAppearance(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->endAppearance();
    }
    rootViewController_ = std::move(vc);
    if (!rootViewController_) return;
    ViewRef v = rootViewController_->view();
    v->setFrame(bounds());
    // Index 0 puts the root's view beneath what is already in the window, such as presented views.
    insertSubview_atIndex(v, 0);
    rootViewController_->beginAppearance(true, false);
    rootViewController_->endAppearance();
}

// --- navigation

std::shared_ptr<NavigationController> NavigationController::withRootViewController(const ViewControllerRef& root) {
    auto n = core::make<NavigationController>();
    if (root) {
        // The root is added before the navigation view is loaded; viewDidLoad puts it on screen
        // later.
        n->addChildViewController(root);
        root->didMoveToParentViewController(n.get());
    }
    return n;
}

// The list of children is the stack itself, with its last entry on top.
ViewControllerRef NavigationController::topViewController() const {
    return childViewControllers().empty() ? nullptr : childViewControllers().back();
}

void NavigationController::viewDidLoad() {
    // The container lays out the bar and the top view whenever it changes size.
    auto old = view();
    // Takes the place of the view that loadView made and keeps its frame, because only this class
    // reports its layout passes.
    auto container = core::make<NavigationContainerView>();
    container->setFrame(old->frame());
    container->setBackgroundColor(gfx::Color::white());
    // The controller owns the view and the view owns the callback, so a strong reference here
    // would keep all of them alive for good.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    container->onLayout = [weak] {
        if (auto n = weak.lock()) n->viewDidLayoutSubviews();
    };
    setView(container);
    // Called for its effect: it creates the bar if needed and attaches it to the new container.
    navigationBar();
    showTop(nullptr, false, true);
}

const std::shared_ptr<NavigationBar>& NavigationController::navigationBar() {
    if (!bar_) {
        bar_ = core::make<NavigationBar>();
        bar_->setHidden(barHidden_);
    }
    // The bar can be asked for before the view is loaded. It is then attached by a later call, and
    // moves along if the view is replaced.
    if (isViewLoaded() && bar_->superview() != view()) view()->addSubview(bar_);
    return bar_;
}

void NavigationController::setNavigationBarHidden_animated(bool hidden, bool) {
    barHidden_ = hidden;
    if (bar_) bar_->setHidden(hidden);
    // A new layout pass brings the scroll inset in line with the bar's state.
    if (isViewLoaded()) viewDidLayoutSubviews();
}

// The content takes the full bounds and runs under the bar, which is why layoutBar adjusts scroll
// insets.
gfx::Rect NavigationController::contentFrame() { return view()->bounds(); }

double NavigationController::barBottom() {
    return barHidden_ || !isViewLoaded() ? 0 : view()->safeAreaInsets().top + NavigationBar::kHeight;
}

void NavigationController::layoutBar() {
    if (!bar_) return;
    const gfx::Rect b = view()->bounds();
    bar_->setFrame({b.origin.x, b.origin.y, b.size.width, view()->safeAreaInsets().top + NavigationBar::kHeight});
    view()->bringSubviewToFront(bar_.get());
    auto top = topViewController();
    bar_->setItem(top ? top->navigationItem() : nullptr);
    // A scroll view under the bar starts below it: its top inset is the bar's height.
    if (top && top->isViewLoaded())
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(top->view())) {
            gfx::EdgeInsets inset = scroll->contentInset();
            const double wanted = barBottom();
            // Skipped when the inset already fits, so repeated layout passes do not disturb
            // scrolling.
            if (inset.top != wanted) {
                // Measured before the inset changes. A list resting at its top is moved to the new
                // top, while one scrolled further keeps its place.
                const bool atTop = scroll->contentOffset().y <= scroll->minimumContentOffset().y;
                inset.top = wanted;
                scroll->setContentInset(inset);
                if (atTop) scroll->setContentOffset(scroll->minimumContentOffset());
            }
        }
}

void NavigationController::viewDidLayoutSubviews() {
    layoutBar();
    // A top view not yet in the container is left alone; showTop gives it a frame when it adds it.
    if (auto top = topViewController(); top && top->isViewLoaded() && top->view()->superview() == view())
        top->view()->setFrame(contentFrame());
}

// Callers change the stack first and then pass the former top. Before the view is loaded this does
// nothing, and viewDidLoad shows the top later.
void NavigationController::showTop(const ViewControllerRef& previous, bool animated, bool forward) {
    if (!isViewLoaded()) return;
    auto top = topViewController();
    ViewRef container = view();
    // If the top did not change, nobody leaves, and beginAppearance ignores the repeated call for
    // a top already shown.
    bool leaving = previous && previous != top && previous->isViewLoaded();
    // will-disappear and will-appear first; the did- pair once the slide is over.
    if (leaving) previous->beginAppearance(false, animated);
    if (!top) {
        if (leaving) {
            previous->view()->removeFromSuperview();
            previous->endAppearance();
        }
        return;
    }
    // Its view is loaded before it hears that it will appear, as everywhere else.
    ViewRef v = top->view();
    top->beginAppearance(true, animated);
    // Gives the bar the new top's item and sets its scroll inset before the slide begins.
    layoutBar();
    gfx::Rect b = contentFrame();
    // At a width of 390, a push brings the new view in from 390 and moves the old one to -130. A
    // pop starts at -390 and moves the old one to 130.
    double shift = forward ? b.size.width : -b.size.width;
    View::performWithoutAnimation([&] { v->setFrame(animated ? b.offsetBy(shift, 0) : b); });
    container->addSubview(v);
    if (bar_) container->bringSubviewToFront(bar_.get());
    ViewRef old = leaving ? previous->view() : nullptr;
    std::weak_ptr<ViewController> weakTop = top;
    std::weak_ptr<ViewController> weakPrevious = leaving ? previous : nullptr;
    View::animateWithDuration_animations_completion(
        animated ? 0.35 : 0,
        [&] {
            v->setFrame(b);
            if (old && animated) old->setFrame(b.offsetBy(-shift / 3, 0));
        },
        [weakTop, weakPrevious, old, b](bool) {
            if (auto p = weakPrevious.lock()) {
                if (old) {
                    old->removeFromSuperview();
                    // The outgoing view was left shifted by a third of the width; it is put back,
                    // without animation, for its next showing.
                    View::performWithoutAnimation([&] { old->setFrame(b); });
                }
                p->endAppearance();
            }
            if (auto t = weakTop.lock()) t->endAppearance();
        });
}

void NavigationController::pushViewController_animated(const ViewControllerRef& vc, bool animated) {
    if (!vc) return;
    auto previous = topViewController();
    addChildViewController(vc);
    showTop(previous, animated, true);
    vc->didMoveToParentViewController(this);
}

ViewControllerRef NavigationController::popViewControllerAnimated(bool animated) {
    // The last controller stays, so popping a stack of one or none returns null.
    if (childViewControllers().size() < 2) return nullptr;
    // Holds the popped controller after the stack lets go of it, for the slide and for the caller.
    auto top = topViewController();
    top->willMoveToParentViewController(nullptr);
    top->removeFromParentViewController();
    showTop(top, animated, false);
    return top;
}

void NavigationController::setViewControllers_animated(std::vector<ViewControllerRef> vcs, bool animated) {
    auto previous = topViewController();
    // Runs over a copy because each removal changes the list of children.
    for (const auto& c : std::vector(childViewControllers())) {
        if (std::find(vcs.begin(), vcs.end(), c) != vcs.end()) continue;
        c->willMoveToParentViewController(nullptr);
        // The former top keeps its view in place for now, since showTop still has to slide it out.
        if (c != previous && c->isViewLoaded()) c->view()->removeFromSuperview();
        c->removeFromParentViewController();
    }
    for (const auto& c : vcs) {
        if (c->parentViewController().get() == this) continue;
        addChildViewController(c);
        c->didMoveToParentViewController(this);
    }
    showTop(previous, animated, true);
}

// --- popovers

gfx::Rect PopoverPresentationController::frameForContentSize_inContainer(gfx::Size size, const View& container) {
    // The popover stays margin points inside the container, and arrow points are left between it
    // and its source.
    constexpr double margin = 10, arrow = 13;
    gfx::Rect area = container.bounds().insetBy(margin, margin);
    // Without a source view the source is the whole area, so each side has a room of -13. The
    // first permitted direction is then taken and its frame moved back inside the area.
    gfx::Rect src = area;
    if (auto sv = sourceView()) {
        gfx::Rect r = sourceRect_.isEmpty() ? sv->bounds() : sourceRect_;
        src = sv->convertRect_toView(r, &container);
    }
    // Besides keeping the popover inside, this keeps the upper limit in the clamps below from
    // falling under the lower one, which std::clamp does not allow.
    size = {std::min(size.width, area.size.width), std::min(size.height, area.size.height)};
    auto clampX = [&](double x) { return std::clamp(x, area.minX(), area.maxX() - size.width); };
    auto clampY = [&](double y) { return std::clamp(y, area.minY(), area.maxY() - size.height); };
    struct Option {
        unsigned direction;
        double room;
        gfx::Rect frame;
    };
    // The direction is where the arrow points, so Up means the popover sits below its source. The
    // order of the list is the order of preference.
    std::vector<Option> options = {
        {PopoverArrowDirectionUp, area.maxY() - src.maxY() - arrow,
         {clampX(src.midX() - size.width / 2), src.maxY() + arrow, size.width, size.height}},
        {PopoverArrowDirectionDown, src.minY() - arrow - area.minY(),
         {clampX(src.midX() - size.width / 2), src.minY() - arrow - size.height, size.width, size.height}},
        {PopoverArrowDirectionLeft, area.maxX() - src.maxX() - arrow,
         {src.maxX() + arrow, clampY(src.midY() - size.height / 2), size.width, size.height}},
        {PopoverArrowDirectionRight, src.minX() - arrow - area.minX(),
         {src.minX() - arrow - size.width, clampY(src.midY() - size.height / 2), size.width, size.height}},
    };
    const Option* best = nullptr;
    for (const auto& o : options) {
        if (!(permitted_ & o.direction)) continue;
        bool vertical = o.direction == PopoverArrowDirectionUp || o.direction == PopoverArrowDirectionDown;
        double need = vertical ? size.height : size.width;
        // The first side with enough room wins. In a container 800 high with a source from 600 to
        // 640 and a height of 480, Up has 137 and fails; Down has 577 and puts the popover at 107.
        if (o.room >= need) {
            best = &o;
            break;
        }
        // Kept in case no side fits: the roomiest one is used, and on a tie the earlier one.
        if (!best || o.room > best->room) best = &o;
    }
    // No direction is permitted, so the popover is centred and has no arrow direction.
    if (!best) {
        arrow_ = PopoverArrowDirectionUnknown;
        return {area.midX() - size.width / 2, area.midY() - size.height / 2, size.width, size.height};
    }
    arrow_ = best->direction;
    gfx::Rect f = best->frame;
    // On a side that was too small the frame sticks out of the area; this moves it back, possibly
    // over its source.
    return {clampX(f.origin.x), clampY(f.origin.y), f.size.width, f.size.height};
}

void PopoverPresentationController::dismissFromOutsideTap() {
    if (!presented_ || presented_->isBeingDismissed()) return;
    auto d = delegate();
    // A delegate that gives no answer counts as agreeing.
    if (d && !d->popoverPresentationControllerShouldDismissPopover(*this).value_or(true)) return;
    // The delegate is handed this object once the popover is gone, so it has to be kept alive
    // until then. The delegate itself is held weakly and may be gone.
    auto keep = std::static_pointer_cast<PopoverPresentationController>(shared_from_this());
    std::weak_ptr<PopoverPresentationControllerDelegate> weakDelegate = delegate_;
    presented_->dismissViewControllerAnimated_completion(true, [keep, weakDelegate] {
        if (auto dd = weakDelegate.lock()) dd->popoverPresentationControllerDidDismissPopover(*keep);
    });
}

}  // namespace ui
