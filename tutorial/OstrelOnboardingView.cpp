/*
 * Shows a full-size overlay of onboarding pages on a host view and lets the user swipe between
 * them. Preparing checks the limits, instantiates the layout, sorts its views into previous,
 * current and next page, and attaches the overlay with its background still transparent. Showing
 * animates it in and stores the completion, which hiding or dismissing later takes out and calls.
 * A swipe moves the three pages together, then settles on one and renews the neighbours from the
 * page list. The process-wide state allows one overlay at a time, and it is occupied from
 * preparation on, before anything is shown.
 */
#include "tutorial/OstrelOnboardingView.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "services/OstrelServices.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "tutorial/OnboardingLayouts.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

// The strong reference in displayed keeps the overlay alive and blocks further ones until it is
// cleared. The shown keys last for one run; the count across runs is in the user defaults.
struct OverlayState {
    OstrelOnboardingViewRef displayed;
    std::vector<std::string> shownKeys;
    bool disabled = false;
};

OverlayState& state() {
    static OverlayState s;
    return s;
}

// Any idiom other than Pad counts as a phone.
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad; }

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

// These names are how the layouts' buttons and the pan recognizer reach the methods, so they must
// match the strings used there.
void OstrelOnboardingView::registerMethods(core::Methods<OstrelOnboardingView>& m) {
    m.add("hide:", &OstrelOnboardingView::hide);
    m.add("panGestureRecognized:", &OstrelOnboardingView::panGestureRecognized);
}

OstrelOnboardingView::OstrelOnboardingView() = default;
OstrelOnboardingView::~OstrelOnboardingView() = default;

// ---- class state --------------------------------------------------------------------------

bool OstrelOnboardingView::isDisplayed() { return state().displayed != nullptr; }
OstrelOnboardingViewRef OstrelOnboardingView::displayed() { return state().displayed; }
void OstrelOnboardingView::setDisable(bool disable) { state().disabled = disable; }
bool OstrelOnboardingView::isDisabled() { return state().disabled; }
const std::vector<std::string>& OstrelOnboardingView::shownKeys() { return state().shownKeys; }

void OstrelOnboardingView::resetForTesting() {
    if (auto d = state().displayed) d->removeFromScreen();
    state() = OverlayState{};
}

// Looks only at the visible overlay and the keys of this run. The off switch and the stored count
// are applied in prepareWithClass.
bool OstrelOnboardingView::canDisplayType_forClass(const std::string& type, const std::string& className) {
    if (isDisplayed()) return false;
    return !contains(state().shownKeys, className + "-" + type);
}

// The distance between the centres of neighbouring pages. A phone overlay 390 wide gives 590, a
// pad overlay 820 wide gives 820. It depends on the bounds, so the frame must be set first.
double OstrelOnboardingView::shift() const { return bounds().size.width + (isPhone() ? 200 : 0); }

// ---- prepare ------------------------------------------------------------------------------

OstrelOnboardingViewRef OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(
    const ui::ViewRef& host, const std::string& type, int64_t firstPage, bool contextual) {
    // The layouts have to be registered before prepareWithClass looks one up by its key.
    registerOnboardingLayouts();
    return prepareWithClass("OstrelOnboardingView", [] { return core::make<OstrelOnboardingView>(); }, host, type,
                            firstPage, contextual);
}

void OstrelOnboardingView::placePage(const ui::ViewRef& page, double centerX, double overlayHeight) {
    if (!page) return;
    double h = page->bounds().size.height;
    // Pages have their anchor at the top middle, so the centre's y is the top edge. A page 430
    // high in an overlay of 800 gets y = 185 and reaches down to 615.
    page->setCenter(gfx::Point(centerX, (overlayHeight - h) / 2));
}

OstrelOnboardingViewRef OstrelOnboardingView::prepareWithClass(const std::string& className, const Factory& make,
                                                               const ui::ViewRef& host, const std::string& type,
                                                               int64_t F, bool contextual) {
    auto& s = state();
    if (!host || s.displayed || s.disabled) return nullptr;
    std::string key = className + "-" + type;
    // A contextual request skips both limits and leaves the counters as they are.
    if (!contextual) {
        if (contains(s.shownKeys, key)) return nullptr;
        // Recorded before the stored count is read, so a type that has reached its limit is also
        // refused early for the rest of the run.
        s.shownKeys.push_back(key);
        auto& defaults = OstrelServices::current()->defaults();
        int64_t count = defaults.integerForKey(key);
        // The stored count goes from 0 to 3 over three preparations; the fourth is refused. It is
        // the preparation that counts, not the animation in showOnBoarding_completion.
        if (count >= 3) return nullptr;
        defaults.setInteger(key, count + 1);
        defaults.synchronize();
    }

    auto overlay = make();
    overlay->key_ = key;
    // A missing layout yields no pages (logged by the registry).
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(key, overlay);
    const bool tall = host->bounds().size.height > 480;
    ui::ViewRef previous, current, next, background, compact;
    int64_t i = 0;
    for (const auto& object : objects) {
        // This hook gets each object of the layout, including those that are not views, before the
        // object is given a place.
        overlay->subviewLoaded(object);
        auto x = std::dynamic_pointer_cast<ui::View>(object);
        if (!x) continue;
        // F is the index of the page to start on. With F = 1 and the pages A, B, C, the first pass
        // makes A previous and raises i to 1, then B becomes current and C next. With F = 0 the
        // index stays 0 and A is current at once.
        if (i == F) {
            if (!current)
                current = x;
            else if (!next)
                next = x;
        } else if (i < F) {
            // Overwritten until i reaches F, so the view just before the starting page remains.
            previous = x;
            ++i;
        }
        // Moves the anchor to the top middle for each view, including pages that come in later;
        // placePage and the paging code rely on it when they set a centre.
        x->layer()->setAnchorPoint(gfx::Point(0.5, 0));
        x->setClipsToBounds(false);
        localizeViewTree(*x);
        long tag = x->tag();
        // A host taller than 480 uses the view tagged -1 as background, a lower one the view
        // tagged -2 as compact page, so at most one of the two is set.
        if ((tall && tag == -1) || (!tall && tag == -2)) {
            (tall ? background : compact) = x;
            // The special view may just have taken a page's place; clearing it lets the next view
            // in the layout fill that place.
            if (current == x) current.reset();
            if (next == x) next.reset();
        }
    }
    // The compact page stands in for the first page, which is current for F = 0 and previous for F
    // = 1. For a larger F the first page is not among the three.
    if (compact) {
        if (F == 0)
            current = compact;
        else if (F == 1)
            previous = compact;
    }

    overlay->setClipsToBounds(false);
    // The frame comes before the next lines, because the width, the height and the shift are read
    // from the bounds.
    overlay->setFrame(host->bounds());
    const double W = overlay->bounds().size.width, Hh = overlay->bounds().size.height;
    const double shift = overlay->shift();
    overlay->placePage(previous, W / 2 - shift, Hh);
    overlay->placePage(current, W / 2, Hh);
    overlay->placePage(next, W / 2 + shift, Hh);

    ui::ViewRef back = background;
    if (!back) {
        back = core::make<ui::View>();
        back->setBackgroundColor(gfx::Color::black());
    }
    // The loop gave a background from the layout the top-middle anchor; it gets its centre anchor
    // back before the frame is set.
    back->layer()->setAnchorPoint(gfx::Point(0.5, 0.5));
    back->setFrame(overlay->bounds());
    back->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added first so that it lies below the pages, and before the constraints, which need both
    // views in one hierarchy.
    overlay->addSubview(back);
    ui::LayoutConstraint::activateConstraints({
        back->leadingAnchor().constraintEqualToAnchor(overlay->leadingAnchor()),
        back->trailingAnchor().constraintEqualToAnchor(overlay->trailingAnchor()),
        back->topAnchor().constraintEqualToAnchor(overlay->topAnchor()),
        back->bottomAnchor().constraintEqualToAnchor(overlay->bottomAnchor()),
    });
    if (previous) overlay->addSubview(previous);
    if (current) overlay->addSubview(current);
    if (next) overlay->addSubview(next);
    // With a single page there is nothing to swipe to, so no recognizer is attached.
    if (previous || next) {
        auto pan = core::make<ui::PanGestureRecognizer>();
        pan->addTarget_action(overlay, "panGestureRecognized:");
        overlay->addGestureRecognizer(pan);
    }
    // The starting point of the entrance: a transparent background and the current page one shift
    // to the right. Using the transform leaves the page's centre at W / 2, where the swiping code
    // expects it.
    back->setAlpha(0);
    if (current) current->setTransform(gfx::AffineTransform::translation(shift, 0));

    // The page list holds the views tagged 0 in layout order; paging finds later neighbours in it
    // by index.
    overlay->views_.clear();
    for (const auto& object : objects)
        if (auto v = std::dynamic_pointer_cast<ui::View>(object); v && v->tag() == 0) overlay->views_.push_back(v);
    // The compact page also takes the first page's place in the list, so that paging back to the
    // start finds it.
    if (compact) {
        if (overlay->views_.empty())
            overlay->views_.push_back(compact);
        else
            overlay->views_.front() = compact;
    }
    overlay->backgroundView_ = back;
    // A background from the layout covers the host completely, while the plain black one lets it
    // show through at 0.7.
    overlay->backgroundAlpha_ = background ? 1.0 : 0.7;
    overlay->previousView_ = previous;
    overlay->currentView_ = current;
    // With four pages and F = 3 the size equals F + 1: the starting page is the last and has no
    // next one.
    overlay->nextView_ = (int64_t(overlay->views_.size()) == F + 1) ? nullptr : next;
    // The hook runs when the pages and the background are in place but before the overlay joins
    // the host.
    overlay->loaded();

    // The overlay needs its superview first, since the bars in the visual format stand for the
    // superview's edges.
    host->addSubview(overlay);
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> named = {{"view", overlay}};
    auto cs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[view]|", 0, {}, named);
    auto vs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[view]|", 0, {}, named);
    cs.insert(cs.end(), vs.begin(), vs.end());
    ui::LayoutConstraint::activateConstraints(cs);
    // From here on other preparations are refused until hide or dismissCurrent clears this
    // reference.
    s.displayed = overlay;
    localizeViewTree(*overlay);
    return overlay;
}

// ---- show, hide, dismiss ------------------------------------------------------------------

bool OstrelOnboardingView::showOnBoarding_completion(const OstrelOnboardingViewRef& overlay, Completion completion) {
    if (overlay && !state().disabled) {
        // Kept until the overlay goes: hide passes true to it, dismissCurrent false.
        overlay->completion_ = std::move(completion);
        auto back = overlay->backgroundView_;
        auto current = overlay->currentView_;
        double alpha = overlay->backgroundAlpha_;
        // Undoes the starting state set in prepareWithClass: the background fades to its alpha and
        // the page slides in from the right.
        ui::View::animateWithDuration_animations(0.6, [back, current, alpha] {
            if (back) back->setAlpha(alpha);
            if (current) current->setTransform(gfx::AffineTransform());
        });
        return true;
    }
    // Without an overlay, or when switched off, the caller still gets its answer, at once and with
    // false.
    if (completion) completion(false);
    return false;
}

bool OstrelOnboardingView::showOnBoardingOnView_type_firstPage_completion_contextual(const ui::ViewRef& host,
                                                                                     const std::string& type,
                                                                                     int64_t firstPage,
                                                                                     Completion completion,
                                                                                     bool contextual) {
    auto overlay = prepareOnBoardingForView_type_firstPage_contextual(host, type, firstPage, contextual);
    return showOnBoarding_completion(overlay, std::move(completion));
}

void OstrelOnboardingView::hide(const core::Value& sender) {
    auto self = std::static_pointer_cast<OstrelOnboardingView>(shared_from_this());
    // Holding self keeps the overlay alive until the animation or timer ends, even when the state
    // no longer refers to it.
    auto finish = [self](bool) {
        // Cleared before the completion runs, so the completion can already prepare another
        // overlay. The comparison spares an overlay that has been displayed since.
        if (state().displayed == self) state().displayed.reset();
        auto completion = std::move(self->completion_);
        // A moved-from function has an unspecified content, so it is emptied explicitly. A second
        // hide, or a dismissCurrent in between, then leaves the completion called only once.
        self->completion_ = nullptr;
        if (completion) completion(true);
        self->removeFromScreen();
    };
    if (sender.isNull()) {
        // Nothing moves; the overlay goes when the 0.6 s would have ended.
        core::RunLoop::main().scheduleTimer(0.6, false, [finish](core::Timer&) { finish(true); });
        return;
    }
    double s = shift();
    auto back = backgroundView_;
    auto current = currentView_;
    // The page leaves to the left, the side opposite to the one it came in from.
    ui::View::animateWithDuration_animations_completion(
        0.6,
        [back, current, s] {
            if (back) back->setAlpha(0);
            if (current) current->setTransform(gfx::AffineTransform::translation(-s, 0));
        },
        finish);
}

// Removes the overlay without animation and reports false. As in hide, the state and the stored
// completion are cleared before the completion is called.
void OstrelOnboardingView::dismissCurrent() {
    auto d = state().displayed;
    if (!d) return;
    state().displayed.reset();
    auto completion = std::move(d->completion_);
    d->completion_ = nullptr;
    if (completion) completion(false);
    d->removeFromScreen();
}

void OstrelOnboardingView::removeFromScreen() {
    // The overlay may go in the middle of a page change, while its window still ignores touches;
    // they are turned on again before it leaves the hierarchy.
    setWindowInteraction(true);
    removeFromSuperview();
}

// Remembers the window it disabled, because window() may give another result or none by the time
// touches are enabled again. The reference is weak, so the overlay does not keep the window alive.
void OstrelOnboardingView::setWindowInteraction(bool enabled) {
    if (enabled) {
        if (auto w = disabledWindow_.lock()) w->setUserInteractionEnabled(true);
        disabledWindow_.reset();
        return;
    }
    if (auto w = window()) {
        w->setUserInteractionEnabled(false);
        disabledWindow_ = w;
    }
}

// ---- swiping and paging -------------------------------------------------------------------

void OstrelOnboardingView::panGestureRecognized(const core::Value& recognizer) {
    if (auto pan = recognizer.objectAs<ui::PanGestureRecognizer>()) handlePan(*pan);
}

void OstrelOnboardingView::handlePan(ui::PanGestureRecognizer& pan) {
    auto st = pan.state();
    if (st == ui::GestureRecognizerState::Possible || st == ui::GestureRecognizerState::Failed) return;
    double dx = pan.translationInView(this).x;
    for (const auto& page : {previousView_, currentView_, nextView_})
        if (page) page->setCenter(gfx::Point(page->center().x + dx, page->center().y));
    // Resetting the translation makes each call deliver only the new movement. Without it,
    // readings of 10 and then 25 would move the pages by 35 instead of 25.
    pan.setTranslation_inView(gfx::Point(0, 0), this);
    // The pages follow the finger until the gesture ends or is cancelled; only then is the page to
    // settle on chosen.
    if (st != ui::GestureRecognizerState::Ended && st != ui::GestureRecognizerState::Cancelled) return;
    if (!currentView_) return;
    switch (swipeTarget(currentView_->center().x, pan.velocityInView(this).x, bounds().size.width)) {
        // Without a neighbour on that side the current page slides back to the middle.
        case SwipeTarget::Next: animateToView(nextView_ ? nextView_ : currentView_); break;
        case SwipeTarget::Previous: animateToView(previousView_ ? previousView_ : currentView_); break;
        case SwipeTarget::Current: animateToView(currentView_); break;
    }
}

// Adds the velocity to the page's centre, which predicts where it would be a second later. With a
// width of 390 and the centre at 195, a velocity of -200 gives -5 and means next, -150 gives 45
// and stays, and 200 gives 395 and means previous. The exact edges 0 and w stay as well.
OstrelOnboardingView::SwipeTarget OstrelOnboardingView::swipeTarget(double c, double v, double w) {
    if (c + v < 0) return SwipeTarget::Next;
    if (c + v > w) return SwipeTarget::Previous;
    return SwipeTarget::Current;
}

void OstrelOnboardingView::animateToView(const ui::ViewRef& P) {
    if (!P || !currentView_) return;
    for (const auto& page : {previousView_, currentView_, nextView_})
        if (page) localizeViewTree(*page);
    const double W = bounds().size.width, Hh = bounds().size.height, s = shift();
    const bool toPrevious = P == previousView_, toNext = P == nextView_;
    // The x where the current page ends up. With W = 390 and s = 590, going to the next page puts
    // it at -395, so the next page, one shift further right, lands at 195.
    double e = toPrevious ? W / 2 + s : toNext ? W / 2 - s : W / 2;
    // The direction of travel, -1 to the left and 1 to the right. The bounce first overshoots that
    // way: moving left gives -10, 5, -2 and 0.
    double g = e < currentView_->center().x ? -1 : 1;

    // The bounce of the page that comes in.
    const double steps[] = {10 * g, -5 * g, 2 * g, 0};
    // The function holds a pointer to itself so that each step can start the following one from
    // its completion.
    auto chain = std::make_shared<std::function<void(size_t)>>();
    *chain = [P, steps, chain](size_t k) {
        // The four steps have the indices 0 to 3; the call with 4 ends the chain. After a delay of
        // 0.125 s they take 0.125 s each, so the bounce begins halfway through the slide of 0.25
        // s.
        if (k >= 4) return;
        double tx = steps[k];
        ui::View::animateWithDuration_delay_options_animations_completion(
            0.125, k == 0 ? 0.125 : 0, ui::ViewAnimationOptionAllowUserInteraction,
            [P, tx] { P->setTransform(tx == 0 ? gfx::AffineTransform() : gfx::AffineTransform::translation(tx, 0)); },
            [chain, k](bool) {
                (*chain)(k + 1);
                if (k + 1 >= 4) *chain = nullptr;  // break the cycle once done
            });
    };
    (*chain)(0);

    // Touches are off during the slide, since a new swipe would move the three pages before the
    // completion below has given them their new roles.
    setWindowInteraction(false);
    auto self = std::static_pointer_cast<OstrelOnboardingView>(shared_from_this());
    const double h = P->bounds().size.height;
    auto prev = previousView_, cur = currentView_, nxt = nextView_;
    ui::View::animateWithDuration_animations_completion(
        0.25,
        [prev, cur, nxt, e, s, Hh, h] {
            // The three pages share the y that centres P, so neighbours of another height are
            // aligned by their top edges.
            double y = (Hh - h) / 2;
            if (prev) prev->setCenter(gfx::Point(e - s, y));
            if (cur) cur->setCenter(gfx::Point(e, y));
            if (nxt) nxt->setCenter(gfx::Point(e + s, y));
        },
        [self, P, toPrevious, toNext, s](bool) {
            auto& views = self->views_;
            auto it = std::find(views.begin(), views.end(), P);
            // A page that is not among the pages (a compact page replaced, a background)
            // gets no neighbours rather than a lookup outside the list.
            const bool found = it != views.end();
            const size_t i = found ? size_t(it - views.begin()) : 0;
            // The pages change roles. Going from B to C in A, B, C, D removes A, makes B previous
            // and C current, and brings in D as next. When P was already current neither branch
            // runs and the neighbours stay.
            if (toPrevious) {
                if (self->nextView_) self->nextView_->removeFromSuperview();
                self->nextView_ = self->currentView_;
                self->currentView_ = P;
                // The hook sees the new current page, but previousView_ still refers to that same
                // page until the next line.
                self->currentViewDidChange();
                // The test i >= 1 keeps the unsigned index from wrapping around at the first page.
                self->previousView_ = (found && i >= 1) ? views[i - 1] : nullptr;
                if (auto p = self->previousView_) {
                    // The new neighbour waits one shift away at the same height, ready for the
                    // next swipe.
                    p->setCenter(gfx::Point(self->currentView_->center().x - s, self->currentView_->center().y));
                    self->addSubview(p);
                }
            } else if (toNext) {
                if (self->previousView_) self->previousView_->removeFromSuperview();
                self->previousView_ = self->currentView_;
                self->currentView_ = P;
                self->currentViewDidChange();
                self->nextView_ = (found && i + 1 < views.size()) ? views[i + 1] : nullptr;
                if (auto n = self->nextView_) {
                    n->setCenter(gfx::Point(self->currentView_->center().x + s, self->currentView_->center().y));
                    self->addSubview(n);
                }
            }
            // Runs after a page change and after a slide back alike, so touches return in both
            // cases.
            self->setWindowInteraction(true);
        });
}
