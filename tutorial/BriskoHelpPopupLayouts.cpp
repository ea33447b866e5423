/*
 * Builds the help popup's view trees in code and registers a builder for each under its layout
 * name. card makes the part that overlays and alerts share, the icon and title; overlay and alert
 * add their own subviews, connect them and hand over the finished view as the top-level object.
 * Outlets and actions are connected by string, so they must match the names the view classes use.
 * Labels and buttons on a card get their final frames from
 * BriskoHelpPopupOverlayView::layoutSubviews.
 */
#include "tutorial/BriskoHelpPopupLayouts.h"

#include "platform/ui/LayoutRegistry.h"
#include "tutorial/BriskoHelpPopupControl.h"
#include "tutorial/HelpPictures.h"
#include "tutorial/HelpStyle.h"

namespace {

std::shared_ptr<ui::Label> textLabel(ui::LayoutBuilder& b, const gfx::FontRef& font, gfx::Color color) {
    auto l = b.make<ui::Label>();
    l->setFont(font);
    l->setTextColor(color);
    // Zero lifts the line limit, so that a label can wrap to as many lines as the overlay's width
    // calls for.
    l->setNumberOfLines(0);
    l->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    return l;
}

// The card with the icon column; the icon's width is the iconWidthConstraint outlet.
std::shared_ptr<BriskoHelpPopupOverlayView> card(ui::LayoutBuilder& b, bool blue) {
    auto overlay = b.make<BriskoHelpPopupOverlayView>();
    overlay->setFrame(gfx::Rect(0, 0, 300, 60));
    overlay->setBackgroundColor(blue ? helpstyle::helpBlue() : helpstyle::overlayBackground());
    overlay->layer()->setCornerRadius(12);
    auto icon = b.make<ui::ImageView>();
    icon->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    // Leaves the icon to the constraints below; the overlay's layoutSubviews tests this same flag
    // and then keeps its hands off the frame.
    icon->setTranslatesAutoresizingMaskIntoConstraints(false);
    overlay->addSubview(icon);
    // Kept in a variable because it is also an outlet: its constant sets both the icon's width and
    // the overlay's icon column. With 40 and the leading 12, which equals the overlay's padding,
    // the texts start at 12 + 40 + 8 = 60.
    auto width = icon->widthAnchor().constraintEqualToConstant(40);
    ui::LayoutConstraint::activateConstraints({
        width,
        icon->heightAnchor().constraintEqualToConstant(28),
        icon->leadingAnchor().constraintEqualToAnchor_constant(overlay->leadingAnchor(), 12),
        icon->centerYAnchor().constraintEqualToAnchor(overlay->centerYAnchor()),
    });
    b.outlet(overlay, "iconImage", core::Value(icon));
    b.outlet(overlay, "iconWidthConstraint", core::Value(width));
    auto title = textLabel(b, helpstyle::titleFont(), helpstyle::lightText());
    overlay->addSubview(title);
    b.outlet(overlay, "titleLabel", core::Value(title));
    return overlay;
}

// Without subtext or action the matching outlet is never connected; the overlay's measuring and
// layout skip a null label or button.
void overlay(ui::LayoutBuilder& b, bool blue, bool subtext, bool action) {
    auto o = card(b, blue);
    if (subtext) {
        auto s = textLabel(b, helpstyle::subtextFont(), helpstyle::lightSubtext());
        o->addSubview(s);
        b.outlet(o, "subtextLabel", core::Value(s));
    }
    if (action) {
        auto button = b.make<ui::Button>();
        button->setFrame(gfx::Rect(0, 0, 36, 36));
        o->addSubview(button);
        b.outlet(o, "actionButton1", core::Value(button));
        b.action(button, o, "action1:", ui::ControlEventTouchUpInside);
    }
    b.topLevel(o);
}

std::shared_ptr<ui::Button> alertButton(ui::LayoutBuilder& b) {
    auto button = b.make<ui::Button>();
    button->setTitleColor_forState(helpstyle::lightText(), ui::ControlStateNormal);
    button->titleLabel()->setFont(gfx::Font::boldSystemFont(15));
    button->setBackgroundColor(gfx::Color::white(1, 0.18));
    button->layer()->setCornerRadius(8);
    // The insets count towards the intrinsic width, which the overlay reads to size the button;
    // its height is fixed there at 36.
    button->setContentEdgeInsets(gfx::EdgeInsets(6, 12, 6, 12));
    return button;
}

void alert(ui::LayoutBuilder& b, bool blue) {
    auto o = card(b, blue);
    // The overlay puts the second button at the trailing edge and the first to its left. Hiding
    // one frees its space, so the same layout also serves an alert with a single button.
    auto first = alertButton(b), second = alertButton(b);
    o->addSubview(first);
    o->addSubview(second);
    b.outlet(o, "actionButton1", core::Value(first));
    b.outlet(o, "actionButton2", core::Value(second));
    b.action(first, o, "action1:", ui::ControlEventTouchUpInside);
    b.action(second, o, "action2:", ui::ControlEventTouchUpInside);
    b.topLevel(o);
}

// The info box: the help icon and a short title on help blue.
void infoBox(ui::LayoutBuilder& b) {
    auto box = b.make<BriskoHelpInfoBoxView>();
    box->setFrame(gfx::Rect(0, 0, 180, 44));
    // drawRect paints the rounded blue box itself; a background colour would fill in the corners.
    box->setBackgroundColor(gfx::Color::clear());
    auto icon = b.make<ui::ImageView>();
    // The fixed frames add up to the box: the icon spans 8 to 40, the title 46 to 172, which
    // leaves 8 of the 180 points.
    icon->setFrame(gfx::Rect(8, 6, 32, 32));
    icon->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    icon->setImage(helpPictureNamed("icon.help"));
    box->addSubview(icon);
    auto title = textLabel(b, helpstyle::boxFont(), helpstyle::lightText());
    title->setNumberOfLines(1);
    title->setFrame(gfx::Rect(46, 0, 126, 44));
    b.text(title, "Tips and help");
    box->addSubview(title);
    // Repeats the frame's size for a parent that places the box by constraints; change both
    // together.
    ui::LayoutConstraint::activateConstraints({
        box->widthAnchor().constraintEqualToConstant(180),
        box->heightAnchor().constraintEqualToConstant(44),
    });
    b.outlet(box, "titleLabel", core::Value(title));
    b.outlet(box, "iconImage", core::Value(icon));
    b.topLevel(box);
}

// A name already registered keeps its builder, which makes repeated calls harmless.
void registerOnce(const std::string& name, ui::LayoutRegistry::Builder builder) {
    if (!ui::LayoutRegistry::hasLayout(name)) ui::LayoutRegistry::registerLayout(name, std::move(builder));
}

}  // namespace

void registerHelpPopupLayouts() {
    for (int blue = 0; blue < 2; ++blue)
        for (int subtext = 0; subtext < 2; ++subtext)
            for (int action = 0; action < 2; ++action) {
                // Blue 1, subtext 0 and action 1 give "BriskoHelpPopupOverlayBlueAction". The
                // order of the parts is fixed.
                std::string name = std::string("BriskoHelpPopupOverlay") + (blue ? "Blue" : "") +
                                   (subtext ? "Subtext" : "") + (action ? "Action" : "");
                // Captured by copy, as the builder outlives the loop variables.
                registerOnce(name, [=](ui::LayoutBuilder& b) { overlay(b, blue, subtext, action); });
            }
    registerOnce("BriskoHelpPopupAlert", [](ui::LayoutBuilder& b) { alert(b, false); });
    registerOnce("BriskoHelpPopupAlertBlue", [](ui::LayoutBuilder& b) { alert(b, true); });
    registerOnce("BriskoHelpPopupView", infoBox);
}
