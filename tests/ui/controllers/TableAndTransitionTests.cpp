// Table views (lazy reloads, only visible rows made, reuse), the navigation bar and custom
// presentation transitions (the animator's views, completion, cancellation).

#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;

namespace {

// Runs a table, a navigation controller and a custom modal transition in a test window and checks
// the views they leave behind. The row source gives the table rows of alternating height, from
// which the tests work out which rows must be on screen. The sliding animator is both the
// transition's delegate and its animator, and a flag on it decides whether the next transition
// completes or is cancelled. Where a check stands relative to layoutIfNeeded and runFor matters,
// because lazy loading and running animations show only between those calls.
class Rows : public ui::TableViewDataSource, public ui::TableViewDelegate {
public:
    long count = 0;
    int made = 0, asked = 0;
    long numberOfSectionsInTableView(ui::TableView&) override { return 1; }
    long tableView_numberOfRowsInSection(ui::TableView&, long) override {
        ++asked;
        return count;
    }
    std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) override {
        // Uneven heights make a wrong row offset visible: rows 0 and 1 take 150 points together,
        // so an even row n starts at n / 2 * 150.
        return ip.row() % 2 ? 50.0 : 100.0;
    }
    ui::TableViewCellRef tableView_cellForRowAtIndexPath(ui::TableView& t, const ui::IndexPath& ip) override {
        auto cell = t.dequeueReusableCellWithIdentifier_forIndexPath("row", ip);
        // The tag ties the cell to its row, so a reused cell that was not filled again would still
        // carry its old row's number.
        cell->setTag(ip.row() + 1);
        ++made;
        return cell;
    }
};

TEST_F(UITest, TableViewMakesVisibleRowsAndReusesCells) {
    auto table = ui::TableView::withFrame_style(Rect(0, 0, 300, 400), ui::TableViewStyle::Plain);
    // Counts runs of the factory below, that is, cells newly created, not registrations.
    int registered = 0;
    table->registerClass_forCellReuseIdentifier(
        [&] {
            ++registered;
            return core::make<ui::TableViewCell>();
        },
        "row");
    auto rows = std::make_shared<Rows>();
    rows->count = 20;
    table->setDataSource(rows);
    table->setTableDelegate(rows);
    window->addSubview(table);
    // Nothing is asked until the layout.
    EXPECT_EQ(rows->asked, 0);
    window->layoutIfNeeded();
    EXPECT_GT(rows->asked, 0);
    // Rows of 100, 50, 100, 50 ...: 0 to 4 fill the first 400 points.
    EXPECT_EQ(table->contentSize().height, 10 * 150);
    // Rows 0 to 2 take 100 + 50 + 100, so row 3 starts at 250. Row 4 then covers 300 to 400, and
    // row 5 starts exactly on the bottom edge, which does not count as visible.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 3}), Rect(0, 250, 300, 50));
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 4})->frame(), Rect(0, 300, 300, 100));
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 5}));
    // Scrolled to the end: the cells that left are reused, no new ones are made.
    const int madeBefore = registered;
    // Seven pairs of 150 end at 1050, so row 14 is at the top; row 18 covers 1350 to 1450 and
    // meets the bottom edge. The cells are expected to be in place with no layout call in between.
    table->setContentOffset({0, 1050});  // rows 14 to 18
    EXPECT_EQ(table->visibleCells().size(), 5u);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 18})->tag(), 19);
    EXPECT_FALSE(table->cellForRowAtIndexPath({0, 0}));
    EXPECT_EQ(registered, madeBefore);
    // A reload with fewer rows drops the cells of the rows that went.
    rows->count = 2;
    // The model must change before the reload, since the table asks for the counts again. The
    // offset goes back to 0 because two rows are just 150 points high, and the layout then makes
    // the cells.
    table->reloadData();
    table->setContentOffset({0, 0});
    window->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->visibleCells().size(), 2u);
}

TEST_F(UITest, NavigationBarShowsTheTopItemAndInsetsItsScrollView) {
    auto root = core::make<ui::TableViewController>();
    auto target = core::make<core::Object>();
    int cancels = 0;
    // The method is looked up by name, so this string must match the action given to the bar
    // button item. The sender it receives is the item, not the button view that shows it.
    target->setInstanceMethod("cancel:", [&](const core::Value& v) {
        EXPECT_TRUE(v.objectAs<ui::BarButtonItem>());
        ++cancels;
        return core::Value();
    });
    root->navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withBarButtonSystemItem_target_action(ui::BarButtonSystemItem::Cancel, target, "cancel:"));
    root->setTitle("Album");
    auto nav = ui::NavigationController::withRootViewController(root);
    window->setRootViewController(nav);
    window->layoutIfNeeded();
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), "Album");
    ASSERT_EQ(bar->leftButtons().size(), 1u);
    // No title was set on the item; the text comes from the system item kind.
    EXPECT_EQ(bar->leftButtons()[0]->currentTitle(), std::optional<std::string>("Cancel"));
    // The table fills the controller and starts below the bar.
    EXPECT_EQ(root->view()->frame(), nav->view()->bounds());
    EXPECT_EQ(root->tableView()->contentInset().top, bar->frame().maxY());
    // The negative offset puts the first row under the bar's lower edge. With a bar ending at 60,
    // an offset of -60 draws content position 0 at 60.
    EXPECT_EQ(root->tableView()->contentOffset().y, -bar->frame().maxY());
    bar->leftButtons()[0]->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(cancels, 1);
    // Hidden: no inset.
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(root->tableView()->contentInset().top, 0);
}

// Slides the presented view in from the left (and out again); completes as it is told.
class Slide : public ui::ViewControllerTransitioningDelegate, public ui::ViewControllerAnimatedTransitioning {
public:
    // Read when a transition's animation starts, so it has to be set before the present or dismiss
    // call; a later change does not touch a transition already running.
    bool cancel = false;
    int presents = 0, dismissals = 0;
    // Lets the delegate methods hand out this same object as the animator. The test points it at
    // its own owner, which forms a reference cycle that has to be broken by a reset.
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> self;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForPresentedController_presentingController_sourceController(
        ui::ViewController&, ui::ViewController&, ui::ViewController&) override {
        ++presents;
        return self;
    }
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForDismissedController(ui::ViewController&) override {
        ++dismissals;
        return self;
    }
    double transitionDuration(ui::ViewControllerContextTransitioning&) override { return 0.2; }
    void animateTransition(ui::ViewControllerContextTransitioning& ctx) override {
        auto container = ctx.containerView();
        auto to = ctx.viewForKey(ui::TransitionContextToViewControllerKey);
        auto from = ctx.viewForKey(ui::TransitionContextFromViewControllerKey);
        // The direction is not passed in. When presenting, the controller being left already names
        // the one being entered as its presented controller; when dismissing it does not.
        const bool presenting = ctx.viewControllerForKey(ui::TransitionContextFromViewControllerKey)->presentedViewController() ==
                                ctx.viewControllerForKey(ui::TransitionContextToViewControllerKey);
        // The presented controller's view moves in both directions; the presenter's view is left
        // alone.
        auto moving = presenting ? to : from;
        if (presenting) {
            // The start frame is set outside any animation, so that only the slide itself is
            // animated. In a container 320 wide the view starts at x -320 and ends at 0.
            ui::View::performWithoutAnimation([&] { moving->setFrame(container->bounds().offsetBy(-container->bounds().size.width, 0)); });
            container->addSubview(moving);
        }
        // The completion runs after this method has returned, so it keeps a pointer to the
        // context, which must live until completeTransition is called.
        auto* c = &ctx;
        const bool cancelled = cancel;
        ui::View::animateWithDuration_animations_completion(
            0.2,
            [&] { moving->setFrame(presenting ? container->bounds() : container->bounds().offsetBy(-container->bounds().size.width, 0)); },
            [c, moving, presenting, cancelled](bool) {
                // The context is told of the cancellation before the transition is completed with
                // false.
                if (cancelled) c->cancelInteractiveTransition();
                // The view leaves the hierarchy in the two cases that end with nothing presented:
                // a dismissal that completed and a presentation that was cancelled. In the other
                // two it stays where it is.
                if (!presenting && !cancelled) moving->removeFromSuperview();
                if (presenting && cancelled) moving->removeFromSuperview();
                c->completeTransition(!cancelled);
            });
    }
};

TEST_F(UITest, CustomTransitionsRunTheAnimatorAndHonourCancellation) {
    auto root = core::make<ui::ViewController>();
    window->setRootViewController(root);
    auto slide = std::make_shared<Slide>();
    slide->self = slide;
    auto presented = core::make<ui::ViewController>();
    presented->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
    presented->setTransitioningDelegate(slide);
    int completions = 0;
    root->presentViewController_animated_completion(presented, true, [&] { ++completions; });
    EXPECT_EQ(slide->presents, 1);
    // Half of the 0.2 second slide, so the transition is still running; the next step brings the
    // total to 0.3 and past its end.
    runFor(0.1);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(presented->isBeingPresented());
    runFor(0.2);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(presented->isBeingPresented());
    EXPECT_EQ(presented->view()->frame(), window->bounds());
    EXPECT_EQ(root->view()->superview(), window);  // the presenter stays
    // A cancelled dismissal leaves it presented.
    slide->cancel = true;
    root->dismissViewControllerAnimated_completion(true, [&] { ++completions; });
    runFor(0.3);
    // The count stays at 1: the completion given to a cancelled dismissal is not run.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(root->presentedViewController(), presented);
    EXPECT_EQ(presented->view()->superview(), window);
    // A completed one removes it and runs the completion once.
    slide->cancel = false;
    root->dismissViewControllerAnimated_completion(true, [&] { ++completions; });
    runFor(0.3);
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(presented->presentingViewController());
    EXPECT_FALSE(presented->view()->superview());
    // A cancelled presentation leaves nothing presented.
    slide->cancel = true;
    // Presents the controller that was just dismissed, so this also needs the completed dismissal
    // to have left it free to be presented again.
    root->presentViewController_animated_completion(presented, true, [&] { ++completions; });
    runFor(0.3);
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(presented->view()->superview());
    // Breaks the cycle made at the start; otherwise the animator would keep itself alive after the
    // test.
    slide->self.reset();
}

}  // namespace
