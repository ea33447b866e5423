/*
 * Shows the house ads in three forms: a banner that slides in and out on a timer, a full-page ad,
 * and a scrolling list of cards. Each form reads its records from the shared AdManager, or from
 * its own apps_ function when that is set. The banner and the full page show one app at a time and
 * keep their place in the list in the user defaults, so the next setup moves on to the next app.
 * An app's id travels as a number in the tag of the control that shows it, and a tap turns it back
 * into text to find the store page. Delegates are held weakly and may be gone at any step.
 */
#include "info/AdScreens.h"

#include <algorithm>

#include "info/AdManager.h"
#include "info/InfoSettings.h"
#include "platform/core/Localization.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/NamedColors.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "services/OstrelServices.h"

namespace {

// Seconds. One full turn of the banner is 10 waiting, 0.4 sliding in, 5 shown, 0.4 sliding out and
// 90 until the next setup, so about 106 from one setup to the next.
constexpr double kBeforeShowing = 10, kShown = 5, kBeforeNext = 90, kSlide = 0.4;

core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }

// Copies the manager's list into plain records, so a screen is built the same way from these as
// from its own apps_ function.
std::vector<AdScreenApp> otherApps() {
    auto m = AdManager::sharedManager();
    std::vector<AdScreenApp> apps;
    for (unsigned i = 0; i < m->appsToDisplayOnOtherAppsCount(); ++i)
        apps.push_back({m->appIdOnOtherAppsAtIndex(i), m->imageToDisplayOnOtherAppsAtIndex(i),
                        m->isFreeAppOnOtherAppsAtIndex(i), m->priceOnOtherAppsAtIndex(i), m->ratingOnOtherAppsAtIndex(i),
                        m->appTitleOnOtherAppsAtIndex(i), m->appDescriptionOnOtherAppsAtIndex(i)});
    return apps;
}

// The price, rating and texts are left empty because the banner draws just the picture and the
// free sticker.
std::vector<AdScreenApp> bannerApps() {
    auto m = AdManager::sharedManager();
    std::vector<AdScreenApp> apps;
    for (unsigned i = 0; i < m->appsToDisplayOnBannerCount(); ++i)
        apps.push_back({m->appIdOnBannerAtIndex(i), m->imageToDisplayOnBannerAtIndex(i), m->isFreeAppOnBannerAtIndex(i), "", 0, "", ""});
    return apps;
}

std::vector<AdScreenApp> startApps() {
    auto m = AdManager::sharedManager();
    std::vector<AdScreenApp> apps;
    for (unsigned i = 0; i < m->appsToDisplayOnStartCount(); ++i)
        apps.push_back({m->appIdOnStartAtIndex(i), m->imageToDisplayOnStartAtIndex(i), m->isFreeAppOnStartAtIndex(i), "", 0, "", ""});
    return apps;
}

// The next index of a rotating list, from its stored key: past the end starts again at 0.
size_t takeIndex(const char* key, size_t n) {
    // n must be at least 1: with 0, n - 1 wraps to the largest size_t and any stored index would
    // pass, so callers leave on an empty list first. With n = 3 and 2 stored, this returns 2 and
    // stores 3; the next call finds 3 past the end, returns 0 and stores 1. A negative stored
    // value, or one left from a longer list, also gives 0.
    int64_t stored = defaults().integerForKey(key);
    size_t i = stored >= 0 && size_t(stored) <= n - 1 ? size_t(stored) : 0;
    defaults().setInteger(key, int64_t(i + 1));
    defaults().synchronize();
    return i;
}

void openStorePage(const std::string& appId) {
    std::string url = infosettings::storePageForAppId(appId);
    // An id without a store page gives an empty address, and then nothing is opened.
    if (!url.empty()) services::desktopHandOff().openURL(url);
}

// The way back from appTag: the id is read from the tag of the view that was tapped. A sender that
// is not a view gives the empty string.
std::string tagString(const core::Value& sender) {
    auto v = std::dynamic_pointer_cast<ui::View>(sender.objectValue());
    return v ? std::to_string(v->tag()) : std::string();
}

// An app's card on the other-apps screen: its picture over the top of a square, the name and
// description below it on the left, the price and the rating at the bottom right.
constexpr double kCard = 256, kCardPicture = 160;

// Draws the picture into the top 256 by 160 of a card-sized square and leaves the rest
// transparent, so the button's background colour shows behind the texts. A missing picture or one
// without an area gives null, and the card then has no picture.
gfx::ImageRef cardPicture(const gfx::ImageRef& picture) {
    if (!picture || picture->size().width <= 0 || picture->size().height <= 0) return nullptr;
    gfx::ImageContext image(gfx::Size(kCard, kCard), false, 0);
    auto& ctx = image.context();
    const gfx::Rect top(0, 0, kCard, kCardPicture);
    ctx.saveGState();
    // Aspect fill can draw past the target, and without the clip the picture would run down behind
    // the texts. A 1024 by 1024 picture is scaled to 256 by 256, of which 160 points of height
    // remain.
    ctx.clipToRect(top);
    picture->drawInRect(ctx, ui::contentModeRect(ui::ViewContentMode::ScaleAspectFill, picture->size(), top));
    ctx.restoreGState();
    return image.image();
}

std::shared_ptr<ui::Label> cardLabel(const std::string& text, gfx::FontRef font, const char* color, gfx::Rect frame,
                                     long lines) {
    auto label = core::make<ui::Label>();
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextColor(gfx::namedColor(color));
    label->setNumberOfLines(lines);
    label->setLineBreakMode(lines == 1 ? gfx::LineBreakMode::TruncateTail : gfx::LineBreakMode::WordWrap);
    label->setFrame(frame);
    // The label lies on the card's button, so it must let taps through to it.
    label->setUserInteractionEnabled(false);
    return label;
}

// Turns an id of decimal digits into a number that fits a view's tag. An empty id or one with any
// other character gives 0.
long appTag(const std::string& appId) {
    long v = 0;
    for (char c : appId) {
        // The size is tested before the multiplication, so v never grows past 12 digits:
        // 99999999999 may still take one more digit, while 100000000000 followed by another digit
        // gives 0.
        if (c < '0' || c > '9' || v > 99999999999L) return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

// ---- Banner ----------------------------------------------------------------------------------

void AdBannerViewController::registerMethods(core::Methods<AdBannerViewController>& m) {
    // The run loop calls setup, beginDisplay and endDisplay by these names, so they must match the
    // strings passed to performAfter and cancelPerforms.
    m.add("setup", [](AdBannerViewController& s, const core::Value&) {
        s.setup();
        return core::Value();
    });
    m.add("beginDisplay", [](AdBannerViewController& s, const core::Value&) {
        s.beginDisplay();
        return core::Value();
    });
    m.add("endDisplay", [](AdBannerViewController& s, const core::Value&) {
        s.endDisplay();
        return core::Value();
    });
    m.add("appstore:", &AdBannerViewController::appstore);
}

// Drops whichever step of the banner's cycle is still waiting for this object.
AdBannerViewController::~AdBannerViewController() { core::RunLoop::main().cancelPerforms(this); }

void AdBannerViewController::loadView() {
    auto v = core::make<ui::View>();
    v->setFrame(gfx::Rect(0, 0, 320, 50));
    v->setBackgroundColor(gfx::namedColor("info.ads.background"));
    bannerButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    bannerButton_->setFrame(gfx::Rect(0, 0, 320, 50));
    bannerButton_->addTarget_action_forControlEvents(self(), "appstore:", ui::ControlEventTouchUpInside);
    v->addSubview(bannerButton_);
    sticker_ = core::make<ui::ImageView>();
    sticker_->setImage(gfx::Image::named("flag FREE"));
    sticker_->setFrame(gfx::Rect(0, 26, 60, 24));
    sticker_->setHidden(true);
    v->addSubview(sticker_);
    closeButton_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    closeButton_->setImage_forState(gfx::Image::named("Close parametre"), ui::ControlStateNormal);
    closeButton_->setFrame(gfx::Rect(320 - 30, 0, 30, 30));
    // The controller owns the button and the button owns this handler, so a strong reference here
    // would keep all of them alive in a circle.
    std::weak_ptr<AdBannerViewController> weak = std::static_pointer_cast<AdBannerViewController>(self());
    closeButton_->addAction_forControlEvents(ui::MenuAction::actionWithHandler([weak](ui::MenuAction&) {
        if (auto s = weak.lock()) s->close();
    }), ui::ControlEventTouchUpInside);
    v->addSubview(closeButton_);
    // Stays hidden until setup has found an app to show.
    v->setHidden(true);
    setView(v);
}

// Starts one turn of the cycle: parks the view just outside the screen, fills in the next app and
// schedules beginDisplay. The slides move the view by its own height from where it stands, so this
// starting place decides where the banner comes to rest.
void AdBannerViewController::setup() {
    // A banner on the screen must not be moved back outside; displayed_ holds from the end of the
    // slide in to the end of the slide out.
    if (displayed_) return;
    auto v = view();
    const bool portrait = AdManager::sharedManager()->isPortrait();
    const double h = v->frame().size.height, w = v->frame().size.width;
    if (atTop_) {
        v->setFrame(gfx::Rect(0, -h, w, h));
        closeButton_->setFrame(gfx::Rect(closeButton_->frame().origin.x, h, 30, 30));
    } else {
        // Just below the bottom edge. In portrait the view waits at y 480, and the slide of -50
        // brings it to 430.
        v->setFrame(gfx::Rect(0, portrait ? 480 : 320, w, h));
    }
    const double screenW = portrait ? 320 : 480;
    closeButton_->setFrame(gfx::Rect(closeAtRight_ ? screenW - 30 : 0, closeButton_->frame().origin.y, 30, 30));
    auto apps = apps_ ? apps_() : bannerApps();
    // With no apps nothing is scheduled, so the cycle rests until someone calls setup again.
    if (apps.empty()) return;
    const size_t i = takeIndex(kAdBannerDisplayedAdKey, apps.size());
    bannerButton_->setImage_forState(apps[i].image, ui::ControlStateNormal);
    bannerButton_->setTag(appTag(apps[i].appId));
    sticker_->setHidden(!apps[i].isFree);
    v->setHidden(false);
    auto& loop = core::RunLoop::main();
    // A second setup within the ten seconds replaces the waiting slide. Two slides would move the
    // view by twice its height.
    loop.cancelPerforms(this, "beginDisplay");
    loop.performAfter(self(), "beginDisplay", core::Value(), kBeforeShowing);
}

void AdBannerViewController::beginDisplay() {
    // Closing during the slide would start the way out before the way in has ended;
    // animationDidStop enables the button again.
    closeButton_->setEnabled(false);
    if (auto d = delegate.lock()) d->bannerViewControllerWillAppear(*this);
    auto v = view();
    const double dy = atTop_ ? v->frame().size.height : -v->frame().size.height;
    // The animation may end after the controller is gone; then the completion does nothing and the
    // cycle stops there.
    std::weak_ptr<AdBannerViewController> weak = std::static_pointer_cast<AdBannerViewController>(self());
    ui::View::animateWithDuration_animations_completion(
        kSlide, [v, dy] { v->setCenter(gfx::Point(v->center().x, v->center().y + dy)); },
        [weak](bool) {
            if (auto s = weak.lock()) s->animationDidStop(true);
        });
}

// The exact reverse of beginDisplay, reached from the timer or from close. It must run once for
// each slide in, because a second run would push the view further out.
void AdBannerViewController::endDisplay() {
    closeButton_->setEnabled(false);
    if (auto d = delegate.lock()) d->bannerViewControllerWillDisappear(*this);
    auto v = view();
    const double dy = atTop_ ? -v->frame().size.height : v->frame().size.height;
    std::weak_ptr<AdBannerViewController> weak = std::static_pointer_cast<AdBannerViewController>(self());
    ui::View::animateWithDuration_animations_completion(
        kSlide, [v, dy] { v->setCenter(gfx::Point(v->center().x, v->center().y + dy)); },
        [weak](bool) {
            if (auto s = weak.lock()) s->animationDidStop(false);
        });
}

// Links the two halves of the cycle: after the slide in it schedules the slide out, and after the
// slide out it schedules the next setup.
void AdBannerViewController::animationDidStop(bool appearing) {
    auto& loop = core::RunLoop::main();
    if (appearing) {
        if (auto d = delegate.lock()) d->bannerViewControllerDidAppear(*this);
        closeButton_->setEnabled(true);
        displayed_ = true;
        loop.performAfter(self(), "endDisplay", core::Value(), kShown);
    } else {
        if (auto d = delegate.lock()) d->bannerViewControllerDidDisappear(*this);
        // Must be cleared before the next setup runs, which would otherwise return at once and end
        // the cycle.
        displayed_ = false;
        loop.performAfter(self(), "setup", core::Value(), kBeforeNext);
    }
}

void AdBannerViewController::close() {
    if (auto d = delegate.lock()) d->bannerViewControllerWillDismiss(*this);
    // The timed endDisplay is still waiting while the banner is shown. Left in place, it would
    // slide the view out a second time. Closing ends just this showing: the next setup still
    // follows 90 seconds after the slide.
    core::RunLoop::main().cancelPerforms(this, "endDisplay");
    endDisplay();
}

void AdBannerViewController::appstore(const core::Value& sender) {
    const std::string id = tagString(sender);
    // The delegate hears of the tap before the store page opens.
    if (auto d = delegate.lock()) d->bannerViewController_willGoToAppstore(*this, id);
    openStorePage(id);
}

// A phone refuses every orientation. Other devices accept exactly one, chosen by the manager's
// portrait flag and not by how the device is held.
bool AdBannerViewController::shouldAutorotateToInterfaceOrientation(long orientation) const {
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone) return false;
    return AdManager::sharedManager()->isPortrait() ? orientation == 1 : orientation == 3;
}

// ---- Interstitial ----------------------------------------------------------------------------

void AdInterstitialViewController::registerMethods(core::Methods<AdInterstitialViewController>& m) {
    m.add("quit:", &AdInterstitialViewController::quit);
    // The picture and the Get button both send this name, so it must match the strings in
    // loadView.
    m.add("appstore:", &AdInterstitialViewController::appstore);
}

void AdInterstitialViewController::loadView() {
    auto v = core::make<ui::View>();
    v->setFrame(gfx::Rect(0, 0, 320, 480));
    v->setBackgroundColor(gfx::namedColor("info.ads.background"));
    image_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    image_->setFrame(gfx::Rect(10, 10, 300, 300));
    image_->addTarget_action_forControlEvents(self(), "appstore:", ui::ControlEventTouchUpInside);
    v->addSubview(image_);
    appstore_ = ui::Button::buttonWithType(ui::ButtonType::System);
    appstore_->setFrame(gfx::Rect(90, 420, 140, 40));
    appstore_->setTitle_forState(std::string("Get"), ui::ControlStateNormal);
    appstore_->addTarget_action_forControlEvents(self(), "appstore:", ui::ControlEventTouchUpInside);
    // Added after the picture, so it stays on top when setup lets the picture fill the whole view.
    v->addSubview(appstore_);
    setView(v);
}

// Returns false when there is no app to show, before the view is touched or the stored index moves
// on, so the caller can leave the page out.
bool AdInterstitialViewController::setup() {
    auto apps = apps_ ? apps_() : startApps();
    if (apps.empty()) return false;
    auto v = view();
    const size_t i = takeIndex(kAdStartDisplayedAdKey, apps.size());
    image_->setBackgroundImage_forState(apps[i].image, ui::ControlStateNormal);
    if (apps[i].image) {
        gfx::Size s = apps[i].image->size();
        // A square picture keeps the 300 by 300 frame from loadView, while one of 320 by 480 takes
        // the whole view.
        if (s.width != s.height) image_->setFrame(v->bounds());
    }
    // Both controls carry the id, since appstore reads it from whichever one was tapped.
    image_->setTag(appTag(apps[i].appId));
    appstore_->setTag(appTag(apps[i].appId));
    return true;
}

void AdInterstitialViewController::quit(const core::Value&) {
    if (auto d = delegate.lock()) d->interstitialViewControllerWillDismiss(*this);
}

void AdInterstitialViewController::appstore(const core::Value& sender) {
    const std::string id = tagString(sender);
    // Here the page is opened first and the delegate told afterwards, the other way round from the
    // banner.
    openStorePage(id);
    if (auto d = delegate.lock()) d->interstitialViewController_willGoToAppstore(*this, id);
}

// ---- Other apps ------------------------------------------------------------------------------

void AdOtherAppsViewController::registerMethods(core::Methods<AdOtherAppsViewController>& m) {
    m.add("appstore:", &AdOtherAppsViewController::appstore);
    m.add("back:", &AdOtherAppsViewController::back);
}

// The rating is a code and not a count of stars: 1 stands for four, 2 for four and a half, 3 for
// five. Any other value, 0 included, has no picture.
gfx::ImageRef AdOtherAppsViewController::ratingImage(unsigned rating) {
    switch (rating) {
        case 1: return gfx::Image::named("4 stars regular");
        case 2: return gfx::Image::named("4-5 stars regular");
        case 3: return gfx::Image::named("5 stars regular");
        default: return nullptr;
    }
}

AdOtherAppsViewController::AdOtherAppsViewController() { navigationItem()->setTitle(core::localizedString("Other Apps")); }

void AdOtherAppsViewController::loadView() {
    auto v = core::make<ui::View>();
    v->setFrame(ui::Screen::mainScreen().bounds());
    v->setBackgroundColor(gfx::namedColor("info.ads.background"));
    scroll_ = core::make<ui::ScrollView>();
    scroll_->setFrame(v->bounds());
    v->addSubview(scroll_);
    setView(v);
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::withImage_style_target_action(
        gfx::Image::named("Close parametre"), ui::BarButtonItemStyle::Plain, self(), "back:"));
}

// Null as long as loadView has not set the bar item.
std::shared_ptr<ui::Button> AdOtherAppsViewController::closeButton() {
    auto item = navigationItem()->leftBarButtonItem();
    return item ? item->button() : nullptr;
}

// Builds the views for each app but does not place them; viewWillAppear or
// fillScrollView_fromOffset does that, so setup has to come first. images_, buttons_ and ratings_
// always grow together, and the placing code relies on one index fitting all three.
void AdOtherAppsViewController::setup() {
    buttons_.clear();
    images_.clear();
    ratings_.clear();
    shown_ = apps_ ? apps_() : otherApps();
    for (const auto& app : shown_) {
        auto image = ui::Button::buttonWithType(ui::ButtonType::Custom);
        image->setFrame(gfx::Rect(0, 0, kCard, kCard));
        image->setBackgroundImage_forState(cardPicture(app.image), ui::ControlStateNormal);
        image->setAdjustsImageWhenHighlighted(false);
        image->setBackgroundColor(gfx::namedColor("info.ads.card"));
        image->layer()->setCornerRadius(14);
        image->layer()->setBorderWidth(1);
        image->setLayerBorderColor(gfx::namedColor("info.ads.card.border"));
        image->setClipsToBounds(true);
        image->addSubview(cardLabel(app.title, gfx::Font::boldSystemFont(17), "info.header.title",
                                    gfx::Rect(14, kCardPicture + 10, kCard - 28, 22), 1));
        // The text is 150 wide and ends at x 164 of the card, which leaves the bottom right corner
        // free for the price and the rating.
        image->addSubview(cardLabel(app.description, gfx::Font::systemFont(12), "info.ads.text",
                                    gfx::Rect(14, kCardPicture + 34, 150, 56), 4));
        image->setTag(appTag(app.appId));
        image->addTarget_action_forControlEvents(self(), "appstore:", ui::ControlEventTouchUpInside);
        auto price = ui::Button::buttonWithType(ui::ButtonType::System);
        price->setFrame(gfx::Rect(0, 0, 57, 30));
        price->setTintColor(gfx::namedColor("PreferenceBlue"));
        price->setTitleColor_forState(gfx::namedColor("PreferenceBlue"), ui::ControlStateNormal);
        price->setBackgroundColor(gfx::namedColor("info.ads.card"));
        price->layer()->setBorderWidth(1);
        price->setLayerBorderColor(price->tintColor());
        price->layer()->setCornerRadius(5);
        price->setTitle_forState(app.price, ui::ControlStateNormal);
        price->titleLabel()->setFont(gfx::Font::boldSystemFont(15));
        price->titleLabel()->setAdjustsFontSizeToFitWidth(true);
        price->setTag(appTag(app.appId));
        price->addTarget_action_forControlEvents(self(), "appstore:", ui::ControlEventTouchUpInside);
        auto rating = core::make<ui::ImageView>();
        rating->setFrame(gfx::Rect(0, 0, 57, 10));
        // viewWillAppear clears out old views by their nonzero tag. With the default 0, the rating
        // pictures of an earlier setup would stay in the list.
        rating->setTag(-1);
        rating->setImage(ratingImage(app.rating));
        images_.push_back(image);
        buttons_.push_back(price);
        ratings_.push_back(rating);
    }
}

// Lays the cards out anew at each appearance, so the list follows the latest setup.
void AdOtherAppsViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden_animated(false, animated);
    auto scroll = scroll_;
    if (!scroll) return;
    // Walks over a copy, because removing a view changes the scroll view's own list.
    for (auto v : std::vector<ui::ViewRef>(scroll->subviews()))
        if (v->tag() != 0) v->removeFromSuperview();
    const bool phone = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone;
    double y = phone ? 72 : 28;
    gfx::Rect screen = ui::Screen::mainScreen().bounds();
    // The shorter side gives a phone its portrait width even if the bounds are those of landscape.
    // At a width of 390 a card starts at x 67, and in the fixed 320 at x 32.
    const double width = phone ? std::min(screen.size.width, screen.size.height) : 320;
    for (size_t i = 0; i < images_.size(); ++i) {
        auto image = images_[i];
        const double h = image->frame().size.height;
        image->setFrame(gfx::Rect((width - image->frame().size.width) / 2, y, image->frame().size.width, h));
        scroll->addSubview(image);
        auto price = buttons_[i];
        // The price and the rating are neighbours of the card and not its children, so they are
        // added after it to lie on top. The price is 57 by 30 and covers x 173.5 to 230.5 and y
        // 207 to 237 of the card; the rating comes below it, from 241 to 251.
        price->setCenter(gfx::Point(image->frame().origin.x + 202, image->frame().origin.y + 222));
        scroll->addSubview(price);
        auto rating = ratings_[i];
        rating->setCenter(gfx::Point(price->center().x, price->center().y + 24));
        scroll->addSubview(rating);
        // A card and its gap take 284 points: on a phone the cards start at 72, 356 and 640, and
        // two cards give a content height of 640.
        y += h + 28;
    }
    scroll->setContentSize(gfx::Size(width, y));
}

void AdOtherAppsViewController::viewDidLayoutSubviews() {
    if (!scroll_) return;
    scroll_->setFrame(view()->bounds());
    // The list's first place counts from under a 64-point bar on a phone and from the bar's
    // bottom on a tablet; the bar here is as tall as the window's top inset and its own row.
    const bool phone = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone;
    const double bar = navigationController() ? navigationController()->barBottom() : 0;
    gfx::EdgeInsets inset = scroll_->contentInset();
    // A phone's first card at 72 already allows for 64 points of bar, so just the excess is added:
    // a bar ending at 103 gives an inset of 39. On a tablet the whole bar counts.
    const double top = std::max(0.0, bar - (phone ? 64 : 0)), bottom = view()->safeAreaInsets().bottom;
    // Nothing changed, so the scroll position is left alone.
    if (inset.top == top && inset.bottom == bottom) return;
    // Must be read before the inset is set, because the new inset moves the minimum offset. A list
    // resting at its top is put back there, and one the user has scrolled keeps its place.
    const bool atTop = scroll_->contentOffset().y <= scroll_->minimumContentOffset().y;
    inset.top = top;
    inset.bottom = bottom;
    scroll_->setContentInset(inset);
    if (atTop) scroll_->setContentOffset(scroll_->minimumContentOffset());
}

// Places the same views in a scroll view of the caller's, below the first offset points, which
// stay free for other content. With an offset of 100 and two cards, they start at 128 and 412 and
// the content height becomes 696. It removes nothing from the scroll view and replaces its content
// size.
void AdOtherAppsViewController::fillScrollView_fromOffset(const std::shared_ptr<ui::ScrollView>& scroll, double offset) {
    if (!scroll) return;
    double y = offset + 28;
    const double width = scroll->bounds().size.width;
    for (size_t i = 0; i < images_.size(); ++i) {
        auto image = images_[i];
        const gfx::Size s = image->frame().size;
        image->setFrame(gfx::Rect((width - s.width) / 2, y, s.width, s.height));
        scroll->addSubview(image);
        auto price = buttons_[i];
        // Placed by its corner here, not by its centre as in viewWillAppear, so the price sits a
        // little higher and further left on the card.
        price->setFrame(gfx::Rect(image->frame().origin.x + 150, image->frame().origin.y + 200, price->frame().size.width,
                                  price->frame().size.height));
        scroll->addSubview(price);
        auto rating = ratings_[i];
        rating->setCenter(gfx::Point(price->center().x, price->center().y + 24));
        scroll->addSubview(rating);
        y += s.height + 28;
    }
    scroll->setContentSize(gfx::Size(width, y));
}

void AdOtherAppsViewController::back(const core::Value&) {
    // A delegate that is still alive takes over the dismissal, and this screen does nothing more.
    if (auto d = delegate.lock()) {
        d->otherAppsViewControllerWillDismiss(*this);
        return;
    }
    // With no one left to take it away, the screen goes by itself rather than stay stuck.
    ui::ViewController* shown = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // A screen that nobody presented has no presenting controller, and then the tap has no effect.
    if (auto from = shown->presentingViewController()) from->dismissViewControllerAnimated_completion(true, nullptr);
}

void AdOtherAppsViewController::appstore(const core::Value& sender) {
    const std::string id = tagString(sender);
    if (auto d = delegate.lock()) {
        auto answer = d->otherAppsViewController_willGoToAppstore(*this, id);
        // Only an explicit false from the delegate stops the store page. An answer without a value
        // counts as consent, as does having no delegate.
        if (answer && !*answer) return;
    }
    openStorePage(id);
}
