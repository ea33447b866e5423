#pragma once
// A full-screen overlay of explanation pages over a darkened background. The user swipes
// between pages, which slide with a small bounce.
//
// Overlays come in types ("Basic", "Layers"); the layout of a type is named by the key: the
// class name, a hyphen and the type ("OstrelOnboardingView-Basic"), which is also the
// user-defaults counter. Layout conventions: top-level views tagged 0 are pages; a view tagged
// -1 is the background on hosts taller than 480 points; a view tagged -2 is a compact first
// page on hosts 480 points tall or less.
//
// A type is offered on its own at most three times per installation and once per run;
// contextual requests (a help button) always show it and count nothing. One overlay is
// displayed at a time (prepared counts as displayed), and all can be switched off while the
// tutorial runs. The class is the base of other paged overlays: the state below is shared by
// all of them, and the hooks are theirs to override.
//
// While a page change animates the window takes no touches; removing the overlay (also
// before the change has ended) gives the window its touches back.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/View.h"

class OstrelOnboardingView : public ui::View {
    OSTREL_CLASS(OstrelOnboardingView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelOnboardingView>& m);
    using Completion = std::function<void(bool)>;

    // ---- class methods
    static std::shared_ptr<OstrelOnboardingView> prepareOnBoardingForView_type_firstPage_contextual(
        const ui::ViewRef& host, const std::string& type, int64_t firstPage, bool contextual);
    static bool showOnBoarding_completion(const std::shared_ptr<OstrelOnboardingView>& overlay, Completion completion);
    static bool showOnBoardingOnView_type_firstPage_completion_contextual(const ui::ViewRef& host,
                                                                         const std::string& type, int64_t firstPage,
                                                                         Completion completion, bool contextual);
    static bool showOnBoardingOnView_type_firstPage_completion(const ui::ViewRef& host, const std::string& type,
                                                              int64_t firstPage, Completion completion) {
        return showOnBoardingOnView_type_firstPage_completion_contextual(host, type, firstPage, std::move(completion),
                                                                        false);
    }
    static bool showOnBoardingOnView_type_firstPage(const ui::ViewRef& host, const std::string& type,
                                                    int64_t firstPage) {
        return showOnBoardingOnView_type_firstPage_completion(host, type, firstPage, nullptr);
    }
    static void dismissCurrent();
    static bool isDisplayed();
    static std::shared_ptr<OstrelOnboardingView> displayed();
    static bool canDisplayType(const std::string& type) { return canDisplayType_forClass(type, "OstrelOnboardingView"); }
    static void setDisable(bool disable);
    static bool isDisabled();
    static const std::vector<std::string>& shownKeys();
    // A new run: nothing displayed, no shown keys, overlays on (the counters stay).
    static void resetForTesting();

    // ---- instance
    OstrelOnboardingView();
    ~OstrelOnboardingView() override;
    void hide(const core::Value& sender);
    void animateToView(const ui::ViewRef& page);
    void panGestureRecognized(const core::Value& recognizer);
    // Handles a pan's step (the recogniser's action calls it).
    void handlePan(ui::PanGestureRecognizer& pan);
    // Where a swipe that ends with the current page's centre x at c and horizontal velocity v
    // goes, on an overlay w wide: forwards when c + v < 0, back when c + v > w.
    enum class SwipeTarget { Previous, Current, Next };
    static SwipeTarget swipeTarget(double c, double v, double w);

    const std::string& key() const { return key_; }
    const std::vector<ui::ViewRef>& views() const { return views_; }
    const ui::ViewRef& backgroundView() const { return backgroundView_; }
    double backgroundAlpha() const { return backgroundAlpha_; }
    const ui::ViewRef& previousView() const { return previousView_; }
    const ui::ViewRef& currentView() const { return currentView_; }
    const ui::ViewRef& nextView() const { return nextView_; }
    const Completion& completionHandler() const { return completion_; }
    // The horizontal distance between pages: the width, plus 200 points on a phone.
    double shift() const;

protected:
    // Hooks, empty here.
    virtual void subviewLoaded(const core::ObjectRef& object) { (void)object; }
    virtual void loaded() {}
    virtual void currentViewDidChange() {}
    // Takes the overlay off the screen; subclasses clean up here and call the base.
    virtual void removeFromScreen();

    using Factory = std::function<std::shared_ptr<OstrelOnboardingView>()>;
    static std::shared_ptr<OstrelOnboardingView> prepareWithClass(const std::string& className, const Factory& make,
                                                                  const ui::ViewRef& host, const std::string& type,
                                                                  int64_t firstPage, bool contextual);
    static bool canDisplayType_forClass(const std::string& type, const std::string& className);

private:
    void placePage(const ui::ViewRef& page, double centerX, double pageHeight);
    void setWindowInteraction(bool enabled);

    std::string key_;
    std::vector<ui::ViewRef> views_;
    ui::ViewRef backgroundView_;
    double backgroundAlpha_ = 0.7;
    ui::ViewRef previousView_, currentView_, nextView_;
    Completion completion_;
    // The window whose touches a page change switched off (given back on removal).
    std::weak_ptr<ui::Window> disabledWindow_;
};
using OstrelOnboardingViewRef = std::shared_ptr<OstrelOnboardingView>;
