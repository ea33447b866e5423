#pragma once
// The brush resource set, generated: dab images with full mip chains, stroke grains, paper
// grains, brush and pattern textures (seeded noise, radial profiles, box-filtered mips,
// seamless tiles), the preset XML files of every tool and size, and the "tools" list.
// Deterministic: the same program gives the same pixels and texts on every run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brushres {

struct GeneratedFile {
    std::string path;  // relative to the resource folder (resources/)
    std::vector<uint8_t> bytes;
    bool image = false;  // a PNG: compare decoded pixels, not bytes
};

// One row of the "tools" list.
struct ToolRow {
    const char* name;
    int size;  // the tip size index the tool starts with (0, 1 or 2)
};
const std::vector<ToolRow>& toolRows();

std::vector<GeneratedFile> generateImages();
std::vector<GeneratedFile> generatePresets();
std::vector<GeneratedFile> generateAll();  // images, presets and "tools.plist"

// Writes every file under root; false with a message when a file cannot be written.
bool writeAll(const std::filesystem::path& root, std::string* error);

// PNG bytes of an 8-bit grey (channels 1) or RGBA (channels 4, straight alpha) image, rows
// top first.
std::vector<uint8_t> encodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels);

}  // namespace brushres
