// The info panel in the real window under a virtual X server, driven with the mouse: the info
// button opens the panel, the Preferences row its page, a click turns the sounds off; after a
// restart the switch is still off. A message handed over with `ostrel --push-message` shows in
// its alert over the editor, and OK takes it away. The Other Apps row shows the promotion pages,
// and once they are switched off, the other-apps screen; the Rate this app row the rating page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/UserDefaults.h"
#include "tests/support/OptionbarPositions.h"
#include "tests/support/XvfbHarness.h"

namespace {

using testsupport::XCapture;
using testsupport::XvfbSession;
using testsupport::XWindowFound;

int r(unsigned c) { return int((c >> 16) & 255); }
int g(unsigned c) { return int((c >> 8) & 255); }
int b(unsigned c) { return int(c & 255); }
bool near(unsigned c, int R, int G, int B, int tol = 12) {
    return std::abs(r(c) - R) <= tol && std::abs(g(c) - G) <= tol && std::abs(b(c) - B) <= tol;
}
// The preference blue (#1F6FD6) of the lower rows and of a switch that is on.
bool isBlue(unsigned c) { return near(c, 0x1F, 0x6F, 0xD6, 20); }
bool isWhite(unsigned c) { return r(c) > 245 && g(c) > 245 && b(c) > 245; }

// With OSTREL_INFO_SHOTS set, a capture is written there as a PPM picture (for a look).
void keepShot(const XCapture& c, const std::string& name) {
    const char* dir = std::getenv("OSTREL_INFO_SHOTS");
    if (!dir) return;
    std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
    out << "P6\n" << c.width << " " << c.height << "\n255\n";
    for (unsigned px : c.pixels) out << char((px >> 16) & 0xFF) << char((px >> 8) & 0xFF) << char(px & 0xFF);
}

// Phone profile, one window pixel a point. The info button is the rightmost of the option bar.
const testsupport::WindowPoint kInfo = testsupport::phoneOptionbarButton(optionbarlayout::Button::Info);
// The panel covers the screen with its blue lower block; the preferences page lists its
// switches below its 50-point bar (half the 44-point top inset lower), 52 points a row: the
// sounds first, the colour bar second.
constexpr int kSoundsSwitchX = 375 - 20 - 51 + 8, kSoundsSwitchY = 22 + 50 + 10 + 15;
constexpr int kColourBarSwitchY = kSoundsSwitchY + 52;

bool panelShown(const XCapture& s) { return near(s.at(100, 182), 211, 237, 255, 8) && isBlue(s.at(100, 760)); }
// The page's bar from edge to edge: it has slid all the way in.
bool pageShown(const XCapture& s) {
    return near(s.at(5, 40), 247, 250, 255, 6) && near(s.at(150, 40), 247, 250, 255, 6) && near(s.at(370, 40), 247, 250, 255, 6);
}

// Clicks the info button until the panel is there (the launch cover slides away first), then
// lets it come to rest: a click while it slides lands outside it and closes it.
void openPanel(XvfbSession& x, const XWindowFound& w) {
    bool shown = false;
    for (int i = 0; i < 15 && !shown; ++i) {
        x.click(w, kInfo.x, kInfo.y);
        shown = x.waitFor(w, panelShown, 2).has_value();
    }
    ASSERT_TRUE(shown) << "the info button opens the panel";
}

// Opens the panel and its preferences page with the mouse.
void openPreferences(XvfbSession& x, const XWindowFound& w) {
    openPanel(x, w);
    x.click(w, 100, 183 + 22);
    ASSERT_TRUE(x.waitFor(w, pageShown, 5)) << "the Preferences row opens its page";
}

}  // namespace

TEST(InfoWindow, PanelAndPreferencesWithTheMouseKeptAcrossARestartAndAPushedMessage) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    const auto plist = x.home().config() / "ostrel.plist";
    {
        // Not a first launch, no onboarding pages: the editor is free at once.
        core::UserDefaults defaults(plist);
        defaults.setBool("OstrelViewController.Tutorial", true);
        defaults.setInteger("OstrelOnboardingView-Basic", 3);
        defaults.setBool("kOstrelUserDefaultsSoundsEnabled", true);
        defaults.setBool("kOstrelUserDefaultsDisplayColors", true);
        ASSERT_TRUE(defaults.synchronize());
    }
    {
        auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
        ASSERT_TRUE(app);
        auto w = x.waitForWindow(375, 812);
        ASSERT_TRUE(w) << "no window of 375 x 812";
        openPreferences(x, *w);
        auto page = x.waitFor(*w, [](const XCapture& s) {
            return pageShown(s) && isBlue(s.at(kSoundsSwitchX, kSoundsSwitchY)) && isBlue(s.at(kSoundsSwitchX, kColourBarSwitchY));
        }, 5);
        if (!page) page = x.capture(*w);
        ASSERT_TRUE(page);
        EXPECT_TRUE(isBlue(page->at(kSoundsSwitchX, kSoundsSwitchY))) << "sounds on";
        EXPECT_TRUE(isBlue(page->at(kSoundsSwitchX, kColourBarSwitchY))) << "colour bar on";

        x.click(*w, kSoundsSwitchX + 10, kSoundsSwitchY);
        EXPECT_TRUE(x.waitFor(*w, [](const XCapture& s) { return !isBlue(s.at(kSoundsSwitchX, kSoundsSwitchY)); }, 5))
            << "the click turned the sounds off";

        // A pushed message, handed over as the system would deliver it.
        const auto message = x.home().root() / "message.json";
        std::ofstream(message) << R"({"aps": {"alert": "Ostrel 2 is here.\nSee www.example.org"}})";
        EXPECT_EQ(x.runApp({"--push-message", message.string()}), 0) << "the running Ostrel took the message";
        // The alert: a white card in the middle of the dimmed screen, with dark text on it.
        auto alertShown = [](const XCapture& s) {
            int dark = 0;
            for (int y = 812 / 2 - 60; y < 812 / 2 + 60; y += 3) dark += s.darkOnRow(y, 45, 330);
            return !isWhite(s.at(5, 300)) && r(s.at(5, 300)) < 190 && isWhite(s.at(60, 812 / 2 - 50)) && dark > 20;
        };
        auto withAlert = x.waitFor(*w, alertShown, 10);
        ASSERT_TRUE(withAlert) << "the pushed message shows in its alert";
        // Its OK button is the card's last line: the card's bottom edge, found below the middle.
        int bottom = 812 / 2 - 50;
        while (bottom < 800 && isWhite(withAlert->at(60, bottom + 1))) ++bottom;
        x.click(*w, 375 / 2, bottom - 20);
        EXPECT_TRUE(x.waitFor(*w, [](const XCapture& s) { return isWhite(s.at(5, 300)); }, 5))
            << "OK took the alert away";
        EXPECT_EQ(app->quit(), 0);
    }
    {
        core::UserDefaults defaults(plist);
        EXPECT_FALSE(defaults.boolForKey("kOstrelUserDefaultsSoundsEnabled")) << "stored off";
    }
    {
        auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
        ASSERT_TRUE(app);
        auto w = x.waitForWindow(375, 812);
        ASSERT_TRUE(w);
        openPreferences(x, *w);
        auto page = x.waitFor(*w, [](const XCapture& s) {
            return pageShown(s) && !isBlue(s.at(kSoundsSwitchX, kSoundsSwitchY)) &&
                   isBlue(s.at(kSoundsSwitchX, kColourBarSwitchY));
        }, 5);
        if (!page) page = x.capture(*w);
        ASSERT_TRUE(page);
        EXPECT_FALSE(isBlue(page->at(kSoundsSwitchX, kSoundsSwitchY))) << "still off after the restart";
        EXPECT_TRUE(isBlue(page->at(kSoundsSwitchX, kColourBarSwitchY))) << "the colour bar stayed on";
        EXPECT_EQ(app->quit(), 0);
    }
}

// The maker's other apps: the Other Apps row of the panel shows the promotion pages of the
// shipped ad file over the dimmed editor, the first app's picture and title on its card.
TEST(InfoWindow, TheOtherAppsRowShowsThePromotionPages) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    {
        core::UserDefaults defaults(x.home().config() / "ostrel.plist");
        defaults.setBool("OstrelViewController.Tutorial", true);
        defaults.setInteger("OstrelOnboardingView-Basic", 3);
        ASSERT_TRUE(defaults.synchronize());
    }
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto w = x.waitForWindow(375, 812);
    ASSERT_TRUE(w);
    openPanel(x, *w);
    x.click(*w, 100, 183 + 45 * 4 + 22);
    // The page: 300 x 440 in the middle of the phone; its picture (the first app's, a pale blue
    // field) at the top, the dimmed panel around it.
    const int left = (375 - 300) / 2, top = (812 - 440) / 2;
    ASSERT_TRUE(x.waitFor(*w, [&](const XCapture& s) {
        // (At rest: the card's left edge in place, white beside its text.)
        return near(s.at(375 / 2, top + 12), 0xDC, 0xEB, 0xFF, 14) && r(s.at(10, 60)) < 200 &&
               isWhite(s.at(left + 10, top + 300)) && !isWhite(s.at(left - 10, top + 300)) &&
               s.darkOnRow(top + 210 + 30, left + 20, left + 280) > 10;
    }, 10)) << "the promotion page of the first app shows";
    auto shot = x.capture(*w);
    ASSERT_TRUE(shot);
    // The get button below the text: its price in blue.
    int blue = 0;
    for (int y = top + 440 - 58; y < top + 440 - 26; ++y)
        for (int px = left + 80; px < left + 220; ++px) blue += isBlue(shot->at(px, y)) ? 1 : 0;
    EXPECT_GT(blue, 20) << "the get button with its price";
    EXPECT_EQ(app->quit(), 0);
}

// The other-apps screen from the editor with the mouse: the Other Apps row first shows the
// promotion pages; their "Don't show again" switches them off and leaves the panel; the row then
// shows the other-apps screen over everything, a card per app of the shipped ad file (its
// picture, name and price) under the bar with its title; the bar's close button goes back to
// the panel.
TEST(InfoWindow, TheOtherAppsScreenFromTheRowOnceThePagesAreSwitchedOff) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    // (The home starts as after a first run: the editor is free at once.)
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto w = x.waitForWindow(375, 812);
    ASSERT_TRUE(w);
    openPanel(x, *w);
    constexpr int kRowY = 183 + 45 * 4 + 22;
    x.click(*w, 100, kRowY);
    // The promotion page (300 x 440 in the middle), its "Don't show again" along its bottom.
    const int left = (375 - 300) / 2, top = (812 - 440) / 2;
    ASSERT_TRUE(x.waitFor(*w, [&](const XCapture& s) {
        return near(s.at(375 / 2, top + 12), 0xDC, 0xEB, 0xFF, 14) && isWhite(s.at(left + 10, top + 300)) &&
               s.darkOnRow(top + 440 - 11, left + 110, left + 190) > 5;
    }, 10)) << "first the promotion pages";
    x.click(*w, 375 / 2, top + 440 - 11);
    ASSERT_TRUE(x.waitFor(*w, panelShown, 10)) << "the pages switched off, the panel again";

    // The screen: the bar (the window's 44-point top inset and its own 44-point row) with the
    // title in the middle; the cards 256 points wide in the middle, the first 8 points below
    // the bar: its picture (the sketchbook's pale blue with the blue icon), below it the name in
    // dark letters, the price in a blue outline at its bottom right; the second card's picture
    // (the notes' pale orange) 284 points lower; the pale background beside them.
    constexpr int kCardLeft = (375 - 256) / 2, kCardTop = 88 + 8;
    auto bluePrice = [&](const XCapture& s) {
        int n = 0;
        for (int y = kCardTop + 207; y < kCardTop + 237; ++y)
            for (int px = kCardLeft + 174; px < kCardLeft + 230; ++px) n += isBlue(s.at(px, y)) ? 1 : 0;
        return n;
    };
    auto screenShown = [&](const XCapture& s) {
        return near(s.at(187, 30), 247, 247, 247, 4) && s.darkOnRow(66, 130, 245) > 10 &&
               near(s.at(187, kCardTop + 14), 223, 237, 255, 12) && b(s.at(187, kCardTop + 59)) > r(s.at(187, kCardTop + 59)) + 80 &&
               s.darkOnRow(kCardTop + 181, kCardLeft + 10, kCardLeft + 210) > 20 && bluePrice(s) > 40 &&
               near(s.at(187, kCardTop + 284 + 14), 255, 242, 218, 12) && near(s.at(10, 500), 245, 247, 252, 6) &&
               near(s.at(kCardLeft + 4, kCardTop + 200), 255, 255, 255, 4);
    };
    // The row again, until the screen comes: the pages' overlay goes a moment after it has
    // faded, and a click before that is not taken. (Only while the panel shows uncovered: a
    // click on the screen would land on a card.)
    std::optional<XCapture> shot;
    for (int i = 0; i < 5 && !shot; ++i) {
        if (auto now = x.capture(*w); now && panelShown(*now)) x.click(*w, 100, kRowY);
        shot = x.waitFor(*w, screenShown, 4);
    }
    ASSERT_TRUE(shot) << "the row shows the other-apps screen";
    shot->keepIn("OSTREL_INFO_SHOTS", "other-apps");
    EXPECT_GT(shot->darkOnRow(66, 130, 245), 10) << "the bar's title";
    EXPECT_TRUE(near(shot->at(187, kCardTop + 14), 223, 237, 255, 12)) << "the first app's picture on its card";
    EXPECT_GT(shot->darkOnRow(kCardTop + 181, kCardLeft + 10, kCardLeft + 210), 20) << "its name";
    EXPECT_GT(bluePrice(*shot), 40) << "its price";
    EXPECT_TRUE(near(shot->at(187, kCardTop + 284 + 14), 255, 242, 218, 12)) << "the second app's card below";

    // The close button at the bar's left end.
    x.click(*w, 38, 66);
    EXPECT_TRUE(x.waitFor(*w, panelShown, 10)) << "the close button goes back to the panel";
    EXPECT_EQ(app->quit(), 0);
}

// Rating the app: the panel's Rate this app row shows the rating page over the dimmed editor,
// its picture and five stars; a click on the second star lights it with the first and asks
// what could be better.
TEST(InfoWindow, TheRateRowShowsTheRatingPageAndAStarAsks) {
    XvfbSession x;
    if (!x.skipReason().empty()) GTEST_SKIP() << x.skipReason();
    {
        core::UserDefaults defaults(x.home().config() / "ostrel.plist");
        defaults.setBool("OstrelViewController.Tutorial", true);
        defaults.setInteger("OstrelOnboardingView-Basic", 3);
        defaults.setString("OstrelInfoStoreProductPagePrefix", "https://store.example/app/id");
        defaults.setString("OstrelInfoStoreIdentifier", "123456");
        ASSERT_TRUE(defaults.synchronize());
    }
    auto app = x.startApp({"--profile", "phone", "--quit-after", "90"});
    ASSERT_TRUE(app);
    auto w = x.waitForWindow(375, 812);
    ASSERT_TRUE(w);
    openPanel(x, *w);
    // The lower block starts 495 points plus the top inset above the bottom: Rate this app is
    // its second row.
    const int v = 812 - 495 - 44;
    x.click(*w, 100, v + 360 + 22);
    // The page: 300 x 440 in the middle; the stars in a row 104 points above its bottom, 44
    // points each and 8 apart, their outlines orange on white.
    const int left = (375 - 300) / 2, top = (812 - 440) / 2;
    const int starsTop = top + 440 - 104, starsLeft = left + (300 - (5 * 44 + 4 * 8)) / 2;
    // Orange, also under the dimming of an alert: red well above blue, green between.
    auto orange = [](unsigned c) { return r(c) - b(c) > 60 && r(c) > g(c) && g(c) > b(c); };
    auto orangeIn = [&](const XCapture& s, int star) {
        int n = 0;
        for (int y = starsTop; y < starsTop + 44; ++y)
            for (int px = starsLeft + star * 52; px < starsLeft + star * 52 + 44; ++px) n += orange(s.at(px, y)) ? 1 : 0;
        return n;
    };
    auto shot = x.waitFor(*w, [&](const XCapture& s) {
        return isWhite(s.at(left + 10, top + 300)) && !isWhite(s.at(left - 10, top + 300)) && orangeIn(s, 0) > 30 &&
               orangeIn(s, 4) > 30 && near(s.at(left + 20, top + 20), 0xDD, 0xF0, 0xFF, 20) &&
               s.darkOnRow(top + 210 + 30, left + 20, left + 280) > 10;
    }, 10);
    ASSERT_TRUE(shot) << "the rating page with its stars, picture and title";
    keepShot(*shot, "rate-page");
    const int outline = orangeIn(*shot, 1);
    EXPECT_TRUE(near(shot->at(left + 20, top + 20), 0xDD, 0xF0, 0xFF, 20)) << "the page's picture at its top";
    EXPECT_GT(shot->darkOnRow(top + 210 + 30, left + 20, left + 280), 10) << "its title";

    // The second star: the question comes in an alert over the page (which dims it); the star
    // and the one below it fill, the others stay outlines.
    // (Once the page has come to rest: while it slides in it takes no clicks.)
    x.click(*w, starsLeft + 52 + 22, starsTop + 22);
    shot = x.waitFor(*w, [&](const XCapture& s) {
        return !isWhite(s.at(left + 10, top + 300)) && orangeIn(s, 1) > outline * 3 / 2 &&
               orangeIn(s, 0) > outline * 3 / 2 && orangeIn(s, 3) < outline * 5 / 4;
    }, 10);
    EXPECT_TRUE(shot) << "a low rating asks what could be better, the star lit";
    if (!shot) shot = x.capture(*w);
    ASSERT_TRUE(shot);
    keepShot(*shot, "rate-question");
    EXPECT_GT(orangeIn(*shot, 1), outline * 3 / 2) << "the clicked star lit (filled, about twice its outline)";
    EXPECT_GT(orangeIn(*shot, 0), outline * 3 / 2) << "the star below it lit too";
    EXPECT_LT(orangeIn(*shot, 3), outline * 5 / 4) << "the stars above it stay outlines";
    EXPECT_EQ(app->quit(), 0);
}
