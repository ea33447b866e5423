#pragma once
// The info panel: the side panel the option bar's info button slides in over the editor. Its
// rows: Preferences (the preferences page, beside the panel on a tablet, over the rows on a
// phone), Onboarding (the tutorial again), Help & tips (the onboarding pages), Reset colors
// (after a confirmation), Other Apps (the promotion pages; once their don't-ask-again button
// has switched them off, the other-apps screen listing the same apps), and at the bottom Instagram,
// Rate this app (the rating page, or the store page once that is switched off) and Write us.
// Under the app's name in the header: the web site, the short-message page, the follow page,
// tell a friend and the credits. A tap outside the panel closes it.
//
// The panel comes from the layout "OstrelInfoView" (InfoLayouts.cpp); one is on screen at a
// time (currentInfoView). Rows are laid out by addButtons at fixed places: the upper rows'
// separators at y = 182 + 45 i, the lower block from the bottom. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "info/AdScreens.h"
#include "platform/core/Object.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"
#include "uikit/OstrelButton.h"

// A drag that starts on a switch or a button still scrolls.
class OstrelScrollView : public ui::ScrollView {
    OSTREL_CLASS(OstrelScrollView, ui::ScrollView)
public:
    bool touchesShouldCancelInContentView(ui::View*) override { return true; }
};

// A row of the panel: the title 20 points from the left edge, the image 60 points from the
// right edge, a blue selection bar (tag 12) at the right end, hidden until the row's page is
// open. Its background and title follow its block's colours (upper: white, lower: blue).
class OstrelInfoRowButton : public OstrelButton {
    OSTREL_CLASS(OstrelInfoRowButton, OstrelButton)
public:
    enum class Block { Upper, Lower };
    void setBlock(Block block, bool pad);
    Block block() const { return block_; }
    void layoutSubviews() override;
    void setHighlighted(bool h) override;
    void setSelected(bool s) override;

private:
    void updateColors();
    Block block_ = Block::Upper;
};

class OstrelInfoView : public ui::View, public AdOtherAppsViewControllerDelegate {
    OSTREL_CLASS(OstrelInfoView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelInfoView>& m);
    OstrelInfoView();
    ~OstrelInfoView() override;

    // ---- The panel on screen ----------------------------------------------------------------
    // Shows the panel over the host; nothing while one is on screen.
    static void showInfoOnView(const ui::ViewRef& host);
    static std::shared_ptr<OstrelInfoView> currentInfoView();
    // Closes the open page, or the panel.
    void close(const core::Value& sender);
    // Slides the open preferences page away and runs the block when done; false (and the
    // block never runs) when no page is open.
    bool closeCurrentViewWithCompletion(std::function<void()> completion);

    // ---- Row actions (the sender may be null) -----------------------------------------------
    void preferences(const core::Value& sender);
    void tutorial(const core::Value& sender);
    void helpAndTips(const core::Value& sender);
    void resetColors(const core::Value& sender);
    void resetColorsToDefault();
    void otherApps(const core::Value& sender);
    void instagram(const core::Value& sender);
    void rateThisApp(const core::Value& sender);
    void writeUs(const core::Value& sender);
    // Actions a layout can wire to buttons.
    void tellAFriend(const core::Value& sender);
    void ourWebsite(const core::Value& sender);
    void credits(const core::Value& sender);
    void twitter(const core::Value& sender);
    // The follow page (the maker's page on a social network when that page is switched off).
    void follow(const core::Value& sender);

    // The other-apps screen over the editor (in its navigation controller), or null.
    const std::shared_ptr<ui::ViewController>& otherAppsScreen() const { return otherAppsScreen_; }
    // The other-apps screen's delegate: opens the store page of the app (the store sheet is
    // the browser here); false: handled. Its close button takes the screen away.
    std::optional<bool> otherAppsViewController_willGoToAppstore(AdOtherAppsViewController& screen,
                                                                const std::string& appId) override;
    void otherAppsViewControllerWillDismiss(AdOtherAppsViewController& screen) override;

    // ---- Outlets ----------------------------------------------------------------------------
    void setShadowView(const core::Value& v);
    void setScrollView(const core::Value& v);
    void setNavigationBar(const core::Value& v);
    void setCloseButton(const core::Value& v);
    void setPreferencesView(const core::Value& v);
    void setPreferencesBackButton(const core::Value& v);
    const ui::ViewRef& shadowView() const { return shadowView_; }
    const std::shared_ptr<OstrelScrollView>& scrollView() const { return scrollView_; }
    const ui::ViewRef& navigationBar() const { return navigationBar_; }
    const ui::ViewRef& closeButton() const { return closeButton_; }
    const std::shared_ptr<ui::Button>& navigationBarCloseButton() const { return navigationBarCloseButton_; }
    const ui::ViewRef& preferencesView() const { return preferencesView_; }
    const ui::ViewRef& preferencesBackButton() const { return preferencesBackButton_; }
    const std::shared_ptr<ui::Button>& preferenceButton() const { return preferenceButton_; }
    // The overlay over the host that the panel sits in (null once it has closed).
    ui::ViewRef overlay() const { return overlay_.lock(); }
    // The rows in order (upper block, then lower block) and their separators.
    const std::vector<std::shared_ptr<OstrelInfoRowButton>>& rows() const { return rows_; }
    const std::vector<ui::ViewRef>& separators() const { return separators_; }
    gfx::EdgeInsets insets() const { return insets_; }
    double blueMaskConstant() const { return blueMaskConstant_; }
    double preferanceNavigationBarHeight() const { return preferanceNavigationBarHeight_; }
    // The constant of the scroll view's trailing constraints (0, less the width past 320).
    double scrollTrailingConstant() const { return scrollTrailing_; }

    // ---- Preferences page (OstrelInfoPreferences.cpp) -------------------------------------------
    void setEnableSoundsSwitch(const core::Value& v);
    void setDisplayColorsSwitch(const core::Value& v);
    void setAutosaveDrawingsSwitch(const core::Value& v);
    void setEnableLongPressSwitch(const core::Value& v);
    void setEnable3DTouchSwitch(const core::Value& v);
    void setEnablePSDasNativeSwitch(const core::Value& v);
    void setUseICloudDriveAsDefaultDirectory(const core::Value& v);
    void setEnableGridSwitch(const core::Value& v);
    void setOpenANewDrawingSwitch(const core::Value& v);
    void setFingerActionButton(const core::Value& v);
    void setFingerActionArrowButton(const core::Value& v);
    void setEnable3DTouchViews(std::vector<ui::ViewRef> views) { enable3DTouchViews_ = std::move(views); }
    void setFingerActionViews(std::vector<ui::ViewRef> views) { fingerActionViews_ = std::move(views); }

    void enableSounds(const core::Value& sender);
    void displayColors(const core::Value& sender);
    void autosaveDrawings(const core::Value& sender);
    void enableLongPress(const core::Value& sender);
    void enable3Dtouch(const core::Value& sender);
    void enablePSDAsNative(const core::Value& sender);
    void enableICloudDrive(const core::Value& sender);
    void enableGrid(const core::Value& sender);
    void openANewDrawing(const core::Value& sender);
    void setupFingerActionButton();
    // Shows the finger-action table in a popover beside the sender.
    void fingerAction(const core::Value& sender);
    // The table: one section of three rows, each a third of its height.
    long tableView_numberOfRowsInSection(long section) const { return section == 0 ? 3 : 0; }
    double tableView_heightForRowAtIndexPath(double tableHeight) const { return tableHeight / 3; }
    static std::string fingerActionRowTitle(long row);
    void tableView_didSelectRowAtIndexPath(long row);
    const std::shared_ptr<ui::ViewController>& fingerActionTableViewController() const { return fingerActionTable_; }

    // Adapts the page to the device (stylus iPad, force touch, neither).
    void adjustPreferencesToDevice();
    // Whether the hardware model is an iPad that takes a stylus (iPad6,3 or later).
    static bool isStylusCapableIPad(const std::string& machine);
    bool isStylusCapableIPad() const;

    const std::shared_ptr<ui::Switch>& enableSoundsSwitch() const { return enableSoundsSwitch_; }
    const std::shared_ptr<ui::Switch>& displayColorsSwitch() const { return displayColorsSwitch_; }
    const std::shared_ptr<ui::Switch>& autosaveDrawingsSwitch() const { return autosaveDrawingsSwitch_; }
    const std::shared_ptr<ui::Switch>& enableLongPressSwitch() const { return enableLongPressSwitch_; }
    const std::shared_ptr<ui::Switch>& enable3DTouchSwitch() const { return enable3DTouchSwitch_; }
    const std::shared_ptr<ui::Switch>& enablePSDasNativeSwitch() const { return enablePSDasNativeSwitch_; }
    const std::shared_ptr<ui::Switch>& useICloudDriveAsDefaultDirectory() const { return useICloudSwitch_; }
    const std::shared_ptr<ui::Switch>& enableGridSwitch() const { return enableGridSwitch_; }
    const std::shared_ptr<ui::Switch>& openANewDrawingSwitch() const { return openANewDrawingSwitch_; }
    const std::shared_ptr<ui::Button>& fingerActionButton() const { return fingerActionButton_; }
    const std::shared_ptr<ui::Button>& fingerActionArrowButton() const { return fingerActionArrowButton_; }
    const std::vector<ui::ViewRef>& enable3DTouchViews() const { return enable3DTouchViews_; }
    const std::vector<ui::ViewRef>& fingerActionViews() const { return fingerActionViews_; }

    void layoutSubviews() override;
    // Touches on the panel stay on it: only touches outside it reach the overlay (and close).
    void touchesBegan_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesMoved_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesEnded_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override {}

    // A new run: no panel on screen.
    static void resetForTesting();

private:
    void addButtons();
    std::shared_ptr<OstrelInfoRowButton> addRow(const std::string& title, const std::string& image,
                                                const std::string& secondImage, const std::string& action, double y,
                                                OstrelInfoRowButton::Block block);
    ui::ViewRef addSeparator(double y, OstrelInfoRowButton::Block block);
    void finishClose();
    void showOtherAppsScreen();
    bool pad() const;
    // Opens a page in the browser, or says on screen that its address is not set.
    void openSetting(const char* key, const std::string& url);
    void showMailUnavailable();
    void bindSwitch(std::shared_ptr<ui::Switch>& slot, const core::Value& v, bool on);
    void preferencesPageDidChange();

    ui::ViewRef shadowView_, navigationBar_, closeButton_, preferencesView_, preferencesBackButton_;
    std::shared_ptr<OstrelScrollView> scrollView_;
    std::shared_ptr<ui::Button> navigationBarCloseButton_, preferenceButton_;
    // Held by the host while the panel is shown; the overlay holds the panel.
    std::weak_ptr<ui::View> overlay_;
    ui::ViewRef lowerBackground_;
    std::weak_ptr<ui::View> host_;
    std::vector<std::shared_ptr<OstrelInfoRowButton>> rows_;
    std::vector<ui::ViewRef> separators_;
    gfx::EdgeInsets insets_{};
    double width_ = 320, blueMaskConstant_ = 1, preferanceNavigationBarHeight_ = 0, scrollTrailing_ = 0;
    int iCloudObserver_ = 0;
    bool closing_ = false;

    std::shared_ptr<ui::Switch> enableSoundsSwitch_, displayColorsSwitch_, autosaveDrawingsSwitch_,
        enableLongPressSwitch_, enable3DTouchSwitch_, enablePSDasNativeSwitch_, useICloudSwitch_, enableGridSwitch_,
        openANewDrawingSwitch_;
    std::shared_ptr<ui::Button> fingerActionButton_, fingerActionArrowButton_;
    std::vector<ui::ViewRef> enable3DTouchViews_, fingerActionViews_;
    std::shared_ptr<ui::ViewController> fingerActionTable_, otherAppsScreen_;
    gfx::FontRef rowFont_;
    std::optional<gfx::Color> rowTint_;
};
using OstrelInfoViewRef = std::shared_ptr<OstrelInfoView>;
