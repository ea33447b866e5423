/*
 * Builds, fills and answers the promotion pages. A showing starts in the static prepare function,
 * which refuses a page that is switched off or has no apps to advertise, registers the layouts and
 * hands over to prepareWithClass. loaded() then fills page 0 from a configuration, if one waits in
 * pending(), and the other pages from the AdManager app with the same index as the page.
 * currentIndex() turns the visible page back into that index for the button actions. Those actions
 * open a page, start a mail or store the switch-off key, and close the overlay through hide().
 */
#include "info/OstrelAdView.h"

#include <algorithm>

#include "info/AdManager.h"
#include "platform/gfx/NamedColors.h"
#include "info/InfoSettings.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Slider.h"
#include "services/OstrelServices.h"

namespace {

// Carries a configuration from the showing call to loaded(), because the prepare function has no
// parameter for it. There is one slot for the whole program, so a second configuration stored
// before loaded() takes the first one replaces it.
std::optional<OstrelAdConfiguration>& pending() {
    static std::optional<OstrelAdConfiguration> c;
    return c;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone; }

// Must equal the W and H used by basicPage, since subviewLoaded gives the pages this size while
// their parts are placed from those measures.
gfx::Size pageSize() { return isPad() ? gfx::Size(496, 560) : gfx::Size(300, 440); }

// Searching backwards from position 0 can match at the very front alone, so this is a prefix test:
// "brisko_mac_x" passes, "my_brisko_mac" does not.
bool isDesktopEdition(const std::string& name) { return name.rfind("brisko_mac", 0) == 0; }

std::string L(const std::string& key) { return core::localizedString(key); }

// The layout type of a page type on this device: the types shown with the "Basic" layout
// become "Basic", then the device's suffix.
std::string deviceType(const std::string& type) {
    // On a phone "Facebook" becomes "Basic-iphone"; on a tablet "Rate" becomes "Rate-ipad". A
    // device that is neither gets no suffix.
    std::string t = type;
    if (t == "Contextual" || t == "Facebook" || t == "Community") t = "Basic";
    if (isPad())
        t += "-ipad";
    else if (isPhone())
        t += "-iphone";
    return t;
}

}  // namespace

void OstrelAdView::registerMethods(core::Methods<OstrelAdView>& m) {
    // These names are the link to the layouts: basicPage and ratePage attach their buttons by the
    // same strings, so a name changed here has to change there too.
    m.add("buy:", &OstrelAdView::buy);
    m.add("moreInfo:", &OstrelAdView::moreInfo);
    m.add("dontAskAgain:", &OstrelAdView::dontAskAgain);
}

// ---- Preparing and showing -------------------------------------------------------------------

OstrelAdViewRef OstrelAdView::prepareOnBoardingForView_type_firstPage_contextual(const ui::ViewRef& host,
                                                                                 const std::string& type,
                                                                                 int64_t firstPage, bool contextual) {
    auto manager = AdManager::sharedManager();
    std::string t = type;
    // Tests the caller's own type, before deviceType folds other types into "Basic". A "Facebook"
    // page is therefore not refused when there are no apps to advertise.
    if (t == "Basic") {
        if (contextual && !manager->isCampaignAvailable()) return nullptr;
        if (manager->appsToDisplayOnOtherAppsCount() == 0) return nullptr;
    }
    // Has to come before deviceType: isSwitchedOff adds the device suffix itself, and an already
    // converted type would be looked up as "Basic-iphone-iphone".
    if (isSwitchedOff(t)) return nullptr;
    t = deviceType(t);
    // The layouts have to be known before prepareWithClass is asked for one. Names registered by
    // an earlier showing are skipped, so calling this each time costs little.
    registerAdLayouts();
    auto overlay = prepareWithClass("OstrelAdView", [] { return core::make<OstrelAdView>(); }, host, t, firstPage, true);
    auto ad = std::dynamic_pointer_cast<OstrelAdView>(overlay);
    if (ad) ad->contextual_ = contextual;
    return ad;
}

std::string OstrelAdView::pageKeyForType(const std::string& type) { return "OstrelAdView-" + deviceType(type); }

bool OstrelAdView::isSwitchedOff(const std::string& type) {
    // The key is built from the layout type, so "Basic", "Contextual", "Facebook" and "Community"
    // share one switch per kind of device, while "Rate" has its own.
    return OstrelServices::current()->defaults().boolForKey(disabledKey(pageKeyForType(type)));
}

bool OstrelAdView::showOnBoardingOnView_type_firstPage_completion(const ui::ViewRef& host, const std::string& type,
                                                                 int64_t firstPage, Completion completion) {
    // The overlay is null when the page was refused; it is passed on as it is and the result comes
    // from showOnBoarding_completion.
    auto overlay = prepareOnBoardingForView_type_firstPage_contextual(host, type, firstPage, false);
    return showOnBoarding_completion(overlay, std::move(completion));
}

bool OstrelAdView::showOnBoardingOnView_type_firstPage_completion_configuration(const ui::ViewRef& host,
                                                                               const std::string& type,
                                                                               int64_t firstPage,
                                                                               Completion completion,
                                                                               OstrelAdConfiguration configuration) {
    // Stored before the page is prepared, because loaded() looks for it in pending() and nowhere
    // else.
    pending() = std::move(configuration);
    return showOnBoardingOnView_type_firstPage_completion(host, type, firstPage, std::move(completion));
}

// ---- Loading ---------------------------------------------------------------------------------

void OstrelAdView::subviewLoaded(const core::ObjectRef& object) {
    auto v = std::dynamic_pointer_cast<ui::View>(object);
    // Objects that are not views and views with a negative tag keep their size. The pages made by
    // basicPage carry tag 0 and so pass; their origin is kept and only the size is set.
    if (!v || v->tag() < 0) return;
    gfx::Size s = pageSize();
    gfx::Rect f = v->frame();
    v->setFrame(gfx::Rect(f.origin.x, f.origin.y, s.width, s.height));
}

// Part tags start at 101, clear of the page's own tag 0 and the star tags 0 to 4, so the search
// cannot stop at one of those. Callers have to expect null, both for a page past the end and for a
// part the layout leaves out.
ui::ViewRef OstrelAdView::part(size_t page, Tag tag) const {
    if (page >= views().size()) return nullptr;
    return views()[page]->viewWithTag(tag);
}

std::shared_ptr<ui::Button> OstrelAdView::getButton(size_t page) const {
    return std::dynamic_pointer_cast<ui::Button>(part(page, kGet));
}

std::vector<std::shared_ptr<ui::Button>> OstrelAdView::stars() const {
    std::vector<std::shared_ptr<ui::Button>> out;
    // Only page 0 can be a rating page. The order is that of the row's subviews, which ratePage
    // adds from tag 0 upwards; without a star row the result is empty.
    if (auto row = part(0, kStars))
        for (const auto& v : row->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
    return out;
}

void OstrelAdView::starHighlightChanged(ui::Button& star) {
    // Setting the highlight of another star can report a change too and lead back here. The flag
    // makes those nested calls return at once, so one press is passed on a single time.
    if (observing_) return;
    observing_ = true;
    // Both states are copied downwards: pressing the star tagged 3 lights 0, 1 and 2, and
    // releasing it puts them out again. The star tagged 4 is left alone.
    for (const auto& other : stars())
        if (other.get() != &star && other->tag() < star.tag()) other->setHighlighted(star.isHighlighted());
    observing_ = false;
}

void OstrelAdView::stopObservingStars() {
    // The stars are held weakly, so one that is already gone is skipped and only its token is
    // dropped.
    for (const auto& [star, token] : starObservers_)
        if (auto s = star.lock()) s->removeStateObserver(token);
    starObservers_.clear();
}

// Copies one app's data into one page; each part is looked up by tag and left out if the layout
// lacks it. The app index must be below the manager's count, which loaded() checks before calling.
void OstrelAdView::fillPage(size_t page, size_t app) {
    auto manager = AdManager::sharedManager();
    const unsigned i = unsigned(app);
    const std::string name = manager->nameOnOtherAppsAtIndex(i);
    const bool desktop = isDesktopEdition(name);
    if (auto image = std::dynamic_pointer_cast<ui::Button>(part(page, kImage)))
        image->setBackgroundImage_forState(manager->imageToDisplayOnOtherAppsAtIndex(i), ui::ControlStateNormal);
    if (auto t = std::dynamic_pointer_cast<ui::Label>(part(page, kTitle))) t->setText(manager->appTitleOnOtherAppsAtIndex(i));
    if (auto d = std::dynamic_pointer_cast<ui::Label>(part(page, kDescription)))
        d->setText(manager->appDescriptionOnOtherAppsAtIndex(i));
    if (auto flag = std::dynamic_pointer_cast<ui::ImageView>(part(page, kFlag))) {
        // New is tested before free, so an app that is both shows the "new" flag. The flag has to
        // be unhidden explicitly because the layout starts with it hidden.
        if (manager->isNewAppOnOtherAppsAtIndex(i)) {
            flag->setImage(gfx::Image::named("flag NEW"));
            flag->setHidden(false);
        } else if (manager->isFreeAppOnOtherAppsAtIndex(i)) {
            flag->setImage(gfx::Image::named("flag FREE"));
            flag->setHidden(false);
        } else {
            flag->setHidden(true);
        }
    }
    // The more-info and get buttons share one frame, so exactly one is shown: a desktop edition
    // gets more-info, which leads to moreInfo(), and any other app gets the price button, which
    // leads to buy().
    if (auto more = part(page, kMoreInfo)) more->setHidden(!desktop);
    if (auto get = getButton(page)) {
        get->setHidden(desktop);
        get->setTitle_forState(manager->priceOnOtherAppsAtIndex(i), ui::ControlStateNormal);
    }
    if (auto dots = std::dynamic_pointer_cast<ui::PageControl>(part(page, kPageControl))) {
        dots->setNumberOfPages(long(manager->appsToDisplayOnOtherAppsCount()));
        dots->setCurrentPage(long(app));
        dots->setHidden(contextual_ || desktop || manager->appsToDisplayOnOtherAppsCount() == 0);
    }
}

void OstrelAdView::loaded() {
    // Moving out of an optional leaves it holding an emptied value, not empty. Without the reset
    // below, the next page loaded would take that hollow configuration for a real one.
    configuration_ = std::move(pending());
    pending().reset();
    auto manager = AdManager::sharedManager();
    // Taking the longer side makes the test independent of rotation: a 320 x 480 screen is small
    // whichever way it is held, while one with a longer side of exactly 568 is not.
    const bool smallPhone = isPhone() && std::max(ui::Screen::mainScreen().bounds().size.width,
                                                  ui::Screen::mainScreen().bounds().size.height) < 568;
    const size_t count = manager->appsToDisplayOnOtherAppsCount();
    for (size_t page = 0; page < views().size(); ++page) {
        // The picture is a button wired to buy:, but it answers touches on small phones only. The
        // close button is limited to the same devices.
        if (auto image = part(page, kImage)) image->setUserInteractionEnabled(smallPhone);
        if (auto close = part(page, kClose)) close->setHidden(!smallPhone);
        // A configuration applies to page 0 alone; later pages still show apps. With a
        // configuration and three apps, page 0 shows the configuration and pages 1 and 2 show apps
        // 1 and 2.
        const bool configured = page == 0 && configuration_;
        if (!configured) {
            // The layout makes one page even when there are no apps. That page has no app to read,
            // so it keeps what the layout gave it.
            if (page < count) fillPage(page, page);
            continue;
        }
        const auto& c = *configuration_;
        if (auto image = std::dynamic_pointer_cast<ui::Button>(part(page, kImage)))
            image->setBackgroundImage_forState(c.image, ui::ControlStateNormal);
        if (auto t = std::dynamic_pointer_cast<ui::Label>(part(page, kTitle))) t->setText(c.title.value_or(""));
        if (auto d = std::dynamic_pointer_cast<ui::Label>(part(page, kDescription))) d->setText(c.description.value_or(""));
        // The layout's flag (the "free" one) unless the configuration hides it.
        if (auto flag = part(page, kFlag)) flag->setHidden(c.hideFlag);
        if (auto more = std::dynamic_pointer_cast<ui::Button>(part(page, kMoreInfo))) {
            more->setTitle_forState(c.moreInfoTitle.value_or(L("More info")), ui::ControlStateNormal);
            // A true moreInfo hides the button. With the default false it is shown, although the
            // layout starts with it hidden. A rating page has no such button, so the lookup gives
            // null there and the star row below follows the same field.
            more->setHidden(c.moreInfo);
        }
        if (auto get = getButton(page)) {
            get->setHidden(c.hideGet);
            get->setTitle_forState(c.getTitle.value_or(L("Get")), ui::ControlStateNormal);
        }
        if (auto dots = part(page, kPageControl)) dots->setHidden(true);
        // The stars of a rating page are its other buttons: hidden with them, and each one's
        // highlight lights the stars below it.
        if (auto row = part(page, kStars)) row->setHidden(c.moreInfo);
        if (!c.moreInfo && isRatePage()) {
            // The observer is kept by a star, and the star belongs to this overlay. A strong
            // reference here would let the overlay keep itself alive.
            std::weak_ptr<OstrelAdView> weak = std::static_pointer_cast<OstrelAdView>(shared_from_this());
            for (const auto& star : stars()) {
                int token = star->addStateObserver([weak](ui::Control& control, const std::string& changed) {
                    auto self = weak.lock();
                    auto* b = dynamic_cast<ui::Button*>(&control);
                    if (self && b && changed == "highlighted") self->starHighlightChanged(*b);
                });
                // The token is the only way to take the observer off again, so it is kept with its
                // star for stopObservingStars.
                starObservers_.emplace_back(star, token);
            }
        }
    }
    // Not contextual: the pages after the first follow the apps 1 to count - 1; a contextual
    // showing keeps the first page only.
    if (contextual_)
        for (size_t page = 1; page < views().size(); ++page) views()[page]->setHidden(true);
}

size_t OstrelAdView::currentIndex() const {
    // Falls back to 0 when the current view is not among the pages, so the result can also mean
    // "not found".
    auto it = std::find(views().begin(), views().end(), currentView());
    return it == views().end() ? 0 : size_t(it - views().begin());
}

void OstrelAdView::currentViewDidChange() {
    const size_t i = currentIndex();
    // The configured page keeps the button text and visibility that loaded() gave it; going on
    // would overwrite them with those of app 0.
    if (configuration_ && i == 0) return;
    auto manager = AdManager::sharedManager();
    if (auto get = getButton(i)) {
        get->setHidden(isDesktopEdition(manager->nameOnOtherAppsAtIndex(unsigned(i))));
        // The price is read again at each page change, so one that changed after loading appears
        // when its page comes up.
        get->setTitle_forState(manager->priceOnOtherAppsAtIndex(unsigned(i)), ui::ControlStateNormal);
    }
}

void OstrelAdView::removeFromScreen() {
    // The observers come off first, while the stars can still be reached and before the base class
    // takes the overlay down.
    stopObservingStars();
    OstrelOnboardingView::removeFromScreen();
}

// ---- Actions ---------------------------------------------------------------------------------

void OstrelAdView::buy(const core::Value& sender) {
    const size_t i = currentIndex();
    std::string url;
    // Page 0 of a configured overlay does not stand for app 0, so its own address is used there.
    // Any other page looks up the store page by app id.
    if (configuration_ && i == 0)
        url = configuration_->getURL;
    else
        url = infosettings::storePageForAppId(AdManager::sharedManager()->appIdOnOtherAppsAtIndex(unsigned(i)));
    if (url.empty())
        core::logWarning("No store page is set for this app");
    else
        services::desktopHandOff().openURL(url);
    // The overlay closes even when no address was found. A call without a sender names the overlay
    // itself as the sender.
    hide(sender.isNull() ? core::Value(shared_from_this()) : sender);
}

void OstrelAdView::moreInfo(const core::Value& sender) {
    auto star = std::dynamic_pointer_cast<ui::Button>(sender.objectValue());
    const auto all = stars();
    // Both the more-info button and the stars call this method. Only a sender found in the star
    // row of a rating page counts as a rating; anything else goes straight to opening the page.
    if (isRatePage() && star && std::find(all.begin(), all.end(), star) != all.end()) {
        // The chosen star stays lit (with the ones below it).
        std::weak_ptr<ui::Button> lit = star;
        // A button drops its highlight when the touch ends, so the star is lit again shortly
        // afterwards. Its observer then lights the lower stars as well.
        core::RunLoop::main().scheduleTimer(0.05, false, [lit](core::Timer&) {
            if (auto s = lit.lock()) s->setHighlighted(true);
        });
        // Tags count from 0, so the first three stars (0, 1 and 2) ask for comments, while the
        // fourth and fifth (3 and 4) go on to open the page below.
        if (star->tag() < 3) {
            std::weak_ptr<OstrelAdView> weak = std::static_pointer_cast<OstrelAdView>(shared_from_this());
            auto vc = configuration_ ? configuration_->viewController : nullptr;
            // Without a controller the question cannot be presented, so the overlay just closes.
            if (!vc) {
                hide(sender);
                return;
            }
            auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
                "", L("Please tell us how we could improve it?"), ui::AlertControllerStyle::Alert);
            alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
                L("OK"), ui::AlertActionStyle::Default, [weak, sender](ui::AlertAction&) {
                    auto self = weak.lock();
                    if (!self) return;
                    if (self->configuration_ && self->configuration_->displayMail) self->configuration_->displayMail();
                    self->hide(sender);
                }));
            // Cancel has no handler: the alert goes away and the overlay stays, so another star
            // can be chosen.
            alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
            vc->presentViewController_animated_completion(alert, true, nullptr);
            return;
        }
    }
    std::string url = configuration_ ? configuration_->moreInfoURL : infosettings::setting(infosettings::kDesktopEditionPage);
    // Blocks further taps during the one-second wait; a second tap would otherwise start a second
    // timer and open the page twice.
    setUserInteractionEnabled(false);
    std::weak_ptr<OstrelAdView> weak = std::static_pointer_cast<OstrelAdView>(shared_from_this());
    // The timer holds the overlay weakly: if it is gone when the second is over, no page is
    // opened.
    core::RunLoop::main().scheduleTimer(1.0, false, [weak, url, sender](core::Timer&) {
        auto self = weak.lock();
        if (!self) return;
        if (!url.empty()) services::desktopHandOff().openURL(url);
        self->hide(sender.isNull() ? core::Value(self) : sender);
    });
}

void OstrelAdView::dontAskAgain(const core::Value& sender) {
    auto& defaults = OstrelServices::current()->defaults();
    // key() has to equal what pageKeyForType gives for this page's type, because isSwitchedOff
    // reads the entry under that name before the next showing.
    defaults.setBool(disabledKey(key()), true);
    defaults.synchronize();
    hide(sender.isNull() ? core::Value(shared_from_this()) : sender);
}

// ---- Layouts ---------------------------------------------------------------------------------

namespace {

// A promotion page: the picture (a button that buys), the flag, title, description, page dots,
// the get and more-info buttons, the close button (small phones) and "Don't show again".
ui::ViewRef basicPage(ui::LayoutBuilder& b, bool pad) {
    const double W = pad ? 496 : 300, H = pad ? 560 : 440;
    const double imageH = pad ? 300 : 210;
    auto page = b.make<ui::View>();
    page->setTag(0);
    page->setFrame(gfx::Rect(0, 0, W, H));
    page->setBackgroundColor(gfx::namedColor("info.background"));
    page->layer()->setCornerRadius(18);
    // The picture reaches the page's edges, so without clipping its square corners would cover the
    // rounded ones.
    page->setClipsToBounds(true);

    auto image = b.make<ui::Button>();
    image->setTag(OstrelAdView::kImage);
    image->setFrame(gfx::Rect(0, 0, W, imageH));
    image->setBackgroundColor(gfx::namedColor("info.ads.background"));
    image->setAdjustsImageWhenHighlighted(false);
    b.action(image, b.owner(), "buy:", ui::ControlEventTouchUpInside);
    page->addSubview(image);

    auto flag = b.make<ui::ImageView>();
    flag->setTag(OstrelAdView::kFlag);
    flag->setFrame(gfx::Rect(0, 16, 60, 24));
    flag->setImage(gfx::Image::named("flag FREE"));
    // Hidden until a page needs it. The "free" image set above is the one a configured page shows,
    // since loaded() only changes whether it is visible there.
    flag->setHidden(true);
    page->addSubview(flag);

    auto title = b.make<ui::Label>();
    title->setTag(OstrelAdView::kTitle);
    title->setFont(gfx::Font::boldSystemFont(pad ? 24 : 20));
    title->setTextColor(gfx::namedColor("info.header.title"));
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setFrame(gfx::Rect(20, imageH + 16, W - 40, 30));
    page->addSubview(title);

    auto text = b.make<ui::Label>();
    text->setTag(OstrelAdView::kDescription);
    text->setFont(gfx::Font::systemFont(pad ? 17 : 15));
    text->setTextColor(gfx::namedColor("info.ads.text"));
    text->setTextAlignment(gfx::TextAlignment::Center);
    text->setNumberOfLines(0);
    text->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    text->setFrame(gfx::Rect(24, imageH + 52, W - 48, pad ? 110 : 80));
    page->addSubview(text);

    auto dots = b.make<ui::PageControl>();
    dots->setTag(OstrelAdView::kPageControl);
    dots->setFrame(gfx::Rect(0, H - 86, W, 16));
    dots->setPageIndicatorTintColor(gfx::namedColor("info.row.separator"));
    dots->setCurrentPageIndicatorTintColor(gfx::namedColor("PreferenceBlue"));
    dots->setUserInteractionEnabled(false);
    page->addSubview(dots);

    // Makes the two main buttons in the same place. The button is returned so that the caller can
    // hide one of them at the start.
    auto bordered = [&](OstrelAdView::Tag tag, const char* key, const char* action) {
        auto button = b.make<ui::Button>();
        button->setTag(tag);
        button->setFrame(gfx::Rect(W / 2 - 70, H - 62, 140, 40));
        button->setTintColor(gfx::namedColor("PreferenceBlue"));
        button->setTitleColor_forState(gfx::namedColor("PreferenceBlue"), ui::ControlStateNormal);
        button->titleLabel()->setFont(gfx::Font::boldSystemFont(17));
        button->layer()->setCornerRadius(4);
        button->layer()->setBorderWidth(1);
        button->setLayerBorderColor(gfx::namedColor("PreferenceBlue"));
        button->setClipsToBounds(true);
        b.title(button, key);
        b.action(button, b.owner(), action, ui::ControlEventTouchUpInside);
        page->addSubview(button);
        return button;
    };
    bordered(OstrelAdView::kGet, "Get", "buy:");
    bordered(OstrelAdView::kMoreInfo, "More info", "moreInfo:")->setHidden(true);

    auto close = b.make<ui::Button>();
    close->setTag(OstrelAdView::kClose);
    close->setFrame(gfx::Rect(W - 44, imageH + 4, 40, 40));
    close->setImage_forState(gfx::Image::named("Close parametre"), ui::ControlStateNormal);
    b.action(close, b.owner(), "hide:", ui::ControlEventTouchUpInside);
    page->addSubview(close);

    auto never = b.make<ui::Button>();
    never->setTag(OstrelAdView::kDontAsk);
    never->setFrame(gfx::Rect(W / 2 - 100, H - 20, 200, 18));
    never->setTitleColor_forState(gfx::namedColor("info.ads.text"), ui::ControlStateNormal);
    never->titleLabel()->setFont(gfx::Font::systemFont(12));
    b.title(never, "Don't show again");
    b.action(never, b.owner(), "dontAskAgain:", ui::ControlEventTouchUpInside);
    page->addSubview(never);
    return page;
}

// The rating page: a promotion page whose more-info buttons are five stars (tags 0 to 4) in a
// row above the get button's place.
ui::ViewRef ratePage(ui::LayoutBuilder& b, bool pad) {
    auto page = basicPage(b, pad);
    // The size is read from the finished page, so the row fits both the tablet and the phone
    // measures.
    const double W = page->bounds().size.width, H = page->bounds().size.height;
    if (auto more = page->viewWithTag(OstrelAdView::kMoreInfo)) more->removeFromSuperview();
    if (auto dots = page->viewWithTag(OstrelAdView::kPageControl)) dots->removeFromSuperview();
    constexpr double kStar = 44, kGap = 8;
    auto row = b.make<ui::View>();
    row->setTag(OstrelAdView::kStars);
    // Five stars of 44 and four gaps of 8 make 252, which leaves 24 on each side of a 300 page and
    // 122 on each side of a 496 one.
    row->setFrame(gfx::Rect((W - (5 * kStar + 4 * kGap)) / 2, H - 104, 5 * kStar + 4 * kGap, kStar));
    for (int i = 0; i < 5; ++i) {
        auto star = b.make<ui::Button>();
        // The tag is the star's rank: starHighlightChanged compares it to find the lower stars and
        // moreInfo() to choose between the question and the page.
        star->setTag(i);
        star->setFrame(gfx::Rect(i * (kStar + kGap), 0, kStar, kStar));
        star->setImage_forState(gfx::Image::named("rateStar"), ui::ControlStateNormal);
        star->setImage_forState(gfx::Image::named("rateStarLit"), ui::ControlStateHighlighted);
        // The lit image already shows the press, so the button's own highlight effect is turned
        // off.
        star->setAdjustsImageWhenHighlighted(false);
        b.action(star, b.owner(), "moreInfo:", ui::ControlEventTouchUpInside);
        row->addSubview(star);
    }
    page->addSubview(row);
    return page;
}

}  // namespace

void registerAdLayouts() {
    for (const char* name : {"OstrelAdView-Basic-ipad", "OstrelAdView-Basic-iphone", "OstrelAdView-Rate-ipad",
                             "OstrelAdView-Rate-iphone"}) {
        // Each prepared page calls this function, so names registered earlier are left as they
        // are.
        if (ui::LayoutRegistry::hasLayout(name)) continue;
        const std::string n = name;
        const bool pad = n.find("ipad") != std::string::npos;
        const bool rate = n.find("Rate") != std::string::npos;
        ui::LayoutRegistry::registerLayout(name, [pad, rate](ui::LayoutBuilder& b) {
            // One page per advertised app (at least one); a rating page takes the first place.
            const size_t pages = std::max<size_t>(1, AdManager::sharedManager()->appsToDisplayOnOtherAppsCount());
            for (size_t i = 0; i < pages; ++i) b.topLevel(rate && i == 0 ? ratePage(b, pad) : basicPage(b, pad));
        });
    }
}
