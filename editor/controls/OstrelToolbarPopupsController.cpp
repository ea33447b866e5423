#include "editor/controls/OstrelToolbarPopupsController.h"

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "editor/OstrelViewController.h"
#include "editor/controls/ToolSettingsViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Haptics.h"
#include "platform/ui/Device.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "uikit/OstrelButton.h"

namespace {
constexpr uint64_t kPatternFillTool = 7;

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

gfx::AffineTransform shrunk() {
    return gfx::AffineTransform::scale(OstrelToolbarPopupsController::kShrunkScale, OstrelToolbarPopupsController::kShrunkScale);
}
}  // namespace

void OstrelToolbarPopupsController::registerMethods(core::Methods<OstrelToolbarPopupsController>& m) {
    m.add("toolSettingsDidBeginUpdating:", &OstrelToolbarPopupsController::toolSettingsDidBeginUpdating);
    m.add("toolSettingsDidEndUpdating:", &OstrelToolbarPopupsController::toolSettingsDidEndUpdating);
    m.add("toolDidChange:", &OstrelToolbarPopupsController::toolDidChange);
}

OstrelToolbarPopupsController::OstrelToolbarPopupsController(std::weak_ptr<OstrelToolbarPopupsHost> host,
                                         std::shared_ptr<OstrelUserDefaults> store)
    : host_(std::move(host)), store_(std::move(store)) {}

void OstrelToolbarPopupsController::postInit() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), "toolSettingsDidBeginUpdating:", kToolSettingsDidBeginUpdating);
    center.addObserver(shared_from_this(), "toolSettingsDidEndUpdating:", kToolSettingsDidEndUpdating);
    center.addObserver(shared_from_this(), "toolDidChange:", settings::kTool0DidChange);
    center.addObserver(shared_from_this(), "toolDidChange:", settings::kTool1DidChange);
}

OstrelToolbarPopupsController::~OstrelToolbarPopupsController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<OstrelUserDefaults> OstrelToolbarPopupsController::store() const {
    return store_ ? store_ : OstrelUserDefaults::sharedUserDefaults();
}

ui::ViewRef OstrelToolbarPopupsController::hostView() const {
    if (auto h = host_.lock())
        if (auto v = h->popupHostView()) return v;
    auto editor = OstrelViewController::currentViewController();
    if (!editor || !editor->isViewLoaded()) return nullptr;
    return isPad() ? editor->view() : editor->containerView();
}

void OstrelToolbarPopupsController::addEditorIfNeeded() {
    ui::ViewControllerRef popup;
    for (const ui::ViewControllerRef& c :
         {ui::ViewControllerRef(previewEditor_), ui::ViewControllerRef(editor_), ui::ViewControllerRef(patternEditor_),
          ui::ViewControllerRef(patternCreator_), ui::ViewControllerRef(patternSelector_)})
        if (c) {
            popup = c;
            break;
        }
    if (!popup) return;
    auto v = popup->view();
    if (v->superview()) return;
    auto host = hostView();
    if (!host) return;
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(v);
    ui::LayoutConstraint::activateConstraints({
        v->leadingAnchor().constraintEqualToAnchor(host->leadingAnchor()),
        v->trailingAnchor().constraintEqualToAnchor(host->trailingAnchor()),
        v->topAnchor().constraintEqualToAnchor(host->topAnchor()),
        v->bottomAnchor().constraintEqualToAnchor(host->bottomAnchor()),
    });
    host->layoutIfNeeded();
    v->setTransform(shrunk());
    ui::View::animateWithDuration_animations(kAnimationDuration, [v] { v->setTransform(gfx::AffineTransform::identity()); });
}

void OstrelToolbarPopupsController::animateAway(const ui::ViewControllerRef& popup, std::function<void()> then) {
    if (!popup || !popup->isViewLoaded()) {
        if (then) then();
        return;
    }
    auto v = popup->view();
    auto keep = shared_from_this();
    ui::View::animateWithDuration_animations_completion(
        kAnimationDuration,
        [v] {
            v->setTransform(shrunk());
            v->setAlpha(0);
        },
        [v, popup, keep, then = std::move(then)](bool) {
            v->removeFromSuperview();
            if (then) then();
        });
}

// ---- The brush editor ---------------------------------------------------------------------------

bool OstrelToolbarPopupsController::isEditableTool(bool eraser, uint64_t tool0) {
    if (eraser) return true;
    switch (tool0) {
        case 6:
        case 7:
        case 9:
        case 12:
        case 13:
        case 14: return false;
        default: return true;
    }
}

bool OstrelToolbarPopupsController::isEditable() const {
    auto s = store();
    return s && isEditableTool(s->currentTool(), s->tool0());
}

bool OstrelToolbarPopupsController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
    if (!dynamic_cast<ui::LongPressGestureRecognizer*>(&recognizer)) return false;
    auto host = host_.lock();
    auto view = recognizer.view();
    if (!host || !view) return false;
    bool ours = view == host->tool0Button();
    for (int k = 0; k < 3 && !ours; ++k) ours = view == host->tipSizeButton(k);
    return ours && isEditable();
}

void OstrelToolbarPopupsController::longPressed(ui::GestureRecognizer& recognizer) {
    if (recognizer.state() != ui::GestureRecognizerState::Began) return;
    auto host = host_.lock();
    auto view = recognizer.view();
    if (!host || !view) return;
    if (view == host->tool0Button()) {
        editTool0();
        return;
    }
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view)) editSize(button);
}

void OstrelToolbarPopupsController::editTool0() {
    auto host = host_.lock();
    if (!host) return;
    std::shared_ptr<ui::Button> button;
    for (int k = 0; k < 2 && !button; ++k)
        if (auto b = host->tipSizeButton(k); b && b->isSelected()) button = b;
    if (!button) button = host->tipSizeButton(2);
    if (button) editSize(button);
}

void OstrelToolbarPopupsController::editSize(const std::shared_ptr<ui::Button>& button) {
    auto s = store();
    auto host = host_.lock();
    // One popup of each kind: a second press while one is open changes nothing.
    if (previewEditor_ || editor_ || patternEditor_ || !s || !host || !button) return;
    OstrelButton::playSound();
    services::ImpactFeedbackGenerator(services::ImpactFeedbackStyle::Light).impactOccurred();
    if (s->currentTool() || s->tool0() != kPatternFillTool) {
        editor_ = core::make<OstrelEditorViewController>(kBrushEditorLayout);
        editor_->setDelegate(as<OstrelEditorViewControllerDelegate>());
    } else {
        patternEditor_ = core::make<OstrelPatternEditorViewController>();
        patternEditor_->setDelegate(this);
    }
    if (button->isSelected())
        addEditorIfNeeded();
    else
        // The store loads the new size's preset and then announces a tool change, which shows
        // the popup (toolDidChange): it opens on the size it edits.
        host->selectSize(button);
}

void OstrelToolbarPopupsController::toolDidChange(const core::Value&) { addEditorIfNeeded(); }

void OstrelToolbarPopupsController::toolSettingsDidBeginUpdating(const core::Value&) {
    if (editor_ || patternEditor_ || previewEditor_) return;
    previewEditor_ = core::make<OstrelEditorViewController>(kBrushEditorPreviewLayout);
    previewEditor_->setDelegate(as<OstrelEditorViewControllerDelegate>());
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::toolSettingsDidEndUpdating(const core::Value&) {
    if (!previewEditor_) return;
    auto preview = previewEditor_;
    preview->close(core::Value());
    previewEditor_.reset();
}

void OstrelToolbarPopupsController::editorWillDismiss(OstrelEditorViewController& e) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(e.shared_from_this());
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

void OstrelToolbarPopupsController::openPatternSelector() {
    if (patternSelector_) return;
    patternSelector_ = core::make<OstrelPatternSelectorViewController>();
    patternSelector_->setDelegate(as<OstrelPatternSelectorViewControllerDelegate>());
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::openPatternEditor() {
    if (patternEditor_) return;
    patternEditor_ = core::make<OstrelPatternEditorViewController>();
    patternEditor_->setDelegate(this);
    addEditorIfNeeded();
}

void OstrelToolbarPopupsController::patternEditorWillDismiss(OstrelPatternEditorViewController& e) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(e.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        if (auto self = weak.lock(); self && self->patternEditor_ == popup) self->patternEditor_.reset();
    });
}

void OstrelToolbarPopupsController::patternEditorDidChangeBlending(OstrelPatternEditorViewController&) {
    auto s = store();
    if (!s || s->currentTool() || s->tool0() != kPatternFillTool) return;
    if (auto host = host_.lock()) host->updateFillToolBlendButton();
}

void OstrelToolbarPopupsController::patternSelectorWillDismiss(OstrelPatternSelectorViewController& sel) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(sel.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        if (auto self = weak.lock(); self && self->patternSelector_ == popup) self->patternSelector_.reset();
    });
}

void OstrelToolbarPopupsController::patternSelectorCallCreator(OstrelPatternSelectorViewController& sel) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(sel.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        auto self = weak.lock();
        if (!self) return;
        if (self->patternSelector_ == popup) self->patternSelector_.reset();
        self->patternCreator_ = core::make<OstrelPatternCreatorViewController>();
        self->patternCreator_->setDelegate(self->as<OstrelPatternCreatorViewControllerDelegate>());
        self->addEditorIfNeeded();
    });
}

void OstrelToolbarPopupsController::PatternCreatorWillDismiss_withNewPattern(OstrelPatternCreatorViewController& c, bool) {
    ui::ViewControllerRef popup = std::static_pointer_cast<ui::ViewController>(c.shared_from_this());
    std::weak_ptr<OstrelToolbarPopupsController> weak = std::static_pointer_cast<OstrelToolbarPopupsController>(shared_from_this());
    animateAway(popup, [weak, popup] {
        auto self = weak.lock();
        if (!self) return;
        if (self->patternCreator_ == popup) self->patternCreator_.reset();
        // The new pattern is already the current one in the store.
        self->patternEditor_ = core::make<OstrelPatternEditorViewController>();
        self->patternEditor_->setDelegate(self.get());
        self->addEditorIfNeeded();
    });
}
