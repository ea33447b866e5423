#pragma once
// An image view: draws its image by the content mode, or plays a list of frames.
//
// An image whose pixels land on whole pixels of the view at their own size (a bitmap made at
// the size the view shows it, untinted, upright) is not drawn again: it becomes the view's
// contents as it is, or copied into place when it leaves part of the view empty. Any other
// image is drawn by the content mode, scaled and filtered.
//
// Frame animations run on the run loop's clock: each frame shows for duration / count
// seconds; a repeat count of 0 repeats until stopAnimating. When the frames run out the view
// shows its image again and isAnimating() turns false.

#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/ui/View.h"

namespace ui {

// The platform's numbers.
enum class ViewContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

// Where content of `content` size goes in `bounds` for the mode (Redraw scales to fill).
gfx::Rect contentModeRect(ViewContentMode mode, gfx::Size content, const gfx::Rect& bounds);

class ImageView : public View {
    OSTREL_CLASS(ImageView, View)
public:
    static void registerMethods(core::Methods<ImageView>& m);
    ImageView();
    ~ImageView() override;
    static std::shared_ptr<ImageView> withImage(gfx::ImageRef image);

    const gfx::ImageRef& image() const { return image_; }
    void setImage(gfx::ImageRef i);
    const gfx::ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(gfx::ImageRef i);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    ViewContentMode contentMode() const { return mode_; }
    void setContentMode(ViewContentMode m);
    // Images drawn as templates take this colour (null: drawn as they are).
    std::optional<gfx::Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<gfx::Color> c);

    const std::vector<gfx::ImageRef>& animationImages() const { return frames_; }
    void setAnimationImages(std::vector<gfx::ImageRef> frames);
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double d) { duration_ = d; }
    long animationRepeatCount() const { return repeats_; }
    void setAnimationRepeatCount(long n) { repeats_ = n; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    // The image shown now (a frame while animating).
    gfx::ImageRef displayedImage() const;

    gfx::Size intrinsicContentSize() const override;
    gfx::Size sizeThatFits(gfx::Size) const override;
    void drawRect(const gfx::Rect& rect) override;

protected:
    void displayNow() override;

private:
    // The view's contents without drawing (see above), or nullptr when the image must be drawn.
    gfx::ImageRef placedContents() const;
    gfx::ImageRef image_, highlightedImage_;
    bool highlighted_ = false;
    ViewContentMode mode_ = ViewContentMode::ScaleToFill;
    std::optional<gfx::Color> tint_;
    std::vector<gfx::ImageRef> frames_;
    double duration_ = 0;
    long repeats_ = 0;
    core::TimerRef timer_;
    size_t frame_ = 0;
    long shown_ = 0;  // frames shown so far
};
using ImageViewRef = std::shared_ptr<ImageView>;

}  // namespace ui
