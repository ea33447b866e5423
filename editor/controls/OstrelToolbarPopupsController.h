#pragma once
// The toolbar's popups over the canvas: the brush editor (a long press on the current tool or
// on a tip size, or a tap on the tip size already selected), the passive brush editor shown
// while a slider of the tool-settings strip is dragged, and for the pattern fill tool the
// pattern selector, editor and creator. At most one popup of each kind exists.
//
// The toolbar owns one and answers OstrelToolbarPopupsHost (its buttons, selectSize); the
// popups object is the popups' delegate and observes the strip's begin and end notifications
// and the store's tool changes itself.
//
// Showing (addEditorIfNeeded): the first that exists of the preview, the brush editor, the
// pattern editor, creator and selector, unless its view is already shown, joins the host (the
// editor screen's view on a tablet, its turned container on a phone) pinned to all four sides,
// and grows from 0.9 to full size in 0.25 s. Removing shrinks it to 0.9 and fades it out in
// 0.25 s, then forgets it. The pattern chain (selector -> creator -> editor) opens the next one
// only after the previous one has gone.
//
// A long press on a tip size that is not the current one switches the size first: the popup
// is shown by the tool change that follows, so it always opens on the size it edits.
// Main thread only.

#include <memory>

#include "canvas/tools/OstrelPatternCreatorViewController.h"
#include "canvas/tools/OstrelPatternEditorViewController.h"
#include "canvas/tools/OstrelPatternSelectorViewController.h"
#include "editor/controls/OstrelEditorViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"

class OstrelUserDefaults;

// What the popups ask of the toolbar.
class OstrelToolbarPopupsHost {
public:
    virtual ~OstrelToolbarPopupsHost() = default;
    virtual std::shared_ptr<ui::Button> tool0Button() = 0;
    // Tip-size button k (0, 1, 2); null when the bar has none.
    virtual std::shared_ptr<ui::Button> tipSizeButton(int k) = 0;
    // Makes the button's size the current one (the store then announces a tool change).
    virtual void selectSize(const std::shared_ptr<ui::Button>& button) = 0;
    // The blend toggle shows the pattern's compositing mode again.
    virtual void updateFillToolBlendButton() {}
    // Where popups go; the editor screen's view (tablet) or its container (phone) when null.
    virtual ui::ViewRef popupHostView() { return nullptr; }
};

class OstrelToolbarPopupsController : public core::Object,
                            public OstrelEditorViewControllerDelegate,
                            public OstrelPatternEditorViewControllerDelegate,
                            public OstrelPatternSelectorViewControllerDelegate,
                            public OstrelPatternCreatorViewControllerDelegate {
    OSTREL_CLASS(OstrelToolbarPopupsController, core::Object)
public:
    static void registerMethods(core::Methods<OstrelToolbarPopupsController>& m);
    // Create with core::make; it observes the notifications from then on.
    explicit OstrelToolbarPopupsController(std::weak_ptr<OstrelToolbarPopupsHost> host,
                                 std::shared_ptr<OstrelUserDefaults> store = nullptr);
    void postInit();
    ~OstrelToolbarPopupsController() override;

    const std::shared_ptr<OstrelEditorViewController>& editor() const { return editor_; }
    const std::shared_ptr<OstrelEditorViewController>& previewEditor() const { return previewEditor_; }
    const std::shared_ptr<OstrelPatternEditorViewController>& patternEditor() const { return patternEditor_; }
    const std::shared_ptr<OstrelPatternSelectorViewController>& patternSelector() const { return patternSelector_; }
    const std::shared_ptr<OstrelPatternCreatorViewController>& patternCreator() const { return patternCreator_; }

    void addEditorIfNeeded();
    // The brush editor for the size of that tip-size button.
    void editSize(const std::shared_ptr<ui::Button>& button);
    // editSize with the selected tip-size button (the third when none is selected).
    void editTool0();
    // Long presses act when the recogniser begins: on the tool button editTool0, on a tip
    // size editSize with it.
    void longPressed(ui::GestureRecognizer& recognizer);
    // Only long presses on the tool and tip-size buttons, and only while isEditable.
    bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer);
    // The eraser, or a tool with brush values: not 6, 7, 9, 12, 13 or 14 (ids above 14 are).
    bool isEditable() const;
    static bool isEditableTool(bool eraser, uint64_t tool0);

    // The pattern tool's tip sizes: 0 opens the selector, 1 the editor.
    void openPatternSelector();
    void openPatternEditor();

    // Notification observers.
    void toolSettingsDidBeginUpdating(const core::Value& notification);
    void toolSettingsDidEndUpdating(const core::Value& notification);
    void toolDidChange(const core::Value& notification);

    // Delegate answers.
    void editorWillDismiss(OstrelEditorViewController& e) override;
    void patternEditorWillDismiss(OstrelPatternEditorViewController& e) override;
    void patternEditorDidChangeBlending(OstrelPatternEditorViewController& e) override;
    void patternSelectorWillDismiss(OstrelPatternSelectorViewController& s) override;
    void patternSelectorCallCreator(OstrelPatternSelectorViewController& s) override;
    void PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController& c, bool created) override;

    static constexpr double kAnimationDuration = 0.25;
    static constexpr double kShrunkScale = 0.9;

private:
    std::shared_ptr<OstrelUserDefaults> store() const;
    ui::ViewRef hostView() const;
    // Animates the popup's view away and runs then once it is gone.
    void animateAway(const ui::ViewControllerRef& popup, std::function<void()> then);
    template <class Delegate>
    std::weak_ptr<Delegate> as() {
        return std::static_pointer_cast<Delegate>(std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this()));
    }

    std::weak_ptr<OstrelToolbarPopupsHost> host_;
    std::shared_ptr<OstrelUserDefaults> store_;
    std::shared_ptr<OstrelEditorViewController> editor_, previewEditor_;
    std::shared_ptr<OstrelPatternEditorViewController> patternEditor_;
    std::shared_ptr<OstrelPatternSelectorViewController> patternSelector_;
    std::shared_ptr<OstrelPatternCreatorViewController> patternCreator_;
};
