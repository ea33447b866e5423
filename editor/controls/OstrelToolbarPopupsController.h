#pragma once
// The toolbar's popups over the canvas: the brush editor (a long press on the current tool or
// on a tip size, or a tap on the tip size already selected), the passive brush editor shown
// while a slider of the tool-settings strip is dragged, and for the pattern fill tool the
// pattern selector, editor and creator. At most one popup of each kind exists.
//
// The toolbar decides when (its long presses, taps and notifications) and calls in; this
// object makes the popups, is their delegate, shows and removes them. It reaches the toolbar
// through OstrelToolbarPopupsHost.
//
// Showing (addEditorIfNeeded): the first that exists of the preview, the brush editor, the
// pattern editor, creator and selector, unless its view is already shown, joins the host (the
// editor screen's view on a tablet, its turned container on a phone) pinned to all four sides,
// and grows from 0.9 to full size in 0.25 s. Removing shrinks it to 0.9 and fades it out in
// 0.25 s, then forgets it. The pattern chain (selector -> creator -> editor) opens the next one
// only after the previous one has gone.
//
// The brush editor for a tip size that is not the current one switches the size first: the
// toolbar's tool change that follows shows it (addEditorIfNeeded), so it always opens on the
// size it edits.
// Main thread only.

#include <memory>

#include "canvas/tools/OstrelPatternCreatorViewController.h"
#include "canvas/tools/OstrelPatternEditorViewController.h"
#include "canvas/tools/OstrelPatternSelectorViewController.h"
#include "editor/controls/OstrelEditorViewController.h"
#include "platform/ui/Button.h"

class OstrelUserDefaults;

// What the popups ask of the toolbar.
class OstrelToolbarPopupsHost {
public:
    virtual ~OstrelToolbarPopupsHost() = default;
    // The settings store the toolbar follows.
    virtual std::shared_ptr<OstrelUserDefaults> popupsStore() = 0;
    // Makes the tip-size button's size the current one (the store then announces a tool
    // change, and the toolbar calls addEditorIfNeeded).
    virtual void selectSize(const std::shared_ptr<ui::Button>& button) = 0;
    // The blend toggle shows the pattern's compositing mode again.
    virtual void updateFillToolBlendButton() {}
    // Where popups go: the editor screen's view on a tablet, its turned container on a phone.
    virtual ui::ViewRef popupHostView() = 0;
};

class OstrelToolbarPopupsController : public core::Object,
                            public OstrelEditorViewControllerDelegate,
                            public OstrelPatternEditorViewControllerDelegate,
                            public OstrelPatternSelectorViewControllerDelegate,
                            public OstrelPatternCreatorViewControllerDelegate {
    OSTREL_CLASS(OstrelToolbarPopupsController, core::Object)
public:
    explicit OstrelToolbarPopupsController(std::weak_ptr<OstrelToolbarPopupsHost> host) : host_(std::move(host)) {}

    const std::shared_ptr<OstrelEditorViewController>& editor() const { return editor_; }
    const std::shared_ptr<OstrelEditorViewController>& previewEditor() const { return previewEditor_; }
    const std::shared_ptr<OstrelPatternEditorViewController>& patternEditor() const { return patternEditor_; }
    const std::shared_ptr<OstrelPatternSelectorViewController>& patternSelector() const { return patternSelector_; }
    const std::shared_ptr<OstrelPatternCreatorViewController>& patternCreator() const { return patternCreator_; }

    void addEditorIfNeeded();
    // The brush editor for the size of that tip-size button (nothing while the preview or an
    // editor is open).
    void editSize(const std::shared_ptr<ui::Button>& tipSizeButton);
    // The pattern tool's tip sizes: 0 opens the selector, 1 the editor.
    void showPatternSelector();
    void showPatternEditor();
    // A slider of the tool-settings strip starts and ends a drag: the passive preview shows in
    // between, unless a brush or pattern editor is open.
    void toolSettingsDidBeginUpdating();
    void toolSettingsDidEndUpdating();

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
    // Animates the popup's view away and runs then once it is gone.
    void animateAway(const ui::ViewControllerRef& popup, std::function<void()> then);
    template <class Delegate>
    std::weak_ptr<Delegate> as() {
        return std::static_pointer_cast<Delegate>(std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this()));
    }

    std::weak_ptr<OstrelToolbarPopupsHost> host_;
    std::shared_ptr<OstrelEditorViewController> editor_, previewEditor_;
    std::shared_ptr<OstrelPatternEditorViewController> patternEditor_;
    std::shared_ptr<OstrelPatternSelectorViewController> patternSelector_;
    std::shared_ptr<OstrelPatternCreatorViewController> patternCreator_;
};

class OstrelToolbarViewController;
// The popups of a toolbar made after installToolbarPopups (null for any other toolbar).
std::shared_ptr<OstrelToolbarPopupsController> toolbarPopupsController(const OstrelToolbarViewController& bar);

namespace editorlayouts {
// Gives every toolbar made from now on these popups (the app does it at start; tests that
// want the real popups in the editor screen too).
void installToolbarPopups();
}  // namespace editorlayouts
