// The editor screen's brush controls: the tool-settings strip in its presenter slot and the
// text tool's font picker.
#include "editor/OstrelViewController.h"
#include "editor/controls/OstrelFontPickerViewController.h"
#include "editor/controls/ToolSettingsViewController.h"

// Puts the tool-settings strip and the font picker over the editor's view. The strip goes through
// a presenter kept in the ToolSettings slot, which is filled before the presentation starts and is
// where dismissal later finds it. The font picker is added directly as a child controller and
// faded in. Both need the editor's view to be loaded and otherwise do nothing, in which case the
// picker's close handler is dropped without being called.
void OstrelViewController::presentToolSettings() {
    if (isPresentingToolSettings() || !isViewLoaded()) return;
    auto strip = ToolSettingsViewController::toolSettingsViewController();
    if (!strip) return;
    auto presenter = ChildPresenter::presenterWithPresentingViewController_presentedViewController_sourceView<
        ToolSettingsPresenter>(std::static_pointer_cast<ui::ViewController>(shared_from_this()), strip, view());
    setPresenterInSlot(Slot::ToolSettings, presenter);
    presenter->presentAnimated(true);
}

void OstrelViewController::dismissToolSettingsAnimated(bool animated) {
    if (auto presenter = presenterInSlot(Slot::ToolSettings)) presenter->dismissAnimated(animated);
}

void OstrelViewController::showFontSelectorWithCloseHandler(std::function<void()> handler) {
    if (!isViewLoaded()) return;
    auto root = view();
    auto picker = core::make<OstrelFontPickerViewController>();
    picker->set_closeCompletionHandler(std::move(handler));
    auto pickerView = picker->view();
    // Starts transparent so that the animation at the end has something to fade in from.
    pickerView->setAlpha(0);
    root->addSubview(pickerView);
    addChildViewController(picker);
    pickerView->setCenter(root->bounds().center());
    picker->didMoveToParentViewController(this);
    ui::View::animateWithDuration_animations(0.25, [pickerView] { pickerView->setAlpha(1); });
}
