#pragma once
// Promotion pages: onboarding overlays about the maker's other apps (a carousel, one page per
// advertised app, with its picture, title, description, a "new" or "free" flag, the page dots
// and a get button that opens its store page), or about anything else through a promotion
// configuration (the rate and follow pages). Each page type can be switched off for good on a
// device by its "don't ask again" button (OstrelAdView-<type>-<ipad|iphone>/disabled).
//
// Layouts "OstrelAdView-Basic-ipad" and "-iphone" (the carousel and the follow page) and
// "OstrelAdView-Rate-ipad" and "-iphone" (the rating page with its five stars), registered by
// registerAdLayouts. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"
#include "tutorial/OstrelOnboardingView.h"

// What a configured page shows instead of an app (each field optional).
struct OstrelAdConfiguration {
    gfx::ImageRef image;                       // "Image"
    std::optional<std::string> title;          // "Title"
    std::optional<std::string> description;    // "Description"
    bool hideFlag = false;                     // "HideFlag"
    bool hideGet = false;                      // "HideGet"
    std::optional<std::string> getTitle;       // "GetTitle"
    bool moreInfo = false;                     // "MoreInfo": hides the other buttons
    std::optional<std::string> moreInfoTitle;  // "MoreInfoTitle"
    std::string moreInfoURL, getURL;           // "MoreInfoURL", "GetURL"
    std::shared_ptr<ui::ViewController> viewController;  // "ViewController"
    std::function<void()> displayMail;         // "DisplayMail"
};

class OstrelAdView : public OstrelOnboardingView {
    OSTREL_CLASS(OstrelAdView, OstrelOnboardingView)
public:
    static void registerMethods(core::Methods<OstrelAdView>& m);

    // Tags of a page's parts in the layout.
    enum Tag : long { kImage = 101, kTitle, kDescription, kFlag, kPageControl, kGet, kMoreInfo, kClose, kDontAsk, kStars };

    static std::shared_ptr<OstrelAdView> prepareOnBoardingForView_type_firstPage_contextual(const ui::ViewRef& host,
                                                                                           const std::string& type,
                                                                                           int64_t firstPage,
                                                                                           bool contextual);
    static bool showOnBoardingOnView_type_firstPage_completion(const ui::ViewRef& host, const std::string& type,
                                                              int64_t firstPage, Completion completion);
    static bool showOnBoardingOnView_type_firstPage_completion_configuration(const ui::ViewRef& host,
                                                                            const std::string& type, int64_t firstPage,
                                                                            Completion completion,
                                                                            OstrelAdConfiguration configuration);
    // The user-defaults key that switches a page key off.
    static std::string disabledKey(const std::string& pageKey) { return pageKey + "/disabled"; }
    // The page key of a type on this device ("Facebook" -> "OstrelAdView-Basic-iphone").
    static std::string pageKeyForType(const std::string& type);
    // Whether the type's don't-ask-again button has switched it off on this device.
    static bool isSwitchedOff(const std::string& type);

    void buy(const core::Value& sender);
    void moreInfo(const core::Value& sender);
    void dontAskAgain(const core::Value& sender);

    bool contextual() const { return contextual_; }
    const std::optional<OstrelAdConfiguration>& configuration() const { return configuration_; }
    // The app index of the page on screen.
    size_t currentIndex() const;
    // The parts of page i (null past the end).
    ui::ViewRef part(size_t page, Tag tag) const;
    std::shared_ptr<ui::Button> getButton(size_t page) const;
    // The stars of a rating page, tagged 0 (lowest) to 4 (empty on other pages).
    std::vector<std::shared_ptr<ui::Button>> stars() const;

protected:
    void subviewLoaded(const core::ObjectRef& object) override;
    void loaded() override;
    void currentViewDidChange() override;
    void removeFromScreen() override;

private:
    void fillPage(size_t page, size_t app);
    // A star's highlight passed on to the stars below it.
    void starHighlightChanged(ui::Button& star);
    void stopObservingStars();
    bool isRatePage() const { return key().find("Rate") != std::string::npos; }
    bool contextual_ = false;
    bool observing_ = false;
    std::vector<std::pair<std::weak_ptr<ui::Button>, int>> starObservers_;
    std::optional<OstrelAdConfiguration> configuration_;
};
using OstrelAdViewRef = std::shared_ptr<OstrelAdView>;

void registerAdLayouts();
