/*
 * Computes what the cutter needs without touching the engine: outlines, masks, the cut pixels, the
 * mapping back to the document and the undo-or-paint decision. An outline in document points
 * becomes an erase mask for the layer and a grey mask for maskedPixels, which yields the floating
 * image. Session then follows that image from cut to paste, with pan deciding whether it still
 * sits on its starting place.
 */
#include "canvas/tools/OstrelCutterGeometry.h"

#include <algorithm>

#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/services/Pasteboard.h"
#include "canvas/tools/OstrelAutocrop.h"
#include "services/OstrelServices.h"

namespace cutter {

// Goes from pixels to points and then grows: a frame at (20, 40) sized 100 by 60 with l = 2 gives
// (9, 19) sized 52 by 32.
gfx::Path tapOutline(const gfx::Rect& r, double l) {
    if (!(l > 0)) l = 1;
    return gfx::Path::rect(gfx::Rect{r.origin.x / l - 1, r.origin.y / l - 1, r.size.width / l + 2, r.size.height / l + 2});
}

namespace {

gfx::Point unit(gfx::Point v) {
    const double len = gfx::length(v);
    // A zero vector comes back unchanged, so two equal neighbouring points do not cause a division
    // by zero.
    return len > 0 ? v / len : v;
}

// The outline is in document points, so the context is scaled by l to fill pixels. A document
// smaller than one pixel on either side gives an empty buffer.
gfx::PixelBuffer drawMask(const gfx::Path& outline, gfx::Size doc, double l, gfx::PixelBuffer::Format format) {
    const int w = int(doc.width), h = int(doc.height);
    if (w <= 0 || h <= 0) return {};
    gfx::BitmapContext ctx(w, h, format, gfx::BitmapContext::Origin::TopLeft);
    ctx.scaleCTM(l, l);
    ctx.setFillColor(gfx::Color::white(1));
    ctx.fillPath(outline, gfx::FillRule::NonZero);
    return ctx.pixels();
}

}  // namespace

gfx::Path lassoOutline(const std::vector<gfx::Point>& pts, std::optional<gfx::Point> lockedCorner) {
    gfx::Path p;
    if (pts.empty()) return p;
    p.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) p.lineTo(pts[i]);
    if (pts.size() < 4) return p;
    const gfx::Point first = pts.front(), last = pts.back();
    if (lockedCorner) {
        p.lineTo(*lockedCorner);
    } else {
        const double g = gfx::distance(first, last);
        const gfx::Point e = unit(last - pts[pts.size() - 2]);
        // Points backwards out of the first point, which makes the curve arrive in the stroke's
        // first direction. For (0, 0), (10, 0), (10, 30), (0, 30) the gap is 30 and the control
        // points are (-10, 30) and (-10, 0).
        const gfx::Point f = unit(first - pts[1]);
        p.curveTo(last + e * (g / 3), first + f * (g / 3), first);
    }
    p.closeSubpath();
    return p;
}

gfx::PixelBuffer eraseMask(const gfx::Path& outline, gfx::Size doc, double l) {
    return drawMask(outline, doc, l, gfx::PixelBuffer::Format::RGBA8Premultiplied);
}

gfx::PixelBuffer cutMask(const gfx::Path& outline, gfx::Size doc, double l) {
    return drawMask(outline, doc, l, gfx::PixelBuffer::Format::Gray8);
}

gfx::PixelBuffer maskedPixels(const gfx::PixelBuffer& layer, const gfx::PixelBuffer& mask) {
    gfx::PixelBuffer out = gfx::PixelBuffer::make(layer.width, layer.height);
    if (layer.empty() || mask.format != gfx::PixelBuffer::Format::Gray8) return out;
    const int w = std::min(layer.width, mask.width), h = std::min(layer.height, mask.height);
    for (int y = 0; y < h; ++y) {
        const uint8_t* m = mask.row(y);
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = layer.pixel(x, y);
            uint8_t* d = out.pixel(x, y);
            // All four channels are scaled alike, so the result stays premultiplied. Adding 127
            // rounds to the nearest value: 200 under a mask of 128 gives 100, and a mask of 255
            // leaves every value as it was.
            for (int c = 0; c < 4; ++c) d[c] = uint8_t((unsigned(s[c]) * m[x] + 127) / 255);
        }
    }
    return out;
}

gfx::Point cutCenter(const gfx::Rect& F, double l) {
    if (!(l > 0)) l = 1;
    return {(F.origin.x + F.size.width / 2) / l, (F.origin.y + F.size.height / 2) / l};
}

gfx::AffineTransform selectionToDocument(gfx::Point c, const gfx::AffineTransform& user, const gfx::Rect& F,
                                         gfx::Size doc, double l) {
    using T = gfx::AffineTransform;
    if (!(l > 0)) l = 1;
    if (!(doc.width > 0) || !(F.size.width > 0) || !(F.size.height > 0)) return T::identity();
    const double z = F.size.width / doc.width;
    T linear = user;
    // The user's translation is dropped because c already says where the selection lies.
    linear.tx = linear.ty = 0;
    // pixel -> image-view point about its centre -> shown scale -> user's turn -> view point
    T m = T::translation(-doc.width / 2, -doc.height / 2);
    // Each concat applies after the earlier ones, so the order matters. With a document of 2048 by
    // 2048, F at (100, 0) sized 1024 by 1024, l = 2 and c = (306, 256), pixel (0, 0) goes to
    // (-1024, -1024), (-256, -256), (50, 0), (100, 0) and back to (0, 0).
    m = gfx::concat(m, T::scale(z / l, z / l));
    m = gfx::concat(m, linear);
    m = gfx::concat(m, T::translation(c.x, c.y));
    // view point -> drawable pixel -> document pixel
    m = gfx::concat(m, T::scale(l, l));
    m = gfx::concat(m, T::translation(-F.origin.x, -F.origin.y));
    m = gfx::concat(m, T::scale(doc.width / F.size.width, doc.height / F.size.height));
    return m;
}

void paintSelection(gfx::Context& ctx, const gfx::PixelBuffer& cut, const gfx::AffineTransform& toDocument) {
    if (cut.empty()) return;
    gfx::ImageRef image = gfx::Image::make(cut);
    ctx.saveGState();
    ctx.concatCTM(toDocument);
    image->drawInRect(ctx, gfx::Rect{0, 0, double(cut.width), double(cut.height)});  // upright in y-down space
    ctx.restoreGState();
}

void putOnPasteboard(const gfx::PixelBuffer& cut, int orientation) {
    if (cut.empty()) return;
    OstrelAutocroppedImage a = autocroppedImageFromPixels(cut, orientation == 0 ? 1 : orientation);
    if (a.image.empty()) return;
    OstrelServices::current()->pasteboard().setImage(gfx::Image::make(std::move(a.image), gfx::screenScale()));
}

void Session::begin() {
    cut_ = pasted_ = snapped_ = false;
}

void Session::cut(gfx::Point center) {
    cut_ = true;
    snapped_ = true;
    center_ = imageCenter_ = panBase_ = center;
}

Session::Paste Session::paste() {
    if (!cut_) return Paste::Nothing;
    pasted_ = true;
    // Exact comparison works here because pan assigns center_ itself when it snaps back, not a
    // computed neighbour.
    return snapped_ && imageCenter_ == center_ ? Paste::UndoErase : Paste::Paint;
}

bool Session::pan(gfx::Point translation) {
    const gfx::Point moved = panBase_ + translation;
    if (snapped_) {
        const gfx::Point d = moved - center_;
        // The hold is a square, under 10 points on each axis: a move of (9, 9) is held, (10, 0) is
        // not. snapped_ stays true after leaving, so dragging back near the start catches the
        // selection again.
        if (d.x * d.x < 100 && d.y * d.y < 100) {
            imageCenter_ = center_;
            panBase_ = center_;  // the translation keeps running from the starting place
            return false;
        }
    }
    imageCenter_ = moved;
    panBase_ = moved;
    return true;
}

}  // namespace cutter
