// Grid layouts over a real collection view on the headless backend: item sizes and frames,
// content sizes and insets, headers and footers, pagination, one-shot configurations and
// animation-carrying attributes and cells.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "uikit/GridLayout.h"

using gfx::EdgeInsets;
using gfx::Point;
using gfx::Rect;
using gfx::Size;
using ui::IndexPath;

namespace {

const auto kVertical = ui::CollectionViewScrollDirection::Vertical;
const auto kHorizontal = ui::CollectionViewScrollDirection::Horizontal;
const std::string kHeader = ui::CollectionElementKindSectionHeader;
const std::string kFooter = ui::CollectionElementKindSectionFooter;

// The numbers a grid subclass gives; an empty one is left to the base class.
struct GridNumbers {
    // The tests fill this struct by position, so the order of its members is part of its use: {4,
    // 1.5, 10, 8, ...} means 4 items per line, aspect ratio 1.5, 10 points between lines and 8
    // between the items of a line.
    std::optional<unsigned long> lineCount = 8;
    std::optional<double> aspectRatio = 1;
    std::optional<double> lineSpacing = 0;
    std::optional<double> itemSpacing = 0;
    // Insets are given as top, left, bottom, right. With these defaults a 320-point wide vertical
    // grid has items of 320 / 8 = 40 points square.
    std::optional<EdgeInsets> inset = EdgeInsets();
    // These two are plain flags with no empty state, so the base class's own answer for them is
    // not consulted.
    bool headerInside = false;
    bool footerInside = false;
};

// Feeds the numbers to any of the grid classes through their virtual getters. A set value wins and
// an empty one calls Base, which lets a test see the base class raise or, for the pagers, supply
// its own line count. The getters read the struct on each call, so it has to be filled before the
// layout pass that should use it.
template <class Base>
class Numbered : public Base {
public:
    GridNumbers numbers;
    unsigned long lineCount() const override { return numbers.lineCount ? *numbers.lineCount : Base::lineCount(); }
    double aspectRatio() const override { return numbers.aspectRatio ? *numbers.aspectRatio : Base::aspectRatio(); }
    double minimumLineSpacing() const override { return numbers.lineSpacing ? *numbers.lineSpacing : Base::minimumLineSpacing(); }
    double minimumInteritemSpacing() const override {
        return numbers.itemSpacing ? *numbers.itemSpacing : Base::minimumInteritemSpacing();
    }
    EdgeInsets sectionInset() const override { return numbers.inset ? *numbers.inset : Base::sectionInset(); }
    bool isHeaderInsideContent() const override { return numbers.headerInside; }
    bool isFooterInsideContent() const override { return numbers.footerInside; }
};

// A grid that also answers one supplementary kind of its own, "badge", at any path.
class TestGrid : public Numbered<uikit::GridLayout> {
    OSTREL_CLASS(TestGrid, uikit::GridLayout)
public:
    ui::LayoutAttributesRef layoutAttributesForSupplementaryViewOfKind_atIndexPath(const std::string& kind,
                                                                                  const IndexPath& ip) const override {
        // Answered before the base class sees the kind, without a check of the path. Other kinds,
        // such as "unknown kind" in the ordering test, go on to the grid's own lookup.
        if (kind == "badge") return makeSupplementaryAttributes(kind, ip);
        return GridLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(kind, ip);
    }
};
class TestPager : public Numbered<uikit::PaginatedGridLayout> {
    OSTREL_CLASS(TestPager, uikit::PaginatedGridLayout)
};
class TestAnimatedGrid : public Numbered<uikit::AnimatedGridLayout> {
    OSTREL_CLASS(TestAnimatedGrid, uikit::AnimatedGridLayout)
};
class TestAnimatedPager : public Numbered<uikit::AnimatedPaginatedGridLayout> {
    OSTREL_CLASS(TestAnimatedPager, uikit::AnimatedPaginatedGridLayout)
};

// Sections of a number of items; the delegate may add "badge" supplementary views and adjust
// snapping targets.
class Model : public ui::CollectionViewDataSource, public uikit::GridLayoutDelegate {
public:
    // One entry per section, holding its item count. It starts as a single section with no items.
    std::vector<long> sections{0};
    // Empty means that the delegate gives no answer at all, which is a different reply from an
    // empty list of kinds.
    std::optional<std::vector<std::string>> sectionKinds;
    std::map<long, std::vector<std::string>> itemKinds;  // by item
    std::optional<Point> targetShift;
    int targetAsked = 0;

    long numberOfSectionsInCollectionView(ui::CollectionView&) override { return long(sections.size()); }
    // There is no range check, so the view must ask for existing sections only. A test that
    // changes the section list has to tell the view through a reload or a batch update.
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long s) override { return sections[size_t(s)]; }
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const IndexPath& ip) override {
        return cv.dequeueReusableCellWithReuseIdentifier_forIndexPath("cell", ip);
    }
    std::optional<std::vector<std::string>> collectionView_layout_kindsOfSupplementaryViewInSection(ui::CollectionView&,
                                                                                                    ui::CollectionViewLayout&,
                                                                                                    long) override {
        return sectionKinds;
    }
    std::optional<std::vector<std::string>> collectionView_layout_kindsOfSupplementaryViewAtIndexPath(
        ui::CollectionView&, ui::CollectionViewLayout&, const IndexPath& ip) override {
        // With nothing configured the delegate declines to answer. Once any item has kinds, the
        // others get an explicit empty list. The key is the item number alone, so an entry for 2
        // would serve item 2 of any section.
        if (itemKinds.empty()) return std::nullopt;
        auto it = itemKinds.find(ip.item());
        if (it == itemKinds.end() || ip.length() != 2) return std::vector<std::string>{};
        return it->second;
    }
    std::optional<Point> collectionView_targetContentOffsetForProposedContentOffset(ui::CollectionView&, Point p) override {
        // Counted before the shift is looked at, so a test can tell "not asked" from "asked and
        // left unchanged".
        ++targetAsked;
        if (!targetShift) return std::nullopt;
        // The shift is added to the point received. The snapping test relies on that point being
        // the snapped one: a proposal of 20 snaps to -50 and comes back as -47 with a shift of 3.
        return p + *targetShift;
    }
};

// A headless screen with a window and one collection view at the top left of it.
class Harness {
public:
    // The backend comes first because the window takes its bounds from the screen. An empty
    // profile leaves the choice of device to the backend's defaults.
    explicit Harness(std::optional<ui::DeviceProfile> profile = std::nullopt) {
        ui::HeadlessBackend::Options o;
        o.profile = std::move(profile);
        backend = std::make_unique<ui::HeadlessBackend>(o);
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
        model = std::make_shared<Model>();
    }
    // Tears down from the inside out: the view, its window, the shared application's state, and
    // the backend last. Leaving this to member destruction would give no place to reset the
    // application between the window and the backend. The model outlives the view here, as it is
    // released after this body.
    ~Harness() {
        cv.reset();
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
    }
    // Puts a layout on screen and completes its first pass before returning, so callers can read
    // frames at once. Numbers, scroll direction and header or footer sizes that this pass should
    // use must be set beforehand. It returns the layout it was given so that creation and display
    // fit in one expression.
    template <class L>
    std::shared_ptr<L> show(std::shared_ptr<L> layout, Size size, std::vector<long> sections) {
        model->sections = std::move(sections);
        cv = ui::CollectionView::withFrame_collectionViewLayout(Rect({0, 0}, size), layout);
        // The model dequeues cells under this identifier, so the class is registered before any
        // data is loaded. It is the animated cell class for all grids, including those without
        // animations.
        cv->template registerCellClass<uikit::AnimatedCollectionViewCell>("cell");
        window->addSubview(cv);
        cv->setDataSource(model);
        cv->setCollectionDelegate(model);
        cv->reloadData();
        // Forces the pass now instead of waiting for the run loop. An exception raised by the
        // layout therefore comes out of show(), where the missing-number test catches it.
        cv->layoutIfNeeded();
        return layout;
    }
    // Lets time pass on the main run loop. Animations, deceleration and batch completions are
    // awaited this way.
    static void runFor(double seconds) { core::RunLoop::main().runFor(seconds); }

    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Model> model;
    ui::CollectionViewRef cv;
};

// Turns attributes into short strings such as "header[0;0]" or "item[0;4]", so that kind, path and
// order are compared in one go. An empty kind stands for a cell, and kinds other than header and
// footer keep their own name, as in "badge[0;2]".
std::vector<std::string> describe(const std::vector<ui::LayoutAttributesRef>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) {
        std::string k = a->representedElementKind();
        std::string name = k == kHeader ? "header" : k == kFooter ? "footer" : k.empty() ? "item" : k;
        out.push_back(name + a->indexPath().describe());
    }
    return out;
}

// Gives the first entry of the kind, or null. The pointer refers to an element inside the list, so
// the list must stay alive and unchanged while the result is used; a temporary list would leave it
// dangling.
const ui::LayoutAttributesRef* find(const std::vector<ui::LayoutAttributesRef>& list, const std::string& kind) {
    for (const auto& a : list)
        if (a->representedElementKind() == kind) return &a;
    return nullptr;
}

}  // namespace

// --- layout table

struct LayoutCase {
    const char* name;
    ui::CollectionViewScrollDirection direction;
    // The size of the collection view, not of the screen, which matters for the safe-area row.
    Size bounds;
    std::vector<long> sections;
    GridNumbers numbers;
    Size header, footer;
    EdgeInsets safeArea;  // of the screen
    // Expected:
    Size item;
    // Spot checks only; frameCount fixes how many frames there are in total.
    std::vector<std::pair<long, Rect>> frames;  // some frames by index
    // It is 0 for the two-section row although that row has six items: the grid keeps no frames of
    // its own there, and the content of 80 points is two sections of one 40-point line each.
    size_t frameCount;
    Size content;
    // Section insets become the view's content inset, and a header or footer outside the content
    // is added on its side. Item frames therefore start at 0, not at the inset.
    EdgeInsets contentInset;
    std::optional<Rect> headerFrame, footerFrame;  // empty: no such attributes
};

// Each row is laid out from scratch and checked through the grid's frames, the view's content size
// and inset, and the attributes. Item sizes follow one rule: take the space across the scroll
// direction, subtract insets and item spacing, divide by the line count and truncate. The extent
// along the scroll direction is that length times the aspect ratio, truncated too.
TEST(GridLayout, LayoutTable) {
    GridNumbers eight;                                  // 8 per line, aspect 1, no spacing or insets
    // 320 / 7 is 45.7, cut to 45, so item 6 starts at 270 and 5 points stay free at the line's
    // end, while the content keeps its full width of 320. With the safe area, 10 points go on the
    // left and 718 - 704 = 14 on the right, leaving 296 points and items of 42.
    GridNumbers seven = eight;
    seven.lineCount = 7;
    // For the horizontal rows: (320 - 10 - 10 - 3 * 8) / 4 = 69 high and 69 * 1.5 = 103.5, cut to
    // 103 wide. Lines are 103 + 10 = 113 apart, so item 9 is at (226, 77) and three lines take
    // 329. An outside footer widens the right inset to 30 + 50 = 80 and starts at 329 + 30 = 359;
    // an inside one starts at 329 and makes the content 379 wide.
    GridNumbers columns{4, 1.5, 10, 8, EdgeInsets(10, 20, 10, 30)};
    // Items are (320 - 16 - 3 * 4) / 4 = 73 wide and 73 * 0.5 = 36.5, cut to 36 high. The 60-point
    // header pushes the first line to 60 and the second to 60 + 36 + 4 = 100, so the content ends
    // at 136. The header starts at x = -8 to span the full view width across the inset.
    GridNumbers rowsHeaderInside{4, 0.5, 4, 4, EdgeInsets(8, 8, 8, 8), true, false};
    // Four different insets, so that a swapped side shows up. Vertically the items are (320 - 5 -
    // 9) / 4 = 76.5, cut to 76; horizontally (320 - 6 - 7) / 4 = 76.75, also 76. The 50-point
    // header outside gives a top inset of 6 + 50 = 56 and lies at (-5, -56), before the content's
    // origin.
    GridNumbers inset{4, 1, 0, 0, EdgeInsets(6, 5, 7, 9)};
    const LayoutCase cases[] = {
        {"20 items at 8 per line", kVertical, {320, 480}, {20}, eight, {}, {}, {},
         {40, 40}, {{0, {0, 0, 40, 40}}, {9, {40, 40, 40, 40}}, {19, {120, 80, 40, 40}}}, 20, {320, 120}, {}, {}, {}},
        {"7 per line in 320 points truncates to 45", kVertical, {320, 480}, {15}, seven, {}, {}, {},
         {45, 45}, {{6, {270, 0, 45, 45}}, {8, {45, 45, 45, 45}}, {14, {0, 90, 45, 45}}}, 15, {320, 135}, {}, {}, {}},
        {"empty grid", kVertical, {320, 480}, {0}, eight, {}, {}, {},
         {40, 40}, {}, 0, {320, 0}, {}, {}, {}},
        {"two sections: the flow layout's content", kVertical, {320, 480}, {3, 3}, eight, {}, {}, {},
         {40, 40}, {}, 0, {320, 80}, {}, {}, {}},
        {"horizontal, footer outside", kHorizontal, {480, 320}, {10}, columns, {}, {50, 300}, {},
         {103, 69}, {{1, {0, 77, 103, 69}}, {5, {113, 77, 103, 69}}, {9, {226, 77, 103, 69}}}, 10, {329, 300},
         EdgeInsets(10, 20, 10, 80), {}, Rect(359, -10, 50, 300)},
        {"horizontal, footer inside", kHorizontal, {480, 320}, {10}, [&] { auto n = columns; n.footerInside = true; return n; }(),
         {}, {50, 300}, {},
         {103, 69}, {{5, {113, 77, 103, 69}}}, 10, {379, 300}, EdgeInsets(10, 20, 10, 30), {}, Rect(329, -10, 50, 300)},
        {"vertical, header inside", kVertical, {320, 480}, {6}, rowsHeaderInside, {320, 60}, {}, {},
         {73, 36}, {{0, {0, 60, 73, 36}}, {3, {231, 60, 73, 36}}, {4, {0, 100, 73, 36}}}, 6, {304, 136},
         EdgeInsets(8, 8, 8, 8), Rect(-8, 0, 320, 60), {}},
        {"vertical, header outside lies in the top inset", kVertical, {320, 480}, {6}, inset, {320, 50}, {}, {},
         {76, 76}, {{0, {0, 0, 76, 76}}, {5, {76, 76, 76, 76}}}, 6, {306, 152}, EdgeInsets(56, 5, 7, 9),
         Rect(-5, -56, 320, 50), {}},
        {"horizontal, header outside lies in the left inset", kHorizontal, {480, 320}, {6}, inset, {40, 320}, {}, {},
         {76, 76}, {{4, {76, 0, 76, 76}}}, 6, {152, 307}, EdgeInsets(6, 45, 7, 9), Rect(-45, -6, 40, 320), {}},
        {"zero-size header", kVertical, {320, 480}, {6}, inset, {0, 0}, {}, {},
         {76, 76}, {{5, {76, 76, 76, 76}}}, 6, {306, 152}, EdgeInsets(6, 5, 7, 9), {}, {}},
        // The view ends 704 points short of the screen's right edge.
        {"safe area narrows the lines", kVertical, {320, 480}, {8}, seven, {}, {}, EdgeInsets(20, 10, 0, 718),
         {42, 42}, {{6, {252, 0, 42, 42}}, {7, {0, 42, 42, 42}}}, 8, {296, 84}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ui::DeviceProfile> profile;
        // Only a row with a safe area needs a device of its own. Both orientations get the same
        // insets, so the row does not depend on how the screen is turned.
        if (c.safeArea != EdgeInsets()) {
            profile = ui::DeviceProfile::tablet();
            profile->portraitSafeArea = profile->landscapeSafeArea = c.safeArea;
        }
        Harness h(profile);
        auto grid = core::make<TestGrid>();
        // Everything the grid depends on is set before show(), because show() runs the layout pass
        // that these expectations read.
        grid->numbers = c.numbers;
        grid->setScrollDirection(c.direction);
        grid->setHeaderReferenceSize(c.header);
        grid->setFooterReferenceSize(c.footer);
        h.show(grid, c.bounds, c.sections);

        EXPECT_EQ(grid->itemSize(), c.item);
        // Fatal on a mismatch, since the loop below indexes into the frames and must not run past
        // their end.
        ASSERT_EQ(grid->frames().size(), c.frameCount);
        for (const auto& [i, r] : c.frames) {
            EXPECT_EQ(grid->frames()[size_t(i)], r) << "item " << i;
            // The lookup by index has to agree with the stored frames.
            EXPECT_EQ(grid->frameForItemIndex(i), r) << "item " << i;
        }
        EXPECT_EQ(grid->collectionViewContentSize(), c.content);
        EXPECT_EQ(h.cv->contentSize(), c.content);
        EXPECT_EQ(h.cv->contentInset(), c.contentInset);

        // Starts well below zero because headers outside the content have negative origins, such
        // as (-5, -56). The rectangle reaches 2000 in both directions, beyond the content of every
        // row.
        auto all = grid->layoutAttributesForElementsInRect(Rect(-1000, -1000, 3000, 3000));
        size_t items = 0;
        for (const auto& a : all)
            if (a->representedElementCategory() == ui::CollectionElementCategory::Cell) ++items;
        EXPECT_EQ(items, c.frameCount);
        const auto* header = find(all, kHeader);
        const auto* footer = find(all, kFooter);
        // Checks presence in both directions: a header that should not exist fails as well. Being
        // fatal, it also guarantees that the expected frame has a value when it is dereferenced
        // below.
        ASSERT_EQ(header != nullptr, c.headerFrame.has_value());
        ASSERT_EQ(footer != nullptr, c.footerFrame.has_value());
        if (header) {
            EXPECT_EQ((*header)->frame(), *c.headerFrame);
        }
        if (footer) {
            EXPECT_EQ((*footer)->frame(), *c.footerFrame);
        }
    }
}

TEST(GridLayout, OneLayoutPassComputesTheFramesTheQueriesRead) {
    Harness h;
    auto grid = h.show(core::make<TestGrid>(), {320, 480}, {20});
    // The frames stay those of the last pass until the next one.
    h.model->sections = {4};
    // The model already says 4, but the view has not been told, so item 19 can still be looked up.
    EXPECT_EQ(grid->frames().size(), 20u);
    EXPECT_NE(grid->layoutAttributesForItemAtIndexPath({0, 19}), nullptr);
    h.cv->reloadData();
    h.cv->layoutIfNeeded();
    EXPECT_EQ(grid->frames().size(), 4u);
    // Four items fit on one line of eight, hence a height of 40.
    EXPECT_EQ(grid->collectionViewContentSize(), Size(320, 40));
    // A new width is a new pass with new item sizes.
    h.cv->setFrame(Rect(0, 0, 160, 480));
    h.cv->layoutIfNeeded();
    // 160 / 8 = 20, so item 3 now starts at 60.
    EXPECT_EQ(grid->itemSize(), Size(20, 20));
    EXPECT_EQ(grid->frames()[3], Rect(60, 0, 20, 20));
}

TEST(GridLayout, ItemAttributesAndIndexPathsInARect) {
    Harness h;
    auto grid = h.show(core::make<TestGrid>(), {320, 480}, {20});
    // At 8 per line item 9 is the second item of the second line, at (40, 40).
    auto a = grid->layoutAttributesForItemAtIndexPath({0, 9});
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->frame(), Rect(40, 40, 40, 40));
    EXPECT_EQ(a->indexPath(), (IndexPath{0, 9}));
    // One past the last item and a negative item both give null rather than an exception.
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath({0, 20}), nullptr);
    EXPECT_EQ(grid->layoutAttributesForItemAtIndexPath({0, -1}), nullptr);

    struct Case {
        Rect rect;
        std::vector<long> items;
    };
    // Touching edges do not count as meeting. The strip at y = 40 leaves out the first line, which
    // ends exactly there, and the rectangle at y = 120 finds nothing because the third line ends
    // at 120. The 2 x 2 square spans 79 to 81 both ways, so it crosses the corner at (80, 80).
    const Case cases[] = {
        {Rect(41, 41, 38, 38), {9}},
        {Rect(0, 40, 320, 1), {8, 9, 10, 11, 12, 13, 14, 15}},
        {Rect(40, 0, 0, 200), {}},        // no area: meets nothing
        {Rect(79, 79, 2, 2), {9, 10, 17, 18}},  // corners of four items, in item order
        {Rect(0, 120, 320, 100), {}},      // below the last line
    };
    for (const auto& c : cases) {
        // The paths are compared as a list, so their order is checked along with their membership.
        std::vector<IndexPath> want;
        for (long i : c.items) want.push_back({0, i});
        EXPECT_EQ(grid->indexPathsForElementsInRect(c.rect), want) << c.rect.describe();
    }
}

TEST(GridLayout, AttributesComeFooterHeaderItemsThenTheDelegatesSupplementaryViews) {
    Harness h;
    auto grid = core::make<TestGrid>();
    // The height is 30 for the header, two lines of 80 and 20 for the footer, 210 in all. The
    // lines cover 30 to 110 and 110 to 190, so the strip from 185 to 205 below meets item 4 and
    // the footer.
    grid->numbers.lineCount = 4;
    grid->numbers.headerInside = true;
    grid->numbers.footerInside = true;
    grid->setHeaderReferenceSize({320, 30});
    grid->setFooterReferenceSize({320, 20});
    h.show(grid, {320, 480}, {6});
    // Items are 80 x 80 below a 30-point header; the footer ends the 210-point content.
    EXPECT_EQ(grid->collectionViewContentSize(), Size(320, 210));
    EXPECT_EQ(describe(grid->layoutAttributesForElementsInRect(Rect(0, 0, 320, 480))),
              (std::vector<std::string>{"footer[0;0]", "header[0;0]", "item[0;0]", "item[0;1]", "item[0;2]", "item[0;3]",
                                        "item[0;4]", "item[0;5]"}));
    // Only what meets the rectangle.
    EXPECT_EQ(describe(grid->layoutAttributesForElementsInRect(Rect(0, 100, 60, 5))),
              (std::vector<std::string>{"item[0;0]"}));
    EXPECT_EQ(describe(grid->layoutAttributesForElementsInRect(Rect(0, 185, 60, 20))),
              (std::vector<std::string>{"footer[0;0]", "item[0;4]"}));

    // The delegate's kinds: the section's first, then after each element those of its path.
    h.model->sectionKinds = std::vector<std::string>{"badge", "unknown kind"};
    // No reload follows: the expectation below holds only if the delegate is asked at each query.
    // The kind that the grid does not know gives no attributes and leaves no gap in the list, and
    // the footer is missing because the rectangle stops at 100.
    h.model->itemKinds[2] = {"badge"};
    EXPECT_EQ(describe(grid->layoutAttributesForElementsInRect(Rect(0, 0, 320, 100))),
              (std::vector<std::string>{"badge[0;0]", "header[0;0]", "item[0;0]", "item[0;1]", "item[0;2]", "badge[0;2]",
                                        "item[0;3]"}));
}

// --- batch updates

TEST(GridLayout, UpdateItemsLastFromPreparationToFinalization) {
    // Reads the batch twice, once while it is in progress and once after its completion, to pin
    // down how long the layout keeps it.
    Harness h;
    auto grid = h.show(core::make<TestGrid>(), {320, 480}, {5});
    std::vector<std::vector<IndexPath>> inserts, deletes;
    std::vector<size_t> counts;
    bool done = false;
    h.cv->performBatchUpdates_completion(
        [&] {
            // One item goes and one comes, so the count stays 5 - 1 + 1 = 5. The model has to
            // match the view's arithmetic by the end of this block.
            h.model->sections = {5};
            h.cv->deleteItemsAtIndexPaths({{0, 1}});
            h.cv->insertItemsAtIndexPaths({{0, 3}});
        },
        [&](bool) { done = true; });
    // Between preparation and finalisation the layout knows the batch.
    counts.push_back(grid->updateItems().size());
    inserts.push_back(grid->indexPathsToInsertForSupplementaryViewOfKind(kHeader));
    // The kind plays no part in these answers: the header kind and an arbitrary word both give the
    // paths of the batch's items.
    deletes.push_back(grid->indexPathsToDeleteForSupplementaryViewOfKind("any"));
    // The completion needs the run loop, so nothing is finalised before this call. That is what
    // makes the queries above land in the middle of the update.
    Harness::runFor(1);
    ASSERT_TRUE(done);
    counts.push_back(grid->updateItems().size());
    EXPECT_EQ(counts, (std::vector<size_t>{2, 0}));
    EXPECT_EQ(inserts[0], (std::vector<IndexPath>{{0, 3}}));
    EXPECT_EQ(deletes[0], (std::vector<IndexPath>{{0, 1}}));
    EXPECT_TRUE(grid->indexPathsToInsertForSupplementaryViewOfKind(kHeader).empty());
}

// --- abstract members

TEST(GridLayout, EachMissingNumberRaisesAtTheFirstLayoutPass) {
    // Each case empties one number, so the getter falls through to the base class, which has no
    // value to give. The other four stay set, which ties the exception to the one getter.
    struct Case {
        const char* missing;
        void (*clear)(GridNumbers&);
    };
    const Case cases[] = {
        {"lineCount", [](GridNumbers& n) { n.lineCount.reset(); }},
        {"aspectRatio", [](GridNumbers& n) { n.aspectRatio.reset(); }},
        {"minimumLineSpacing", [](GridNumbers& n) { n.lineSpacing.reset(); }},
        {"minimumInteritemSpacing", [](GridNumbers& n) { n.itemSpacing.reset(); }},
        {"sectionInset", [](GridNumbers& n) { n.inset.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        Harness h;
        auto grid = core::make<TestGrid>();
        c.clear(grid->numbers);
        // Stays empty if nothing is thrown, so a missing exception fails the comparison too.
        std::optional<std::string> raised;
        try {
            h.show(grid, {320, 480}, {3});
        } catch (const core::Exception& e) {
            raised = e.name();
        }
        EXPECT_EQ(raised, std::optional<std::string>("MethodNotImplemented"));
    }
}

TEST(GridLayout, NoItemsPerLineIsLaidOutAsOne) {
    Harness h;
    // Must exist before the layout runs, because the message is expected during that pass.
    core::LogCapture log;
    auto grid = core::make<TestGrid>();
    grid->numbers.lineCount = 0;
    h.show(grid, {320, 480}, {3});
    // A count of 0 cannot be used as a divisor, so one item takes the whole 320 points. Three
    // square items then stack to 960, the last one starting at 640.
    EXPECT_EQ(grid->itemSize(), Size(320, 320));
    EXPECT_EQ(grid->frames().at(2), Rect(0, 640, 320, 320));
    EXPECT_EQ(grid->collectionViewContentSize(), Size(320, 960));
    EXPECT_FALSE(log.lines().empty());
}

// --- pagination

namespace {

// A horizontal pager: 300 x 200 visible, 200 x 200 items 20 apart (frames at x = 220 i), and
// 50-point side insets so that the offset 220 i - 50 centres item i.
struct Pager {
    // Declared before the pager, so it is destroyed after it and the backend is still there when
    // this reference to the layout goes.
    Harness h;
    std::shared_ptr<TestPager> pager;
    explicit Pager(long items = 5, double itemSpacing = 0) {
        pager = core::make<TestPager>();
        // The empty line count lets the paginated class supply its own. With no insets above or
        // below, items take the full height of 200, and 20 is the spacing between lines, each of
        // which holds one item.
        pager->numbers = GridNumbers{std::nullopt, 1, 20, itemSpacing, EdgeInsets(0, 50, 0, 50)};
        pager->setScrollDirection(kHorizontal);
        h.show(pager, {300, 200}, {items});
    }
    void scrollTo(double x) { h.cv->setContentOffset({x, 0}); }
    // Item i has its centre at 220 i + 100 and the visible centre is the offset plus 150, hence
    // 220 i - 50. For item 2 that is 390, which puts the visible centre at 540, the middle of its
    // 440 to 640.
    static double centred(long i) { return 220.0 * double(i) - 50; }
};

}  // namespace

TEST(PaginatedGridLayout, OneItemPerLineAndTheItemUnderTheVisibleCentre) {
    Pager p;
    EXPECT_EQ(p.pager->lineCount(), 1u);
    EXPECT_EQ(p.pager->paginationDelegate()->layout(), p.pager);
    EXPECT_EQ(p.pager->frames()[3], Rect(660, 0, 200, 200));
    EXPECT_EQ(p.h.cv->contentInset(), EdgeInsets(0, 50, 0, 50));
    struct Case {
        double offset;
        long item;
    };
    // Add 150 to an offset to get the visible centre. Item 2 covers 440 to 640 and item 3 starts
    // at 660, so the middle of the gap is 650, reached at offset 500. Offsets beyond either end
    // give the first or last item instead of no item.
    const Case cases[] = {
        {Pager::centred(2), 2},
        {290, 2},   // centre at 440: item 2's leading edge belongs to it
        {480, 2},   // centre at 630, inside item 2
        {500, 2},   // centre at 650, in the gap, as near to 2 as to 3: the earlier wins
        {501, 3},   // nearer to 3
        {-500, 0},  // before everything
        {5000, 4},  // past everything
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.pager->indexPathForProposedContentOffset({c.offset, 0}), (IndexPath{0, c.item})) << c.offset;
    // From here on the real scroll position is used, where the table above passed its offsets in.
    p.scrollTo(Pager::centred(3));
    EXPECT_EQ(p.pager->currentIndexPath(), (IndexPath{0, 3}));
    EXPECT_EQ(p.pager->paginationDelegate()->targetContentOffsetForIndexPath({0, 3}), Point(Pager::centred(3), 0));
}

TEST(PaginatedGridLayout, WithoutItemsThereIsNoPage) {
    // With no item to snap to, both target methods hand the proposal back unchanged, even at a
    // velocity of 2 that would otherwise step.
    Pager p(0);
    EXPECT_EQ(p.pager->currentIndexPath(), std::nullopt);
    EXPECT_EQ(p.pager->nextIndexPath(), std::nullopt);
    EXPECT_EQ(p.pager->targetContentOffsetForProposedContentOffset_withScrollingVelocity({123, 0}, {2, 0}), Point(123, 0));
    EXPECT_EQ(p.pager->targetContentOffsetForProposedContentOffset({77, 0}), Point(77, 0));
}

TEST(PaginatedGridLayout, VelocityTable) {
    struct Case {
        const char* name;
        long current;     // the item centred before the flick
        double proposed;  // where the scroll view would stop
        Point velocity;   // points per millisecond
        long lands;
    };
    // A step needs two things: the proposal still falls on the current item, and the speed along
    // the scroll axis is above 0.5. At 430 the visible centre is 580, inside item 2, so 0.8 leads
    // to 3. At 830 the centre is 980, already on item 4, so the speed adds nothing.
    const Case cases[] = {
        {"a slow flick lands on the nearest item", 2, 430, {0.3, 0}, 2},
        {"a slow flick back too", 2, 350, {-0.3, 0}, 2},
        {"0.8 moves one item forward", 2, 430, {0.8, 0}, 3},
        {"-0.8 moves one item back", 2, 380, {-0.8, 0}, 1},
        {"just 0.5 does not step", 2, 430, {0.5, 0}, 2},
        {"speed across the scroll axis does not step", 2, 430, {0, 3}, 2},
        {"a proposal on another item is taken as it is", 2, 830, {0.8, 0}, 4},
        {"a fast proposal far back is taken too", 3, -40, {-4, 0}, 0},
        {"never past the last item", 4, 840, {0.8, 0}, 4},
        {"never before the first item", 0, -40, {-0.8, 0}, 0},
    };
    Pager p;
    for (const auto& c : cases) {
        // The current item is read from the view's offset, so each case scrolls first. This also
        // lets the cases share one pager.
        p.scrollTo(Pager::centred(c.current));
        EXPECT_EQ(p.pager->targetContentOffsetForProposedContentOffset_withScrollingVelocity({c.proposed, 0}, c.velocity),
                  Point(Pager::centred(c.lands), 0))
            << c.name;
    }
    EXPECT_EQ(p.h.model->targetAsked, 0) << "the velocity form does not ask the delegate";
}

TEST(PaginatedGridLayout, ThePlainTargetSnapsThenAsksTheDelegate) {
    Pager p;
    EXPECT_EQ(p.pager->targetContentOffsetForProposedContentOffset({501, 0}), Point(Pager::centred(3), 0));
    // The model had no shift to give, so the snapped point stands: 501 puts the centre at 651,
    // nearer to item 3, whose offset is 610.
    EXPECT_EQ(p.h.model->targetAsked, 1);
    p.h.model->targetShift = Point(3, 4);
    EXPECT_EQ(p.pager->targetContentOffsetForProposedContentOffset({20, 0}), Point(Pager::centred(0) + 3, 4));
}

TEST(PaginatedGridLayout, ProgressAndTheNextItem) {
    struct Case {
        double offset;
        double progress;
        std::optional<long> next;
    };
    // Progress is the distance from the current item's centred offset divided by the 220 points
    // between items, without a sign; the next item tells the direction. At 55 points either way it
    // is 55 / 220 = 0.25, towards 3 or towards 1. Beyond the ends it still grows, though there is
    // no next item.
    const Case cases[] = {
        {Pager::centred(2), 0, std::nullopt},        // centred: no next item
        {Pager::centred(2) + 110, 0.5, 3},           // halfway to 3 (still on 2)
        {Pager::centred(2) + 55, 0.25, 3},
        {Pager::centred(2) - 55, 0.25, 1},
        {Pager::centred(0) - 10, 10.0 / 220, std::nullopt},  // before the first item
        {Pager::centred(4) + 10, 10.0 / 220, std::nullopt},  // after the last
    };
    // If the 12 points were wrongly counted in the distance between items, a quarter step would
    // read 55 / 232, about 0.237.
    for (double itemSpacing : {0.0, 12.0}) {  // spacing inside a line has no part in a one-item line
        Pager p(5, itemSpacing);
        for (const auto& c : cases) {
            p.scrollTo(c.offset);
            // Compared with a tolerance because 10 / 220 has no exact binary value.
            EXPECT_NEAR(p.pager->progress(), c.progress, 1e-12) << c.offset << " spacing " << itemSpacing;
            std::optional<IndexPath> next;
            if (c.next) next = IndexPath{0, *c.next};
            EXPECT_EQ(p.pager->nextIndexPath(), next) << c.offset;
        }
    }
}

TEST(PaginatedGridLayout, AFlickOfTheCollectionViewStepsOneItem) {
    // The scroll view measures its release per second; the layout gets points per millisecond.
    Pager p(8);
    // Fast deceleration keeps the throw short, so that a release at 0.7 would still come to rest
    // on item 2. Without that, the proposal itself could reach item 3 and the step would prove
    // nothing.
    p.h.cv->setDecelerationRate(ui::ScrollView::DecelerationRateFast);
    // The drag is the same 20 points each time and only its duration changes. Over 5 / 60 s, about
    // 83 ms, that is 0.24 points per millisecond; over 5 / 175 s, about 29 ms, it is 0.7. The two
    // lie on either side of the 0.5 needed for a step.
    auto flick = [&](double seconds) {  // 20 points to the left in five steps
        p.scrollTo(Pager::centred(2));
        p.h.window->layoutIfNeeded();
        p.h.backend->touchDown(1, {200, 100});
        for (int i = 1; i <= 5; ++i) {
            // Time passes before each move, since the speed at release is measured from how far
            // the touch went in how long. The finger goes left, so the offset grows towards item
            // 3.
            Harness::runFor(seconds / 5);
            p.h.backend->touchMove(1, {200.0 - 4 * i, 100});
        }
        p.h.backend->touchUp(1, {180, 100});
        // Long enough for the scroll view to come to rest before the offset is read.
        Harness::runFor(3);
        return p.h.cv->contentOffset();
    };
    // About 0.24 points per millisecond: it would stop inside item 2, and stays there.
    EXPECT_EQ(flick(5.0 / 60), Point(Pager::centred(2), 0)) << "a slow release snaps back";
    // About 0.7 points per millisecond: it would still stop inside item 2, but steps to 3.
    EXPECT_EQ(flick(5.0 / 175), Point(Pager::centred(3), 0)) << "a quick one steps one item";
}

// --- appearing and disappearing configurations

TEST(AnimatedGridLayout, APostedConfigurationAppliesOnce) {
    Harness h;
    auto grid = h.show(core::make<TestAnimatedGrid>(), {320, 480}, {6});
    int runs = 0;
    Rect seen;
    // Item 6 does not exist yet, as the grid holds 0 to 5. A configuration is posted for the path
    // the item will have after the insertion.
    grid->postAppearingConfiguration_atIndexPath(
        [&](ui::CollectionViewLayoutAttributes& a) {
            ++runs;
            seen = a.frame();
            a.setAlpha(0.25);
        },
        {0, 6});
    ASSERT_TRUE(grid->appearingConfigurations());
    // Another path leaves it alone, and gets the platform's fade.
    auto other = grid->initialLayoutAttributesForAppearingItemAtIndexPath({0, 2});
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->alpha(), 0);
    EXPECT_EQ(runs, 0);

    // Both rounds insert at the same path. The first uses the configuration up, so a second run
    // would show in the counter.
    for (int round = 0; round < 2; ++round) {
        h.cv->performBatchUpdates_completion(
            [&] {
                h.model->sections[0] += 1;
                h.cv->insertItemsAtIndexPaths({{0, 6}});
            },
            nullptr);
        Harness::runFor(1);
    }
    EXPECT_EQ(runs, 1);
    // With seven items at 8 per line, item 6 is on the first line at 6 * 40 = 240. The
    // configuration therefore receives attributes that already have their final place.
    EXPECT_EQ(seen, Rect(240, 0, 40, 40)) << "the item's own frame after the update";
    EXPECT_FALSE(grid->appearingConfigurations()) << "dropped once empty";
    // Used up: the platform's answer again.
    auto again = grid->initialLayoutAttributesForAppearingItemAtIndexPath({0, 6});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->alpha(), 0);
}

TEST(AnimatedGridLayout, ADisappearingConfigurationReachesTheLastItemToo) {
    Harness h;
    auto grid = h.show(core::make<TestAnimatedGrid>(), {320, 480}, {10});
    std::vector<std::pair<std::string, Rect>> runs;
    // Two configurations are posted but only item 9 is deleted, so the one for item 3 must survive
    // the update.
    for (long item : {9L, 3L})
        grid->postDisappearingConfiguration_atIndexPath(
            [&runs, item](ui::CollectionViewLayoutAttributes& a) {
                runs.emplace_back(a.indexPath().describe(), a.frame());
                a.setAlpha(0.5);
            },
            {0, item});
    // The last item goes: its path is past the new end, yet its configuration runs on where it was.
    h.cv->performBatchUpdates_completion(
        [&] {
            h.model->sections[0] = 9;
            h.cv->deleteItemsAtIndexPaths({{0, 9}});
        },
        nullptr);
    Harness::runFor(1);
    ASSERT_EQ(runs.size(), 1u);
    // Item 9's old place, the second slot of the second line. After the deletion the grid has just
    // nine frames, so this one must come from before the update.
    EXPECT_EQ(runs[0], std::make_pair(std::string("[0;9]"), Rect(40, 40, 40, 40)));
    ASSERT_TRUE(grid->disappearingConfigurations());
    EXPECT_EQ(grid->disappearingConfigurations()->size(), 1u);

    // Asking directly also uses the configuration up, even with no update running. It was the last
    // one, so the whole collection goes with it.
    auto f = grid->finalLayoutAttributesForDisappearingItemAtIndexPath({0, 3});
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->alpha(), 0.5);
    EXPECT_EQ(f->frame(), Rect(120, 0, 40, 40));
    EXPECT_FALSE(grid->disappearingConfigurations());
    EXPECT_EQ(grid->finalLayoutAttributesForDisappearingItemAtIndexPath({0, 3}), nullptr)
        << "the platform's answer: nothing is disappearing outside an update";
}

// --- attributes and cells carrying an animation

namespace {
// Every call makes a new object, which the equality cases rely on: two calls give animations that
// are alike but not the same.
ui::AnimationRef fade() {
    auto a = ui::BasicAnimation::animationWithKeyPath("opacity");
    a->setFromValue(0.0);
    a->setToValue(1.0);
    a->setDuration(0.4);
    return a;
}
// The path is fixed at item 1, so two results can differ only in frame and animation.
std::shared_ptr<uikit::AnimatedCollectionViewLayoutAttributes> attrs(Rect frame, ui::AnimationRef anim = nullptr) {
    auto a = core::make<uikit::AnimatedCollectionViewLayoutAttributes>();
    a->setIndexPath({0, 1});
    a->setFrame(frame);
    a->setAnimation(std::move(anim));
    return a;
}
}  // namespace

TEST(AnimatedCollectionViewLayoutAttributes, EqualityAndHash) {
    const Rect r(0, 0, 40, 40);
    auto shared = fade();
    struct Case {
        const char* name;
        ui::LayoutAttributesRef a, b;
        bool equal;
    };
    // Given the same path and frame as attrs(r), so that the class and the animation are the only
    // differences left.
    auto plain = ui::CollectionViewLayoutAttributes::forCellWithIndexPath({0, 1});
    plain->setFrame(r);
    // An animation is compared by identity and not by its values. Platform attributes count as
    // having none. They appear only on the right-hand side, so the comparison under test is the
    // animated class's own.
    const Case cases[] = {
        {"no animations, same values", attrs(r), attrs(r), true},
        {"no animations, other frame", attrs(r), attrs(Rect(1, 0, 40, 40)), false},
        {"the same animation", attrs(r, shared), attrs(r, shared), true},
        {"the same animation, other frame", attrs(r, shared), attrs(Rect(0, 0, 40, 41), shared), false},
        {"two alike animations are two animations", attrs(r, fade()), attrs(r, fade()), false},
        {"an animation against none", attrs(r, shared), attrs(r), false},
        {"none against an animation", attrs(r), attrs(r, shared), false},
        {"platform attributes have none", attrs(r), plain, true},
        {"platform attributes against an animation", attrs(r, shared), plain, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->isEqual(*c.b), c.equal) << c.name;
        // Equal attributes must have equal hashes. Nothing is required of unequal pairs here,
        // since hashes may collide in principle.
        if (c.equal) {
            EXPECT_EQ(c.a->hash(), c.b->hash()) << c.name;
        }
    }
    // Without an animation the hash is the platform's; an animation changes it.
    EXPECT_EQ(attrs(r)->hash(), plain->hash());
    EXPECT_NE(attrs(r, shared)->hash(), attrs(r)->hash());
    EXPECT_NE(attrs(r, shared)->hash(), attrs(r, fade())->hash());
}

TEST(AnimatedCollectionViewLayoutAttributes, CopiesCarryACopyOfTheAnimation) {
    auto anim = fade();
    auto a = attrs(Rect(10, 20, 30, 40), anim);
    auto c = std::dynamic_pointer_cast<uikit::AnimatedCollectionViewLayoutAttributes>(a->copy());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->frame(), a->frame());
    ASSERT_NE(c->animation(), nullptr);
    // The copy holds a different object, so by the identity rule a copy that carries an animation
    // does not equal its source. That is why the equality check at the end of this test uses
    // attributes without one.
    EXPECT_NE(c->animation(), anim);
    auto copied = std::dynamic_pointer_cast<ui::BasicAnimation>(c->animation());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->keyPath(), "opacity");
    EXPECT_EQ(copied->duration(), 0.4);
    anim->setDuration(2);
    EXPECT_EQ(copied->duration(), 0.4) << "the copy's animation is its own";
    // Layouts copy attributes into their own class, animation included.
    auto grid = core::make<TestAnimatedGrid>();
    // The layout's copy must be of the animated class, or the animation would have nowhere to go
    // and be lost on the way to the cell.
    auto byLayout = std::dynamic_pointer_cast<uikit::AnimatedCollectionViewLayoutAttributes>(grid->copyAttributes(*a));
    ASSERT_NE(byLayout, nullptr);
    EXPECT_NE(byLayout->animation(), nullptr);
    auto withoutAnimation = attrs(Rect(1, 2, 3, 4));
    EXPECT_TRUE(withoutAnimation->copy()->isEqual(*withoutAnimation));
}

TEST(AnimatedCollectionViewCell, AddsTheCarriedAnimationToItsLayer) {
    Harness h;
    auto cell = core::make<uikit::AnimatedCollectionViewCell>();
    // Neither call may touch the layer: the first passes animated attributes with no animation,
    // the second platform attributes that cannot carry one.
    cell->applyLayoutAttributes(*attrs(Rect(0, 0, 40, 40)));
    cell->applyLayoutAttributes(*ui::CollectionViewLayoutAttributes::forCellWithIndexPath({0, 0}));
    EXPECT_FALSE(cell->layer()->hasAnimations());
    auto move = ui::BasicAnimation::animationWithKeyPath("position");
    // Start and end are equal, so the shown position is (7, 9) at any moment of the animation and
    // the check below does not depend on timing.
    move->setFromValue(Point(7, 9));
    move->setToValue(Point(7, 9));
    move->setDuration(0.4);
    cell->applyLayoutAttributes(*attrs(Rect(0, 0, 40, 40), fade()));
    cell->applyLayoutAttributes(*attrs(Rect(0, 0, 40, 40), move));
    EXPECT_TRUE(cell->layer()->animationKeys().empty()) << "added with no key";
    // Both run: the second did not replace the first.
    EXPECT_EQ(cell->layer()->presentationValue("opacity"), ui::AnimValue(0.0));
    EXPECT_EQ(cell->layer()->presentationValue("position"), ui::AnimValue(Point(7, 9)));
    // Both animations last 0.4 seconds, so after 0.5 the layer must have dropped them.
    Harness::runFor(0.5);
    EXPECT_FALSE(cell->layer()->hasAnimations());
}

TEST(AnimatedGridLayout, AnAppearingItemsCellRunsTheAnimationItsConfigurationGave) {
    Harness h;
    auto pager = core::make<TestAnimatedPager>();
    // Emptied so that the pager's own count of one is used. The height of 200 and the ratio 1.5
    // then give items of 300 x 200, the size of the view.
    pager->numbers.lineCount.reset();
    pager->numbers.aspectRatio = 1.5;
    pager->setScrollDirection(kHorizontal);
    auto grid = h.show(pager, {300, 200}, {3});
    EXPECT_EQ(grid->lineCount(), 1u);
    EXPECT_EQ(grid->paginationDelegate()->layout(), grid);
    EXPECT_EQ(grid->itemSize(), Size(300, 200));
    grid->postAppearingConfiguration_atIndexPath(
        [](ui::CollectionViewLayoutAttributes& a) {
            // The configuration is declared with the platform's type, so it has to find out
            // whether these attributes can carry an animation. If the cast failed, none would be
            // set and the opacity checks below would notice.
            if (auto* animated = dynamic_cast<uikit::AnimatedCollectionViewLayoutAttributes*>(&a)) animated->setAnimation(fade());
        },
        {0, 0});
    h.cv->performBatchUpdates_completion(
        [&] {
            h.model->sections[0] = 4;
            h.cv->insertItemsAtIndexPaths({{0, 0}});
        },
        nullptr);
    // Taken before the run loop gets any time, so the fade is still at its starting value of 0.
    auto cell = h.cv->cellForItemAtIndexPath({0, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->layer()->presentationValue("opacity"), ui::AnimValue(0.0)) << "the fade has begun";
    // Halfway through the 0.4-second fade, so the value must have left 0. It is not compared with
    // an exact one, which would depend on the timing curve.
    Harness::runFor(0.2);
    EXPECT_NE(cell->layer()->presentationValue("opacity"), ui::AnimValue(0.0));
    Harness::runFor(1);
    EXPECT_EQ(cell->layer()->presentationValue("opacity"), ui::AnimValue(1.0));
    // Used up: the item that appears next at the same place fades the platform's way.
    h.cv->performBatchUpdates_completion(
        [&] {
            h.model->sections[0] = 5;
            h.cv->insertItemsAtIndexPaths({{0, 0}});
        },
        nullptr);
    auto next = h.cv->cellForItemAtIndexPath({0, 0});
    ASSERT_NE(next, nullptr);
    // The cell's own alpha already has its final value of 1 while the layer still shows 0. This
    // separates the platform's view animation from an alpha that was simply left at 0.
    EXPECT_EQ(next->alpha(), 1);
    EXPECT_EQ(next->layer()->presentationValue("opacity"), ui::AnimValue(0.0)) << "the view animation from the platform's 0";
    // Lets the second update finish before the harness takes the view down.
    Harness::runFor(1);
}
