#pragma once
// The older ad screens over the house-ad manager's lists: a banner that slides in over an edge
// and out again (set up, 10 s, in, 5 s, out, 90 s, the next banner), a start interstitial with
// the start app, and an other-apps screen listing every advertised app on a card with its
// picture, name, description, price and rating, under a bar with its close button. No command
// of the editor opens the banner or the interstitial (nothing fills the banner list); the info
// panel opens the other-apps screen and is its delegate (store pages open in the browser).
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

inline constexpr const char* kAdBannerDisplayedAdKey = "AdBannerViewControllerDisplayedAd";
inline constexpr const char* kAdStartDisplayedAdKey = "AdStartViewControllerDisplayedAd";

class AdBannerViewController;
class AdInterstitialViewController;
class AdOtherAppsViewController;

class AdBannerViewControllerDelegate {
public:
    virtual ~AdBannerViewControllerDelegate() = default;
    virtual void bannerViewControllerWillAppear(AdBannerViewController&) {}
    virtual void bannerViewControllerDidAppear(AdBannerViewController&) {}
    virtual void bannerViewControllerWillDisappear(AdBannerViewController&) {}
    virtual void bannerViewControllerDidDisappear(AdBannerViewController&) {}
    virtual void bannerViewControllerWillDismiss(AdBannerViewController&) {}
    virtual void bannerViewController_willGoToAppstore(AdBannerViewController&, const std::string&) {}
};

class AdInterstitialViewControllerDelegate {
public:
    virtual ~AdInterstitialViewControllerDelegate() = default;
    virtual void interstitialViewControllerWillDismiss(AdInterstitialViewController&) {}
    virtual void interstitialViewController_willGoToAppstore(AdInterstitialViewController&, const std::string&) {}
};

class AdOtherAppsViewControllerDelegate {
public:
    virtual ~AdOtherAppsViewControllerDelegate() = default;
    virtual void otherAppsViewControllerWillDismiss(AdOtherAppsViewController&) {}
    // False: the delegate has taken care of it. Empty: not implemented.
    virtual std::optional<bool> otherAppsViewController_willGoToAppstore(AdOtherAppsViewController&,
                                                                        const std::string&) {
        return std::nullopt;
    }
};

// The apps a screen shows (the house-ad manager's lists unless a test gives its own).
struct AdScreenApp {
    std::string appId;
    gfx::ImageRef image;
    bool isFree = false;
    std::string price;
    unsigned rating = 0;
    std::string title, description;
};
using AdScreenApps = std::function<std::vector<AdScreenApp>()>;

class AdBannerViewController : public ui::ViewController {
    OSTREL_CLASS(AdBannerViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<AdBannerViewController>& m);
    ~AdBannerViewController() override;
    std::weak_ptr<AdBannerViewControllerDelegate> delegate;
    bool isAtTop() const { return atTop_; }
    void setAtTop(bool t) { atTop_ = t; }
    bool isCloseButtonAtRight() const { return closeAtRight_; }
    void setCloseButtonAtRight(bool r) { closeAtRight_ = r; }
    bool isDisplayed() const { return displayed_; }
    void setApps(AdScreenApps apps) { apps_ = std::move(apps); }

    void loadView() override;
    void setup();
    void beginDisplay();
    void endDisplay();
    void close();
    void appstore(const core::Value& sender);
    bool shouldAutorotateToInterfaceOrientation(long orientation) const;

    const std::shared_ptr<ui::Button>& bannerButton() const { return bannerButton_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::ImageView>& stickerFree() const { return sticker_; }

private:
    void animationDidStop(bool appearing);
    bool atTop_ = false, closeAtRight_ = true, displayed_ = false;
    AdScreenApps apps_;
    std::shared_ptr<ui::Button> bannerButton_, closeButton_;
    std::shared_ptr<ui::ImageView> sticker_;
};

class AdInterstitialViewController : public ui::ViewController {
    OSTREL_CLASS(AdInterstitialViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<AdInterstitialViewController>& m);
    std::weak_ptr<AdInterstitialViewControllerDelegate> delegate;
    void setApps(AdScreenApps apps) { apps_ = std::move(apps); }
    void loadView() override;
    // False when there is no start app.
    bool setup();
    void quit(const core::Value& sender);
    void appstore(const core::Value& sender);
    const std::shared_ptr<ui::Button>& image() const { return image_; }
    const std::shared_ptr<ui::Button>& appstoreButton() const { return appstore_; }

private:
    AdScreenApps apps_;
    std::shared_ptr<ui::Button> image_, appstore_;
};

class AdOtherAppsViewController : public ui::ViewController {
    OSTREL_CLASS(AdOtherAppsViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<AdOtherAppsViewController>& m);
    AdOtherAppsViewController();
    std::weak_ptr<AdOtherAppsViewControllerDelegate> delegate;
    void setApps(AdScreenApps apps) { apps_ = std::move(apps); }
    void loadView() override;
    void setup();
    void viewWillAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void fillScrollView_fromOffset(const std::shared_ptr<ui::ScrollView>& scroll, double y);
    void back(const core::Value& sender = {});
    void appstore(const core::Value& sender);
    bool prefersStatusBarHidden() const { return true; }

    const std::shared_ptr<ui::ScrollView>& scrollView() const { return scroll_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<ui::Button>>& images() const { return images_; }
    const std::vector<std::shared_ptr<ui::ImageView>>& ratings() const { return ratings_; }
    // The close button on the bar (sends back:).
    std::shared_ptr<ui::Button> closeButton();
    // The rating picture of a rating 0-3 (none for 0).
    static gfx::ImageRef ratingImage(unsigned rating);

private:
    AdScreenApps apps_;
    std::vector<AdScreenApp> shown_;
    std::shared_ptr<ui::ScrollView> scroll_;
    std::vector<std::shared_ptr<ui::Button>> buttons_, images_;
    std::vector<std::shared_ptr<ui::ImageView>> ratings_;
};
