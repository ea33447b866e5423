// The colour model's facade on the editor, the slot buttons and the eyedropper's answer.
#include "editor/OstrelViewController.h"

#include "canvas/OstrelUserDefaults.h"
#include "colors/ColorBarViewController.h"
#include "colors/ColorComparison.h"
#include "colors/VuvColorViewController.h"
#include "editor/ColorPresenters.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ViewCategories.h"

// Ties the colour model in colors_ to the two slot buttons, the engine and the colour screens. A
// tap on an inactive slot or an eyedropper pick changes the model first, and updateColor then
// passes the result to the engine. Screens open through presentInSlot, whose presenter in slots_
// both marks the slot as taken and serves to dismiss the screen. For the colour bar and the colour
// panel, a function installed through the static setters takes over from the built-in
// presentation.
std::optional<gfx::Color> OstrelViewController::activeColor() const {
    if (!colors_) return std::nullopt;
    return colors_->activeColor();
}

// The active slot's button gets the accent ring, the other none.
void OstrelViewController::styleSlotButtons() {
    if (!colors_) return;
    // Any key other than kColor0 counts as the second slot, so the ring goes to one button and is
    // cleared from the other.
    bool first = colors_->colorKey() == kColor0;
    if (color0Button) uikit::setBorderColor(*color0Button, first ? uikit::accentColor() : gfx::Color::clear());
    if (color1Button) uikit::setBorderColor(*color1Button, first ? gfx::Color::clear() : uikit::accentColor());
}

void OstrelViewController::color(const std::shared_ptr<ui::Button>& sender) {
    // The null check matters when color0Button is null too: two null pointers compare equal, and a
    // null sender would pick the first slot instead of the second.
    std::string slot = sender && sender == color0Button ? kColor0 : kColor1;
    // Tapping the slot that is already active opens its colour panel; tapping the other one only
    // switches to it.
    if (colorKey() == slot) {
        presentVuvColorWithKey(slot);
        return;
    }
    setColorKey(slot);
    updateColor();
}

bool OstrelViewController::colorPicker_didSelectColor(OstrelColorPickerTool&, const gfx::Color& c) {
    // Through key-value setting, as every writer of the active colour does, so the slot's
    // notifications fire.
    setValueForKey(colorKey(), colorValue(c));
    auto button = colorKey() == kColor0 ? color0Button : color1Button;
    if (button) {
        button->setBackgroundColor(c);
        uikit::setBorderColor(*button, uikit::accentColor());
    }
    // Comes after the model is set, because updateColor reads the active colour from there.
    updateColor();
    return true;
}

// ---- The colour screens ---------------------------------------------------------------------

namespace {
OstrelViewController::ColorBarPresenting& colorBarPresenting() {
    // Created on first use and shared by all editors in the process, so it can be set before any
    // editor exists.
    static OstrelViewController::ColorBarPresenting f;
    return f;
}
OstrelViewController::ColorPanelPresenting& colorPanelPresenting() {
    static OstrelViewController::ColorPanelPresenting f;
    return f;
}
}  // namespace

// Passing an empty function brings the built-in presentation back, since callers test the hook
// before using it.
void OstrelViewController::setColorBarPresenting(ColorBarPresenting f) { colorBarPresenting() = std::move(f); }
void OstrelViewController::setColorPanelPresenting(ColorPanelPresenting f) { colorPanelPresenting() = std::move(f); }

template <class P>
void OstrelViewController::presentInSlot(Slot slot, const ui::ViewControllerRef& child, ui::ViewRef source, bool animated) {
    // An occupied slot, a null child or a view not yet loaded makes this a no-op; viewIfLoaded
    // does not trigger loading.
    if (slots_[int(slot)] || !child || !viewIfLoaded()) return;
    auto presenter = ChildPresenter::presenterWithPresentingViewController_presentedViewController_sourceView<P>(
        std::static_pointer_cast<ui::ViewController>(shared_from_this()), child, std::move(source));
    // Filled before presenting, so a second request made meanwhile finds the slot taken.
    slots_[int(slot)] = presenter;
    presenter->presentAnimated(animated);
}

void OstrelViewController::show_colorSelectorAnimated_force(bool show, bool animated, bool force) {
    // With displayColors on, an unforced call neither shows nor hides the bar: (false, true,
    // false) returns here, while (false, true, true) goes on to hide it.
    if (!force && services_.store && services_.store->displayColors()) return;
    if (colorBarPresenting()) {
        colorBarPresenting()(*this, show, animated);
        return;
    }
    if (show) presentColorBarAnimated(animated);
    else dismissColorBarAnimated(animated);
}

void OstrelViewController::presentColorBarAnimated(bool animated) {
    presentInSlot<ColorBarPresenter>(Slot::ColorBar, ColorBarViewController::colorBarViewController(), viewIfLoaded(), animated);
}

void OstrelViewController::dismissColorBarAnimated(bool animated) {
    if (auto p = slots_[int(Slot::ColorBar)]) p->dismissAnimated(animated);
}

void OstrelViewController::presentVuvColorWithKey(const std::string& key) {
    if (colorPanelPresenting()) {
        colorPanelPresenting()(*this, key);
        return;
    }
    // Tested here as well as in presentInSlot, so no panel controller is built just to be thrown
    // away.
    if (slots_[int(Slot::VuvColor)]) return;
    // Without color0Button the panel takes color1Button as its source, even for kColor0.
    ui::ViewRef source = color0Button && key == kColor0 ? color0Button : color1Button;
    presentInSlot<VuvColorPresenter>(Slot::VuvColor, VuvColorViewController::vuvColorViewControllerWithColorKey(key),
                                     std::move(source), true);
}

void OstrelViewController::dismissVuvColorAnimated(bool animated) {
    if (auto p = slots_[int(Slot::VuvColor)]) p->dismissAnimated(animated);
}

void OstrelViewController::presentColorComparisonWithReferenceColor(const gfx::Color& reference) {
    presentInSlot<ColorComparisonPresenter>(Slot::ColorComparison,
                                            ColorComparisonViewController::colorComparisonViewControllerWithReferenceColor(reference),
                                            viewIfLoaded(), true);
}

void OstrelViewController::dismissColorComparisonAnimated(bool animated) {
    if (auto p = slots_[int(Slot::ColorComparison)]) p->dismissAnimated(animated);
}

void OstrelViewController::presentColorPicker() {
    auto root = viewIfLoaded();
    auto c = canvas();
    if (!colorPickerTool_ || colorPickerTool_->isPicking() || !root || !c) return;
    // Raised before the tool starts, so code running during the start already sees it. The long
    // press starts the same tool without raising it.
    presentingEyedropper_ = true;
    colorPickerTool_->beginOnView_withOstrelView(root, c, toolCanvas());
}

// Changes only the button's look; the model and the engine keep their colour.
void OstrelViewController::showColorInActiveSlotButton(const gfx::Color& c, bool clearRings) {
    if (clearRings)
        for (const auto& b : {color0Button, color1Button})
            if (b) uikit::setBorderColor(*b, gfx::Color::clear());
    auto button = colorKey() == kColor0 && color0Button ? color0Button : color1Button;
    if (!button) return;
    if (auto swatch = std::dynamic_pointer_cast<ColorButton>(button)) swatch->setDrawable(uikit::Drawable(c));
    else button->setBackgroundColor(c);
    // The one case left without a ring is clearRings with no color0Button.
    if (!clearRings || color0Button) uikit::setBorderColor(*button, uikit::accentColor());
}
