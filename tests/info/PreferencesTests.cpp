// The preferences page: every switch shows its setting and writes it through the settings
// store (kept in the user defaults across a restart), the device test and what it shows, the
// cloud folder's guard, and the finger-action title, menu and table.
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "tests/info/InfoTestSupport.h"

using infotest::InfoTest;

namespace {

// Gives the panel time to appear before asking for it, then opens the preferences by passing its
// first row as the sender. The result is null when no panel came up, so callers assert on it
// before use.
std::shared_ptr<OstrelInfoView> openPanel(testsupport::AppHarness& app, const ui::ViewRef& host) {
    OstrelInfoView::showInfoOnView(host);
    app.runFor(0.3);
    auto p = OstrelInfoView::currentInfoView();
    if (p) p->preferences(core::Value(p->rows()[0]));
    app.runFor(0.3);
    return p;
}

// Ties one switch of the page to its setting by member pointers, so a single loop can test each
// pair without knowing its names.
struct Binding {
    const char* name;
    std::shared_ptr<ui::Switch> (*sw)(OstrelInfoView&);
    bool (OstrelUserDefaults::*get)() const;
    void (OstrelUserDefaults::*set)(bool);
    // Spelled out in each row because it can't be derived from the accessor: the psd entry has no
    // leading k and ends in Default where its getter says Native.
    const char* key;
};

// A lambda without captures converts to the plain function pointer that Binding holds; a capturing
// one would not compile here.
#define SW(getter) [](OstrelInfoView& p) { return p.getter(); }
const Binding kBindings[] = {
    {"sounds", SW(enableSoundsSwitch), &OstrelUserDefaults::soundsEnabled, &OstrelUserDefaults::setSoundsEnabled,
     "kOstrelUserDefaultsSoundsEnabled"},
    {"colour bar", SW(displayColorsSwitch), &OstrelUserDefaults::displayColors, &OstrelUserDefaults::setDisplayColors,
     "kOstrelUserDefaultsDisplayColors"},
    {"autosave", SW(autosaveDrawingsSwitch), &OstrelUserDefaults::autosaveDrawings,
     &OstrelUserDefaults::setAutosaveDrawings, "kOstrelUserDefaultsAutosaveDrawings"},
    {"long press", SW(enableLongPressSwitch), &OstrelUserDefaults::longPressEnabled,
     &OstrelUserDefaults::setLongPressEnabled, "kOstrelUserDefaultsLongPressEnabled"},
    {"pressure", SW(enable3DTouchSwitch), &OstrelUserDefaults::pressureEnabled, &OstrelUserDefaults::setPressureEnabled,
     "kOstrelUserDefaultsPressureEnabled"},
    {"psd", SW(enablePSDasNativeSwitch), &OstrelUserDefaults::usePSDasNative, &OstrelUserDefaults::setUsePSDasNative,
     "OstrelUserDefaultsUsePSDasDefault"},
    {"grid", SW(enableGridSwitch), &OstrelUserDefaults::gridEnabled, &OstrelUserDefaults::setGridEnabled,
     "kOstrelUserDefaultsGridEnabled"},
    {"new drawing", SW(openANewDrawingSwitch), &OstrelUserDefaults::openNewDrawing,
     &OstrelUserDefaults::setOpenNewDrawing, "kOstrelUserDefaultsOpenNewDrawing"},
};
#undef SW

}  // namespace

TEST_F(InfoTest, EverySwitchShowsItsSettingAndWritesItThroughTheStore) {
    start();
    auto store = app->store();
    // The outer parentheses are needed: a call binds tighter than .*, so the member pointer has to
    // be applied to the store first.
    for (const auto& b : kBindings) ((*store).*b.set)(false);
    ((*store).*kBindings[0].set)(true);  // one on, the rest off: a switch bound to the wrong one shows it
    // Opened only after the settings are written, so the first check covers what the page reads
    // while it is built, not a later update.
    auto p = openPanel(*app, fake->host);
    ASSERT_TRUE(p);
    for (const auto& b : kBindings) {
        SCOPED_TRACE(b.name);
        auto sw = b.sw(*p);
        ASSERT_TRUE(sw);
        EXPECT_EQ(sw->isOn(), ((*store).*b.get)());
        EXPECT_TRUE(sw->isEnabled());
    }
    // Each switch flipped by a tap on it writes its own setting and posts its notification.
    for (const auto& b : kBindings) {
        SCOPED_TRACE(b.name);
        auto sw = b.sw(*p);
        // Taken from the store, so the flip works from either state: sounds goes from on to off,
        // the others from off to on.
        const bool before = ((*store).*b.get)();
        int posted = 0;
        // Matches on part of the name and so counts the change notification of whichever setting
        // sends one. A switch that also changed a second setting would give 2 and fail.
        auto token = core::NotificationCenter::defaultCenter().addObserverForName(
            "", nullptr, [&](const core::Notification& n) {
                if (n.name().find("DidChangeNotification") != std::string::npos) ++posted;
            });
        // The new state has to be in place before the event goes out, as the handler acts on the
        // switch's state.
        sw->setOn(!before);
        sw->sendActionsForControlEvents(ui::ControlEventValueChanged);
        // The observer holds a reference to this pass's counter, so it must go before the pass
        // ends.
        core::NotificationCenter::defaultCenter().removeObserver(token.get());
        EXPECT_EQ(((*store).*b.get)(), !before);
        EXPECT_EQ(posted, 1);
    }
    // Written to the defaults file: a new process reads them back.
    store->synchronize();
    // Reads the file by itself, past the store. After the flips the expected values are off for
    // sounds and on for the other seven.
    core::UserDefaults reread(app->home().config() / "ostrel.plist");
    for (const auto& b : kBindings) {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(reread.boolForKey(b.key), ((*store).*b.get)());
    }
}

// The lowest accepted model is 6,3. Compared as text, 6,11 would sort below 6,3 and 13,4 below 6,
// yet both must pass. The second number matters only when the first is 6: 7,1 passes though 1 is
// less than 3. The prefix is case-sensitive, and a number too large for a signed 64-bit integer
// answers no.
TEST(StylusCapableIPad, ModelIdentifiersComparedAsNumbers) {
    const std::pair<const char*, bool> cases[] = {
        {"iPad6,3", true}, {"iPad6,11", true}, {"iPad13,4", true}, {"iPad7,1", true},
        {"iPad5,4", false}, {"iPad6,2", false}, {"iPhone10,1", false},
        // Malformed identifiers answer no and never crash.
        {"", false}, {"iPad", false}, {"iPad6", false}, {"iPad,", false}, {"iPad6,", false}, {"6,3", false},
        {"iPad6,,3", false}, {"iPad99999999999999999999,1", false}, {"iPadX,1", false}, {"ipad6,3", false},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(OstrelInfoView::isStylusCapableIPad(id), expected);
    }
}

TEST_F(InfoTest, ThePageFollowsTheDevice) {
    struct Case {
        const char* machine;
        bool phone, forceTouch;
        bool pressureShown, fingerShown;
        const char* pressureTitle;
    };
    // On a tablet the model decides: 6,3 shows the pressure rows even without force touch. On a
    // phone force touch decides, so the same model appears twice with only that flag changed. The
    // finger action shows on the stylus tablet alone. The title is null where the rows are hidden.
    const Case cases[] = {
        {"iPad6,3", false, false, true, true, "Stylus pressure"},
        {"iPad5,4", false, false, false, false, nullptr},
        {"iPhone10,3", true, true, true, false, "Pressure"},
        {"iPhone10,3", true, false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + (c.forceTouch ? " with force touch" : ""));
        auto profile = c.phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet();
        profile.machine = c.machine;
        start(profile);
        // Set between the two calls: start() installs a new fake with the flag off, and the page
        // must find the right answer when it opens.
        fake->forceTouch = c.forceTouch;
        auto p = openPanel(*app, fake->host);
        ASSERT_TRUE(p);
        // With an empty list the loop below would check nothing and still pass.
        ASSERT_FALSE(p->enable3DTouchViews().empty());
        for (const auto& v : p->enable3DTouchViews()) EXPECT_EQ(!v->isHidden(), c.pressureShown);
        for (const auto& v : p->fingerActionViews()) EXPECT_EQ(!v->isHidden(), c.fingerShown);
        if (c.pressureTitle) {
            // The order of the list matters here: the title label is at index 1 and the
            // explanation at index 2.
            auto title = std::dynamic_pointer_cast<ui::Label>(p->enable3DTouchViews()[1]);
            ASSERT_TRUE(title);
            EXPECT_EQ(title->text(), c.pressureTitle);
        }
        if (std::string(c.machine) == "iPad6,3") {
            auto text = std::dynamic_pointer_cast<ui::Label>(p->enable3DTouchViews()[2]);
            EXPECT_EQ(text->text(), "Enable the use of stylus pressure.");
        }
        // The framework tears down once per test, but each pass starts a new app and needs the
        // panel, the installed editor and the desktop cleared first. It runs once more after the
        // last pass, so TearDown has to cope with members that are already reset.
        TearDown();
    }
}

TEST_F(InfoTest, TheCloudSwitchTurnsOnOnlyWithAReadyCloudFolder) {
    start();
    auto store = app->store();
    store->setUseICloudAsDefaultFolder(false);
    auto p = openPanel(*app, fake->host);
    ASSERT_TRUE(p);
    auto sw = p->useICloudDriveAsDefaultDirectory();
    ASSERT_TRUE(sw);
    EXPECT_FALSE(sw->isOn());

    // Each turn of the switch that reaches the store posts the setting's notification.
    int posted = 0;
    auto token = core::NotificationCenter::defaultCenter().addObserverForName(
        settings::kUseICloudAsDefaultFolderDidChange, nullptr, [&](const core::Notification&) { ++posted; });
    fake->cloudReady = false;
    sw->setOn(true);
    sw->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_EQ(posted, 0) << "not ready: nothing is stored";
    EXPECT_FALSE(store->useICloudAsDefaultFolder());
    EXPECT_TRUE(sw->isOn()) << "the switch stays as the user left it";

    fake->cloudReady = true;
    // The switch is still on from the refused attempt, so sending the event again is enough to
    // retry.
    sw->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_GE(posted, 1) << "ready: the setting is stored";
    // (The file manager turns the setting off again when it finds no cloud folder; the switch
    // follows the setting's notification either way.)
    EXPECT_EQ(sw->isOn(), store->useICloudAsDefaultFolder());

    // Off is always stored, ready or not.
    store->setUseICloudAsDefaultFolder(true);
    posted = 0;
    fake->cloudReady = false;
    sw->setOn(false);
    sw->sendActionsForControlEvents(ui::ControlEventValueChanged);
    EXPECT_FALSE(store->useICloudAsDefaultFolder());
    core::NotificationCenter::defaultCenter().removeObserver(token.get());
    // The notification sets the switch from the setting.
    sw->setOn(true);
    // The setting is off while the switch was just put on without an event, so only the
    // notification can bring the two back together.
    core::NotificationCenter::defaultCenter().post(settings::kUseICloudAsDefaultFolderDidChange);
    EXPECT_FALSE(sw->isOn()) << "the notification updated the switch";
    EXPECT_EQ(p->useICloudDriveAsDefaultDirectory(), sw) << "the notification object is not kept as the switch";
}

// The stored number is also the position in the menu and in the table: 0, 1 and 2 from the top.
// The profile has to be a stylus-capable tablet, as other devices hide these controls.
TEST_F(InfoTest, TheFingerActionButtonMenuAndTable) {
    auto profile = ui::DeviceProfile::tablet();
    profile.machine = "iPad6,3";
    start(profile);
    auto store = app->store();
    store->setFingerAction(2);
    auto p = openPanel(*app, fake->host);
    ASSERT_TRUE(p);
    auto button = p->fingerActionButton();
    ASSERT_TRUE(button && p->fingerActionArrowButton());
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal).value_or(""), "Eraser");
    auto menu = button->menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(p->fingerActionArrowButton()->menu(), menu) << "both buttons share the menu";
    ASSERT_EQ(menu->children().size(), 3u);
    const char* titles[] = {"Palm rejection", "Tool", "Eraser"};
    for (size_t i = 0; i < 3; ++i) {
        auto a = std::dynamic_pointer_cast<ui::MenuAction>(menu->children()[i]);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->title(), titles[i]);
        // Exactly one entry carries the check mark, the one at the stored index 2.
        EXPECT_EQ(a->state() == ui::MenuElementState::On, i == 2);
    }
    // Choosing "Palm rejection" in the menu sets 0 and retitles the button.
    std::dynamic_pointer_cast<ui::MenuAction>(menu->children()[0])->performWithSender(button);
    EXPECT_EQ(store->fingerAction(), 0u);
    // The button's wording for 0 differs from the menu's "Palm rejection", and the leading space
    // is part of the expected title.
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal).value_or(""), " None");

    // The table in a popover: three rows a third of its height each.
    p->fingerAction(core::Value(button));
    app->runFor(0.5);
    ASSERT_TRUE(p->fingerActionTableViewController());
    EXPECT_EQ(editor->presentedViewController(), p->fingerActionTableViewController());
    EXPECT_EQ(p->fingerActionTableViewController()->preferredContentSize(), gfx::Size(209, 95));
    EXPECT_EQ(p->tableView_numberOfRowsInSection(0), 3);
    // Despite the method's name, the argument acts as the table's height and not as a row: 95
    // gives about 31.67 for each of the three rows.
    EXPECT_DOUBLE_EQ(p->tableView_heightForRowAtIndexPath(95), 95.0 / 3);
    EXPECT_EQ(OstrelInfoView::fingerActionRowTitle(1), "Tool without pressure");
    // Picking a row stores its index, retitles the button with the short "Tool" instead of the
    // row's longer text, and dismisses the popover, which needs the run below to finish.
    p->tableView_didSelectRowAtIndexPath(1);
    app->runFor(0.5);
    EXPECT_EQ(store->fingerAction(), 1u);
    EXPECT_EQ(button->titleForState(ui::ControlStateNormal).value_or(""), "Tool");
    EXPECT_FALSE(editor->presentedViewController()) << "the popover closed";
    EXPECT_FALSE(p->fingerActionTableViewController());
}
