/*
 * Loads numbered PNG frames into a shared, cached image and plays them in a view by asking the run
 * loop's clock which frame is due. Starting sets up a repeating timer whose callback picks a frame
 * or ends the run; stopping, swapping the animation and running out of loops all go through
 * stopAnimating, which also tells the observers. Playing needs the view to be owned by a
 * shared_ptr.
 */
#include "tutorial/AnimatedImageView.h"

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/gfx/Context.h"

namespace {
constexpr size_t kMaxFrames = 240;
constexpr uint64_t kMaxFrameBytes = uint64_t(4) << 20;

// "wave.png" gives "wave", while a bare ".png" is kept because nothing would be left of it. The
// match is case-sensitive.
std::string folderName(const std::string& name) {
    const std::string png = ".png";
    if (name.size() > png.size() && name.compare(name.size() - png.size(), png.size(), png) == 0)
        return name.substr(0, name.size() - png.size());
    return name;
}
}  // namespace

// Reads 00.png, 01.png and so on until a file can't be read or decoded, so a gap in the numbers
// ends the animation there. A null result is cached too, and a folder that wasn't found is not
// looked for again.
std::shared_ptr<const AnimatedImage> AnimatedImage::named(const std::string& name) {
    static std::map<std::string, std::shared_ptr<const AnimatedImage>> cache;
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return nullptr;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    auto folder = core::Bundle::main().resourcePath() / "tutorial" / "animations" / folderName(name);
    auto image = std::make_shared<AnimatedImage>();
    image->name = name;
    for (size_t i = 0; i < kMaxFrames; ++i) {
        char file[16];
        std::snprintf(file, sizeof file, "%02zu.png", i);
        auto bytes = core::readRegularFile(folder / file, kMaxFrameBytes);
        if (!bytes) break;
        auto frame = gfx::Image::fromData(*bytes.data, 2);
        if (!frame) break;
        image->frames.push_back(frame);
    }
    std::shared_ptr<const AnimatedImage> result = image->frames.empty() ? nullptr : image;
    cache[name] = result;
    return result;
}

AnimatedImageView::~AnimatedImageView() {
    // Only the timer is ended here: stopAnimating may reach shared_from_this, which throws once
    // the last owner is gone.
    if (timer_) timer_->invalidate();
}

std::shared_ptr<AnimatedImageView> AnimatedImageView::named(const std::string& name) {
    auto v = core::make<AnimatedImageView>();
    v->setAnimatedImage(AnimatedImage::named(name));
    return v;
}

void AnimatedImageView::setAnimatedImage(std::shared_ptr<const AnimatedImage> animation) {
    stopAnimating();
    animation_ = std::move(animation);
    showFrame(0);
}

void AnimatedImageView::showFrame(size_t i) {
    frame_ = i;
    setImage(animation_ && i < animation_->frames.size() ? animation_->frames[i] : nullptr);
}

void AnimatedImageView::startAnimating() {
    if (playing_) return;
    const size_t n = frameCount();
    if (n == 0) return;
    // With no duration, 40 frames take 40 / 20 = 2 s, or 0.05 s each. The callback keeps this
    // step, so a duration set during play counts from the next start.
    const double pass = duration_ > 0 ? duration_ : double(n) / AnimatedImage::kFramesPerSecond;
    const double perFrame = pass / double(n);
    showFrame(0);
    start_ = core::RunLoop::main().now();
    std::weak_ptr<AnimatedImageView> weak = std::static_pointer_cast<AnimatedImageView>(shared_from_this());
    // The frame follows the clock: a slow turn of the run loop skips frames rather than
    // stretching the animation.
    timer_ = core::RunLoop::main().scheduleTimer(perFrame, true, [weak, perFrame](core::Timer& t) {
        auto self = weak.lock();
        if (!self) {
            t.invalidate();
            return;
        }
        const size_t count = self->frameCount();
        if (count == 0) {
            self->stopAnimating();
            return;
        }
        const double elapsed = core::RunLoop::main().now() - self->start_;
        // The small addend keeps a tick at 0.15 s, where 0.15 / 0.05 may come out just under 3,
        // from being cut to frame 2. With 40 frames and one loop, play ends when this reaches 40.
        const long shown = long(elapsed / perFrame + 1e-6);
        if (self->loops_ > 0 && shown >= self->loops_ * long(count)) {
            self->showFrame(count - 1);
            self->stopAnimating();
            return;
        }
        self->showFrame(size_t(shown) % count);
    });
    setPlaying(true);
}

void AnimatedImageView::stopAnimating() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    setPlaying(false);
}

void AnimatedImageView::setPlaying(bool p) {
    if (p == playing_) return;
    playing_ = p;
    // Keeps the view alive if an observer drops its last owner. The lookup below skips observers
    // removed earlier in the same pass.
    auto keep = shared_from_this();
    auto observers = observers_;  // an observer may remove itself
    for (auto& [token, fn] : observers)
        if (observers_.count(token)) fn(p);
}

int AnimatedImageView::addPlayingObserver(std::function<void(bool)> observer) {
    const int token = nextToken_++;
    observers_[token] = std::move(observer);
    return token;
}

void AnimatedImageView::removePlayingObserver(int token) { observers_.erase(token); }

gfx::Size AnimatedImageView::intrinsicContentSize() const {
    return animation_ ? animation_->size() : gfx::Size();
}

void AnimatedImageView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    gfx::ImageRef img = displayedImage();
    if (!ctx || !img) return;
    const gfx::Rect r = ui::contentModeRect(contentMode(), img->size(), bounds());
    ctx->saveGState();
    ctx->clipToRect(bounds());
    // Mirrors y within the rectangle: with origin 10 and height 100, y becomes 120 - y, so 10 and
    // 110 trade places. Clipping comes first, in unflipped coordinates.
    ctx->translateCTM(0, r.origin.y * 2 + r.size.height);
    ctx->scaleCTM(1, -1);
    ctx->drawImage(r, img);
    ctx->restoreGState();
}
