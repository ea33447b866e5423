/*
 * Shows short help overlays, alerts and feedback over a view, and decides from stored counters
 * whether a piece of help is still due. Each help key maps to one presenter object in a registry,
 * which owns the views on screen for that key and a single dismiss timer. A show call finds or
 * creates the presenter, clears the previous popup of the same family, builds a view from a named
 * layout, hands it to the presenter, constrains it and then starts its display time. Timer, tap
 * and explicit dismissal all end in the presenter removing its views. Counters and the help switch
 * live in the user defaults, while the registry and the current switch value live in one static
 * state object.
 */
#include "tutorial/BriskoHelpPopup.h"

#include <algorithm>
#include <sstream>

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "tutorial/BriskoHelpPopupLayouts.h"
#include "tutorial/HelpPictures.h"
#include "tutorial/HelpStyle.h"

namespace {

// The registry holds strong references, so a presenter outlives its views and keeps its settings
// for the next show. centeredKey and bottomKey remember which key last showed a popup in each
// screen position; replaceFamily uses them to clear the old one.
struct ClassState {
    std::map<std::string, BriskoHelpPopupRef> registry;
    std::optional<std::string> centeredKey, bottomKey;
    bool helpAvailable = true;
};

ClassState& state() {
    static ClassState s;
    return s;
}

// A device that reports no idiom counts as a phone.
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad; }

}  // namespace

gfx::Color BriskoHelpPopup::helpBlueColor() { return helpstyle::helpBlue(); }

// Help keys share this prefix with the "showHelp" and "version" entries of checkHelpAvailable, so
// those two words must not be used as help keys.
std::string BriskoHelpPopup::defaultsKey(const std::string& suffix) { return "BriskoHelpPopup." + suffix; }

BriskoHelpPopup::BriskoHelpPopup() = default;

BriskoHelpPopup::~BriskoHelpPopup() {
    if (dismissTimer_) dismissTimer_->invalidate();
}

void BriskoHelpPopup::resetForTesting() {
    // Views are taken down before the state is replaced, because dropping the presenters alone
    // would leave their views in the superviews.
    for (auto& [key, p] : state().registry) p->dismissAllHelpViewAnimated(false);
    state() = ClassState{};
}

// ---- registry -----------------------------------------------------------------------------

BriskoHelpPopupRef BriskoHelpPopup::helpPopupForKey(const std::string& key) {
    auto it = state().registry.find(key);
    return it == state().registry.end() ? nullptr : it->second;
}

// A popup already registered under the key is replaced without being dismissed; a null popup
// leaves the registry as it is.
void BriskoHelpPopup::addHelpPopup_forKey(const BriskoHelpPopupRef& popup, const std::string& key) {
    if (popup) state().registry[key] = popup;
}

BriskoHelpPopupRef BriskoHelpPopup::presenterForKey(const std::string& key) {
    auto p = helpPopupForKey(key);
    if (!p) {
        p = core::make<BriskoHelpPopup>();
        addHelpPopup_forKey(p, key);
    }
    return p;
}

void BriskoHelpPopup::dismissHelpForKey_animated(const std::string& key, bool animated) {
    if (auto p = helpPopupForKey(key)) p->dismissAllHelpViewAnimated(animated);
}

void BriskoHelpPopup::dismissAllHelpAnimated(bool animated) {
    // A copy: dismissing may run code that registers again.
    auto all = state().registry;
    for (auto& [key, p] : all) p->dismissAllHelpViewAnimated(animated);
}

// Creates the presenter when there is none, so the mode can be set before anything is shown.
// setPassThrough_ForKey, by contrast, does nothing for an unknown key.
void BriskoHelpPopup::setDismissModeForKey_withTap_displayTime(const std::string& key, bool tap, double displayTime) {
    auto p = presenterForKey(key);
    p->setDismissOnTap(tap);
    p->setDismissTimer(displayTime);
}

void BriskoHelpPopup::setPassThrough_ForKey(bool passThrough, const std::string& key) {
    if (auto p = helpPopupForKey(key)) p->setPassThrough(passThrough);
}

// ---- presenter ----------------------------------------------------------------------------

void BriskoHelpPopup::setDismissTimer(double seconds) {
    // A presenter has one timer for all its views, so a new time replaces the running one. Zero or
    // a negative time just cancels it.
    if (dismissTimer_) dismissTimer_->invalidate();
    dismissTimer_.reset();
    if (seconds <= 0) return;
    // The callback holds a weak pointer so that a pending timer does not keep the presenter alive.
    std::weak_ptr<BriskoHelpPopup> weak = std::static_pointer_cast<BriskoHelpPopup>(shared_from_this());
    dismissTimer_ = core::RunLoop::main().scheduleTimer(seconds, false, [weak](core::Timer& t) {
        if (auto self = weak.lock()) self->dismissTimerSelector(t);
    });
}

void BriskoHelpPopup::dismissTimerSelector(core::Timer&) { dismissAllHelpViewAnimated(true); }

void BriskoHelpPopup::fadeOutAllHelpViews(double seconds) {
    // Works on a snapshot: a view adopted while the fade runs is neither faded nor removed by it.
    // The faded views stay in helpViews_ until the completion, so setPassThrough still reaches
    // them meanwhile.
    auto views = helpViews_;
    // Starts the fade from full opacity, even when a view was still fading in.
    for (const auto& v : views) v->setAlpha(1);
    std::weak_ptr<BriskoHelpPopup> weak = std::static_pointer_cast<BriskoHelpPopup>(shared_from_this());
    ui::View::animateWithDuration_animations_completion(
        seconds,
        [views] {
            for (const auto& v : views) v->setAlpha(0);
        },
        [weak, views](bool) {
            // The presenter may be gone by now, for example after a reset. The views are still
            // taken off the screen, since the closure owns them itself.
            auto self = weak.lock();
            for (const auto& v : views) {
                v->removeFromSuperview();
                if (self) std::erase(self->helpViews_, v);
            }
        });
}

void BriskoHelpPopup::dismissAllHelpViewAnimated(bool animated) {
    if (animated) {
        fadeOutAllHelpViews(fadeOutTime_);
    } else {
        // The list is emptied before the views are removed, so code that runs during removal finds
        // the presenter without views.
        auto views = std::move(helpViews_);
        helpViews_.clear();
        for (const auto& v : views) v->removeFromSuperview();
    }
    if (dismissTimer_) dismissTimer_->invalidate();
    dismissTimer_.reset();
}

// Affects only the views held at this moment; a control adopted later keeps its own setting.
void BriskoHelpPopup::setPassThrough(bool passThrough) {
    for (const auto& v : helpViews_)
        if (auto c = std::dynamic_pointer_cast<BriskoHelpPopupControl>(v)) c->setPassThrough(passThrough);
}

// The tap fade takes a fixed 0.2 s and does not use fadeOutTime_, which belongs to timed and
// explicit dismissal.
void BriskoHelpPopup::briskoHelpPopupControlWasTouched(BriskoHelpPopupControl&) {
    if (dismissOnTap_) fadeOutAllHelpViews(0.2);
}

// Makes the presenter the control's delegate, for touches, and an owner of the view. Call it after
// replaceFamily: with a repeated key, that call would otherwise remove the new view along with the
// old.
void BriskoHelpPopup::adopt(const BriskoHelpPopupControlRef& control) {
    control->setDelegate(std::static_pointer_cast<BriskoHelpPopup>(shared_from_this()));
    helpViews_.push_back(control);
}

void BriskoHelpPopup::fadeIn(const ui::ViewRef& v) {
    v->setAlpha(0);
    ui::View::animateWithDuration_animations(0.2, [v] { v->setAlpha(1); });
}

// ---- overlays -----------------------------------------------------------------------------

std::string BriskoHelpPopup::overlayLayoutName(int64_t style, bool subtext, bool action) {
    // Style 0 with a subtext and no action gives "BriskoHelpPopupOverlayBlueSubtext"; other styles
    // add no colour word. The result has to match a registered layout name exactly.
    std::string name = "BriskoHelpPopupOverlay";
    if (style == 0) name += "Blue";
    if (subtext) name += "Subtext";
    if (action) name += "Action";
    return name;
}

BriskoHelpPopupOverlayViewRef BriskoHelpPopup::createOverlayViewWithTitle_subtext_icon_style_actionHandler(
    const std::string& title, const std::string& subtext, const gfx::ImageRef& icon, int64_t style,
    ActionHandler handler) {
    registerHelpPopupLayouts();
    // The handler is tested here, before it is moved into the overlay below, because its presence
    // selects a layout with an action button.
    std::string name = overlayLayoutName(style, !subtext.empty(), bool(handler));
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(name, nullptr);
    auto overlay = objects.empty() ? nullptr : std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(objects.front());
    if (!overlay) {
        core::log("BriskoHelpPopup: no overlay layout %s", name.c_str());
        return nullptr;
    }
    if (overlay->titleLabel()) overlay->titleLabel()->setText(title);
    if (overlay->subtextLabel()) overlay->subtextLabel()->setText(subtext);
    if (icon) {
        if (overlay->iconImage()) overlay->iconImage()->setImage(icon);
    } else {
        if (overlay->iconImage()) overlay->iconImage()->setImage(nullptr);
        // Without an icon the image column is set to a width of 20, whatever width the layout gave
        // it.
        if (overlay->iconWidthConstraint()) overlay->iconWidthConstraint()->setConstant(20);
    }
    if (handler && overlay->actionButton1()) {
        // The icon set's image when it has one, else the help screens' own drawing.
        auto image = gfx::Image::named("icon.help");
        if (!image) image = helpPictureNamed("icon.help");
        overlay->actionButton1()->setImage_forState(image, ui::ControlStateNormal);
        overlay->actionButton1()->setImage_forState(image, ui::ControlStateHighlighted);
        overlay->actionButton1()->imageView()->setContentMode(ui::ViewContentMode::Center);
        overlay->actionBlock1 = std::move(handler);
    }
    // The texts and icon were set after the layout was built, so a size worked out earlier would
    // no longer fit them.
    overlay->invalidateIntrinsicContentSize();
    return overlay;
}

namespace {

// Takes the family's last overlay away at once and makes the key the family's.
void replaceFamily(std::optional<std::string>& familyKey, const std::string& key) {
    if (familyKey) {
        if (auto old = BriskoHelpPopup::helpPopupForKey(*familyKey)) old->dismissAllHelpViewAnimated(false);
        familyKey.reset();
    }
    familyKey = key;
}

// A positive time waits and then fades for 0.3 s, so 1.0 gives about 1.3 s on screen. Zero starts
// the fade at once, and a negative time starts neither, leaving the popup until something else
// dismisses it.
void startDisplayTime(BriskoHelpPopup& p, double displayTime) {
    p.setFadeOutTime(0.3);
    if (displayTime > 0)
        p.setDismissTimer(displayTime);
    else if (displayTime == 0)
        p.fadeOutAllHelpViews(0.3);
}

}  // namespace

void BriskoHelpPopup::showCenteredOverlayForKey_withStyle_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
    const std::string& key, int64_t style, const ui::ViewRef& view, const std::string& title,
    const std::string& subtext, const gfx::ImageRef& icon, double displayTime, ActionHandler handler) {
    if (!view) return;
    auto p = presenterForKey(key);
    replaceFamily(state().centeredKey, key);
    auto overlay = createOverlayViewWithTitle_subtext_icon_style_actionHandler(title, subtext, icon, style,
                                                                             std::move(handler));
    if (!overlay) return;
    p->adopt(overlay);
    // The overlay must be in the view before the constraints are activated, since anchors can only
    // be tied together within one view hierarchy.
    view->addSubview(overlay);
    // A phone view 390 wide allows an overlay of up to 370, a pad view 1024 wide one of up to 774.
    // The maximum width is a number fixed at this moment, while the width constraint follows the
    // view when it resizes.
    double inset = isPhone() ? 20 : 250;
    overlay->setMaximumWidth(std::max(0.0, view->bounds().size.width - inset));
    // Otherwise the constraints generated from the overlay's frame would conflict with the ones
    // below.
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        overlay->heightAnchor().constraintGreaterThanOrEqualToConstant(50),
        overlay->widthAnchor().constraintLessThanOrEqualToAnchor_constant(view->widthAnchor(), -inset),
        overlay->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
        overlay->topAnchor().constraintEqualToAnchor_constant(view->topAnchor(), 80),
    });
    view->layoutIfNeeded();
    startDisplayTime(*p, displayTime);
}

void BriskoHelpPopup::
    showAlertForKey_withStyle_inView_withTitle_icon_withDisplayTime_actionTitle1_actionHandler1_actionTitle2_actionHandler2(
        const std::string& key, int64_t style, const ui::ViewRef& view, const std::string& title,
        const gfx::ImageRef& icon, double displayTime, const std::string& actionTitle1, ActionHandler handler1,
        const std::string& actionTitle2, ActionHandler handler2) {
    if (!view) return;
    registerHelpPopupLayouts();
    auto p = presenterForKey(key);
    // Alerts and centered overlays share one family, so showing either takes the other away.
    replaceFamily(state().centeredKey, key);
    std::string name = style == 0 ? "BriskoHelpPopupAlertBlue" : "BriskoHelpPopupAlert";
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(name, nullptr);
    auto alert = objects.empty() ? nullptr : std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(objects.front());
    if (!alert) {
        core::log("BriskoHelpPopup: no alert layout %s", name.c_str());
        return;
    }
    if (alert->titleLabel()) alert->titleLabel()->setText(title);
    if (alert->iconImage()) alert->iconImage()->setImage(icon);
    if (!icon && alert->iconWidthConstraint()) alert->iconWidthConstraint()->setConstant(20);
    // A button without a handler stays out of the way.
    if (auto b = alert->actionButton1()) {
        b->setHidden(!handler1);
        if (handler1) {
            b->setTitle_forState(actionTitle1, ui::ControlStateNormal);
            alert->actionBlock1 = std::move(handler1);
        }
    }
    if (auto b = alert->actionButton2()) {
        b->setHidden(!handler2);
        if (handler2) {
            b->setTitle_forState(actionTitle2, ui::ControlStateNormal);
            alert->actionBlock2 = std::move(handler2);
        }
    }
    p->adopt(alert);
    view->addSubview(alert);
    bool phone = isPhone();
    // On a pad the limit is a flat 500, independent of the view's width, unlike the centered
    // overlay.
    alert->setMaximumWidth(phone ? std::max(0.0, view->bounds().size.width - 20) : 500);
    alert->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        alert->heightAnchor().constraintGreaterThanOrEqualToConstant(50),
        phone ? alert->widthAnchor().constraintLessThanOrEqualToAnchor_constant(view->widthAnchor(), -20)
              : alert->widthAnchor().constraintLessThanOrEqualToConstant(500),
        alert->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
        alert->topAnchor().constraintEqualToAnchor_constant(view->topAnchor(), 80),
    });
    // Laying out from the parent also settles the view's own frame, on which the alert's position
    // depends.
    if (auto parent = view->superview())
        parent->layoutIfNeeded();
    else
        view->layoutIfNeeded();
    startDisplayTime(*p, displayTime);
}

void BriskoHelpPopup::showBottomCenteredBlurredBackgroundOverlayForKey_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
    const std::string& key, const ui::ViewRef& view, const std::string& title, const std::string& subtext,
    const gfx::ImageRef& icon, double displayTime, ActionHandler handler) {
    if (!view) return;
    auto p = presenterForKey(key);
    // The bottom position has its own family, so a bottom overlay and a centered one can be on
    // screen together.
    replaceFamily(state().bottomKey, key);
    auto overlay = createOverlayViewWithTitle_subtext_icon_style_actionHandler(title, subtext, icon, 1,
                                                                             std::move(handler));
    if (!overlay) return;
    p->adopt(overlay);
    view->addSubview(overlay);
    bool phone = isPhone();
    overlay->setMaximumWidth(std::max(0.0, view->bounds().size.width - 20));
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The last constraint is written from the view's side: view bottom = overlay bottom + 80,
    // which puts the overlay's lower edge at 720 in a view 800 high. On a pad no width constraint
    // is added and only the maximum width limits it.
    std::vector<ui::LayoutConstraintRef> cs = {
        overlay->heightAnchor().constraintGreaterThanOrEqualToConstant(50),
        overlay->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
        view->bottomAnchor().constraintEqualToAnchor_constant(overlay->bottomAnchor(), 80),
    };
    if (phone) cs.push_back(overlay->widthAnchor().constraintLessThanOrEqualToAnchor_constant(view->widthAnchor(), -20));
    ui::LayoutConstraint::activateConstraints(cs);
    view->layoutIfNeeded();
    startDisplayTime(*p, displayTime);
}

std::shared_ptr<BriskoHelpPopupPresenter> BriskoHelpPopup::presenter() { return OstrelServices::current()->feedback(); }

void BriskoHelpPopup::setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter) {
    OstrelServices::current()->setFeedback(std::move(presenter));
}

void BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                                 const std::string& title,
                                                                                 const std::string& subtext,
                                                                                 const gfx::ImageRef& icon,
                                                                                 double displayTime) {
    // The work goes to whichever presenter the services hold, so one must be installed before
    // feedback is shown.
    presenter()->showFeedback(view, title, subtext, icon, displayTime);
}

void BriskoHelpPopup::showFeedbackInView_withTitle_subtext_andIcon(const ui::ViewRef& view, const std::string& title,
                                                                 const std::string& subtext,
                                                                 const gfx::ImageRef& icon) {
    showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(view, title, subtext, icon, 0.3);
}

// ---- counting -----------------------------------------------------------------------------

bool BriskoHelpPopup::helpAvailable() { return state().helpAvailable; }

bool BriskoHelpPopup::showHelpForKey_withMaxCount_completion(const std::string& key, int64_t maxCount,
                                                             const std::function<void(int64_t)>& completion) {
    return showNewHelp_forKey_withMaxCount_completion(false, key, maxCount, completion);
}

// Unless forced, switched-off help returns before the counter or the presenter is touched. With
// maxCount 3 and a stored count of 2, help is due, 3 is stored and the completion receives 3; the
// next call finds 3 < 3 false. A negative maxCount sets no limit, checks for the disabled mark
// instead and leaves the stored count alone.
bool BriskoHelpPopup::showNewHelp_forKey_withMaxCount_completion(bool force, const std::string& key, int64_t maxCount,
                                                                 const std::function<void(int64_t)>& completion) {
    if (!state().helpAvailable && !force) return false;
    auto& defaults = OstrelServices::current()->defaults();
    int64_t count = defaults.integerForKey(defaultsKey(key));
    bool due = (maxCount < 0 && count != kDisabledCount) || count < maxCount;
    // The count is saved before the completion runs, so a nested request for the same key already
    // sees this showing.
    if (due && maxCount > 0) {
        defaults.setInteger(defaultsKey(key), count + 1);
        defaults.synchronize();
    }
    if (due && completion) completion(maxCount > 0 ? count + 1 : count);
    // Runs after the completion and also when help is not due. The 10 s timer therefore replaces
    // any display time the completion gave a popup under the same key.
    setDismissModeForKey_withTap_displayTime(key, true, 10);
    return due;
}

void BriskoHelpPopup::disableHelpForKey(const std::string& key) {
    OstrelServices::current()->defaults().setInteger(defaultsKey(key), kDisabledCount);
    OstrelServices::current()->defaults().synchronize();
}

// Writes zero, which also forgets earlier showings: the help can appear its full number of times
// again.
void BriskoHelpPopup::enableHelpForKey(const std::string& key) {
    OstrelServices::current()->defaults().setInteger(defaultsKey(key), 0);
    OstrelServices::current()->defaults().synchronize();
}

int64_t BriskoHelpPopup::helpKeydisplayCount(const std::string& key) {
    return OstrelServices::current()->defaults().integerForKey(defaultsKey(key));
}

bool BriskoHelpPopup::helpKeyIsDisabled(const std::string& key) { return helpKeydisplayCount(key) == kDisabledCount; }

namespace {
// "1.2b" gives 1 and 2, and "1..2" gives 1, 0 and 2. Empty text gives no parts.
std::vector<int64_t> versionParts(const std::string& text) {
    std::vector<int64_t> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '.')) {
        // The integer value of the part's leading digits; anything else counts as 0.
        int64_t v = 0;
        for (char c : part) {
            if (c < '0' || c > '9') break;
            // The bound leaves room for one more digit: at or below it, v * 10 + 9 still fits in
            // 64 bits.
            if (v > (INT64_MAX - 9) / 10) break;  // a part too long for 64 bits stops growing
            v = v * 10 + (c - '0');
        }
        parts.push_back(v);
    }
    return parts;
}
}  // namespace

// Compares part by part as numbers, so "1.10" is newer than "1.9". The shorter version is filled
// up with zeros, which makes "2" and "2.0" equal. Returns -1, 0 or 1.
int BriskoHelpPopup::compareVersion_toVersion(const std::string& a, const std::string& b) {
    auto pa = versionParts(a), pb = versionParts(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        int64_t x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

// Sets the switch that showNewHelp_forKey_withMaxCount_completion reads; until this runs, help
// counts as available.
void BriskoHelpPopup::checkHelpAvailable() {
    auto& defaults = OstrelServices::current()->defaults();
    const std::string showKey = defaultsKey("showHelp"), versionKey = defaultsKey("version");
    if (!defaults.objectForKey(showKey).isNull()) {
        // A help version newer than the stored one turns help off and records both values. The
        // next check then finds equal versions and reads back the stored false.
        if (compareVersion_toVersion(kHelpVersion, defaults.stringForKey(versionKey)) > 0) {
            state().helpAvailable = false;
            defaults.setBool(showKey, false);
            defaults.setString(versionKey, kHelpVersion);
        } else {
            state().helpAvailable = defaults.boolForKey(showKey);
        }
    } else {
        // Nothing was recorded yet. Help is switched on only if no session count exists either, so
        // an installation that has already counted sessions starts with help off.
        bool available = defaults.objectForKey("sessionCount").isNull();
        state().helpAvailable = available;
        defaults.setBool(showKey, available);
        defaults.setString(versionKey, kHelpVersion);
    }
    defaults.synchronize();
}

// ---- the presenter the app installs -------------------------------------------------------

void BriskoHelpPopupFeedbackPresenter::showFeedback(const ui::ViewRef& view, const std::string& title,
                                                    const std::string& subtext, const gfx::ImageRef& icon,
                                                    double displayTime) {
    // One fixed key serves all feedback from this presenter, so a new message removes the previous
    // one at once. The null handler selects a layout without an action button.
    BriskoHelpPopup::showCenteredOverlayForKey_withStyle_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        BriskoHelpPopup::kCenteredKey, 1, view, title, subtext, icon, displayTime, nullptr);
}

// Takes the presenter as an argument instead of going through BriskoHelpPopup::presenter, so the
// caller decides who shows the message.
void showLayersInvalidActionFeedback(BriskoHelpPopupPresenter& presenter, const ui::ViewRef& panelSuperview) {
    presenter.showFeedback(panelSuperview, core::localizedString("Invalid Action"),
                           core::localizedString("The destination layer is hidden or empty."), nullptr, 1.0);
}
