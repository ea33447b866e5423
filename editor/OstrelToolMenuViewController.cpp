/*
 * Shows a pop-up panel with a grid of tool buttons, lets the user pick a tool or toggle the
 * direction lock, and animates the panel in and out. Loading the view creates the buttons stacked
 * at the panel's centre; rotateWithAnimation then moves them to their cells by rewriting
 * constraint constants, and does so again when the orientation changes. A button's tag ties
 * everything together: it is the tool's index in the store, its place in the grid and the source
 * of its animation offset. A choice goes to the editor's store, after which the editor is asked to
 * hide the menu; without an editor the controller closes itself.
 */
#include "editor/OstrelToolMenuViewController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "platform/gfx/NamedColors.h"
#include "editor/OstrelToolbarViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/VisualEffectView.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelOrientationManager.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

constexpr double kButton = 64;
constexpr double kCorner = 24;
// Fifteen fills both grids exactly, 3 columns by 5 rows and 5 columns by 3 rows. It also caps the
// buttons made in loadView, so a longer tool list does not run out of the panel.
constexpr int64_t kToolCount = 15;

// Devices too slow for a live blur draw a plain panel.
bool blurAvailable() {
    static const char* const kSlow[] = {"iPad1,1", "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,2",
                                        "iPhone3,3", "iPod1,1", "iPod2,1", "iPod2,2", "iPod3,1", "iPod4,1",
                                        "iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4", "iPad3,1", "iPad3,2", "iPad3,3"};
    const std::string machine = ui::Device::currentDevice().machine();
    // Only an exact match turns the blur off; a machine name not in the list gets it.
    return std::none_of(std::begin(kSlow), std::end(kSlow), [&](const char* m) { return machine == m; });
}

bool isItem(const std::shared_ptr<ui::LayoutItem>& item, const ui::View* view) {
    // Compares identity. The view is converted to its LayoutItem base so that both pointers refer
    // to the same kind of subobject.
    return item.get() == static_cast<const ui::LayoutItem*>(view);
}

}  // namespace

void OstrelToolMenuViewController::registerInStoryboard() {
    ui::LayoutRegistry::registerController("Main", "OstrelToolMenuViewController", [](ui::LayoutBuilder& b) {
        return std::static_pointer_cast<ui::ViewController>(b.make<OstrelToolMenuViewController>());
    });
}

void OstrelToolMenuViewController::registerMethods(core::Methods<OstrelToolMenuViewController>& m) {
    // Actions and notifications find these methods by name, so the strings must match those used
    // in loadView, viewDidLoad and viewDidAppear.
    m.add("selectTool:", &OstrelToolMenuViewController::selectTool);
    m.add("selectRuller:", &OstrelToolMenuViewController::selectRuller);
    m.add("hideFromButton:", &OstrelToolMenuViewController::hideFromButton);
    m.add("close:", &OstrelToolMenuViewController::close);
    m.add("closeButtonTapped:", &OstrelToolMenuViewController::closeButtonTapped);
    m.add("animateRotation", &OstrelToolMenuViewController::animateRotation);
}

OstrelToolMenuViewController::OstrelToolMenuViewController() = default;

OstrelToolMenuViewController::~OstrelToolMenuViewController() {
    // Covers a controller destroyed without viewDidDisappear having run.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

int64_t OstrelToolMenuViewController::columnCount() {
    const int64_t o = OstrelOrientationManager::sharedManager()->currentOrientation();
    // The two landscapes get 5 columns, any other value 3. Both counts are odd, so there is a
    // middle column, which the whole-number arithmetic in rotateWithAnimation relies on.
    return o == 3 || o == 4 ? 5 : 3;
}

gfx::Size OstrelToolMenuViewController::panelSize() {
    const gfx::Size s = ui::Screen::mainScreen().bounds().size;
    // The longer screen side is used whichever way the bounds are reported. A side of 480 gives
    // 450; a side of 1024 would give 994 and is held at 493.
    const double length = std::min(std::max(s.width, s.height) - 30, 493.0);
    return columnCount() == 5 ? gfx::Size(length, 300) : gfx::Size(300, length);
}

gfx::Point OstrelToolMenuViewController::burstOffset(long tag, int64_t columns, double step) {
    // Toward the middle of the grid: its middle column, and the middle of its rows.
    const int64_t rows = (kToolCount + columns - 1) / columns;
    // Tag 0 in 3 columns lies 1 column left of and 2 rows above the middle, so a step of 17 gives
    // (17, 34). Tag 7 is the middle button and gets no offset.
    const double col = double(tag % columns) - double(columns - 1) / 2;
    const double row = double(tag / columns) - double(rows - 1) / 2;
    return {-col * step, -row * step};
}

// ---- The view ------------------------------------------------------------------------------------

void OstrelToolMenuViewController::loadView() {
    auto root = ui::View::withFrame(ui::Screen::mainScreen().bounds());
    root->setBackgroundColor(gfx::Color::clear());
    backgroundView_ = ui::View::withFrame({{0, 0}, panelSize()});
    backgroundView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    backgroundView_->layer()->setCornerRadius(kCorner);
    root->addSubview(backgroundView_);
    const gfx::Size panel = panelSize();
    // The width and height constants hold for the current orientation only; rotateWithAnimation
    // finds these constraints again and updates them.
    LayoutConstraint::activateConstraints({
        backgroundView_->widthAnchor().constraintEqualToConstant(panel.width),
        backgroundView_->heightAnchor().constraintEqualToConstant(panel.height),
        backgroundView_->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        backgroundView_->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
    });

    // One button per tool of the store's list, in tool order; the ruler's is the direction lock.
    auto store = OstrelUserDefaults::sharedUserDefaults();
    // The editor's own store takes precedence; the shared one serves when there is no editor or it
    // has no store.
    if (auto ed = editor_.lock())
        if (auto s = ed->store()) store = s;
    const size_t count = store ? std::min<size_t>(store->tools().size(), size_t(kToolCount)) : 0;
    for (size_t t = 0; t < count; ++t) {
        const std::string& name = store->tools()[t]->name();
        auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // The tag must equal the tool's index, since selectTool writes it to the store as the
        // chosen tool.
        b->setTag(long(t));
        b->setImage_forState(gfx::Image::named(name + "ToolOn"), ui::ControlStateNormal);
        if (long(t) == kRulerTag) b->setImage_forState(gfx::Image::named(name + "On"), ui::ControlStateSelected);
        b->addTarget_action_forControlEvents(self(), "selectTool:", ui::ControlEventTouchUpInside);
        b->setTranslatesAutoresizingMaskIntoConstraints(false);
        backgroundView_->addSubview(b);
        // Both offsets start at 0, which stacks the buttons in the middle. They have to remain
        // centre-to-centre constraints, because rotateWithAnimation recognises them by those
        // attributes.
        LayoutConstraint::activateConstraints({
            b->widthAnchor().constraintEqualToConstant(kButton),
            b->heightAnchor().constraintEqualToConstant(kButton),
            b->centerXAnchor().constraintEqualToAnchor_constant(backgroundView_->centerXAnchor(), 0),
            b->centerYAnchor().constraintEqualToAnchor_constant(backgroundView_->centerYAnchor(), 0),
        });
    }
    setView(root);
}

void OstrelToolMenuViewController::viewDidLoad() {
    addBlurrEffect();
    setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    auto tap = core::make<ui::TapGestureRecognizer>();
    tap->addTarget_action(self(), "closeButtonTapped:");
    // As the recognizer's delegate this controller can refuse touches on the panel, so that only a
    // tap outside it closes the menu.
    tap->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
    view()->addGestureRecognizer(tap);
    closeTap_ = tap;
    // Emptied first so that loading the view again does not list buttons twice. The cast leaves
    // out the blur view, which is a subview of the same panel by now.
    buttons_.clear();
    for (const auto& v : backgroundView_->subviews())
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) buttons_.push_back(b);
    auto ed = editor_.lock();
    for (const auto& b : buttons_)
        if (b->tag() == kRulerTag) b->setSelected(ed && ed->isDirectionLocked());
    // Has to come after buttons_ is filled, because a constraint whose button is not in that list
    // is skipped.
    rotateWithAnimation(false);
}

void OstrelToolMenuViewController::addBlurrEffect() {
    // Either branch leaves a view in blurView_, which the animations use without a null check.
    // viewDidAppear later tells the two kinds apart by type.
    if (blurAvailable()) {
        backgroundView_->setBackgroundColor(gfx::Color::clear());
        blurView_ = ui::VisualEffectView::withEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
    } else {
        blurView_ = ui::View::withFrame(backgroundView_->bounds());
        blurView_->setBackgroundColor(gfx::namedColor("toolmenu.panel.plain"));
    }
    blurView_->setFrame(backgroundView_->bounds());
    // The corner radius alone does not cut the view's contents; clipping does.
    blurView_->setClipsToBounds(true);
    blurView_->layer()->setCornerRadius(backgroundView_->layer()->cornerRadius());
    backgroundView_->addSubview(blurView_);
    // The buttons were added earlier, so without this the new view would cover them.
    backgroundView_->sendSubviewToBack(blurView_.get());
    blurView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"_blurView", blurView_}};
    // Pinned to all four edges, the background follows the panel when its size changes on
    // rotation.
    for (const char* format : {"H:|[_blurView]|", "V:|[_blurView]|"})
        backgroundView_->addConstraints(
            LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(format, 0, {}, views));
}

void OstrelToolMenuViewController::rotateWithAnimation(bool animated) {
    // The flag only makes the call do nothing while the view is not in a window. In both cases the
    // constants are set directly, with no animation block here.
    if (animated && (!isViewLoaded() || !view()->window())) return;
    if (!backgroundView_) return;
    const int64_t c = columnCount();
    const gfx::Size panel = panelSize();
    // Shifts the row numbers so that the middle row becomes 0: rows 0 to 2 become -1 to 1, and
    // rows 0 to 4 become -2 to 2.
    const double r = c == 5 ? -1 : -2;
    for (const auto& k : backgroundView_->constraints()) {
        // A constraint on the panel with no second item is its own fixed width or height.
        if (isItem(k->firstItem(), backgroundView_.get()) && !k->secondItem()) {
            if (k->firstAttribute() == LayoutAttribute::Width) k->setConstant(panel.width);
            else if (k->firstAttribute() == LayoutAttribute::Height) k->setConstant(panel.height);
            continue;
        }
        // What is left of interest ties a button to the panel. The constraints of the blur view
        // fail this test or the button lookup, and stay as they are.
        if (!isItem(k->secondItem(), backgroundView_.get())) continue;
        auto button = std::find_if(buttons_.begin(), buttons_.end(),
                                   [&](const std::shared_ptr<ui::Button>& b) { return isItem(k->firstItem(), b.get()); });
        if (button == buttons_.end()) continue;
        const long t = (*button)->tag();
        // With 5 columns, tag 13 is column 3 and row 2, so it sits one cell right of and one cell
        // below the centre. With 3 columns it is column 1 and row 4: centred, two cells down.
        if (k->firstAttribute() == LayoutAttribute::CenterX && k->secondAttribute() == LayoutAttribute::CenterX)
            k->setConstant(double(t % c - (c - 1) / 2) * kCell);
        else if (k->firstAttribute() == LayoutAttribute::CenterY && k->secondAttribute() == LayoutAttribute::CenterY)
            k->setConstant((double(t / c) + r) * kCell);
    }
    // The panel's size constraints live on the root view in this layout.
    if (auto root = viewIfLoaded())
        for (const auto& k : root->constraints())
            if (isItem(k->firstItem(), backgroundView_.get()) && !k->secondItem()) {
                if (k->firstAttribute() == LayoutAttribute::Width) k->setConstant(panel.width);
                else if (k->firstAttribute() == LayoutAttribute::Height) k->setConstant(panel.height);
            }
}

// ---- Appearing -----------------------------------------------------------------------------------

void OstrelToolMenuViewController::viewWillAppear(bool) {
    // Keeps the menu invisible until viewDidAppear has put the buttons in their starting
    // positions.
    view()->setAlpha(0);
    visible_ = true;
}

void OstrelToolMenuViewController::viewDidAppear(bool) {
    localizeViewTree(*view());
    // The flag prevents a second registration, and with it a double call on each turn, if the view
    // appears twice without disappearing.
    if (!observing_) {
        core::NotificationCenter::defaultCenter().addObserver(self(), "animateRotation",
                                                              kOstrelOrientationManagerOrientationDidChange);
        observing_ = true;
    }
    // The orientation may have changed since loading, so the grid is set and laid out first. The
    // transforms below are relative to these final positions.
    rotateWithAnimation(false);
    view()->layoutIfNeeded();
    const int64_t c = columnCount();
    const bool blurs = std::dynamic_pointer_cast<ui::VisualEffectView>(blurView_) != nullptr;
    for (const auto& b : buttons_) {
        if (b->tag() < 0) continue;
        // Each button starts up to two cells' worth of steps toward the middle, smaller and
        // transparent, and springs out to its place.
        const gfx::Point o = burstOffset(b->tag(), c, 17);
        b->setTransform(gfx::AffineTransform::translation(o.x, o.y).scaled(0.8, 0.8));
        b->setAlpha(0);
    }
    blurView_->setTransform(gfx::AffineTransform::scale(0.8, 0.8));
    // A real blur view only changes size; the plain panel also fades in.
    if (!blurs) blurView_->setAlpha(0);
    // The view becomes visible only now, when the starting state is complete, so the finished grid
    // does not flash up before the animation.
    view()->setAlpha(1);
    std::weak_ptr<OstrelToolMenuViewController> weak = std::static_pointer_cast<OstrelToolMenuViewController>(self());
    // A damping of 0.5 lets the buttons overshoot a little before they settle.
    ui::View::animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        0.5, 0, 0.5, 0, 0,
        [weak, blurs] {
            auto me = weak.lock();
            if (!me) return;
            for (const auto& b : me->buttons_) {
                b->setTransform(gfx::AffineTransform::identity());
                b->setAlpha(1);
            }
            me->blurView_->setTransform(gfx::AffineTransform::identity());
            if (!blurs) me->blurView_->setAlpha(1);
        },
        nullptr);
}

void OstrelToolMenuViewController::viewDidDisappear(bool) {
    visible_ = false;
    // Clearing observing_ together with the registration lets the next viewDidAppear subscribe
    // again.
    core::NotificationCenter::defaultCenter().removeObserver(this);
    observing_ = false;
}

void OstrelToolMenuViewController::animateRotation(const core::Value&) { rotateWithAnimation(true); }

std::optional<bool> OstrelToolMenuViewController::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&,
                                                                                      ui::Touch& touch) {
    auto v = touch.view();
    // False for the panel and anything inside it, which leaves those touches to the buttons. A
    // touch without a view counts as outside.
    return !(v && backgroundView_ && (v == backgroundView_ || v->isDescendantOfView(backgroundView_.get())));
}

std::shared_ptr<ui::Button> OstrelToolMenuViewController::getButtonForTool(int64_t tool) const {
    if (!backgroundView_) return nullptr;
    // The cast matters as well as the tag: a subview that is no button, such as the blur view, may
    // carry the same tag and is passed over.
    for (const auto& v : backgroundView_->subviews())
        if (v->tag() == tool)
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) return b;
    return nullptr;
}

// ---- Choosing --------------------------------------------------------------------------------------

void OstrelToolMenuViewController::selectTool(const core::Value& sender) {
    auto b = sender.objectAs<ui::Button>();
    if (!b || b->tag() < 0) return;
    const long t = b->tag();
    // The ruler is a switch and not a drawing tool, so it leaves tool0 unchanged.
    if (t == kRulerTag) {
        selectRuller(sender);
        return;
    }
    if (t == OstrelToolIndexCutter)
        if (auto bar = toolbar_.lock()) bar->setResizeToolSelectedFromToolbox(true);
    auto ed = editor_.lock();
    // While an editor exists only its store is written, and nothing is stored if it has none. The
    // shared defaults serve when there is no editor.
    auto store = ed ? ed->store() : OstrelUserDefaults::sharedUserDefaults();
    if (store) store->setTool0(uint64_t(t));
    if (ed) ed->setCanvasNeedsDisplay();
    hideFromButton(sender);
}

void OstrelToolMenuViewController::selectRuller(const core::Value& sender) {
    auto b = sender.objectAs<ui::Button>();
    if (auto ed = editor_.lock()) {
        ed->setDirectionLocked(!ed->isDirectionLocked());
        // The button shows the state read back from the editor after the toggle. Without an editor
        // nothing is toggled and the menu just closes.
        if (b) b->setSelected(ed->isDirectionLocked());
    }
    hideFromButton(sender);
}

void OstrelToolMenuViewController::hideFromButton(const core::Value& sender) {
    auto b = sender.objectAs<ui::Button>();
    auto ed = editor_.lock();
    auto host = ed ? ed->editorView() : nullptr;
    if (b && host && b->superview()) {
        auto ringView = core::make<OstrelCircleView>();
        // The ring is placed in the editor's view so that it can outlast the menu. The button's
        // frame is in its superview's coordinates, so the conversion starts from there.
        ringView->setFrame(b->superview()->convertRect_toView(b->frame(), host.get()));
        ringView->setBackgroundColor(gfx::Color::clear());
        ringView->setColor(gfx::namedColor("toolmenu.ring"));
        ringView->setUserInteractionEnabled(false);
        host->addSubview(ringView);
        // Half of the 17 used in close: the ring moves two such steps in 0.125 s each, covering
        // the same distance in the same 0.25 s as the buttons.
        const gfx::Point o = burstOffset(b->tag(), columnCount(), 8.5);
        // Size and centre are taken before anything moves, and both steps are computed from them.
        // A ring 64 points wide grows to 70.4, then shrinks to 51.2, not to 0.8 of the grown size.
        const gfx::Size size = ringView->bounds().size;
        const gfx::Point centre = ringView->center();
        ui::View::animateWithDuration_animations_completion(
            0.125,
            [ringView, size, centre, o] {
                ringView->setBounds({{0, 0}, {size.width * 1.1, size.height * 1.1}});
                ringView->setAlpha(0.5);
                ringView->setCenter({centre.x + o.x, centre.y + o.y});
            },
            [ringView, size, centre, o](bool) {
                ui::View::animateWithDuration_animations_completion(
                    0.125,
                    [ringView, size, centre, o] {
                        ringView->setBounds({{0, 0}, {size.width * 0.8, size.height * 0.8}});
                        ringView->setAlpha(0);
                        ringView->setCenter({centre.x + 2 * o.x, centre.y + 2 * o.y});
                    },
                    [ringView](bool) { ringView->removeFromSuperview(); });
            });
    }
    // With an editor, hiding the menu is left to it; otherwise the controller removes its own
    // view.
    if (ed) ed->show_toolSelectorAnimated(false, true);
    else close(core::Value());
}

void OstrelToolMenuViewController::closeButtonTapped(const core::Value&) {
    if (auto ed = editor_.lock()) ed->show_toolSelectorAnimated(false, true);
    else close(core::Value());
}

void OstrelToolMenuViewController::close(const core::Value&) {
    // A second call during the fade does nothing, so the completion is not scheduled twice.
    if (closing_ || !isViewLoaded()) return;
    closing_ = true;
    // The column count is fixed here, so a turn of the device cannot change the offsets once
    // closing has begun.
    const int64_t c = columnCount();
    std::weak_ptr<OstrelToolMenuViewController> weak = std::static_pointer_cast<OstrelToolMenuViewController>(self());
    ui::View::animateWithDuration_animations_completion(
        0.25,
        [weak, c] {
            auto me = weak.lock();
            if (!me) return;
            for (const auto& b : me->buttons_) {
                if (b->tag() < 0) continue;
                const gfx::Point o = burstOffset(b->tag(), c, 17);
                b->setTransform(gfx::AffineTransform::translation(o.x, o.y).scaled(0.8, 0.8));
                b->setAlpha(0);
            }
            // The buttons and the background end in the scaled state from which viewDidAppear
            // starts. Here the background fades whether it blurs or not.
            me->blurView_->setTransform(gfx::AffineTransform::scale(0.8, 0.8));
            me->blurView_->setAlpha(0);
        },
        [weak](bool) {
            auto me = weak.lock();
            if (!me) return;
            me->view()->removeFromSuperview();
            // Called directly after the view is taken out, so that the orientation observer is
            // removed and visible_ is cleared.
            me->viewDidDisappear(true);
        });
}
