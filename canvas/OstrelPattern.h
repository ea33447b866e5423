#pragma once
// A fill-pattern record and the built-in patterns offered before the user's own.
//
// The class-level pattern list is the base list followed by the settings store's custom
// patterns. The pattern colours below turn pattern values into a tiling colour that the
// contour fill uses as a mask and the pattern screens show as swatches.
//
// Angles: a pattern's orientation turns its tiling in the user space of the context it fills,
// which is y down both in swatch images and in the commit buffer (whose rows are stored bottom
// first only as bytes), so a positive angle turns a stripe clockwise as seen, the same way in
// a swatch and in the filled drawing.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

namespace gfx { class Context; }

// 0 solid, 1 dots on a square grid, 2 staggered dots, 3 stripes, 4 squares on a square grid.
using OstrelPatternType = int32_t;

class OstrelPattern;
using OstrelPatternRef = std::shared_ptr<OstrelPattern>;

class OstrelPattern : public core::Object {
    OSTREL_CLASS(OstrelPattern, core::Object)
public:
    OstrelPattern() = default;
    static OstrelPatternRef patternWithType_opacity_size_orientation_spacing(OstrelPatternType type, float opacity,
                                                                            float size, float orientation,
                                                                            float spacing);

    // The 19 built-in patterns, in list order; built on first use.
    static const std::vector<OstrelPatternRef>& basePatterns();
    static int64_t numberOfBasePatterns() { return int64_t(basePatterns().size()); }

    // The pattern list: built by init (and by the queries on first use), rebuilt by update
    // from the base list and the shared settings store's custom patterns. Main thread.
    static void init();
    static void update();
    // The same from a given list of custom patterns (a store that is not the shared one).
    static void updateWithCustomPatterns(const std::vector<OstrelPatternRef>& custom);
    static int64_t numberOfPatterns();
    // Null outside the list.
    static OstrelPatternRef patternAtIndex(int64_t index);

    OstrelPatternType type() const { return type_; }
    void setType(OstrelPatternType t) { type_ = t; }
    float defaultOpacity() const { return defaultOpacity_; }  // 0 to 1
    void setDefaultOpacity(float v) { defaultOpacity_ = v; }
    float defaultSize() const { return defaultSize_; }  // thickness of dots, squares or lines, points
    void setDefaultSize(float v) { defaultSize_ = v; }
    float defaultOrientation() const { return defaultOrientation_; }  // degrees
    void setDefaultOrientation(float v) { defaultOrientation_ = v; }
    float defaultSpacing() const { return defaultSpacing_; }  // added to the size to give the pitch
    void setDefaultSpacing(float v) { defaultSpacing_ = v; }

private:
    OstrelPatternType type_ = 0;
    float defaultOpacity_ = 1, defaultSize_ = 1, defaultOrientation_ = 0, defaultSpacing_ = 1;
};

// ---- Pattern colours -------------------------------------------------------------------------

// A tiling colour of opaque black shapes on transparent cells: type 0 is plain opaque black;
// spacing s and thickness t in points; orientation in degrees (above 45 it is drawn as
// a - 180); with a random origin the tiling starts at a random phase (rand()).
gfx::Color colorWithPatternType_spacing_thickness_orientation_randomOrigin(int32_t type, int32_t spacing,
                                                                          int32_t thickness, double orientation,
                                                                          bool randomOrigin);
gfx::Color colorWithPatternType_spacing_thickness_orientation(int32_t type, int32_t spacing, int32_t thickness,
                                                             double orientation);
// A colour tiled from the image, placed by transform.
gfx::Color colorWithPatternImage_transform(const gfx::ImageRef& image, const gfx::AffineTransform& transform);
// An image of the size in points (at the screen scale) filled with the colour.
gfx::ImageRef imageFromColor_withSize(const gfx::Color& color, gfx::Size size);

// The pattern's angle as drawn, in degrees: above 45 it becomes a - 180.
double normalizedPatternOrientation(double degrees);
// The cell of a pattern type for spacing s (points): 2s x 2s for types 1 and 4, 64 x 2s for
// stripes, s x 2s for staggered dots and any other type.
gfx::Size patternCellSize(int32_t type, int32_t spacing);
// Draws one cell (y down, origin at the cell's top-left) into ctx.
void drawPatternCell(gfx::Context& ctx, int32_t type, int32_t spacing, int32_t thickness);
