// Writes the font picker images of the text fonts: "<name>.png" at scale 1 and "<name>@2x.png",
// each the font's label in black on transparent, drawn with the font itself.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "canvas/OstrelUserDefaults.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"

namespace {

struct PickerImage {
    const char* name;   // the image name the store asks for, in font order
    const char* label;
};
// Row i is paired with getFontAtIndex(i), so the rows must keep the font order and there must be
// one for every index below getFontCount().
constexpr PickerImage kImages[] = {
    {"font_sf_light", "Light"},  {"font_sf_regular", "Regular"}, {"font_sf_bold", "Bold"},
    {"font_merriweather", "Serif"}, {"font_ultra", "Slab"},     {"font_typewriter", "Typewriter"},
};
constexpr gfx::Size kSize{140, 36};

// Overwrites an existing file. If the open fails, the write does nothing and the stream stays
// failed, so that case returns false too.
bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Has to come before the first write, because an ofstream does not create missing folders. An
    // existing folder is fine; a failure throws.
    std::filesystem::create_directories(folder);
    for (int64_t i = 0; i < OstrelUserDefaults::getFontCount(); ++i) {
        gfx::FontRef font = OstrelUserDefaults::getFontAtIndex(i);
        // A null font ends the run with 1, leaving the images of earlier fonts on disk.
        if (!font) return 1;
        gfx::TextAttributes attrs;
        attrs.font = font->withSize(20);
        attrs.alignment = gfx::TextAlignment::Center;
        // Measured once per font, as both scales share the same layout.
        const gfx::Size text = gfx::measureText(kImages[i].label, attrs);
        for (double scale : {1.0, 2.0}) {
            gfx::ImageContext image(kSize, false, scale);
            // The rectangle spans the full width, so the Center alignment places the text
            // horizontally; vertically it is centred here: a text height of 24 gives y = (36 - 24)
            // / 2 = 6.
            const gfx::Rect rect(0, (kSize.height - text.height) / 2, kSize.width, text.height);
            gfx::drawText(image.context(), kImages[i].label, rect, attrs);
            const std::string file = std::string(kImages[i].name) + (scale == 2 ? "@2x" : "") + ".png";
            if (!write(folder / file, image.image()->pngData())) {
                std::fprintf(stderr, "cannot write %s\n", (folder / file).c_str());
                return 1;
            }
        }
    }
    return 0;
}
