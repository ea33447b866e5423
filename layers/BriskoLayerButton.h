#pragma once
// The rows of the layers panel: BriskoLayerButton, one per layer (thumbnail, name and the
// visibility, compositing-mode, alpha-lock and settings buttons), and BriskoAddLayerButton, the
// row at the top of the list that adds a layer. A row knows nothing of layers: the panel gives
// it its tag (the layer index), its images and texts and the handlers that do the work; the row
// shows its looks (the current layer's selection, the pressed highlight, the lift look while it
// is dragged, the merge outline, the paper-row variant) and forwards its buttons.
//
// Both are made from the layouts "BriskoLayerButton" and "BriskoAddLayerButton"
// (LayersLayouts.h). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class BriskoLayerButton : public ui::Control {
    OSTREL_CLASS(BriskoLayerButton, ui::Control)
public:
    static void registerMethods(core::Methods<BriskoLayerButton>& m);
    // A new row from its layout.
    static std::shared_ptr<BriskoLayerButton> layerButton();

    // The rows are 86 points high; the lift shadow's subview carries this tag ("shad").
    static constexpr double kHeight = 86;
    static constexpr long kShadowTag = 1936220516;

    using Handler = std::function<void(BriskoLayerButton&)>;
    Handler settingsHandler, blendModeHandler, hiddenHandler, alphaLockHandler;

    // ---- Outlets (the layout sets them) --------------------------------------------------------
    const ui::ViewRef& containerView() const { return containerView_; }
    void setContainerView(ui::ViewRef v) { containerView_ = std::move(v); }
    const ui::ViewRef& selectedView() const { return selectedView_; }
    void setSelectedView(ui::ViewRef v) { selectedView_ = std::move(v); }
    const ui::ViewRef& separatorView() const { return separatorView_; }
    void setSeparatorView(ui::ViewRef v) { separatorView_ = std::move(v); }
    const ui::ImageViewRef& imageView() const { return imageView_; }
    void setImageView(ui::ImageViewRef v) { imageView_ = std::move(v); }
    const ui::ButtonRef& settingsButton() const { return settingsButton_; }
    void setSettingsButton(ui::ButtonRef b) { settingsButton_ = std::move(b); }
    const ui::ButtonRef& blendModeButton() const { return blendModeButton_; }
    void setBlendModeButton(ui::ButtonRef b) { blendModeButton_ = std::move(b); }
    const ui::ButtonRef& hiddenButton() const { return hiddenButton_; }
    void setHiddenButton(ui::ButtonRef b) { hiddenButton_ = std::move(b); }
    const ui::ButtonRef& alphaLockButton() const { return alphaLockButton_; }
    void setAlphaLockButton(ui::ButtonRef b) { alphaLockButton_ = std::move(b); }
    const ui::LabelRef& LayerName() const { return layerName_; }
    void setLayerName(ui::LabelRef l) { layerName_ = std::move(l); }

    // ---- State ---------------------------------------------------------------------------------
    bool usePaperBackground() const { return usePaperBackground_; }
    void setUsePaperBackground(bool u) { usePaperBackground_ = u; }
    bool isPaperLayer() const { return isPaperLayer_; }
    // The paper-row variant: YES takes the lift look off, turns the selection look off, makes the
    // settings button untouchable and shows a paper pattern at 70 % (set usePaperBackground
    // first); NO clears usePaperBackground.
    void setIsPaperLayer(bool paper);
    int64_t selectedViewAlphaGetCount() const { return alphaRequests_; }
    double selectedViewAlpha() const { return savedAlpha_; }

    // ---- Button actions --------------------------------------------------------------------------
    void settings(const core::Value& sender);
    void blendMode(const core::Value& sender);
    void hidden(const core::Value& sender);
    void alphaLock(const core::Value& sender);

    // ---- Looks ----------------------------------------------------------------------------------
    // The current layer's look: its buttons instead of its name (never on the paper row).
    void setSelectedVisibility_withAnimation(bool visible, bool animated);
    // The lift look while the row is dragged, and back.
    void selected();
    void unselected();
    // The outline of a merge target, and back (the paper row is never one).
    void merged();
    void unmerged();
    // The lift shadow: a 20-point band around the view, falling downward on screen.
    static void addShadowToView(const ui::ViewRef& view);
    static void removeShadowFromView(const ui::ViewRef& view);

    // The pressed highlight.
    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;

    void awakeFromNib() override;

private:
    void beginAlphaRequest();
    void endAlphaRequest();

    ui::ViewRef containerView_, selectedView_, separatorView_;
    ui::ImageViewRef imageView_;
    ui::ButtonRef settingsButton_, blendModeButton_, hiddenButton_, alphaLockButton_;
    ui::LabelRef layerName_;
    bool usePaperBackground_ = false;
    bool isPaperLayer_ = false;
    int64_t alphaRequests_ = 0;
    double savedAlpha_ = 0;
};
using BriskoLayerButtonRef = std::shared_ptr<BriskoLayerButton>;

class BriskoAddLayerButton : public ui::Control {
    OSTREL_CLASS(BriskoAddLayerButton, ui::Control)
public:
    static void registerMethods(core::Methods<BriskoAddLayerButton>& m);
    static std::shared_ptr<BriskoAddLayerButton> addLayerButton();
    static constexpr double kHeight = 55;

    const ui::ViewRef& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ui::ViewRef v) { backgroundView_ = std::move(v); }

    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;

private:
    ui::ViewRef backgroundView_;
};
using BriskoAddLayerButtonRef = std::shared_ptr<BriskoAddLayerButton>;
