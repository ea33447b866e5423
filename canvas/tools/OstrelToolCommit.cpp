/*
 * Turns an overlay drawn in view points into pixels of the engine's current layer, and offers
 * stateless helpers to tools that answer the filling handshake. commitOverlayDrawing() runs the
 * whole path: the fit mapping gives the transform, the drawing is rendered through it into a
 * buffer, and the buffer is handed to the engine.
 */
#include "canvas/tools/OstrelToolCommit.h"

#include <cmath>
#include <cstring>

gfx::AffineTransform OstrelFitMapping::viewToDocument() const {
    return gfx::concat(gfx::AffineTransform::scale(scale, scale), gfx::AffineTransform::translation(offset.x, offset.y));
}

// Takes the larger of the two ratios so that the whole document fits in the view, centred. A 2000
// x 1000 document in a 1000 x 1000 view gives scale 2 and offset (0, -500), so view y 250 is the
// document's top edge. An empty view gives scale 1 and no offset, avoiding a division by zero.
OstrelFitMapping fitMapping(gfx::Size document, gfx::Size view) {
    OstrelFitMapping m;
    if (view.width <= 0 || view.height <= 0) return m;
    m.scale = document.width / view.width;
    if (document.height > m.scale * view.height) m.scale = document.height / view.height;
    m.offset = {(document.width - m.scale * view.width) / 2, (document.height - m.scale * view.height) / 2};
    return m;
}

HostByteArray makeCommitBuffer(gfx::Size document, const OstrelToolDrawing& draw, const gfx::AffineTransform& transform) {
    const double w = std::trunc(document.width), h = std::trunc(document.height);
    // Written as a negation so that NaN is refused too. Sides above 32768 also give null.
    if (!(w >= 1 && h >= 1) || w > 1 << 15 || h > 1 << 15) return nullptr;
    const int width = int(w), height = int(h);
    auto buffer = std::make_shared<core::Data>(size_t(width) * size_t(height) * 4, uint8_t(0));
    {
        // A bottom-left context with no flip: drawing with y down puts the document's top row
        // at the end of the bytes, so the first row is the bottom one.
        gfx::BitmapContext ctx(buffer->data(), width, height, size_t(width) * 4,
                               gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::BottomLeft);
        // Made current as well as passed on, for drawing code that takes no context.
        gfx::pushContext(&ctx);
        ctx.concatCTM(transform);
        if (draw) draw(ctx);
        gfx::popContext();
    }
    return buffer;
}

void answerFillingWithNothing(OstrelEngine& engine) {
    // The grain list ends at its first null.
    engine.setFillingResult(nullptr, 1, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}, {1, 1, 1}, {0, 0, 0}, 0, 0, 0);
}

void fillLayerWithColorWithoutGrain(OstrelEngine& engine, int layer, float x, float y, float opacity) {
    engine.fillLayerWithColorAtPosition(layer, {nullptr, nullptr, nullptr}, {1, 1, 1}, {0, 0, 0}, x, y, opacity, 0, 1);
}

void handOverCommitBuffer(OstrelEngine& engine, const HostByteArray& buffer, int blendMode) {
    engine.setBlendMode(blendMode);
    engine.setRenderLayerWithRawData(buffer, 0, nullptr);
    engine.applyStrokeToMainLayer();
}

bool commitOverlayDrawing(OstrelEngine& engine, gfx::Size document, gfx::Size view, const OstrelToolDrawing& draw,
                          int blendMode) {
    HostByteArray buffer = makeCommitBuffer(document, draw, fitMapping(document, view).viewToDocument());
    // The buffer comes first, so a refusal leaves even the engine's blend mode untouched.
    if (!buffer) return false;
    handOverCommitBuffer(engine, buffer, blendMode);
    return true;
}

std::vector<gfx::Point> strokePointsFromHandshake(const core::Value& arguments, double l) {
    std::vector<gfx::Point> points;
    if (!arguments.isArray() || arguments.arrayValue().empty() || !arguments[0].isData()) return points;
    const core::Data& bytes = arguments[0].dataValue();
    // Eight bytes make one x, y pair: 20 bytes give two points and the last four are ignored.
    const size_t pairs = bytes.size() / 8;
    points.reserve(pairs);
    for (size_t i = 0; i < pairs; ++i) {
        float xy[2];
        std::memcpy(xy, bytes.data() + i * 8, 8);
        points.push_back({double(xy[0]) * l, double(xy[1]) * l});
    }
    return points;
}

size_t strokeFloatCount(const core::Value& arguments) {
    if (!arguments.isArray() || arguments.arrayValue().empty() || !arguments[0].isData()) return 0;
    return arguments[0].dataValue().size() / 4;
}

// Picks between the two corners of the stroke's bounding box: 0 the one with smaller x, 1 larger
// x, 2 smaller y, 3 larger y. The way the stroke was drawn does not matter: for direction 0, (10,
// 50) to (40, 20) and its reverse both give (10, 20). Other directions have no corner.
std::optional<gfx::Point> closingCorner(gfx::Point first, gfx::Point last, int direction) {
    const gfx::Point a{first.x, last.y}, b{last.x, first.y};
    switch (direction) {
        case 0: return first.x < last.x ? a : b;
        case 1: return first.x > last.x ? a : b;
        case 2: return first.y > last.y ? a : b;
        case 3: return first.y < last.y ? a : b;
        default: return std::nullopt;
    }
}
