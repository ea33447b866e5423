#pragma once
// Short-lived help views laid over any view and taken away again by a tap, a timer or a call.
//
// Help views are grouped under a text key. Each key owns one presenter (an instance of this
// class) holding its views, its dismiss timer and its dismiss rules; a class-level registry
// maps keys to presenters for the rest of the run. The kinds:
// - the centred overlay (title, optional subtext, icon and action button), of which the
//   feedback is the common case, and the alert with up to two buttons: one of either family
//   on screen at a time (the centred key);
// - the overlay at the bottom of a view (the bottom key, likewise);
// - the pointing kinds (BriskoHelpPopupBoxes.cpp): a help-blue box with an arrow at a point
//   or at a view, a ring around a point, a plain box beside a view, an info box in a corner.
// A second service counts in the user defaults how often the help of a key was shown
// ("BriskoHelpPopup.<key>", the largest 64-bit integer meaning disabled).
//
// Layouts (our interface files, BriskoHelpPopupLayouts.cpp): "BriskoHelpPopupOverlay" with the
// optional suffixes "Blue", "Subtext", "Action" in that order, "BriskoHelpPopupAlert" with or
// without "Blue", and "BriskoHelpPopupView" (the info box).
//
// Main thread only; the dismiss timer runs on the main run loop's clock.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/RunLoop.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/ui/View.h"
#include "services/OstrelServices.h"
#include "tutorial/BriskoHelpPopupControl.h"

// The feedback seam of the services object (OstrelServices::feedback): what the screens
// below the tutorial use of it. The app installs the real one
// (BriskoHelpPopupFeedbackPresenter); tests of those screens may install a recorder.
using BriskoHelpPopupPresenter = OstrelFeedbackPresenter;

class BriskoHelpPopup : public core::Object, public BriskoHelpPopupControlDelegate {
    OSTREL_CLASS(BriskoHelpPopup, core::Object)
public:
    using ActionHandler = std::function<void()>;

    static constexpr const char* kCenteredKey = "briskoHelpPopupCenteredKey";
    static constexpr const char* kHelpVersion = "19.10";
    // The count that means "disabled" (NSIntegerMax).
    static constexpr int64_t kDisabledCount = INT64_MAX;

    static gfx::Color helpBlueColor();

    // ---- feedback (an empty subtext means none), through the services object's presenter
    // (the log until the app installs BriskoHelpPopupFeedbackPresenter).
    static std::shared_ptr<BriskoHelpPopupPresenter> presenter();
    static void setPresenter(std::shared_ptr<BriskoHelpPopupPresenter> presenter);
    static void showFeedbackInView_withTitle_subtext_andIcon_withDisplayTime(const ui::ViewRef& view,
                                                                              const std::string& title,
                                                                              const std::string& subtext,
                                                                              const gfx::ImageRef& icon,
                                                                              double displayTime);
    static void showFeedbackInView_withTitle_subtext_andIcon(const ui::ViewRef& view, const std::string& title,
                                                             const std::string& subtext, const gfx::ImageRef& icon);

    // ---- overlays. Style 0 is the help-blue look, any other the dark one. A display time
    // above 0 dismisses after it, 0 fades out at once, below 0 keeps the overlay until a tap
    // or a call.
    static void showCenteredOverlayForKey_withStyle_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        const std::string& key, int64_t style, const ui::ViewRef& view, const std::string& title,
        const std::string& subtext, const gfx::ImageRef& icon, double displayTime, ActionHandler handler);
    static void
    showAlertForKey_withStyle_inView_withTitle_icon_withDisplayTime_actionTitle1_actionHandler1_actionTitle2_actionHandler2(
        const std::string& key, int64_t style, const ui::ViewRef& view, const std::string& title,
        const gfx::ImageRef& icon, double displayTime, const std::string& actionTitle1, ActionHandler handler1,
        const std::string& actionTitle2, ActionHandler handler2);
    static void showBottomCenteredBlurredBackgroundOverlayForKey_inView_withTitle_subtext_icon_withDisplayTime_actionHandler(
        const std::string& key, const ui::ViewRef& view, const std::string& title, const std::string& subtext,
        const gfx::ImageRef& icon, double displayTime, ActionHandler handler);
    // Null (and logged) when the layout is missing.
    static BriskoHelpPopupOverlayViewRef createOverlayViewWithTitle_subtext_icon_style_actionHandler(
        const std::string& title, const std::string& subtext, const gfx::ImageRef& icon, int64_t style,
        ActionHandler handler);
    // The layout name the overlay of these arguments loads.
    static std::string overlayLayoutName(int64_t style, bool subtext, bool action);

    // ---- the pointing kinds ("exclusive" first removes the key's views without animation)
    static void showArrowBoxHelpForKey_inView_fromPoint_withDirection_withOffset_withTitle_exclusive(
        const std::string& key, const ui::ViewRef& view, gfx::Point point, int32_t direction, double offset,
        const std::string& title, bool exclusive);
    static void showArrowBoxHelpForKey_forView_inView_withDirection_withOffset_withTitle_exclusive(
        const std::string& key, const ui::ViewRef& target, const ui::ViewRef& view, int32_t direction,
        gfx::Point offset, const std::string& title, bool exclusive);
    static void showArrowBoxHelpForKey_forView_withDirection_withOffset_withTitle_exclusive(
        const std::string& key, const ui::ViewRef& target, int32_t direction, gfx::Point offset,
        const std::string& title, bool exclusive);
    static void showCircleHelpForKey_inView_fromPoint_exclusive(const std::string& key, const ui::ViewRef& view,
                                                               gfx::Point point, bool exclusive);
    static void showBoxHelpForKey_forView_withDirection_withTitle_exclusive(const std::string& key,
                                                                           const ui::ViewRef& target,
                                                                           int32_t direction, const std::string& title,
                                                                           bool exclusive);
    static void showInfoBoxForKey_inView_exclusive(const std::string& key, const ui::ViewRef& view, bool exclusive);

    // ---- management
    static std::shared_ptr<BriskoHelpPopup> helpPopupForKey(const std::string& key);
    static void addHelpPopup_forKey(const std::shared_ptr<BriskoHelpPopup>& popup, const std::string& key);
    static void dismissHelpForKey_animated(const std::string& key, bool animated);
    static void dismissAllHelpAnimated(bool animated);
    static void setDismissModeForKey_withTap_displayTime(const std::string& key, bool tap, double displayTime);
    static void setPassThrough_ForKey(bool passThrough, const std::string& key);
    // The key's presenter, made and registered when there is none.
    static std::shared_ptr<BriskoHelpPopup> presenterForKey(const std::string& key);

    // ---- counting
    static bool showHelpForKey_withMaxCount_completion(const std::string& key, int64_t maxCount,
                                                       const std::function<void(int64_t)>& completion);
    static bool showNewHelp_forKey_withMaxCount_completion(bool force, const std::string& key, int64_t maxCount,
                                                           const std::function<void(int64_t)>& completion);
    static void disableHelpForKey(const std::string& key);
    static void enableHelpForKey(const std::string& key);
    static int64_t helpKeydisplayCount(const std::string& key);
    static bool helpKeyIsDisabled(const std::string& key);
    // -1, 0 or 1; parts split at "." compared as integers, a missing part counting as 0.
    static int compareVersion_toVersion(const std::string& a, const std::string& b);
    static void checkHelpAvailable();
    static bool helpAvailable();
    // "BriskoHelpPopup.<suffix>".
    static std::string defaultsKey(const std::string& suffix);

    // Forgets the registry, the centred and bottom keys and the availability (a new run).
    static void resetForTesting();

    // ---- presenter
    BriskoHelpPopup();
    ~BriskoHelpPopup() override;
    const std::vector<ui::ViewRef>& helpViews() const { return helpViews_; }
    bool dismissOnTap() const { return dismissOnTap_; }
    void setDismissOnTap(bool d) { dismissOnTap_ = d; }
    double fadeOutTime() const { return fadeOutTime_; }
    void setFadeOutTime(double t) { fadeOutTime_ = t; }
    const core::TimerRef& dismissTimer() const { return dismissTimer_; }

    void setDismissTimer(double seconds);
    void dismissTimerSelector(core::Timer& timer);
    void fadeOutAllHelpViews(double seconds);
    void dismissAllHelpViewAnimated(bool animated);
    void setPassThrough(bool passThrough);
    void briskoHelpPopupControlWasTouched(BriskoHelpPopupControl& control) override;

    // ---- builders of the pointing kinds (BriskoHelpPopupBoxes.cpp)
    void addArrowBoxHelpInView_fromPoint_withDirection_withOffset_withTitle(const ui::ViewRef& view, gfx::Point point,
                                                                            int32_t direction, double offset,
                                                                            const std::string& title);
    std::shared_ptr<BriskoHelpPopupArrowView> createArrowViewWithDirection_atPoint_withOffset_inView_withTitle(
        int32_t direction, std::optional<gfx::Point> point, double offset, const ui::ViewRef& view,
        const std::string& title);
    // Side (bits 0-1) and alignment (bits 2-3) that keep a box of the frame's size inside the
    // bounds, starting from the requested direction.
    static int32_t directionForFrame_InView_withOffset_relativeTo_withInitialDirection(gfx::Size box,
                                                                                      const gfx::Rect& bounds,
                                                                                      double offset, gfx::Point point,
                                                                                      int32_t direction);
    void addArrowBoxHelpForView_inView_withDirection_withOffset_withTitle(const ui::ViewRef& target,
                                                                          const ui::ViewRef& view, int32_t direction,
                                                                          gfx::Point offset, const std::string& title);
    void addCircleHelpInView_fromPoint(const ui::ViewRef& view, gfx::Point point);
    void addBoxHelpforView_withDirection_withTitle_exclusive(const ui::ViewRef& target, int32_t direction,
                                                             const std::string& title, bool exclusive);
    void addInfoBoxInView(const ui::ViewRef& view);

private:
    // Adds a help view: owned here, told to report its touches here.
    void adopt(const BriskoHelpPopupControlRef& control);
    static void fadeIn(const ui::ViewRef& v);

    std::vector<ui::ViewRef> helpViews_;
    core::TimerRef dismissTimer_;
    bool dismissOnTap_ = true;
    double fadeOutTime_ = 0.3;
};
using BriskoHelpPopupRef = std::shared_ptr<BriskoHelpPopup>;

// The real feedback presenter the app installs: the centred feedback overlay (key
// "briskoHelpPopupCenteredKey", style 1, no action).
class BriskoHelpPopupFeedbackPresenter : public BriskoHelpPopupPresenter {
public:
    void showFeedback(const ui::ViewRef& view, const std::string& title, const std::string& subtext,
                      const gfx::ImageRef& icon, double displayTime) override;
};

// The layers panel's refusal (a hidden current layer): "Invalid Action" with "The destination
// layer is hidden or empty.", no icon, for 1 s, over the panel's superview.
void showLayersInvalidActionFeedback(BriskoHelpPopupPresenter& presenter, const ui::ViewRef& panelSuperview);
