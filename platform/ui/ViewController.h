#pragma once
// View controllers: a lazily made view with its life-cycle callbacks, child containment,
// modal presentation, size transitions and the "made from a layout" path.
//
// The view is made on first use: loadView (the layout named by nibName when there is one,
// else a plain view) then viewDidLoad. Appearance callbacks come in pairs around presentation,
// dismissal, becoming a window's root and child containment done by the caller.
//
// Presentation: full-screen and over-full-screen fill the window; current-context styles
// cover the presenting controller's view; form and page sheets are centred at the preferred
// content size over a dimming view; popovers are placed by their PopoverPresentationController.
// Only one controller is presented from a controller at a time; asking for a second is logged
// and ignored. Completions run once, after the transition (on a later turn even without
// animation). Dismissing a controller also dismisses what it presented.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/View.h"

namespace ui {

class Coder;
class ViewController;
class PopoverPresentationController;
class NavigationController;
class Window;
class NavigationItem;
class NavigationBar;
using ViewControllerRef = std::shared_ptr<ViewController>;

// The platform's numbers.
enum class ModalPresentationStyle {
    FullScreen = 0,
    PageSheet = 1,
    FormSheet = 2,
    CurrentContext = 3,
    Custom = 4,
    OverFullScreen = 5,
    OverCurrentContext = 6,
    Popover = 7,
    None = -1,
    Automatic = -2,
};
enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

// What a size transition hands to the controllers: animations to run with it, and blocks to
// run when it ends.
class TransitionCoordinator {
public:
    using Block = std::function<void(TransitionCoordinator&)>;
    double transitionDuration() const { return duration_; }
    bool isAnimated() const { return duration_ > 0; }
    void animateAlongsideTransition_completion(Block animation, Block completion);

    // For whoever drives the transition.
    explicit TransitionCoordinator(double duration) : duration_(duration) {}
    void runAnimations();
    void runCompletions();

private:
    double duration_;
    std::vector<Block> animations_, completions_;
};

// Custom presentation transitions (the custom style with a transitioning delegate): the
// animator gets a context with the container (the window), the controllers and views on both
// sides, and tells it when the transition is over. Presenting, the animator adds the presented
// view to the container; dismissing, it removes it. A transition completed as cancelled
// leaves things as they were before it began.
inline constexpr const char* TransitionContextFromViewControllerKey = "from";
inline constexpr const char* TransitionContextToViewControllerKey = "to";

class ViewControllerContextTransitioning {
public:
    virtual ~ViewControllerContextTransitioning() = default;
    virtual ViewRef containerView() const = 0;
    virtual ViewControllerRef viewControllerForKey(const std::string& key) const = 0;
    virtual ViewRef viewForKey(const std::string& key) const = 0;
    virtual bool isAnimated() const = 0;
    virtual bool transitionWasCancelled() const = 0;
    virtual void cancelInteractiveTransition() = 0;
    // Once; later calls are ignored.
    virtual void completeTransition(bool didComplete) = 0;
};

class ViewControllerAnimatedTransitioning {
public:
    virtual ~ViewControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(ViewControllerContextTransitioning& context) = 0;
    virtual void animateTransition(ViewControllerContextTransitioning& context) = 0;
};

class ViewControllerTransitioningDelegate {
public:
    virtual ~ViewControllerTransitioningDelegate() = default;
    // Null: the standard transition of the style.
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresentedController_presentingController_sourceController(
        ViewController& /*presented*/, ViewController& /*presenting*/, ViewController& /*source*/) {
        return nullptr;
    }
    virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        ViewController& /*dismissed*/) {
        return nullptr;
    }
};

class ViewController : public Responder {
    OSTREL_CLASS(ViewController, Responder)
public:
    ViewController();
    ~ViewController() override;

    // --- made from a layout (the platform's initWithCoder: and awakeFromNib)
    virtual void initWithCoder(Coder& coder);
    virtual void awakeFromNib() {}
    // The layout loadView builds the view from (set before the view is loaded).
    const std::string& nibName() const { return nibName_; }
    void setNibName(std::string n) { nibName_ = std::move(n); }
    // The storyboard this controller came from (for instantiating siblings).
    const std::string& storyboardName() const { return storyboard_; }
    void setStoryboardName(std::string s) { storyboard_ = std::move(s); }

    // --- the view
    ViewRef view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(ViewRef v);
    ViewRef viewIfLoaded() const { return view_; }
    void loadViewIfNeeded() { (void)view(); }
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    // Observes the key "title" (called after each change with the new value). Returns a token
    // for removeTitleObserver.
    int addTitleObserver(std::function<void(ViewController&)> fn);
    void removeTitleObserver(int token);
    // What a navigation bar shows for this controller (made on first use; its title follows
    // the controller's until set apart).
    std::shared_ptr<NavigationItem> navigationItem();

    // --- containment
    const std::vector<ViewControllerRef>& childViewControllers() const { return children_; }
    ViewControllerRef parentViewController() const { return parent_.lock(); }
    // Calls the child's willMoveToParentViewController(this); the caller adds the view and
    // then calls didMoveToParentViewController.
    void addChildViewController(const ViewControllerRef& child);
    // Calls didMoveToParentViewController(nullptr); the caller calls willMove first.
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* /*parent*/) {}
    virtual void didMoveToParentViewController(ViewController* /*parent*/) {}

    // --- presentation
    // While the controller this one presents is on its way out (being dismissed), a new one
    // waits and is presented once that dismissal has completed.
    void presentViewController_animated_completion(const ViewControllerRef& vc, bool animated, std::function<void()> completion);
    void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion);
    ViewControllerRef presentedViewController() const { return presented_; }
    ViewControllerRef presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    ModalPresentationStyle modalPresentationStyle() const { return style_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { style_ = s; }
    // Asked for the animators of the custom style (held weakly).
    std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const { return transitioningDelegate_.lock(); }
    void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> d) { transitioningDelegate_ = std::move(d); }
    ModalTransitionStyle modalTransitionStyle() const { return transition_; }
    void setModalTransitionStyle(ModalTransitionStyle s) { transition_ = s; }
    // Made when first asked for, for the popover style only (else null).
    std::shared_ptr<PopoverPresentationController> popoverPresentationController();
    bool definesPresentationContext() const { return definesContext_; }
    void setDefinesPresentationContext(bool d) { definesContext_ = d; }
    std::optional<UserInterfaceStyle> overrideUserInterfaceStyle() const { return overrideStyle_; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle s);

    gfx::Size preferredContentSize() const { return preferredSize_; }
    void setPreferredContentSize(gfx::Size s);
    virtual void preferredContentSizeDidChangeForChildContentContainer(ViewController& child);

    // --- size transitions and rotation
    // The default passes the transition to the children and the presented controller.
    virtual void viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size, TransitionCoordinator& coordinator);
    virtual unsigned supportedInterfaceOrientations() const { return InterfaceOrientationMaskAll; }
    virtual bool shouldAutorotate() const { return true; }
    virtual void willRotateToInterfaceOrientation_duration(InterfaceOrientation, double) {}
    virtual void willAnimateRotationToInterfaceOrientation_duration(InterfaceOrientation, double) {}
    virtual void didRotateFromInterfaceOrientation(InterfaceOrientation) {}
    // Drives a transition of the window to a new size (rotation, a new device profile):
    // the controllers hear of it, the window and the root view take the size inside an
    // animation of `duration` with the alongside animations, the completions run after.
    static void transitionWindowToSize(Window& window, gfx::Size size, double duration,
                                       std::optional<InterfaceOrientation> orientation = std::nullopt);

    NavigationController* navigationController() const;
    // This controller's ancestors' root, the one whose view a window shows.
    ViewController* rootAncestor();

    // --- for the window and presentation machinery
    void beginAppearance(bool appearing, bool animated);
    void endAppearance();
    // The view the presented controller sits in (for the popover controller).
    ViewRef presentationContainer_;

protected:
    std::string nibName_;

private:
    void finishPresentation(const ViewControllerRef& vc, bool animated, std::function<void()> completion);
    void finishDismissal(const ViewControllerRef& target, ModalPresentationStyle style, std::function<void()> completion);
    gfx::Rect presentedFrame(ViewController& vc, const View& container) const;
    void removePresentedNow();
    // Presents what waited for the dismissal that just completed.
    void presentAfterDismissal();

    ViewRef view_;
    bool loadingView_ = false;
    std::string title_;
    std::vector<std::pair<int, std::function<void(ViewController&)>>> titleObservers_;
    int nextTitleObserver_ = 1;
    std::string storyboard_;
    std::vector<ViewControllerRef> children_;
    std::weak_ptr<ViewController> parent_;
    ViewControllerRef presented_;
    struct WaitingPresentation {
        ViewControllerRef vc;
        bool animated;
        std::function<void()> completion;
    };
    std::vector<WaitingPresentation> afterDismissal_;
    std::weak_ptr<ViewController> presenting_;
    ViewRef dimmingView_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    ModalPresentationStyle style_ = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle transition_ = ModalTransitionStyle::CoverVertical;
    std::shared_ptr<PopoverPresentationController> popover_;
    std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
    std::shared_ptr<NavigationItem> navigationItem_;
    bool definesContext_ = false;
    std::optional<UserInterfaceStyle> overrideStyle_;
    gfx::Size preferredSize_;
    // 0 none, 1 appearing, 2 appeared, 3 disappearing, 4 disappeared
    int appearance_ = 0;
};

// A stack of controllers: the top one's view fills the controller's view.
class NavigationController : public ViewController {
    OSTREL_CLASS(NavigationController, ViewController)
public:
    static std::shared_ptr<NavigationController> withRootViewController(const ViewControllerRef& root);
    const std::vector<ViewControllerRef>& viewControllers() const { return childViewControllers(); }
    ViewControllerRef topViewController() const;
    void pushViewController_animated(const ViewControllerRef& vc, bool animated);
    ViewControllerRef popViewControllerAnimated(bool animated);
    void setViewControllers_animated(std::vector<ViewControllerRef> vcs, bool animated);
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    // The bar over the top controller's view, showing its navigation item. The top view fills
    // the controller's view under the bar; a scroll view gets the bar's height as its top
    // content inset, so its content starts below the bar.
    const std::shared_ptr<NavigationBar>& navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden) { setNavigationBarHidden_animated(hidden, false); }
    void setNavigationBarHidden_animated(bool hidden, bool animated);
    // Where the top controller's view goes.
    gfx::Rect contentFrame();
    // The bottom of the bar in the controller's view (0 while it is hidden).
    double barBottom();

private:
    void showTop(const ViewControllerRef& previous, bool animated, bool forward);
    void layoutBar();
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
};

// The controller a popover is presented through: where it points and who decides on dismissal.
class PopoverPresentationControllerDelegate {
public:
    virtual ~PopoverPresentationControllerDelegate() = default;
    virtual std::optional<bool> popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) {
        return std::nullopt;
    }
    virtual void popoverPresentationControllerDidDismissPopover(PopoverPresentationController&) {}
    virtual void prepareForPopoverPresentation(PopoverPresentationController&) {}
};

// The platform's numbers.
enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1u << 0,
    PopoverArrowDirectionDown = 1u << 1,
    PopoverArrowDirectionLeft = 1u << 2,
    PopoverArrowDirectionRight = 1u << 3,
    PopoverArrowDirectionAny = 0xFu,
    PopoverArrowDirectionUnknown = 0xFFFFFFFFu,
};

class PopoverPresentationController : public core::Object {
    OSTREL_CLASS(PopoverPresentationController, core::Object)
public:
    explicit PopoverPresentationController(ViewController* presented) : presented_(presented) {}
    std::shared_ptr<View> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<View>& v) { sourceView_ = v; }
    // In the source view's coordinates; empty means its bounds.
    gfx::Rect sourceRect() const { return sourceRect_; }
    void setSourceRect(const gfx::Rect& r) { sourceRect_ = r; }
    unsigned permittedArrowDirections() const { return permitted_; }
    void setPermittedArrowDirections(unsigned d) { permitted_ = d; }
    unsigned arrowDirection() const { return arrow_; }
    std::shared_ptr<PopoverPresentationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<PopoverPresentationControllerDelegate> d) { delegate_ = std::move(d); }
    std::optional<gfx::Color> backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<gfx::Color> c) { background_ = c; }

    // The popover's frame in the container for content of `size`: beside the source rectangle
    // in the first permitted direction with room (below, above, right, left), inside the
    // container's margins.
    gfx::Rect frameForContentSize_inContainer(gfx::Size size, const View& container);
    // A tap outside the popover: asks the delegate, dismisses, tells it.
    void dismissFromOutsideTap();

private:
    ViewController* presented_;  // owns this
    std::weak_ptr<View> sourceView_;
    gfx::Rect sourceRect_;
    unsigned permitted_ = PopoverArrowDirectionAny;
    unsigned arrow_ = PopoverArrowDirectionUnknown;
    std::weak_ptr<PopoverPresentationControllerDelegate> delegate_;
    std::optional<gfx::Color> background_;
};

}  // namespace ui
