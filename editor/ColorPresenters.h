#pragma once
// The presenters of the editor's colour screens, each in its own slot of the editor:
//
// VuvColorPresenter — the colour panel. Compact width: it slides up from the bottom, as wide as
// the editor. Regular width: it floats 64 points below the top, 10 points from the edge of
// the slot button it belongs to (the left when that button is on screen, else the right),
// and slides out over that edge. Its commits show the colour in the editor's active slot
// button and send it to the engine.
//
// ColorComparisonPresenter — the comparison disc, 256 points, centred, fading in and out.
//
// ColorBarPresenter — the colour bar, 54 points high, full width, sliding out from behind the
// toolbar. It lies in the view that holds the toolbar (the turned container) on every device,
// just below the toolbar in the stacking order and anchored to the toolbar's top, so it is
// above the canvas and turns with the interface. Its taps reach the slot button and the engine
// as the panel's commits do.
//
// Main thread only.
#include <memory>

#include "editor/CanvasChildPresenter.h"

class VuvColorPresenter : public CanvasChildPresenter {
    OSTREL_CLASS(VuvColorPresenter, CanvasChildPresenter)
public:
    static constexpr double kVerticalMargin = 50;
    static const core::ClassInfo& childViewControllerClass();
    void addPresentedView() override;
    void prepareAttributes() override;
    void subscribe() override;
    void colorDidChange(const core::Value& notification);
    static void registerMethods(core::Methods<VuvColorPresenter>& m);
};

class ColorComparisonPresenter : public CanvasChildPresenter {
    OSTREL_CLASS(ColorComparisonPresenter, CanvasChildPresenter)
public:
    static const core::ClassInfo& childViewControllerClass();
    void addPresentedView() override;
    void prepareAttributes() override;
};

class ColorBarPresenter : public CanvasChildPresenter {
    OSTREL_CLASS(ColorBarPresenter, CanvasChildPresenter)
public:
    static const core::ClassInfo& childViewControllerClass();
    // The view the bar lies in, and the view it slides out from behind (null: the parent's
    // bottom edge).
    ui::ViewRef parentView() const;
    ui::ViewRef bottomView() const;
    void addPresentedView() override;
    void prepareAttributes() override;
    void subscribe() override;
    void colorDidChange(const core::Value& notification);
    static void registerMethods(core::Methods<ColorBarPresenter>& m);
};
