// View controllers: lazy views, containment, presentation, popovers, size transitions, alerts.
#include <cmath>

#include "platform/core/Log.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/ViewController.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;
using Log = std::vector<std::string>;

namespace {

// Records its life: "name:event".
class Recorded : public ui::ViewController {
    OSTREL_CLASS(Recorded, ui::ViewController)
public:
    // The log is borrowed, not owned, so it must outlive the controller. Giving several
    // controllers the same log puts their events into one sequence, which is how the tests check
    // the order between two controllers.
    Recorded(std::string n, Log* l) : name(std::move(n)), log(l) {}
    std::string name;
    Log* log;
    void add(const std::string& e) { log->push_back(name + ":" + e); }
    void viewDidLoad() override { add("didLoad"); }
    void viewWillAppear(bool) override { add("willAppear"); }
    void viewDidAppear(bool) override { add("didAppear"); }
    void viewWillDisappear(bool) override { add("willDisappear"); }
    void viewDidDisappear(bool) override { add("didDisappear"); }
    // The pointer is reduced to "parent" or "nil", so an entry tells arriving from leaving but not
    // which parent was involved.
    void willMoveToParentViewController(ui::ViewController* p) override { add(std::string("willMove:") + (p ? "parent" : "nil")); }
    void didMoveToParentViewController(ui::ViewController* p) override { add(std::string("didMove:") + (p ? "parent" : "nil")); }
    void viewWillTransitionToSize_withTransitionCoordinator(gfx::Size s, ui::TransitionCoordinator& c) override {
        add("transition:" + std::to_string(int(s.width)));
        // Both blocks capture a raw this, so the controller has to stay alive until the transition
        // has completed.
        c.animateAlongsideTransition_completion([this](ui::TransitionCoordinator&) { add("alongside"); },
                                                [this](ui::TransitionCoordinator&) { add("transitionDone"); });
        // The base class is called last, so this controller's own entry and its blocks are in
        // place before the inherited handling runs. The size transition test relies on that order
        // when it expects root's entries ahead of child's.
        ViewController::viewWillTransitionToSize_withTransitionCoordinator(s, c);
    }
};

class ControllerTest : public UITest {
protected:
    // Whatever root logs while it is being installed is cleared here. Each test therefore starts
    // with an empty log and can compare the whole of it, with root already in the window.
    void SetUp() override {
        UITest::SetUp();
        root = core::make<Recorded>("root", &log);
        window->setRootViewController(root);
        log.clear();
    }
    // The window lets go of root while the log still exists, so any callbacks this causes have
    // somewhere to write.
    void TearDown() override {
        window->setRootViewController(nullptr);
        UITest::TearDown();
    }
    // Declared before root so that it is destroyed after it, since root keeps a pointer to it.
    Log log;
    std::shared_ptr<Recorded> root;
};

}  // namespace

// Asking isViewLoaded() must not load the view. Two calls to view() then give the same object and
// a single didLoad.
TEST_F(ControllerTest, ViewIsMadeOnceOnFirstUse) {
    auto vc = core::make<Recorded>("vc", &log);
    EXPECT_FALSE(vc->isViewLoaded());
    auto v = vc->view();
    EXPECT_EQ(vc->view(), v);
    EXPECT_EQ(log, (Log{"vc:didLoad"}));
    EXPECT_EQ(v->nextResponder(), vc) << "the controller is in the responder chain";
    EXPECT_EQ(root->view()->superview(), window);
    EXPECT_EQ(root->view()->frame(), window->bounds());
}

// The work is shared between caller and framework. addChildViewController sends willMove:parent
// and the caller owes didMove; on the way out the caller sends willMove:nil and
// removeFromParentViewController sends didMove:nil. The didLoad between them comes from the first
// child->view() call.
TEST_F(ControllerTest, ChildContainmentCallbacksInOrder) {
    auto child = core::make<Recorded>("child", &log);
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    child->didMoveToParentViewController(root.get());
    EXPECT_EQ(child->parentViewController(), root);
    EXPECT_EQ(root->childViewControllers().size(), 1u);
    child->willMoveToParentViewController(nullptr);
    child->view()->removeFromSuperview();
    child->removeFromParentViewController();
    EXPECT_EQ(log, (Log{"child:willMove:parent", "child:didLoad", "child:didMove:parent", "child:willMove:nil",
                        "child:didMove:nil"}));
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_TRUE(root->childViewControllers().empty());
    // Moving a child to another parent tells it it left the first.
    auto other = core::make<Recorded>("other", &log);
    root->addChildViewController(child);
    log.clear();
    other->addChildViewController(child);
    // There is no didMove:parent at the end because that call belongs to the caller, and this test
    // doesn't make it. The entry from joining root was cleared just before.
    EXPECT_EQ(log, (Log{"child:willMove:nil", "child:didMove:nil", "child:willMove:parent"}));
}

// Follows one animated presentation and its dismissal. The links between the two controllers are
// set at once, while the completions wait for runFor to carry the animation to its end.
TEST_F(ControllerTest, PresentAndDismissWithCompletions) {
    auto modal = core::make<Recorded>("modal", &log);
    int presented = 0, dismissed = 0;
    root->presentViewController_animated_completion(modal, true, [&] { ++presented; });
    EXPECT_EQ(root->presentedViewController(), modal);
    EXPECT_EQ(modal->presentingViewController(), root);
    EXPECT_TRUE(modal->isBeingPresented());
    // The presentation has begun but no time has passed, so its completion can't have run yet.
    EXPECT_EQ(presented, 0);
    // A second presentation while one is up is refused.
    core::LogCapture capture;
    auto second = core::make<Recorded>("second", &log);
    // The refused controller must leave no trace: its completion would fail the test, and the
    // exact log compared below has no "second:" entry, so its view was never loaded either.
    root->presentViewController_animated_completion(second, false, [&] { ADD_FAILURE() << "refused: no completion"; });
    EXPECT_TRUE(capture.contains("already presenting"));
    runFor(0.35);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(modal->view()->frame(), window->bounds());
    // The arriving controller is told before the leaving one, both at the start and at the end.
    // Root disappears because this presentation covers it; the OverFullScreen test shows the other
    // case.
    EXPECT_EQ(log, (Log{"modal:didLoad", "modal:willAppear", "root:willDisappear", "modal:didAppear", "root:didDisappear"}));
    log.clear();
    // The presented controller asks its presenter.
    modal->dismissViewControllerAnimated_completion(true, [&] { ++dismissed; });
    // The second request neither restarts the dismissal nor adds its completion: dismissed ends at
    // 1, not 2.
    modal->dismissViewControllerAnimated_completion(true, [&] { ++dismissed; });  // already going
    runFor(0.35);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(modal->view()->superview(), nullptr);
    EXPECT_EQ(log, (Log{"modal:willDisappear", "root:willAppear", "modal:didDisappear", "root:didAppear"}));
    // A further second gives a late or repeated completion the chance to show up in the counts.
    runFor(1);
    EXPECT_EQ(presented, 1);
    EXPECT_EQ(dismissed, 1);
}

// A controller presented while the one up is on its way out waits for that dismissal to
// complete, then comes up (with its completion); it does not go with the leaving one.
TEST_F(ControllerTest, APresentationDuringADismissalFollowsIt) {
    auto leaving = core::make<Recorded>("leaving", &log);
    // Shown without animation and given 0.1 s to settle, so that the dismissal below is the only
    // transition under way when next is presented.
    root->presentViewController_animated_completion(leaving, false, nullptr);
    runFor(0.1);
    int dismissed = 0, shown = 0;
    leaving->dismissViewControllerAnimated_completion(true, [&] { ++dismissed; });
    auto next = core::make<Recorded>("next", &log);
    core::LogCapture capture;
    root->presentViewController_animated_completion(next, true, [&] { ++shown; });
    EXPECT_FALSE(capture.contains("already presenting")) << "it waits rather than being refused";
    EXPECT_EQ(root->presentedViewController(), leaving) << "not before the leaving one has gone";
    EXPECT_EQ(next->presentingViewController(), nullptr);
    // The first 0.35 s covers the dismissal, and only then does next become the presented
    // controller. Its own animation needs the second 0.35 s, which is why shown is checked after
    // that one.
    runFor(0.35);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), next);
    EXPECT_EQ(next->presentingViewController(), root);
    runFor(0.35);
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(next->view()->superview());
    EXPECT_EQ(next->view()->frame(), window->bounds());
    EXPECT_EQ(leaving->view()->superview(), nullptr);
}

TEST_F(ControllerTest, OverStylesKeepThePresenterAndSheetsUseThePreferredSize) {
    auto over = core::make<Recorded>("over", &log);
    over->setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
    root->presentViewController_animated_completion(over, false, nullptr);
    runFor(0.05);
    // An over style leaves the presenter visible beneath, so root must not be told that it
    // disappears.
    EXPECT_EQ(std::count(log.begin(), log.end(), "root:willDisappear"), 0);
    // A stack is dismissed from the bottom.
    auto sheet = core::make<Recorded>("sheet", &log);
    sheet->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    sheet->setPreferredContentSize({400, 300});
    over->presentViewController_animated_completion(sheet, false, nullptr);
    runFor(0.05);
    Rect wb = window->bounds();
    // The preferred 400 by 300 is centred in the window: half the width, 200, and half the height,
    // 150, are taken from the midpoint.
    EXPECT_EQ(sheet->view()->frame(), Rect(wb.midX() - 200, wb.midY() - 150, 400, 300));
    bool done = false;
    // Root presented only over, and over presented sheet. Dismissing from root has to take down
    // both, and over's own link to sheet must be cleared as well.
    root->dismissViewControllerAnimated_completion(false, [&] { done = true; });
    runFor(0.05);
    EXPECT_TRUE(done);
    EXPECT_EQ(sheet->view()->superview(), nullptr);
    EXPECT_EQ(over->view()->superview(), nullptr);
    EXPECT_EQ(over->presentedViewController(), nullptr);
}

namespace {
// Counts the questions and the dismissals separately, so a refused tap shows as asked going up
// while dismissed stays put.
struct PopoverWatch : ui::PopoverPresentationControllerDelegate {
    int asked = 0, dismissed = 0;
    bool allow = true;
    // The question is counted before it is answered, so refusals are included in asked.
    std::optional<bool> popoverPresentationControllerShouldDismissPopover(ui::PopoverPresentationController&) override {
        ++asked;
        return allow;
    }
    void popoverPresentationControllerDidDismissPopover(ui::PopoverPresentationController&) override { ++dismissed; }
};
}  // namespace

TEST_F(ControllerTest, PopoverAnchoredToAViewAndDismissedByAnOutsideTap) {
    // Root's view fills the window, so the anchor's frame can be read as window coordinates, the
    // same ones the touches below use.
    auto anchor = ui::View::withFrame(Rect(100, 100, 40, 40));
    root->view()->addSubview(anchor);
    auto pop = core::make<Recorded>("pop", &log);
    pop->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    pop->setPreferredContentSize({200, 150});
    auto ppc = pop->popoverPresentationController();
    ASSERT_NE(ppc, nullptr);
    ppc->setSourceView(anchor);
    ppc->setSourceRect(Rect(0, 0, 40, 40));
    auto watch = std::make_shared<PopoverWatch>();
    ppc->setDelegate(watch);
    root->presentViewController_animated_completion(pop, false, nullptr);
    runFor(0.05);
    // Below the anchor (arrow up), centred on it as far as the margins allow.
    EXPECT_EQ(pop->view()->frame(), Rect(20, 153, 200, 150));
    EXPECT_EQ(ppc->arrowDirection(), ui::PopoverArrowDirectionUp);
    // A tap inside the popover does not dismiss it.
    backend->touchDown(1, {100, 200});
    backend->touchUp(1, {100, 200});
    EXPECT_EQ(watch->asked, 0);
    // Outside: asked; refused the first time, then dismissed and told once.
    watch->allow = false;
    backend->touchDown(2, {600, 600});
    backend->touchUp(2, {600, 600});
    // Long enough for a dismissal to have finished, so finding pop still presented shows that the
    // refusal was honoured.
    runFor(0.4);
    EXPECT_EQ(watch->asked, 1);
    EXPECT_EQ(root->presentedViewController(), pop);
    watch->allow = true;
    backend->touchDown(3, {600, 600});
    backend->touchUp(3, {600, 600});
    runFor(0.4);
    EXPECT_EQ(watch->dismissed, 1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // Near the bottom edge it goes above.
    anchor->setFrame(Rect(100, window->bounds().size.height - 60, 40, 40));
    // This one is never presented; it is made only to work out a frame. No source rect is set, and
    // the position is still measured from the anchor view's own edge.
    auto ppc2 = core::make<ui::PopoverPresentationController>(pop.get());
    ppc2->setSourceView(anchor);
    // The direction is read after this call, because the side is chosen while the frame is being
    // placed.
    Rect f = ppc2->frameForContentSize_inContainer({200, 150}, *window);
    EXPECT_EQ(ppc2->arrowDirection(), ui::PopoverArrowDirectionDown);
    // The same 13-point gap as below the anchor, now between the popover's bottom edge and the
    // anchor's top.
    EXPECT_EQ(f.maxY(), anchor->frame().minY() - 13);
}

TEST_F(ControllerTest, SizeTransitionRunsAlongsideAnimationsAndCompletions) {
    auto child = core::make<Recorded>("child", &log);
    // Only containment is set up; the child's view is never added to root's. The transition must
    // therefore reach it through the list of child controllers, not through the view tree.
    root->addChildViewController(child);
    child->didMoveToParentViewController(root.get());
    log.clear();
    Rect old = window->bounds();
    // Width and height are swapped, as when a device is turned.
    gfx::Size turned(old.size.height, old.size.width);
    ui::ViewController::transitionWindowToSize(*window, turned, 0.4);
    std::string w = std::to_string(int(turned.width));
    // The alongside blocks have already run when the call returns, before any time passes. Parents
    // come before children in both rounds.
    EXPECT_EQ(log, (Log{"root:transition:" + w, "child:transition:" + w, "root:alongside", "child:alongside"}));
    // The new size is in place at once, even though the 0.4 s animation has yet to play.
    EXPECT_EQ(root->view()->bounds().size, turned);
    runFor(0.45);
    // Completions wait for the animation to end. The child's comes last, and root's must have run
    // exactly once.
    EXPECT_EQ(log.back(), "child:transitionDone");
    EXPECT_EQ(std::count(log.begin(), log.end(), "root:transitionDone"), 1);
}

TEST_F(ControllerTest, AlertActionFiresItsHandlerOnce) {
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle("Delete?", "It cannot be undone.",
                                                                                      ui::AlertControllerStyle::Alert);
    int deleted = 0, cancelled = 0;
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler("Cancel", ui::AlertActionStyle::Cancel,
                                                                    [&](ui::AlertAction&) { ++cancelled; }));
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler("Delete", ui::AlertActionStyle::Destructive,
                                                                    [&](ui::AlertAction&) { ++deleted; }));
    core::LogCapture capture;
    // A second cancel action is logged and dropped rather than replacing the first, so two actions
    // remain and index 1 is still Delete.
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler("Cancel again", ui::AlertActionStyle::Cancel, nullptr));
    EXPECT_TRUE(capture.contains("only one cancel action"));
    EXPECT_EQ(alert->actions().size(), 2u);
    std::string typed;
    alert->addTextFieldWithConfigurationHandler([](ui::TextField& f) { f.setPlaceholder("Name"); });
    root->presentViewController_animated_completion(alert, true, nullptr);
    runFor(0.35);
    ASSERT_EQ(alert->textFields().size(), 1u);
    // Nothing taps the field: presenting the alert is enough to start editing, so the text
    // delivered next goes to it.
    EXPECT_TRUE(alert->textFields()[0]->isEditing()) << "the first field takes the keyboard";
    ui::TextInput::deliverText("Ada");
    EXPECT_EQ(alert->textFields()[0]->text(), "Ada");

    // The action holds its button weakly, so it has to be locked and checked before use.
    auto button = alert->actions()[1]->button.lock();
    ASSERT_NE(button, nullptr);
    // Converting to a null view gives window coordinates, which is what the backend's touches
    // expect.
    Rect r = button->convertRect_toView(button->bounds(), nullptr);
    backend->touchDown(1, r.center());
    backend->touchUp(1, r.center());
    backend->touchDown(2, r.center());  // a second tap while it goes
    backend->touchUp(2, r.center());
    // The tap only starts the dismissal. The handler waits for its end, so code in a handler can
    // present something new without meeting the alert still on screen.
    EXPECT_EQ(deleted, 0) << "the handler runs once the alert is gone";
    runFor(0.35);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The keyboard has to be given up along with the alert, or later text would still go to a
    // field nobody can see.
    EXPECT_FALSE(alert->textFields()[0]->isEditing());
    runFor(1);
    EXPECT_EQ(deleted, 1);
}

// On a phone's 375-point screen an alert's panel is centred on whole points (not at 52.5),
// a sheet's sits 8 points above the bottom, and both stay so once the screen has turned.
TEST_F(ControllerTest, AlertPanelsSitOnWholePointsAndFollowTheTurn) {
    // The profile has to be set first, because the window takes its frame from the screen bounds
    // read on the next line.
    ui::setDeviceProfile(ui::DeviceProfile::phone());
    window->setFrame(ui::Screen::mainScreen().bounds());
    for (auto style : {ui::AlertControllerStyle::Alert, ui::AlertControllerStyle::ActionSheet}) {
        const bool sheet = style == ui::AlertControllerStyle::ActionSheet;
        SCOPED_TRACE(sheet ? "sheet" : "alert");
        auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle("Ostrel", "Please wait", style);
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler("Cancel", ui::AlertActionStyle::Cancel, nullptr));
        root->presentViewController_animated_completion(alert, false, nullptr);
        runFor(0.35);
        ASSERT_FALSE(alert->view()->subviews().empty());
        // The panel is taken to be the first subview. It is fetched once and reused for both
        // sizes, so the test follows the same panel through the turn.
        const ui::ViewRef panel = alert->view()->subviews().front();
        for (const gfx::Size screen : {gfx::Size(375, 812), gfx::Size(812, 375)}) {
            SCOPED_TRACE(gfx::describe(screen));
            // The turn is imitated by resizing the alert's view directly. The explicit layout is
            // needed because the panel's frame is read straight afterwards.
            alert->view()->setFrame(Rect(gfx::Point(), screen));
            alert->view()->layoutIfNeeded();
            const Rect f = panel->frame();
            EXPECT_EQ(f.origin.x, std::round(f.origin.x)) << f.describe();
            EXPECT_EQ(f.origin.y, std::round(f.origin.y)) << f.describe();
            // Whole-point placement may shift the centre by up to half a point. A left edge of
            // 52.5 on a 375-point screen means a panel 270 wide; at 53 its middle is 188 against
            // 187.5, just within the tolerance.
            EXPECT_NEAR(f.midX(), screen.width / 2, 0.5);
            if (sheet) {
                EXPECT_NEAR(f.maxY(), screen.height - 8, 0.5);
            } else {
                EXPECT_NEAR(f.midY(), screen.height / 2, 0.5);
            }
        }
        // The alert has to be gone before the next style is presented, since root accepts only one
        // presented controller at a time.
        alert->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(0.35);
    }
}

TEST_F(ControllerTest, ActionSheetPopoverOutsideTapIsItsCancel) {
    auto anchor = ui::View::withFrame(Rect(300, 300, 50, 50));
    root->view()->addSubview(anchor);
    auto sheet = ui::AlertController::alertControllerWithTitle_message_preferredStyle("", "", ui::AlertControllerStyle::ActionSheet);
    int cancelled = 0, chosen = 0;
    sheet->addAction(ui::AlertAction::actionWithTitle_style_handler("Photo", ui::AlertActionStyle::Default,
                                                                    [&](ui::AlertAction&) { ++chosen; }));
    sheet->addAction(ui::AlertAction::actionWithTitle_style_handler("Cancel", ui::AlertActionStyle::Cancel,
                                                                    [&](ui::AlertAction&) { ++cancelled; }));
    // The source view is set before presenting, as the popover needs an anchor to be placed
    // against.
    sheet->popoverPresentationController()->setSourceView(anchor);
    root->presentViewController_animated_completion(sheet, false, nullptr);
    runFor(0.05);
    // The style was never set by the test: presented here, an action sheet turns into a popover by
    // itself.
    EXPECT_EQ(sheet->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    backend->touchDown(1, {5, 5});
    backend->touchUp(1, {5, 5});
    runFor(0.4);
    // The outside tap counts as choosing Cancel, so its handler runs although its button was never
    // touched. Photo's handler must stay silent.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

namespace {
// Logs only the first and last step of a change of page, enough to show that the arriving page is
// told before the leaving one is gone.
class Page : public ui::ViewController {
    OSTREL_CLASS(Page, ui::ViewController)
public:
    Page(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    void viewWillAppear(bool) override { log->push_back(name + " appears"); }
    void viewDidDisappear(bool) override { log->push_back(name + " gone"); }
};
}  // namespace

// Runs on the plain UITest fixture, so it installs its own root controller and removes it at the
// end.
TEST_F(UITest, NavigationControllerPushesAndPops) {
    std::vector<std::string> log;
    auto first = core::make<Page>("first", &log);
    auto nav = ui::NavigationController::withRootViewController(first);
    window->setRootViewController(nav);
    EXPECT_EQ(first->navigationController(), nav.get());
    EXPECT_EQ(first->view()->superview(), nav->view());
    auto second = core::make<Page>("second", &log);
    nav->pushViewController_animated(second, true);
    EXPECT_EQ(nav->topViewController(), second);
    runFor(0.4);
    EXPECT_EQ(second->view()->frame(), nav->view()->bounds());
    // The covered page leaves the view tree but stays on the stack, which is why the pop below can
    // bring it back.
    EXPECT_EQ(first->view()->superview(), nullptr);
    auto popped = nav->popViewControllerAnimated(false);
    runFor(0.05);
    EXPECT_EQ(popped, second);
    EXPECT_EQ(nav->topViewController(), first);
    // With one page left a pop does nothing and returns null, so the stack never becomes empty.
    EXPECT_EQ(nav->popViewControllerAnimated(false), nullptr) << "the root stays";
    EXPECT_EQ(log, (std::vector<std::string>{"first appears", "second appears", "first gone", "first appears", "second gone"}));
    // Done while the local log still exists, since the pages keep a pointer to it and may write to
    // it as they leave.
    window->setRootViewController(nullptr);
}
