#pragma once
// Frame animations of the tutorial: an animated image is a numbered sequence of PNG frames
// under resources/tutorial/animations/<name>/ (00.png, 01.png, ...; a name ending in ".png"
// names the folder without it), played at 20 frames a second unless a duration is given.
//
// AnimatedImageView plays one with a loop count (1 once, 0 endless) on the run loop's clock
// and has an observable playing flag: observers hear every change of it. When the frames run
// out the last frame stays on screen. It also serves as the tutorial's still pictures (the
// guides): setImage with no animation. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"

struct AnimatedImage {
    static constexpr double kFramesPerSecond = 20;
    std::string name;
    std::vector<gfx::ImageRef> frames;
    // Null when the app has no frames of that name (a missing animation stays empty).
    static std::shared_ptr<const AnimatedImage> named(const std::string& name);
    gfx::Size size() const { return frames.empty() ? gfx::Size() : frames.front()->size(); }
};

class AnimatedImageView : public ui::ImageView {
    OSTREL_CLASS(AnimatedImageView, ui::ImageView)
public:
    static void registerMethods(core::Methods<AnimatedImageView>&) {}
    AnimatedImageView() = default;
    ~AnimatedImageView() override;
    // A view of the named animation (empty when there is none), its first frame shown.
    static std::shared_ptr<AnimatedImageView> named(const std::string& name);

    const std::shared_ptr<const AnimatedImage>& animatedImage() const { return animation_; }
    // Replaces the animation (playing stops; the first frame shows).
    void setAnimatedImage(std::shared_ptr<const AnimatedImage> animation);
    long loopCount() const { return loops_; }
    void setLoopCount(long n) { loops_ = n; }
    // The length of one pass; 0 gives frames / 20 s.
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    size_t frameCount() const { return animation_ ? animation_->frames.size() : 0; }
    size_t currentFrame() const { return frame_; }

    void startAnimating();
    void stopAnimating();
    bool isPlaying() const { return playing_; }
    // Observers of the playing flag; the token removes one.
    int addPlayingObserver(std::function<void(bool playing)> observer);
    void removePlayingObserver(int token);

    gfx::Size intrinsicContentSize() const override;
    // Draws the shown image upright, as its file holds it (the base view draws images with
    // their first row at the bottom of the rectangle).
    void drawRect(const gfx::Rect& rect) override;

private:
    void setPlaying(bool p);
    void showFrame(size_t i);

    std::shared_ptr<const AnimatedImage> animation_;
    long loops_ = 1;
    double duration_ = 0;
    size_t frame_ = 0;
    double start_ = 0;
    bool playing_ = false;
    core::TimerRef timer_;
    std::map<int, std::function<void(bool)>> observers_;
    int nextToken_ = 1;
};
using AnimatedImageViewRef = std::shared_ptr<AnimatedImageView>;
