/*
 * Builds three view trees in code and registers each builder under the layout name that views
 * load. A builder makes its views through the LayoutBuilder, sets frames or constraints, hands the
 * parts to their owner and ends by declaring the root with topLevel. The image frame gets its
 * image view as an outlet, whereas the dialog and the message panel take their parts through
 * setters. The dialog's buttons send buttonTapped: to the dialog and carry a tag for the choice.
 */
#include "uikit/Layouts.h"

#include <mutex>

#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelButton.h"
#include "uikit/OstrelDialogView.h"
#include "uikit/ViewCategories.h"

namespace uikit {
namespace {

// A frame with a soft shadow around an image view inset by the 12-point margin.
void shadowedImageView(ui::LayoutBuilder& b) {
    auto frame = b.make<OstrelShadowedImageView>();
    frame->setFrame(gfx::Rect(0, 0, 124, 124));
    frame->setBackgroundColor(gfx::Color::clear());
    auto image = b.make<ui::ImageView>();
    image->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    image->setClipsToBounds(true);
    setShadowColor(*image, gfx::Color::black());
    setShadowOpacity(*image, 35);
    setShadowRadius(*image, 6);
    setShadowOffset(*image, gfx::Size(0, 2));
    // Pins with zero insets; the loop below then rewrites the constants, so it depends on this
    // call having put its constraints on the frame.
    addSubview_withSidesConstrainsInsets(*frame, image, gfx::EdgeInsets());
    // Relies on the image being the first item of each constraint: a positive constant then moves
    // its top and leading edges inwards, a negative one its bottom and trailing edges. In the
    // 124-point frame the image runs from 12 to 112, so it is 100 points square.
    for (const auto& c : frame->constraints()) {
        // Inset by the margin on every side (the pinning adds bottom and right as given).
        switch (c->firstAttribute()) {
            case ui::LayoutAttribute::Top:
            case ui::LayoutAttribute::Leading: c->setConstant(12); break;
            case ui::LayoutAttribute::Bottom:
            case ui::LayoutAttribute::Trailing: c->setConstant(-12); break;
            default: break;
        }
    }
    b.outlet(frame, "imageView", core::Value(image));
    b.topLevel(frame);
}

std::shared_ptr<ui::Label> centredLabel(ui::LayoutBuilder& b, double size, bool bold) {
    auto l = b.make<ui::Label>();
    l->setFont(bold ? gfx::Font::boldSystemFont(size) : gfx::Font::systemFont(size));
    l->setTextAlignment(gfx::TextAlignment::Center);
    // Zero means no limit, so long text wraps instead of being cut after one line.
    l->setNumberOfLines(0);
    l->setTextColor(gfx::Color::black());
    return l;
}

std::shared_ptr<OstrelButton> barButton(ui::LayoutBuilder& b, const std::shared_ptr<OstrelDialogView>& dialog, long tag) {
    auto button = b.make<OstrelButton>();
    button->setTag(tag);
    // The bar's buttons are placed by constraints alone; constraints derived from their frames
    // would conflict with those.
    button->setTranslatesAutoresizingMaskIntoConstraints(false);
    button->setTitleColor_forState(gfx::Color::rgba(0, 122 / 255.0, 1), ui::ControlStateNormal);
    b.action(button, dialog, "buttonTapped:", ui::ControlEventTouchUpInside);
    return button;
}

// The dimmed screen with a white panel: title, message and a button bar holding cancel
// (tag 0) and action (tag 1) side by side, and OK (tag 0) across the whole bar.
void dialogView(ui::LayoutBuilder& b) {
    auto dialog = b.make<OstrelDialogView>();
    dialog->setFrame(gfx::Rect(0, 0, 320, 480));
    auto panel = b.make<ui::View>();
    panel->setBackgroundColor(gfx::Color::white());
    dialog->addSubview(panel);
    auto title = centredLabel(b, 17, true);
    auto message = centredLabel(b, 14, false);
    panel->addSubview(title);
    panel->addSubview(message);
    auto bar = b.make<ui::View>();
    bar->setFrame(gfx::Rect(0, 0, 300, 48));  // the panel's width; OstrelDialogView keeps it
    bar->setBackgroundColor(gfx::Color::white(0.9));
    panel->addSubview(bar);
    // Cancel and OK share tag 0, so code that reads only the tag treats them alike.
    auto cancel = barButton(b, dialog, 0), action = barButton(b, dialog, 1), ok = barButton(b, dialog, 0);
    bar->addSubview(cancel);
    bar->addSubview(action);
    bar->addSubview(ok);
    // Kept in a variable because the dialog receives it below and can then alter the gap. Together
    // with the equal widths, a 300-point bar gives two buttons of (300 - 1) / 2 = 149.5 points.
    auto separation = action->leadingAnchor().constraintEqualToAnchor_constant(cancel->trailingAnchor(), 1);
    ui::LayoutConstraint::activateConstraints({
        cancel->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
        cancel->topAnchor().constraintEqualToAnchor(bar->topAnchor()),
        cancel->bottomAnchor().constraintEqualToAnchor(bar->bottomAnchor()),
        action->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
        action->topAnchor().constraintEqualToAnchor(bar->topAnchor()),
        action->bottomAnchor().constraintEqualToAnchor(bar->bottomAnchor()),
        action->widthAnchor().constraintEqualToAnchor(cancel->widthAnchor()),
        separation,
    });
    addSubview_withSidesConstrainsInsets(*bar, ok, gfx::EdgeInsets());
    // OK was added last and fills the bar, so in front it would cover the other two and take their
    // touches.
    bar->sendSubviewToBack(ok.get());
    dialog->setMessageView(panel);
    dialog->setTitleLabel(title);
    dialog->setMessageLabel(message);
    dialog->setButtonsView(bar);
    dialog->setCancelButton(cancel);
    dialog->setActionButton(action);
    dialog->setOkButton(ok);
    dialog->setMiddleSeparationConstraint(separation);
    b.topLevel(dialog);
}

// A rounded dark panel with a background image, a title and a message.
void messageView(ui::LayoutBuilder& b) {
    auto panel = b.make<OstrelMessageView>();
    panel->setFrame(gfx::Rect(0, 0, 240, 96));
    panel->setClipsToBounds(true);
    setCornerRadius(*panel, 12);
    auto background = b.make<ui::ImageView>();
    background->setBackgroundColor(gfx::Color::white(0.1, 0.85));
    // Copies the panel's bounds, so the panel's frame must be set before this. Added ahead of the
    // labels, the background lies behind them.
    background->setFrame(panel->bounds());
    panel->addSubview(background);
    auto title = centredLabel(b, 17, true);
    title->setTextColor(gfx::Color::white());
    // Both labels leave 12 points at each side (12 + 216 + 12 = 240). The title spans 16 to 40 and
    // the message 44 to 80, which leaves 16 points free below, the same as above the title.
    title->setFrame(gfx::Rect(12, 16, 216, 24));
    auto message = centredLabel(b, 14, false);
    message->setTextColor(gfx::Color::white());
    message->setFrame(gfx::Rect(12, 44, 216, 36));
    panel->addSubview(title);
    panel->addSubview(message);
    panel->setTitleLabel(title);
    panel->setMessageLabel(message);
    panel->setBackgroundImageView(background);
    b.topLevel(panel);
}

}  // namespace

void registerLayouts() {
    static std::once_flag once;
    // Later calls return without registering again, and a concurrent caller waits until the names
    // are in place. If the block throws, the flag stays unset and the next call tries again.
    std::call_once(once, [] {
        ui::LayoutRegistry::registerLayout("OstrelShadowedImageView", shadowedImageView);
        ui::LayoutRegistry::registerLayout("OstrelDialogView", dialogView);
        ui::LayoutRegistry::registerLayout("OstrelMessageView", messageView);
    });
}

}  // namespace uikit
