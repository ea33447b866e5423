#pragma once
// The layers screens' layouts (our interface files) and the few pieces they share: the dialog
// buttons, separators and the box look. Colours come from the named-colour table under
// "layers.", fonts through gfx::Font.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/View.h"

namespace layersui {

// A dialog button: the image beside its localised title, or above it (stacked) for a row of
// three, each title at the dialog's one text size.
ui::ButtonRef dialogButton(ui::LayoutBuilder& b, const std::string& title, const std::string& image, bool stacked = false);
// A one-point line in the separator colour.
ui::ViewRef separator(ui::LayoutBuilder& b);
// The box look of the dialogs: corner radius, clipping, the 1-point border of 219/255 grey at
// alpha 0.3.
void styleBox(ui::View& box, double cornerRadius);
// Pins a view to the four edges of another with constraints.
void pin(const ui::ViewRef& view, const ui::ViewRef& to);

}  // namespace layersui
