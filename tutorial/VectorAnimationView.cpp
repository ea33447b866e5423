/*
 * Loads animation JSON through rlottie, steps through its frames on a run loop timer and paints
 * the current frame as an image fitted into the view. Both factories end in withJSON, which keeps
 * an animation only when it has at least one frame, so with a non-null animation_ the expression
 * totalFrame() - 1 does not wrap. Playing moves frame_ and asks for a redraw; drawRect then
 * renders that frame.
 */
#include "tutorial/VectorAnimationView.h"

#include <rlottie.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/gfx/Context.h"

namespace {
constexpr uint64_t kMaxJSONBytes = uint64_t(1) << 20;
// Bounds the buffers of renderFrame: 4096 x 4096 pixels of 4 bytes are 64 MiB, and a render holds
// two such buffers at once.
constexpr int kMaxRenderSide = 4096;
}  // namespace

VectorAnimationView::VectorAnimationView() = default;

VectorAnimationView::~VectorAnimationView() {
    if (timer_) timer_->invalidate();
}

std::shared_ptr<VectorAnimationView> VectorAnimationView::withJSON(const std::string& json, const std::string& key) {
    auto v = core::make<VectorAnimationView>();
    v->name_ = key;
    // The last argument turns off rlottie's model cache, so a second text under the same key is
    // parsed anew.
    v->animation_ = rlottie::Animation::loadFromData(json, key, "", false);
    if (!v->animation_ || v->animation_->totalFrame() == 0) {
        v->animation_.reset();
        core::logTagged("TUTORIAL", "animation \"%s\" does not load", key.c_str());
    }
    v->setBackgroundColor(std::nullopt);
    v->setOpaque(false);
    v->setClipsToBounds(false);
    v->setUserInteractionEnabled(false);
    return v;
}

std::shared_ptr<VectorAnimationView> VectorAnimationView::named(const std::string& name) {
    std::string file = name;
    const std::string ext = ".json";
    if (file.size() <= ext.size() || file.compare(file.size() - ext.size(), ext.size(), ext) != 0) file += ext;
    std::string json;
    // A name with a slash or ".." is not looked up, so the file comes straight from the lottie
    // folder; such a name ends in an empty view, as a missing file does.
    if (file.find('/') == std::string::npos && file.find("..") == std::string::npos) {
        auto path = core::Bundle::main().resourcePath() / "tutorial" / "lottie" / file;
        if (auto bytes = core::readRegularFile(path, kMaxJSONBytes)) json.assign(bytes.data->begin(), bytes.data->end());
    }
    if (json.empty()) {
        core::logTagged("TUTORIAL", "no animation \"%s\"", name.c_str());
        auto v = withJSON("", name);
        return v;
    }
    return withJSON(json, name);
}

size_t VectorAnimationView::totalFrame() const { return animation_ ? animation_->totalFrame() : 0; }

double VectorAnimationView::frameRate() const { return animation_ ? animation_->frameRate() : 0; }

gfx::Size VectorAnimationView::animationSize() const {
    if (!animation_) return {};
    size_t w = 0, h = 0;
    animation_->size(w, h);
    return {double(w), double(h)};
}

void VectorAnimationView::setCurrentFrame(size_t frame) {
    frame_ = std::min(frame, totalFrame() ? totalFrame() - 1 : 0);
    setNeedsDisplay();
}

void VectorAnimationView::playToProgress_completion(double progress, std::function<void(bool)> completion) {
    // An earlier play ends first, and its completion gets false before the new one is stored.
    stop();
    completion_ = std::move(completion);
    if (!animation_ || !(frameRate() > 0)) {
        finish(true);
        return;
    }
    const size_t last = totalFrame() - 1;
    // With 101 frames last is 100, so progress 0.5 ends at frame 50; at 25 frames a second that
    // takes 2 seconds.
    endFrame_ = size_t(std::lround(std::clamp(progress, 0.0, 1.0) * double(last)));
    frame_ = 0;
    setNeedsDisplay();
    startTime_ = core::RunLoop::main().now();
    std::weak_ptr<VectorAnimationView> weak = std::static_pointer_cast<VectorAnimationView>(shared_from_this());
    timer_ = core::RunLoop::main().scheduleTimer(1.0 / frameRate(), true, [weak](core::Timer& t) {
        auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        const double elapsed = core::RunLoop::main().now() - self->startTime_;
        // The frame comes from the clock, not from counting ticks, so late ticks skip frames
        // instead of stretching the play. The small addend lifts products that rounding left just
        // below a whole number: 2.9999999 gives 3, not 2.
        const size_t frame = size_t(std::floor(elapsed * self->frameRate() + 1e-6));
        self->frame_ = std::min(frame, self->endFrame_);
        self->setNeedsDisplay();
        if (frame >= self->endFrame_) self->finish(true);
    });
}

void VectorAnimationView::stop() {
    if (!timer_) return;
    finish(false);
}

void VectorAnimationView::finish(bool finished) {
    if (timer_) timer_->invalidate();
    timer_.reset();
    // Timer and completion are cleared before the call, so a completion may start the next play
    // without its state being wiped afterwards.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(finished);
}

gfx::ImageRef VectorAnimationView::renderFrame(size_t frame, int width, int height) const {
    if (!animation_ || width <= 0 || height <= 0 || width > kMaxRenderSide || height > kMaxRenderSide) return nullptr;
    std::vector<uint32_t> argb(size_t(width) * size_t(height), 0);
    rlottie::Surface surface(argb.data(), size_t(width), size_t(height), size_t(width) * 4);
    animation_->renderSync(std::min(frame, totalFrame() - 1), surface);
    // rlottie writes premultiplied ARGB words; the image takes premultiplied RGBA bytes.
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        const uint32_t p = argb[i];
        // The word 0x80402010 becomes the bytes 40 20 10 80: red, green, blue, alpha.
        rgba[i * 4 + 0] = uint8_t(p >> 16);
        rgba[i * 4 + 1] = uint8_t(p >> 8);
        rgba[i * 4 + 2] = uint8_t(p);
        rgba[i * 4 + 3] = uint8_t(p >> 24);
    }
    return gfx::Image::fromRGBA(rgba.data(), width, height);
}

void VectorAnimationView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx || !animation_) return;
    const gfx::Size own = animationSize();
    const gfx::Rect b = bounds();
    if (!(own.width > 0) || !(own.height > 0) || !(b.size.width > 0) || !(b.size.height > 0)) return;
    // Aspect fit, as the tutorial's zones show their views.
    const double s = std::min(b.size.width / own.width, b.size.height / own.height);
    // A 200 x 100 animation in bounds of 100 x 100 has s = 0.5 and lands centred at (0, 25) with a
    // size of 100 x 50; at a content scale of 2 it is rendered as 200 x 100 pixels.
    const gfx::Rect r(b.origin.x + (b.size.width - own.width * s) / 2, b.origin.y + (b.size.height - own.height * s) / 2,
                      own.width * s, own.height * s);
    const double scale = contentScaleFactor() > 0 ? contentScaleFactor() : 1;
    auto image = renderFrame(frame_, int(std::ceil(r.size.width * scale)), int(std::ceil(r.size.height * scale)));
    if (image) ctx->drawImage(r, image);
}
