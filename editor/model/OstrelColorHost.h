#pragma once
// What the colour screens (the colour panel, the colour bar, the comparison disc and the colour
// editor) ask of the editor screen that shows them. The editor screen's controller implements
// it; a colour screen finds it as its parent controller (or the controller presenting it) and
// talks back only through this.
//
// Main thread only.

#include <memory>
#include <string>

#include "editor/model/OstrelColorModel.h"
#include "platform/core/Object.h"
#include "platform/gfx/Color.h"

namespace ui {
class ViewController;
}

class OstrelColorHost {
public:
    virtual ~OstrelColorHost() = default;

    // The drawing colours: the list, the two slots, the active slot's name.
    virtual OstrelColorModel& colorModel() = 0;
    // The object the colour model posts its notifications with (observers filter on it).
    virtual core::ObjectRef colorSender() = 0;
    // Writes a slot ("color0" or "color1") by key-value setting, so the slot's real setter runs
    // and its notifications fire.
    virtual void setColorValueForKey(const std::string& key, const gfx::Color& c) = 0;

    virtual void presentVuvColorWithKey(const std::string& /*key*/) {}
    virtual void dismissVuvColorAnimated(bool /*animated*/) {}
    // Starts the canvas colour picker (the eyedropper); the picked colour goes to the active slot.
    virtual void presentColorPicker() {}
    virtual void presentColorComparisonWithReferenceColor(const gfx::Color& /*reference*/) {}
    virtual void dismissColorComparisonAnimated(bool /*animated*/) {}

    // The host of a controller: the parent when it is one, else the presenting controller, else
    // the top of a presenting navigation controller; null when none of them is.
    static OstrelColorHost* hostOf(const ui::ViewController& controller);
};
