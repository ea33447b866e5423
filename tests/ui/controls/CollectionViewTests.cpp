// Collection views on the manual clock: flow layout frames, reuse, batch updates, selection,
// interactive movement.
#include "platform/core/Log.h"
#include "platform/ui/CollectionView.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;
using ui::IndexPath;

namespace {

// Exercises a collection view through a small model that serves as both data source and delegate
// and logs what the view reports to it. A fixture lays out 30 numbered items in a view of 230 by
// 200, and each test then changes the model, the layout or the touches and compares frames, cell
// identity and the log. The model has to be changed before or inside the call that tells the view
// about it, since the view reads the counts back. Animated results are checked before and after
// the clock is run, because the frames and index paths change at once while the completion comes
// later.
class Cell : public ui::CollectionViewCell {
    OSTREL_CLASS(Cell, ui::CollectionViewCell)
public:
    // Shared by the whole test program, so the fixture sets it back to zero before each test.
    static inline int made = 0;
    int reuses = 0;
    // Stays -1 until the data source fills the cell.
    long item = -1;
    Cell() { ++made; }
    void prepareForReuse() override { ++reuses; }
};

// A model of sections of numbered items.
class Model : public ui::CollectionViewDataSource, public ui::CollectionViewDelegateFlowLayout {
public:
    // Starts as one empty section, so section 0 can be filled without adding it first.
    std::vector<std::vector<int>> sections{{}};
    std::vector<std::string> log;
    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return long(sections.size()); }
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long s) override { return long(sections[size_t(s)].size()); }
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const IndexPath& ip) override {
        // The cast is unchecked and relies on "cell" being registered with the Cell class.
        auto c = std::static_pointer_cast<Cell>(cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("cell", ip));
        // Written on each request, because a reused cell still holds the number of the item it
        // showed before.
        c->item = sections[size_t(ip.section())][size_t(ip.item())];
        return c;
    }
    bool collectionView_canMoveItemAtIndexPath(ui::CollectionView&, const IndexPath&) override { return true; }
    void collectionView_moveItemAtIndexPath_toIndexPath(ui::CollectionView&, const IndexPath& a, const IndexPath& b) override {
        log.push_back("move " + a.describe() + " " + b.describe());
        auto& s = sections[size_t(a.section())];
        int v = s[size_t(a.item())];
        // Removing comes first, so the target index counts positions in the list without the moved
        // item. Moving 0 to 2 in 0, 1, 2, 3 gives 1, 2, 3 and then 1, 2, 0, 3.
        s.erase(s.begin() + a.item());
        s.insert(s.begin() + b.item(), v);
    }
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override {
        log.push_back("select " + ip.describe());
    }
    void collectionView_didDeselectItemAtIndexPath(ui::CollectionView&, const IndexPath& ip) override {
        log.push_back("deselect " + ip.describe());
    }
};

class CollectionTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        Cell::made = 0;
        flow = core::make<ui::CollectionViewFlowLayout>();
        flow->setItemSize({50, 50});
        flow->setMinimumLineSpacing(10);
        flow->setMinimumInteritemSpacing(10);
        cv = ui::CollectionView::withFrame_collectionViewLayout(Rect(0, 0, 230, 200), flow);
        cv->registerCellClass<Cell>("cell");
        window->addSubview(cv);
        model = std::make_shared<Model>();
        for (int i = 0; i < 30; ++i) model->sections[0].push_back(i);
        cv->setCollectionDelegate(model);
        cv->setDataSource(model);
        // Cells are made during layout, so tests can look them up from their first line.
        cv->layoutIfNeeded();
    }
    // The item comes first here and the section second, the reverse of IndexPath.
    std::shared_ptr<Cell> cellAt(long item, long section = 0) {
        return std::static_pointer_cast<Cell>(cv->cellForItemAtIndexPath(IndexPath{section, item}));
    }
    std::shared_ptr<ui::CollectionViewFlowLayout> flow;
    ui::CollectionViewRef cv;
    std::shared_ptr<Model> model;
};

}  // namespace

TEST_F(CollectionTest, FlowLayoutFrames) {
    // 230 wide: four 50s with three gaps of 10 fill a line exactly.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 0})->frame(), Rect(0, 0, 50, 50));
    // Three steps of 50 + 10 lead to 180, and that item ends at 230, the full width. Item 4
    // therefore starts the second line, at 50 + 10 = 60.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 3})->frame(), Rect(180, 0, 50, 50));
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({0, 4})->frame(), Rect(0, 60, 50, 50));
    // Thirty items at four to a line need eight lines, the last with two items, which gives 400 +
    // 70 = 470.
    EXPECT_EQ(cv->contentSize(), gfx::Size(230, 8 * 50 + 7 * 10));

    // Traced by hand: with insets, item 2 is at 10 + 2 * (50 + 30) = 170. In the short last line,
    // item 4 is at 10 + 50 + 10 = 70. With a header and footer, one line gives 30 + 50 + 20 = 100.
    // Sideways, item 3 opens the second column at 60, and the length is 50 + 10 + 50 + 40 = 150.
    struct Case {
        const char* name;
        ui::CollectionViewScrollDirection direction;
        gfx::EdgeInsets inset;
        // The extent along the scroll direction is what is given; the zero on the other axis is
        // filled to the view's size.
        gfx::Size header, footer;
        long items;
        IndexPath probe;
        // A null rectangle means that no attributes are expected for the probed item.
        Rect expected;
        gfx::Size content;
    } cases[] = {
        // Three fit in 210 between the insets: spread over the line, 30 apart.
        {"vertical inset", ui::CollectionViewScrollDirection::Vertical, {5, 10, 5, 10}, {}, {}, 7, {0, 2}, {170, 5, 50, 50}, {230, 5 + 170 + 5}},
        {"last line keeps the minimum spacing", ui::CollectionViewScrollDirection::Vertical, {5, 10, 5, 10}, {}, {}, 5, {0, 4}, {70, 65, 50, 50}, {230, 120}},
        {"header above", ui::CollectionViewScrollDirection::Vertical, {}, {0, 30}, {0, 20}, 4, {0, 0}, {0, 30, 50, 50}, {230, 100}},
        // Horizontal: columns of three in 200 high (50 + 25 + 50 + 25 + 50).
        {"horizontal with a footer", ui::CollectionViewScrollDirection::Horizontal, {}, {}, {40, 0}, 4, {0, 3}, {60, 0, 50, 50}, {150, 200}},
        {"empty", ui::CollectionViewScrollDirection::Vertical, {}, {}, {}, 0, {0, 0}, Rect::null(), {230, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each setting is written for each case, so nothing carries over from the one before; the
        // item size and minimum spacings stay as the fixture set them.
        flow->setScrollDirection(c.direction);
        flow->setSectionInset(c.inset);
        flow->setHeaderReferenceSize(c.header);
        flow->setFooterReferenceSize(c.footer);
        model->sections[0].clear();
        for (int i = 0; i < c.items; ++i) model->sections[0].push_back(i);
        // The layout must be told that the item count changed before it is asked for frames.
        cv->reloadData();
        cv->layoutIfNeeded();
        auto a = cv->layoutAttributesForItemAtIndexPath(c.probe);
        // In the other branch, missing attributes compare as an empty rectangle, so the case fails
        // without dereferencing null.
        if (c.expected.isNull())
            EXPECT_EQ(a, nullptr);
        else
            EXPECT_EQ(a ? a->frame() : Rect(), c.expected);
        EXPECT_EQ(cv->contentSize(), c.content);
    }
    // The supplementary attributes name their kind.
    flow->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    // The loop ended with the empty case, so the header and insets are already zero here.
    flow->setFooterReferenceSize({40, 0});
    model->sections[0] = {0, 1, 2, 3};
    cv->reloadData();
    cv->layoutIfNeeded();
    auto f = flow->layoutAttributesForSupplementaryViewOfKind_atIndexPath(ui::CollectionElementKindSectionFooter, {0, 0});
    ASSERT_NE(f, nullptr);
    // Four items make two columns, 50 + 10 + 50 = 110, and the footer follows them directly and
    // fills the height of 200.
    EXPECT_EQ(f->frame(), Rect(110, 0, 40, 200));
    EXPECT_EQ(f->representedElementCategory(), ui::CollectionElementCategory::SupplementaryView);
}

TEST_F(CollectionTest, CellsAreReusedWhileScrolling) {
    // 200 high shows four rows of four (the fourth in part).
    EXPECT_EQ(cv->visibleCells().size(), 16u);
    // The cells made for the first screen; the limit after scrolling is measured from here.
    int madeAtFirst = Cell::made;
    EXPECT_EQ(cellAt(5)->item, 5);
    // Item 5 is in the second column and second line, covering 60 to 110 both ways. At x 55 the
    // point falls between 50 and 60, where no item lies.
    EXPECT_EQ(cv->indexPathForItemAtPoint({70, 70}), (IndexPath{0, 5}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({55, 70}), std::nullopt) << "the gap between items";
    EXPECT_EQ(cv->indexPathForCell(cellAt(5).get()), (IndexPath{0, 5}));

    cv->scrollToItemAtIndexPath_atScrollPosition_animated({0, 29}, ui::CollectionViewScrollPositionBottom, false);
    // The last line ends at the content's end, 470, so bringing it to the bottom of a 200 point
    // view gives 270. Items 16 to 29 are then in view, none of which was on the first screen.
    EXPECT_EQ(cv->contentOffset().y, 470 - 200);
    auto visible = cv->indexPathsForVisibleItems();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.back(), (IndexPath{0, 29}));
    EXPECT_LE(Cell::made, madeAtFirst + 4) << "cells scrolled out came back for the new items";
    int reused = 0;
    for (const auto& c : cv->visibleCells()) {
        auto cell = std::static_pointer_cast<Cell>(c);
        reused += cell->reuses;
        // Each item's number equals its index in this model, so a cell that was reused without
        // being filled again would differ here.
        EXPECT_EQ(cell->item, cv->indexPathForCell(cell.get())->item());
        EXPECT_EQ(cell->superview().get(), cv.get());
    }
    EXPECT_GT(reused, 0);
}

TEST_F(CollectionTest, BatchUpdatesMoveCellsAndCompleteOnce) {
    // Holding the cells lets the test compare identity after the update and look at the deleted
    // one once the view has let go of it.
    auto cell0 = cellAt(0), cell2 = cellAt(2), cell3 = cellAt(3);
    // The selected item shifts from 3 to 2 in the update, so the selection must move with it.
    cv->selectItemAtIndexPath_animated_scrollPosition(IndexPath{0, 3}, false, ui::CollectionViewScrollPositionNone);
    std::vector<bool> done;
    cv->performBatchUpdates_completion(
        [&] {
            // Delete items 0 and 1, insert a new item at 0: 2 -> 1, 3 -> 2.
            model->sections[0].erase(model->sections[0].begin(), model->sections[0].begin() + 2);
            // The numbers now run 100, 2, 3, 4 and so on.
            model->sections[0].insert(model->sections[0].begin(), 100);
            // Deletions are given as positions before the batch and insertions as positions after
            // it. The model has to end up with 30 - 2 + 1 = 29 items to match what is recorded.
            cv->deleteItemsAtIndexPaths({{0, 0}, {0, 1}});
            cv->insertItemsAtIndexPaths({{0, 0}});
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_EQ(cv->numberOfItemsInSection(0), 29);
    // The surviving cells are kept and moved, not made again, so the same objects answer for the
    // new paths before the clock has run.
    EXPECT_EQ(cellAt(1), cell2);
    EXPECT_EQ(cellAt(2), cell3);
    EXPECT_EQ(cellAt(0)->item, 100);
    EXPECT_NE(cellAt(0), cell0);
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 2}}));
    EXPECT_EQ(cell0->superview().get(), cv.get()) << "the deleted cell stays until the animation ends";
    EXPECT_EQ(cell3->frame(), Rect(120, 0, 50, 50)) << "the model frame is the new one at once";
    // Still inside the animation; the next step takes the total to 0.4 seconds, by which time it
    // has ended. The extra second further down would show up a second call of the completion.
    runFor(0.1);
    EXPECT_TRUE(done.empty());
    runFor(0.3);
    EXPECT_EQ(done, (std::vector<bool>{true}));
    EXPECT_EQ(cell0->superview(), nullptr);
    runFor(1);
    EXPECT_EQ(done.size(), 1u);
}

TEST_F(CollectionTest, InconsistentUpdateIsLoggedAndReloads) {
    // Has to exist before the update, so that its message is captured.
    core::LogCapture log;
    std::vector<bool> done;
    cv->performBatchUpdates_completion(
        [&] {
            model->sections[0].push_back(99);
            model->sections[0].push_back(98);
            cv->insertItemsAtIndexPaths({{0, 30}});  // one insert recorded, two made
        },
        [&](bool finished) { done.push_back(finished); });
    EXPECT_TRUE(log.contains("Invalid batch update"));
    // The recorded insert would give 31, while the model holds 32. After the reload the view goes
    // by the model, and the completion reports false.
    EXPECT_EQ(cv->numberOfItemsInSection(0), 32);
    runFor(0.05);
    EXPECT_EQ(done, (std::vector<bool>{false}));
    // Out-of-range paths are caught too.
    cv->deleteItemsAtIndexPaths({{0, 40}});
    EXPECT_TRUE(log.contains("does not exist"));
}

TEST_F(CollectionTest, TapsSelectThroughTheDelegate) {
    // The view fills the window from its origin, so touch positions are also positions in the
    // collection view at rest; this one is in item 5.
    backend->touchDown(1, {70, 70});
    EXPECT_FALSE(cellAt(5)->isHighlighted()) << "the touch is held back a moment, in case it scrolls";
    runFor(0.2);
    EXPECT_TRUE(cellAt(5)->isHighlighted());
    backend->touchUp(1, {70, 70});
    EXPECT_FALSE(cellAt(5)->isHighlighted());
    EXPECT_TRUE(cellAt(5)->isSelected());
    // No time passes between this down and up, so a tap shorter than the hold-back delay must
    // still select.
    backend->touchDown(2, {10, 10});
    backend->touchUp(2, {10, 10});
    // Selecting another item drops the earlier selection first, and the delegate hears of the
    // deselection before the new selection.
    EXPECT_EQ(model->log, (std::vector<std::string>{"select [0;5]", "deselect [0;5]", "select [0;0]"}));
    EXPECT_FALSE(cellAt(5)->isSelected());
    EXPECT_EQ(cv->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 0}}));
}

TEST_F(CollectionTest, InteractiveMovementMovesTheItem) {
    auto moving = cellAt(0);
    auto c1 = cellAt(1), c2 = cellAt(2);
    ASSERT_TRUE(cv->beginInteractiveMovementForItemAtIndexPath({0, 0}));
    EXPECT_FALSE(cv->beginInteractiveMovementForItemAtIndexPath({0, 1})) << "one at a time";
    // Item 2 covers 120 to 170, so this is the centre of its slot.
    cv->updateInteractiveMovementTargetPosition({145, 25});  // over item 2
    EXPECT_EQ(moving->center(), gfx::Point(145, 25));
    EXPECT_EQ(c1->frame().origin.x, 0) << "the others make room";
    cv->endInteractiveMovement();
    // The data source hears of one move, at the end; the positions tried on the way are not
    // reported.
    EXPECT_EQ(model->log, (std::vector<std::string>{"move [0;0] [0;2]"}));
    EXPECT_EQ(cellAt(2), moving);
    EXPECT_EQ(cellAt(0), c1);
    EXPECT_EQ(cellAt(1), c2);
    // The paths are already the new ones; this lets the dropped cell settle into its slot at 2 *
    // 60 = 120.
    runFor(0.3);
    EXPECT_EQ(moving->frame(), Rect(120, 0, 50, 50));
    EXPECT_EQ(model->sections[0][2], 0);
}

namespace {
// A layout subclass that snaps to rows and makes its own attributes.
class Tagged : public ui::CollectionViewLayoutAttributes {
    OSTREL_CLASS(Tagged, ui::CollectionViewLayoutAttributes)
};
class SnappingLayout : public ui::CollectionViewFlowLayout {
    OSTREL_CLASS(SnappingLayout, ui::CollectionViewFlowLayout)
public:
    std::vector<gfx::Point> asked;
    // The flow layout gets its attributes from here, so a subclass can supply a type of its own
    // with no other change.
    ui::LayoutAttributesRef makeLayoutAttributes() const override { return core::make<Tagged>(); }
    gfx::Point targetContentOffsetForProposedContentOffset_withScrollingVelocity(gfx::Point proposed, gfx::Point v) override {
        asked.push_back(v);
        // Rounds to the nearest multiple of 60: a proposed 130 becomes 120, and 155 becomes 180.
        // The horizontal offset passes through unchanged.
        return {proposed.x, std::round(proposed.y / 60) * 60};
    }
};
}  // namespace

TEST_F(CollectionTest, SubclassedLayoutDecidesWhereAFlickStops) {
    auto snap = core::make<SnappingLayout>();
    snap->setItemSize({50, 50});
    cv->setCollectionViewLayout(snap);
    for (int i = 30; i < 80; ++i) model->sections[0].push_back(i);  // room to stop before the end
    cv->reloadData();
    cv->layoutIfNeeded();
    EXPECT_NE(std::dynamic_pointer_cast<Tagged>(cv->layoutAttributesForItemAtIndexPath({0, 0})), nullptr);
    backend->touchDown(1, {100, 180});
    for (int i = 1; i <= 4; ++i) {
        // Time has to pass between the moves for the drag to have a speed: 25 points each sixtieth
        // of a second is 1500 points a second.
        runFor(1.0 / 60);
        backend->touchMove(1, {100, 180.0 - 25 * i});
    }
    backend->touchUp(1, {100, 80});
    // The layout is asked once, when the finger lifts, not during the drag.
    ASSERT_EQ(snap->asked.size(), 1u);
    EXPECT_GT(snap->asked[0].y, 0) << "the content moves down the list";
    runFor(6);  // a fast flick takes seconds to come to rest
    EXPECT_FALSE(cv->isDecelerating());
    double y = cv->contentOffset().y;
    // The finger itself travelled 100 points, so anything beyond that came from the flick.
    EXPECT_GT(y, 100);
    EXPECT_EQ(std::fmod(y, 60.0), 0) << y;
}

namespace {
class Header : public ui::CollectionReusableView {
    OSTREL_CLASS(Header, ui::CollectionReusableView)
};
struct WithHeaders : Model {
    // Counts the requests for headers, unlike the cell counter, which counts objects made.
    int made = 0;
    std::shared_ptr<ui::CollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
        ui::CollectionView& cv, const std::string& kind, const IndexPath& ip) override {
        ++made;
        // Both the kind and the identifier must match the registration made in the test.
        return cv.dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(kind, "header", ip);
    }
};
}  // namespace

TEST_F(CollectionTest, SectionHeadersAreMadeByTheDataSourceAndPlacedByTheLayout) {
    auto ds = std::make_shared<WithHeaders>();
    ds->sections = {{0, 1, 2}, {3, 4}};
    cv->registerClass_forSupplementaryViewOfKind_withReuseIdentifier([] { return core::make<Header>(); },
                                                                    ui::CollectionElementKindSectionHeader, "header");
    // The width of 0 is filled to the view's 230.
    flow->setHeaderReferenceSize({0, 30});
    cv->setDataSource(ds);
    cv->layoutIfNeeded();
    auto h0 = cv->supplementaryViewForElementKind_atIndexPath(ui::CollectionElementKindSectionHeader, {0, 0});
    auto h1 = cv->supplementaryViewForElementKind_atIndexPath(ui::CollectionElementKindSectionHeader, {1, 0});
    ASSERT_NE(std::dynamic_pointer_cast<Header>(h0), nullptr);
    ASSERT_NE(h1, nullptr);
    EXPECT_EQ(h0->frame(), Rect(0, 0, 230, 30));
    // Section 0: header, one row of three; section 1 starts below it.
    EXPECT_EQ(h1->frame(), Rect(0, 80, 230, 30));
    // The second header ends at 80 + 30 = 110, where its section's first item begins.
    EXPECT_EQ(cv->layoutAttributesForItemAtIndexPath({1, 0})->frame(), Rect(0, 110, 50, 50));
    EXPECT_EQ(ds->made, 2);
    cv->layoutIfNeeded();
    EXPECT_EQ(ds->made, 2) << "kept while visible";
}

