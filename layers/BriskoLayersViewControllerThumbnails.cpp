// The rows' thumbnails. The panel asks the engine for each layer's pixels at a reduced size
// (the screen's shorter side in pixels as width, the drawing's aspect); the engine answers on
// the main thread during its next frame. The pixel work (wrapping, halving, cropping, turning)
// runs on a global queue and the finished image is set on the main thread, so the main thread
// only queues requests and assigns images.
//
// Each request carries the size it was made at: an answer is read at that size, never at a
// size set for a later request.
#include <algorithm>

#include "canvas/BriskoEngineWrapper.h"
#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "engine/OstrelEngine.h"
#include "layers/BriskoLayerPaperView.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayersViewController.h"
#include "layers/LayerThumbnails.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/ui/Device.h"
#include "uikit/OstrelOrientationManager.h"

using Panel = BriskoLayersViewController;

namespace {

// The listener of one round of requests: it remembers the size they were made at.
class ThumbnailListener : public core::Object {
    OSTREL_CLASS(ThumbnailListener, core::Object)
public:
    static void registerMethods(core::Methods<ThumbnailListener>& m) {
        m.add("onLayerRawDataReady:", &ThumbnailListener::onLayerRawDataReady);
    }
    std::weak_ptr<Panel> panel;
    int width = 0, height = 0;
    void onLayerRawDataReady(const core::Value& args);
};

}  // namespace

gfx::Size Panel::currentPreviewSize() const {
    auto files = OstrelFileManager::sharedFileManager();
    auto document = files ? files->currentDocument() : nullptr;
    const gfx::Rect screen = ui::Screen::mainScreen().bounds();
    return layerthumbs::requestSize(screen.size, ui::Screen::mainScreen().scale(), document ? document->documentWidth() : 0,
                                    document ? document->documentHeight() : 0);
}

void Panel::loadInBackground(const std::vector<int64_t>& indexes) {
    const gfx::Size size = currentPreviewSize();
    layerPreviewSize_ = size;
    auto listener = core::make<ThumbnailListener>();
    listener->panel = std::static_pointer_cast<Panel>(self());
    listener->width = int(size.width);
    listener->height = int(size.height);
    if (listener->width <= 0 || listener->height <= 0) return;
    // Each request only queues under the engine's lock; the engine's next frame serves them.
    auto& e = engine();
    for (int64_t k : indexes) e.getLayerCurrentRawData(int(k), listener, listener->width, listener->height, 1);
    BriskoLayersHost::current().setCanvasNeedsDisplay();
}

void ThumbnailListener::onLayerRawDataReady(const core::Value& args) {
    if (auto p = panel.lock()) p->answerThumbnail(args, width, height);
}

void Panel::onLayerRawDataReady(const core::Value& args) {
    answerThumbnail(args, int(layerPreviewSize_.width), int(layerPreviewSize_.height));
}

void Panel::answerThumbnail(const core::Value& args, int width, int height) {
    // An answer that arrives while a transform started from the dialog is pending came from an
    // earlier thumbnail request; the transform does not wait for it.
    if (transformLayerIndex_ != 0) return;
    if (!args.isArray() || args.arrayValue().empty() || !args[0].isNumber()) return;
    const int64_t k = args[0].integerValue();
    if (k < 0 || size_t(k) >= layerButtons_.size()) return;
    auto row = layerButtons_[size_t(k)];
    const bool hasData = args.arrayValue().size() > 1 && args[1].isData() && !args[1].dataValue().empty();
    if (!hasData) {
        setImage(row, nullptr);
        return;
    }
    // The answer is this callback's own boxed copy of the read-back (the engine boxes a fresh
    // array for every call), so its bytes are moved to the background instead of being copied
    // on the main thread.
    auto data = std::make_shared<core::Value>(std::move(const_cast<core::Value&>(args).mutableArray()[1]));
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    const int orientation = int(OstrelOrientationManager::sharedManager()->currentOrientation());
    // The picture is made no larger than the row shows it and so that, centred in the row's
    // thumbnail box, it lands on whole pixels: the row then shows it as it is, without drawing
    // it again on the main thread.
    const double scale = ui::Screen::mainScreen().scale();
    const gfx::Size shown = row->imageView() ? row->imageView()->bounds().size : gfx::Size();
    const int fitW = int(shown.width * scale), fitH = int(shown.height * scale);
    core::globalQueue()->async([weak, row, data, width, height, orientation, fitW, fitH] {
        const auto& bytes = data->dataValue();
        auto thumb = layerthumbs::thumbnailFromRGBA(bytes.data(), bytes.size(), width, height, orientation);
        if (!thumb) {
            core::log("a layer read-back of %zu bytes is no %dx%d picture; the thumbnail is kept", bytes.size(), width, height);
            return;
        }
        auto image = gfx::Image::make(layerthumbs::fittedCentred(std::move(*thumb), fitW, fitH));
        core::mainQueue()->async([weak, row, image] {
            if (auto me = weak.lock()) me->setImage(row, image);
        });
    });
}

void Panel::setImage(const BriskoLayerButtonRef& row, const gfx::ImageRef& image) {
    if (!row || !row->imageView()) return;
    row->imageView()->setTransform(gfx::AffineTransform::identity());
    gfx::ImageRef shown = image;
    auto& w = wrapper();
    if (row->isPaperLayer()) {
        if (auto pattern = BriskoLayerPaperView::getImageFor(w.PaperPatternName())) {
            row->setUsePaperBackground(true);
            shown = pattern;
            row->imageView()->setTransform(gfx::AffineTransform::scale(0.7, 0.7));
        } else {
            row->setUsePaperBackground(false);
        }
    }
    row->imageView()->setImage(shown);
    if (row->LayerName())
        row->LayerName()->setText(row->isPaperLayer() ? core::localizedString("Paper") : w.getNameForLayerAtIndex(row->tag()));
}

void Panel::flipImage(const BriskoLayerButtonRef& row) {
    if (!row || !row->imageView() || !row->imageView()->image()) return;
    gfx::ImageRef image = row->imageView()->image();
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    core::globalQueue()->async([weak, row, image] {
        auto flipped = gfx::Image::make(layerthumbs::mirrored(image->uprightPixels()), image->scale());
        core::mainQueue()->async([weak, row, flipped] {
            if (auto me = weak.lock()) me->setImage(row, flipped);
        });
    });
}
