/*
 * Keeps one process-wide list of fill patterns and turns pattern values into tiling colours. The
 * list holds the fixed base records followed by the custom ones; the first query fills it unless
 * init or an update already has, and a rebuild replaces it whole. For a colour, the cell size is
 * worked out first, one cell is drawn into an image, and that image is tiled under a shift and a
 * turn. The list sits in function statics without a lock, so its callers must share one thread.
 */
#include "canvas/OstrelPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "canvas/OstrelUserDefaults.h"
#include "platform/gfx/Context.h"

OstrelPatternRef OstrelPattern::patternWithType_opacity_size_orientation_spacing(OstrelPatternType type, float opacity,
                                                                                float size, float orientation,
                                                                                float spacing) {
    auto p = core::make<OstrelPattern>();
    p->type_ = type;
    p->defaultOpacity_ = opacity;
    p->defaultSize_ = size;
    p->defaultOrientation_ = orientation;
    p->defaultSpacing_ = spacing;
    return p;
}

const std::vector<OstrelPatternRef>& OstrelPattern::basePatterns() {
    static const std::vector<OstrelPatternRef> list = [] {
        struct Row {
            OstrelPatternType type;
            float opacity, size, orientation, spacing;
        };
        // A row's position is its index in patternAtIndex, so adding or removing a row shifts the
        // later ones and the custom patterns too: with 19 rows the first custom pattern is at
        // index 19.
        static const Row rows[] = {
            {0, 0.1f, 1, 0, 1},   {0, 0.3f, 1, 0, 1},   {0, 0.5f, 1, 0, 1},   {0, 0.8f, 1, 0, 1},
            {0, 1, 1, 0, 1},      {2, 1, 7, 0, 7},      {2, 1, 12, 0, 12},    {2, 1, 14, 0, 10},
            {2, 1, 17, 0, 10},    {2, 1, 20, 0, 10},    {4, 1, 7, 0, 7},      {4, 1, 12, 0, 12},
            {4, 1, 14, 0, 10},    {4, 1, 17, 0, 10},    {4, 1, 20, 0, 10},    {3, 1, 3, 90, 10},
            {3, 1, 6, 90, 12},    {3, 1, 4, 0, 8},      {3, 1, 6, 0, 10},
        };
        std::vector<OstrelPatternRef> out;
        for (const Row& r : rows)
            out.push_back(patternWithType_opacity_size_orientation_spacing(r.type, r.opacity, r.size, r.orientation,
                                                                           r.spacing));
        return out;
    }();
    return list;
}

namespace {

std::vector<OstrelPatternRef>& patternList() {
    static std::vector<OstrelPatternRef> list;
    return list;
}
bool& patternListBuilt() {
    static bool built = false;
    return built;
}
void buildIfNeeded() {
    if (!patternListBuilt()) OstrelPattern::init();
}

}  // namespace

void OstrelPattern::init() {
    // Set before the store is asked for its patterns: should that lead to a query of this list,
    // buildIfNeeded does not enter init a second time.
    patternListBuilt() = true;
    update();
}

void OstrelPattern::update() {
    auto store = OstrelUserDefaults::sharedUserDefaults();
    updateWithCustomPatterns(store ? store->getCustomPatterns() : std::vector<OstrelPatternRef>{});
}

void OstrelPattern::updateWithCustomPatterns(const std::vector<OstrelPatternRef>& custom) {
    // Marked here too, or the first query after a direct call would run init and replace the given
    // patterns with the shared store's.
    patternListBuilt() = true;
    auto& list = patternList();
    // Copies the pointers, not the records: a setter called on a base pattern changes it in
    // basePatterns() as well, and a rebuild does not bring the old value back.
    list = basePatterns();
    // Null entries are dropped, so each pattern after one lands an index lower than its place in
    // the given vector suggests.
    for (const auto& p : custom)
        if (p) list.push_back(p);
}

int64_t OstrelPattern::numberOfPatterns() {
    buildIfNeeded();
    return int64_t(patternList().size());
}

OstrelPatternRef OstrelPattern::patternAtIndex(int64_t index) {
    buildIfNeeded();
    const auto& list = patternList();
    if (index < 0 || index >= int64_t(list.size())) return nullptr;
    return list[size_t(index)];
}

// ---- Pattern colours -------------------------------------------------------------------------

namespace {
// Cells are drawn at twice their size in points, so dots stay round when the tiling turns.
constexpr double kCellScale = 2;
}  // namespace

// A half turn leaves these tilings looking the same, so 90 can be drawn as -90 and 135 as -45,
// while 45 stays. Nothing is wrapped: 300 gives 120, and negative angles pass unchanged.
double normalizedPatternOrientation(double degrees) { return degrees > 45 ? degrees - 180 : degrees; }

gfx::Size patternCellSize(int32_t type, int32_t spacing) {
    const double s = spacing;
    switch (type) {
        case 1:
        case 4: return {2 * s, 2 * s};
        case 3: return {64, 2 * s};
        default: return {s, 2 * s};
    }
}

void drawPatternCell(gfx::Context& ctx, int32_t type, int32_t spacing, int32_t thickness) {
    const double s = spacing, t = thickness;
    const gfx::Size cell = patternCellSize(type, spacing);
    ctx.saveGState();
    // Dots and lines on an edge are centred on it and cut by this clip; the neighbouring cell
    // supplies the other half when the image is tiled.
    ctx.clipToRect({{0, 0}, cell});
    ctx.clearRect({{0, 0}, cell});
    ctx.setFillColor(gfx::Color::black());
    ctx.setStrokeColor(gfx::Color::black());
    auto dot = [&](double x, double y) { ctx.fillEllipseInRect({{x - t / 2, y - t / 2}, {t, t}}); };
    switch (type) {
        case 1:
        case 4:
            // With the origin at the cell's middle, the nine grid points fall on its centre, edges
            // and corners: for s = 10 they lie at 0, 10 and 20 both ways.
            ctx.translateCTM(s, s);
            for (double y : {-s, 0.0, s})
                for (double x : {-s, 0.0, s}) {
                    // Squares start at the grid point instead of being centred on it, and their
                    // side is half a point less than t: thickness 7 gives 6.5, and thickness 0
                    // draws none.
                    if (type == 1)
                        dot(x, y);
                    else if (t - 0.5 > 0)
                        ctx.fillRect({{x, y}, {t - 0.5, t - 0.5}});
                }
            break;
        case 2:
            // One dot in the middle and one at each corner. For s = 12 the cell is 12 x 24 with
            // its middle dot at (6, 12), so tiling gives rows 12 points apart, each shifted by 6
            // from the one before.
            ctx.translateCTM(s / 2, s);
            dot(0, 0);
            dot(-s / 2, -s);
            dot(s / 2, -s);
            dot(s / 2, s);
            dot(-s / 2, s);
            break;
        case 3: {
            ctx.setLineWidth(t);
            gfx::Path lines;
            // For s = 10 the lines lie at 0, 10 and 20; the first and last are halves that join
            // across cells, which keeps the pitch at 10.
            for (double y : {0.0, s, 2 * s}) {
                lines.moveTo({0, y});
                lines.lineTo({64, y});
            }
            if (t > 0) ctx.strokePath(lines);
            break;
        }
        default: break;
    }
    ctx.restoreGState();
}

gfx::Color colorWithPatternType_spacing_thickness_orientation_randomOrigin(int32_t type, int32_t spacing,
                                                                          int32_t thickness, double orientation,
                                                                          bool randomOrigin) {
    if (type == 0) return gfx::Color::black();
    // A pitch below one point has no cell to tile (it would never end); one point is the least.
    spacing = std::max(spacing, int32_t(1));
    const gfx::Size cell = patternCellSize(type, spacing);
    gfx::Point origin;
    // The shift is a whole number of points within one cell: dots on a square grid with spacing 10
    // get 0 to 19 both ways. The least spacing of 1 also keeps both divisors above zero.
    if (randomOrigin) origin = {double(std::rand() % int(cell.width)), double(std::rand() % (2 * spacing))};
    const float radians = float(normalizedPatternOrientation(orientation)) * 0.017453292519943295f;
    // Points are shifted by the origin first, then turned.
    const gfx::AffineTransform matrix =
        gfx::concat(gfx::AffineTransform::translation(origin.x, origin.y), gfx::AffineTransform::rotation(radians));
    gfx::ImageContext image(cell, false, kCellScale);
    drawPatternCell(image.context(), type, spacing, thickness);
    return gfx::Color::pattern(image.image(), matrix);
}

gfx::Color colorWithPatternType_spacing_thickness_orientation(int32_t type, int32_t spacing, int32_t thickness,
                                                             double orientation) {
    return colorWithPatternType_spacing_thickness_orientation_randomOrigin(type, spacing, thickness, orientation, false);
}

gfx::Color colorWithPatternImage_transform(const gfx::ImageRef& image, const gfx::AffineTransform& transform) {
    return gfx::Color::pattern(image, transform);
}

gfx::ImageRef imageFromColor_withSize(const gfx::Color& color, gfx::Size size) {
    // Written as a negated test so that a NaN side gives null too, as a zero or negative one does.
    if (!(size.width > 0 && size.height > 0)) return nullptr;
    gfx::ImageContext image(size, false, 0);
    image.context().setFillColor(color);
    image.context().fillRect({{0, 0}, size});
    return image.image();
}
