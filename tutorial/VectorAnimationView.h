#pragma once
// Vector animations of the tutorial: animation JSON files of our own under
// resources/tutorial/lottie/<name>.json (a name ending in ".json" names the file as it is),
// rendered with rlottie into the view's pixels and stepped by the run loop's clock.
//
// play-to-progress with a completion: the animation runs from its first frame to the frame at
// that progress (0 to 1) at its own frame rate and then calls the completion once (false when
// stopped first). The view does not clip: the drawing may reach past its bounds. Main thread
// only.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"
#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

namespace rlottie {
class Animation;
}

class VectorAnimationView : public ui::View {
    OSTREL_CLASS(VectorAnimationView, ui::View)
public:
    static void registerMethods(core::Methods<VectorAnimationView>&) {}
    VectorAnimationView();
    ~VectorAnimationView() override;
    // A view of the named animation; an empty view (nothing drawn, plays finish at once) when
    // the app has none of that name or it does not load.
    static std::shared_ptr<VectorAnimationView> named(const std::string& name);
    // From JSON text (tests, generated animations).
    static std::shared_ptr<VectorAnimationView> withJSON(const std::string& json, const std::string& key);

    bool isLoaded() const { return animation_ != nullptr; }
    const std::string& name() const { return name_; }
    size_t totalFrame() const;
    double frameRate() const;
    // The animation's own size (points).
    gfx::Size animationSize() const;
    size_t currentFrame() const { return frame_; }
    void setCurrentFrame(size_t frame);

    void playToProgress_completion(double progress, std::function<void(bool finished)> completion);
    void play(std::function<void(bool finished)> completion) { playToProgress_completion(1, std::move(completion)); }
    void stop();
    bool isAnimationPlaying() const { return timer_ != nullptr; }

    // One frame rendered at a pixel size (premultiplied RGBA); null when nothing is loaded.
    gfx::ImageRef renderFrame(size_t frame, int width, int height) const;

    gfx::Size intrinsicContentSize() const override { return animationSize(); }
    void drawRect(const gfx::Rect& rect) override;

private:
    void finish(bool finished);

    std::unique_ptr<rlottie::Animation> animation_;
    std::string name_;
    size_t frame_ = 0, endFrame_ = 0;
    double startTime_ = 0;
    core::TimerRef timer_;
    std::function<void(bool)> completion_;
};
using VectorAnimationViewRef = std::shared_ptr<VectorAnimationView>;
