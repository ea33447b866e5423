// The colour model's facade on the editor, the slot buttons and the eyedropper's answer.
#include "editor/OstrelViewController.h"

#include "uikit/ColorUtilities.h"
#include "uikit/ViewCategories.h"

std::optional<gfx::Color> OstrelViewController::activeColor() const {
    if (!colors_) return std::nullopt;
    return colors_->activeColor();
}

// The active slot's button gets the accent ring, the other none.
void OstrelViewController::styleSlotButtons() {
    if (!colors_) return;
    bool first = colors_->colorKey() == kColor0;
    if (color0Button) uikit::setBorderColor(*color0Button, first ? uikit::accentColor() : gfx::Color::clear());
    if (color1Button) uikit::setBorderColor(*color1Button, first ? gfx::Color::clear() : uikit::accentColor());
}

void OstrelViewController::color(const std::shared_ptr<ui::Button>& sender) {
    std::string slot = sender && sender == color0Button ? kColor0 : kColor1;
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
    updateColor();
    return true;
}
