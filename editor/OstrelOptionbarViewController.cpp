/*
 * Builds and runs the editor's option bar, a strip in which two sub-bars trade places: one with
 * the general commands, one with cancel and confirm for an edit under way. The settings store says
 * which tool is current, and a tool notification leads through toolDidChange() to slideTo(), which
 * swaps the sub-bars. Button actions arrive by registered name and go on to the editor through a
 * bridge that is made when the controller gets its parent. Undo commits a pending edit before it
 * touches the history, and an import hands its picture to the resize tool before choosing that
 * tool.
 */
#include "editor/OstrelOptionbarViewController.h"

#include <map>
#include <span>

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "documents/OstrelAlbumPhotoImagePickerViewController.h"
#include "documents/OstrelImagePickerViewController.h"
#include "engine/OstrelEngine.h"
#include "editor/OstrelEditorBridge.h"
#include "editor/OstrelOptionbarLayout.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TextInput.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelButton.h"
#include "uikit/OstrelOrientationManager.h"

namespace {

using ui::LayoutConstraint;

// The bar's height: the sub-bar that is not shown waits this far above the bar's centre.
constexpr double kOffstage = 54;
// Seconds. The slide and the cross-fade both use it, so the moving and the fading of the sub-bars
// end together.
constexpr double kSlide = 0.2;
// A sub-bar: its buttons in their slots (OstrelOptionbarLayout.h), laid out again whenever its
// size changes or a button gives up or takes back a slot.
class SubBarView : public ui::View {
    OSTREL_CLASS(SubBarView, ui::View)
public:
    using Slot = optionbarlayout::Button;
    // Spans do not own their elements: the arrays behind them must outlive the view. loadView()
    // points them at the slot lists of optionbarlayout.
    std::span<const Slot> leading, trailing;
    std::map<Slot, std::shared_ptr<ui::Button>> buttons;
    // Views shown in another button's slot in turn with it (the zoom icon in the info button's).
    std::vector<std::pair<ui::ViewRef, Slot>> sharers;

    // One button per slot. A second call for the same slot replaces the map entry but leaves the
    // earlier button among the subviews, where layout no longer reaches it.
    void add(Slot slot, const std::shared_ptr<ui::Button>& b) {
        buttons[slot] = b;
        addSubview(b);
    }
    // Tells the layout which slots are taken: a slot without a button is not, and a hidden
    // button's slot is taken only if keepsPlace() holds for it. Hiding a button therefore needs a
    // new layout pass before its neighbours close up.
    void layoutSubviews() override {
        const auto frames = optionbarlayout::frames(bounds().size, leading, trailing, [this](Slot s) {
            auto it = buttons.find(s);
            return it != buttons.end() && (optionbarlayout::keepsPlace(s) || !it->second->isHidden());
        });
        for (const auto& [slot, frame] : frames) buttons[slot]->setFrame(frame);
        // A sharer moves only when its slot was given a frame in this pass; otherwise it keeps the
        // frame it had.
        for (const auto& [view, slot] : sharers)
            if (auto it = frames.find(slot); it != frames.end()) view->setFrame(it->second);
    }
};

// A function-local static is made on first use, so an opener can be registered during static
// initialisation whatever the order of the source files. One table serves all the controllers.
std::map<std::string, OstrelOptionbarViewController::ScreenOpener>& openers() {
    static std::map<std::string, OstrelOptionbarViewController::ScreenOpener> m;
    return m;
}

// The editor screen as the option bar meets it.
class EditorBridge : public OstrelEditorBridge<OstrelOptionbarEditor> {
public:
    using OstrelEditorBridge::OstrelEditorBridge;

    // The editor is looked up at each call, and without one the answer is that no shape is being
    // edited.
    bool shapeIsEditing() const override {
        auto e = editor();
        return e && e->shapeIsEditing();
    }
    void shapeToolCancelled() override { call(&OstrelViewController::shapeToolCancelled); }
    void shapeToolDeselected() override { call(&OstrelViewController::shapeToolDeselected); }
    void textToolCancelled() override { call(&OstrelViewController::textToolCancelled); }
    void textToolDeselected() override { call(&OstrelViewController::textToolDeselected); }
    void resizeToolCancelled() override { call(&OstrelViewController::resizeToolCancelled); }
    void resizeToolDeselected() override { call(&OstrelViewController::resizeToolDeselected); }
    void resizeToolSelected() override { call(&OstrelViewController::resizeToolSelected); }
    void resizeToolSetIndex(int64_t layer) override {
        if (auto e = editor()) e->resizeToolSetIndex(layer);
    }
    void resizeToolSetDefaultImage(const gfx::ImageRef& image) override {
        if (auto e = editor()) e->resizeToolSetDefaultImage(image);
    }
    // Falls back to tool 1 both when there is no editor and when the toolbar remembers no earlier
    // tool, so the caller can always set the result as the current tool.
    uint64_t previousTool0() const override {
        auto e = editor();
        auto t = e ? e->toolBar().previousTool0() : std::nullopt;
        return t ? uint64_t(*t) : 1;
    }
    // Draws at once if the canvas has been marked as needing display; undo() depends on this to
    // have a committed edit applied before it goes on.
    void displayCanvasNow() override {
        if (auto c = canvas()) c->displayIfNeeded();
    }
    void loadNewDrawing() override { call(&OstrelViewController::loadNewDrawing); }
    // The opener is looked up at the time of the call. With none registered under the name the
    // request is dropped, which is why viewDidLoad() hides the button in that case.
    void showLayersOnView(const ui::ViewRef& view) override {
        if (auto open = OstrelOptionbarViewController::screenOpener("layers")) open(view);
    }
    void showSavedDrawings() override { OstrelImagePickerViewController::showImagePicker(); }
    void showAlbumPhotoPicker(const std::string& albumName) override {
        OstrelAlbumPhotoImagePickerViewController::showImagePickerForAlbumName(albumName);
    }
    // The inner call runs first: the view prepared for the "Basic" type is what gets shown, with
    // no completion to follow.
    void showOnboardingOnView(const ui::ViewRef& view) override {
        auto& help = OstrelEditorHelp::current();
        help.showOnBoarding_completion(help.prepareOnBoardingForView_type(view, "Basic"), nullptr);
    }
    void showInfoOnView(const ui::ViewRef& view) override {
        if (auto open = OstrelOptionbarViewController::screenOpener("info")) open(view);
    }
    // Without a canvas the result is a default-constructed size, so a caller has to expect an
    // empty one.
    gfx::Size documentSize() override {
        auto c = canvas();
        return c ? c->documentSize() : gfx::Size{};
    }
    gfx::ImageRef currentCutterSelection() override {
        auto e = editor();
        return e ? e->getCurrentCutterToolSelection() : nullptr;
    }
    std::shared_ptr<ui::ViewController> presentingController() override { return editor(); }
    // Goes back to the frame the canvas itself names as its default, with animation.
    void resetCanvasFrame() override {
        if (auto c = canvas()) c->setBriskoFrame_animated(c->defaultFrame(), true);
    }
    void resizeToolSetScaleToFit(bool fit) override {
        if (auto e = editor()) e->resizeToolSetScaleToFit(fit);
    }
    void textToolSetDefaultText(const std::string& text) override {
        if (auto e = editor()) e->textToolSetDefaultText(text);
    }
    void disconnectPencil() override {
        if (auto c = canvas()) c->setPencilConnected(false);
    }
};

}  // namespace

void editorlayouts::registerOptionbar() { ui::LayoutRegistry::registerClass<OstrelOptionbarViewController>(); }

// An empty opener removes the entry, so the table never holds one that cannot be called.
// viewDidLoad() consults the table to show or hide the layers and info buttons, so register before
// the view loads.
void OstrelOptionbarViewController::setScreenOpener(const std::string& name, ScreenOpener opener) {
    if (opener) openers()[name] = std::move(opener);
    else openers().erase(name);
}

// Uses find() rather than the index operator, which would add an empty entry for an unknown name.
// The opener is returned as a copy, so a later removal does not affect a caller that already holds
// it.
OstrelOptionbarViewController::ScreenOpener OstrelOptionbarViewController::screenOpener(const std::string& name) {
    auto it = openers().find(name);
    return it == openers().end() ? nullptr : it->second;
}

// Makes the bridge once the parent turns out to be the editor screen. A null parent, as on
// removal, or a parent of another type leaves the present bridge in place.
void OstrelOptionbarViewController::didMoveToParentViewController(ui::ViewController* parent) {
    auto editor = parent ? std::dynamic_pointer_cast<OstrelViewController>(parent->self()) : nullptr;
    if (!editor) return;
    ownEditor_ = std::make_shared<EditorBridge>(editor);
    editor_ = ownEditor_;
}

// Ties the names used with addTarget and addObserver to the methods. The strings must match
// exactly, colon included: a button made with "undo:" relies on the entry "undo:" here.
void OstrelOptionbarViewController::registerMethods(core::Methods<OstrelOptionbarViewController>& m) {
    m.add("undo:", &OstrelOptionbarViewController::undo);
    m.add("redo:", &OstrelOptionbarViewController::redo);
    m.add("newDocument:", &OstrelOptionbarViewController::newDocument);
    m.add("newDrawing:", &OstrelOptionbarViewController::newDrawing);
    m.add("menuButtonTapped:", &OstrelOptionbarViewController::menuButtonTapped);
    m.add("openPicker:", &OstrelOptionbarViewController::openPicker);
    m.add("openAlbumPhotoPicker:", &OstrelOptionbarViewController::openAlbumPhotoPicker);
    m.add("showLayers:", &OstrelOptionbarViewController::showLayers);
    m.add("help:", &OstrelOptionbarViewController::help);
    m.add("info:", &OstrelOptionbarViewController::info);
    m.add("cancel:", &OstrelOptionbarViewController::cancel);
    m.add("confirm:", &OstrelOptionbarViewController::confirm);
    m.add("erasePhoto:", &OstrelOptionbarViewController::erasePhoto);
    m.add("optionBarViewTapped:", &OstrelOptionbarViewController::optionBarViewTapped);
    m.add("changeBackgroundColor:", &OstrelOptionbarViewController::changeBackgroundColor);
    m.add("textToolDone:", &OstrelOptionbarViewController::textToolDone);
    m.add("toolDidChange:", &OstrelOptionbarViewController::toolDidChange);
    m.add("pasteboardDidChange:", &OstrelOptionbarViewController::pasteboardDidChange);
    m.add("share:", &OstrelOptionbarViewController::share);
    m.add("copy:", &OstrelOptionbarViewController::copy);
    m.add("onPreviewRawDataReady:", &OstrelOptionbarViewController::onPreviewRawDataReady);
    m.add("onPreviewPNGReady:", &OstrelOptionbarViewController::onPreviewPNGReady);
    m.add("openLibrary:", &OstrelOptionbarViewController::openLibrary);
    m.add("takePhoto:", &OstrelOptionbarViewController::takePhoto);
    m.add("openLibraryInBackground:", &OstrelOptionbarViewController::openLibraryInBackground);
    m.add("openLibraryInForeground:", &OstrelOptionbarViewController::openLibraryInForeground);
    m.add("takePhotoInBackground:", &OstrelOptionbarViewController::takePhotoInBackground);
    m.add("takePhotoInForeground:", &OstrelOptionbarViewController::takePhotoInForeground);
    m.add("pasteImage:", &OstrelOptionbarViewController::pasteImage);
    m.add("stylus:", &OstrelOptionbarViewController::stylus);
    m.add("pasteText:", &OstrelOptionbarViewController::pasteText);
    m.add("pasteImageInBackground:", &OstrelOptionbarViewController::pasteImageInBackground);
    m.add("pasteImageInForeground:", &OstrelOptionbarViewController::pasteImageInForeground);
    m.add("showMenu:", &OstrelOptionbarViewController::showMenu);
    m.add("openPhotoChoice:", &OstrelOptionbarViewController::openPhotoChoice);
    m.add("menuButtonLongPressed:", &OstrelOptionbarViewController::menuButtonLongPressed);
    m.add("deviceOrientationDidChange:", &OstrelOptionbarViewController::deviceOrientationDidChange);
}

OstrelOptionbarViewController::OstrelOptionbarViewController() = default;

OstrelOptionbarViewController::~OstrelOptionbarViewController() {
    // Passes the plain pointer, since a shared reference to this object can no longer be made
    // while it is being destroyed.
    stopNotificationObs();
    // Zero means that refuse() never made a sound, so there is nothing to release.
    if (mySound_) services::AudioServicesDisposeSystemSoundID(mySound_);
}

// Prefers the editor's own store and falls back to the shared defaults, so the tool queries also
// work before the controller has a parent.
std::shared_ptr<OstrelUserDefaults> OstrelOptionbarViewController::store() const {
    auto ed = editor();
    auto s = ed ? ed->store() : nullptr;
    return s ? s : OstrelUserDefaults::sharedUserDefaults();
}

// ---- The view ------------------------------------------------------------------------------------

std::shared_ptr<ui::Button> OstrelOptionbarViewController::makeButton(const std::string& image,
                                                                       const std::string& action) {
    // The image name is a stem: "undo" gives "undoOff" for the normal state and "undoOn" for the
    // highlighted and selected states. An empty action leaves the button without a target.
    auto b = OstrelButton::buttonWithType(ui::ButtonType::Custom);
    b->setImage_forState(gfx::Image::named(image + "Off"), ui::ControlStateNormal);
    b->setImage_forState(gfx::Image::named(image + "On"), ui::ControlStateHighlighted);
    b->setImage_forState(gfx::Image::named(image + "On"), ui::ControlStateSelected);
    if (!action.empty()) b->addTarget_action_forControlEvents(self(), action, ui::ControlEventTouchUpInside);
    return b;
}

void OstrelOptionbarViewController::loadView() {
    auto bar = ui::View::withFrame({{0, 0}, {320, kOffstage}});
    // The sub-bar off stage lies wholly outside these bounds, and clipping is what keeps it from
    // being drawn over whatever is above the bar.
    bar->setClipsToBounds(true);
    using Slot = optionbarlayout::Button;
    auto options = core::make<SubBarView>(), edition = core::make<SubBarView>();
    options->leading = optionbarlayout::kOptionsLeading;
    options->trailing = optionbarlayout::kOptionsTrailing;
    edition->leading = optionbarlayout::kEditionLeading;
    edition->trailing = optionbarlayout::kEditionTrailing;
    optionsView_ = options;
    editionView_ = edition;
    for (const auto& sub : {optionsView_, editionView_}) {
        sub->setFrame(bar->bounds());
        sub->setBackgroundColor(gfx::Color::clear());
        // The constraints below place the sub-bar; others derived from its frame would conflict
        // with them.
        sub->setTranslatesAutoresizingMaskIntoConstraints(false);
        // Has to come before the constraints are activated, because they link the sub-bar to the
        // bar and both must be in one view tree.
        bar->addSubview(sub);
        // With a constant of 54 and the bar's centre at 27, the sub-bar's centre is at -27, so it
        // spans -54 to 0, just above the bar. The bar must stay the first item of the vertical
        // constraint: viewDidLoad(), offsetOf() and setOffset() find it by that. Both sub-bars
        // start at 0 until viewDidLoad() moves one away.
        LayoutConstraint::activateConstraints({
            sub->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
            sub->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
            sub->heightAnchor().constraintEqualToConstant(kOffstage),
            // The bar's centre equals the sub-bar's centre plus the constant.
            bar->centerYAnchor().constraintEqualToAnchor_constant(sub->centerYAnchor(), 0),
        });
    }

    menuButton_ = makeButton("drawings", "menuButtonTapped:");
    // A long press opens the popup command menu.
    auto press = core::make<ui::LongPressGestureRecognizer>();
    press->addTarget_action(self(), "menuButtonLongPressed:");
    menuButton_->addGestureRecognizer(press);
    newButton_ = makeButton("new", "newDocument:");
    layersButton_ = makeButton("layers", "showLayers:");
    // The share button opens the share menu (OstrelOptionbarShare.cpp) at the touch, and
    // sends no action of its own.
    shareButton_ = makeButton("share", "");
    // Shown by the editor while a stylus is in use and fingers do not draw.
    stylusButton_ = makeButton("stylus", "stylus:");
    stylusButton_->setHidden(true);
    infoButton_ = makeButton("info", "info:");
    helpButton_ = makeButton("help", "help:");
    redoButton_ = makeButton("redo", "redo:");
    undoButton_ = makeButton("undo", "undo:");
    options->add(Slot::Menu, menuButton_);
    options->add(Slot::New, newButton_);
    options->add(Slot::Layers, layersButton_);
    options->add(Slot::Share, shareButton_);
    options->add(Slot::Stylus, stylusButton_);
    options->add(Slot::Info, infoButton_);
    options->add(Slot::Help, helpButton_);
    options->add(Slot::Redo, redoButton_);
    options->add(Slot::Undo, undoButton_);
    // Shown instead of the info button, in its place, while the canvas takes no undo and redo
    // gestures.
    zoomIcon_ = makeButton("zoom", "info:");
    zoomIcon_->setAlpha(0);
    // Added as a plain subview and a sharer, not through add(), which would put it in the info
    // button's map entry and leave that button out of layout.
    options->addSubview(zoomIcon_);
    options->sharers.emplace_back(zoomIcon_, Slot::Info);

    cancelButton_ = makeButton("cancel", "cancel:");
    confirmButton_ = makeButton("confirm", "confirm:");
    edition->add(Slot::Cancel, cancelButton_);
    edition->add(Slot::Confirm, confirmButton_);

    // Comes last, so the view is handed over with both sub-bars, their buttons and the constraints
    // that viewDidLoad() looks for.
    setView(bar);
}

// Picks the first sub-bar from the current tool and puts it in place without a slide. Cutter, text
// and a shape being edited start in edition, anything else in options; while the eraser is current
// the value of tool0() does not count.
void OstrelOptionbarViewController::viewDidLoad() {
    currentView_ = optionsView_;
    if (!eraserIsCurrent()) {
        const uint64_t t = tool0();
        auto ed = editor();
        if (t == OstrelToolIndexCutter || t == OstrelToolIndexText ||
            (t == OstrelToolIndexShape && ed && ed->shapeIsEditing()))
            currentView_ = editionView_;
    }
    // Finds the two vertical constraints made in loadView() and sets 0 for the current sub-bar and
    // 54 for the other. Constraints to other views are left as they are.
    for (const auto& c : view()->constraints())
        if (c->firstItem().get() == static_cast<ui::LayoutItem*>(view().get()) &&
            c->firstAttribute() == ui::LayoutAttribute::CenterY && c->secondAttribute() == ui::LayoutAttribute::CenterY) {
            auto second = c->secondItem();
            if (second.get() == static_cast<ui::LayoutItem*>(optionsView_.get()) ||
                second.get() == static_cast<ui::LayoutItem*>(editionView_.get()))
                c->setConstant(second.get() == static_cast<ui::LayoutItem*>(currentView_.get()) ? 0 : kOffstage);
        }
    if (auto background = gfx::Image::named("UI Background color"))
        view()->setBackgroundColor(gfx::Color::pattern(background));
    updateShareButton();
    layersButton_->setHidden(!screenOpener("layers"));
    infoButton_->setHidden(!screenOpener("info"));
    optionsView_->setNeedsLayout();  // a button that is not shown gives up its slot
    // Starts after the views are set up, since the tool handler may slide them.
    observeNotifications();
    setCurrentViewVisibility();
    layerTransformMode_ = false;
}

// Both tool notifications share one handler, which can serve them because it reads the current
// tool from the store and ignores the notification's value.
void OstrelOptionbarViewController::observeNotifications() {
    auto& centre = core::NotificationCenter::defaultCenter();
    centre.addObserver(self(), "toolDidChange:", settings::kTool0DidChange);
    centre.addObserver(self(), "toolDidChange:", settings::kTool1DidChange);
    centre.addObserver(self(), "pasteboardDidChange:", services::kPasteboardChangedNotification);
    centre.addObserver(self(), "deviceOrientationDidChange:", kOstrelOrientationManagerOrientationDidChange);
}

// Drops every observation of this object in one call, so a name added in observeNotifications()
// needs no counterpart here.
void OstrelOptionbarViewController::stopNotificationObs() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// ---- Sub-bars ------------------------------------------------------------------------------------

double OstrelOptionbarViewController::offsetOf(const ui::ViewRef& subBar) const {
    // Asks for the view only if it is already loaded, so that a query does not load it. The result
    // is 0 for the sub-bar in place, 54 for one off stage, and also 0 when there is no view or no
    // matching constraint.
    auto bar = viewIfLoaded();
    if (!bar) return 0;
    for (const auto& c : bar->constraints())
        if (c->firstItem().get() == static_cast<ui::LayoutItem*>(bar.get()) &&
            c->firstAttribute() == ui::LayoutAttribute::CenterY &&
            c->secondItem().get() == static_cast<ui::LayoutItem*>(subBar.get()))
            return c->constant();
    return 0;
}

// Changes the constraint and nothing else. The callers follow it with layoutIfNeeded() on the bar
// inside the same animation block, which is what turns the new constant into visible movement.
void OstrelOptionbarViewController::setOffset(const ui::ViewRef& subBar, double constant) {
    auto bar = viewIfLoaded();
    if (!bar) return;
    for (const auto& c : bar->constraints())
        if (c->firstItem().get() == static_cast<ui::LayoutItem*>(bar.get()) &&
            c->firstAttribute() == ui::LayoutAttribute::CenterY &&
            c->secondItem().get() == static_cast<ui::LayoutItem*>(subBar.get()))
            c->setConstant(constant);
}

void OstrelOptionbarViewController::slideTo(const ui::ViewRef& target) {
    // Repeated requests for the same sub-bar end here, so toolDidChange() can be called freely. A
    // request made before the view loads is not remembered; viewDidLoad() works out the sub-bar
    // from the tool.
    if (!isViewLoaded() || currentView_ == target) return;
    // The state changes now, so that whoever asks during the slide (the toolbar's visibility
    // rule for the cutter) reads the sub-bar that is coming; only the look animates.
    currentView_ = target;
    const ui::ViewRef other = target == optionsView_ ? editionView_ : optionsView_;
    auto bar = view();
    // A weak reference keeps a pending animation from prolonging the controller's life; the views
    // it moves are captured by themselves.
    std::weak_ptr<OstrelOptionbarViewController> weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // Going to edition takes its constant from 54 to 0 while that of options goes from 0 to 54, so
    // one sub-bar comes down as the other goes up.
    ui::View::animateWithDuration_animations(kSlide, [weak, target, other, bar] {
        auto me = weak.lock();
        if (!me) return;
        me->setOffset(target, 0);
        me->setOffset(other, kOffstage);
        bar->layoutIfNeeded();
    });
    setCurrentViewVisibility();
}

void OstrelOptionbarViewController::setNeedsOptions() { slideTo(optionsView_); }
void OstrelOptionbarViewController::setNeedsEdition() { slideTo(editionView_); }

// Cross-fades to the current sub-bar, then hides the other. The one coming in is unhidden before
// the fade starts, as a hidden view would not show its changing alpha.
void OstrelOptionbarViewController::setCurrentViewVisibility() {
    if (!isViewLoaded()) return;
    const ui::ViewRef shown = currentView_;
    const ui::ViewRef other = shown == optionsView_ ? editionView_ : optionsView_;
    shown->setHidden(false);
    std::weak_ptr<OstrelOptionbarViewController> weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    ui::View::animateWithDuration_animations_completion(
        kSlide,
        [shown, other] {
            shown->setAlpha(1);
            other->setAlpha(0);
        },
        [weak](bool) {
            // Reads currentView_ afresh instead of using the captured views. If a second slide
            // goes back within the 0.2 seconds, the completion of the first then leaves visible
            // the sub-bar that is wanted now.
            auto me = weak.lock();
            if (!me) return;
            me->optionsView_->setHidden(me->currentView_ != me->optionsView_);
            me->editionView_->setHidden(me->currentView_ != me->editionView_);
        });
}

void OstrelOptionbarViewController::textToolDidBecomeFirstResponder() {
    // The bar's content makes way for a keyboard drawn over the screen. Where typing brings up
    // none (a desktop's), the cancel and confirm buttons stay in reach: they are how the text
    // being typed is dropped or kept.
    if (!isViewLoaded() || !ui::TextInput::showsScreenKeyboard()) return;
    // Alters only offset and alpha. currentView_ stays as it is, so the bar remains in its mode
    // and textToolDidResignFirstResponder() can bring the same content back.
    auto bar = view();
    const ui::ViewRef current = currentView_, edition = editionView_;
    std::weak_ptr<OstrelOptionbarViewController> weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    ui::View::animateWithDuration_animations(kSlide, [weak, bar, current, edition] {
        auto me = weak.lock();
        if (!me) return;
        me->setOffset(current, kOffstage);
        edition->setAlpha(0);
        bar->layoutIfNeeded();
    });
}

// Undoes the keyboard's effect for whichever sub-bar is current by now, which may differ from the
// one moved away. Where no screen keyboard came up, the current sub-bar is already at offset 0 and
// does not move.
void OstrelOptionbarViewController::textToolDidResignFirstResponder() {
    if (!isViewLoaded()) return;
    auto bar = view();
    const ui::ViewRef current = currentView_, edition = editionView_;
    std::weak_ptr<OstrelOptionbarViewController> weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    ui::View::animateWithDuration_animations(kSlide, [weak, bar, current, edition] {
        auto me = weak.lock();
        if (!me) return;
        me->setOffset(current, 0);
        edition->setAlpha(1);
        bar->layoutIfNeeded();
    });
}

// Maps the tool to a sub-bar. The eraser is tested first because tool0() goes on naming another
// tool meanwhile. A shape needs edition only during an edit, text needs it throughout, and the
// cutter needs it only when an import or a layer transform has asked for it.
void OstrelOptionbarViewController::toolDidChange(const core::Value&) {
    const uint64_t t = tool0();
    auto ed = editor();
    if (eraserIsCurrent()) {
        setNeedsOptions();
    } else if (t == OstrelToolIndexShape) {
        if (ed && ed->shapeIsEditing()) setNeedsEdition();
        else setNeedsOptions();
    } else if (t == OstrelToolIndexText) {
        setNeedsEdition();
    } else if (t == OstrelToolIndexCutter && resizeNeedsEdition_) {
        // The request counts once. An import sets the flag, this call uses it up, and a cutter
        // chosen later on its own gets the options sub-bar.
        resizeNeedsEdition_ = false;
        setNeedsEdition();
    } else {
        setNeedsOptions();
    }
}

// When a shape edit ends because text or an import takes over, the bar must not slide back to
// options. The flag still being set means that the import's edition sub-bar is yet to come.
void OstrelOptionbarViewController::shapeToolDidEndEditing() {
    const uint64_t t = tool0();
    if (!eraserIsCurrent() && (t == OstrelToolIndexText || (t == OstrelToolIndexCutter && resizeNeedsEdition_))) return;
    setNeedsOptions();
}

// ---- Settings and feedback -------------------------------------------------------------------------

bool OstrelOptionbarViewController::eraserIsCurrent() const {
    // A non-zero currentTool() stands for the eraser. Callers check this before they act on
    // tool0(), which is not the tool in use at that time.
    auto s = store();
    return s && s->currentTool();
}

uint64_t OstrelOptionbarViewController::tool0() const {
    auto s = store();
    // Without a store the result is 0, so callers need no check of their own.
    return s ? s->tool0() : 0;
}

void OstrelOptionbarViewController::setTool0(uint64_t t) {
    // Does not move the sub-bars; that is left to toolDidChange(), which observes the settings.
    if (auto s = store()) s->setTool0(t);
}

void OstrelOptionbarViewController::backToPreviousTool() {
    auto ed = editor();
    // Uses tool 1 when there is no editor, the same fallback that the bridge gives when no earlier
    // tool is known.
    setTool0(ed ? ed->previousTool0() : 1);
}

void OstrelOptionbarViewController::flushBECall() {
    // Only marks the canvas for drawing. Where the frame is needed at once, as in undo(),
    // displayCanvasNow() has to follow.
    if (auto ed = editor()) ed->setCanvasNeedsDisplay();
}

void OstrelOptionbarViewController::ring(const core::Value& sender, bool allowInteraction) {
    // A sender that is not a view, or a view outside any view tree, gives no ring; commands can
    // therefore be called with an empty value. The ring goes into the button's superview because
    // the button's frame is in that view's coordinates.
    auto button = sender.objectAs<ui::View>();
    if (!button || !button->superview()) return;
    OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions(button->superview(), button->frame(), 0.5,
                                                                              1.5, allowInteraction);
}

void OstrelOptionbarViewController::refuse() {
    auto s = store();
    if (s && s->soundsEnabled()) {
        // The sound is made at the first refusal and kept for later ones; the destructor releases
        // it.
        if (!mySound_)
            if (auto path = core::Bundle::main().pathForResource("no01", "aif", "sounds"))
                mySound_ = services::AudioServicesCreateSystemSoundID(*path);
        services::AudioServicesPlaySystemSound(mySound_);
    }
    // The picture needs the editor's view to appear on. Without an editor the refusal is at most a
    // sound.
    auto ed = editor();
    auto host = ed ? ed->editorView() : nullptr;
    if (!host) return;
    auto nope = ui::ImageView::withImage(gfx::Image::named("nope"));
    const gfx::Rect b = host->bounds();
    // The origin is added because bounds need not start at zero: an origin of (0, 0) and a size of
    // 320 by 480 give (160, 240).
    nope->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
    // Touches go through the picture, so drawing can go on while it is displayed.
    nope->setUserInteractionEnabled(false);
    host->addSubview(nope);
    nopeView_ = nope;
    std::weak_ptr<OstrelOptionbarViewController> weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // Stays fully visible for 1 second, then fades over a quarter of a second.
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.25, 1.0, 0, [nope] { nope->setAlpha(0); },
        [weak, nope](bool) {
            nope->removeFromSuperview();
            // A second refusal within those 1.25 seconds puts its own picture in nopeView_. The
            // comparison stops the first picture's completion from clearing the pointer to the
            // newer one.
            if (auto me = weak.lock(); me && me->nopeView_ == nope) me->nopeView_ = nullptr;
        });
}

// ---- Undo and redo ---------------------------------------------------------------------------------

bool OstrelOptionbarViewController::canUndo() {
    auto ed = editor();
    if (!eraserIsCurrent()) {
        const uint64_t t = tool0();
        // An edit under way can always be undone.
        if (t == OstrelToolIndexCutter || t == OstrelToolIndexText ||
            (t == OstrelToolIndexShape && ed && ed->shapeIsEditing()))
            return true;
    }
    // With no edit open the engine's history decides, and without an editor there is nothing to
    // undo.
    return ed && ed->engine().canUndo();
}

bool OstrelOptionbarViewController::canRedo() {
    auto ed = editor();
    if (!eraserIsCurrent()) {
        const uint64_t t = tool0();
        // An open edit has no later state to go to, so redo is refused. The cutter counts as open
        // only outside option mode: in option mode canUndo() is true regardless, while redo still
        // depends on the engine's history.
        if ((t == OstrelToolIndexCutter && !isInOptionMode()) || t == OstrelToolIndexText ||
            (t == OstrelToolIndexShape && ed && ed->shapeIsEditing()))
            return false;
    }
    return ed && ed->engine().canRedo();
}

void OstrelOptionbarViewController::updateRedoButton() {
    // The button does not exist until loadView() has run, so an earlier call does nothing.
    if (redoButton_) redoButton_->setHidden(!canRedo());
}

void OstrelOptionbarViewController::undo(const core::Value& sender) {
    // The ring answers the tap itself and appears even when the undo is then refused.
    ring(sender);
    if (!canUndo()) {
        refuse();
        return;
    }
    auto ed = editor();
    if (!eraserIsCurrent() && ed) {
        // The edit is committed into the layer first; the forced frame below applies it
        // before the undo runs.
        const uint64_t t = tool0();
        // A shape that is not being edited has nothing to commit, so the tool stays selected and
        // the undo goes straight to the history.
        if (t == OstrelToolIndexShape && ed->shapeIsEditing()) {
            ed->shapeToolDeselected();
            backToPreviousTool();
        } else if (t == OstrelToolIndexText) {
            ed->textToolDeselected();
            backToPreviousTool();
        } else if (t == OstrelToolIndexCutter) {
            ed->resizeToolDeselected();
            // In edition the cutter was serving an import or a layer transform, which is now over,
            // so the earlier tool returns. In options the cutter is the user's chosen tool and
            // stays current.
            if (isInEditionMode()) backToPreviousTool();
            else ed->resizeToolSelected();  // the cutter starts over
        }
    }
    // The order matters: the canvas is marked so that the forced draw has work to do, the draw
    // applies the commit, and only then does the store step back. The last flush brings the undone
    // picture to the screen.
    flushBECall();
    if (ed) ed->displayCanvasNow();
    if (auto s = store()) s->undo();
    flushBECall();
}

// Commits nothing first, unlike undo(): canRedo() has already turned away text, a shape being
// edited and the cutter outside option mode.
void OstrelOptionbarViewController::redo(const core::Value& sender) {
    ring(sender);
    if (!canRedo()) {
        refuse();
        return;
    }
    if (auto s = store()) s->redo();
    flushBECall();
}

// ---- Ending edits ----------------------------------------------------------------------------------

void OstrelOptionbarViewController::endEdit(bool confirmed) {
    // Nothing is ended while the eraser is current, even if tool0() names an editing tool.
    if (eraserIsCurrent()) return;
    auto ed = editor();
    if (!ed) return;
    switch (tool0()) {
        case OstrelToolIndexShape:
            confirmed ? ed->shapeToolDeselected() : ed->shapeToolCancelled();
            break;
        case OstrelToolIndexText:
            confirmed ? ed->textToolDeselected() : ed->textToolCancelled();
            break;
        case OstrelToolIndexCutter:
            confirmed ? ed->resizeToolDeselected() : ed->resizeToolCancelled();
            layerTransformMode_ = false;
            break;
        default:
            // Leaves without restoring a tool, so that cancel() called under a plain drawing tool,
            // as showLayers() may do, does not switch the user to another one.
            return;
    }
    // Runs after the edit has been confirmed or cancelled, so the editing tool is still current
    // while it finishes.
    backToPreviousTool();
}

void OstrelOptionbarViewController::cancel(const core::Value&) { endEdit(false); }
void OstrelOptionbarViewController::confirm(const core::Value&) { endEdit(true); }

// ---- Other commands --------------------------------------------------------------------------------

void OstrelOptionbarViewController::newDocument(const core::Value& sender) {
    ring(sender);
    // The command itself is separate from the ring, so newDrawing: can be invoked without a
    // button. menuButtonTapped() and openPicker() are split the same way.
    newDrawing(sender);
}

void OstrelOptionbarViewController::newDrawing(const core::Value&) {
    if (auto ed = editor()) ed->loadNewDrawing();
}

void OstrelOptionbarViewController::menuButtonTapped(const core::Value& sender) {
    ring(sender);
    openPicker(sender);
}

void OstrelOptionbarViewController::openPicker(const core::Value&) {
    if (auto ed = editor()) ed->showSavedDrawings();
}

void OstrelOptionbarViewController::openAlbumPhotoPicker(const core::Value&) {
    if (auto ed = editor()) ed->showAlbumPhotoPicker("Ostrel");
}

void OstrelOptionbarViewController::showLayers(const core::Value& sender) {
    // Has to come before the layers are shown, so that they do not open over a half-finished
    // shape, text or cutter edit. If one of those tools was current, the previous tool is current
    // afterwards.
    cancel(core::Value());  // an edit under way is abandoned
    ring(sender);
    if (auto ed = editor()) ed->showLayersOnView(ed->editorView());
}

void OstrelOptionbarViewController::help(const core::Value& sender) {
    // An empty value means that no button was tapped, so there is none to ring; the help opens all
    // the same.
    if (!sender.isNull()) ring(sender);
    if (auto ed = editor()) ed->showOnboardingOnView(ed->hostView());
}

void OstrelOptionbarViewController::info(const core::Value& sender) {
    if (!sender.isNull()) ring(sender);
    if (auto ed = editor()) ed->showInfoOnView(ed->hostView());
}

void OstrelOptionbarViewController::clearLayer(int64_t layer) {
    auto ed = editor();
    // Negative layers are turned away before the conversion to unsigned, which would make -1 a
    // huge index.
    if (layer < 0 || !ed) return;
    ed->engine().eraseLayer(unsigned(layer), 0);
    flushBECall();
}

// Clears layer 0 whichever layer is current.
void OstrelOptionbarViewController::erasePhoto(const core::Value&) { clearLayer(0); }

void OstrelOptionbarViewController::optionBarViewTapped(const core::Value&) {
    auto ed = editor();
    if (!ed) return;
    // The first argument is whether to show, the second whether to animate: a tap on the bar puts
    // away both selectors.
    ed->show_toolSelectorAnimated(false, true);
    ed->show_colorSelectorAnimated(false, true);
}

// ---- Import point ----------------------------------------------------------------------------------

void OstrelOptionbarViewController::importImage_inLayer(const gfx::ImageRef& image, int64_t layer) {
    if (!image) {
        // Nothing to place: a picker that gave no picture must not turn into a layer transform.
        core::logTagged("OPTIONBAR", "an import without a picture is ignored");
        return;
    }
    auto ed = editor();
    if (!ed) return;
    // With the resize tool already current, choosing it again changes no tool, so nothing
    // would start the placement: the picture being placed is dropped and placement restarts.
    const bool restart = !eraserIsCurrent() && tool0() == OstrelToolIndexCutter;
    if (restart) ed->resizeToolCancelled();
    // Flag, layer and picture are set before the tool, because the tool change starts the
    // placement and toolDidChange() reads the flag. They come after the cancel above, so that it
    // acts on the old placement and not the new one.
    resizeNeedsEdition_ = true;
    ed->resizeToolSetIndex(layer);
    ed->resizeToolSetDefaultImage(image);
    setTool0(OstrelToolIndexCutter);
    // Stands in for the tool notification. From a brush, setTool0() changes the tool and this is
    // skipped; with the cutter already current, the sub-bar is brought up and the tool started by
    // hand.
    if (restart) {
        toolDidChange(core::Value());
        ed->resizeToolSelected();
    }
}

void OstrelOptionbarViewController::imagePickerDidSelectImage_fromURL(const gfx::ImageRef& image, const std::string&) {
    auto ed = editor();
    if (!ed) return;
    // The picture goes into the current layer. A negative index, such as -1, becomes layer 0,
    // while layer 3 stays 3.
    const int layer = ed->engine().getCurrentLayerIndex();
    importImage_inLayer(image, layer < 0 ? 0 : layer);
}

void OstrelOptionbarViewController::imagePickerMaster_gotPhoto(const gfx::ImageRef& image) {
    // Uses the layer kept in index_, not the engine's current one, with negative values again
    // taken as layer 0.
    importImage_inLayer(image, index_ < 0 ? 0 : index_);
}

// Follows the same steps as importImage_inLayer(), with the current layer's own content as the
// thing to place. A change to the order of calls in one applies to the other.
void OstrelOptionbarViewController::transformCurrentLayer() {
    auto ed = editor();
    if (!ed) return;
    const bool restart = !eraserIsCurrent() && tool0() == OstrelToolIndexCutter;
    if (restart) ed->resizeToolCancelled();
    resizeNeedsEdition_ = true;
    const int layer = ed->engine().getCurrentLayerIndex();
    ed->resizeToolSetIndex(layer < 0 ? 0 : layer);
    // The null picture is what makes this a transform of the layer, and it also replaces a picture
    // left from an earlier import.
    ed->resizeToolSetDefaultImage(nullptr);
    setTool0(OstrelToolIndexCutter);
    // Stays set while the transform is under way; endEdit() clears it when the cutter is confirmed
    // or cancelled.
    layerTransformMode_ = true;
    if (restart) {
        toolDidChange(core::Value());
        ed->resizeToolSelected();
    }
}
