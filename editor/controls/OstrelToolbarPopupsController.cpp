/*
 * Creates the toolbar's popups, shows them in the host view and takes them away when they ask to
 * be dismissed. A popup's field both owns it and marks it as open: the opening methods test the
 * fields, and addEditorIfNeeded picks from them what to show. Dismissals go through animateAway,
 * whose completion clears the field and, in the pattern chain, creates the next popup. The toolbar
 * is held weakly, so host and store are looked up for each use and may be null.
 */
#include "editor/controls/OstrelToolbarPopupsController.h"

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "platform/services/Haptics.h"
#include "uikit/OstrelButton.h"

namespace {
// Compared with tool0 when the store has no currentTool; a match selects the pattern editor
// instead of the brush editor.
constexpr uint64_t kPatternFillTool = 7;

// Used for both the start of showing and the end of removing, so the two animations mirror each
// other.
gfx::AffineTransform shrunk() {
    return gfx::AffineTransform::scale(OstrelToolbarPopupsController::kShrunkScale, OstrelToolbarPopupsController::kShrunkScale);
}
}  // namespace

// Null once the toolbar is gone, so callers test the result before use.
std::shared_ptr<OstrelUserDefaults> OstrelToolbarPopupsController::store() const {
    auto h = host_.lock();
    return h ? h->popupsStore() : nullptr;
}

void OstrelToolbarPopupsController::addEditorIfNeeded() {
    ui::ViewControllerRef popup;
    // The order of this list is the priority: the search stops at the first field that is set.
    for (const ui::ViewControllerRef& c :
         {ui::ViewControllerRef(previewEditor_), ui::ViewControllerRef(editor_), ui::ViewControllerRef(patternEditor_),
          ui::ViewControllerRef(patternCreator_), ui::ViewControllerRef(patternSelector_)})
        if (c) {
            popup = c;
            break;
        }
    if (!popup) return;
    auto v = popup->view();
    // Makes repeated calls harmless: a popup already on screen is neither added nor animated
    // again.
    if (v->superview()) return;
    auto h = host_.lock();
    auto host = h ? h->popupHostView() : nullptr;
    // Without a host the popup stays in its field, and a later call can still show it.
    if (!host) return;
    // Otherwise the constraints derived from the autoresizing mask would compete with the four
    // anchors below.
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(v);
    // Activated after addSubview, since constraints between two views need a common ancestor.
    ui::LayoutConstraint::activateConstraints({
        v->leadingAnchor().constraintEqualToAnchor(host->leadingAnchor()),
        v->trailingAnchor().constraintEqualToAnchor(host->trailingAnchor()),
        v->topAnchor().constraintEqualToAnchor(host->topAnchor()),
        v->bottomAnchor().constraintEqualToAnchor(host->bottomAnchor()),
    });
    // Settles the popup at its full size before the transform is set, so that the animation
    // changes the scale and not the layout.
    host->layoutIfNeeded();
    v->setTransform(shrunk());
    ui::View::animateWithDuration_animations(kAnimationDuration, [v] { v->setTransform(gfx::AffineTransform::identity()); });
}

// If the view was never loaded there is nothing to animate and `then` runs before this method
// returns; otherwise it runs after the fade. Callers must work with both.
void OstrelToolbarPopupsController::animateAway(const ui::ViewControllerRef& popup, std::function<void()> then) {
    if (!popup || !popup->isViewLoaded()) {
        if (then) then();
        return;
    }
    auto v = popup->view();
    // The completion holds this object, so the weak references locked inside `then` still resolve
    // when the animation ends.
    auto keep = shared_from_this();
    ui::View::animateWithDuration_animations_completion(
        kAnimationDuration,
        [v] {
            v->setTransform(shrunk());
            v->setAlpha(0);
        },
        [v, popup, keep, then = std::move(then)](bool) {
            // The old view leaves before `then`, which may add the next popup to the same host.
            v->removeFromSuperview();
            if (then) then();
        });
}

// ---- The brush editor ---------------------------------------------------------------------------

void OstrelToolbarPopupsController::editSize(const std::shared_ptr<ui::Button>& button) {
    auto s = store();
    auto host = host_.lock();
    // One popup of each kind: a second press while one is open changes nothing.
    if (previewEditor_ || editor_ || patternEditor_ || !s || !host || !button) return;
    // Placed after the checks, so a press that is ignored gives no sound or tap.
    OstrelButton::playSound();
    services::ImpactFeedbackGenerator(services::ImpactFeedbackStyle::Light).impactOccurred();
    // A currentTool selects the brush editor whatever tool0 says. Without one, tool0 = 7 gives the
    // pattern editor and another value, say 3, the brush editor.
    if (s->currentTool() || s->tool0() != kPatternFillTool) {
        editor_ = core::make<OstrelEditorViewController>(kBrushEditorLayout);
        editor_->setDelegate(as<OstrelEditorViewControllerDelegate>());
    } else {
        patternEditor_ = core::make<OstrelPatternEditorViewController>();
        patternEditor_->setDelegate(this);
    }
    // The popup is already in its field here, so the addEditorIfNeeded call that follows a size
    // change finds it. A selected button causes no such change, and the popup is shown directly.
    if (button->isSelected())
        addEditorIfNeeded();
    else
        // The store loads the new size's preset and then announces a tool change, at which the
        // toolbar shows the popup (addEditorIfNeeded): it opens on the size it edits.
        host->selectSize(button);
}

void OstrelToolbarPopupsController::toolSettingsDidBeginUpdating() {
    // A second begin without an end keeps the preview that is already there.
    if (editor_ || patternEditor_ || previewEditor_) return;
    previewEditor_ = core::make<OstrelEditorViewController>(kBrushEditorPreviewLayout);
    previewEditor_->setDelegate(as<OstrelEditorViewControllerDelegate>());
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::toolSettingsDidEndUpdating() {
    if (!previewEditor_) return;
    auto preview = previewEditor_;
    // close comes back through editorWillDismiss, which starts the fade and holds the popup until
    // it ends. The field is cleared at once, so a new drag can make a fresh preview while the old
    // one is still fading.
    preview->close(core::Value());
    previewEditor_.reset();
}

void OstrelToolbarPopupsController::editorWillDismiss(OstrelEditorViewController& e) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(e.shared_from_this());
    // False for the preview, whose field is handled by toolSettingsDidEndUpdating.
    const bool isEditor = popup == editor_;
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup, isEditor] {
        auto self = weak.lock();
        // The preview forgets itself when the drag ends; the editor field is cleared here
        // (and only when it still holds the popup that went away).
        if (self && isEditor && self->editor_ == popup) self->editor_.reset();
    });
}

// ---- The pattern popups ----------------------------------------------------------------------------

void OstrelToolbarPopupsController::showPatternSelector() {
    // Tests its own field alone; which popup is then shown is up to the order in
    // addEditorIfNeeded.
    if (patternSelector_) return;
    patternSelector_ = core::make<OstrelPatternSelectorViewController>();
    patternSelector_->setDelegate(as<OstrelPatternSelectorViewControllerDelegate>());
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::showPatternEditor() {
    if (patternEditor_) return;
    patternEditor_ = core::make<OstrelPatternEditorViewController>();
    patternEditor_->setDelegate(this);
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::patternEditorWillDismiss(OstrelPatternEditorViewController& e) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(e.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    // patternEditor_ stays set during the fade, so editSize, showPatternEditor and the start of a
    // slider drag do nothing until it has ended.
    animateAway(popup, [weak, popup] {
        if (auto self = weak.lock(); self && self->patternEditor_ == popup) self->patternEditor_.reset();
    });
}

void OstrelToolbarPopupsController::patternEditorDidChangeBlending(OstrelPatternEditorViewController&) {
    auto s = store();
    // The same test as in editSize: the blend button is refreshed just when the pattern fill tool
    // is the current one.
    if (!s || s->currentTool() || s->tool0() != kPatternFillTool) return;
    if (auto host = host_.lock()) host->updateFillToolBlendButton();
}

void OstrelToolbarPopupsController::patternSelectorWillDismiss(OstrelPatternSelectorViewController& sel) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(sel.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        // The comparison keeps a late completion from clearing a field that holds a different
        // popup by then.
        if (auto self = weak.lock(); self && self->patternSelector_ == popup) self->patternSelector_.reset();
    });
}

void OstrelToolbarPopupsController::patternSelectorCallCreator(OstrelPatternSelectorViewController& sel) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(sel.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        auto self = weak.lock();
        if (!self) return;
        // Forgetting the selector here lets showPatternSelector open a new one later.
        if (self->patternSelector_ == popup) self->patternSelector_.reset();
        self->patternCreator_ = core::make<OstrelPatternCreatorViewController>();
        self->patternCreator_->setDelegate(self->as<OstrelPatternCreatorViewControllerDelegate>());
        self->addEditorIfNeeded();
    });
}

// The flag is ignored: the pattern editor opens whether or not a pattern was created.
void OstrelToolbarPopupsController::PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController& c, bool) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(c.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        auto self = weak.lock();
        if (!self) return;
        // The creator's field is released before the editor is made, and by now its view has left
        // the host, so the two are not on screen together.
        if (self->patternCreator_ == popup) self->patternCreator_.reset();
        // The new pattern is already the current one in the store.
        self->patternEditor_ = core::make<OstrelPatternEditorViewController>();
        self->patternEditor_->setDelegate(self.get());
        self->addEditorIfNeeded();
    });
}
