// Scroll views: dragging, deceleration that a touch stops, content touches, visible rects.
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;

namespace {

struct Events : ui::ScrollViewDelegate {
    std::vector<std::string> log;
    int scrolls = 0;
    void scrollViewDidScroll(ui::ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ui::ScrollView&) override { log.push_back("begin"); }
    void scrollViewDidEndDragging_willDecelerate(ui::ScrollView&, bool d) override {
        log.push_back(d ? "end+decelerate" : "end");
    }
    void scrollViewDidEndDecelerating(ui::ScrollView&) override { log.push_back("stopped"); }
};

class ScrollTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        sv = core::make<ui::ScrollView>();
        sv->setFrame(Rect(0, 0, 300, 400));
        sv->setContentSize({300, 2000});
        window->addSubview(sv);
        events = std::make_shared<Events>();
        sv->setDelegate(events);
    }
    // A drag in steps of 1/60 s; with a pause the finger rests before it lifts (no speed left).
    void drag(uint64_t id, Point from, Point to, int steps, bool pause = false) {
        backend->touchDown(id, from);
        for (int i = 1; i <= steps; ++i) {
            runFor(1.0 / 60);
            backend->touchMove(id, from + (to - from) * (double(i) / steps));
        }
        if (pause) runFor(0.3);
        backend->touchUp(id, to);
    }
    std::shared_ptr<ui::ScrollView> sv;
    std::shared_ptr<Events> events;
};

}  // namespace

TEST_F(ScrollTest, SlowDragFollowsTheFingerWithinTheContent) {
    drag(1, {150, 300}, {150, 100}, 40, true);
    EXPECT_EQ(sv->contentOffset().y, 200);
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(sv->isDragging());
    EXPECT_FALSE(sv->isDecelerating());
    // Dragging past the top stops at the inset edge.
    sv->setContentInset({10, 0, 0, 0});
    drag(2, {150, 100}, {150, 390}, 40, true);
    EXPECT_EQ(sv->contentOffset().y, -10);
    EXPECT_GT(events->scrolls, 10);
}

TEST_F(ScrollTest, FlickDeceleratesAndATouchStopsIt) {
    drag(1, {150, 350}, {150, 150}, 4);  // 200 points in 1/15 s
    EXPECT_TRUE(sv->isDecelerating());
    double released = sv->contentOffset().y;
    runFor(0.2);
    double later = sv->contentOffset().y;
    EXPECT_GT(later, released + 50);
    // A touch stops it where it is and reaches no content.
    backend->touchDown(2, {150, 200});
    EXPECT_FALSE(sv->isDecelerating());
    double stopped = sv->contentOffset().y;
    runFor(0.5);
    EXPECT_EQ(sv->contentOffset().y, stopped);
    backend->touchUp(2, {150, 200});
    EXPECT_EQ(events->log, (std::vector<std::string>{"begin", "end+decelerate", "stopped"}));
    // Setting the offset stops it as well.
    drag(3, {150, 350}, {150, 150}, 4);
    ASSERT_TRUE(sv->isDecelerating());
    sv->setContentOffset_animated(sv->contentOffset(), false);
    EXPECT_FALSE(sv->isDecelerating());
}

TEST_F(ScrollTest, ContentTouchesAreDelayedAndCancelledByADrag) {
    auto content = core::make<RecordingView>();
    content->setFrame(Rect(0, 0, 300, 2000));
    sv->addSubview(content);
    // A quick tap reaches the content whole.
    backend->touchDown(1, {100, 100});
    EXPECT_TRUE(content->calls.empty());
    backend->touchUp(1, {100, 100});
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "ended:1"}));
    // A held touch reaches it after the delay; a drag then cancels it.
    content->calls.clear();
    backend->touchDown(2, {100, 300});
    runFor(0.2);
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1"}));
    for (int i = 1; i <= 10; ++i) backend->touchMove(2, {100, 300.0 - 10 * i});
    backend->touchUp(2, {100, 200});
    EXPECT_EQ(content->calls.back(), "cancelled:1");
    EXPECT_GT(sv->contentOffset().y, 50);
    // Without the delay the content hears the touch at once.
    sv->setContentOffset_animated({0, 0}, false);  // also ends the flick's deceleration
    sv->setDelaysContentTouches(false);
    content->calls.clear();
    backend->touchDown(3, {100, 100});
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1"}));
    backend->touchUp(3, {100, 100});
}

TEST_F(ScrollTest, ADragThatStartsOnAControlStaysWithTheControl) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    b->setFrame(Rect(50, 50, 200, 200));
    sv->addSubview(b);
    int ups = 0;
    b->addAction_forControlEvents(ui::MenuAction::actionWithHandler([&](ui::MenuAction&) { ++ups; }),
                                  ui::ControlEventTouchUpInside);
    backend->touchDown(1, {150, 200});
    runFor(0.2);
    for (int i = 1; i <= 5; ++i) backend->touchMove(1, {150, 200.0 - 10 * i});
    backend->touchUp(1, {150, 150});
    EXPECT_EQ(sv->contentOffset().y, 0);
    EXPECT_EQ(ups, 1);
}

TEST_F(ScrollTest, ScrollRectToVisibleMovesTheLeast) {
    struct Case {
        Rect rect;
        double expectedY;
    } cases[] = {
        {{0, 100, 10, 10}, 0},       // already visible
        {{0, 900, 10, 50}, 550},     // below: its bottom at the bottom edge
        {{0, 500, 10, 10}, 500},     // above what is now shown: its top at the top edge
        {{0, 1990, 10, 100}, 1600},  // past the content: clamped
    };
    for (const auto& c : cases) {
        sv->scrollRectToVisible_animated(c.rect, false);
        EXPECT_EQ(sv->contentOffset().y, c.expectedY) << c.rect.describe();
    }
    std::vector<std::string> before = events->log;
    sv->setContentOffset_animated({0, 0}, true);
    EXPECT_EQ(sv->contentOffset().y, 1600);
    runFor(0.4);
    EXPECT_EQ(sv->contentOffset().y, 0);
}

TEST_F(ScrollTest, WheelAndTrackpadScrollMoveTheContent) {
    backend->scroll({150, 200}, {0, -40}, ui::ScrollType::Discrete, ui::ScrollPhase::Began);
    backend->scroll({150, 200}, {0, -40}, ui::ScrollType::Discrete, ui::ScrollPhase::Changed);
    backend->scroll({150, 200}, {0, 0}, ui::ScrollType::Discrete, ui::ScrollPhase::Ended);
    EXPECT_FALSE(sv->isDecelerating()) << "wheel steps carry no momentum";
    EXPECT_EQ(sv->contentOffset().y, 80);
    // Scrolling is off: nothing moves.
    double at = sv->contentOffset().y;
    sv->setScrollEnabled(false);
    backend->scroll({150, 200}, {0, -40}, ui::ScrollType::Continuous, ui::ScrollPhase::Began);
    backend->scroll({150, 200}, {0, -40}, ui::ScrollType::Continuous, ui::ScrollPhase::Changed);
    backend->scroll({150, 200}, {0, 0}, ui::ScrollType::Continuous, ui::ScrollPhase::Ended);
    runFor(1);
    EXPECT_EQ(sv->contentOffset().y, at);
}
