/*
 * Puts a progress bar into the panel of an alert and keeps its fill in step with the import.
 * presentOver shows the alert and builds the bar once; setProgress may come before or after that,
 * because the fraction is stored and layoutBar applies it as soon as the bar exists.
 */
#include "documents/ImportWaitAlert.h"

#include <algorithm>

#include "platform/core/Localization.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Window.h"

ImportWaitAlert::ImportWaitAlert()
    : alert_(ui::AlertController::alertControllerWithTitle_message_preferredStyle(
          core::localizedString("Ostrel"), core::localizedString("Please wait"), ui::AlertControllerStyle::Alert)) {}

void ImportWaitAlert::presentOver(ui::ViewController& controller) {
    if (isPresented()) return;
    ui::ViewController* top = &controller;
    while (top->presentedViewController()) top = top->presentedViewController().get();
    if (!top->isViewLoaded() || !top->view()->window()) return;
    top->presentViewController_animated_completion(alert_, true, nullptr);
    // Presenting may not have taken effect, and the panel is the alert view's first subview, so
    // both are checked before front(). An existing bar is kept when the alert is shown again.
    if (!isPresented() || bar_ || alert_->view()->subviews().empty()) return;
    // Under the message, in the panel's bottom margin.
    const ui::ViewRef panel = alert_->view()->subviews().front();
    bar_ = core::make<ui::View>();
    bar_->setBackgroundColor(gfx::namedColor("import.progress.track"));
    bar_->layer()->setCornerRadius(kBarHeight / 2);
    bar_->setUserInteractionEnabled(false);
    fill_ = core::make<ui::View>();
    fill_->setBackgroundColor(gfx::namedColor("import.progress.fill"));
    fill_->layer()->setCornerRadius(kBarHeight / 2);
    bar_->addSubview(fill_);
    panel->addSubview(bar_);
    layoutBar();
}

void ImportWaitAlert::setProgress(double fraction) {
    // Clamped first, then compared: 0.6 followed by 0.4 stays 0.6, and 1.7 counts as 1. Nothing
    // resets the value, so a new import needs a new object.
    progress_ = std::max(progress_, std::clamp(fraction, 0.0, 1.0));
    layoutBar();
}

void ImportWaitAlert::layoutBar() {
    if (!bar_ || !bar_->superview()) return;
    const gfx::Rect b = bar_->superview()->bounds();
    const double width = std::max(0.0, b.size.width - 2 * kBarInset);
    // In a panel of 270 by 120 the track is 238 wide at y 106, and half the progress fills 119 of
    // it.
    bar_->setFrame(gfx::Rect(kBarInset, b.size.height - kBarBottom - kBarHeight, width, kBarHeight));
    fill_->setFrame(gfx::Rect(0, 0, width * progress_, kBarHeight));
}

void ImportWaitAlert::dismiss(std::function<void()> completion) {
    if (!isPresented()) {
        if (completion) completion();
        return;
    }
    alert_->dismissViewControllerAnimated_completion(true, std::move(completion));
}
