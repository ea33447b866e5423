#include "platform/core/Exception.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/NibBindings.h"

using gfx::Rect;

namespace {

TEST(ImageViewDrawable, ImageThenColourThenNothing) {
    auto iv = core::make<ui::ImageView>();
    auto img = gfx::Image::make(gfx::PixelBuffer::make(2, 2));
    EXPECT_FALSE(uikit::drawable(*iv));
    uikit::setDrawable(*iv, uikit::Drawable(img));
    ASSERT_TRUE(uikit::drawable(*iv));
    EXPECT_EQ(uikit::drawable(*iv)->imageValue(), img);
    uikit::setDrawable(*iv, uikit::Drawable(gfx::Color::red()));
    EXPECT_EQ(iv->image(), nullptr);
    ASSERT_TRUE(uikit::drawable(*iv) && uikit::drawable(*iv)->isColor());
    EXPECT_EQ(*uikit::drawable(*iv)->color(), gfx::Color::red());
    uikit::setDrawable(*iv, uikit::Drawable(img));
    EXPECT_FALSE(iv->backgroundColor());
    uikit::setDrawable(*iv, std::nullopt);
    EXPECT_FALSE(iv->image());
    EXPECT_FALSE(iv->backgroundColor());
}

TEST(Bindings, HighlightMovesTheViewAndAReloadKeepsTheDrawable) {
    auto b = Highlightable::binding();
    b->setImageView(core::make<ui::ImageView>());
    b->setView(ui::View::withFrame(Rect(10, 10, 20, 20)));
    b->setHighlighted(true);
    EXPECT_TRUE(b->isHighlighted());
    EXPECT_EQ(b->view()->frame(), Rect(10, 15, 20, 20));
    b->setHighlighted(false);
    EXPECT_FALSE(b->isHighlighted());
    EXPECT_EQ(b->view()->frame(), Rect(10, 10, 20, 20));

    b->setDrawable(uikit::Drawable(gfx::Color::blue()));
    auto restore = b->viewWillLoad();
    b->setImageView(core::make<ui::ImageView>());  // what a reload connects
    EXPECT_FALSE(b->drawable());
    restore();
    ASSERT_TRUE(b->drawable());
    EXPECT_EQ(*b->drawable()->color(), gfx::Color::blue());

    auto s = core::make<Selectable>();
    s->setCheckMarkView(core::make<ui::View>());
    s->setSelected(false);
    EXPECT_FALSE(s->isSelected());
    s->setSelected(true);
    EXPECT_TRUE(s->isSelected());
}

class DeltaControl : public ScrollableControl {
    OSTREL_CLASS(DeltaControl, ScrollableControl)
public:
    std::vector<gfx::Point> deltas;
    std::vector<bool> scrolling;
    void scrollWheel(gfx::Point d) override {
        deltas.push_back(d);
        scrolling.push_back(isScrolling());
    }
};

using ScrollTest = uikittest::UIKitTest;

TEST_F(ScrollTest, ScrollableControlTurnsContinuousScrollsIntoDeltas) {
    auto c = core::make<DeltaControl>();
    c->setFrame(Rect(0, 0, 200, 200));
    window->addSubview(c);
    const gfx::Point at(100, 100);
    backend->scroll(at, {0, 3}, ui::ScrollType::Continuous, ui::ScrollPhase::Began);
    runFor(0.02);
    for (double dy : {4.0, -2.0, 10.0}) {
        backend->scroll(at, {1, dy}, ui::ScrollType::Continuous, ui::ScrollPhase::Changed);
        runFor(0.02);
    }
    EXPECT_TRUE(c->isScrolling());
    backend->scroll(at, {0, 0}, ui::ScrollType::Continuous, ui::ScrollPhase::Ended);
    runFor(0.05);
    EXPECT_FALSE(c->isScrolling());
    ASSERT_FALSE(c->deltas.empty());
    gfx::Point total;
    for (auto d : c->deltas) total = gfx::Point(total.x + d.x, total.y + d.y);
    EXPECT_EQ(total, gfx::Point(3, 15));
    EXPECT_FALSE(c->scrolling.back());
    EXPECT_TRUE(c->scrolling.front());

    // Touches and discrete wheels do nothing.
    const size_t n = c->deltas.size();
    backend->touchDown(1, at);
    runFor(0.02);
    backend->touchMove(1, {150, 150});
    runFor(0.02);
    backend->touchUp(1, {150, 150});
    backend->scroll(at, {0, 10}, ui::ScrollType::Discrete, ui::ScrollPhase::Changed);
    runFor(0.05);
    EXPECT_EQ(c->deltas.size(), n);

    auto base = core::make<ScrollableControl>();
    EXPECT_THROW(base->scrollWheel({1, 1}), core::Exception);
}

}  // namespace
