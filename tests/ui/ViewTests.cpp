// Views: geometry, tree order and callbacks, hit testing and conversion, layout and display.
#include <cmath>

#include "platform/gfx/Context.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Point;
using gfx::Rect;

namespace {

// Builds small view trees, mostly in the fixture's window, and compares what they report with
// values worked out by hand. Geometry, callbacks and touches are checked right after the call,
// whereas layout and drawing wait for the run loop, so those tests turn it with runFor and count
// how often the overrides ran. Subclasses that log or count make the order and number of callbacks
// visible. Where a rotation leaves rounding errors, points are compared through this helper, one
// coordinate at a time and with both points printed on failure.
void expectNear(Point a, Point b, double tol = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tol) << gfx::describe(a) << " vs " << gfx::describe(b);
    EXPECT_NEAR(a.y, b.y, tol) << gfx::describe(a) << " vs " << gfx::describe(b);
}

// Reduces the order of the subviews, back to front, to a list of numbers that can be compared in
// one expectation.
std::vector<long> tags(const ui::View& v) {
    std::vector<long> out;
    for (const auto& s : v.subviews()) out.push_back(s->tag());
    return out;
}

// The frame has a default because the ordering test cares about tags and not about geometry.
ui::ViewRef tagged(long tag, Rect frame = Rect(0, 0, 10, 10)) {
    auto v = ui::View::withFrame(frame);
    v->setTag(tag);
    return v;
}

}  // namespace

// The centre is the fixed point when the bounds change size. It is (60, 50), so a size of 40 by 20
// puts the origin at (60 - 20, 50 - 10) = (40, 40).
TEST_F(UITest, BoundsSizeChangeKeepsTheCentre) {
    auto v = ui::View::withFrame(Rect(10, 20, 100, 60));
    EXPECT_EQ(v->center(), Point(60, 50));
    v->setBounds(Rect(0, 0, 40, 20));
    EXPECT_EQ(v->center(), Point(60, 50));
    EXPECT_EQ(v->frame(), Rect(40, 40, 40, 20));
    v->setCenter(Point(0, 0));
    // Moving the centre keeps the size, so the origin lies half of it away: (-20, -10).
    EXPECT_EQ(v->frame(), Rect(-20, -10, 40, 20));
}

// The quarter turn goes about the centre (50, 25). The box becomes 50 wide and 100 high, so its
// origin is (50 - 25, 25 - 50) = (25, -25), while the bounds keep the untransformed size.
TEST_F(UITest, FrameOfATransformedViewIsTheBoundingBox) {
    auto v = ui::View::withFrame(Rect(0, 0, 100, 50));
    v->setTransform(gfx::AffineTransform::rotation(M_PI / 2));
    Rect f = v->frame();
    EXPECT_NEAR(f.origin.x, 25, 1e-9);
    EXPECT_NEAR(f.origin.y, -25, 1e-9);
    EXPECT_NEAR(f.size.width, 50, 1e-9);
    EXPECT_NEAR(f.size.height, 100, 1e-9);
    EXPECT_EQ(v->bounds().size, gfx::Size(100, 50));
}

TEST_F(UITest, SubviewOrderOperations) {
    auto root = ui::View::withFrame(Rect(0, 0, 100, 100));
    auto a = tagged(1), b = tagged(2), c = tagged(3), d = tagged(4), e = tagged(5);
    root->addSubview(a);
    root->addSubview(b);
    // Index 0 is the back, so the view with tag 3 goes behind the two already there.
    root->insertSubview_atIndex(c, 0);
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 1, 2}));
    // Above means directly after the given view and below directly before it: 4 follows 3, and 5
    // goes in just before 2.
    root->insertSubview_aboveSubview(d, c.get());
    root->insertSubview_belowSubview(e, b.get());
    EXPECT_EQ(tags(*root), (std::vector<long>{3, 4, 1, 5, 2}));
    root->bringSubviewToFront(c.get());
    root->sendSubviewToBack(b.get());
    EXPECT_EQ(tags(*root), (std::vector<long>{2, 4, 1, 5, 3}));
    // Being a subview already, a is moved and not added twice; the count of five layers below
    // depends on that.
    root->addSubview(a);  // re-adding moves to the front
    EXPECT_EQ(tags(*root), (std::vector<long>{2, 4, 5, 3, 1}));
    // The layers follow the same order.
    ASSERT_EQ(root->layer()->sublayers().size(), 5u);
    // The size was asserted first because this loop indexes both lists.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(root->layer()->sublayers()[i], root->subviews()[i]->layer());
    d->removeFromSuperview();
    EXPECT_EQ(tags(*root), (std::vector<long>{2, 5, 3, 1}));
    EXPECT_EQ(d->superview(), nullptr);
    EXPECT_EQ(root->viewWithTag(5), e);
    // Moving a view to another parent takes it out of the first.
    auto other = ui::View::withFrame(Rect(0, 0, 10, 10));
    // Adding e elsewhere is enough to remove it from root; no separate removeFromSuperview call is
    // needed.
    other->addSubview(e);
    EXPECT_EQ(tags(*root), (std::vector<long>{2, 3, 1}));
    EXPECT_EQ(e->superview(), other);
    // A view cannot become its own ancestor's subview.
    e->addSubview(other);
    // Since other already holds e, accepting it as a subview of e would close a loop. Its
    // superview is still null, so the request was turned down.
    EXPECT_EQ(other->superview(), nullptr);
}

namespace {
// Writes every move callback to a log that several views can share, each line starting with the
// view's name, so that the order between views can be checked as well.
class MoveLog : public ui::View {
    OSTREL_CLASS(MoveLog, ui::View)
public:
    // Not owned, and used by the callbacks without a null check, so it must be set before the view
    // is first added anywhere.
    std::vector<std::string>* log = nullptr;
    std::string name;
    void willMoveToSuperview(ui::View* s) override { log->push_back(name + ".willMoveToSuperview:" + (s ? "view" : "nil")); }
    void didMoveToSuperview() override { log->push_back(name + ".didMoveToSuperview"); }
    void willMoveToWindow(ui::Window* w) override { log->push_back(name + ".willMoveToWindow:" + (w ? "window" : "nil")); }
    void didMoveToWindow() override { log->push_back(name + ".didMoveToWindow:" + (window() ? "window" : "nil")); }
};
}  // namespace

TEST_F(UITest, WindowMoveCallbacksReachTheWholeSubtree) {
    // Declared before the views that write to it, so it is destroyed after them.
    std::vector<std::string> log;
    auto parent = core::make<MoveLog>();
    auto child = core::make<MoveLog>();
    parent->log = child->log = &log;
    parent->name = "parent";
    child->name = "child";
    parent->addSubview(child);
    // The parent is not in a window yet, so no window callbacks come, and the parent itself is
    // told nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"child.willMoveToSuperview:view", "child.didMoveToSuperview"}));
    log.clear();
    window->addSubview(parent);
    // The "will" calls go from the parent down and the "did" calls come back from the child up,
    // all enclosed by the parent's superview pair. The child gets no superview callbacks because
    // its superview stays the same.
    EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToSuperview:view", "parent.willMoveToWindow:window",
                                             "child.willMoveToWindow:window", "child.didMoveToWindow:window",
                                             "parent.didMoveToWindow:window", "parent.didMoveToSuperview"}));
    EXPECT_EQ(child->window(), window);
    log.clear();
    parent->removeFromSuperview();
    EXPECT_EQ(child->window(), nullptr);
    // Removal keeps the same nesting with nil in place of the window. didMoveToWindow reads
    // window() at that moment, which shows that the link is already cleared by then.
    EXPECT_EQ(log, (std::vector<std::string>{"parent.willMoveToSuperview:nil", "parent.willMoveToWindow:nil",
                                             "child.willMoveToWindow:nil", "child.didMoveToWindow:nil",
                                             "parent.didMoveToWindow:nil", "parent.didMoveToSuperview"}));
}

TEST_F(UITest, RemovedSubviewIsReleasedAndWeakReferencesClear) {
    auto parent = ui::View::withFrame(Rect(0, 0, 10, 10));
    std::weak_ptr<ui::View> weak;
    {
        // The inner scope ends the local reference, so from there on the parent's list of subviews
        // is what keeps the child alive.
        auto child = ui::View::withFrame(Rect(0, 0, 5, 5));
        weak = child;
        parent->addSubview(child);
    }
    EXPECT_FALSE(weak.expired());  // the superview owns it
    // lock() gives a temporary owner that lasts to the end of this statement and keeps the view
    // alive during its own removal. After that nothing holds it.
    weak.lock()->removeFromSuperview();
    EXPECT_TRUE(weak.expired());
}

// A parent rotated a quarter turn and scaled by 2 about its centre, holding a child.
struct TransformedTree {
    ui::ViewRef parent, child;
    TransformedTree(ui::Window& w) {
        parent = ui::View::withFrame(Rect(300, 350, 200, 100));  // centre (400, 400)
        // The scale is the same on both axes, so the result would not change if scale and rotation
        // were swapped.
        parent->setTransform(gfx::concat(gfx::AffineTransform::scale(2, 2), gfx::AffineTransform::rotation(M_PI / 2)));
        child = ui::View::withFrame(Rect(10, 20, 30, 40));
        parent->addSubview(child);
        w.addSubview(parent);
    }
};

TEST_F(UITest, ConversionThroughARotatedAndScaledParent) {
    TransformedTree t(*window);
    // Parent's bounds point (x, y): offset from its centre (x - 100, y - 50), scaled by 2,
    // then turned +90 degrees ((u, v) -> (-v, u)), then moved to the centre (400, 400).
    auto expected = [](Point p) { return Point(400 - 2 * (p.y - 50), 400 + 2 * (p.x - 100)); };
    // Worked through, the parent's corner (0, 0) goes to (400 + 100, 400 - 200) = (500, 200).
    expectNear(t.parent->convertPoint_toView(Point(0, 0), nullptr), expected(Point(0, 0)));
    expectNear(t.parent->convertPoint_toView(Point(150, 80), window.get()), expected(Point(150, 80)));
    // The child's origin is the parent's (10, 20).
    expectNear(t.child->convertPoint_toView(Point(0, 0), nullptr), expected(Point(10, 20)));
    // The child's (5, 5) is the parent's (15, 25), which maps to (400 + 50, 400 - 170) = (450,
    // 230).
    expectNear(t.child->convertPoint_toView(Point(5, 5), nullptr), expected(Point(15, 25)));
    // And back again.
    Point w = expected(Point(25, 45));
    // The parent's (25, 45) less the child's origin (10, 20) gives (15, 25). Passing null and
    // starting from the window itself must agree.
    expectNear(t.child->convertPoint_fromView(w, nullptr), Point(15, 25));
    expectNear(window->convertPoint_toView(w, t.child.get()), Point(15, 25));
    // Between siblings of different subtrees.
    auto other = ui::View::withFrame(Rect(50, 60, 10, 10));
    window->addSubview(other);
    // The path goes up to the window and down again: (460, 220) less the other view's origin (50,
    // 60) is (410, 160).
    expectNear(t.child->convertPoint_toView(Point(0, 0), other.get()), expected(Point(10, 20)) - Point(50, 60));
    // A rectangle becomes the bounding box of its turned corners.
    Rect r = t.child->convertRect_toView(t.child->bounds(), nullptr);
    // Opposite corners of the child map to (460, 220) and (380, 280). The quarter turn swaps which
    // corner is the smaller in x, hence the min and max. The 30 by 40 child becomes 80 wide and 60
    // high.
    Point a = expected(Point(10, 20)), b = expected(Point(40, 60));
    EXPECT_NEAR(r.minX(), std::min(a.x, b.x), 1e-9);
    EXPECT_NEAR(r.maxX(), std::max(a.x, b.x), 1e-9);
    EXPECT_NEAR(r.minY(), std::min(a.y, b.y), 1e-9);
    EXPECT_NEAR(r.maxY(), std::max(a.y, b.y), 1e-9);
    EXPECT_NEAR(r.size.width, 80, 1e-9);
    EXPECT_NEAR(r.size.height, 60, 1e-9);
}

TEST_F(UITest, HitTestingThroughARotatedAndScaledParent) {
    TransformedTree t(*window);
    auto expected = [](Point p) { return Point(400 - 2 * (p.y - 50), 400 + 2 * (p.x - 100)); };
    EXPECT_EQ(window->hitTest_withEvent(expected(Point(20, 30)), nullptr), t.child);
    // The parent's (5, 5) lies outside the child, which starts at (10, 20), so the hit stays with
    // the parent.
    EXPECT_EQ(window->hitTest_withEvent(expected(Point(5, 5)), nullptr), t.parent);
    // Where the child would be without the transform lies the parent's (90, 90).
    EXPECT_EQ(window->hitTest_withEvent(Point(320, 380), nullptr), t.parent);
    // One point to the left of the parent's turned box, which spans x from 300 to 500. In the
    // parent's own coordinates this is y = 100.5, just past its height of 100.
    EXPECT_EQ(window->hitTest_withEvent(Point(299, 380), nullptr), window);
}

// A skipped child is not a hole: the touch falls through to the parent behind it.
TEST_F(UITest, HitTestingSkipsHiddenTransparentAndNonInteractiveViews) {
    struct Case {
        const char* name;
        std::function<void(ui::View&)> setUp;
        bool hitsChild;
    };
    // The two alpha cases mark the limit: at 0.01 a view no longer takes hits, at 0.02 it still
    // does.
    std::vector<Case> cases = {
        {"plain", [](ui::View&) {}, true},
        {"hidden", [](ui::View& v) { v.setHidden(true); }, false},
        {"alpha 0.01", [](ui::View& v) { v.setAlpha(0.01); }, false},
        {"alpha 0.02", [](ui::View& v) { v.setAlpha(0.02); }, true},
        {"interaction off", [](ui::View& v) { v.setUserInteractionEnabled(false); }, false},
    };
    for (const auto& c : cases) {
        auto parent = ui::View::withFrame(Rect(0, 0, 100, 100));
        auto child = ui::View::withFrame(Rect(10, 10, 50, 50));
        parent->addSubview(child);
        window->addSubview(parent);
        c.setUp(*child);
        auto hit = window->hitTest_withEvent(Point(20, 20), nullptr);
        EXPECT_EQ(hit == child, c.hitsChild) << c.name;
        if (!c.hitsChild) {
            EXPECT_EQ(hit, parent) << c.name;
        }
        // Outside the parent's bounds nothing of it is hit, even where the child reaches.
        child->setFrame(Rect(80, 80, 50, 50));
        // The child now spans 80 to 130 and covers this point, but its parent ends at 100 and is
        // left out before its subviews are asked. This holds in every case, the plain one
        // included.
        EXPECT_EQ(window->hitTest_withEvent(Point(110, 110), nullptr), window) << c.name;
        // Takes this case's views out of the window so that the next case starts with an empty
        // one.
        parent->removeFromSuperview();
    }
}

namespace {
// Gives its subviews the left half of its own bounds, so a child's frame shows which size the
// latest layout pass worked with.
class LayoutCounter : public ui::View {
    OSTREL_CLASS(LayoutCounter, ui::View)
public:
    int layouts = 0;
    int draws = 0;
    void layoutSubviews() override {
        ++layouts;
        for (const auto& s : subviews()) s->setFrame(Rect(0, 0, bounds().size.width / 2, bounds().size.height));
    }
};
// Overriding drawRect is what gives this view layer contents; the plain view in the same test has
// none. It fills one point in red so that a pixel can be checked.
class Drawer : public ui::View {
    OSTREL_CLASS(Drawer, ui::View)
public:
    int draws = 0;
    void drawRect(const Rect&) override {
        ++draws;
        auto* ctx = gfx::currentContext();
        ctx->setFillColor(gfx::Color::red());
        ctx->fillRect(Rect(0, 0, 1, 1));
    }
};
}  // namespace

TEST_F(UITest, LayoutRunsOncePerRequestAtCommitOrOnLayoutIfNeeded) {
    auto v = core::make<LayoutCounter>();
    v->setFrame(Rect(0, 0, 100, 40));
    auto child = ui::View::withFrame(Rect());
    v->addSubview(child);
    window->addSubview(v);
    // Zero seconds is enough to bring on the commit. Setting the frame, adding a child and joining
    // the window lead to a single pass.
    runFor(0);
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(child->frame(), Rect(0, 0, 50, 40));
    runFor(0.1);
    EXPECT_EQ(v->layouts, 1);  // nothing asked for another
    v->setBounds(Rect(0, 0, 80, 40));  // a size change asks
    v->setNeedsLayout();
    // Runs the pending pass at once. The size change and the explicit request before it count as
    // one, so the total goes from 1 to 2, and half of 80 is 40.
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    EXPECT_EQ(child->frame(), Rect(0, 0, 40, 40));
    runFor(0);
    // layoutIfNeeded used up the request, so the commit finds nothing left to lay out.
    EXPECT_EQ(v->layouts, 2);
}

TEST_F(UITest, DrawRectRunsOnSetNeedsDisplayAndFillsTheLayer) {
    auto v = core::make<Drawer>();
    v->setFrame(Rect(0, 0, 4, 3));
    auto plain = ui::View::withFrame(Rect(0, 0, 4, 3));
    window->addSubview(v);
    window->addSubview(plain);
    runFor(0);
    EXPECT_EQ(v->draws, 1);
    // Stops the test if there is no image, since the next lines read through the pointer.
    ASSERT_TRUE(v->layer()->contents());
    EXPECT_EQ(v->layer()->contents()->pixelWidth(), 8);  // 4 points at scale 2
    // The first byte of the pixel is full, which comes from the red fill over the point at the
    // origin.
    EXPECT_EQ(v->layer()->contents()->pixels().pixel(0, 0)[0], 255);
    EXPECT_EQ(plain->layer()->contents(), nullptr);  // no drawRect of its own: no content
    runFor(0.1);
    EXPECT_EQ(v->draws, 1);
    v->setNeedsDisplay();
    v->setNeedsDisplay();
    runFor(0);
    EXPECT_EQ(v->draws, 2);  // requests coalesce
}

TEST_F(UITest, UnhandledTouchesGoUpTheResponderChain) {
    auto outer = core::make<RecordingView>();
    outer->setFrame(Rect(0, 0, 200, 200));
    auto inner = core::make<RecordingView>();
    inner->setFrame(Rect(50, 50, 50, 50));
    // With this set, the inner view logs a touch and then calls the base class, whose default
    // handling sends it on to its superview.
    inner->forward = true;
    outer->addSubview(inner);
    window->addSubview(outer);
    ASSERT_TRUE(backend->touchDown(1, Point(60, 60)));
    ASSERT_TRUE(backend->touchMove(1, Point(62, 61)));
    ASSERT_TRUE(backend->touchUp(1, Point(62, 61)));
    EXPECT_EQ(inner->calls, (std::vector<std::string>{"began:1", "moved:1", "ended:1"}));
    // Every phase comes through, so the two logs are equal, although the finger never touched a
    // part of the outer view that lies free.
    EXPECT_EQ(outer->calls, inner->calls);
}

// With the setting off, the second finger is dropped from start to finish: its move and its lift
// go unreported along with its start, while the first finger's lift still arrives.
TEST_F(UITest, ASingleTouchViewHearsOnlyItsFirstTouch) {
    for (bool multiple : {false, true}) {
        auto v = core::make<RecordingView>();
        v->setFrame(Rect(0, 0, 300, 300));
        v->setMultipleTouchEnabled(multiple);
        window->addSubview(v);
        backend->touchDown(1, Point(10, 10));
        backend->touchDown(2, Point(100, 10));
        backend->touchMove(2, Point(110, 10));
        backend->touchUp(2, Point(110, 10));
        backend->touchUp(1, Point(10, 10));
        if (multiple)
            EXPECT_EQ(v->calls, (std::vector<std::string>{"began:1", "began:1", "moved:1", "ended:1", "ended:1"}));
        else
            EXPECT_EQ(v->calls, (std::vector<std::string>{"began:1", "ended:1"}));
        v->removeFromSuperview();
    }
}

TEST_F(UITest, TouchesReportLocationsPhasesAndTapCounts) {
    auto v = core::make<RecordingView>();
    v->setFrame(Rect(100, 100, 100, 100));
    window->addSubview(v);
    ASSERT_TRUE(backend->touchDown(1, Point(110, 120)));
    // The same touch object is kept through the gesture and updated in place, so later phases and
    // locations are read from this one pointer.
    auto touch = window->activeTouches().at(0);
    EXPECT_EQ(touch->view(), v);
    // Window point (110, 120) less the view's origin (100, 100).
    EXPECT_EQ(touch->locationInView(v.get()), Point(10, 20));
    EXPECT_EQ(touch->phase(), ui::TouchPhase::Began);
    EXPECT_EQ(touch->tapCount(), 1);
    EXPECT_EQ(touch->maximumPossibleForce(), 0);  // a finger without force sensing
    ASSERT_TRUE(backend->touchMove(1, Point(115, 125)));
    // After a move the former location becomes the previous one, converted to the view's
    // coordinates like the current one.
    EXPECT_EQ(touch->previousLocationInView(v.get()), Point(10, 20));
    EXPECT_EQ(touch->locationInView(v.get()), Point(15, 25));
    ASSERT_TRUE(backend->touchUp(1, Point(115, 125)));
    EXPECT_EQ(touch->phase(), ui::TouchPhase::Ended);
    runFor(0.1);
    // A new finger 0.1 s later and one point away from the last lift continues the tap count, even
    // under another identifier. After a full second the count starts again at 1.
    ASSERT_TRUE(backend->touchDown(2, Point(116, 124)));
    EXPECT_EQ(window->activeTouches().at(0)->tapCount(), 2);  // soon and near: the second tap
    ASSERT_TRUE(backend->touchUp(2, Point(116, 124)));
    runFor(1);
    ASSERT_TRUE(backend->touchDown(3, Point(116, 124)));
    EXPECT_EQ(window->activeTouches().at(0)->tapCount(), 1);
}

TEST_F(UITest, TouchInputMustMoveForwardInTime) {
    ui::Touch::Input in = touchInput(1, ui::TouchPhase::Began, Point(10, 10));
    // The input goes straight to the window, so the test chooses the timestamps itself. This first
    // one lies a second ahead of the clock.
    in.timestamp = now() + 1;
    ASSERT_TRUE(window->handleTouchInputs({in}));
    in.phase = ui::TouchPhase::Moved;
    // Same time, and earlier: refused.
    EXPECT_FALSE(window->handleTouchInputs({in}));
    in.timestamp -= 0.5;
    EXPECT_FALSE(window->handleTouchInputs({in}));
    // Takes the stamp from 0.5 s before the accepted one to 0.1 s after it. That it is accepted
    // shows that the two refusals did not end the touch.
    in.timestamp += 0.6;
    EXPECT_TRUE(window->handleTouchInputs({in}));
}

TEST_F(UITest, SafeAreaInsetsMapIntoViews) {
    ui::setDeviceProfile(ui::DeviceProfile::phone());
    EXPECT_EQ(window->frame(), Rect(0, 0, 375, 812));  // the window followed the screen
    EXPECT_EQ(window->safeAreaInsets(), gfx::EdgeInsets(44, 0, 34, 0));
    // The view starts 20 points down, so 44 - 20 = 24 points of the top inset reach into it. It
    // ends at 720, above the bottom inset's edge at 812 - 34 = 778, so nothing is left there.
    auto v = ui::View::withFrame(Rect(0, 20, 375, 700));
    window->addSubview(v);
    EXPECT_EQ(v->safeAreaInsets(), gfx::EdgeInsets(24, 0, 0, 0));
}

TEST_F(UITest, AppearanceChangesReachViewsAndResolveDynamicColours) {
    struct TraitView : ui::View {
        int changes = 0;
        void traitCollectionDidChange(const ui::TraitCollection&) override { ++changes; }
    };
    auto v = core::make<TraitView>();
    // One colour with a light and a dark variant. The layer holds the variant in force, so it must
    // be updated whenever the style changes.
    v->setBackgroundColor(gfx::Color::dynamic(gfx::Color::white(), gfx::Color::black()));
    window->addSubview(v);
    EXPECT_EQ(v->layer()->backgroundColor(), gfx::Color::white());
    // This style belongs to the application and outlasts the window; the fixture's TearDown sets
    // it back to Light for later tests.
    ui::Application::setSystemUserInterfaceStyle(ui::UserInterfaceStyle::Dark);
    EXPECT_EQ(v->changes, 1);
    EXPECT_EQ(v->layer()->backgroundColor(), gfx::Color::black());
    EXPECT_EQ(v->traitCollection().userInterfaceStyle, ui::UserInterfaceStyle::Dark);
    // An override on an ancestor wins.
    window->setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
    // The system style is still Dark, so this second change comes from the window's override
    // alone, and the colour is resolved again to match.
    EXPECT_EQ(v->changes, 2);
    EXPECT_EQ(v->layer()->backgroundColor(), gfx::Color::white());
}
