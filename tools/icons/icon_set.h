#pragma once
// The app's icon set: SVG sources under tools/icons/svg rendered with librsvg into PNG files
// at scale 1 and 2 (name.png and name@2x.png).
//
// - Every tool of resources/tools.plist (and the eraser) has a glyph svg/tools/<name>.svg and
//   a tip drawing svg/tips/<name>.svg; from them come "<name>Off", "<name>On", "<name>ToolOn"
//   and the tip-size buttons "<name>0Off" ... "<name>2On". A tool without its sources is an
//   error, so a new tool cannot ship without icons.
// - The fixed images (option bar and toolbar buttons, pickers, cards, activity icons) are
//   listed in icon_set.cpp.
// - The system symbols (svg/symbols) are written to resources/symbols/, black on transparent.
// - The launch logo's 61 frames "Ostrel.logo.crop_00" ... "_60" come from one drawing,
//   svg/art/launchLogo.svg, whose placeholders say how far each frame has come.
//
// Glyphs are drawn on a 44-point grid in `currentColor`; the generator places them in the
// frame of each state: ink on transparent for the normal state, white on an accent disc for
// the selected state.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace iconset {

struct File {
    std::string path;  // relative to resources/, e.g. "images/pencilOff@2x.png"
    std::vector<uint8_t> bytes;
};

// The names in resources/tools.plist, in order (the tool ids).
std::vector<std::string> toolNames(const std::filesystem::path& toolsPlist, std::string* error);

// Every image name the set holds (without scale suffix or extension), images/ and symbols/.
struct Names {
    std::vector<std::string> images;
    std::vector<std::string> symbols;
};
Names names(const std::filesystem::path& repositoryRoot, std::string* error);

// Renders the whole set from the sources under repositoryRoot/tools/icons/svg and the tool
// list repositoryRoot/resources/tools.plist. Empty with *error set when a source is missing or
// does not render.
std::vector<File> generateAll(const std::filesystem::path& repositoryRoot, std::string* error);

// generateAll, written under the resources folder given.
bool writeAll(const std::filesystem::path& repositoryRoot, const std::filesystem::path& resources,
              std::string* error);

// One SVG document rendered at width x height pixels; empty when it does not parse.
std::vector<uint8_t> renderPNG(const std::string& svg, int width, int height, std::string* error);

}  // namespace iconset
