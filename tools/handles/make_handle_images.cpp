// Writes the handle images of the shape and text tools at scale 1 and 2:
// - "shapeHandle": 44 x 44 points (the touch area of a shape's end), a white disc with a grey
//   ring in the middle;
// - "textHandle": 30 x 30 points, the text box's resize grip: a grey disc with a white diagonal
//   double arrow.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

namespace {

bool write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

void shapeHandle(gfx::Context& ctx) {
    const gfx::Color grey = gfx::Color::rgba8(90, 90, 90, 230);
    ctx.setFillColor(grey);
    ctx.fillEllipseInRect({10, 10, 24, 24});
    ctx.setFillColor(gfx::Color::white());
    ctx.fillEllipseInRect({13, 13, 18, 18});
}

void textHandle(gfx::Context& ctx) {
    ctx.setFillColor(gfx::Color::rgba8(90, 90, 90, 230));
    ctx.fillEllipseInRect({3, 3, 24, 24});
    ctx.setStrokeColor(gfx::Color::white());
    ctx.setLineWidth(2);
    ctx.setLineCap(gfx::LineCap::Round);
    gfx::Path p;
    p.moveTo({10, 10});
    p.lineTo({20, 20});
    // The two arrow heads.
    p.moveTo({10, 15});
    p.lineTo({10, 10});
    p.lineTo({15, 10});
    p.moveTo({20, 15});
    p.lineTo({20, 20});
    p.lineTo({15, 20});
    ctx.strokePath(p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    struct Handle {
        const char* name;
        gfx::Size size;
        std::function<void(gfx::Context&)> draw;
    };
    const Handle handles[] = {{"shapeHandle", {44, 44}, shapeHandle}, {"textHandle", {30, 30}, textHandle}};
    for (const Handle& h : handles)
        for (double scale : {1.0, 2.0}) {
            gfx::ImageContext image(h.size, false, scale);
            h.draw(image.context());
            const std::string file = std::string(h.name) + (scale == 2 ? "@2x" : "") + ".png";
            if (!write(folder / file, image.image()->pngData())) {
                std::fprintf(stderr, "cannot write %s\n", (folder / file).c_str());
                return 1;
            }
        }
    return 0;
}
