#pragma once
// The layer options dialog: for one layer (the view's tag holds its index) the three
// compositing modes, an opacity slider, hide or show, alpha lock, delete, transform, duplicate,
// flip, flip up-down and rename. It is passive: each control calls a handler its owner
// installs (a control without a handler does nothing) and the dialog never touches the engine.
//
// The dialog covers its owner's view; the visible box (dialogView) sits inside it so that the
// area around the box can be dimmed. Made from the layout "BriskoLayerOptionsView". Main
// thread only.

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

class BriskoLayerOptionsView : public ui::View {
    OSTREL_CLASS(BriskoLayerOptionsView, ui::View)
public:
    static void registerMethods(core::Methods<BriskoLayerOptionsView>& m);
    static void registerLayout();
    // A new dialog from its layout; on a phone whose screen's larger side is below 475 points
    // the box is scaled down to fit.
    static std::shared_ptr<BriskoLayerOptionsView> layerOptionsView();
    ~BriskoLayerOptionsView() override;

    using Handler = std::function<void(BriskoLayerOptionsView&)>;
    Handler closeHandler, normalHandler, multiplyHandler, screenHandler, opacityHandler, startOpacityHandler,
        notifyOpacityHandler, hideHandler, alphaLockHandler, deleteHandler, transformHandler, duplicateHandler,
        flipHandler, flipUpDownHandler, renameHandler;

    // ---- Actions ------------------------------------------------------------------------------
    void close(const core::Value& sender);
    void normal(const core::Value& sender);
    void multiply(const core::Value& sender);
    void screen(const core::Value& sender);
    void opacity(const core::Value& sender);
    // The start and end of an opacity drag: the dialog fades out over 0.1 s so that the canvas
    // shows, and back in at the end (with or without handlers).
    void startOpacityEditing(const core::Value& sender);
    void notifyOpacity(const core::Value& sender);
    void hide(const core::Value& sender);
    void alphaLock(const core::Value& sender);
    void delete_(const core::Value& sender);
    void transform(const core::Value& sender);
    void duplicate(const core::Value& sender);
    void flip(const core::Value& sender);
    void flipUpDown(const core::Value& sender);
    void renameLayer(const core::Value& sender);

    // The reduced layout (a short screen): no mode buttons, no up-down flip, no separators.
    void changeReduceMode(bool reduce);
    bool isReduced() const { return reduced_; }
    // The highlight behind the chosen compositing mode: 0 normal, 1 multiply, 2 screen.
    void activateModeConstraint(int mode);

    // ---- Outlets ------------------------------------------------------------------------------
    ui::ViewRef dialogView, selectedBlendModeView, selectedBackground;
    ui::ViewRef separator1, separator2, separator3, separator4;
    ui::LayoutConstraintRef normalConstraint, multiplyConstraint, screenConstraint;
    ui::LayoutConstraintRef constraintLarge1, constraintLarge2, constraintReduce1, constraintReduce2;
    ui::ButtonRef closeButton, normalButton, multiplyButton, screenButton, hideButton, alphaLockButton, deleteButton,
        transformButton, duplicateButton, flipButton, flipUpDownButton, renameButton;
    ui::SliderRef opacitySlider;

private:
    static void run(const Handler& h, BriskoLayerOptionsView& v) {
        if (h) h(v);
    }
    bool reduced_ = false;
};
using BriskoLayerOptionsViewRef = std::shared_ptr<BriskoLayerOptionsView>;
