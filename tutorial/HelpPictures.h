#pragma once
// The pictures of the help screens, drawn for this app with the 2-D context (cairo): the
// overlay's help icon and the drawings of the onboarding pages.
//
//   "icon.help"            a question mark in a ring (36 x 36)
//   "icon.close"           a cross in a light disc (30 x 30)
//   "onboarding.draw"      a sheet with a stroke and a pen
//   "onboarding.tools"     the tool slots of the toolbar
//   "onboarding.colors"    a colour ring with a chosen swatch
//   "onboarding.gestures"  two fingers pinching and tapping
//   "onboarding.layers"    a stack of sheets
//   "onboarding.arrange"   a sheet dragged onto another
//   "onboarding.visibility" an eye over a faded sheet
// Picture sizes other than the icons' are 240 x 150 points.

#include <string>
#include <vector>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

// Draws the picture into rect of the context; false for an unknown name.
bool drawHelpPicture(gfx::Context& ctx, const std::string& name, const gfx::Rect& rect);
// The picture as an image at the screen's scale (cached); null for an unknown name.
gfx::ImageRef helpPictureNamed(const std::string& name);
gfx::Size helpPictureSize(const std::string& name);
std::vector<std::string> helpPictureNames();

// A view that shows one picture, redrawn at any size and scale.
class HelpPictureView : public ui::View {
    OSTREL_CLASS(HelpPictureView, ui::View)
public:
    const std::string& pictureName() const { return name_; }
    void setPictureName(std::string name) {
        name_ = std::move(name);
        setNeedsDisplay();
    }
    void drawRect(const gfx::Rect& rect) override;

private:
    std::string name_;
};
