#pragma once
// Where the option bar's buttons go. Each sub-bar lays one row of buttons out from its leading
// edge and one from its trailing edge, every button vertically centred. A bar wide enough for
// all its slots at the regular size (44-point buttons, 6 apart, 10 from the edges: the tablet,
// the phone on its side) uses that; a narrower one (the phone upright) brings margins and gaps
// in and makes the buttons as wide as fits, up to 44. The icons keep their size either way:
// only the touch targets narrow, so the bar reads the same.
//
// A button that is hidden gives up its slot, unless it comes and goes while the user works
// (redo after each frame, the stylus hint for a few seconds) or shares it with another (the
// zoom icon takes the info button's place in turn): those keep theirs, so that no shown button
// moves under the finger as they come and go.

#include <functional>
#include <map>
#include <span>

#include "platform/gfx/Geometry.h"

namespace optionbarlayout {

enum class Button { Menu, New, Layers, Share, Stylus, Info, Help, Redo, Undo, Cancel, Confirm };

// The options sub-bar's rows: from the leading edge, and from the trailing edge (outermost
// first). The edit sub-bar: cancel at the leading edge, confirm at the trailing edge.
inline constexpr Button kOptionsLeading[] = {Button::Menu, Button::New, Button::Layers, Button::Share, Button::Stylus};
inline constexpr Button kOptionsTrailing[] = {Button::Info, Button::Help, Button::Redo, Button::Undo};
inline constexpr Button kEditionLeading[] = {Button::Cancel};
inline constexpr Button kEditionTrailing[] = {Button::Confirm};

// Whether the button keeps its slot while hidden.
bool keepsPlace(Button b);

struct Metrics {
    double button = 44;  // each button's width (the height stays 44)
    double gap = 6;      // between neighbours, and at least this between the two rows
    double margin = 10;  // from the bar's edges
};
inline constexpr Metrics kRegular{44, 6, 10};
inline constexpr double kButtonHeight = 44;

// The metrics for a bar of this width holding this many slots in its two rows.
Metrics metricsFor(double width, int slots);

// The frames, in the sub-bar's coordinates, of the buttons of the two rows that take a slot
// (`takesPlace`: shown, or hidden and keeping its place); the others are left out.
std::map<Button, gfx::Rect> frames(gfx::Size bar, std::span<const Button> leading, std::span<const Button> trailing,
                                   const std::function<bool(Button)>& takesPlace);

// The options sub-bar's frames with every button in its slot (all panels installed).
std::map<Button, gfx::Rect> optionsFrames(gfx::Size bar);
// The edit sub-bar's frames.
std::map<Button, gfx::Rect> editionFrames(gfx::Size bar);

}  // namespace optionbarlayout
