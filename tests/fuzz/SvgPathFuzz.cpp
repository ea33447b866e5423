// SVG path data: every point of the path that comes out is a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "uikit/BezierPathUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto path = uikit::bezierPathWithSVGPath(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& e : path->path().elements())
        for (int i = 0; i < e.pointCount(); ++i)
            if (!std::isfinite(e.points[size_t(i)].x) || !std::isfinite(e.points[size_t(i)].y)) std::abort();
    return 0;
}
