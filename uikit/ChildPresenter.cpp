/*
 * Shows a child view controller inside a parent and takes it away again by switching between two
 * sets of constraints and alpha, hidden_ and visible_. presentAnimated adds the child in its
 * hidden state and moves to the visible one; dismissAnimated goes the other way. The will hooks
 * run before the switch and the did hooks from its completion, so the child's appearance change
 * spans the animation. A subclass has to override addPresentedView before anything can be
 * presented.
 */
#include "uikit/ChildPresenter.h"

const char* const ChildPresenter::kCreationSelector =
    "presenterWithPresentingViewController:presentedViewController:sourceView:";

// ---- ChildPresenterAttributes -------------------------------------------------------------

std::shared_ptr<ChildPresenterAttributes> ChildPresenterAttributes::attributesWithPresenter(ChildPresenter& presenter) {
    auto parent = presenter.parentViewController();
    auto child = presenter.childViewController();
    return core::make<ChildPresenterAttributes>(parent ? parent->view() : nullptr, child ? child->view() : nullptr,
                                                presenter.animationDuration());
}

ChildPresenterAttributes::ChildPresenterAttributes(ui::ViewRef presentationView, ui::ViewRef presentedView,
                                                   double duration)
    : presentationView_(std::move(presentationView)), presentedView_(std::move(presentedView)), duration_(duration) {}

void ChildPresenterAttributes::activate() {
    // Run inside an animation block, this layout pass is what makes the constraint changes move
    // the views gradually.
    if (presentationView_) presentationView_->layoutIfNeeded();
    if (presentedView_) presentedView_->setAlpha(alpha_);
}

// Alpha is left alone; activating the other set replaces it.
void ChildPresenterAttributes::deactivate() { ui::LayoutConstraint::deactivateConstraints(constraints_); }

void ChildPresenterAttributes::activateAnimated_completion(bool animated, std::function<void(bool)> completion) {
    ui::LayoutConstraint::activateConstraints(constraints_);
    if (!animated) {
        activate();
        // Without animation the completion runs before this call returns.
        if (completion) completion(true);
        return;
    }
    std::weak_ptr<ChildPresenterAttributes> weak = std::static_pointer_cast<ChildPresenterAttributes>(self());
    ui::View::animateWithDuration_delay_options_animations_completion(
        duration_, 0, interactive_ ? ui::ViewAnimationOptionAllowUserInteraction : 0u,
        [weak] {
            if (auto s = weak.lock()) s->activate();
        },
        std::move(completion));
}

// ---- ChildPresenter -----------------------------------------------------------------------

void ChildPresenter::checkClasses(const core::ClassInfo& receiver, const core::ClassInfo& parentClass,
                                  const core::ClassInfo& childClass, const ui::ViewControllerRef& parent,
                                  const ui::ViewControllerRef& child) {
    auto reason = [&](const char* which, const core::ClassInfo& required) {
        return "+[" + receiver.name + " " + kCreationSelector + "] expects " + which + " to be kind of " + required.name;
    };
    // A null controller fails here just like one of the wrong class.
    if (!parent || !parent->isKindOf(parentClass))
        throw core::Exception("Illegal argument", reason("parentViewController", parentClass));
    if (!child || !child->isKindOf(childClass))
        throw core::Exception("Illegal argument", reason("childViewController", childClass));
}

std::shared_ptr<ChildPresenterAttributes> ChildPresenter::makeAttributes() {
    return ChildPresenterAttributes::attributesWithPresenter(*this);
}

void ChildPresenter::addPresentedView() { throw core::Exception("MethodNotImplemented"); }

void ChildPresenter::willAddChildViewController() {
    auto parent = parentViewController();
    auto child = childViewController();
    if (parent && child) parent->addChildViewController(child);
    addPresentedView();
    // Both sets are made before prepareAttributes and activated only after it, so what that hook
    // puts into them is in force from the first layout.
    visible_ = makeAttributes();
    hidden_ = makeAttributes();
    prepareAttributes();
    hidden_->activateAnimated_completion(false, nullptr);
    // The child's appearance callbacks come with its view, as the platform forwards them for
    // a child added to a parent on screen (beginAppearance ignores a repeated call).
    if (child) child->beginAppearance(true, false);
}

void ChildPresenter::didAddChildViewController() {
    auto child = childViewController();
    if (!child) return;
    // Told only now, when the switch to the visible state has ended.
    child->didMoveToParentViewController(parentViewController().get());
    child->endAppearance();
}

void ChildPresenter::willRemoveChildViewController() {
    auto child = childViewController();
    if (!child) return;
    child->willMoveToParentViewController(nullptr);
    child->beginAppearance(false, false);
}

void ChildPresenter::didRemoveChildViewController() {
    auto child = childViewController();
    if (!child) return;
    // The test avoids asking for a view that was never loaded.
    if (child->isViewLoaded()) child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    child->endAppearance();
}

namespace {
// The platform's block does not unwind: a hook that raises must not leave animations off.
void withoutAnimation(const std::function<void()>& fn) {
    std::exception_ptr error;
    ui::View::performWithoutAnimation([&] {
        try {
            fn();
        } catch (...) {
            error = std::current_exception();
        }
    });
    if (error) std::rethrow_exception(error);
}
}  // namespace

void ChildPresenter::presentAnimated(bool animated) {
    // Without animation the view changes made by the hook must not animate either, even when the
    // caller is inside an animation block of its own.
    if (animated)
        willAddChildViewController();
    else
        withoutAnimation([this] { willAddChildViewController(); });
    // The old constraints go before the new ones are activated, so the two sets are not in force
    // together and cannot conflict. The frames stay as they are until the layout pass in activate,
    // which gives the animation its starting point.
    hidden_->deactivate();
    // Weak, so the animation does not keep the presenter alive; if it is gone by the end,
    // didAddChildViewController does not run.
    std::weak_ptr<ChildPresenter> weak = std::static_pointer_cast<ChildPresenter>(self());
    visible_->activateAnimated_completion(animated, [weak](bool) {
        if (auto s = weak.lock()) s->didAddChildViewController();
    });
}

void ChildPresenter::dismissAnimated(bool animated) {
    if (animated)
        willRemoveChildViewController();
    else
        withoutAnimation([this] { willRemoveChildViewController(); });
    if (visible_) visible_->deactivate();
    // Strong, unlike in presentAnimated: the caller may drop the presenter at once, and the
    // child's view still has to be taken out when the animation ends.
    auto strong = std::static_pointer_cast<ChildPresenter>(self());
    if (!hidden_) return;  // never presented: there is no state to go back to
    hidden_->activateAnimated_completion(animated, [strong](bool) { strong->didRemoveChildViewController(); });
}
