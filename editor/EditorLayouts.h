#pragma once
// The editor's layouts in the layout registry:
// - the storyboards "Main" (tablets) and "Main-iPhone" (phones), one builder with the idiom as
//   a switch: the editor screen's root view holding the container (tag kOstrelContainerTag,
//   width and height constraints of its own, centred), with the canvas filling it, the option
//   bar's slot along its top (optionBarTopConstraint) and the tool bar's slot along its bottom
//   (toolBarBottomConstraint; on tablets toolBarIpadBottomConstraint lifts the bar's content
//   inside its slot). The bars' controllers are embedded by class name under the segue
//   identifiers "OstrelOptionbarViewController" and "OstrelToolbarViewController" when those
//   classes are registered; an empty slot shows nothing.
// - the storyboard "DefaultViewController": the launch cover, the app's name under its logo
//   (an image view tagged kLaunchLogoTag showing the logo's last frame).

namespace editorlayouts {

// Height of the bars' slots, in points.
inline constexpr double kOptionBarHeight = 54;
inline constexpr double kToolBarHeight = 64;
// The launch cover's logo view ("logo" read as one big-endian 32-bit number).
inline constexpr long kLaunchLogoTag = 1819240303;

// Registers the layouts and the editor's classes (again after a registry reset).
void registerEditorLayouts();

}  // namespace editorlayouts
