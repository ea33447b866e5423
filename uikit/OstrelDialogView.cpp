/*
 * Builds two overlays from layouts and runs their time on screen. The dialog is filled and thinned
 * out in its factory; after that layoutSubviews stacks the views still inside the panel, while
 * rotateWithAnimation turns the panel through its layer transform, so size and turn stay
 * independent. Taps, dismiss and dismissWithAction all end in buttonTapped, which removes the
 * dialog and reports to the block stored by showInView_withCompletionBlock. The message panel
 * starts transparent and is shown and dismissed by separate calls.
 */
#include "uikit/OstrelDialogView.h"

#include <algorithm>
#include <numbers>

#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/Layouts.h"
#include "uikit/OstrelOrientationManager.h"
#include "uikit/ViewCategories.h"

const char* const kOstrelAppDelegateWillResignActive = "OstrelAppDelegateWillResignActive";

namespace {
// Leaves 300 - 2 * 16 = 268 points of width for the labels.
const double kPanelWidth = 300;
const double kPadding = 16;
const double kButtonBarHeight = 48;
}  // namespace

void OstrelDialogView::registerMethods(core::Methods<OstrelDialogView>& m) {
    m.add("buttonTapped:", std::function<core::Value(OstrelDialogView&, const core::Value&)>(
                               [](OstrelDialogView& d, const core::Value& sender) {
                                   d.buttonTapped(sender.objectAs<ui::Button>());
                                   return core::Value();
                               }));
    m.add("dismiss", &OstrelDialogView::dismiss);
    m.add("rotateWithAnimation:", std::function<core::Value(OstrelDialogView&, const core::Value&)>(
                                      [](OstrelDialogView& d, const core::Value&) {
                                          d.rotateWithAnimation(true);  // the orientation notification
                                          return core::Value();
                                      }));
}

OstrelDialogView::~OstrelDialogView() { core::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<OstrelDialogView> OstrelDialogView::dialogWithTitle_message_cancelButtonTitle_actionButtonTitle(
    const std::optional<std::string>& title, const std::optional<std::string>& message,
    const std::optional<std::string>& cancelTitle, const std::optional<std::string>& actionTitle) {
    uikit::registerLayouts();
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("OstrelDialogView", nullptr);
    // Null when the layout yields nothing or its first object is of another class, so callers must
    // check the result.
    auto dialog = objects.empty() ? nullptr : std::dynamic_pointer_cast<OstrelDialogView>(objects.front());
    if (!dialog) return nullptr;

    dialog->setBackgroundColor(gfx::Color::lightGray().withAlpha(0.8));
    if (auto panel = dialog->messageView()) {
        panel->setClipsToBounds(true);
        uikit::setCornerRadius(*panel, 10);
    }
    // A label without text is removed rather than hidden: layoutSubviews checks the superview, so
    // a removed label costs neither height nor gap. An empty string that is present keeps its
    // label.
    auto fill = [](const std::shared_ptr<ui::Label>& label, const std::optional<std::string>& text) {
        if (!label) return;
        if (text) {
            label->setText(*text);
            label->sizeToFit();
        } else {
            label->removeFromSuperview();
        }
    };
    fill(dialog->titleLabel(), title);
    fill(dialog->messageLabel(), message);

    // Which buttons survive depends on the cancel title first: an action title given without a
    // cancel title falls to the last branch and is ignored.
    if (cancelTitle && actionTitle) {
        if (auto b = dialog->cancelButton()) b->setTitle_forState(*cancelTitle, ui::ControlStateNormal);
        if (auto b = dialog->actionButton()) b->setTitle_forState(*actionTitle, ui::ControlStateNormal);
        if (auto b = dialog->okButton()) b->removeFromSuperview();
    } else if (cancelTitle) {
        if (auto b = dialog->cancelButton()) b->removeFromSuperview();
        if (auto b = dialog->actionButton()) b->removeFromSuperview();
        if (auto c = dialog->middleSeparationConstraint()) c->setConstant(0);
        if (auto b = dialog->okButton()) b->setTitle_forState(*cancelTitle, ui::ControlStateNormal);
    } else {
        if (auto bar = dialog->buttonsView()) bar->removeFromSuperview();
    }

    dialog->setNeedsDisplay();
    // Registered at creation, so resigning active reaches dismiss even before the dialog is shown;
    // the block is then still empty and is skipped.
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(dialog, "rotateWithAnimation:", kOstrelOrientationManagerOrientationDidChange);
    center.addObserver(dialog, "dismiss", kOstrelAppDelegateWillResignActive);
    return dialog;
}

// The panel is turned without animation so that it first appears already matching the device. With
// a null view the block is still stored and the panel turned, but nothing is added.
void OstrelDialogView::showInView_withCompletionBlock(const ui::ViewRef& view, std::function<void(bool)> dismissed) {
    dismissed_ = std::move(dismissed);
    if (view) uikit::addSubview_withSidesConstrainsInsets(*view, std::static_pointer_cast<View>(self()), gfx::EdgeInsets());
    rotateWithAnimation(false);
}

// The dialog leaves its superview before the block runs, so the block can put up another view
// without this one on top. A null sender reports false.
void OstrelDialogView::buttonTapped(const std::shared_ptr<ui::Button>& sender) {
    auto keep = self();  // the superview may hold the last reference
    removeFromSuperview();
    if (dismissed_) dismissed_(sender && sender->tag() != 0);
}

// The flag only picks the button; the reported value still comes from that button's tag. If the
// chosen button no longer exists, the block hears false.
void OstrelDialogView::dismissWithAction(bool action) { buttonTapped(action ? actionButton() : cancelButton()); }

void OstrelDialogView::dismiss() { buttonTapped(cancelButton()); }

void OstrelDialogView::rotateWithAnimation(bool animated) {
    auto panel = messageView();
    if (!panel) return;
    const double pi = std::numbers::pi;
    const bool tablet = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    // Starting from the present transform means an orientation that picks no target, such as
    // upside down on a phone, compares equal below and leaves the panel alone.
    gfx::Transform3D target = panel->layer()->transform();
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        case 1: target = gfx::Transform3D::identity(); break;
        case 2:
            if (tablet) target = gfx::Transform3D::rotation(pi, 0, 0, 1);
            break;
        case 3: target = gfx::Transform3D::rotation(pi / 2, 0, 0, 1); break;
        case 4: target = gfx::Transform3D::rotation(-pi / 2, 0, 0, 1); break;
        default: break;
    }
    // The targets are absolute turns, not steps added to the last one, so a repeated call for the
    // same orientation ends here without starting an animation.
    if (panel->layer()->transform() == target) return;
    if (!animated) {
        panel->layer()->setTransform(target);
        return;
    }
    ui::View::animateWithDuration_animations_completion(0.3, [&] { panel->layer()->setTransform(target); }, nullptr);
}

// Stacks from the top with y as the running edge. With a title 20 high and a message 40 high:
// title at 16, message at 52, bar at 108, panel height 156. Without the message the bar moves up
// to 52 and the height is 100.
void OstrelDialogView::layoutSubviews() {
    auto panel = messageView();
    if (!panel) return;
    const gfx::Rect b = bounds();
    // The button bar's buttons are placed by constraints within the bar's size given by the
    // layout, so the panel keeps that width.
    const double width = kPanelWidth;
    double y = 0;
    // The inset serves both as the side margin and as the gap above the view.
    auto place = [&](const ui::ViewRef& v, double height, double inset) {
        if (!v || v->superview() != panel) return;
        y += inset;
        v->setFrame(gfx::Rect(inset, y, width - 2 * inset, height));
        y += height;
    };
    auto labelHeight = [&](const std::shared_ptr<ui::Label>& l) {
        // The height limit of 1e6 is in effect no limit, so the text's height at 268 points wide
        // decides.
        return l ? l->sizeThatFits(gfx::Size(width - 2 * kPadding, 1e6)).height : 0.0;
    };
    place(titleLabel(), labelHeight(titleLabel()), kPadding);
    place(messageLabel(), labelHeight(messageLabel()), kPadding);
    y += kPadding;
    if (auto bar = buttonsView(); bar && bar->superview() == panel) {
        bar->setFrame(gfx::Rect(0, y, width, kButtonBarHeight));
        y += kButtonBarHeight;
    }
    // Bounds and centre, so the panel's turn is kept.
    panel->setBounds(gfx::Rect(0, 0, width, y));
    // The centre is in the dialog's own coordinates, hence the bounds origin: bounds of 320 x 480
    // at 0, 0 give 160, 240.
    panel->setCenter(gfx::Point(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
}

// ---- OstrelMessageView --------------------------------------------------------------------

std::shared_ptr<OstrelMessageView> OstrelMessageView::initInView_withTitle_message(const ui::ViewRef& view,
                                                                                  const std::string& title,
                                                                                  const std::string& message) {
    uikit::registerLayouts();
    // Two objects of this class are involved: the host, returned to the caller and passed as the
    // layout's owner, and the panel from the layout, whose label outlets are used below. If the
    // layout yields no panel, the host is still returned, but empty.
    auto host = core::make<OstrelMessageView>();
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("OstrelMessageView", host);
    auto panel = objects.empty() ? nullptr : std::dynamic_pointer_cast<OstrelMessageView>(objects.front());
    if (panel) {
        host->panel_ = panel;
        // The host takes the panel's size first, because the zero insets then tie the panel to the
        // host's edges.
        host->setBounds(panel->bounds());
        uikit::addSubview_withSidesConstrainsInsets(*host, panel, gfx::EdgeInsets());
        if (auto l = panel->titleLabel()) l->setText(title);
        if (auto l = panel->messageLabel()) l->setText(message);
    }
    if (view) {
        const gfx::Rect b = view->bounds();
        host->setCenter(gfx::Point(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
    }
    host->setAlpha(0);
    return host;
}

void OstrelMessageView::showAnimated(bool animated) {
    if (!animated) {
        setAlpha(1);
        return;
    }
    ui::View::animateWithDuration_animations(0.3, [&] { setAlpha(1); });
}

void OstrelMessageView::dismissAnimated() {
    // The fade is started when the 0.7 s are over rather than given as the animation's delay:
    // a delayed animation starts from the value shown when it is made, which right after
    // showAnimated would hide the panel during the wait.
    auto view = std::static_pointer_cast<OstrelMessageView>(self());
    // The timer and the completion hold the view strongly, so it lives until it has been removed,
    // about 1 s after the call (0.7 + 0.3).
    core::RunLoop::main().scheduleTimer(0.7, false, [view](core::Timer&) {
        ui::View::animateWithDuration_delay_options_animations_completion(
            0.3, 0, ui::ViewAnimationOptionLayoutSubviews, [&] { view->setAlpha(0); },
            [view](bool) { view->removeFromSuperview(); });
    });
}
