#pragma once
// Building blocks for views whose content comes from layouts: the image-view `drawable`
// (an image or a colour), the Highlightable and Selectable bindings, and ScrollableControl,
// a control that turns continuous (trackpad) scrolling into deltas.
//
// Main thread only.
#include <memory>
#include <optional>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "uikit/Drawable.h"

namespace uikit {
// The image when there is one, else the background colour, else nothing.
std::optional<Drawable> drawable(const ui::ImageView& v);
// An image clears the background colour, a colour clears the image, nothing clears both.
void setDrawable(ui::ImageView& v, const std::optional<Drawable>& d);
}  // namespace uikit

class Highlightable : public core::Object {
    OSTREL_CLASS(Highlightable, core::Object)
public:
    static std::shared_ptr<Highlightable> binding() { return core::make<Highlightable>(); }
    const ui::ImageViewRef& imageView() const { return imageView_; }
    void setImageView(ui::ImageViewRef v) { imageView_ = std::move(v); }
    const ui::ViewRef& view() const { return view_; }
    void setView(ui::ViewRef v) { view_ = std::move(v); }

    std::optional<uikit::Drawable> drawable() const;
    void setDrawable(const std::optional<uikit::Drawable>& d);
    // Pressed: the view moved 5 points down.
    bool isHighlighted() const;
    void setHighlighted(bool h);
    // Runs after a reload: shows the drawable shown when it was made.
    std::function<void()> viewWillLoad();

private:
    ui::ImageViewRef imageView_;
    ui::ViewRef view_;
};

class Selectable : public Highlightable {
    OSTREL_CLASS(Selectable, Highlightable)
public:
    const ui::ViewRef& checkMarkView() const { return checkMark_; }
    void setCheckMarkView(ui::ViewRef v) { checkMark_ = std::move(v); }
    bool isSelected() const { return checkMark_ && !checkMark_->isHidden(); }
    void setSelected(bool s) {
        if (checkMark_) checkMark_->setHidden(!s);
    }

private:
    ui::ViewRef checkMark_;
};

class ScrollableControl : public ui::Control {
    OSTREL_CLASS(ScrollableControl, ui::Control)
public:
    static void registerMethods(core::Methods<ScrollableControl>& m);
    // Every way of making it (code or layout) installs the scroll recogniser.
    void postInit();
    bool isScrolling() const { return scrolling_; }
    // The recogniser's action: the translation since the last call goes to scrollWheel.
    void scroll(const std::shared_ptr<ui::PanGestureRecognizer>& recognizer);
    // Abstract: the base raises "MethodNotImplemented".
    virtual void scrollWheel(gfx::Point delta);
    const std::shared_ptr<ui::PanGestureRecognizer>& scrollRecognizer() const { return recognizer_; }

private:
    bool scrolling_ = false;
    std::shared_ptr<ui::PanGestureRecognizer> recognizer_;
};
