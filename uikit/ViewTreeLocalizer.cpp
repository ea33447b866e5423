#include "uikit/ViewTreeLocalizer.h"

#include "platform/core/Localization.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"

void localizeViewTree(ui::View& view) {
    // A copy: localising never changes the tree, but the list must not move under us.
    const std::vector<ui::ViewRef> children = view.subviews();
    for (const auto& child : children) localizeViewTree(*child);

    ui::View::setAnimationsEnabled(false);
    if (auto* label = dynamic_cast<ui::Label*>(&view)) {
        label->setAdjustsFontSizeToFitWidth(true);
        label->setText(core::localizedString(label->text()));
    }
    if (auto* button = dynamic_cast<ui::Button*>(&view)) {
        if (button->titleLabel()) button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        // Only a title set for the normal state itself, not one that falls back to it.
        if (auto title = button->titleForState(ui::ControlStateNormal))
            button->setTitle_forState(core::localizedString(*title), ui::ControlStateNormal);
    }
    if (auto* field = dynamic_cast<ui::TextField*>(&view)) {
        field->setAdjustsFontSizeToFitWidth(true);
        field->setText(core::localizedString(field->text()));
        field->setPlaceholder(core::localizedString(field->placeholder()));
    }
    if (auto* textView = dynamic_cast<ui::TextView*>(&view)) {
        const bool selectable = textView->isSelectable();
        textView->setSelectable(true);
        textView->setText(core::localizedString(textView->text()));
        textView->setSelectable(selectable);
    }
    ui::View::setAnimationsEnabled(true);
}
