/*
 * Places the colour panel, the comparison disc and the colour bar in the editor and carries chosen
 * colours back to it. For each screen, addPresentedView adds the child's view with the constraints
 * that hold whether it is shown or hidden, and prepareAttributes supplies the differing part as a
 * visible and a hidden set of constraints and alphas. Together the two must fix every edge that
 * matters, so a change to one usually needs a matching change to the other. The panel and the bar
 * also observe their child controller, and each accepted colour goes first to the active slot
 * button, then on through updateColor.
 */
#include "editor/ColorPresenters.h"

#include "colors/ColorBarViewController.h"
#include "colors/ColorComparison.h"
#include "colors/VuvColorViewController.h"
#include "editor/OstrelViewController.h"
#include "platform/core/NotificationCenter.h"

namespace {

using ui::LayoutConstraint;

// Empty when the value holds no notification or colorFromValue gets no colour from its kColor
// entry, so the handlers test the result before using it.
std::optional<gfx::Color> notifiedColor(const core::Value& notification) {
    auto n = notification.objectAs<core::Notification>();
    return n ? colorFromValue(n->userInfo()[kColor]) : std::nullopt;
}

}  // namespace

// ---- Colour panel -------------------------------------------------------------------------

void VuvColorPresenter::registerMethods(core::Methods<VuvColorPresenter>& m) {
    // The name must stay equal to the string passed to addObserver in subscribe, as that string is
    // what ties the notification to this method.
    m.add("colorDidChange:", &VuvColorPresenter::colorDidChange);
}

const core::ClassInfo& VuvColorPresenter::childViewControllerClass() { return VuvColorViewController::staticClassInfo(); }

// Leaves one direction open for prepareAttributes: the vertical position at compact width, the
// horizontal one otherwise. Fixing it here as well would conflict with the slide.
void VuvColorPresenter::addPresentedView() {
    auto parent = parentViewController();
    auto child = childViewController();
    if (!parent || !child) return;
    auto editorView = parent->view();
    auto panel = child->view();
    // Otherwise the constraints derived from the view's frame would clash with the ones activated
    // below.
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    editorView->addSubview(panel);
    std::vector<ui::LayoutConstraintRef> always = {
        panel->heightAnchor().constraintLessThanOrEqualToAnchor_constant(editorView->heightAnchor(), kVerticalMargin),
    };
    auto vuv = std::dynamic_pointer_cast<VuvColorViewController>(child);
    if (vuv && vuv->isCompactWidth()) {
        // An inequality, because the top edge moves: it lies on the editor's bottom edge while
        // hidden and wherever the panel's height puts it when shown, but not above the editor.
        always.push_back(panel->topAnchor().constraintGreaterThanOrEqualToAnchor(editorView->topAnchor()));
        always.push_back(panel->leadingAnchor().constraintEqualToAnchor(editorView->leadingAnchor()));
        always.push_back(panel->trailingAnchor().constraintEqualToAnchor(editorView->trailingAnchor()));
    } else {
        always.push_back(panel->widthAnchor().constraintEqualToConstant(child->preferredContentSize().width));
        always.push_back(panel->topAnchor().constraintEqualToAnchor_constant(editorView->topAnchor(), 64));
    }
    LayoutConstraint::activateConstraints(always);
}

// The compact-width test has to give the same answer as in addPresentedView. If they differed, one
// direction would be constrained twice and the other not at all.
void VuvColorPresenter::prepareAttributes() {
    auto parent = parentViewController();
    auto child = childViewController();
    if (!parent || !child) return;
    auto editorView = parent->view();
    auto panel = child->view();
    auto vuv = std::dynamic_pointer_cast<VuvColorViewController>(child);
    if (vuv && vuv->isCompactWidth()) {
        // In an editor 800 points high, a panel of 300 spans 500 to 800 when visible and 800 to
        // 1100 when hidden, just past the bottom edge.
        visibleAttributes()->setConstraints({panel->bottomAnchor().constraintEqualToAnchor(editorView->bottomAnchor())});
        hiddenAttributes()->setConstraints({panel->topAnchor().constraintEqualToAnchor(editorView->bottomAnchor())});
    } else if (sourceView() && sourceView()->superview()) {
        // A panel 320 points wide spans 10 to 330 when visible and -320 to 0 when hidden, in a
        // left-to-right layout.
        visibleAttributes()->setConstraints(
            {panel->leadingAnchor().constraintEqualToAnchor_constant(editorView->leadingAnchor(), 10)});
        hiddenAttributes()->setConstraints({panel->trailingAnchor().constraintEqualToAnchor(editorView->leadingAnchor())});
    } else {
        // The editor's edge comes first so that the positive constant is an inset: with an editor
        // 1024 points wide the panel ends at 1014.
        visibleAttributes()->setConstraints(
            {editorView->trailingAnchor().constraintEqualToAnchor_constant(panel->trailingAnchor(), 10)});
        hiddenAttributes()->setConstraints({panel->leadingAnchor().constraintEqualToAnchor(editorView->trailingAnchor())});
    }
    visibleAttributes()->setAlpha(1);
    hiddenAttributes()->setAlpha(0);
}

void VuvColorPresenter::subscribe() {
    // Observes this child alone, so another panel's colour changes do not arrive here. Without a
    // child nothing is observed.
    if (auto child = childViewController())
        core::NotificationCenter::defaultCenter().addObserver(self(), "colorDidChange:", kVuvColorDidChangeColor, child);
}

void VuvColorPresenter::colorDidChange(const core::Value& notification) {
    auto n = notification.objectAs<core::Notification>();
    auto e = editor();
    // Lets only finished choices through. A notification that lacks the kContinuous entry is
    // dropped just like one where it is true, so the sender has to state false explicitly.
    if (!n || !e || !n->userInfo().contains(kContinuous) || n->userInfo()[kContinuous].boolValue()) return;
    auto c = notifiedColor(notification);
    if (!c) return;
    e->showColorInActiveSlotButton(*c, true);
    e->updateColor();
}

// ---- Comparison disc ----------------------------------------------------------------------

const core::ClassInfo& ColorComparisonPresenter::childViewControllerClass() {
    return ColorComparisonViewController::staticClassInfo();
}

void ColorComparisonPresenter::addPresentedView() {
    auto parent = parentViewController();
    auto child = childViewController();
    if (!parent || !child) return;
    auto editorView = parent->view();
    auto disc = child->view();
    disc->setTranslatesAutoresizingMaskIntoConstraints(false);
    editorView->addSubview(disc);
    // The size is read once, when the disc is added; a later change of the preferred size does not
    // reach these constraints.
    const gfx::Size size = child->preferredContentSize();
    LayoutConstraint::activateConstraints({
        disc->widthAnchor().constraintEqualToConstant(size.width),
        disc->heightAnchor().constraintEqualToConstant(size.height),
        disc->centerXAnchor().constraintEqualToAnchor(editorView->centerXAnchor()),
        disc->centerYAnchor().constraintEqualToAnchor(editorView->centerYAnchor()),
    });
}

// Only the alpha differs, since addPresentedView has already fixed the disc's size and centre for
// both states.
void ColorComparisonPresenter::prepareAttributes() {
    visibleAttributes()->setAlpha(1);
    hiddenAttributes()->setAlpha(0);
}

// ---- Colour bar ---------------------------------------------------------------------------

void ColorBarPresenter::registerMethods(core::Methods<ColorBarPresenter>& m) {
    m.add("colorDidChange:", &ColorBarPresenter::colorDidChange);
}

const core::ClassInfo& ColorBarPresenter::childViewControllerClass() { return ColorBarViewController::staticClassInfo(); }

ui::ViewRef ColorBarPresenter::parentView() const {
    auto e = editor();
    if (!e) return nullptr;
    // The container, which holds the toolbar, on the pad too: in the editor's own view the bar
    // would be stacked under the full-screen container, where it cannot be seen.
    auto container = e->containerView();
    // Without a container the editor's own view serves, so the bar still has a parent.
    return container ? container : e->view();
}

// Climbs from the toolbar's view to the ancestor that is a direct child of parentView. If the
// toolbar's view sits in a slot and the slot in the parent, the result is the slot. A direct child
// is needed because insertSubview_belowSubview takes a sibling. Asking for viewIfLoaded keeps this
// query from loading the toolbar; an unloaded one gives null.
ui::ViewRef ColorBarPresenter::bottomView() const {
    auto e = editor();
    auto parent = parentView();
    auto bar = e ? e->toolBarViewController() : nullptr;
    if (!bar || !parent) return nullptr;
    for (ui::ViewRef v = bar->viewIfLoaded(); v; v = v->superview())
        if (v->superview() == parent) return v;
    return nullptr;
}

void ColorBarPresenter::addPresentedView() {
    auto child = childViewController();
    auto parent = parentView();
    if (!child || !parent) return;
    auto barView = child->view();
    barView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Below the toolbar's branch, so the toolbar covers the bar while it slides. With no such
    // branch the bar goes on top of the parent's other views.
    if (auto bottom = bottomView()) parent->insertSubview_belowSubview(barView, bottom.get());
    else parent->addSubview(barView);
    LayoutConstraint::activateConstraints({
        barView->heightAnchor().constraintEqualToConstant(child->preferredContentSize().height),
        barView->leadingAnchor().constraintEqualToAnchor(parent->leadingAnchor()),
        parent->trailingAnchor().constraintEqualToAnchor(barView->trailingAnchor()),
    });
}

void ColorBarPresenter::prepareAttributes() {
    auto child = childViewController();
    auto parent = parentView();
    if (!child || !parent) return;
    auto barView = child->view();
    if (auto bottom = bottomView()) {
        // With the toolbar's top at 1000, a bar 54 points high spans 946 to 1000 when visible and
        // 1000 to 1054, behind the toolbar, when hidden.
        visibleAttributes()->setConstraints({barView->bottomAnchor().constraintEqualToAnchor(bottom->topAnchor())});
        hiddenAttributes()->setConstraints({barView->topAnchor().constraintEqualToAnchor(bottom->topAnchor())});
    } else {
        visibleAttributes()->setConstraints({barView->bottomAnchor().constraintEqualToAnchor(parent->bottomAnchor())});
        hiddenAttributes()->setConstraints({barView->topAnchor().constraintEqualToAnchor(parent->bottomAnchor())});
    }
    visibleAttributes()->setAlpha(1);
    // Opaque in both states: the bar leaves by moving, not by fading.
    hiddenAttributes()->setAlpha(1);
}

void ColorBarPresenter::subscribe() {
    if (auto child = childViewController())
        core::NotificationCenter::defaultCenter().addObserver(self(), "colorDidChange:", kColorBarColorDidChange, child);
}

// Unlike the panel's handler this one does not look at kContinuous, so each notification that
// carries a colour is passed on.
void ColorBarPresenter::colorDidChange(const core::Value& notification) {
    auto e = editor();
    auto c = notifiedColor(notification);
    if (!e || !c) return;
    e->showColorInActiveSlotButton(*c, false);
    e->updateColor();
}
