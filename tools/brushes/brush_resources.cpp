#include "tools/brushes/brush_resources.h"

#include <fstream>

namespace brushres {

const std::vector<ToolRow>& toolRows() {
    // Tags 0 to 14: 6 bucket, 7 fill, 12 cutter, 13 text and 14 shape have behaviour of their
    // own; 9 is the ruler's slot; the others are drawing tools. The size is the tip index, except
    // for text, where it is the first font size in points, and shape, where it is the shape kind.
    static const std::vector<ToolRow> rows = {
        {"pencil", 0}, {"pen", 0},     {"marker", 1},  {"watercolor", 1}, {"airbrush", 1},
        {"gouache", 1}, {"bucket", 1}, {"fill", 1},    {"smudge", 1},     {"ruler", 0},
        {"pattern", 1}, {"pixelator", 1}, {"cutter", 0}, {"text", 40},     {"shape", 0},
    };
    return rows;
}

namespace {

GeneratedFile toolsPlist() {
    std::string t =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<array>\n";
    for (const ToolRow& r : toolRows())
        t += std::string("\t<array>\n\t\t<string>") + r.name + "</string>\n\t\t<integer>" + std::to_string(r.size) +
             "</integer>\n\t</array>\n";
    t += "</array>\n</plist>\n";
    return {"tools.plist", std::vector<uint8_t>(t.begin(), t.end()), false};
}

}  // namespace

std::vector<GeneratedFile> generateAll() {
    std::vector<GeneratedFile> all = generateImages();
    std::vector<GeneratedFile> presets = generatePresets();
    all.insert(all.end(), presets.begin(), presets.end());
    all.push_back(toolsPlist());
    return all;
}

bool writeAll(const std::filesystem::path& root, std::string* error) {
    for (const GeneratedFile& f : generateAll()) {
        const std::filesystem::path p = root / f.path;
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!out) {
            if (error) *error = "cannot write " + p.string();
            return false;
        }
    }
    return true;
}

}  // namespace brushres
