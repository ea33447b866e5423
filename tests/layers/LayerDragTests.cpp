// Dragging a row to move or merge, with touches on the manual clock over a recording engine:
// the three cases of the (lifted, target, half) table with the order and the current layer they
// leave, the preview constants, the automatic scrolling near the top edge (14 points a step at
// 20 points from it) that stops at the release, a release outside every area taking the last
// one entered, the merge alert's Cancel; and the paper chooser's calls.

#include <gtest/gtest.h>

#include "platform/ui/AlertController.h"
#include "tests/layers/LayersFixture.h"

using namespace layerstest;

namespace {

class LayerDrag : public LayersTest {
protected:
    void SetUp() override {
        LayersTest::SetUp();
        wrapper->setReady(true);
    }
    // Layers 0 to n-1, named by letter from layer 1 ("A" is layer 1).
    std::shared_ptr<BriskoLayersViewController> openWith(int n, int current) {
        layers(n, current);
        for (int i = 1; i < n; ++i) wrapper->setLayerName_atIndex(core::Value(std::string(1, char('A' + i - 1))), i);
        return open();
    }
    // A point of a row (fractions of its size), in window points.
    gfx::Point at(const BriskoLayerButtonRef& row, double fx, double fy) {
        return row->convertPoint_toView({row->bounds().size.width * fx, row->bounds().size.height * fy}, nullptr);
    }
    // Press on the row until the long press lifts it.
    void lift(const BriskoLayerButtonRef& row) {
        const gfx::Point p = at(row, 0.5, 0.5);
        backend->touchDown(1, p);
        runFor(0.7);
        last = p;
    }
    void moveTo(gfx::Point p, int steps = 6) {
        for (int i = 1; i <= steps; ++i) {
            backend->touchMove(1, {last.x + (p.x - last.x) * i / steps, last.y + (p.y - last.y) * i / steps});
            runFor(1.0 / 60);
        }
        last = p;
    }
    void release() {
        backend->touchUp(1, last);
        runFor(0.6);
    }
    std::string order() {
        std::string s;
        for (int64_t i = wrapper->numberOfLayers() - 1; i >= 1; --i) s += wrapper->getNameForLayerAtIndex(i);
        return s;
    }
    std::shared_ptr<ui::AlertController> alert(const std::shared_ptr<BriskoLayersViewController>& p) {
        return std::dynamic_pointer_cast<ui::AlertController>(p->presentedViewController());
    }
    void choose(const std::shared_ptr<ui::AlertController>& a, const std::string& title) {
        ASSERT_TRUE(a);
        for (const auto& action : a->actions())
            if (action->title() == title) a->chooseAction(action);
        runFor(0.6);
    }
    gfx::Point last;
};

TEST_F(LayerDrag, TheNearHalfOfARowMergesAndTheFarHalfMoves) {
    struct Case {
        const char* name;
        int lifted, target;
        double fy;  // where on the target's row the finger is released
        bool merge;
        std::string order;  // names from the top after the drag
        int64_t current;
        std::string engineCall;
    };
    const Case cases[] = {
        // Lifting layer 1 and releasing on the upper half of layer 3's row (its far half): move.
        {"move up", 1, 3, 0.25, false, "ACB", 3, "moveLayer 1 3"},
        // Lifting layer 3 over the upper half of layer 2's row (the half nearer to it): merge;
        // the receiver takes the default information (its default name).
        {"merge down", 3, 2, 0.25, true, "Layer 2A", 2, "mergeLayers 3 2"},
        // Lifting layer 1 over the lower half of layer 3's row: merge, the receiver ends at 2.
        {"merge up", 1, 3, 0.75, true, "Layer 2B", 2, "mergeLayers 1 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = openWith(4, 1);
        ASSERT_EQ(order(), "CBA");
        std::vector<gfx::ImageRef> thumbs;
        for (const auto& row : panel->layerButtons()) {
            thumbs.push_back(gfx::Image::make(gfx::PixelBuffer::make(int(thumbs.size()) + 2, 2)));
            row->imageView()->setImage(thumbs.back());
        }
        engine.clear();
        auto rows = panel->layerButtons();
        lift(rows[size_t(c.lifted)]);
        EXPECT_EQ(panel->selectedButton(), rows[size_t(c.lifted)]);
        EXPECT_EQ(rows[size_t(c.lifted)]->superview(), panel->view()) << "lifted above the list";
        moveTo(at(rows[size_t(c.target)], 0.5, c.fy));
        release();
        if (c.merge) {
            auto a = alert(panel);
            ASSERT_TRUE(a);
            EXPECT_EQ(a->title(), "Merge layers?");
            choose(a, "Merge");
        }
        EXPECT_EQ(engineCalls(c.engineCall.substr(0, c.engineCall.find(' '))), (std::vector<std::string>{c.engineCall}));
        EXPECT_EQ(order(), c.order);
        EXPECT_EQ(wrapper->currentLayerIndex(), c.current);
        ASSERT_EQ(panel->layerButtons().size(), size_t(wrapper->numberOfLayers()));
        EXPECT_FALSE(panel->selectedButton());
        if (c.merge) {
            // The receiver's thumbnail is asked for anew; the others keep theirs.
            EXPECT_EQ(engineCalls("getLayerCurrentRawData").size(), 1u);
            EXPECT_EQ(engineCalls("getLayerCurrentRawData").front().substr(0, 25), "getLayerCurrentRawData " + std::to_string(c.current) + " ");
            EXPECT_FALSE(panel->layerButtons()[size_t(c.current)]->imageView()->image());
            EXPECT_EQ(panel->layerButtons()[0]->imageView()->image(), thumbs[0]);
        } else {
            EXPECT_EQ(panel->layerButtons()[3]->imageView()->image(), thumbs[1]) << "the thumbnail went with its layer";
            EXPECT_EQ(panel->layerButtons()[1]->imageView()->image(), thumbs[2]);
        }
        panel->didCloseHandler(*panel);
    }
}

TEST_F(LayerDrag, PreviewsSlideTheRowsBetweenOrOutlineTheTarget) {
    auto panel = openWith(4, 1);
    auto rows = panel->layerButtons();
    std::map<int64_t, double> resting;
    for (const auto& [k, rc] : panel->layerConstraints()) resting[k] = rc.constant;
    EXPECT_EQ(resting, (std::map<int64_t, double>{{0, 313}, {1, 227}, {2, 141}, {3, 55}}));
    // The areas are where the rows rest when the press is recognised.
    const gfx::Point moveHalf3 = at(rows[3], 0.5, 0.25), mergeHalf2 = at(rows[2], 0.5, 0.8), own = at(rows[1], 0.5, 0.5);
    lift(rows[1]);
    moveTo(moveHalf3);  // the move half of layer 3
    for (const auto& [k, rc] : panel->layerConstraints())
        EXPECT_EQ(rc.constraint->constant(), resting[k] + (k == 2 || k == 3 ? 86 : 0)) << k;
    moveTo(mergeHalf2);  // the merge half of layer 2 (nearer to layer 1)
    EXPECT_DOUBLE_EQ(rows[2]->containerView()->layer()->borderWidth(), 3);
    EXPECT_DOUBLE_EQ(rows[3]->containerView()->layer()->borderWidth(), 0);
    for (const auto& [k, rc] : panel->layerConstraints()) EXPECT_EQ(rc.constraint->constant(), resting[k]) << k;
    // Over its own place: everything back.
    moveTo(own, 1);
    runFor(0.3);
    EXPECT_DOUBLE_EQ(rows[2]->containerView()->layer()->borderWidth(), 0);
    release();
    EXPECT_EQ(engine.count("moveLayer") + engine.count("mergeLayers"), 0);
    EXPECT_EQ(order(), "CBA") << "released on its own place: nothing changes";
    EXPECT_EQ(panel->layerButtons().size(), 4u);
}

TEST_F(LayerDrag, AReleaseOutsideEveryAreaTakesTheLastOneEntered) {
    auto panel = openWith(4, 1);
    auto rows = panel->layerButtons();
    lift(rows[1]);
    moveTo(at(rows[3], 0.5, 0.25));                            // layer 3's move half
    moveTo(panel->addLayerButton()->convertPoint_toView({160, 27}, nullptr));  // above every row
    release();
    EXPECT_EQ(engineCalls("moveLayer"), (std::vector<std::string>{"moveLayer 1 3"}));
    EXPECT_EQ(order(), "ACB");
}

TEST_F(LayerDrag, TheMergeAlertsCancelLeavesTheLayersAlone) {
    auto panel = openWith(4, 3);
    auto rows = panel->layerButtons();
    lift(rows[3]);
    moveTo(at(rows[2], 0.5, 0.25));
    release();
    choose(alert(panel), "Cancel");
    EXPECT_EQ(engine.count("mergeLayers"), 0);
    EXPECT_EQ(order(), "CBA");
    EXPECT_EQ(panel->layerButtons().size(), 4u);
    EXPECT_FALSE(panel->selectedButton());
    for (const auto& row : panel->layerButtons()) EXPECT_EQ(row->superview(), panel->contentView());
}

TEST_F(LayerDrag, ThePaperAndTheAddRowCannotBeLifted) {
    auto panel = openWith(3, 1);
    for (const ui::ViewRef& v : {ui::ViewRef(panel->layerButtons()[0]), ui::ViewRef(panel->addLayerButton())}) {
        const gfx::Point p = v->convertPoint_toView({100, 30}, nullptr);
        backend->touchDown(1, p);
        runFor(0.7);
        EXPECT_FALSE(panel->selectedButton());
        backend->touchUp(1, p);
        runFor(0.3);
        EXPECT_EQ(panel->layerButtons().size(), 3u);
    }
}

TEST_F(LayerDrag, NearTheTopEdgeTheListScrollsFourteenPointsAStepUntilTheRelease) {
    auto panel = openWith(14, 1);
    auto scroll = panel->scrollView();
    ASSERT_GT(panel->contentHeight(), scroll->bounds().size.height);
    scroll->setContentOffset({0, 300});
    runFor(0.1);
    auto rows = panel->layerButtons();
    // A row in view.
    BriskoLayerButtonRef row;
    for (const auto& r : rows) {
        const gfx::Point p = at(r, 0.5, 0.5);
        if (r->tag() > 0 && p.y > 200 && p.y < 600) {
            row = r;
            break;
        }
    }
    ASSERT_TRUE(row);
    lift(row);
    const gfx::Point top = panel->view()->convertPoint_toView({100, 20}, nullptr);
    moveTo(top, 1);
    EXPECT_EQ(panel->selectionScrolling(), 1);
    EXPECT_NEAR(panel->selectionScrollingSpeed(), 0.8, 1e-9);
    const double before = scroll->contentOffset().y;
    runFor(1.0 / 60);
    EXPECT_NEAR(before - scroll->contentOffset().y, 14, 1e-6) << "(0.8 x 800 + 200) / 60 a step";
    runFor(1.0 / 60);
    EXPECT_NEAR(before - scroll->contentOffset().y, 28, 1e-6);
    release();
    const double released = scroll->contentOffset().y;
    runFor(0.5);
    EXPECT_EQ(scroll->contentOffset().y, released) << "the release stops the scrolling";
    EXPECT_EQ(panel->selectionScrolling(), 0);
}

// ---- The paper chooser ---------------------------------------------------------------------------

class PaperChooser : public LayerDrag {
protected:
    std::shared_ptr<BriskoLayerPaperView> openChooser(const std::shared_ptr<BriskoLayersViewController>& panel) {
        tap(panel->layerButtons()[0]);
        runFor(0.4);
        return panel->currentLayerPaperView();
    }
    size_t rebuilds() { return engineCalls("setLayerBaseRawData").size(); }
};

TEST_F(PaperChooser, OnlyAChangeOfPaperRebuildsLayerZero) {
    auto panel = openWith(2, 1);
    auto chooser = openChooser(panel);
    ASSERT_TRUE(chooser);
    EXPECT_FALSE(chooser->selectedPaperView->isHidden()) << "no pattern yet: the marker on Plain";
    EXPECT_TRUE(chooser->getConstraintFor("Plain")->isActive());
    engine.clear();
    // Without a pattern name "Plain" still counts as a change.
    tap(chooser->paperButtons[0]);
    runFor(0.3);
    EXPECT_EQ(rebuilds(), 1u);
    EXPECT_EQ(wrapper->PaperPatternName(), "Plain");
    EXPECT_EQ(engineCalls("getLayerCurrentRawData").size(), 1u) << "the paper row's thumbnail asked for";
    engine.clear();
    tap(chooser->paperButtons[0]);
    EXPECT_EQ(rebuilds(), 0u) << "the same paper again";
    tap(chooser->paperButtons[2]);
    runFor(0.4);
    EXPECT_EQ(rebuilds(), 1u);
    EXPECT_EQ(wrapper->PaperPatternName(), "Line.paper");
    EXPECT_TRUE(chooser->getConstraintFor("Line.paper")->isActive());
    EXPECT_FALSE(chooser->getConstraintFor("Plain")->isActive());
    EXPECT_EQ(host->count("displayNow"), 2u) << "the canvas drawn at once after each change";
    EXPECT_EQ(panel->currentLayerPaperView(), chooser) << "the chooser stays open";
}

TEST_F(PaperChooser, AnUnknownPatternHidesTheMarkerAndOpacityWithoutAPatternIsOnlyStored) {
    auto panel = openWith(2, 1);
    wrapper->setPaperPatternName("Zebra");
    auto chooser = openChooser(panel);
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->selectedPaperView->isHidden());
    for (const auto& c : chooser->paperConstraints) EXPECT_FALSE(c->isActive());
    tap(chooser->closeButton);
    runFor(0.4);
    EXPECT_FALSE(panel->currentLayerPaperView());

    wrapper->setPaperPatternName("");
    chooser = openChooser(panel);
    ASSERT_TRUE(chooser);
    EXPECT_FLOAT_EQ(chooser->PaperOpacitySlider->value(), 0.3f);
    engine.clear();
    chooser->PaperOpacitySlider->setValue(0.6f);
    chooser->opacityValueChanged(core::Value());
    EXPECT_DOUBLE_EQ(wrapper->PaperPatternOpacity(), double(0.6f));
    EXPECT_EQ(rebuilds(), 0u);
    EXPECT_EQ(BriskoLayerPaperView::getImageFor("Plain"), nullptr);
    EXPECT_EQ(BriskoLayerPaperView::getImageFor("Zebra"), nullptr);
    EXPECT_TRUE(BriskoLayerPaperView::getImageFor("Cube_til"));
}

}  // namespace
