#pragma once
// Building blocks for views whose content comes from layouts: the image-view `drawable`
// (an image or a colour), the Highlightable and Selectable bindings, and ScrollableControl,
// a control that turns continuous (trackpad) scrolling into deltas.
//
// Main thread only.
#include <memory>
#include <functional>
#include <optional>
#include <string>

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

// The owner of a NibView's layout: the top view the layout connects, and two optional
// methods (empty / false = not implemented).
class NibFileOwner {
public:
    virtual ~NibFileOwner() = default;
    virtual ui::ViewRef view() const = 0;
    virtual void setView(ui::ViewRef v) = 0;
    // A block run right after the layout has been loaded.
    virtual std::optional<std::function<void()>> viewWillLoad() { return std::nullopt; }
    // True when the owner lays out its view in the NibView itself.
    virtual bool viewWasLaidOutByNibView(class NibView&) { return false; }
};

// A placeholder that loads the layout nibFileName with a separate owner and embeds the
// owner's view (pinned to its edges unless the owner lays it out). Unknown keys set by a
// layout are ignored.
class NibView : public ui::View {
    OSTREL_CLASS(NibView, ui::View)
public:
    static void registerMethods(core::Methods<NibView>& m);
    const std::string& nibFileName() const { return nibFileName_; }
    void setNibFileName(std::string n) { nibFileName_ = std::move(n); }
    const ui::ViewRef& contentView() const { return contentView_; }
    // The owner must be a NibFileOwner.
    void loadWithFileOwner(const core::ObjectRef& owner);
    static void loadViewWithFileName_fileOwner(const std::string& name, const core::ObjectRef& owner);
    bool setValueForKey(const std::string& key, const core::Value& value) override;

private:
    std::string nibFileName_;
    ui::ViewRef contentView_;
};

class Highlightable : public core::Object, public NibFileOwner {
    OSTREL_CLASS(Highlightable, core::Object)
public:
    static void registerMethods(core::Methods<Highlightable>& m);
    static std::shared_ptr<Highlightable> binding() { return core::make<Highlightable>(); }
    const ui::ImageViewRef& imageView() const { return imageView_; }
    void setImageView(ui::ImageViewRef v) { imageView_ = std::move(v); }
    ui::ViewRef view() const override { return view_; }
    void setView(ui::ViewRef v) override { view_ = std::move(v); }

    std::optional<uikit::Drawable> drawable() const;
    void setDrawable(const std::optional<uikit::Drawable>& d);
    // Pressed: the view moved 5 points down.
    bool isHighlighted() const;
    void setHighlighted(bool h);
    // Runs after a reload: shows the drawable shown when it was made.
    std::optional<std::function<void()>> viewWillLoad() override;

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
