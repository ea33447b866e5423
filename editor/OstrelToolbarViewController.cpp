/*
 * Builds the toolbar's row of buttons and keeps it in step with the settings store. Most taps
 * write to the store; its notifications come back to the DidChange methods, which redress the
 * buttons, slide the two tool slots and tell the editor which tool was left and which taken up.
 * currentTool_ and previousTool_ are the tools the slots show, and tool1_ tells whether the eraser
 * is shown as chosen. The editor and the popups may both be absent, so calls to them are guarded.
 * loadView has to make the views and constraints before viewDidLoad starts observing.
 */
#include "editor/OstrelToolbarViewController.h"

#include <algorithm>
#include <cmath>

#include "canvas/BoxedObjects.h"
#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "colors/ColorButtons.h"
#include "editor/OstrelEditorBridge.h"
#include "editor/OstrelToolAccessoryViews.h"
#include "editor/OstrelToolMenuViewController.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextInput.h"
#include "uikit/DecorationViews.h"

namespace {

using ui::LayoutConstraint;

// The distance between the two tool slots, and their size.
constexpr double kSlotPitch = 54;
// Equal to the pitch, so the two slots stand edge to edge.
constexpr double kSlot = 54;
// Seconds for one slide. A change to a tool that is in neither slot takes two in a row, half a
// second in all.
constexpr double kSlide = 0.25;
// The longest gap in seconds between two eraser taps that still counts as a double tap.
constexpr double kDoubleTap = 0.25;
constexpr double kBarHeight = 64;
// How far the bar's content moves out of the keyboard's way.
constexpr double kKeyboardShift = -54;

// The tool ids with modes of their own.
constexpr int64_t kFill = OstrelToolIndexFill, kCutter = OstrelToolIndexCutter, kText = OstrelToolIndexText,
                  kShape = OstrelToolIndexShape;

// The last tap on an eraser button, for the whole process.
std::optional<double>& lastEraserTap() {
    // Empty until the first tap, so that tap can't be taken for the second of a pair.
    static std::optional<double> t;
    return t;
}

// Made on first use and shared by every toolbar. An empty factory means the bar runs without
// popups, which is why popups_ is tested before each use.
OstrelToolbarViewController::PopupsFactory& popupsFactory() {
    static OstrelToolbarViewController::PopupsFactory f;
    return f;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

double screenWidth() {
    // The container keeps the portrait size of the screen, so the bar is as wide as its
    // shorter side whichever way the device is held.
    const gfx::Size s = ui::Screen::mainScreen().bounds().size;
    return std::min(s.width, s.height);
}

// The editor screen as the toolbar meets it.
class EditorBridge : public OstrelEditorBridge<OstrelToolbarEditor> {
public:
    using OstrelEditorBridge::OstrelEditorBridge;

    void textToolUpdated() override { call(&OstrelViewController::textToolUpdated); }
    void textToolSelected() override { call(&OstrelViewController::textToolSelected); }
    void textToolDeselected() override { call(&OstrelViewController::textToolDeselected); }
    void shapeToolUpdated() override { call(&OstrelViewController::shapeToolUpdated); }
    void shapeToolSelected() override { call(&OstrelViewController::shapeToolSelected); }
    void shapeToolDeselected() override { call(&OstrelViewController::shapeToolDeselected); }
    void resizeToolSelected() override { call(&OstrelViewController::resizeToolSelected); }
    void resizeToolDeselected() override { call(&OstrelViewController::resizeToolDeselected); }
    void fillToolSelected() override { call(&OstrelViewController::fillToolSelected); }
    void fillToolDeselected() override { call(&OstrelViewController::fillToolDeselected); }
    // With the editor gone the questions in this class answer false, as if no mode were on and
    // nothing were presented, and the commands do nothing.
    bool isInLayerTransformMode() const override {
        auto e = editor();
        return e && e->optionBar().isInLayerTransformMode();
    }
    bool isInEditionMode() const override {
        auto e = editor();
        return e && e->optionBar().isInEditionMode();
    }
    bool isPresentingToolSettings() const override {
        auto e = editor();
        return e && e->isPresentingToolSettings();
    }
    void presentToolSettings() override { call(&OstrelViewController::presentToolSettings); }
    void dismissToolSettingsAnimated(bool animated) override {
        if (auto e = editor()) e->dismissToolSettingsAnimated(animated);
    }
    void showFontSelector() override { call(&OstrelViewController::showFontSelector); }
    void presentColorEditorWithColor(const std::optional<gfx::Color>& color) override {
        if (auto e = editor()) e->presentColorEditorWithColor(color);
    }
    bool isDirectionLocked() const override {
        auto c = canvas();
        return c && c->isDirectionLocked();
    }
    void setDirectionLocked(bool locked) override {
        if (auto c = canvas()) c->setDirectionLocked(locked);
    }
};

}  // namespace

std::shared_ptr<OstrelToolbarEditor> makeToolbarEditor(std::weak_ptr<OstrelViewController> editor) {
    return std::make_shared<EditorBridge>(std::move(editor));
}

void editorlayouts::registerToolbar() {
    ui::LayoutRegistry::registerClass<OstrelToolbarViewController>();
    OstrelToolMenuViewController::registerInStoryboard();
    OLCustomToolbarView::registerLayouts();
}

// The factory is read once, in viewDidLoad, so a bar whose view is already loaded does not see a
// factory set later.
void OstrelToolbarViewController::setPopupsFactory(PopupsFactory factory) { popupsFactory() = std::move(factory); }

// The names must match, letter for letter, the strings given to buttons, recognisers and the
// notification centre in this class; the compiler can't check them. A trailing colon marks a
// method that takes the sender or the notification, so currentToolDidChange, sizeDidChange and
// blendModeDidChange have none.
void OstrelToolbarViewController::registerMethods(core::Methods<OstrelToolbarViewController>& m) {
    m.add("showToolsSelector:", &OstrelToolbarViewController::showToolsSelector);
    m.add("selectPreviousTool:", &OstrelToolbarViewController::selectPreviousTool);
    m.add("tool1ButtonTapped:", &OstrelToolbarViewController::tool1ButtonTapped);
    m.add("selectSize:", &OstrelToolbarViewController::selectSize);
    m.add("toggleBlendMode:", &OstrelToolbarViewController::toggleBlendMode);
    m.add("showColorsSelector:", &OstrelToolbarViewController::showColorsSelector);
    m.add("sliders:", &OstrelToolbarViewController::sliders);
    m.add("tollbarViewTapped:", &OstrelToolbarViewController::tollbarViewTapped);
    m.add("colorButtonLongPressed:", &OstrelToolbarViewController::colorButtonLongPressed);
    m.add("eraserDoubleTapped:", &OstrelToolbarViewController::eraserDoubleTapped);
    m.add("tool0ButtonLongPressed:", &OstrelToolbarViewController::tool0ButtonLongPressed);
    m.add("tipSize0ButtonLongPressed:", &OstrelToolbarViewController::tipSize0ButtonLongPressed);
    m.add("tipSize1ButtonLongPressed:", &OstrelToolbarViewController::tipSize1ButtonLongPressed);
    m.add("tipSize2ButtonLongPressed:", &OstrelToolbarViewController::tipSize2ButtonLongPressed);
    m.add("tool0DidChange:", &OstrelToolbarViewController::tool0DidChange);
    m.add("tool1DidChange:", &OstrelToolbarViewController::tool1DidChange);
    m.add("currentToolDidChange", &OstrelToolbarViewController::currentToolDidChange);
    m.add("colorDidChange:", &OstrelToolbarViewController::colorDidChange);
    m.add("sizeDidChange", &OstrelToolbarViewController::sizeDidChange);
    m.add("blendModeDidChange", &OstrelToolbarViewController::blendModeDidChange);
    m.add("toolSettingsDidBeginUpdating:", &OstrelToolbarViewController::toolSettingsDidBeginUpdating);
    m.add("toolSettingsDidEndUpdating:", &OstrelToolbarViewController::toolSettingsDidEndUpdating);
}

OstrelToolbarViewController::OstrelToolbarViewController() = default;

OstrelToolbarViewController::~OstrelToolbarViewController() { stopNotificationObs(); }

void OstrelToolbarViewController::didMoveToParentViewController(ui::ViewController* parent) {
    auto editor = parent ? std::dynamic_pointer_cast<OstrelViewController>(parent->self()) : nullptr;
    // ownEditor_ keeps the bridge alive while editor_ points to it weakly. This can run twice,
    // once from viewDidLoad and once when the container reports the parent; the second call finds
    // the pair in place and leaves it. A null parent, or one that is not the editor screen,
    // changes nothing.
    if (!editor || (ownEditor_ && editor_.lock() == ownEditor_)) return;
    ownEditor_ = std::make_shared<EditorBridge>(editor);
    editor_ = ownEditor_;
}

// Falls back to the shared defaults while there is no editor or the editor has no store, so the
// bar can be dressed before it is embedded.
std::shared_ptr<OstrelUserDefaults> OstrelToolbarViewController::store() const {
    auto ed = editor();
    auto s = ed ? ed->store() : nullptr;
    return s ? s : OstrelUserDefaults::sharedUserDefaults();
}

// The left edge of the current-tool slot inside slotsView_. On a phone 390 points wide it is 390 /
// 2 - 135 = 60, which puts the previous tool at 60 + 54 = 114; the space before 60 holds the
// colour button. Tablets start at 0 and put the colour button at the other end.
double OstrelToolbarViewController::horizontalConstraintBaseConstant() {
    if (isPad()) return 0;
    return screenWidth() / 2 - 135;
}

// ---- The view ------------------------------------------------------------------------------------

std::shared_ptr<OstrelAnimatingButton> OstrelToolbarViewController::makeButton(const std::string& action) {
    auto b = core::make<OstrelAnimatingButton>();
    b->setTranslatesAutoresizingMaskIntoConstraints(false);
    if (!action.empty()) b->addTarget_action_forControlEvents(self(), action, ui::ControlEventTouchUpInside);
    return b;
}

// Builds the whole bar in code and hands it over with setView at the end. The constraints that
// later move are kept in members; the others are activated and left alone.
void OstrelToolbarViewController::loadView() {
    const bool pad = isPad();
    const double width = screenWidth();
    const double base = horizontalConstraintBaseConstant();
    auto bar = ui::View::withFrame({{0, 0}, {width, kBarHeight}});
    // The content view may be moved below the bar's own frame for the keyboard, and clipping would
    // cut it off there.
    bar->setClipsToBounds(false);

    // Everything sits on one content view, which the text tool's keyboard moves down.
    contentView_ = ui::View::withFrame(bar->bounds());
    contentView_->setBackgroundColor(gfx::Color::clear());
    contentView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    bar->addSubview(contentView_);
    LayoutConstraint::activateConstraints({
        contentView_->leadingAnchor().constraintEqualToAnchor(bar->leadingAnchor()),
        contentView_->trailingAnchor().constraintEqualToAnchor(bar->trailingAnchor()),
        contentView_->heightAnchor().constraintEqualToAnchor(bar->heightAnchor()),
        // The bar's centre equals the content's centre plus the constant.
        bar->centerYAnchor().constraintEqualToAnchor_constant(contentView_->centerYAnchor(), 0),
    });
    auto content = contentView_;

    // The two tool slots share a view that clips them as they slide off their row.
    slotsView_ = ui::View::withFrame({{0, 0}, {base + 2 * kSlotPitch, kBarHeight}});
    slotsView_->setBackgroundColor(gfx::Color::clear());
    slotsView_->setClipsToBounds(true);
    slotsView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    content->addSubview(slotsView_);
    // The width ends exactly where the previous-tool slot ends: with a base of 60 it is 60 + 54 +
    // 54 = 168 points.
    LayoutConstraint::activateConstraints({
        slotsView_->leadingAnchor().constraintEqualToAnchor_constant(content->leadingAnchor(), pad ? 10 : 0),
        slotsView_->topAnchor().constraintEqualToAnchor(content->topAnchor()),
        slotsView_->bottomAnchor().constraintEqualToAnchor(content->bottomAnchor()),
        slotsView_->widthAnchor().constraintEqualToConstant(base + kSlotPitch + kSlot),
    });

    previousToolButton_ = makeButton("selectPreviousTool:");
    tool0Button_ = makeButton("showToolsSelector:");
    for (const auto& b : {previousToolButton_, tool0Button_}) {
        slotsView_->addSubview(b);
        LayoutConstraint::activateConstraints({
            b->widthAnchor().constraintEqualToConstant(kSlot),
            b->heightAnchor().constraintEqualToConstant(kSlot),
        });
    }
    // These three constants are what a tool change animates. At rest the current tool is at base,
    // the previous one at base + kSlotPitch, and the vertical offset is 0.
    currentToolHorizontal_ = tool0Button_->leadingAnchor().constraintEqualToAnchor_constant(slotsView_->leadingAnchor(), base);
    currentToolVertical_ = tool0Button_->centerYAnchor().constraintEqualToAnchor_constant(slotsView_->centerYAnchor(), 0);
    previousToolHorizontal_ =
        previousToolButton_->leadingAnchor().constraintEqualToAnchor_constant(slotsView_->leadingAnchor(), base + kSlotPitch);
    // The previous-tool button moves only sideways, so its vertical constraint needs no member.
    LayoutConstraint::activateConstraints({
        currentToolHorizontal_,
        currentToolVertical_,
        previousToolHorizontal_,
        previousToolButton_->centerYAnchor().constraintEqualToAnchor(slotsView_->centerYAnchor()),
    });

    // The other buttons: full size on tablets; on phones as wide as the row leaves them.
    tool1Button_ = makeButton("tool1ButtonTapped:");
    tipSize0Button_ = makeButton("selectSize:");
    tipSize1Button_ = makeButton("selectSize:");
    tipSize2Button_ = makeButton("selectSize:");
    blendModeButton_ = makeButton("toggleBlendMode:");
    slidersButton_ = makeButton("sliders:");
    slidersButton_->setImage_forState(gfx::Image::named("settingsOff"), ui::ControlStateNormal);
    slidersButton_->setImage_forState(gfx::Image::named("settingsOn"), ui::ControlStateHighlighted);
    tool1Button_->setImage_forState(gfx::Image::named("eraserOff"), ui::ControlStateNormal);
    tool1Button_->setImage_forState(gfx::Image::named("eraserOn"), ui::ControlStateHighlighted);
    tool1Button_->setImage_forState(gfx::Image::named("eraserOn"), ui::ControlStateSelected);
    colorButton_ = core::make<OstrelColorButton>();
    colorButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
    colorButton_->addTarget_action_forControlEvents(self(), "showColorsSelector:", ui::ControlEventTouchUpInside);

    const double gap = pad ? 6 : 0;
    // The phone's row: eraser, three tip sizes, blend toggle and tool settings share what the
    // slots leave; the colour button sits before the slots.
    const double rowWidth = pad ? 44 : std::clamp((width - (base + kSlotPitch + kSlot) - 4) / 6, 28.0, 44.0);
    // On a 390-point phone the slots take 168, so each of the six buttons gets (390 - 168 - 4) /
    // 6, about 36.3 points. At 320 points the base is 25, the slots take 133 and each button gets
    // 30.5. The clamp keeps the width from 28 to 44.
    for (const auto& b : {tool1Button_, tipSize0Button_, tipSize1Button_, tipSize2Button_, blendModeButton_, slidersButton_}) {
        content->addSubview(b);
        // Half of the lost width comes off each side: 30.5 points give an inset of 6.75, and a
        // full 44 gives none.
        const double inset = std::max(0.0, (44 - rowWidth) / 2);
        b->setImageEdgeInsets({inset, inset, inset, inset});
        // The insets shrink the image's frame below the image's own 44 points: it is scaled
        // into it, or the selected state's disc would be cut off at the frame's edges.
        b->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        LayoutConstraint::activateConstraints({
            b->widthAnchor().constraintEqualToConstant(rowWidth),
            b->heightAnchor().constraintEqualToConstant(44),
            b->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
        });
    }
    // Added after slotsView_, whose empty left part covers the same place on phones; the later
    // sibling lies on top and so gets the touches.
    content->addSubview(colorButton_);
    // A base of 60 gives 52, clamped to 40; centred at 30 the button spans 10 to 50 and stays
    // clear of the slot at 60. A base of 25 gives 17, raised to 20.
    const double colorSize = pad ? 44 : std::clamp(base - 8, 20.0, 40.0);
    LayoutConstraint::activateConstraints({
        colorButton_->widthAnchor().constraintEqualToConstant(colorSize),
        colorButton_->heightAnchor().constraintEqualToConstant(colorSize),
        colorButton_->centerYAnchor().constraintEqualToAnchor(content->centerYAnchor()),
    });
    // Kept in members because viewDidLoad tightens them on narrow phones.
    size0Proximity_ = tipSize1Button_->leadingAnchor().constraintEqualToAnchor_constant(tipSize0Button_->trailingAnchor(), 0);
    size1Proximity_ = tipSize2Button_->leadingAnchor().constraintEqualToAnchor_constant(tipSize1Button_->trailingAnchor(), 0);
    size2Proximity_ =
        blendModeButton_->leadingAnchor().constraintEqualToAnchor_constant(tipSize2Button_->trailingAnchor(), gap);
    // The row is chained from the slots rightwards, while the settings button hangs on the right
    // edge. With the 390-point widths above, the chain ends at 168 + 5 * 36.3, about 349.7, which
    // is where the settings button begins; on wider bars the spare room falls between the two.
    LayoutConstraint::activateConstraints({
        tool1Button_->leadingAnchor().constraintEqualToAnchor_constant(slotsView_->trailingAnchor(), gap),
        tipSize0Button_->leadingAnchor().constraintEqualToAnchor_constant(tool1Button_->trailingAnchor(), gap),
        size0Proximity_,
        size1Proximity_,
        size2Proximity_,
        slidersButton_->trailingAnchor().constraintEqualToAnchor_constant(content->trailingAnchor(), pad ? -10 : -4),
    });
    // Tablets put the colour button beside the settings button; phones centre it in the space
    // before the slots.
    if (pad)
        colorButton_->trailingAnchor().constraintEqualToAnchor_constant(slidersButton_->leadingAnchor(), -gap)->setActive(true);
    else
        colorButton_->centerXAnchor().constraintEqualToAnchor_constant(content->leadingAnchor(), base / 2)->setActive(true);

    // Recognisers: a tap on the bar's background, the long presses of the brush editor and
    // the colour editor.
    auto tap = core::make<ui::TapGestureRecognizer>();
    tap->addTarget_action(self(), "tollbarViewTapped:");
    tap->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
    bar->addGestureRecognizer(tap);
    barTap_ = tap;
    // One recogniser per button, with this controller as target and delegate. The result is stored
    // in a member each time, because the delegate method tells the recognisers apart by address.
    auto longPress = [this](const std::shared_ptr<ui::View>& on, const char* action) {
        auto g = core::make<ui::LongPressGestureRecognizer>();
        g->addTarget_action(self(), action);
        g->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
        on->addGestureRecognizer(g);
        return std::static_pointer_cast<ui::GestureRecognizer>(g);
    };
    tool0LongPress_ = longPress(tool0Button_, "tool0ButtonLongPressed:");
    tipLongPress_[0] = longPress(tipSize0Button_, "tipSize0ButtonLongPressed:");
    tipLongPress_[1] = longPress(tipSize1Button_, "tipSize1ButtonLongPressed:");
    tipLongPress_[2] = longPress(tipSize2Button_, "tipSize2ButtonLongPressed:");
    colorLongPress_ = longPress(colorButton_, "colorButtonLongPressed:");

    setView(bar);
}

// Finishes the set-up once the views exist: finds the editor, starts observing, puts the slots at
// rest and makes the popups last, when the buttons they refer to are in place.
void OstrelToolbarViewController::viewDidLoad() {
    // Embedded in the editor screen, the bar loads before it hears of its parent.
    if (!editor_.lock())
        if (auto parent = parentViewController()) didMoveToParentViewController(parent.get());
    // Holds the hints back while the first tool is being shown; toolChangeCompletion clears it.
    init_ = true;
    if (auto background = gfx::Image::named("UI Background color"))
        view()->setBackgroundColor(gfx::Color::pattern(background));
    // The tool to return to after an erase, until tool0DidChange has seen another suitable one.
    previousTool0_ = 1;
    observeNotifications();
    const double base = horizontalConstraintBaseConstant();
    currentToolHorizontal_->setConstant(base);
    previousToolHorizontal_->setConstant(base + kSlotPitch);
    layOutSlots();
    for (const auto& b : {tipSize0Button_, tipSize1Button_, tipSize2Button_}) b->setHidden(false);
    feedback_ = core::make<services::ImpactFeedbackGenerator>(services::ImpactFeedbackStyle::Light);
    feedback_->prepare();
    // Below 375 points, as on a 320-point phone, the second and third tip sizes and the blend
    // toggle each overlap their left neighbour by 10 points, which frees 30 points before the
    // settings button.
    if (!isPad() && screenWidth() < 375 && size0Proximity_ && size1Proximity_ && size2Proximity_)
        for (const auto& c : {size0Proximity_, size1Proximity_, size2Proximity_}) c->setConstant(-10);
    if (popupsFactory()) popups_ = popupsFactory()(*this);
}

// Selector names without a colon belong to the handlers that take no notification. Registration
// ends in stopNotificationObs, which the destructor calls.
void OstrelToolbarViewController::observeNotifications() {
    auto& centre = core::NotificationCenter::defaultCenter();
    centre.addObserver(self(), "colorDidChange:", settings::kColorDidChange);
    centre.addObserver(self(), "tool0DidChange:", settings::kTool0DidChange);
    centre.addObserver(self(), "tool1DidChange:", settings::kTool1DidChange);
    centre.addObserver(self(), "currentToolDidChange", settings::kCurrentToolDidChange);
    centre.addObserver(self(), "sizeDidChange", settings::kSizeDidChange);
    centre.addObserver(self(), "blendModeDidChange", settings::kBlendModeDidChange);
    centre.addObserver(self(), "toolSettingsDidBeginUpdating:", "ToolSettingsDidBeginUpdating");
    centre.addObserver(self(), "toolSettingsDidEndUpdating:", "ToolSettingsDidEndUpdating");
    // At load the eraser flag is the opposite of the store's, so that the first tool
    // announcement always sets the selection of the two buttons.
    auto s = store();
    // With a drawing tool in use tool1_ becomes true, so tool0DidChange goes into its last block
    // and selects tool0Button_. With the eraser in use it becomes false, so tool1DidChange gets
    // past its early return.
    tool1_ = !(s && s->currentTool());
}

// Takes the plain pointer, which is still valid in the destructor, when no shared owner is left.
void OstrelToolbarViewController::stopNotificationObs() { core::NotificationCenter::defaultCenter().removeObserver(this); }

// Applies changed constraint constants at once. Called outside an animation it makes the buttons
// jump to their new place; called inside an animation block it makes the move part of the
// animation. tool0DidChange depends on both uses.
void OstrelToolbarViewController::layOutSlots() {
    if (auto s = previousToolButton_ ? previousToolButton_->superview() : nullptr) s->layoutIfNeeded();
    if (auto s = tool0Button_ ? tool0Button_->superview() : nullptr) s->layoutIfNeeded();
}

// ---- Store helpers -------------------------------------------------------------------------------

bool OstrelToolbarViewController::eraserIsCurrent() const {
    auto s = store();
    return s && s->currentTool();
}

uint64_t OstrelToolbarViewController::tool0() const {
    auto s = store();
    // Without a store the first brush number, 1, is assumed, the same number previousTool0_ starts
    // with.
    return s ? s->tool0() : 1;
}

std::shared_ptr<OstrelTool> OstrelToolbarViewController::toolAt(uint64_t index) const {
    auto s = store();
    // The index is unsigned, so a negative number converted to it becomes huge and ends here as
    // null instead of reading before the list.
    if (!s || index >= s->tools().size()) return nullptr;
    return s->tools()[index];
}

void OstrelToolbarViewController::setImages(const std::shared_ptr<OstrelAnimatingButton>& b, const std::string& name) {
    if (!b) return;
    b->setImage_forState(gfx::Image::named(name + "Off"), ui::ControlStateNormal);
    b->setImage_forState(gfx::Image::named(name + "On"), ui::ControlStateHighlighted);
    b->setImage_forState(gfx::Image::named(name + "On"), ui::ControlStateSelected);
}

bool OstrelToolbarViewController::isEditable() const {
    // The eraser has a tip of its own, so the drawing tool behind it doesn't matter.
    if (eraserIsCurrent()) return true;
    // The bucket, fill, cutter, text and shape tools, and number 9, which the tool menu uses for
    // its ruler, have no tip to edit. selectSize and the long presses ask here before they open
    // the editor.
    switch (int64_t(tool0())) {
        case 6:
        case 7:
        case 9:
        case 12:
        case 13:
        case 14: return false;
        default: return true;
    }
}

// The current slot is looked at first. Null means the tool is shown in neither slot.
std::shared_ptr<OstrelAnimatingButton> OstrelToolbarViewController::buttonForTool(int64_t toolIndex) const {
    auto cur = currentTool(), prev = previousTool();
    if (cur && cur->index() == toolIndex) return tool0Button_;
    if (prev && prev->index() == toolIndex) return previousToolButton_;
    return nullptr;
}

// ---- Feedback --------------------------------------------------------------------------------------

void OstrelToolbarViewController::ring(const core::Value& sender, bool allowInteraction) {
    auto button = sender.objectAs<ui::View>();
    // The ring is drawn in the button's parent, in the parent's coordinates, so a button outside
    // any view can't have one.
    if (!button || !button->superview()) return;
    OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions(button->superview(), button->frame(), 0.5,
                                                                              1.5, allowInteraction);
}

void OstrelToolbarViewController::bounce(const std::shared_ptr<ui::View>& button, bool allowInteraction) {
    if (!button) return;
    // The starting transform is captured and put back by the second animation, whatever the first
    // one reports. The button shrinks to 0.9 of its size and returns, an eighth of a second each
    // way.
    const gfx::AffineTransform before = button->transform();
    const unsigned options = allowInteraction ? unsigned(ui::ViewAnimationOptionAllowUserInteraction) : 0u;
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.125, 0, options, [button, before] { button->setTransform(before.scaled(0.9, 0.9)); },
        [button, before](bool) {
            ui::View::animateWithDuration_animations(0.125, [button, before] { button->setTransform(before); });
        });
}

// Callers pass the untranslated text; the translation is looked up here. A null view gives a hint
// that is tied to no button.
void OstrelToolbarViewController::help(const std::string& key, const std::string& message, const ui::ViewRef& from,
                                       int maxCount) {
    OstrelEditorHelp::current().showHelpForKey_message_fromView_maxCount(key, core::localizedString(message), from,
                                                                         maxCount);
}

// ---- Tool change -----------------------------------------------------------------------------------

void OstrelToolbarViewController::tool0DidChange(const core::Value&) {
    if (popups_) popups_->addEditorIfNeeded();
    auto s = store();
    if (!s || !isViewLoaded()) return;
    // A tool number the store has no tool for leaves the bar as it is.
    auto next = toolAt(s->tool0());
    if (!next) return;
    auto cur = currentTool();
    // The same tool can be announced again, for example when a tap on its slot ends the eraser.
    // Then nothing slides and no hook runs; only the selection at the end of the method is brought
    // up to date.
    if (next != cur) {
        // Cutter, text and shape are left out, so previousTool0_ always names a tool the user can
        // go on drawing with after an erase. It may therefore differ from the tool in the previous
        // slot.
        if (cur && cur->index() != kCutter && cur->index() != kText && cur->index() != kShape)
            previousTool0_ = uint64_t(cur->index());
        const int64_t oldKind = cur ? cur->index() : -1;
        // True when the chosen tool is the one in the previous slot. It has to be read here,
        // because previousTool_ is overwritten below.
        const bool swap = next == previousTool();

        // What is shown for the new tool.
        auto ed = editor();
        switch (next->index()) {
            case kText:
            case kShape:
                tool0Button_->setHidden(false);
                previousToolButton_->setHidden(false);
                tool1Button_->setHidden(true);
                colorButton_->setHidden(false);
                break;
            // A layer transform takes both slots away, while the option bar's edition mode takes
            // the eraser and the colour button away. With neither on, all four stay visible.
            case kCutter: {
                const bool transform = ed && ed->isInLayerTransformMode();
                const bool edition = ed && ed->isInEditionMode();
                tool0Button_->setHidden(transform);
                previousToolButton_->setHidden(transform);
                tool1Button_->setHidden(edition);
                colorButton_->setHidden(edition);
                break;
            }
            // Brings back whatever the text, shape or cutter tool had hidden.
            default:
                for (const ui::ViewRef& v :
                     std::initializer_list<ui::ViewRef>{tool0Button_, previousToolButton_, tool1Button_})
                    v->setHidden(false);
                colorButton_->setHidden(false);
        }

        const double base = horizontalConstraintBaseConstant();
        std::weak_ptr<OstrelToolbarViewController> weak = std::static_pointer_cast<OstrelToolbarViewController>(self());
        // Suppose the slots show A and B and the user picks C. The current-tool button takes B's
        // image and place and the previous-tool button takes A's, so the row looks unchanged. Then
        // A slides right into the previous slot while B leaves upwards, and toolChangeCompletion
        // brings C in from above. If the user picks B itself, A and B simply slide past each
        // other.
        if (cur) {
            // The two buttons change places without a visible jump: the current-tool button
            // takes the previous tool's look and place, the previous-tool button the current's.
            if (auto prev = previousTool()) setImages(tool0Button_, prev->name());
            currentToolVertical_->setConstant(0);
            currentToolHorizontal_->setConstant(base + kSlotPitch);
            layOutSlots();
            // When the previous slot already shows the tool being left, its record and image need
            // no change.
            if (previousTool() != cur) {
                previousTool_ = cur;
                setImages(previousToolButton_, cur->name());
                previousToolHorizontal_->setConstant(base);
                layOutSlots();
            }
            // Measured once for the slide below, which moves the outgoing button up by its own
            // height. slotsView_ clips what leaves the row.
            const double height = tool0Button_->bounds().size.height;
            ui::View::animateWithDuration_animations_completion(
                kSlide,
                [weak, swap, base, height] {
                    auto me = weak.lock();
                    if (!me) return;
                    // The blocks hold the controller weakly, so a running animation doesn't keep a
                    // closed editor's toolbar alive.
                    me->previousToolHorizontal_->setConstant(base + kSlotPitch);
                    if (swap) {
                        me->currentToolVertical_->setConstant(0);
                        me->currentToolHorizontal_->setConstant(base);
                    } else {
                        me->currentToolVertical_->setConstant(-height);
                        me->currentToolHorizontal_->setConstant(base + kSlotPitch);
                    }
                    me->layOutSlots();
                },
                [weak, oldKind, swap, next](bool) {
                    if (auto me = weak.lock()) me->toolChangeCompletion(oldKind, swap, next);
                });
        } else {
            // For the first tool there is nothing to slide away, so the new one comes straight in
            // from above.
            toolChangeCompletion(oldKind, swap, next);
        }

        // For the first tool toolChangeCompletion has already run by this line, while after a
        // slide it normally runs later. That is why it gets the old kind and the new tool as
        // arguments and does not read currentTool_.
        currentTool_ = next;
        // After the first tool the previous slot is still empty and is filled from the store. If
        // the store's number matches no tool, it stays empty and a tap on it does nothing.
        if (!previousTool()) {
            if (auto p = toolAt(s->previousTool0())) {
                previousTool_ = p;
                setImages(previousToolButton_, p->name());
                previousToolHorizontal_->setConstant(base + kSlotPitch);
                layOutSlots();
            }
        }
    }
    // Outside the block above, so that leaving the eraser for the same drawing tool also moves the
    // selection back.
    if (tool1_) {
        tool1Button_->setSelected(false);
        tool0Button_->setSelected(true);
        tool1_ = false;
    }
}

// The second half of a tool change: gives the current-tool button its real image, slides it in
// unless the slots swapped, and then runs the editor's hooks for the old and the new tool.
void OstrelToolbarViewController::toolChangeCompletion(int64_t oldKind, bool swap,
                                                       const std::shared_ptr<OstrelTool>& newTool) {
    // After a swap the button already carries this image and stands in its place, so nothing
    // visible changes.
    setImages(tool0Button_, newTool->name());
    if (!swap) {
        const double base = horizontalConstraintBaseConstant();
        const double height = tool0Button_->bounds().size.height;
        // Put above the row without animation first; the slide below then starts from there and
        // ends at 0.
        currentToolVertical_->setConstant(-height);
        currentToolHorizontal_->setConstant(base);
        layOutSlots();
        std::weak_ptr<OstrelToolbarViewController> weak = std::static_pointer_cast<OstrelToolbarViewController>(self());
        ui::View::animateWithDuration_animations(kSlide, [weak] {
            auto me = weak.lock();
            if (!me) return;
            me->currentToolVertical_->setConstant(0);
            me->layOutSlots();
        });
    }
    // The old tool is closed before the new one opens, so two editing tools are not active
    // together. Brushes, the bucket and a missing old tool (-1) have no hook.
    switch (oldKind) {
        case kShape: shapeToolDeselected(); break;
        case kText: textToolDeselected(); break;
        case kCutter: resizeToolDeselected(); break;
        case kFill: fillToolDeselected(); break;
        default: break;
    }
    switch (newTool->index()) {
        case kText: textToolSelected(); break;
        case kShape: shapeToolSelected(); break;
        case kCutter: resizeToolSelected(); break;
        case kFill:
            fillToolSelected();
            if (!init_) help("Fill", "Draw a shape to fill", tool0Button_, 3);
            break;
        default: break;
    }
    // Cleared after the hooks, so the tool restored at load shows no hint but every later choice
    // may.
    init_ = false;
}

void OstrelToolbarViewController::tool1DidChange(const core::Value&) {
    if (popups_) popups_->addEditorIfNeeded();
    // A repeated announcement stops here, so the deselect hooks run once for each change to the
    // eraser.
    if (tool1_) return;
    // The drawing tool stays in currentTool_ and in its slot while the eraser is used; an open
    // text, shape or cutter edit is closed.
    if (auto cur = currentTool()) {
        switch (cur->index()) {
            case kText: textToolDeselected(); break;
            case kShape: shapeToolDeselected(); break;
            case kCutter: resizeToolDeselected(); break;
            case kFill:
                if (!init_) help("Fill", "Draw a shape to fill", tool0Button_, 3);
                break;
            default: break;
        }
    }
    tool1Button_->setSelected(true);
    tool0Button_->setSelected(false);
    tool1_ = true;
}

// Sets only the look of the two buttons. tool1_ is left alone, because changing it here could make
// tool1DidChange return early and leave an edit open.
void OstrelToolbarViewController::currentToolDidChange() {
    auto s = store();
    if (!s || !isViewLoaded()) return;
    tool1Button_->setSelected(s->currentTool());
    tool0Button_->setSelected(!s->currentTool());
}

// ---- Forwarding to the editor ----------------------------------------------------------------------

void OstrelToolbarViewController::textToolUpdated() {
    if (auto ed = editor()) ed->textToolUpdated();
}
void OstrelToolbarViewController::textToolSelected() {
    if (auto ed = editor()) ed->textToolSelected();
}
void OstrelToolbarViewController::textToolDeselected() {
    if (auto ed = editor()) ed->textToolDeselected();
}
void OstrelToolbarViewController::shapeToolUpdated() {
    if (auto ed = editor()) ed->shapeToolUpdated();
}
void OstrelToolbarViewController::shapeToolSelected() {
    if (auto ed = editor()) ed->shapeToolSelected();
    // The hint points at the second tip-size button and is held back while the bar is loading.
    if (!init_) help("Shape", "Select a shape", tipSize1Button_, 3);
}
void OstrelToolbarViewController::shapeToolDeselected() {
    if (auto ed = editor()) ed->shapeToolDeselected();
}
void OstrelToolbarViewController::resizeToolSelected() {
    auto ed = editor();
    if (ed) ed->resizeToolSelected();
    if (!init_) {
        // There are three ways into this tool, each with its own hint: picked from the tool menu,
        // a layer transform, or anything else, shown as resizing.
        if (resizeToolSelectedFromToolbox_) {
            help("Cutter", "Draw a shape to select\nor tap to select all", tool0Button_, 10);
        } else if (ed && ed->isInLayerTransformMode()) {
            // A hint already on screen is closed first. The new one has no button to point at,
            // since tool0DidChange hides both slots in this mode.
            OstrelEditorHelp::current().dismissCurrentHelp();
            help("TransformLayer", "Move, scale, and rotate", nullptr, 3);
        } else {
            help("Resize", "Resize drawing", tool0Button_, 3);
        }
    }
    // The mark holds for one selection and is cleared even when no hint was shown, or the next
    // resize would get the cutter's hint.
    resizeToolSelectedFromToolbox_ = false;
}
void OstrelToolbarViewController::resizeToolDeselected() {
    if (auto ed = editor()) ed->resizeToolDeselected();
}
void OstrelToolbarViewController::fillToolSelected() {
    if (auto ed = editor()) ed->fillToolSelected();
}
void OstrelToolbarViewController::fillToolDeselected() {
    if (auto ed = editor()) ed->fillToolDeselected();
}
void OstrelToolbarViewController::resizeToolhasSelected() {
    help("Cutter2", "Drag to move\nPinch to resize\nTwo fingers swipe to copy", tool0Button_, 10);
}
void OstrelToolbarViewController::pixelatorToolSelected() {
    if (!init_) help("Pixelator", "Pixelate imported\nphoto", tipSize2Button_, 3);
}

// ---- Buttons ---------------------------------------------------------------------------------------

void OstrelToolbarViewController::showToolsSelector(const core::Value& sender) {
    ring(sender, false);
    bounce(sender.objectAs<ui::View>(), false);
    auto s = store();
    // While the eraser is in use, the first tap on the slot only goes back to the drawing tool, by
    // setting the same number again. The menu opens on a tap made when the drawing tool is already
    // current.
    if (s && s->currentTool()) {
        s->setTool0(s->tool0());
        return;
    }
    if (auto ed = editor()) ed->show_toolSelectorAnimated(true, true);
}

// Passes the slot's button as the sender, so the ring and the bounce appear as they would for a
// real tap.
void OstrelToolbarViewController::showToolBox() { showToolsSelector(core::Value(tool0Button_)); }

void OstrelToolbarViewController::selectPreviousTool(const core::Value&) {
    auto prev = previousTool();
    auto s = store();
    if (!prev || !s) return;
    // Only the store is written. The announcement reaches tool0DidChange, which finds the tool in
    // the previous slot and swaps the two.
    s->setTool0(uint64_t(prev->index()));
    if (auto ed = editor()) ed->setCanvasNeedsDisplay();
}

void OstrelToolbarViewController::tool1ButtonTapped(const core::Value& sender) {
    tool0Button_->setSelected(false);
    const double now = core::RunLoop::main().now();
    auto s = store();
    if (s && s->currentTool()) {
        // A double tap counts only when the eraser was already current at the second tap, but the
        // tap that chose it may be the first of the pair. Taps at 10.0 and 10.2 seconds are 0.2
        // apart and open the question; taps at 10.0 and 10.4 do not.
        if (lastEraserTap() && std::fabs(now - *lastEraserTap()) < kDoubleTap) eraserDoubleTapped(sender);
    } else {
        ring(sender, true);
        bounce(sender.objectAs<ui::View>(), true);
        if (s) s->setTool1(0);
    }
    // Recorded after the comparison in both branches; stored earlier, the gap would come out as 0
    // for every tap.
    lastEraserTap() = now;
}

void OstrelToolbarViewController::eraserDoubleTapped(const core::Value&) {
    // Further quick taps must not stack a second question on the first. An alert that is no longer
    // presented doesn't block a new one.
    if (eraseAlert_ && eraseAlert_->presentingViewController()) return;
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        core::localizedString("Erase layer"), "", ui::AlertControllerStyle::Alert);
    std::weak_ptr<OstrelToolbarViewController> weak = std::static_pointer_cast<OstrelToolbarViewController>(self());
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
        core::localizedString("Erase"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
            auto me = weak.lock();
            if (!me) return;
            me->eraseAlert_ = nullptr;
            auto ed = me->editor();
            if (!ed) return;
            const int layer = ed->engine().getCurrentLayerIndex();
            // A negative index means there is no current layer, and then nothing is erased.
            if (layer >= 0) ed->engine().eraseLayer(unsigned(layer), 0);
            ed->setCanvasNeedsDisplay();
            if (auto s = me->store()) {
                const uint64_t t = s->tool0();
                // Setting the drawing tool also ends the eraser. Cutter, text and shape are
                // replaced by the last tool that was none of these: after brush 3 and then text,
                // the user comes back to brush 3.
                s->setTool0(t == uint64_t(kCutter) || t == uint64_t(kText) || t == uint64_t(kShape) ? me->previousTool0_ : t);
            }
        }));
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("Cancel"),
                                                                   ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
                                                                       if (auto me = weak.lock()) me->eraseAlert_ = nullptr;
                                                                   }));
    eraseAlert_ = alert;
    presentViewController_animated_completion(alert, true, nullptr);
}

void OstrelToolbarViewController::showColorsSelector(const core::Value& sender) {
    ring(sender, true);
    auto ed = editor();
    // The button's selected state decides the direction: unselected opens the colour bar, selected
    // closes it.
    if (ed) ed->show_colorSelectorAnimated(!colorButton_->isSelected(), true);
    auto s = store();
    // Colours belong to the drawing tool, so the eraser is left by setting that tool again.
    if (s && s->currentTool()) s->setTool0(s->tool0());
}

void OstrelToolbarViewController::colorDidChange(const core::Value& notification) {
    auto n = notification.objectAs<core::Notification>();
    auto boxed = n ? std::dynamic_pointer_cast<BoxedColor>(n->object()) : nullptr;
    // A notification without a boxed colour keeps the button's colour, but the steps below still
    // run.
    if (boxed) colorButton_->setColor(boxed->color());
    // Only an open shape or text edit has to take up the new colour at once, and neither is open
    // under the eraser.
    if (eraserIsCurrent()) return;
    auto cur = currentTool();
    if (!cur) return;
    if (cur->index() == kShape) shapeToolUpdated();
    else if (cur->index() == kText) textToolUpdated();
}

void OstrelToolbarViewController::colorButtonLongPressed(const core::Value& recognizer) {
    auto g = recognizer.objectAs<ui::GestureRecognizer>();
    // A long press reports its later states to the same method; without this test the editor would
    // be asked for again when the finger moves or lifts.
    if (!g || g->state() != ui::GestureRecognizerState::Began) return;
    OstrelButton::playSound();
    if (auto ed = editor()) ed->presentColorEditorWithColor(colorButton_->color());
}

void OstrelToolbarViewController::sliders(const core::Value& sender) {
    ring(sender, true);
    auto ed = editor();
    if (!ed) return;
    if (ed->isPresentingToolSettings()) ed->dismissToolSettingsAnimated(true);
    else ed->presentToolSettings();
}

void OstrelToolbarViewController::tollbarViewTapped(const core::Value&) {
    if (auto ed = editor()) ed->show_colorSelectorAnimated(false, true);
}

void OstrelToolbarViewController::textToolDidBecomeFirstResponder() {
    // With a hardware keyboard nothing covers the bar, so it stays where it is. The shift of -54
    // moves the content 54 points down, because the constraint sets the bar's centre to the
    // content's centre plus the constant.
    if (ui::TextInput::showsScreenKeyboard()) moveContent(kKeyboardShift);
}

void OstrelToolbarViewController::moveContent(double constant) {
    auto bar = viewIfLoaded();
    if (!bar) return;
    ui::View::animateWithDuration_animations(0.2, [bar, constant] {
        // Finds the one centre-to-centre constraint made in loadView by its shape, so the bar has
        // to stay its first item there. A constant of 0 puts the content back in its place.
        for (const auto& c : bar->constraints())
            if (c->firstItem().get() == static_cast<ui::LayoutItem*>(bar.get()) &&
                c->firstAttribute() == ui::LayoutAttribute::CenterY &&
                c->secondAttribute() == ui::LayoutAttribute::CenterY)
                c->setConstant(constant);
        bar->layoutIfNeeded();
    });
}

// ---- Long presses (the brush editor) -----------------------------------------------------------------

std::optional<bool> OstrelToolbarViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& g) {
    // The colour editor doesn't depend on the tool or the popups, so its press is admitted first.
    if (&g == colorLongPress_.get()) return true;
    const bool ours = &g == tool0LongPress_.get() || &g == tipLongPress_[0].get() || &g == tipLongPress_[1].get() ||
                      &g == tipLongPress_[2].get();
    // The brush editor needs the popups and a tool with an editable tip; with the text tool, for
    // instance, the presses on the slot and the sizes do not begin.
    return ours && popups_ && isEditable();
}

std::optional<bool> OstrelToolbarViewController::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& g,
                                                                                     ui::Touch& touch) {
    // For the other recognisers nullopt leaves the platform's default answer. For the bar's tap
    // the loop climbs from the touched view through its parents, since a touch may land on a view
    // inside a button.
    if (&g != barTap_.get()) return std::nullopt;
    // Only the bar's background: a touch on a button is the button's.
    for (auto v = touch.view(); v; v = v->superview())
        if (std::dynamic_pointer_cast<ui::Control>(v)) return false;
    return true;
}

// Opens the editor for the size that is selected. The third button is also the fallback when no
// size is selected.
void OstrelToolbarViewController::editTool0() {
    if (!popups_) return;
    if (tipSize0Button_->isSelected()) popups_->editSize(tipSize0Button_);
    else if (tipSize1Button_->isSelected()) popups_->editSize(tipSize1Button_);
    else popups_->editSize(tipSize2Button_);
}

void OstrelToolbarViewController::tool0ButtonLongPressed(const core::Value& recognizer) {
    auto g = recognizer.objectAs<ui::GestureRecognizer>();
    if (g && g->state() == ui::GestureRecognizerState::Began) editTool0();
}

void OstrelToolbarViewController::tipSize0ButtonLongPressed(const core::Value& recognizer) {
    auto g = recognizer.objectAs<ui::GestureRecognizer>();
    // Edits the pressed button's size even when another size is selected, and leaves the selection
    // as it is.
    if (g && g->state() == ui::GestureRecognizerState::Began && popups_) popups_->editSize(tipSize0Button_);
}

void OstrelToolbarViewController::tipSize1ButtonLongPressed(const core::Value& recognizer) {
    auto g = recognizer.objectAs<ui::GestureRecognizer>();
    if (g && g->state() == ui::GestureRecognizerState::Began && popups_) popups_->editSize(tipSize1Button_);
}

void OstrelToolbarViewController::tipSize2ButtonLongPressed(const core::Value& recognizer) {
    auto g = recognizer.objectAs<ui::GestureRecognizer>();
    if (g && g->state() == ui::GestureRecognizerState::Began && popups_) popups_->editSize(tipSize2Button_);
}

void OstrelToolbarViewController::toolSettingsDidBeginUpdating(const core::Value&) {
    if (popups_) popups_->toolSettingsDidBeginUpdating();
}

void OstrelToolbarViewController::toolSettingsDidEndUpdating(const core::Value&) {
    if (popups_) popups_->toolSettingsDidEndUpdating();
}
