#include "canvas/tools/OstrelCutterTool.h"

#include <cstring>

#include "canvas/tools/OstrelAutocrop.h"
#include "engine/renderer.h"

OstrelCutterEngine OstrelCutterEngine::renderer() {
    OstrelCutterEngine e;
    e.currentLayerIndex = [] { return rendererGetCurrentLayerIndex(); };
    e.getLayerCurrentRawData = [](int i, const HostObject& l, int w, int h, int f) { rendererGetLayerCurrentRawData(i, l, w, h, f); };
    e.setFillingListener = [](const HostObject& l) { rendererSetFillingListener(l); };
    e.answerFillingWithNothing = [] {
        rendererSetFillingResult(nullptr, 1, 0, nullptr, nullptr, {nullptr, nullptr, nullptr}, {1, 1, 1}, {0, 0, 0}, 0, 0, 0);
    };
    e.undo = [] { rendererUndo(); };
    e.eraseLayerWithMask = [](unsigned i, const HostByteArray& m) { rendererEraseLayerWithMask(i, m); };
    return e;
}

void OstrelCutterTool::registerMethods(core::Methods<OstrelCutterTool>& m) {
    m.add("onLayerRawDataReady:", &OstrelCutterTool::onLayerRawDataReady);
    m.add("onFillingNeeded:", &OstrelCutterTool::onFillingNeeded);
}

OstrelCutterTool::OstrelCutterTool(OstrelCutterEngine engine) : engine_(std::move(engine)) {}

void OstrelCutterTool::beginEditingOnView(const ui::ViewRef& canvas, const Canvas& setup) {
    if (!canvas || container_) return;
    canvas_ = setup;
    if (!(canvas_.l > 0)) canvas_.l = 1;
    session_.begin();
    transform_ = gfx::AffineTransform::identity();
    hasLayer_ = false;
    cut_ = {};
    outline_ = {};
    const int w = int(setup.documentPixels.width), h = int(setup.documentPixels.height);
    engine_.getLayerCurrentRawData(engine_.currentLayerIndex(), self(), w, h, 0);
    if (!selectAll_) engine_.setFillingListener(self());
    if (canvas_.setNeedsDisplay) canvas_.setNeedsDisplay();
    if (canvas_.displayNow) canvas_.displayNow();  // the engine runs the pixel request now
    container_ = core::make<ui::View>();
    container_->setFrame(canvas->bounds());
    container_->setBackgroundColor(std::nullopt);
    canvas->addSubview(container_);
}

void OstrelCutterTool::onLayerRawDataReady(const core::Value& args) {
    const int w = int(canvas_.documentPixels.width), h = int(canvas_.documentPixels.height);
    hasLayer_ = false;
    if (w > 0 && h > 0 && args.isArray() && args.arrayValue().size() > 1 && args[1].isData() &&
        args[1].dataValue().size() == size_t(w) * size_t(h) * 4) {
        layer_ = gfx::PixelBuffer::make(w, h);
        for (int y = 0; y < h; ++y) std::memcpy(layer_.row(y), args[1].dataValue().data() + size_t(y) * w * 4, size_t(w) * 4);
        hasLayer_ = true;
    }
    selectAll_ = false;
}

void OstrelCutterTool::onFillingNeeded(const core::Value& args) {
    if (!container_ || session_.hasCut()) {
        engine_.answerFillingWithNothing();
        return;
    }
    const double l = canvas_.l;
    const core::Data* bytes = args.isArray() && !args.arrayValue().empty() && args[0].isData() ? &args[0].dataValue() : nullptr;
    const size_t n = bytes ? bytes->size() : 0;
    if (n < 20) {
        const gfx::PixelBuffer none;
        outline_ = cutter::tapOutline(autocroppedImageFromPixels(hasLayer_ ? layer_ : none).frame, l);
    } else {
        std::vector<gfx::Point> pts;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            float xy[2];
            std::memcpy(xy, bytes->data() + i, 8);
            pts.push_back({xy[0], xy[1]});
        }
        std::optional<gfx::Point> corner;
        if (canvas_.lockedCorner && pts.size() >= 4) corner = canvas_.lockedCorner(pts.front(), pts.back());
        outline_ = cutter::lassoOutline(pts, corner);
    }
    gfx::PixelBuffer erase = cutter::eraseMask(outline_, canvas_.documentPixels, l);
    gfx::PixelBuffer grey = cutter::cutMask(outline_, canvas_.documentPixels, l);

    engine_.answerFillingWithNothing();
    engine_.undo();  // the lasso stroke
    if (canvas_.discardNextUndoStep) canvas_.discardNextUndoStep();
    if (!erase.empty()) {
        auto mask = std::make_shared<core::Data>(size_t(erase.width) * erase.height * 4);
        for (int y = 0; y < erase.height; ++y) std::memcpy(mask->data() + size_t(y) * erase.width * 4, erase.row(y), size_t(erase.width) * 4);
        engine_.eraseLayerWithMask(unsigned(engine_.currentLayerIndex()), mask);
    }
    if (canvas_.setNeedsDisplay) canvas_.setNeedsDisplay();
    if (hasLayer_) {
        cut_ = cutter::maskedPixels(layer_, grey);
        cutter::putOnPasteboard(cut_, canvas_.orientation);
    }
    session_.cut(cutter::cutCenter(canvas_.briskoFrame, l));
    if (canvas_.selectionMade) canvas_.selectionMade();
}

void OstrelCutterTool::paste(const Commit& commit) {
    switch (session_.paste()) {
        case cutter::Session::Paste::Nothing: return;
        case cutter::Session::Paste::UndoErase:
            engine_.undo();
            if (canvas_.setNeedsDisplay) canvas_.setNeedsDisplay();
            return;
        case cutter::Session::Paste::Paint: break;
    }
    const gfx::AffineTransform toDoc = cutter::selectionToDocument(session_.imageCenter(), transform_, canvas_.briskoFrame,
                                                                   canvas_.documentPixels, canvas_.l);
    engine_.setFillingListener(nullptr);
    const gfx::PixelBuffer& cut = cut_;
    if (commit) commit([&cut, toDoc](gfx::Context& ctx) { cutter::paintSelection(ctx, cut, toDoc); });
}

bool OstrelCutterTool::endEditing(const Commit& commit) {
    if (!container_) return false;
    paste(commit);
    close();
    return true;
}

bool OstrelCutterTool::cancelEditing() {
    if (!container_) return false;
    engine_.setFillingListener(nullptr);
    if (session_.cancelNeedsUndo()) engine_.undo();  // only a cut nothing was painted from
    close();
    return true;
}

void OstrelCutterTool::close() {
    container_->removeFromSuperview();
    container_.reset();
    layer_ = {};
    hasLayer_ = false;
}

bool OstrelCutterTool::pan(gfx::Point t) { return session_.hasCut() ? session_.pan(t) : true; }

void OstrelCutterTool::rotateBy(double radians) {
    if (!session_.hasCut()) return;
    transform_ = transform_.rotated(radians);
    session_.transformed();
}

void OstrelCutterTool::scaleBy(double s) {
    if (!session_.hasCut()) return;
    transform_ = transform_.scaled(s, s);
    session_.transformed();
}

void OstrelCutterTool::stamp(const Commit& commit) {
    if (!session_.hasCut()) return;
    paste(commit);
    if (canvas_.setNeedsDisplay) canvas_.setNeedsDisplay();
    session_.transformed();
}
