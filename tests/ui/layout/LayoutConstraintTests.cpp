// The constraint model and engine over plain items (no views): pinning, centring,
// priorities, inequalities, intrinsic sizes, the safe area, removal and visual formats.

#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/ui/LayoutConstraint.h"

using namespace ui;

namespace {

// A rectangle in a tree that stands in for a view, so the engine can be driven without any view
// code. A parent owns its children through shared pointers while a child points back with a raw
// pointer, which avoids an ownership cycle. Each item has to be created through make_shared,
// because the engine gets its reference from shared_from_this, which throws for an object that no
// shared_ptr owns.
class Item : public LayoutItem, public std::enable_shared_from_this<Item> {
public:
    explicit Item(std::string name, gfx::Rect frame = {}) : name_(std::move(name)), frame_(frame) {}

    void addChild(const std::shared_ptr<Item>& c) {
        children_.push_back(c);
        c->parent_ = this;
    }
    // Detaching an item that has no parent does nothing. Otherwise the order matters: the
    // constraint clean-up comes first, while the parent link is still there to walk up to the
    // ancestors that hold constraints reaching into this subtree.
    void removeFromParent() {
        if (!parent_) return;
        layoutItemWillBeRemoved();
        auto& sib = parent_->children_;
        // This holds a strong reference across the erase. The parent's vector may have the last
        // one, and the write to parent_ below would then touch a destroyed object.
        auto self = shared_from_this();
        sib.erase(std::remove(sib.begin(), sib.end(), self), sib.end());
        parent_ = nullptr;
    }

    std::shared_ptr<LayoutItem> layoutItemRef() override { return shared_from_this(); }
    LayoutItem* layoutParentItem() const override { return parent_; }
    // The raw pointers are built afresh on each call and stay valid only as long as children_
    // keeps the items alive.
    std::vector<LayoutItem*> layoutChildItems() const override {
        std::vector<LayoutItem*> v;
        for (const auto& c : children_) v.push_back(c.get());
        return v;
    }
    gfx::Rect layoutFrame() const override { return frame_; }
    // This is the path by which solved frames reach the item. Counting the calls lets a test tell
    // an untouched frame from one that was written again with the same value.
    void setLayoutFrame(const gfx::Rect& f) override {
        frame_ = f;
        ++frameSets;
    }
    bool layoutFrameIsFixed() const override { return fixed; }
    void layoutNeedsUpdate() override { ++updateRequests; }
    gfx::EdgeInsets layoutSafeAreaInsets() const override { return safeArea; }
    std::string layoutDebugName() const override { return name_; }
    gfx::Size intrinsicContentSize() const override { return intrinsic; }

    gfx::Rect frame() const { return frame_; }

    // When true, the item's frame is an input to the solve rather than a result. Roots are set up
    // this way, and so is the badge that must keep its place inside a solved panel.
    bool fixed = false;
    int frameSets = 0;
    // Goes up each time the item is asked for a new layout pass. No layout runs from here, so a
    // test has to call updateLayout itself to see the new frames.
    int updateRequests = 0;
    gfx::EdgeInsets safeArea;
    // By default neither axis has a natural size, so width and height come from constraints alone
    // unless a test sets this.
    gfx::Size intrinsic{ViewNoIntrinsicMetric, ViewNoIntrinsicMetric};

private:
    std::string name_;
    gfx::Rect frame_;
    Item* parent_ = nullptr;
    std::vector<std::shared_ptr<Item>> children_;
};

using ItemRef = std::shared_ptr<Item>;

// The root is fixed at the origin, which gives the solve known edges to work from: 0 and w across,
// 0 and h down. Expected frames of its direct children can then be read straight off the
// constants.
ItemRef makeRoot(double w = 400, double h = 300) {
    auto r = std::make_shared<Item>("root", gfx::Rect(0, 0, w, h));
    r->fixed = true;
    return r;
}

// The parent keeps its own reference to the new item, so the returned one is only a handle for the
// test. The starting frame matters where an axis is left unconstrained, because the item then
// keeps those values.
ItemRef child(const ItemRef& parent, const std::string& name, gfx::Rect f = {}) {
    auto c = std::make_shared<Item>(name, f);
    parent->addChild(c);
    return c;
}

void expectFrame(const ItemRef& i, gfx::Rect expected) {
    EXPECT_EQ(i->frame(), expected) << i->layoutDebugName() << " is " << i->frame().describe();
}

}  // namespace

// The trailing and bottom constraints are written from the root's side, so their positive
// constants are insets: 300 = v.bottom + 30 puts the bottom at 270, and 400 = v.trailing + 40 puts
// the right edge at 360. With top 10 and left 20 that leaves a size of 340 by 260.
TEST(LayoutConstraints, PinnedToTheSuperviewWithConstants) {
    auto root = makeRoot();
    auto v = child(root, "v");
    LayoutConstraint::activateConstraints({
        v->topAnchor().constraintEqualToAnchor_constant(root->topAnchor(), 10),
        v->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), 20),
        root->bottomAnchor().constraintEqualToAnchor_constant(v->bottomAnchor(), 30),
        root->trailingAnchor().constraintEqualToAnchor_constant(v->trailingAnchor(), 40),
    });
    // Starting from the child solves the whole tree, which is why the later call on the root finds
    // nothing left to do and returns false.
    EXPECT_TRUE(LayoutEngine::updateLayout(*v));
    expectFrame(v, {20, 10, 340, 260});
    // Nothing changed: the next pass does not solve again.
    EXPECT_FALSE(LayoutEngine::updateLayout(*root));
}

// For v, the centre at x 200 with width 100 gives x 150. The height is half of 300, and the centre
// at y 150 - 10 = 140 gives y 65. For w, the left edge is v's right edge 250 plus 5, the width is
// 100 + 20, and matching top and bottom give it v's height of 150. Solving w therefore depends on
// values that are themselves solved.
TEST(LayoutConstraints, CentredWithAFixedSizeAndAMultiplier) {
    auto root = makeRoot(400, 300);
    auto v = child(root, "v");
    auto w = child(root, "w");
    LayoutConstraint::activateConstraints({
        v->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        v->centerYAnchor().constraintEqualToAnchor_constant(root->centerYAnchor(), -10),
        v->widthAnchor().constraintEqualToConstant(100),
        v->heightAnchor().constraintEqualToAnchor_multiplier(root->heightAnchor(), 0.5),
        // w sits right of v, as wide as v plus 20, and as tall as v.
        w->leadingAnchor().constraintEqualToAnchor_constant(v->trailingAnchor(), 5),
        w->widthAnchor().constraintEqualToAnchor_multiplier_constant(v->widthAnchor(), 1, 20),
        w->topAnchor().constraintEqualToAnchor(v->topAnchor()),
        w->bottomAnchor().constraintEqualToAnchor(v->bottomAnchor()),
    });
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {150, 65, 100, 150});
    expectFrame(w, {255, 65, 120, 150});
}

// Three widths that cannot hold together are all active from the start, and all are below
// required, so the strongest active one wins and the others give way without being an error.
TEST(LayoutConstraints, PrioritiesGiveWayInOrder) {
    auto root = makeRoot(400, 300);
    auto v = child(root, "v", {0, 0, 10, 10});
    auto low = v->widthAnchor().constraintEqualToConstant(100);
    low->setPriority(997);
    auto mid = v->widthAnchor().constraintEqualToConstant(200);
    mid->setPriority(998);
    auto high = v->widthAnchor().constraintEqualToConstant(300);
    high->setPriority(999);
    LayoutConstraint::activateConstraints({low, mid, high, v->heightAnchor().constraintEqualToConstant(10)});
    // Each step toggles one constraint and solves again on the state left by the steps before it,
    // so their order is part of the test. A null toggle checks the initial state. Switching off
    // low while high is active must leave 300, since a weaker constraint has no say there.
    struct Step {
        LayoutConstraintRef toggle;
        bool active;
        double width;
    } steps[] = {
        {nullptr, true, 300}, {high, false, 200}, {mid, false, 100}, {high, true, 300}, {low, false, 300},
        {high, false, 300},  // with no width constraint left the view keeps the width it has
    };
    for (const auto& s : steps) {
        if (s.toggle) s.toggle->setActive(s.active);
        LayoutEngine::updateLayout(*root);
        EXPECT_EQ(v->frame().size.width, s.width);
    }
    // A required inequality caps the strongest optional one.
    high->setActive(true);
    // The limit is 400 - 150 = 250. Being required, it beats the 300 asked for at 999, which then
    // gets as close as it can and ends at 250 rather than being dropped altogether.
    auto cap = v->widthAnchor().constraintLessThanOrEqualToAnchor_constant(root->widthAnchor(), -150);
    cap->setActive(true);
    LayoutEngine::updateLayout(*root);
    EXPECT_EQ(v->frame().size.width, 250);
    // Lowering the cap's priority below the 999 lets the 999 win again.
    cap->setPriority(900);
    LayoutEngine::updateLayout(*root);
    EXPECT_EQ(v->frame().size.width, 300);
}

// An edit to an active constraint must do two things: request a layout pass and make the next
// updateLayout solve again. The constraint stays active throughout and is not installed anew.
TEST(LayoutConstraints, ConstantEditedAtRunTimeMovesTheFrame) {
    auto root = makeRoot();
    auto v = child(root, "v");
    auto top = v->topAnchor().constraintEqualToAnchor_constant(root->topAnchor(), 10);
    LayoutConstraint::activateConstraints({top, v->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
                                           v->widthAnchor().constraintEqualToConstant(50),
                                           v->heightAnchor().constraintEqualToConstant(50)});
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {0, 10, 50, 50});
    // The count is taken after the first solve, so requests made by activation are not mistaken
    // for the one the edit causes.
    int before = root->updateRequests;
    top->setConstant(0);
    EXPECT_GT(root->updateRequests, before) << "an edit asks for a layout pass";
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {0, 0, 50, 50});
    // Through key-value setting, as layouts do.
    EXPECT_TRUE(top->setValueForKey("constant", core::Value(42.0)));
    EXPECT_EQ(top->valueForKey("constant").realValue(), 42.0);
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {0, 42, 50, 50});
}

// A constraint lives on the nearest item that contains both its ends. For a1 and its parent a that
// is a itself, for a1 and b it is the root, and a constraint with a single item sits on that item.
TEST(LayoutConstraints, ActiveConstraintsAreInstalledOnTheCommonAncestorAndSearchable) {
    auto root = makeRoot();
    auto a = child(root, "a");
    auto b = child(root, "b");
    auto a1 = child(a, "a1");
    auto pinA1 = a1->topAnchor().constraintEqualToAnchor(a->topAnchor());
    auto cross = a1->centerYAnchor().constraintEqualToAnchor(b->centerYAnchor());
    auto size = a1->heightAnchor().constraintEqualToConstant(20);
    LayoutConstraint::activateConstraints({pinA1, cross, size});
    EXPECT_EQ(pinA1->container().get(), a.get());
    EXPECT_EQ(cross->container().get(), root.get());
    EXPECT_EQ(size->container().get(), a1.get());

    // The search matches an item at either end: b is the second item of cross and a1 the first. It
    // covers only the constraints held by the item it is called on, so asking the root for a1's
    // top finds nothing, because pinA1 is held by a.
    EXPECT_EQ(root->constraintsWithItem(b.get(), LayoutAttribute::CenterY), std::vector<LayoutConstraintRef>{cross});
    EXPECT_EQ(root->constraintsWithItem(a1.get(), LayoutAttribute::CenterY), std::vector<LayoutConstraintRef>{cross});
    EXPECT_TRUE(root->constraintsWithItem(a1.get(), LayoutAttribute::Top).empty());
    EXPECT_EQ(a->constraintsWithItem(a1.get()), std::vector<LayoutConstraintRef>{pinA1});
    EXPECT_EQ(a1->constraintsWithItem(nullptr, LayoutAttribute::Height), std::vector<LayoutConstraintRef>{size});

    // Deactivating also uninstalls. The root held only cross, so its list is now empty, while
    // pinA1 and size stay on a and a1.
    cross->setActive(false);
    EXPECT_FALSE(cross->isActive());
    EXPECT_TRUE(root->constraints().empty());

    // Items in different trees have no common ancestor: logged, left inactive.
    auto other = makeRoot();
    core::LogCapture log;
    auto stray = a1->topAnchor().constraintEqualToAnchor(other->topAnchor());
    stray->setActive(true);
    EXPECT_FALSE(stray->isActive());
    EXPECT_TRUE(log.contains("no common ancestor"));
}

// Only constraints that cross the edge of the removed subtree go. That includes innerToLabel,
// whose end is a child of the removed box, so the clean-up has to look at descendants as well.
// innerInBox is held by box and leaves with it.
TEST(LayoutConstraints, RemovingAnItemRemovesTheConstraintsThatTieItToTheRest) {
    auto root = makeRoot();
    auto box = child(root, "box");
    auto inner = child(box, "inner");
    auto label = child(root, "label");
    auto boxTop = box->topAnchor().constraintEqualToAnchor(root->topAnchor());
    auto innerToLabel = inner->topAnchor().constraintEqualToAnchor(label->bottomAnchor());
    auto innerInBox = inner->leadingAnchor().constraintEqualToAnchor(box->leadingAnchor());
    auto labelTop = label->topAnchor().constraintEqualToAnchor(root->topAnchor());
    LayoutConstraint::activateConstraints({boxTop, innerToLabel, innerInBox, labelTop});

    box->removeFromParent();
    EXPECT_FALSE(boxTop->isActive());
    EXPECT_FALSE(innerToLabel->isActive());
    EXPECT_TRUE(innerInBox->isActive()) << "constraints inside the removed subtree stay";
    EXPECT_TRUE(labelTop->isActive());
    EXPECT_EQ(root->constraints(), std::vector<LayoutConstraintRef>{labelTop});
}

// Frames are relative to the parent, but constraints may join items at different depths, so the
// solve has to add up the offsets. The badge's right edge is 100 + 5 + 7 = 112 and its bottom is
// 50 + 6 + 8 = 64, and the follower starts there in root coordinates.
TEST(LayoutConstraints, FixedItemsKeepTheirFramesInsideSolvedOnes) {
    auto root = makeRoot(400, 300);
    auto panel = child(root, "panel");
    auto badge = child(panel, "badge", {5, 6, 7, 8});
    badge->fixed = true;
    auto follower = child(root, "follower");
    LayoutConstraint::activateConstraints({
        panel->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), 100),
        panel->topAnchor().constraintEqualToAnchor_constant(root->topAnchor(), 50),
        panel->widthAnchor().constraintEqualToConstant(80),
        panel->heightAnchor().constraintEqualToConstant(60),
        follower->leadingAnchor().constraintEqualToAnchor(badge->trailingAnchor()),
        follower->topAnchor().constraintEqualToAnchor(badge->bottomAnchor()),
        follower->widthAnchor().constraintEqualToConstant(1),
        follower->heightAnchor().constraintEqualToConstant(1),
    });
    LayoutEngine::updateLayout(*root);
    expectFrame(badge, {5, 6, 7, 8});
    // A matching frame alone would not prove this, since the engine could have written back the
    // same values. The counter shows that it never wrote at all.
    EXPECT_EQ(badge->frameSets, 0);
    expectFrame(follower, {112, 64, 1, 1});
}

// The horizontal pins are required and fill the whole row, so the two natural widths cannot both
// hold unless they add up exactly. Priorities then decide which view gives way: hugging when there
// is room to spare, compression resistance when there is too little.
TEST(LayoutConstraints, IntrinsicSizesHugAndResist) {
    auto root = makeRoot(300, 100);
    auto title = child(root, "title");
    auto value = child(root, "value");
    title->intrinsic = {80, 20};
    value->intrinsic = {60, 20};
    // One step above title's untouched hugging priority is enough. value keeps its 60 and title
    // takes the remaining 300 - 60 = 240 instead of its natural 80.
    value->setContentHuggingPriority_forAxis(251, LayoutConstraintAxis::Horizontal);
    LayoutConstraint::activateConstraints({
        title->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        value->leadingAnchor().constraintEqualToAnchor(title->trailingAnchor()),
        value->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
        title->topAnchor().constraintEqualToAnchor(root->topAnchor()),
        value->topAnchor().constraintEqualToAnchor(root->topAnchor()),
    });
    LayoutEngine::updateLayout(*root);
    // The row is too wide for both: the view that hugs less stretches.
    expectFrame(title, {0, 0, 240, 20});
    expectFrame(value, {240, 0, 60, 20});

    // Too narrow: the one that resists less is squeezed.
    auto narrow = root->widthAnchor();  // root is fixed; change its frame instead
    (void)narrow;
    auto root2 = makeRoot(100, 100);
    auto t2 = child(root2, "t2");
    auto v2 = child(root2, "v2");
    t2->intrinsic = {80, 20};
    v2->intrinsic = {60, 20};
    // The natural widths add up to 140 in a row of 100. With the higher resistance t2 keeps 80,
    // and v2 is squeezed to the 20 that are left.
    t2->setContentCompressionResistancePriority_forAxis(751, LayoutConstraintAxis::Horizontal);
    LayoutConstraint::activateConstraints({
        t2->leadingAnchor().constraintEqualToAnchor(root2->leadingAnchor()),
        v2->leadingAnchor().constraintEqualToAnchor(t2->trailingAnchor()),
        v2->trailingAnchor().constraintEqualToAnchor(root2->trailingAnchor()),
    });
    LayoutEngine::updateLayout(*root2);
    EXPECT_EQ(t2->frame().size.width, 80);
    EXPECT_EQ(v2->frame().size.width, 20);
    EXPECT_EQ(v2->frame().size.height, 20) << "the intrinsic height holds where nothing else says";

    // A new intrinsic size is taken up once invalidated.
    v2->intrinsic = {10, 30};
    // Changing the field tells the engine nothing, so this call is what makes the next pass read
    // the new size. The height follows to 30. The width stays at 20 although 10 would now do: the
    // row must still add up to 100, both views hug equally, and v2 keeps the slack while t2 stays
    // at its natural 80.
    v2->invalidateIntrinsicContentSize();
    LayoutEngine::updateLayout(*root2);
    EXPECT_EQ(v2->frame().size.width, 20);
    EXPECT_EQ(v2->frame().size.height, 30);
}

// The guide takes part in constraints like an item, with a frame that is its owner's bounds less
// the insets, given as top, left, bottom, right. Here that is x 10, y 20, width 400 - 10 - 0 = 390
// and height 300 - 20 - 30 = 250.
TEST(LayoutConstraints, SafeAreaGuideFollowsItsOwner) {
    auto root = makeRoot(400, 300);
    root->safeArea = {20, 10, 30, 0};
    auto v = child(root, "v");
    auto guide = root->safeAreaLayoutGuide();
    // Repeated calls return the same guide, so constraints made through separate calls refer to
    // one item.
    EXPECT_EQ(guide, root->safeAreaLayoutGuide());
    LayoutConstraint::activateConstraints({
        v->topAnchor().constraintEqualToAnchor(guide->topAnchor()),
        v->bottomAnchor().constraintEqualToAnchor(guide->bottomAnchor()),
        v->leadingAnchor().constraintEqualToAnchor(guide->leadingAnchor()),
        v->trailingAnchor().constraintEqualToAnchor(guide->trailingAnchor()),
    });
    // An anchor taken from the guide reports the guide, not its owner, as the constraint's item.
    // This constraint is never activated, so it does not affect the solve below.
    EXPECT_EQ(guide->topAnchor().constraintEqualToAnchor(v->topAnchor())->firstItem().get(), guide.get());
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {10, 20, 390, 250});
    // New insets (rotation, a status bar) are picked up by the next pass.
    root->safeArea = {0, 0, 0, 0};
    // Unlike a changed intrinsic size, changed insets need no invalidating call: the pass notices
    // the difference by itself and solves again.
    LayoutEngine::updateLayout(*root);
    expectFrame(v, {0, 0, 400, 300});
}

// Two required widths cannot both hold. The one listed first, w100, is kept and w200 is broken, so
// the order of activation shows in the result. Only the clashing constraint is given up, and the
// height of 5 still applies.
TEST(LayoutConstraints, ConflictingRequiredConstraintIsBrokenAndLogged) {
    auto root = makeRoot(400, 300);
    auto v = child(root, "v");
    auto w100 = v->widthAnchor().constraintEqualToConstant(100);
    auto w200 = v->widthAnchor().constraintEqualToConstant(200);
    LayoutConstraint::activateConstraints({w100, w200, v->heightAnchor().constraintEqualToConstant(5)});
    // Capturing starts after activation, so the message has to come from the solve and not from
    // switching the constraints on.
    core::LogCapture log;
    LayoutEngine::updateLayout(*root);
    EXPECT_EQ(v->frame().size.width, 100);
    EXPECT_EQ(v->frame().size.height, 5);
    // The list describes the most recent solve, so it must be read before another layout pass
    // runs.
    EXPECT_EQ(LayoutEngine::lastBrokenConstraints(), std::vector<LayoutConstraintRef>{w200});
    EXPECT_TRUE(log.contains("Unable to simultaneously satisfy constraints"));
}

// Refusal happens on creation and gives null, so a caller never holds a constraint that cannot be
// solved. A position needs a second item to be measured from, a position cannot be equated with a
// size, and a vertical edge cannot be tied to a horizontal one. The general factory applies the
// first rule too.
TEST(LayoutConstraints, MalformedConstraintsAreRefused) {
    auto root = makeRoot();
    auto v = child(root, "v");
    core::LogCapture log;
    EXPECT_EQ(v->topAnchor().constraintEqualToConstant(3), nullptr);
    EXPECT_EQ(v->topAnchor().constraintEqualToAnchor(root->widthAnchor()), nullptr);
    EXPECT_EQ(v->topAnchor().constraintEqualToAnchor(root->leadingAnchor()), nullptr);
    EXPECT_EQ(LayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
                  v, LayoutAttribute::Top, LayoutRelation::Equal, nullptr, LayoutAttribute::NotAnAttribute, 1, 0),
              nullptr);
    auto ok = LayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        v, LayoutAttribute::Width, LayoutRelation::GreaterThanOrEqual, root, LayoutAttribute::Width, 0.5, 3);
    // This has to be an ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->describe(), "v.width >= 0.5*root.width + 3");
}

// --- visual formats

struct FormatCase {
    const char* format;
    gfx::Rect expected;
};

TEST(VisualFormat, TheFormatsLayoutsUse) {
    // Each format is completed by fixed constraints on the other axis (or the missing edge).
    const FormatCase cases[] = {
        {"H:|[v]|", {0, 0, 400, 10}},
        {"V:|-12.500000-[v]|", {0, 12.5, 10, 287.5}},
        {"V:|-(20)-[v(40)]", {0, 20, 10, 40}},
        {"H:[v(30.000000)]|", {370, 0, 30, 10}},
        {"H:|-[v]-|", {20, 0, 360, 10}},
        {"H:|-(>=50)-[v(100@999)]-(margin)-|", {285, 0, 100, 10}},
        {"V:|-(-5)-[v(==margin)]", {0, -5, 10, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // A fresh tree for each case keeps constraints and frames of one format from affecting the
        // next.
        auto root = makeRoot(400, 300);
        auto v = child(root, "v", {0, 0, 10, 10});
        auto cs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(c.format, 0, {{"margin", 15}},
                                                                                         {{"v", v}});
        ASSERT_FALSE(cs.empty());
        LayoutConstraint::activateConstraints(cs);
        LayoutEngine::updateLayout(*root);
        expectFrame(v, c.expected);
    }
}

// The width left for the views is 400 - 10 - 8 - 10 = 372, split equally into 186 each, so b
// starts at 10 + 186 + 8 = 204.
TEST(VisualFormat, ViewsInARowAndEqualWidths) {
    auto root = makeRoot(400, 300);
    auto a = child(root, "a", {0, 0, 10, 10});
    auto b = child(root, "b", {0, 0, 10, 10});
    auto cs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|-10-[a]-8-[b(==a)]-10-|", 0, {},
                                                                                     {{"a", a}, {"b", b}});
    // The four are the leading gap, the gap between the views, the equal widths and the trailing
    // gap. Nothing is added for the other axis.
    EXPECT_EQ(cs.size(), 4u);
    LayoutConstraint::activateConstraints(cs);
    // Views written with no dash between them touch, so b's top is a's bottom at 10. There is no
    // closing bar, so the bottom stays free and the two heights of 10 can hold.
    auto flush = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[a(10)][b(10)]", 0, {}, {{"a", a}, {"b", b}});
    LayoutConstraint::activateConstraints(flush);
    LayoutEngine::updateLayout(*root);
    expectFrame(a, {10, 0, 186, 10});
    expectFrame(b, {204, 10, 186, 10});
}

// A bad format gives an empty list, never the constraints parsed before the error. The formats
// cover names missing from the views or metrics, an unknown axis letter, unclosed brackets, a
// dangling dash, a superview bar with no view, and text left over after a complete view.
TEST(VisualFormat, MalformedFormatsGiveNothing) {
    auto root = makeRoot();
    auto v = child(root, "v");
    auto loose = std::make_shared<Item>("loose");
    const char* bad[] = {"H:|[missing]|", "Q:[v]", "H:[v(", "H:|[v]-", "H:|-(foo)-[v]", "", "H:|", "[v]x", "H:[v(==w)]",
                         "H:[v]-(10-[v]"};
    for (const char* f : bad) {
        // A new capture for each format means that an earlier format's message cannot satisfy the
        // check for this one.
        core::LogCapture log;
        EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(f, 0, {}, {{"v", v}}).empty()) << f;
        EXPECT_TRUE(log.contains("Unable to parse constraint format")) << f;
    }
    core::LogCapture log;
    // The syntax is fine here and the view is known, but loose was never added to a parent, so the
    // bars have no superview to refer to and the result is again empty.
    EXPECT_TRUE(LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[l]|", 0, {}, {{"l", loose}}).empty());
}
