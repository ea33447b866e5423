/*
 * Draws paths, images, gradients and masks through cairo onto an ARGB32 surface that may mirror a
 * caller's bytes. A drawing call works out the device box it can touch and passes render() two
 * callbacks, one that draws the shape and one that sets the source. render() imports the box from
 * the bytes if they are shared, draws directly or through a coverage mask, and exports the box
 * again. Settings live in State and the clip lives in cairo, so save and restore must move both.
 * The transform is loaded into cairo before each use.
 */
#include "platform/gfx/Context.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/core/Log.h"
#include "platform/gfx/CairoBridge.h"

namespace gfx {

namespace {

struct Box {
    // Device pixels, half open: x1 and y1 lie one past the last column and row.
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
};

Box intersect(Box a, Box b) {
    // Boxes that do not meet give crossed edges, which empty() reports as empty.
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

cairo_operator_t cairoOperator(BlendMode m) {
    switch (m) {
        case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
        case BlendMode::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case BlendMode::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Difference: return CAIRO_OPERATOR_DIFFERENCE;
        case BlendMode::Exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case BlendMode::Hue: return CAIRO_OPERATOR_HSL_HUE;
        case BlendMode::Saturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case BlendMode::Color: return CAIRO_OPERATOR_HSL_COLOR;
        case BlendMode::Luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
        case BlendMode::Clear: return CAIRO_OPERATOR_CLEAR;
        case BlendMode::Copy: return CAIRO_OPERATOR_SOURCE;
        case BlendMode::SourceIn: return CAIRO_OPERATOR_IN;
        case BlendMode::SourceOut: return CAIRO_OPERATOR_OUT;
        case BlendMode::SourceAtop: return CAIRO_OPERATOR_ATOP;
        case BlendMode::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case BlendMode::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
        case BlendMode::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case BlendMode::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case BlendMode::XOR: return CAIRO_OPERATOR_XOR;
        case BlendMode::PlusLighter: return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

// Modes whose cairo operator reaches outside the drawn shape (or, for Copy, that cairo does
// not lerp by coverage): these always go through the coverage composite.
bool needsCoverageComposite(BlendMode m) {
    return m == BlendMode::Copy || m == BlendMode::SourceIn || m == BlendMode::SourceOut ||
           m == BlendMode::DestinationIn || m == BlendMode::DestinationAtop;
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// Cairo keeps coordinates in 24.8 fixed point: points far outside the device (the infinite
// rectangle of a clipping path) are pulled in to a range it can hold.
Point clampToDevice(cairo_t* cr, Point p) {
    // The limit is 4194304, half of what 24.8 fixed point can hold, which leaves room for offsets
    // and line widths. Only points beyond it are changed, so ordinary coordinates avoid the
    // rounding of a trip to device space and back.
    const double limit = double(1 << 22);
    double x = p.x, y = p.y;
    cairo_user_to_device(cr, &x, &y);
    if (std::fabs(x) <= limit && std::fabs(y) <= limit) return p;
    // NaN fails the range test above and would pass through clamp unchanged, so it is replaced by
    // 0.
    x = std::isnan(x) ? 0 : std::clamp(x, -limit, limit);
    y = std::isnan(y) ? 0 : std::clamp(y, -limit, limit);
    cairo_device_to_user(cr, &x, &y);
    return {x, y};
}

void setCairoPath(cairo_t* cr, const Path& p) {
    // Cairo converts points to device space as they are added, so the matrix must be set before
    // this function is called. Any path left over from earlier is dropped first.
    cairo_new_path(cr);
    Point cur, start;
    for (const auto& e : p.elements()) {
        switch (e.type) {
            case PathElementType::MoveTo: {
                Point a = clampToDevice(cr, e.points[0]);
                cairo_move_to(cr, a.x, a.y);
                // The unclamped point is remembered, so that a following quadratic curve is
                // computed from its true start.
                cur = start = e.points[0];
                break;
            }
            case PathElementType::LineTo: {
                Point a = clampToDevice(cr, e.points[0]);
                cairo_line_to(cr, a.x, a.y);
                cur = e.points[0];
                break;
            }
            case PathElementType::QuadCurveTo: {
                Point q = e.points[0], end = e.points[1];
                // Cairo has only cubic curves; moving each end two thirds of the way to the
                // control point gives the same curve. From (0, 0) over (3, 3) to (6, 0) the cubic
                // controls are (2, 2) and (4, 2).
                Point c1 = clampToDevice(cr, cur + (q - cur) * (2.0 / 3.0));
                Point c2 = clampToDevice(cr, end + (q - end) * (2.0 / 3.0));
                Point d = clampToDevice(cr, end);
                cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, d.x, d.y);
                cur = end;
                break;
            }
            case PathElementType::CurveTo: {
                Point a = clampToDevice(cr, e.points[0]), b = clampToDevice(cr, e.points[1]),
                      c = clampToDevice(cr, e.points[2]);
                cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
                cur = e.points[2];
                break;
            }
            case PathElementType::Close:
                cairo_close_path(cr);
                // After a close the current point is the start of the subpath again, and a curve
                // that follows without a move begins there.
                cur = start;
                break;
        }
    }
}

cairo_surface_t* boxSurface(cairo_format_t f, const Box& b) {
    cairo_surface_t* s = cairo_image_surface_create(f, std::max(1, b.width()), std::max(1, b.height()));
    // The offset lets callers keep using full device coordinates: with x0 = 100, drawing at device
    // x 100 lands in column 0. It also applies when the surface is a source, so its pixels return
    // to where they came from.
    cairo_surface_set_device_offset(s, -b.x0, -b.y0);
    return s;
}

// Three box blurs of about the given radius, in place, over an A8 surface.
void blurAlpha(cairo_surface_t* s, double radius) {
    // The window reaches r pixels to each side: radius 10 gives r = 5 and a window of 11 pixels. A
    // radius under 1 rounds to no blur.
    int r = int(std::lround(radius / 2));
    if (r <= 0) return;
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    uint8_t* d = cairo_image_surface_get_data(s);
    std::vector<int> line(size_t(std::max(w, h)));
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            uint8_t* row = d + size_t(y) * stride;
            // The sums need the values from before this pass, and the row is overwritten as it
            // goes, so they are read from a copy.
            for (int x = 0; x < w; ++x) line[size_t(x)] = row[x];
            for (int x = 0; x < w; ++x) {
                int sum = 0, n = 0;
                for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k) sum += line[size_t(k)], ++n;
                // Dividing by the full window even at the border treats pixels beyond the surface
                // as transparent, so a shape fades out there.
                row[x] = uint8_t(sum / (2 * r + 1));
                (void)n;
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y) line[size_t(y)] = d[size_t(y) * stride + x];
            for (int y = 0; y < h; ++y) {
                int sum = 0;
                for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k) sum += line[size_t(k)];
                d[size_t(y) * stride + x] = uint8_t(sum / (2 * r + 1));
            }
        }
    }
    cairo_surface_mark_dirty(s);
}

// One scale for the whole process, used by an ImageContext that is given none.
std::atomic<double> gScreenScale{2.0};
// Each thread has its own stack of borrowed pointers, so pushing a context on one thread does not
// affect drawing on another.
thread_local std::vector<Context*> tContexts;

}  // namespace

// Copied whole by saveGState(). The clip is missing here because cairo keeps it.
struct Context::State {
    Color fill = Color::black();
    Color stroke = Color::black();
    StrokeStyle style;
    BlendMode mode = BlendMode::Normal;
    double alpha = 1;
    bool shadow = false;
    Size shadowOffset;
    double shadowBlur = 0;
    Color shadowColor;
    bool antialias = true;
    AffineTransform ctm;  // user space to the y-up base space
    // Saved copies share this surface, so it is replaced by a new one and never drawn into once
    // set.
    std::shared_ptr<cairo_surface_t> mask;  // device-size A8, or none
};

struct Context::Impl {
    int w = 0, h = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    // Points at the caller's memory or at own. While syncPerOp is false the drawing lives in the
    // surface and these bytes are not updated.
    uint8_t* bytes = nullptr;
    size_t bpr = 0;
    PixelBuffer::Format format = PixelBuffer::Format::RGBA8Premultiplied;
    // True when the bytes must match the surface after each operation; the import and export below
    // do nothing otherwise.
    bool syncPerOp = true;
    std::vector<uint8_t> own;
    State st;
    std::vector<State> stack;
    AffineTransform base;  // base space to cairo's device space (rows down)
    double shadowScale = 1;  // image contexts give shadow offsets and blur in points

    ~Impl() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }

    uint8_t* data() { return cairo_image_surface_get_data(surface); }
    size_t stride() { return size_t(cairo_image_surface_get_stride(surface)); }
    Box all() const { return {0, 0, w, h}; }

    void importBox(Box b) {
        if (!syncPerOp || b.empty()) return;
        // The caller may have written to the bytes since the last call, so the box is reloaded
        // before drawing on it. The box must lie inside the surface, since the copy does no bounds
        // check; render() guarantees that by intersecting with clipBox().
        cairo_surface_flush(surface);
        bridge::toCairo(bytes, bpr, format, data(), stride(), b.x0, b.y0, b.x1, b.y1);
        cairo_surface_mark_dirty_rectangle(surface, b.x0, b.y0, b.width(), b.height());
    }
    void exportBox(Box b) {
        if (!syncPerOp || b.empty()) return;
        cairo_surface_flush(surface);
        bridge::fromCairo(data(), stride(), bytes, bpr, format, b.x0, b.y0, b.x1, b.y1);
        // A grey context keeps only grey: read back what was stored.
        if (format == PixelBuffer::Format::Gray8) importBox(b);
    }

    void applyMatrix() {
        // User space goes to the y-up base and then to rows counted down. At height 100 and with
        // an identity ctm, (10, 20) lands at (10, 80).
        cairo_matrix_t m = toCairo(concat(st.ctm, base));
        cairo_set_matrix(cr, &m);
    }

    // User-space extents to a device box.
    Box deviceBox(double x1, double y1, double x2, double y2) {
        // All four corners are mapped with the matrix cr holds now, because a rotated rectangle
        // can have its extremes at any of them.
        double xs[4] = {x1, x2, x1, x2}, ys[4] = {y1, y1, y2, y2};
        double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            cairo_user_to_device(cr, &x, &y);
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
        }
        // Converting a double outside the range of int is undefined, so huge extents are limited
        // first. Rounding outward below keeps partly touched pixels in the box.
        auto clampi = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
        return {clampi(std::floor(minx)), clampi(std::floor(miny)), clampi(std::ceil(maxx)), clampi(std::ceil(maxy))};
    }
    Box clipBox() {
        double x1, y1, x2, y2;
        // The extents come back in user space and deviceBox() maps them with the same matrix, so
        // this works whichever matrix is loaded. Under a rotation the box may be larger than the
        // clip, never smaller.
        cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
        return intersect(deviceBox(x1, y1, x2, y2), all());
    }

    void setColorSource(cairo_t* c, const Color& color) {
        // Dynamic colours are resolved at drawing time, so the appearance current at the draw
        // counts and not the one when the colour was set.
        Color col = color.resolved();
        if (ImageRef img = col.patternImage()) {
            cairo_pattern_t* p = cairo_pattern_create_for_surface(bridge::surfaceFor(*img));
            cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
            // cairo's pattern matrix maps user space to the image's pixels.
            const AffineTransform t =
                concat(col.patternMatrix().inverted(), AffineTransform::scale(img->scale(), img->scale()));
            // The matrix undoes the placement and then goes from points to pixels: with a tile
            // moved by x = 10 and an image scale of 2, user x 15 becomes 5 points and pixel 10.
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_pattern_set_matrix(p, &m);
            cairo_set_source(c, p);
            // The context holds its own reference after set_source, so this one is given up.
            cairo_pattern_destroy(p);
            return;
        }
        RGBA v = col.rgbaComponents().value_or(RGBA{});
        cairo_set_source_rgba(c, v.r, v.g, v.b, v.a);
    }
    double sourceAlphaFactor(const Color& color) {
        Color col = color.resolved();
        // A plain colour carries its alpha in the source itself, so it counts as 1 here to avoid
        // applying it twice. An image source has no such place, and its opacity is multiplied into
        // the alpha given to render().
        return col.isPattern() ? std::clamp(col.alpha(), 0.0, 1.0) : 1.0;
    }

    using Shape = std::function<void(cairo_t*)>;   // draws with the current source
    using Source = std::function<void(cairo_t*)>;  // sets the source

    // Draws a shape with a source under the state's blend mode, alpha, mask and shadow.
    void render(Box box, const Shape& shape, const Source& source, BlendMode mode, double alpha, bool allowShadow) {
        // The shadow is skipped if its colour is fully transparent, which saves the slower route
        // below.
        bool shadow = allowShadow && st.shadow && st.shadowColor.alpha() > 0;
        // Offset and blur are device distances: shadowScale applies to them, the ctm does not.
        const double shadowDX = st.shadowOffset.width * shadowScale, shadowDY = st.shadowOffset.height * shadowScale;
        const double shadowBlur = st.shadowBlur * shadowScale;
        if (shadow) {
            // The blur spreads beyond the shape, so the shifted box is widened by it and two spare
            // pixels. A span of 10 to 20 with offset 4 and blur 3 grows by 5, to 9 to 29.
            int grow = int(std::ceil(shadowBlur)) + 2;
            int dx = int(std::lround(shadowDX)), dy = int(std::lround(shadowDY));
            Box shifted{box.x0 + dx - grow, box.y0 + dy - grow, box.x1 + dx + grow, box.y1 + dy + grow};
            // Shape and shadow are composed on surfaces of one size, so the box must hold both.
            box = {std::min(box.x0, shifted.x0), std::min(box.y0, shifted.y0), std::max(box.x1, shifted.x1),
                   std::max(box.y1, shifted.y1)};
        }
        // This also keeps the box inside the surface, which the pixel copies below depend on.
        box = intersect(box, clipBox());
        if (box.empty() || alpha <= 0) return;
        importBox(box);
        // The ctm may have changed since the last use of cr, and both callbacks expect user space.
        applyMatrix();
        cairo_set_antialias(cr, st.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);

        // The direct route: cairo can blend this correctly by itself when there is no shadow or
        // mask and the operator stays within the shape.
        if (!shadow && !st.mask && !needsCoverageComposite(mode)) {
            cairo_save(cr);
            cairo_set_operator(cr, cairoOperator(mode));
            if (alpha >= 1) {
                source(cr);
                shape(cr);
            } else {
                // The drawing is first made at full strength on a transparent group, then laid
                // down once with the alpha, so the alpha works for any source, images and
                // gradients included.
                cairo_push_group(cr);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
                source(cr);
                shape(cr);
                cairo_pop_group_to_source(cr);
                cairo_set_operator(cr, cairoOperator(mode));
                cairo_paint_with_alpha(cr, alpha);
            }
            // Takes back the operator and source but leaves the clip as it was, since the clip was
            // not changed in between.
            cairo_restore(cr);
            exportBox(box);
            return;
        }

        cairo_matrix_t userToDevice;
        // The helper surfaces draw with this same matrix; together with their device offset that
        // puts shapes on exactly the pixels they would cover on the main surface.
        cairo_get_matrix(cr, &userToDevice);
        // Coverage of the shape.
        cairo_surface_t* coverage = boxSurface(CAIRO_FORMAT_A8, box);
        {
            cairo_t* c = cairo_create(coverage);
            cairo_set_matrix(c, &userToDevice);
            cairo_set_antialias(c, st.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
            // Opaque black into an alpha-only surface leaves pure coverage: 1 inside, 0 outside
            // and fractions along antialiased edges.
            cairo_set_source_rgba(c, 0, 0, 0, 1);
            shape(c);
            cairo_destroy(c);
        }
        if (shadow) {
            // The shadow's shape is the drawing's alpha, blurred and moved.
            cairo_surface_t* drawn = boxSurface(CAIRO_FORMAT_ARGB32, box);
            cairo_t* c = cairo_create(drawn);
            cairo_set_matrix(c, &userToDevice);
            // The real source is used here rather than black, so a half transparent fill or an
            // image with holes casts a matching shadow.
            source(c);
            shape(c);
            cairo_destroy(c);
            cairo_surface_t* shade = boxSurface(CAIRO_FORMAT_A8, box);
            c = cairo_create(shade);
            // Painting a colour surface into an A8 one keeps only its alpha, and the offset moves
            // the shadow in the same step.
            cairo_set_source_surface(c, drawn, shadowDX, shadowDY);
            cairo_paint(c);
            cairo_destroy(c);
            cairo_surface_destroy(drawn);
            blurAlpha(shade, shadowBlur);
            Color sc = st.shadowColor;
            // Composed before the drawing itself, so the shadow lies underneath. It passes through
            // the same mask, alpha and blend mode.
            composite(box, shade, [&](cairo_t* t) { setColorSource(t, sc); }, mode, alpha, userToDevice);
            cairo_surface_destroy(shade);
        }
        // This reads the surface again, now with the shadow in it, so the drawing blends over its
        // own shadow.
        composite(box, coverage, source, mode, alpha, userToDevice);
        cairo_surface_destroy(coverage);
        exportBox(box);
    }

    // dest = lerp(dest, mode(source, dest), coverage * mask * alpha) over the box.
    void composite(Box box, cairo_surface_t* coverage, const Source& source, BlendMode mode, double alpha,
                   const cairo_matrix_t& userToDevice) {
        cairo_surface_t* k = boxSurface(CAIRO_FORMAT_A8, box);
        cairo_t* c = cairo_create(k);
        // k collects how strongly each pixel is to change. The IN operator multiplies alphas, so
        // coverage 0.5, mask 0.5 and alpha 0.5 leave 0.125.
        cairo_set_source_surface(c, coverage, 0, 0);
        cairo_paint(c);
        if (st.mask) {
            cairo_set_operator(c, CAIRO_OPERATOR_IN);
            // The mask covers the whole device without an offset, and k's own offset lines the two
            // up.
            cairo_set_source_surface(c, st.mask.get(), 0, 0);
            cairo_paint(c);
        }
        if (alpha < 1) {
            cairo_set_operator(c, CAIRO_OPERATOR_IN);
            cairo_set_source_rgba(c, 0, 0, 0, alpha);
            cairo_paint(c);
        }
        cairo_destroy(c);

        cairo_surface_t* result = boxSurface(CAIRO_FORMAT_ARGB32, box);
        c = cairo_create(result);
        cairo_set_source_surface(c, surface, 0, 0);
        // SOURCE copies the current pixels exactly, alpha included, as the backdrop for the blend.
        cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
        cairo_paint(c);
        // Set only after the backdrop was copied at device position (0, 0); the source callback
        // needs user space for its patterns and gradients.
        cairo_set_matrix(c, &userToDevice);
        cairo_set_operator(c, cairoOperator(mode));
        source(c);
        // The blend covers the whole box with no regard to the shape. That is harmless here
        // because only the part selected by k is taken over below.
        cairo_paint(c);
        cairo_destroy(c);

        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, result, 0, 0);
        // With SOURCE and a mask cairo interpolates: where k is 0 the old pixel stays, where it is
        // 1 the blended one replaces it. This is what confines operators such as IN to the shape.
        // The clip on cr still applies.
        cairo_mask_surface(cr, k, 0, 0);
        cairo_restore(cr);
        cairo_surface_destroy(result);
        cairo_surface_destroy(k);
    }

    void setStroke(cairo_t* c) {
        // The width is in user units and cairo scales it by the matrix in force when the stroke is
        // drawn.
        cairo_set_line_width(c, st.style.width);
        cairo_set_line_cap(c, st.style.cap == LineCap::Round    ? CAIRO_LINE_CAP_ROUND
                              : st.style.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE
                                                                : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(c, st.style.join == LineJoin::Round   ? CAIRO_LINE_JOIN_ROUND
                               : st.style.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                  : CAIRO_LINE_JOIN_MITER);
        cairo_set_miter_limit(c, st.style.miterLimit);
        bool anyDash = std::any_of(st.style.dashes.begin(), st.style.dashes.end(), [](double d) { return d > 0; });
        bool badDash = std::any_of(st.style.dashes.begin(), st.style.dashes.end(), [](double d) { return d < 0; });
        // Negative or all-zero dash lengths would put the cairo context into an error state that
        // stops all later drawing, so such a list is drawn as a solid line.
        if (anyDash && !badDash)
            cairo_set_dash(c, st.style.dashes.data(), int(st.style.dashes.size()), st.style.dashPhase);
        else
            cairo_set_dash(c, nullptr, 0, 0);
    }

    void imageSource(cairo_t* c, const Rect& rect, const Image& image, cairo_extend_t extend) {
        cairo_pattern_t* p = cairo_pattern_create_for_surface(bridge::surfaceFor(image));
        cairo_pattern_set_extend(p, extend);
        cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
        // Image pixel (0, 0) at the rect's top-left in the y-up sense: (minX, maxY).
        Rect r = rect.standardized();
        double W = std::max(1, image.pixelWidth()), H = std::max(1, image.pixelHeight());
        // Maps image pixels to user space with rows running down. For a 200 by 100 image in the
        // rect (0, 0, 100, 50) the factors are 0.5 and -0.5, so pixel (0, 0) goes to (0, 50) and
        // (200, 100) to (100, 0).
        AffineTransform imageToUser(r.width() / W, 0, 0, -r.height() / H, r.minX(), r.maxY());
        // Cairo wants the opposite direction. Callers refuse empty rects beforehand, because
        // inverted() returns a singular transform unchanged.
        cairo_matrix_t m = toCairo(imageToUser.inverted());
        cairo_pattern_set_matrix(p, &m);
        cairo_set_source(c, p);
        cairo_pattern_destroy(p);
    }
};

// Surface and cr are still null here; initImpl() creates them from the BitmapContext constructors
// before anything is drawn.
Context::Context() : impl_(std::make_unique<Impl>()) {}
Context::~Context() = default;

int Context::width() const { return impl_->w; }
int Context::height() const { return impl_->h; }

void Context::saveGState() {
    impl_->stack.push_back(impl_->st);
    // Cairo's save carries the clip, which State does not hold. The two stacks must stay equally
    // deep.
    cairo_save(impl_->cr);
}

void Context::restoreGState() {
    // A restore without a save is ignored; passing it on would put cr into an error state.
    if (impl_->stack.empty()) return;
    impl_->st = std::move(impl_->stack.back());
    impl_->stack.pop_back();
    cairo_restore(impl_->cr);
}

AffineTransform Context::ctm() const { return impl_->st.ctm; }
// The new step comes first, in local space: after scaleCTM(2, 2) and translateCTM(5, 0), x = 0
// moves to 5 and then to 10.
void Context::concatCTM(const AffineTransform& t) { impl_->st.ctm = concat(t, impl_->st.ctm); }
void Context::translateCTM(double tx, double ty) { concatCTM(AffineTransform::translation(tx, ty)); }
void Context::scaleCTM(double sx, double sy) { concatCTM(AffineTransform::scale(sx, sy)); }
void Context::rotateCTM(double r) { concatCTM(AffineTransform::rotation(r)); }

void Context::setFillColor(const Color& c) { impl_->st.fill = c; }
void Context::setStrokeColor(const Color& c) { impl_->st.stroke = c; }
Color Context::fillColor() const { return impl_->st.fill; }
Color Context::strokeColor() const { return impl_->st.stroke; }
void Context::setLineWidth(double w) { impl_->st.style.width = w; }
void Context::setLineCap(LineCap cap) { impl_->st.style.cap = cap; }
void Context::setLineJoin(LineJoin join) { impl_->st.style.join = join; }
void Context::setMiterLimit(double limit) { impl_->st.style.miterLimit = limit; }
void Context::setLineDash(double phase, const std::vector<double>& lengths) {
    impl_->st.style.dashPhase = phase;
    impl_->st.style.dashes = lengths;
}
void Context::setStrokeStyle(const StrokeStyle& s) { impl_->st.style = s; }
StrokeStyle Context::strokeStyle() const { return impl_->st.style; }
void Context::setBlendMode(BlendMode m) { impl_->st.mode = m; }
BlendMode Context::blendMode() const { return impl_->st.mode; }
void Context::setAlpha(double a) { impl_->st.alpha = std::clamp(a, 0.0, 1.0); }
double Context::alpha() const { return impl_->st.alpha; }
void Context::setShadow(Size offset, double blur, std::optional<Color> color) {
    impl_->st.shadow = true;
    impl_->st.shadowOffset = offset;
    impl_->st.shadowBlur = std::max(0.0, blur);
    // No colour means black at one third opacity. A transparent colour is kept, and render() then
    // draws no shadow.
    impl_->st.shadowColor = color.value_or(Color::black().withAlpha(1.0 / 3.0));
}
void Context::clearShadow() { impl_->st.shadow = false; }
// Belongs to the context rather than to State, so save and restore leave it alone. Zero and
// negative scales count as 1.
void Context::setShadowScale(double s) { impl_->shadowScale = s > 0 ? s : 1; }
void Context::setShouldAntialias(bool on) { impl_->st.antialias = on; }

void Context::fillPath(const Path& p, FillRule rule) {
    Impl& m = *impl_;
    if (p.isEmpty()) return;
    // Must come before the path is built, since the points are converted as they are added.
    m.applyMatrix();
    setCairoPath(m.cr, p);
    double x1, y1, x2, y2;
    cairo_fill_extents(m.cr, &x1, &y1, &x2, &y2);
    // The path was only needed for measuring. The shape callback builds it again, because it may
    // run on a helper context instead of this one.
    cairo_new_path(m.cr);
    Box box = m.deviceBox(x1, y1, x2, y2);
    // One spare pixel on each side catches antialiased edges and rounding in the extents.
    box.x0 -= 1, box.y0 -= 1, box.x1 += 1, box.y1 += 1;
    cairo_fill_rule_t fr = rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING;
    Color fill = m.st.fill;
    // render() may run a callback more than once and on different contexts, so both must set up
    // all they need on the context they are given. Capturing locals by reference works because
    // they are called before render() returns.
    m.render(
        box,
        [&](cairo_t* c) {
            setCairoPath(c, p);
            cairo_set_fill_rule(c, fr);
            cairo_fill(c);
        },
        [&](cairo_t* c) { m.setColorSource(c, fill); }, m.st.mode, m.st.alpha * m.sourceAlphaFactor(fill), true);
}

void Context::strokePath(const Path& p) {
    Impl& m = *impl_;
    if (p.isEmpty() || m.st.style.width <= 0) return;
    m.applyMatrix();
    // The extents below depend on width, caps, joins and dashes, so these have to be on cr before
    // measuring.
    m.setStroke(m.cr);
    setCairoPath(m.cr, p);
    double x1, y1, x2, y2;
    cairo_stroke_extents(m.cr, &x1, &y1, &x2, &y2);
    cairo_new_path(m.cr);
    Box box = m.deviceBox(x1, y1, x2, y2);
    box.x0 -= 1, box.y0 -= 1, box.x1 += 1, box.y1 += 1;
    Color stroke = m.st.stroke;
    m.render(
        box,
        [&](cairo_t* c) {
            // Helper contexts start with cairo's default pen, so it is set on each one.
            m.setStroke(c);
            setCairoPath(c, p);
            cairo_stroke(c);
        },
        [&](cairo_t* c) { m.setColorSource(c, stroke); }, m.st.mode, m.st.alpha * m.sourceAlphaFactor(stroke), true);
}

void Context::fillRect(const Rect& r) {
    if (r.isNull()) return;
    fillPath(Path::rect(r));
}

void Context::strokeRect(const Rect& r) {
    if (r.isNull()) return;
    strokePath(Path::rect(r));
}

void Context::fillEllipseInRect(const Rect& r) {
    if (r.isNull()) return;
    fillPath(Path::ellipse(r));
}

void Context::clearRect(const Rect& r) {
    // Clearing ignores the state's alpha, blend mode and shadow but respects clip and mask: with a
    // mask of one half, pixels lose only half of their value.
    Impl& m = *impl_;
    if (r.isNull() || r.isEmpty()) return;
    Path p = Path::rect(r);
    m.applyMatrix();
    Rect s = r.standardized();
    Box box = m.deviceBox(s.minX(), s.minY(), s.maxX(), s.maxY());
    m.render(
        box,
        [&](cairo_t* c) {
            setCairoPath(c, p);
            cairo_fill(c);
        },
        [](cairo_t* c) { cairo_set_source_rgba(c, 0, 0, 0, 0); }, BlendMode::Clear, 1, false);
}

void Context::clip(const Path& p, FillRule rule) {
    Impl& m = *impl_;
    m.applyMatrix();
    setCairoPath(m.cr, p);
    cairo_set_fill_rule(m.cr, rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Cairo intersects with the clip already in place, so clips can only shrink until
    // restoreGState() brings back an older one. An empty path leaves nothing to draw on.
    cairo_clip(m.cr);
}

void Context::clipToRect(const Rect& r) {
    if (r.isNull()) {
        // Nothing may be drawn any more.
        Impl& m = *impl_;
        cairo_new_path(m.cr);
        cairo_identity_matrix(m.cr);
        cairo_rectangle(m.cr, 0, 0, 0, 0);
        cairo_clip(m.cr);
        return;
    }
    clip(Path::rect(r));
}

void Context::clipToMask(const Rect& rect, const ImageRef& mask) {
    Impl& m = *impl_;
    // Without a mask or a rect the clip stays as it is.
    if (!mask || rect.isNull()) return;
    m.applyMatrix();
    cairo_matrix_t userToDevice;
    cairo_get_matrix(m.cr, &userToDevice);
    // The new surface starts transparent and only the rect is filled, so everything outside the
    // rect is masked out too.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, m.w), std::max(1, m.h));
    cairo_t* c = cairo_create(s);
    cairo_set_matrix(c, &userToDevice);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(bridge::maskFor(*mask));
    // Repeating the border pixels keeps filtering from fading the mask along the edges of the
    // rect.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    Rect r = rect.standardized();
    double W = std::max(1, mask->pixelWidth()), H = std::max(1, mask->pixelHeight());
    cairo_matrix_t pm = toCairo(AffineTransform(r.width() / W, 0, 0, -r.height() / H, r.minX(), r.maxY()).inverted());
    cairo_pattern_set_matrix(p, &pm);
    cairo_set_source(c, p);
    cairo_rectangle(c, r.minX(), r.minY(), r.width(), r.height());
    cairo_fill(c);
    cairo_pattern_destroy(p);
    // Nested masks multiply, so a point must be let through by both. The product goes into the new
    // surface because saved states may still hold the old one.
    if (m.st.mask) {
        // The old mask is already in device pixels and must not pass through the user transform.
        cairo_identity_matrix(c);
        cairo_set_operator(c, CAIRO_OPERATOR_IN);
        cairo_set_source_surface(c, m.st.mask.get(), 0, 0);
        cairo_paint(c);
    }
    cairo_destroy(c);
    m.st.mask = std::shared_ptr<cairo_surface_t>(s, cairo_surface_destroy);
}

Rect Context::clipBoundingBox() const {
    Impl& m = *impl_;
    // The answer is in user space, so it depends on the ctm of the moment. Only cairo's clip is
    // measured; an image mask does not narrow it.
    m.applyMatrix();
    double x1, y1, x2, y2;
    cairo_clip_extents(m.cr, &x1, &y1, &x2, &y2);
    return Rect(x1, y1, x2 - x1, y2 - y1);
}

void Context::drawImage(const Rect& rect, const ImageRef& image) {
    Impl& m = *impl_;
    if (!image || rect.isNull() || rect.isEmpty() || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return;
    Rect r = rect.standardized();
    m.applyMatrix();
    Box box = m.deviceBox(r.minX(), r.minY(), r.maxX(), r.maxY());
    // The rectangle bounds the drawing and the padded source fills it, so scaled images keep full
    // strength up to their edges.
    m.render(
        box,
        [&](cairo_t* c) {
            cairo_rectangle(c, r.minX(), r.minY(), r.width(), r.height());
            cairo_fill(c);
        },
        [&](cairo_t* c) { m.imageSource(c, r, *image, CAIRO_EXTEND_PAD); }, m.st.mode, m.st.alpha, true);
}

void Context::drawTiledImage(const Rect& rect, const ImageRef& image) {
    Impl& m = *impl_;
    if (!image || rect.isNull() || rect.isEmpty() || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return;
    Rect r = rect.standardized();
    // The shape is the whole clip; the rect only sets the size and position of one tile, which
    // repeats from there in both directions.
    m.render(
        m.clipBox(), [](cairo_t* c) { cairo_paint(c); },
        [&](cairo_t* c) { m.imageSource(c, r, *image, CAIRO_EXTEND_REPEAT); }, m.st.mode, m.st.alpha, true);
}

namespace {
void addStops(cairo_pattern_t* p, const Gradient& g) {
    size_t n = g.colors.size();
    for (size_t i = 0; i < n; ++i) {
        // Missing locations are spread evenly over the list: three colours without any get 0, 0.5
        // and 1. A single colour sits at 0.
        double loc = i < g.locations.size() ? g.locations[i] : (n > 1 ? double(i) / double(n - 1) : 0);
        // A pattern has no components and becomes a transparent stop.
        RGBA v = g.colors[i].rgbaComponents().value_or(RGBA{});
        cairo_pattern_add_color_stop_rgba(p, std::clamp(loc, 0.0, 1.0), v.r, v.g, v.b, v.a);
    }
}
}  // namespace

void Context::drawLinearGradient(const Gradient& g, Point a, Point b, unsigned options) {
    Impl& m = *impl_;
    if (g.colors.empty()) return;
    m.applyMatrix();
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(m.cr, &cx1, &cy1, &cx2, &cy2);
    Point d = b - a;
    double len = length(d);
    Path area;
    // Two equal end points have no direction, so the area stays empty and nothing is drawn.
    if (len > 0) {
        // The band between the two ends, widened beyond each end the options allow.
        double big = std::hypot(cx2 - cx1, cy2 - cy1) + std::hypot(a.x - cx1, a.y - cy1) + len + 1;
        // u runs along the gradient and n across it. From (10, 0) to (110, 0) with no options, t0
        // and t1 are 0 and 100, so the band spans x from 10 to 110. The distance big exceeds that
        // from the start to any point of the clip's bounds, so the band's open sides lie out of
        // view.
        Point u = d / len, n(-u.y, u.x);
        double t0 = (options & GradientDrawsBeforeStart) ? -big : 0;
        double t1 = (options & GradientDrawsAfterEnd) ? len + big : len;
        area.moveTo(a + u * t0 + n * big);
        area.lineTo(a + u * t1 + n * big);
        area.lineTo(a + u * t1 - n * big);
        area.lineTo(a + u * t0 - n * big);
        area.closeSubpath();
    }
    if (area.isEmpty()) return;
    m.render(
        m.clipBox(),
        [&](cairo_t* c) {
            setCairoPath(c, area);
            cairo_fill(c);
        },
        [&](cairo_t* c) {
            cairo_pattern_t* p = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
            addStops(p, g);
            // Carries the end colours outward, but they show only where the area reaches beyond
            // the ends.
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            cairo_set_source(c, p);
            cairo_pattern_destroy(p);
        },
        m.st.mode, m.st.alpha, true);
}

void Context::drawRadialGradient(const Gradient& g, Point c0, double r0, Point c1, double r1, unsigned options) {
    Impl& m = *impl_;
    if (g.colors.empty()) return;
    m.applyMatrix();
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(m.cr, &cx1, &cy1, &cx2, &cy2);
    // What is drawn: the end circle (or everything beyond it when extended after the end),
    // less the start circle unless extended before the start.
    Path area;
    // One unit more than the clip's bounds, so the area's own edge is not visible.
    if (options & GradientDrawsAfterEnd)
        area.addRect(Rect(cx1 - 1, cy1 - 1, cx2 - cx1 + 2, cy2 - cy1 + 2));
    else
        area.addEllipse(Rect(c1.x - r1, c1.y - r1, 2 * r1, 2 * r1));
    if (!(options & GradientDrawsBeforeStart) && r0 > 0) area.addEllipse(Rect(c0.x - r0, c0.y - r0, 2 * r0, 2 * r0));
    m.render(
        m.clipBox(),
        [&](cairo_t* c) {
            setCairoPath(c, area);
            // Even-odd filling turns the start circle into a hole, because points in both figures
            // are counted twice.
            cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill(c);
        },
        [&](cairo_t* c) {
            cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, std::fabs(r0), c1.x, c1.y, std::fabs(r1));
            addStops(p, g);
            cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
            cairo_set_source(c, p);
            cairo_pattern_destroy(p);
        },
        m.st.mode, m.st.alpha, true);
}

ImageRef Context::makeImage() const {
    Impl& m = *impl_;
    PixelBuffer out = PixelBuffer::make(m.w, m.h, m.format);
    cairo_surface_flush(m.surface);
    // Synchronised bytes are the current pixels, including what the caller wrote without a drawing
    // call. Rows are copied one at a time because the caller's rows may be padded.
    if (m.syncPerOp) {
        for (int y = 0; y < m.h; ++y) std::memcpy(out.row(y), m.bytes + size_t(y) * m.bpr, out.bytesPerRow);
    } else {
        bridge::fromCairo(m.data(), m.stride(), out.bytes.data(), out.bytesPerRow, m.format, 0, 0, m.w, m.h);
    }
    // The image gets scale 1, one point to a pixel; ImageContext::image() puts its own scale on
    // afterwards.
    return Image::make(std::move(out), 1, Orientation::Up);
}

cairo_t* Context::cairo() {
    // The handle stays owned by the context, and its matrix is right only until the ctm changes.
    impl_->applyMatrix();
    return impl_->cr;
}

void Context::beginDirectDrawing() {
    // Drawing made straight on cairo() bypasses render(), so for shared bytes the whole surface is
    // loaded here and written back by endDirectDrawing(); without the second call the result stays
    // out of the bytes.
    impl_->importBox(impl_->all());
    impl_->applyMatrix();
}

void Context::endDirectDrawing() { impl_->exportBox(impl_->all()); }

namespace {
void initImpl(Context::Impl& m, uint8_t* bytes, int width, int height, size_t bpr, PixelBuffer::Format format,
              bool external) {
    // Negative sizes count as empty.
    m.w = std::max(0, width);
    m.h = std::max(0, height);
    m.format = format;
    size_t bpp = format == PixelBuffer::Format::Gray8 ? 1 : 4;
    // Rows shorter than the width, or a size cairo cannot hold, give an empty context that
    // draws nothing rather than writing past the caller's bytes.
    if ((bytes && bpr != 0 && bpr < size_t(m.w) * bpp) || m.w > 32767 || m.h > 32767) {
        core::logTagged("GFX", "bitmap context %dx%d (%zu bytes a row) refused", width, height, bpr);
        m.w = m.h = 0;
        bytes = nullptr;
    }
    if (!bytes) {
        m.bpr = size_t(m.w) * bpp;
        // Storage of our own starts zeroed: transparent for RGBA, black for grey.
        m.own.assign(m.bpr * size_t(m.h), 0);
        m.bytes = m.own.data();
    } else {
        m.bytes = bytes;
        // A row length of 0 means rows packed without padding.
        m.bpr = bpr ? bpr : size_t(m.w) * bpp;
    }
    // Our own RGBA bytes need no copy per call: the surface is the truth until pixels() asks.
    m.syncPerOp = external || format == PixelBuffer::Format::Gray8;
    m.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, m.w), std::max(1, m.h));
    m.cr = cairo_create(m.surface);
    if (m.w > 0 && m.h > 0) {
        if (m.syncPerOp) {
            m.syncPerOp = true;
            cairo_surface_flush(m.surface);
            // Brings in what the bytes already contain, so that drawing starts on top of it.
            bridge::toCairo(m.bytes, m.bpr, m.format, m.data(), m.stride(), 0, 0, m.w, m.h);
            cairo_surface_mark_dirty(m.surface);
        } else if (format == PixelBuffer::Format::Gray8) {
            cairo_set_source_rgb(m.cr, 0, 0, 0);
            cairo_paint(m.cr);
        }
    } else {
        // Nothing can be drawn into an empty context.
        cairo_rectangle(m.cr, 0, 0, 0, 0);
        cairo_clip(m.cr);
    }
    // Turns y upward with the origin at the bottom left: y = 0 becomes h, the edge below the last
    // row.
    m.base = AffineTransform(1, 0, 0, -1, 0, m.h);
}
}  // namespace

BitmapContext::BitmapContext(uint8_t* bytes, int width, int height, size_t bytesPerRow, PixelBuffer::Format format,
                             Origin origin) {
    initImpl(*impl_, bytes, width, height, bytesPerRow, format, bytes != nullptr);
    // A second flip cancels the one in base: at height 100, y = 20 goes to 80 and back to 20, so y
    // counts down from the top. The stored height is used because a refused context has been set
    // to 0.
    if (origin == Origin::TopLeft) concatCTM(AffineTransform(1, 0, 0, -1, 0, impl_->h));
}

BitmapContext::BitmapContext(int width, int height, PixelBuffer::Format format, Origin origin) {
    initImpl(*impl_, nullptr, width, height, 0, format, false);
    if (origin == Origin::TopLeft) concatCTM(AffineTransform(1, 0, 0, -1, 0, impl_->h));
}

BitmapContext::~BitmapContext() = default;

PixelBuffer::Format BitmapContext::format() const { return impl_->format; }

PixelBuffer BitmapContext::pixels() const { return makeImage()->pixels(); }

double screenScale() { return gScreenScale.load(std::memory_order_relaxed); }
void setScreenScale(double scale) {
    // Scales of zero or less are ignored and the previous one stays.
    if (scale > 0) gScreenScale.store(scale, std::memory_order_relaxed);
}

Context* currentContext() { return tContexts.empty() ? nullptr : tContexts.back(); }
// The pointer is borrowed, so the context has to stay alive until it is popped.
void pushContext(Context* ctx) { tContexts.push_back(ctx); }
void popContext() {
    if (!tContexts.empty()) tContexts.pop_back();
}

ImageContext::ImageContext(Size size, bool opaque, double scale) : size_(size), scale_(scale > 0 ? scale : screenScale()) {
    // The size is rounded up to whole pixels: 100.25 points at scale 2 need 201. The small
    // subtraction absorbs floating-point noise, so 200.0000000001 gives 200 and not an extra row
    // or column.
    int w = int(std::ceil(std::max(0.0, size.width) * scale_ - 1e-9));
    int h = int(std::ceil(std::max(0.0, size.height) * scale_ - 1e-9));
    ctx_ = std::make_unique<BitmapContext>(w, h, PixelBuffer::Format::RGBA8Premultiplied, BitmapContext::Origin::TopLeft);
    if (opaque) {
        ctx_->saveGState();
        ctx_->setFillColor(Color::black());
        // The rect is in pixels, so this has to come before the scaling below.
        ctx_->fillRect(Rect(0, 0, w, h));
        ctx_->restoreGState();
    }
    ctx_->scaleCTM(scale_, scale_);
    ctx_->setShadowScale(scale_);
    // From here on currentContext() on this thread is this context, until the destructor takes it
    // off.
    pushContext(ctx_.get());
}

ImageContext::~ImageContext() {
    // Pops only when this context is on top, so nested ones must end in reverse order and on the
    // thread that made them.
    if (currentContext() == ctx_.get()) popContext();
}

ImageRef ImageContext::image() const {
    ImageRef raw = ctx_->makeImage();
    // The pixels stay the same; the image only learns how many of them make up a point.
    return Image::withScaleAndOrientation(raw, scale_, Orientation::Up);
}

}  // namespace gfx
