#pragma once
// Shows one view controller (the child) inside another (the parent) without a modal
// presentation: the child's view joins the parent's view, and showing or hiding it switches
// between a hidden and a visible set of constraints (and alphas), optionally animated.
//
// Subclasses add the child's view with its permanent constraints (addPresentedView) and
// fill both states (prepareAttributes). The required controller classes are static members
// a subclass hides with its own (parentViewControllerClass, childViewControllerClass); the
// creation checks them for the class it is called on.
//
// Main thread only.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class ChildPresenter;

class ChildPresenterAttributes : public core::Object {
    OSTREL_CLASS(ChildPresenterAttributes, core::Object)
public:
    static std::shared_ptr<ChildPresenterAttributes> attributesWithPresenter(ChildPresenter& presenter);
    ChildPresenterAttributes(ui::ViewRef presentationView, ui::ViewRef presentedView, double duration);

    const ui::ViewRef& presentationView() const { return presentationView_; }
    const ui::ViewRef& presentedView() const { return presentedView_; }
    double animationDuration() const { return duration_; }
    const std::vector<ui::LayoutConstraintRef>& constraints() const { return constraints_; }
    void setConstraints(std::vector<ui::LayoutConstraintRef> c) { constraints_ = std::move(c); }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a; }
    bool isInteractive() const { return interactive_; }
    void setInteractive(bool i) { interactive_ = i; }

    // Lays out the presentation view now and gives the presented view the alpha.
    void activate();
    void deactivate();
    // Turns the constraints on, then activate(), in an animation when asked.
    void activateAnimated_completion(bool animated, std::function<void(bool)> completion);

private:
    ui::ViewRef presentationView_, presentedView_;
    double duration_;
    std::vector<ui::LayoutConstraintRef> constraints_;
    double alpha_ = 1.0;
    bool interactive_ = false;
};

class ChildPresenter : public core::Object {
    OSTREL_CLASS(ChildPresenter, core::Object)
public:
    static const char* const kCreationSelector;  // "presenterWithPresentingViewController:presentedViewController:sourceView:"

    // Raises "Illegal argument" when a controller is not of the class P requires. P is the
    // class the creation is called on (the platform's receiving class).
    template <class P = ChildPresenter>
    static std::shared_ptr<P> presenterWithPresentingViewController_presentedViewController_sourceView(
        const ui::ViewControllerRef& parent, const ui::ViewControllerRef& child, ui::ViewRef sourceView) {
        checkClasses(P::staticClassInfo(), P::parentViewControllerClass(), P::childViewControllerClass(), parent, child);
        auto p = core::make<P>();
        p->sourceView_ = std::move(sourceView);
        p->parent_ = parent;
        p->child_ = child;
        return p;
    }

    static const core::ClassInfo& parentViewControllerClass() { return ui::ViewController::staticClassInfo(); }
    static const core::ClassInfo& childViewControllerClass() { return ui::ViewController::staticClassInfo(); }
    // The platform's attributesClass: makes one state (subclasses return their own kind).
    virtual std::shared_ptr<ChildPresenterAttributes> makeAttributes();
    virtual double animationDuration() const { return 0.25; }

    const ui::ViewRef& sourceView() const { return sourceView_; }
    ui::ViewControllerRef parentViewController() const { return parent_.lock(); }
    ui::ViewControllerRef childViewController() const { return child_.lock(); }
    const std::shared_ptr<ChildPresenterAttributes>& visibleAttributes() const { return visible_; }
    const std::shared_ptr<ChildPresenterAttributes>& hiddenAttributes() const { return hidden_; }

    void presentAnimated(bool animated);
    void dismissAnimated(bool animated);

    // Hooks. addPresentedView raises "MethodNotImplemented" unless overridden.
    virtual void addPresentedView();
    virtual void prepareAttributes() {}
    virtual void willAddChildViewController();
    virtual void didAddChildViewController();
    virtual void willRemoveChildViewController();
    virtual void didRemoveChildViewController();

private:
    static void checkClasses(const core::ClassInfo& receiver, const core::ClassInfo& parentClass,
                             const core::ClassInfo& childClass, const ui::ViewControllerRef& parent,
                             const ui::ViewControllerRef& child);

    ui::ViewRef sourceView_;
    std::weak_ptr<ui::ViewController> parent_, child_;
    std::shared_ptr<ChildPresenterAttributes> visible_, hidden_;
};
