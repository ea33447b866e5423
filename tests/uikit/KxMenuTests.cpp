// The popup menu on the headless backend and the manual clock: panel and row metrics, where
// the panel goes, choosing a row, closing on an outside tap, one menu at a time, and the
// row images.
#include <cmath>
#include <cstdio>
#include <thread>

#include "platform/gfx/Context.h"
#include "platform/services/Sound.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/VisualEffectView.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/KxMenu.h"
#include "uikit/OstrelButton.h"

using gfx::Point;
using gfx::Rect;
using gfx::Size;

namespace {

// last is a raw pointer kept only for comparison with the menu a test holds; count lets tests
// check that the call comes exactly once.
struct RecordingDelegate : KxMenuDelegate {
    int count = 0;
    KxMenuView* last = nullptr;
    void kxMenuDidDismiss(KxMenuView& v) override {
        ++count;
        last = &v;
    }
};

// A target whose "chosen:" records each item it is given and what the menu looked like then.
struct Chooser {
    // This is the owning reference. Items do not keep their target alive, so without it each item
    // would count as disabled.
    std::shared_ptr<core::Object> target = core::make<core::Object>();
    std::vector<std::string> chosen;
    std::function<void()> onChoose;
    Chooser() {
        // The handler captures this, so a Chooser must not be copied or moved once built. It
        // records the title before calling onChoose, which lets a test look at the menu in the
        // middle of the action.
        target->setInstanceMethod("chosen:", [this](const core::Value& v) {
            auto item = v.objectAs<KxMenuItem>();
            chosen.push_back(item ? item->title() : "?");
            if (onChoose) onChoose();
            return core::Value();
        });
    }
};

gfx::ImageRef solidImage(double w, double h) {
    gfx::ImageContext ctx(Size(w, h), false, 1);
    ctx.context().setFillColor(gfx::Color::red());
    ctx.context().fillRect(Rect(0, 0, w, h));
    return ctx.image();
}

class KxMenuTest : public uikittest::UIKitTest {
protected:
    void SetUp() override {
        UIKitTest::SetUp();
        OstrelButton::resetSoundsForTesting();
        OstrelButton::setSoundsEnabledProvider([] { return true; });
        // The log is shared by the whole process, so it is emptied for clicks() to count just this
        // test's sounds.
        services::SoundLog::shared().clear();
    }
    void TearDown() override {
        // Takes the menu down before the base class tears down what it was shown on. The font and
        // sound settings below are static and would otherwise carry over into the next test.
        KxMenu::dismissMenu();
        KxMenu::setTitleFont(nullptr);
        OstrelButton::setSoundsEnabledProvider(nullptr);
        UIKitTest::TearDown();
    }
    KxMenuItemRef item(const std::string& title, gfx::ImageRef image = nullptr) {
        return KxMenuItem::menuItem_image_target_action(title, std::move(image), chooser.target, "chosen:");
    }
    // Shows the menu in host, or in the fixture's window when host is null, and returns its view
    // before any time has passed on the manual clock. The returned reference keeps the view alive
    // after closing, so a test can still ask whether it has a superview.
    std::shared_ptr<KxMenuView> show(std::vector<KxMenuItemRef> items, int32_t direction,
                                     std::shared_ptr<RecordingDelegate> d = nullptr, Rect anchor = Rect(10, 10, 40, 40),
                                     ui::ViewRef host = nullptr) {
        KxMenu::showMenuInView_fromRect_menuItems_direction_delegate(host ? host : ui::ViewRef(window), anchor,
                                                                    std::move(items), direction, std::move(d));
        return KxMenu::sharedMenu()->menuView();
    }
    // Presses for 0.05 s at a point in window coordinates. The clock does not move after the
    // release, so the caller sees the state right at touch-up.
    void tap(Point p) {
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
    }
    size_t clicks() const {
        size_t n = 0;
        for (const auto& e : services::SoundLog::shared().entries()) n += e.file == "clic03.reduced1s.aiff";
        return n;
    }
    // Walks the rows and their subviews in order. Rows without a button are skipped, so an index
    // into the result is not a row number; the button's tag is.
    static std::vector<std::shared_ptr<OstrelButton>> buttonsOf(const ui::ViewRef& content) {
        std::vector<std::shared_ptr<OstrelButton>> out;
        for (const auto& row : content->subviews())
            for (const auto& v : row->subviews())
                if (auto b = std::dynamic_pointer_cast<OstrelButton>(v)) out.push_back(b);
        return out;
    }
    // Looks at direct subviews only, which is where an overlay is put.
    static size_t overlaysIn(const ui::View& host) {
        size_t n = 0;
        for (const auto& v : host.subviews()) n += std::dynamic_pointer_cast<KxMenuOverlay>(v) != nullptr;
        return n;
    }
    Chooser chooser;
};

}  // namespace

// ---- metrics ------------------------------------------------------------------------------

TEST_F(KxMenuTest, OneItemGivesThreeHundredBySeventyFourPlusTheBandOfTheDirection) {
    struct Case {
        int32_t direction;
        Rect content;  // in the panel
        Size panel;
    };
    // One row gives 10 + 54 + 10 = 74 points of content. The band of 12 adds to the height for up
    // and down and to the width for left and right, and it moves the content only when it lies
    // above it or to its left.
    const Case cases[] = {
        {KxMenuArrowDirectionUp, Rect(0, 12, 300, 74), Size(300, 86)},
        {KxMenuArrowDirectionDown, Rect(0, 0, 300, 74), Size(300, 86)},
        {KxMenuArrowDirectionLeft, Rect(12, 0, 300, 74), Size(312, 74)},
        {KxMenuArrowDirectionRight, Rect(0, 0, 300, 74), Size(312, 74)},
        {KxMenuArrowDirectionNone, Rect(0, 0, 300, 74), Size(300, 74)},
        {7, Rect(0, 0, 300, 74), Size(0, 0)},  // an unknown direction leaves the zero frame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        auto menu = show({item("New")}, c.direction);
        runFor(0.3);
        ASSERT_TRUE(menu->contentView());
        EXPECT_EQ(menu->contentView()->frame(), c.content);
        EXPECT_EQ(menu->frame().size, c.panel);
        EXPECT_EQ(menu->arrowDirection(), c.direction);
        ASSERT_EQ(menu->contentView()->subviews().size(), 1u);
        EXPECT_EQ(menu->contentView()->subviews()[0]->frame(), Rect(0, 10, 300, 54));
    }
}

TEST_F(KxMenuTest, RowsStackWithSeparatorsAndTheTallestRowSetsTheHeight) {
    auto gone = core::make<core::Object>();
    auto disabled = KxMenuItem::menuItem_image_target_action("Gone", nullptr, gone, "chosen:");
    // The item outlives its target, which it does not own, and is thereby disabled.
    gone.reset();
    // A 24 x 60 image: the image column is 34 and every row 70 high.
    auto menu = show({item("Photo", solidImage(24, 60)), disabled, item("Paste")}, KxMenuArrowDirectionUp);
    runFor(0.3);
    auto content = menu->contentView();
    ASSERT_TRUE(content);
    EXPECT_EQ(content->frame(), Rect(0, 12, 300, 10 + 70 + 2 + 70 + 2 + 70 + 10));
    EXPECT_EQ(menu->frame().size, Size(300, 234 + 12));

    const auto& rows = content->subviews();
    ASSERT_EQ(rows.size(), 3u);
    const double ys[] = {10, 82, 154};
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[k]->frame(), Rect(0, ys[k], 300, 70));
        // Separators and pictures are both image views, so they are told apart by y: 71 is one
        // point below a row of 70, inside the gap of 2 before the next row.
        std::vector<std::shared_ptr<ui::ImageView>> lines, images;
        for (const auto& v : rows[k]->subviews())
            if (auto iv = std::dynamic_pointer_cast<ui::ImageView>(v))
                (iv->frame().origin.y == 71 ? lines : images).push_back(iv);
        // Separators after every row but the last, in the line image's size.
        ASSERT_EQ(lines.size(), k < 2 ? 1u : 0u);
        if (k < 2) {
            // An inset of 20 on each side of 300 leaves 260.
            EXPECT_EQ(lines[0]->frame(), Rect(20, 71, 260, 1));
            EXPECT_EQ(lines[0]->contentMode(), ui::ViewContentMode::Left);
        }
        ASSERT_EQ(images.size(), k == 0 ? 1u : 0u);
        if (k == 0) {
            // The column is the picture's 24 plus 10, and the height is the row's 70 less 5 above
            // and below.
            EXPECT_EQ(images[0]->frame(), Rect(20, 5, 34, 60));
            EXPECT_EQ(images[0]->contentMode(), ui::ViewContentMode::Center);
            EXPECT_TRUE(images[0]->clipsToBounds());
        }
    }
    // The item whose target has gone has no button, so no title either.
    auto buttons = buttonsOf(content);
    ASSERT_EQ(buttons.size(), 2u);
    // Tags carry the item's index, so the gap left by the disabled item shows as 0 and 2.
    EXPECT_EQ(buttons[0]->tag(), 0);
    EXPECT_EQ(buttons[1]->tag(), 2);
    EXPECT_EQ(buttons[0]->superview(), rows[0]);
    EXPECT_EQ(buttons[1]->superview(), rows[2]);
    EXPECT_EQ(buttons[1]->frame(), Rect(0, 0, 300, 70));
    EXPECT_EQ(buttons[1]->titleForState(ui::ControlStateNormal), std::optional<std::string>("Paste"));
    EXPECT_EQ(buttons[1]->titleColorForState(ui::ControlStateNormal), std::optional(gfx::Color::white()));
    EXPECT_TRUE(buttons[1]->backgroundImageForState(ui::ControlStateHighlighted));
    EXPECT_FALSE(disabled->enabled());
}

TEST_F(KxMenuTest, LongTitlesWidenThePanelAndOnlyEnabledOrPicturedRowsCountTheImageColumn) {
    const std::string longTitle = "Import a picture from the photo album of this device";
    gfx::TextAttributes attrs;
    attrs.font = gfx::Font::boldSystemFont(16);
    // Measured here with the same font as the rows, so the expected widths hold whichever font the
    // machine supplies.
    const double text = std::ceil(gfx::measureText(longTitle, attrs).width);
    ASSERT_GT(text + 40, 300) << "the title must be wider than the minimum";
    auto gone = core::make<core::Object>();
    auto deadLong = KxMenuItem::menuItem_image_target_action(longTitle, nullptr, gone, "chosen:");
    gone.reset();
    auto pictured = item("Photo", solidImage(30, 20));  // image column 40

    struct Case {
        const char* name;
        std::vector<KxMenuItemRef> items;
        double width;
    };
    // The 40 added to the text is 20 on each side; the second 40 is the image column, 30 plus 10.
    // A disabled row without a picture has no column, so it adds just the first 40, yet its text
    // still widens the panel.
    const Case cases[] = {
        {"enabled long title", {pictured, item(longTitle)}, text + 40 + 40},
        {"disabled long title without image", {pictured, deadLong}, text + 40},
        {"no images at all", {item(longTitle)}, text + 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = show(c.items, KxMenuArrowDirectionNone);
        runFor(0.3);
        EXPECT_EQ(menu->frame().size.width, c.width);
        EXPECT_EQ(menu->contentView()->subviews().back()->frame().size.width, c.width);
    }
}

TEST_F(KxMenuTest, TheTitleFontSettingSizesTheRows) {
    EXPECT_FALSE(KxMenu::titleFont());
    auto big = gfx::Font::boldSystemFont(60);
    ASSERT_TRUE(big);
    KxMenu::setTitleFont(big);
    EXPECT_EQ(KxMenu::titleFont(), big);
    gfx::TextAttributes attrs;
    attrs.font = big;
    const double rowHeight = std::ceil(gfx::measureText("New", attrs).height) + 10;
    // Below 54 the minimum row height would win and the font's effect would not show.
    ASSERT_GT(rowHeight, 54);
    auto menu = show({item("New")}, KxMenuArrowDirectionNone);
    runFor(0.3);
    EXPECT_EQ(menu->contentView()->subviews()[0]->frame().size.height, rowHeight);
    EXPECT_EQ(buttonsOf(menu->contentView())[0]->titleLabel()->font(), big);

    KxMenu::setTintColor(gfx::Color::red());
    EXPECT_EQ(KxMenu::tintColor(), std::optional(gfx::Color::red()));
    // TearDown does not reset the tint, so the test does it itself.
    KxMenu::setTintColor(std::nullopt);
}

TEST_F(KxMenuTest, NoItemsGiveNoContentAndJustTheBand) {
    auto menu = show({}, KxMenuArrowDirectionUp);
    runFor(0.3);
    EXPECT_FALSE(menu->contentView());
    // Without rows even the minimum width of 300 and the 10 point insets fall away.
    EXPECT_EQ(menu->frame().size, Size(0, 12));
}

// ---- placement ----------------------------------------------------------------------------

TEST_F(KxMenuTest, ThePanelGrowsOutOfTheHostsCentreWhereverTheAnchorIs) {
    auto host = core::make<ui::View>();
    // The host is set off from the window's origin so that mixed-up coordinates show: its centre
    // is (200, 150) in its own space but (300, 350) in the window's.
    host->setFrame(Rect(100, 200, 400, 300));
    window->addSubview(host);
    // The anchors cover the four corners, a rectangle outside the host and an empty one; the
    // expected centre is the same for each.
    const Rect anchors[] = {Rect(0, 0, 20, 20), Rect(380, 0, 20, 20), Rect(0, 280, 20, 20),
                            Rect(380, 280, 20, 20), Rect(-50, -50, 10, 10), Rect()};
    const int32_t directions[] = {KxMenuArrowDirectionUp, KxMenuArrowDirectionDown, KxMenuArrowDirectionLeft,
                                  KxMenuArrowDirectionRight, KxMenuArrowDirectionNone};
    for (const auto& anchor : anchors)
        for (int32_t direction : directions) {
            SCOPED_TRACE(::testing::Message() << "direction " << direction << " anchor " << anchor.origin.x << ","
                                              << anchor.origin.y);
            auto menu = show({item("New")}, direction, nullptr, anchor, host);
            auto overlay = menu->superview();
            ASSERT_TRUE(std::dynamic_pointer_cast<KxMenuOverlay>(overlay));
            EXPECT_EQ(overlay->superview(), host);
            EXPECT_EQ(overlay->frame(), Rect(0, 0, 400, 300));
            EXPECT_EQ(overlaysIn(*host), 1u);
            // The model frame is centred at once; the rows wait for the growth to end.
            EXPECT_EQ(menu->center(), Point(200, 150));
            EXPECT_TRUE(menu->contentView()->isHidden());
            // The model values are already final while the animation runs, so the start of the
            // growth can be seen only in the presentation values. A 1 by 1 panel with its origin
            // at the centre (200, 150) has its middle at (200.5, 150.5).
            const auto start = menu->layer()->presentationProperties();
            EXPECT_EQ(start.bounds.size, Size(1, 1));
            EXPECT_EQ(start.position, Point(200.5, 150.5));
            runFor(0.3);
            EXPECT_FALSE(menu->contentView()->isHidden());
            EXPECT_EQ(menu->layer()->presentationProperties().bounds.size, menu->bounds().size);
            EXPECT_EQ(menu->center(), Point(200, 150));
        }
}

TEST_F(KxMenuTest, ThePanelIsWhiteOnDevicesWithoutBlurAndBlurredElsewhere) {
    struct Case {
        const char* deviceName;
        bool white;
    };
    const Case cases[] = {{"iPad", true}, {"iPhone3,1", true}, {"iPad3,3", true},
                          {"Ostrel Tablet", false}, {"iPad6,3", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceName);
        auto profile = ui::DeviceProfile::tablet();
        profile.deviceName = c.deviceName;
        ui::setDeviceProfile(profile);
        auto menu = show({item("New")}, KxMenuArrowDirectionUp);
        runFor(0.3);
        // When there is a blur view it is the rearmost subview, behind the rows.
        auto blur = std::dynamic_pointer_cast<ui::VisualEffectView>(menu->subviews().front());
        if (c.white) {
            EXPECT_FALSE(blur);
            EXPECT_EQ(menu->backgroundColor(), std::optional(gfx::Color::white(1, 0.8)));
            EXPECT_EQ(menu->layer()->cornerRadius(), 10);
            EXPECT_TRUE(menu->clipsToBounds());
        } else {
            ASSERT_TRUE(blur);
            EXPECT_EQ(blur->effect()->style(), ui::BlurEffectStyle::Light);
            // On the blurred look the rounded card covers just the content and leaves the 12 point
            // band clear, while the white look above rounds and tints the whole panel.
            EXPECT_EQ(blur->frame(), Rect(0, 12, 300, 74));
            EXPECT_EQ(blur->layer()->cornerRadius(), 10);
            EXPECT_TRUE(blur->clipsToBounds());
            EXPECT_EQ(menu->backgroundColor(), std::optional(gfx::Color::clear()));
        }
    }
}

// In a host of odd width (a phone's 375 points) the panel lands on whole points, within half
// a point of the centre.
TEST_F(KxMenuTest, ThePanelSitsOnWholePointsInAnOddSizedHost) {
    auto host = core::make<ui::View>();
    // 375 / 2 is 187.5, so a panel 300 wide centred exactly would start at x = 37.5, and both
    // directions give half points vertically too. Moving to a whole point costs at most 0.5, which
    // is the tolerance below.
    host->setFrame(Rect(0, 0, 375, 641));
    window->addSubview(host);
    for (int32_t direction : {KxMenuArrowDirectionUp, KxMenuArrowDirectionLeft}) {
        SCOPED_TRACE(direction);
        auto menu = show({item("New drawing"), item("Load")}, direction, nullptr, Rect(10, 10, 40, 40), host);
        runFor(0.3);
        const Rect f = menu->frame();
        EXPECT_EQ(f.origin.x, std::round(f.origin.x)) << f.describe();
        EXPECT_EQ(f.origin.y, std::round(f.origin.y)) << f.describe();
        EXPECT_NEAR(f.midX(), 187.5, 0.5);
        EXPECT_NEAR(f.midY(), 320.5, 0.5);
        KxMenu::dismissMenu();
    }
}

// Over a white canvas the light panel keeps an edge: a grey line along its border and a
// shadow just outside it, on both looks.
TEST_F(KxMenuTest, ThePanelStandsOutOnWhiteWithAnEdgeAndAShadow) {
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    window->setBackgroundColor(gfx::Color::white());
    for (const char* deviceName : {"Ostrel Tablet", "iPad"}) {
        SCOPED_TRACE(deviceName);
        auto profile = ui::DeviceProfile::tablet();
        profile.deviceName = deviceName;
        ui::setDeviceProfile(profile);
        // The new profile may bring other screen bounds, so the window is fitted to them again.
        window->setFrame(ui::Screen::mainScreen().bounds());
        auto menu = show({item("New")}, KxMenuArrowDirectionUp);
        runFor(0.3);
        ui::ViewRef card = std::dynamic_pointer_cast<ui::VisualEffectView>(menu->subviews().front());
        // The edge is measured on the card: the blur view where there is one, otherwise the panel
        // itself.
        if (!card) card = menu;
        const Rect r = card->convertRect_toView(card->bounds(), nullptr);
        const gfx::PixelBuffer px = backend->renderFrame();
        const double scale = double(px.width) / window->bounds().size.width;
        // One channel is enough to judge white against grey. Coordinates are in window points and
        // are scaled to the frame's pixels.
        auto red = [&](double x, double y) { return int(px.pixel(int(x * scale), int(y * scale))[0]); };
        const double mid = r.midX();
        EXPECT_LT(red(mid, r.maxY() + 2), 245) << "the shadow under the panel";
        // Compared with the panel's own middle rather than a fixed value, because the panel's
        // shade may differ between the looks.
        EXPECT_LT(red(mid, r.maxY() - 0.25), red(mid, r.midY()) - 20) << "the edge along its bottom";
        EXPECT_LT(red(r.minX() + 0.25, r.midY()), red(mid, r.midY()) - 20) << "the edge along its side";
        EXPECT_EQ(red(mid, r.maxY() + 40), 255) << "the canvas further off";
        KxMenu::dismissMenu();
    }
}

// ---- choosing and closing -----------------------------------------------------------------

TEST_F(KxMenuTest, ChoosingARowClicksClosesAndPerformsTheItemOnce) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto first = item("New");
    auto second = item("Open");
    auto menu = show({first, second}, KxMenuArrowDirectionUp, delegate);
    runFor(0.3);
    bool closingWhenChosen = false;
    chooser.onChoose = [&] {
        // alpha here is the model value, 0 from the moment the fade begins, while the view stays
        // in the tree until the fade ends; together they show that closing has started but not
        // finished.
        closingWhenChosen = menu->contentView()->isHidden() && menu->alpha() == 0 && menu->superview();
    };
    // The second row: panel top + band + 10 + 54 + 2, middle of its 54 points.
    const Rect panel = menu->frame();
    tap(Point(panel.origin.x + 150, panel.origin.y + 12 + 10 + 54 + 2 + 27));
    EXPECT_EQ(chooser.chosen, (std::vector<std::string>{"Open"}));
    EXPECT_TRUE(closingWhenChosen) << "the action runs after the close has begun";
    EXPECT_EQ(clicks(), 1u);
    // Choosing and dismissing are separate events: the item's action has run at touch-up, but the
    // delegate hears nothing until the fade is over.
    EXPECT_EQ(delegate->count, 0);
    runFor(0.1);
    EXPECT_TRUE(menu->superview()) << "still fading";
    runFor(0.2);
    EXPECT_FALSE(menu->superview());
    EXPECT_EQ(overlaysIn(*window), 0u);
    EXPECT_EQ(delegate->count, 1);
    EXPECT_EQ(delegate->last, menu.get());
    EXPECT_FALSE(KxMenu::isVisible());
    EXPECT_EQ(chooser.chosen.size(), 1u);
}

TEST_F(KxMenuTest, AnOutsideTapClosesWithAnimationAndTellsTheDelegateOnce) {
    auto delegate = std::make_shared<RecordingDelegate>();
    auto menu = show({item("New")}, KxMenuArrowDirectionUp, delegate);
    runFor(0.3);
    EXPECT_TRUE(KxMenu::isVisible());
    tap(Point(5, 5));
    EXPECT_TRUE(menu->contentView()->isHidden());
    EXPECT_EQ(menu->alpha(), 0);
    EXPECT_TRUE(menu->superview());
    runFor(0.05);
    // Must not lead to a second call to the delegate when the fade ends.
    tap(Point(5, 5));  // a second tap during the fade
    runFor(0.3);
    EXPECT_FALSE(menu->superview());
    EXPECT_EQ(overlaysIn(*window), 0u);
    EXPECT_EQ(delegate->count, 1);
    EXPECT_FALSE(KxMenu::isVisible());
    EXPECT_TRUE(chooser.chosen.empty());
    EXPECT_EQ(clicks(), 0u);
}

TEST_F(KxMenuTest, TappingARowWhoseTargetHasGoneChoosesNothingAndCloses) {
    auto gone = core::make<core::Object>();
    // Fails the test if the item keeps its target alive and calls it; resetting gone below drops
    // the test's only reference.
    gone->setInstanceMethod("chosen:", [](const core::Value&) -> core::Value {
        ADD_FAILURE() << "a released target was called";
        return {};
    });
    auto dead = KxMenuItem::menuItem_image_target_action("Gone", nullptr, gone, "chosen:");
    gone.reset();
    auto delegate = std::make_shared<RecordingDelegate>();
    auto menu = show({dead}, KxMenuArrowDirectionUp, delegate);
    runFor(0.3);
    const Rect panel = menu->frame();
    // Middle of the single row: 12 for the band, 10 for the inset, half of 54. The row has no
    // button, so the tap makes no click and chooses nothing, but the menu still closes.
    tap(Point(panel.origin.x + 150, panel.origin.y + 12 + 10 + 27));
    runFor(0.3);
    EXPECT_EQ(clicks(), 0u);
    EXPECT_FALSE(menu->superview());
    EXPECT_EQ(delegate->count, 1);
    dead->performAction();  // nothing to call
}

TEST_F(KxMenuTest, ShowingASecondMenuClosesTheFirstAtOnce) {
    auto d1 = std::make_shared<RecordingDelegate>();
    auto d2 = std::make_shared<RecordingDelegate>();
    auto first = show({item("New")}, KxMenuArrowDirectionUp, d1);
    runFor(0.3);
    auto second = show({item("Open"), item("Paste")}, KxMenuArrowDirectionUp, d2);
    EXPECT_EQ(d1->count, 1) << "told before any turn of the run loop";
    EXPECT_EQ(d1->last, first.get());
    EXPECT_FALSE(first->superview());
    EXPECT_NE(first, second);
    EXPECT_EQ(KxMenu::sharedMenu()->menuView(), second);
    EXPECT_EQ(overlaysIn(*window), 1u);
    EXPECT_EQ(second->superview()->superview(), window);
    EXPECT_TRUE(KxMenu::isVisible());
    runFor(0.3);
    // The first menu's closing must not reach the second menu's delegate.
    EXPECT_EQ(d2->count, 0);

    // The static call closes without animation: no time runs between it and the checks that
    // follow.
    KxMenu::dismissMenu();
    EXPECT_EQ(d2->count, 1);
    EXPECT_FALSE(second->superview());
    EXPECT_EQ(overlaysIn(*window), 0u);
    EXPECT_FALSE(KxMenu::isVisible());
    EXPECT_FALSE(KxMenu::sharedMenu()->menuView());
    EXPECT_EQ(d1->count, 1);
}

TEST_F(KxMenuTest, ClosingAtOnceDuringTheFadeTellsTheDelegateOnce) {
    auto d1 = std::make_shared<RecordingDelegate>();
    auto menu = show({item("New")}, KxMenuArrowDirectionUp, d1);
    runFor(0.3);
    menu->dismissMenu(true);
    // Halfway through the fade of 0.2 s, so its end is still pending when the next menu replaces
    // this one.
    runFor(0.1);
    auto d2 = std::make_shared<RecordingDelegate>();
    show({item("Open")}, KxMenuArrowDirectionUp, d2);  // closes the fading menu at once
    EXPECT_EQ(d1->count, 1);
    EXPECT_FALSE(menu->superview());
    // Runs past the moment at which the old fade would have ended; a completion that still acted
    // would raise d1's count or remove the new menu.
    runFor(0.3);
    EXPECT_EQ(d1->count, 1);
    EXPECT_TRUE(KxMenu::isVisible()) << "the old fade must not take the new menu down";
    EXPECT_EQ(overlaysIn(*window), 1u);
}

TEST_F(KxMenuTest, DismissSelectorTakesNilForAtOnceAndAnyObjectForAnimated) {
    struct Case {
        core::Value argument;
        bool goneAtOnce;
    };
    // What counts is whether an object is passed, not its value: a boxed false still animates.
    const Case cases[] = {{core::Value(), true}, {core::Value(true), false}, {core::Value(false), false}};
    for (const auto& c : cases) {
        auto delegate = std::make_shared<RecordingDelegate>();
        auto menu = show({item("New")}, KxMenuArrowDirectionNone, delegate);
        runFor(0.3);
        menu->perform("dismissMenu:", c.argument);
        EXPECT_EQ(menu->superview() == nullptr, c.goneAtOnce);
        EXPECT_EQ(delegate->count, c.goneAtOnce ? 1 : 0);
        // 0.19 s is just short of the fade and the further 0.05 s takes it past 0.2, which pins
        // the length from both sides.
        runFor(0.19);
        EXPECT_EQ(menu->superview() == nullptr, c.goneAtOnce) << "the fade lasts 0.2 s";
        runFor(0.05);
        EXPECT_FALSE(menu->superview());
        EXPECT_EQ(delegate->count, 1);
        menu->dismissMenu(false);  // nothing once out of the tree
        EXPECT_EQ(delegate->count, 1);
    }
}

// ---- items --------------------------------------------------------------------------------

TEST_F(KxMenuTest, ItemsPerformOnlyOnALiveTargetThatAnswers) {
    auto target = core::make<core::Object>();
    int calls = 0;
    KxMenuItemRef seen;
    target->setInstanceMethod("go:", [&](const core::Value& v) {
        ++calls;
        seen = v.objectAs<KxMenuItem>();
        return core::Value();
    });
    auto good = KxMenuItem::menuItem_image_target_action("Go", nullptr, target, "go:");
    auto unanswered = KxMenuItem::menuItem_image_target_action("Other", nullptr, target, "other:");
    auto noAction = KxMenuItem::menuItem_image_target_action("None", nullptr, target, "");
    EXPECT_TRUE(good->enabled());
    EXPECT_TRUE(unanswered->enabled());  // enabled asks only for a live target and an action
    EXPECT_FALSE(noAction->enabled());
    good->performAction();
    // The target lacks this method, so the call has to be skipped rather than fail.
    unanswered->performAction();
    noAction->performAction();
    EXPECT_EQ(calls, 1);
    // The item passes itself as the argument.
    EXPECT_EQ(seen, good);

    // Off the main thread the action still runs on it, and the caller waits.
    std::thread worker([&] { good->performAction(); });
    while (calls < 2) core::RunLoop::main().runOnce(0.01);
    // Join only after the loop. The worker waits for the main run loop to run the action, so
    // joining first would block both threads for good.
    worker.join();
    EXPECT_EQ(calls, 2);

    // Drops the only owner. enabled() follows the target's life, so the same item that was enabled
    // above now turns disabled.
    target.reset();
    EXPECT_FALSE(good->enabled());
    good->performAction();
    EXPECT_EQ(calls, 2);

    char address[32];
    // The expected text is built with the same pointer formatting, because the output of %p
    // differs between platforms.
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(good.get()));
    EXPECT_EQ(good->description(), std::string("<KxMenuItem #") + address + " Go>");
}

// ---- row images ---------------------------------------------------------------------------

TEST_F(KxMenuTest, RowImagesAreTheirGradientsAtTheScreensScale) {
    ASSERT_EQ(gfx::screenScale(), 2);
    auto alphaAt = [](const gfx::ImageRef& image, int x) { return int(image->pixels().pixel(x, 0)[3]); };
    auto redAt = [](const gfx::ImageRef& image, int x) { return int(image->pixels().pixel(x, 0)[0]); };

    auto selected = KxMenuView::selectedImage(Size(10, 4));
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->pixelWidth(), 20);
    EXPECT_EQ(selected->pixelHeight(), 8);
    for (int x : {0, 10, 19}) {
        EXPECT_NEAR(alphaAt(selected, x), 0.7 * 255, 1.5);
        EXPECT_NEAR(redAt(selected, x), 0.7 * 255, 1.5);  // premultiplied white
    }

    // Five stops of grey 0.44: alpha 0.1 at the ends, 0.4 at a fifth, 0.7 in the middle.
    auto line = KxMenuView::gradientLine(Size(100, 1));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->pixelWidth(), 200);
    struct Stop {
        int x;
        double alpha;
    };
    // x is the stop's position in 200 pixels: a fifth is 40 and four fifths 160, with 199 as the
    // last pixel for the end. At x = 40 alpha is 0.4 * 255 = 102 and the premultiplied red 0.44 *
    // 102, about 45.
    for (const Stop& s : {Stop{0, 0.1}, Stop{40, 0.4}, Stop{100, 0.7}, Stop{160, 0.4}, Stop{199, 0.1}}) {
        SCOPED_TRACE(s.x);
        EXPECT_NEAR(alphaAt(line, s.x), s.alpha * 255, 4);
        EXPECT_NEAR(redAt(line, s.x), 0.44 * s.alpha * 255, 4);
    }

    // Screen blending onto nothing at 0.7: the picture at 0.7 of its alpha, at scale 1.
    auto menu = core::make<KxMenuView>();
    auto translucent = menu->translucentImageFromImage_withAlpha(selected, 0.7);
    ASSERT_TRUE(translucent);
    EXPECT_EQ(translucent->scale(), 1);
    // 20 pixels at scale 2 are 10 points, and at scale 1 that makes 10 pixels.
    EXPECT_EQ(translucent->pixelWidth(), 10);
    // The alphas multiply: 0.7 * 0.7 = 0.49, or about 125 of 255.
    EXPECT_NEAR(alphaAt(translucent, 5), 0.49 * 255, 2);
    EXPECT_NEAR(redAt(translucent, 5), 0.49 * 255, 2);
}
