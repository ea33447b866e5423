/*
 * Looks up the app's symbol pictures by name and gives them at a requested point size. A name must
 * be on the fixed list; its picture is then loaded from the resources into a cache shared by later
 * calls, and redrawn into a square of the wanted size unless it already fits.
 */
#include "platform/ui/SystemImages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/gfx/Context.h"

namespace ui {

namespace {

// The pictures are the app's icon set (resources/symbols/<name>.png and @2x), drawn on a
// 24-point grid.
constexpr double kGrid = 24;

// The sharpest picture of a symbol: @2x, else 1x; null when the resources lack it.
gfx::ImageRef source(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, gfx::ImageRef> loaded;
    std::lock_guard<std::mutex> guard(lock);
    auto it = loaded.find(name);
    if (it != loaded.end()) return it->second;
    gfx::ImageRef image;
    for (int scale : {2, 1}) {
        const std::string file = scale == 2 ? name + "@2x" : name;
        if (auto path = core::Bundle::main().pathForResource(file, "png", "symbols"))
            if ((image = gfx::Image::fromFile(path->string(), scale))) break;
    }
    // A failed load is stored too, as null, so the files of a missing symbol are looked for only
    // once.
    loaded[name] = image;
    return image;
}

}  // namespace

const std::vector<std::string>& systemImageNames() {
    static const std::vector<std::string> names = {
        "camera", "doc.on.clipboard", "folder", "gear", "photo", "plus.square", "questionmark",
        "record.circle", "square.and.arrow.down", "square.and.arrow.up", "stop.circle",
        "square.and.arrow.up.on.square", "paperplane", "doc.on.doc"};
    return names;
}

gfx::ImageRef systemImageNamed(const std::string& name, double pointSize) {
    const auto& names = systemImageNames();
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(pointSize > 0) || std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
    const gfx::ImageRef picture = source(name);
    if (!picture) return nullptr;
    // At 24 points on a 2x screen a @2x picture is returned as it is; on a 1x screen it is
    // redrawn.
    if (pointSize == kGrid && picture->scale() == gfx::screenScale()) return picture;
    gfx::ImageContext ic(gfx::Size(pointSize, pointSize), false, 0);
    picture->drawInRect(ic.context(), gfx::Rect(0, 0, pointSize, pointSize));
    return ic.image();
}

}  // namespace ui
