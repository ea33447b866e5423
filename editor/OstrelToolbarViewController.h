#pragma once
// The toolbar: the strip of tool controls along the bottom of the editor screen. Two tool
// slots (the current tool and, beside it, the previous one, a tap away), the eraser, three
// tip-size buttons whose meaning follows the tool (sizes for brushes and the eraser; pattern
// selector, pattern editor and darkening for the pattern fill; smaller, larger and fonts for the
// text tool; hidden for the cutter), the blend toggle, the colour button and the tool-settings
// button.
//
// It follows the settings store through its notifications: a tool change slides the old tool
// into the previous slot (or swaps the two slots when the previous tool was chosen) over 0.25 s,
// and only when the slide is over are the old tool's mode left and the new one's entered (the
// editor's text, shape, resize and fill hooks). A second tap on the active eraser within
// 0.25 s asks whether to erase the layer.
//
// The popups it opens over the canvas (brush editor, pattern screens) belong to another module,
// which installs them with setPopupsFactory; without them the long presses do not begin and the
// pattern buttons do nothing.
//
// Sources: OstrelToolbarViewController.cpp (view, slots, eraser, buttons, hooks),
// OstrelToolbarTipSizes.cpp (the tip-size buttons and the blend toggle).
// Main thread only. Made by class name for the editor layout's toolbar slot.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "editor/OstrelEditorBars.h"
#include "editor/OstrelToolbarEditor.h"
#include "platform/core/Object.h"
#include "platform/services/Haptics.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "uikit/OstrelButton.h"

class OstrelColorButton;
class OstrelTool;
class OstrelToolbarViewController;

namespace editorlayouts {
// Registers the toolbar's class for the editor layout's slot and the tool menu in "Main".
void registerToolbar();
}  // namespace editorlayouts

// The toolbar's popups (brush editor, its preview, the pattern selector, editor and creator),
// made by the module that builds them. Every method has a default that does nothing.
class OstrelToolbarPopups {
public:
    virtual ~OstrelToolbarPopups() = default;
    // Shows the popup that waits for the tool change (called at the start of every change).
    virtual void addEditorIfNeeded() {}
    // Opens the brush editor for the size of a tip-size button (a long press, or a tap on the
    // size already chosen).
    virtual void editSize(const std::shared_ptr<OstrelAnimatingButton>& /*tipSizeButton*/) {}
    // The pattern fill tool's first two tip-size buttons.
    virtual void showPatternSelector() {}
    virtual void showPatternEditor() {}
    // A slider of the tool-settings strip starts and ends a drag.
    virtual void toolSettingsDidBeginUpdating() {}
    virtual void toolSettingsDidEndUpdating() {}
};

class OstrelToolbarViewController : public ui::ViewController,
                                    public OstrelToolbarHooks,
                                    public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelToolbarViewController, ui::ViewController)
public:
    OstrelToolbarViewController();
    ~OstrelToolbarViewController() override;
    static void registerMethods(core::Methods<OstrelToolbarViewController>& m);

    // The editor it serves (held weakly). Embedded in the editor screen's slot the toolbar
    // serves that editor (didMoveToParentViewController); a test may give its own.
    void setEditor(std::weak_ptr<OstrelToolbarEditor> editor) { editor_ = std::move(editor); }
    std::shared_ptr<OstrelToolbarEditor> editor() const { return editor_.lock(); }
    std::shared_ptr<OstrelUserDefaults> store() const;

    // The popups' module installs how the toolbar makes them (one per toolbar).
    using PopupsFactory = std::function<std::shared_ptr<OstrelToolbarPopups>(OstrelToolbarViewController&)>;
    static void setPopupsFactory(PopupsFactory factory);
    const std::shared_ptr<OstrelToolbarPopups>& popups() const { return popups_; }

    void loadView() override;
    void viewDidLoad() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    // ---- Outlets ------------------------------------------------------------------------------
    const std::shared_ptr<OstrelAnimatingButton>& tool0Button() const { return tool0Button_; }
    const std::shared_ptr<OstrelAnimatingButton>& previousToolButton() const { return previousToolButton_; }
    const std::shared_ptr<OstrelAnimatingButton>& tool1Button() const { return tool1Button_; }
    const std::shared_ptr<OstrelAnimatingButton>& tipSize0Button() const { return tipSize0Button_; }
    const std::shared_ptr<OstrelAnimatingButton>& tipSize1Button() const { return tipSize1Button_; }
    const std::shared_ptr<OstrelAnimatingButton>& tipSize2Button() const { return tipSize2Button_; }
    const std::shared_ptr<OstrelAnimatingButton>& blendModeButton() const { return blendModeButton_; }
    const std::shared_ptr<OstrelColorButton>& colorButton() const { return colorButton_; }
    const std::shared_ptr<OstrelAnimatingButton>& slidersButton() const { return slidersButton_; }
    ui::ViewRef corners1() override { return corners1_; }
    ui::ViewRef corners2() override { return corners2_; }
    const ui::LayoutConstraintRef& currentToolHorizontalConstraint() const { return currentToolHorizontal_; }
    const ui::LayoutConstraintRef& currentToolVerticalConstraint() const { return currentToolVertical_; }
    const ui::LayoutConstraintRef& previousToolHorizontalConstraint() const { return previousToolHorizontal_; }
    // The spacing of the tip-size buttons; may be absent.
    const ui::LayoutConstraintRef& size0ProximityConstraint() const { return size0Proximity_; }
    const ui::LayoutConstraintRef& size1ProximityConstraint() const { return size1Proximity_; }
    const ui::LayoutConstraintRef& size2ProximityConstraint() const { return size2Proximity_; }
    // The long-press recognisers of the current-tool slot and the tip-size buttons.
    const std::shared_ptr<ui::GestureRecognizer>& tool0LongPress() const { return tool0LongPress_; }
    const std::shared_ptr<ui::GestureRecognizer>& tipSizeLongPress(int k) const { return tipLongPress_[k]; }
    // The button showing this tool in the toolbar (the current or the previous slot), or the
    // eraser for "eraser"; null when neither slot shows it.
    std::shared_ptr<OstrelAnimatingButton> buttonForTool(int64_t toolIndex) const;

    // ---- State --------------------------------------------------------------------------------
    const std::shared_ptr<OstrelTool> currentTool() const { return currentTool_.lock(); }
    const std::shared_ptr<OstrelTool> previousTool() const { return previousTool_.lock(); }
    std::optional<int64_t> previousTool0() const override { return int64_t(previousTool0_); }
    uint64_t previousTool0Value() const { return previousTool0_; }
    bool tool1() const { return tool1_; }
    bool isInit() const { return init_; }
    bool isResizeToolSelectedFromToolbox() const { return resizeToolSelectedFromToolbox_; }
    void setResizeToolSelectedFromToolbox(bool v) { resizeToolSelectedFromToolbox_ = v; }
    const std::shared_ptr<services::ImpactFeedbackGenerator>& feedback() const { return feedback_; }
    // 0 on tablets; otherwise half the screen's width minus 135 points.
    static double horizontalConstraintBaseConstant();
    // Whether the brush editor may open for the tool in use: the eraser and the brushes, not
    // the bucket, fills, ruler, cutter, text and shape.
    bool isEditable() const;

    // ---- Actions (the sender is the button; it may be null) ---------------------------------
    void showToolsSelector(const core::Value& sender);
    void selectPreviousTool(const core::Value& sender);
    void tool1ButtonTapped(const core::Value& sender);
    void selectSize(const core::Value& sender);
    void toggleBlendMode(const core::Value& sender);
    void showColorsSelector(const core::Value& sender);
    void sliders(const core::Value& sender);
    void tollbarViewTapped(const core::Value& sender);
    void colorButtonLongPressed(const core::Value& recognizer);
    void eraserDoubleTapped(const core::Value& sender);
    void tool0ButtonLongPressed(const core::Value& recognizer);
    void tipSize0ButtonLongPressed(const core::Value& recognizer);
    void tipSize1ButtonLongPressed(const core::Value& recognizer);
    void tipSize2ButtonLongPressed(const core::Value& recognizer);
    // The brush editor for the selected tip size.
    void editTool0();
    // The "Erase layer" alert on screen (null when none).
    const std::shared_ptr<ui::ViewController>& eraseAlert() const { return eraseAlert_; }

    // ---- Notifications ------------------------------------------------------------------------
    void tool0DidChange(const core::Value& notification);
    void tool1DidChange(const core::Value& notification);
    // The store switched between the drawing slot and the eraser: the two slots' marks follow
    // at once. The tool announcements come only with a preset the engine loaded, and a load it
    // answers "not loaded" (its preset already in the engine) announces nothing.
    void currentToolDidChange();
    void colorDidChange(const core::Value& notification);
    void sizeDidChange();
    void blendModeDidChange();
    void updateFillToolBlendButton();
    void toolSettingsDidBeginUpdating(const core::Value& notification);
    void toolSettingsDidEndUpdating(const core::Value& notification);

    // ---- Forwarded to the editor ---------------------------------------------------------------
    void textToolUpdated();
    void textToolSelected();
    void textToolDeselected();
    void shapeToolUpdated();
    void shapeToolSelected();
    void shapeToolDeselected();
    void resizeToolSelected();
    void resizeToolDeselected();
    void fillToolSelected();
    void fillToolDeselected();
    void resizeToolhasSelected() override;
    void pixelatorToolSelected();

    // The tutorial's way to the tool menu.
    void showToolBox();
    const std::shared_ptr<OstrelAnimatingButton>& getToolSelectorButton() const { return tool0Button_; }

    // The keyboard of the text tool, where one is drawn over the screen: the bar's content
    // moves 54 points down out of its way (a desktop's keyboard covers nothing).
    void textToolDidBecomeFirstResponder(OstrelTextTool&) override { textToolDidBecomeFirstResponder(); }
    void textToolDidResignFirstResponder(OstrelTextTool&) override { textToolDidResignFirstResponder(); }
    void textToolDidBecomeFirstResponder();
    void textToolDidResignFirstResponder() { moveContent(0); }

    // ---- GestureRecognizerDelegate --------------------------------------------------------------
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override;
    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& g, ui::Touch& touch) override;

private:
    void observeNotifications();
    void stopNotificationObs();
    bool eraserIsCurrent() const;
    uint64_t tool0() const;
    std::shared_ptr<OstrelTool> toolAt(uint64_t index) const;
    void setImages(const std::shared_ptr<OstrelAnimatingButton>& b, const std::string& toolName);
    void ring(const core::Value& sender, bool allowInteraction);
    void bounce(const std::shared_ptr<ui::View>& button, bool allowInteraction);
    void layOutSlots();
    void toolChangeCompletion(int64_t oldKind, bool swap, const std::shared_ptr<OstrelTool>& newTool);
    void moveContent(double constant);
    void help(const std::string& key, const std::string& message, const ui::ViewRef& from, int maxCount);
    void dressTipSizes(const std::string& name);
    std::shared_ptr<OstrelAnimatingButton> makeButton(const std::string& action);

    std::weak_ptr<OstrelToolbarEditor> editor_;
    std::shared_ptr<OstrelToolbarEditor> ownEditor_;
    std::shared_ptr<OstrelToolbarPopups> popups_;

    ui::ViewRef contentView_, slotsView_, corners1_, corners2_;
    std::shared_ptr<OstrelAnimatingButton> tool0Button_, previousToolButton_, tool1Button_, tipSize0Button_,
        tipSize1Button_, tipSize2Button_, blendModeButton_, slidersButton_;
    std::shared_ptr<OstrelColorButton> colorButton_;
    ui::LayoutConstraintRef currentToolHorizontal_, currentToolVertical_, previousToolHorizontal_, size0Proximity_,
        size1Proximity_, size2Proximity_;
    std::shared_ptr<ui::GestureRecognizer> tool0LongPress_, tipLongPress_[3], colorLongPress_, barTap_;
    std::shared_ptr<services::ImpactFeedbackGenerator> feedback_;
    std::shared_ptr<ui::ViewController> eraseAlert_;

    std::weak_ptr<OstrelTool> currentTool_, previousTool_;
    uint64_t previousTool0_ = 1;
    bool tool1_ = false;
    bool init_ = true;
    bool resizeToolSelectedFromToolbox_ = false;
};
