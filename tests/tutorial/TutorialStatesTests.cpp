// The tutorial's controller and states over a fake editor, on the manual clock: caption
// timing, the retry timer, the hint loop, distances carried over, the zoom and move judges,
// the skip button, and nothing of the tutorial running after its end.
#include <cmath>

#include "tests/tutorial/TutorialFakes.h"
#include "editor/model/OstrelColorModel.h"
#include "tutorial/VectorAnimationView.h"

namespace tutorialtest {
namespace {

// The save is the gate: viewDidAppear() asks for it and the machine waits in "initial", in mode 1,
// until the completion runs and brings "welcome".
TEST_F(ControllerTest, StartsOnceTheNewDrawingIsReadyAndWelcomesTheUser) {
    controller->viewDidAppear(false);
    EXPECT_EQ(editor->saves, 1);
    EXPECT_EQ(editor->mode, 1);
    EXPECT_EQ(currentKey(), "initial");
    EXPECT_TRUE(OstrelHelp::isDisabled());
    EXPECT_TRUE(OstrelOnboardingView::isDisabled());
    ASSERT_TRUE(editor->pendingSave);
    editor->pendingSave();
    EXPECT_EQ(currentKey(), "welcome");
    EXPECT_FALSE(editor->allowSaveToPhoto);
    // The welcome animation plays once, then the first drawing step comes.
    EXPECT_TRUE(runUntilState("drawSmile", 3));
    runFor(1);
    auto smile = std::dynamic_pointer_cast<TutorialStateShowText>(controller->machine()->state());
    ASSERT_TRUE(smile && smile->textLabel);
    EXPECT_FALSE(smile->textLabel->isHidden()) << "its caption shows";
    EXPECT_FALSE(controller->imageDrawing->isHidden()) << "the smile guide shows";
    EXPECT_EQ(editor->mode, 5);
    // A second appearance starts nothing again.
    controller->viewDidAppear(false);
    EXPECT_EQ(editor->saves, 1);
}

TEST_F(ControllerTest, TwoCaptionsOfTwoSecondsSendActionNextAfterFourSeconds) {
    ActionLog log;
    auto pick = enter<TutorialStatePickColor>("pickYellow");
    ASSERT_TRUE(pick);
    // The captions are timed from the entry, not from the moment the bubble has come in. The
    // checks fall at 0.5, 1.9, 2.1 and 4.1 s, on either side of the change at 2 s and just past
    // the end at 4 s.
    const double t0 = now();
    ASSERT_TRUE(pick->textLabel);
    EXPECT_EQ(pick->textLabel->text(), "Now change color !");
    EXPECT_TRUE(pick->textLabel->isHidden()) << "hidden while the bubble comes in";
    runFor(0.5);
    EXPECT_FALSE(pick->textLabel->isHidden()) << "shown once the bubble has come in";
    EXPECT_GT(pick->textLabel->bounds().size.width, 100);
    EXPECT_GT(pick->textLabel->bounds().size.height, 40);
    EXPECT_EQ(editor->mode, 2) << "ready to interact";
    runFor(1.4);
    EXPECT_EQ(pick->textLabel->text(), "Now change color !");
    runFor(0.2);
    EXPECT_EQ(pick->textLabel->text(), "Pick Yellow.");
    EXPECT_NEAR(controller->skipButton->alpha(), 0, 1e-9);
    runFor(2.0);
    auto next = log.timesOf("ActionNext");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(next[0] - t0, 4.0, 0.02);
    // The first ActionNext shows the skip button (the script has no ActionNext from here).
    runFor(0.3);
    EXPECT_NEAR(controller->skipButton->alpha(), 1, 1e-9);
    EXPECT_EQ(currentKey(), "pickYellow");
}

TEST_F(ControllerTest, RetryFiresOnceInTheLifeOfTheState) {
    ActionLog log;
    enter("pickYellow");
    // The wait is about 7 s from the entry. The two captions have run out by then, at 4 s, and
    // their ActionNext neither leaves this state nor stops the retry.
    const double t0 = now();
    EXPECT_TRUE(runUntilState("pickYellowTimeOut", 8));
    auto timeouts = log.timesOf("ActionTimeOut");
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_GT(timeouts[0] - t0, 7.0);
    EXPECT_LT(timeouts[0] - t0, 7.1);
    // Entered again later: no second time-out.
    enter("pickYellow");
    // Nine seconds outlast the 7 s wait, so a retry armed again would show as a second entry in
    // the log. The used-up retry is remembered across entries, not per visit.
    runFor(9);
    EXPECT_EQ(log.timesOf("ActionTimeOut").size(), 1u);
    EXPECT_EQ(currentKey(), "pickYellow");
}

TEST_F(ControllerTest, HintLoopsWithOneSecondPausesUntilTheStateIsLeft) {
    auto zoom = enter<TutorialStateShowTextAndPlayAnimation>("ZoomINfail");
    ASSERT_TRUE(zoom);
    runFor(0.5);  // the bubble's in animation, then the hint
    ASSERT_TRUE(zoom->animationView);
    ASSERT_TRUE(zoom->animationView->isLoaded());
    EXPECT_EQ(zoom->hintPlays(), 1);
    const double length = double(zoom->animationView->totalFrame()) / zoom->animationView->frameRate();
    // The first play starts at some s within the first 0.5 s, so the second is due at s + length +
    // 1. This run stops at length + 1, still before it; the next 0.6 s reach length + 1.6, past
    // its latest time of length + 1.5.
    runFor(length + 0.5);
    EXPECT_EQ(zoom->hintPlays(), 1) << "a one-second pause between plays";
    runFor(0.6);
    EXPECT_EQ(zoom->hintPlays(), 2);
    auto view = zoom->animationView;
    // Leaving ends the loop: hidden, then gone.
    controller->viewDidRecognizeZoomGestureWithScale(1.5);  // ZoomINfail -> ZoomINfail
    // A zoom of 1.5 fails again, and a move from a state to itself still counts as leaving it.
    // Hiding happens within the call, the removal only as time runs.
    EXPECT_TRUE(view->isHidden());
    runFor(0.7);
    EXPECT_EQ(view->superview(), nullptr);
}

TEST_F(ControllerTest, ZoomAndMoveJudgesAtTheirEdges) {
    // Both limits are inclusive: exactly 2.0 passes the zoom in and exactly 1.0 the zoom out,
    // while 1.99 and 1.01 fall just on the failing side.
    struct Case {
        const char* state;
        float scale;
        const char* next;
    } cases[] = {
        {"ZoomIn", 2.0f, "zoomInYes"},   {"ZoomIn", 1.99f, "ZoomINfail"}, {"ZoomINfail", 2.05f, "zoomInYes"},
        {"ZoomOut", 1.0f, "zoomOutYes"}, {"ZoomOut", 1.01f, "zoomOutfail"},
    };
    for (const auto& c : cases) {
        enter(c.state);
        controller->viewDidRecognizeZoomGestureWithScale(c.scale);
        EXPECT_TRUE(runUntilState(c.next, 1)) << c.state << " " << c.scale;
    }
    // Targets by orientation, in the zoom state and elsewhere.
    enter("ZoomIn");
    EXPECT_EQ(controller->zoomTarget(), gfx::Point(0.3, 0.45));
    // A quarter turn takes (0.3, 0.45) to (0.45, 0.7), which agrees with (x, y) becoming (y, 1 -
    // x). An angle of 1.0 is no quarter turn and gives zero, as does asking for the target of the
    // other gesture.
    controller->orientation = M_PI / 2;
    EXPECT_EQ(controller->zoomTarget(), gfx::Point(0.45, 0.7));
    controller->orientation = 1.0;
    EXPECT_EQ(controller->zoomTarget(), gfx::Point(0, 0));
    controller->orientation = 0;
    EXPECT_EQ(controller->moveTarget(), gfx::Point(0, 0));
    enter("dragToLeft");
    EXPECT_EQ(controller->moveTarget(), gfx::Point(0.6, 0.45));
    EXPECT_EQ(controller->zoomTarget(), gfx::Point(0, 0));
}

TEST_F(ControllerTest, StrokeDistancesCountDownAndCarryOverBetweenCounters) {
    auto smile = enter<TutorialStateShowTextAndPlayRecord>("drawSmile");
    ASSERT_TRUE(smile);
    EXPECT_EQ(smile->distanceToDo, 750);
    controller->viewDidDrawWithStrokeDistance(500);
    EXPECT_TRUE(runUntilState("drawMoreSmile", 1));
    auto more = std::dynamic_pointer_cast<TutorialStateShowDistanceCounter>(controller->machine()->state());
    EXPECT_DOUBLE_EQ(more->distanceToDo, 250) << "carried over, not the scripted 1500";
    // Outside a counter, and while a recording plays, strokes count for nothing.
    controller->isPlayingMovie = true;
    controller->viewDidDrawWithStrokeDistance(1000);
    EXPECT_DOUBLE_EQ(more->distanceToDo, 250);
    controller->isPlayingMovie = false;
    controller->viewDidDrawWithStrokeDistance(300);
    EXPECT_TRUE(runUntilState("drawSmileYes", 1));
    controller->viewDidDrawWithStrokeDistance(300);
    // Read with no time run: a transition begun by the stroke would leave the key empty.
    EXPECT_EQ(currentKey(), "drawSmileYes");
}

TEST_F(ControllerTest, AStrokeEndingBetweenTwoStatesIsNotCounted) {
    enter("drawSmile");
    controller->viewDidDrawWithStrokeDistance(500);  // -> drawMoreSmile after the out animation
    EXPECT_EQ(currentKey(), "");
    // No state is current while the exit delay runs, so nothing takes this stroke. Counted, its
    // 300 would have used up the 250 to carry over.
    controller->viewDidDrawWithStrokeDistance(300);
    EXPECT_TRUE(runUntilState("drawMoreSmile", 1));
    auto more = std::dynamic_pointer_cast<TutorialStateShowDistanceCounter>(controller->machine()->state());
    EXPECT_DOUBLE_EQ(more->distanceToDo, 250);
}

TEST_F(ControllerTest, ATouchOnTheInvisibleSkipButtonEndsTheTutorialAndIsNotDrawn) {
    ASSERT_NEAR(controller->skipButton->alpha(), 0, 1e-9);
    enter("drawSmile");
    editor->mode = 5;
    const gfx::Rect f = controller->skipButton->frame();
    auto parent = controller->skipButton->superview();
    auto touchAt = [&](gfx::Point inParent) {
        auto t = core::make<ui::Touch>();
        ui::Touch::Input in;
        in.location = parent->convertPoint_toView(inParent, nullptr);
        t->update(in);
        t->setWindow(window);
        return t;
    };
    auto elsewhere = touchAt(gfx::Point(f.origin.x - 50, f.origin.y + 200));
    auto onSkip = touchAt(gfx::Point(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2));
    EXPECT_TRUE(controller->shouldReceiveTouch(*elsewhere));
    editor->mode = 1;
    EXPECT_FALSE(controller->shouldReceiveTouch(*elsewhere)) << "mode 1 keeps the canvas from the user";
    EXPECT_FALSE(controller->hasEnded());
    // Asking is enough to skip: the call itself ends the tutorial and refuses the touch. The mode
    // is still 1, so skipping works even while the canvas is kept from the user.
    EXPECT_FALSE(controller->shouldReceiveTouch(*onSkip));
    EXPECT_TRUE(controller->hasEnded());
    EXPECT_TRUE(editor->ended);
}

TEST_F(ControllerTest, TheEndRestoresTheEditorAndNothingRunsAfterIt) {
    ActionLog log;
    controller->viewDidAppear(false);
    editor->pendingSave();
    // Mid-script with every kind of delayed work pending: a caption sequence, a retry, a hint
    // start, an exit delay in flight.
    enter("ZoomIn");
    runFor(0.5);
    controller->viewDidRecognizeZoomGestureWithScale(1.5);  // an exit delay starts
    controller->skipTutorials();
    EXPECT_EQ(controller->machine(), nullptr);
    EXPECT_EQ(controller->viewIfLoaded()->superview(), nullptr);
    EXPECT_FALSE(OstrelHelp::isDisabled());
    EXPECT_FALSE(OstrelOnboardingView::isDisabled());
    EXPECT_TRUE(editor->allowSaveToPhoto);
    EXPECT_EQ(editor->mode, 0);
    EXPECT_EQ(editor->engineFake.callsStartingWith("eraseLayer 0 0").size(), 1u);
    // Counted after the skip, so actions logged on the way out are not held against it. The 30 s
    // go well past the captions and the 7 s retry.
    const size_t actions = log.entries.size();
    runFor(30);
    EXPECT_EQ(log.entries.size(), actions) << "no caption, retry, hint or entry after the end";
    for (auto& s : controller->states()) {
        if (auto t = std::dynamic_pointer_cast<ColorTutorialState>(s)) {
            EXPECT_EQ(t->timers().pendingCount(), 0u) << s->key();
        }
    }
}

TEST_F(ControllerTest, ClosestColourAndColourPicks) {
    editor->colorList = {gfx::Color::rgba(1, 0, 0, 1), gfx::Color::rgba(0.95, 0.9, 0.3, 1), gfx::Color::black()};
    // The second entry differs by only 0.001, 0.006 and 0.018 per channel, so a near match is
    // enough. With no colours the result is 0, the same as for a match on the first entry, so a
    // caller cannot tell the two apart.
    EXPECT_EQ(controller->getIndexForClosestColor(gfx::Color::rgba(0.949, 0.906, 0.318, 1)), 1);
    EXPECT_EQ(controller->getIndexForClosestColor(gfx::Color::black()), 2);
    editor->colorList = {};
    EXPECT_EQ(controller->getIndexForClosestColor(gfx::Color::black()), 0);

    editor->colorList = {gfx::Color::rgba(1, 0, 0, 1), gfx::Color::rgba(0.95, 0.9, 0.3, 1)};
    auto pick = enter<TutorialStatePickColor>("pickYellow");
    pick->colorIndex = 1;
    // The state checks the editor's colour when a notification comes, and the post carries no
    // colour, so current is set before each one. Here it is entry 0 while entry 1 is expected.
    editor->current = gfx::Color::rgba(1, 0, 0, 1);
    core::NotificationCenter::defaultCenter().post(kOstrelColor0DidUpdate);
    runFor(1);
    EXPECT_EQ(currentKey(), "pickYellow") << "a wrong colour changes nothing";
    editor->current = editor->colorList[1];
    core::NotificationCenter::defaultCenter().post(kOstrelColor1DidUpdate);
    EXPECT_TRUE(runUntilState("pickYellowYes", 1));
}

TEST_F(ControllerTest, TheToolSelectorHintFollowsItsControlAndItsTapMovesOn) {
    // A tool-selector button that moves while its hint shows.
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(gfx::Rect(100, 900, 60, 60));
    root->addSubview(button);
    editor->toolSelector = button;
    // The controller from SetUp was made while toolSelector was null, so another is built with the
    // button in place. The old one is skipped here because TearDown ends only the one held in
    // controller.
    auto fresh = TutorialController::tutorialControllerWithEditor(editor);
    controller->skipTutorials();
    controller = fresh;
    auto v = controller->view();
    v->setFrame(root->bounds());
    root->addSubview(v);
    v->layoutIfNeeded();
    auto pick = enter<TutorialStatePickView>("pickToolSelector");
    runFor(0.5);
    ASSERT_TRUE(pick->animationView);
    auto zone = controller->viewTutoAnimationV;
    // The hint's centre is in the zone's coordinates, so it is converted to those of root, where
    // the button lies. It is read anew at each call, as the hint moves.
    auto centre = [&] { return zone->convertPoint_toView(pick->animationView->center(), root.get()); };
    // The hint sits 2 points below the button's middle: 100 + 30 = 130 and 900 + 30 + 2 = 932.
    // After the move the same sums give 330 and 832.
    EXPECT_NEAR(centre().x, 130, 0.5);
    EXPECT_NEAR(centre().y, 932, 0.5);
    button->setFrame(gfx::Rect(300, 800, 60, 60));
    runFor(0.05);
    EXPECT_NEAR(centre().x, 330, 0.5);
    EXPECT_NEAR(centre().y, 832, 0.5);
    button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_TRUE(runUntilState("pickFillTool", 1));
}

TEST_F(ControllerTest, AnEraseTransitionKeepsTheBubbleForTheNextCaption) {
    auto eyes = enter<TutorialStateShowText>("makeEyes");
    runFor(0.5);
    auto bubble = eyes->selfSubview;
    ASSERT_TRUE(bubble);
    // Its one caption ends after 3 s: ActionNext -> pickBlack, with the wipe in between.
    EXPECT_TRUE(runUntilState("pickBlack", 4));
    auto black = std::dynamic_pointer_cast<TutorialStateShowText>(controller->machine()->state());
    EXPECT_EQ(black->selfSubview, bubble);
    ASSERT_TRUE(black->textLabel);
    EXPECT_EQ(black->textLabel->text(), "Change color to black.");
    runFor(1);
    // Either outcome will do: no wipe view held any more, or one still held but out of the view
    // tree.
    EXPECT_EQ(controller->currentEraseBackGround ? controller->currentEraseBackGround->superview() : nullptr, nullptr);
}

TEST_F(ControllerTest, AFrameAnimationStateLeavesAfterItsPresentationTimeOrNotAtAllWhenLeftFirst) {
    ActionLog log;
    enter("drawSmileYes");
    const double t0 = now();
    EXPECT_TRUE(runUntilState("pickYellow", 2));
    auto next = log.timesOf("ActionNext");
    ASSERT_FALSE(next.empty());
    EXPECT_NEAR(next[0] - t0, 1.0, 0.02);
    // Left before its time: its request dies with the exit.
    enter("zoomInYes");
    // Performed by hand before any time has run; the next state is current at once, with no exit
    // delay.
    controller->performAction("ActionNext");
    EXPECT_EQ(currentKey(), "drawLeftEye");
    // Taken after the manual action, which is in the log too, so that only a late request could
    // raise the count. Two seconds outlast a presentation of 1 s like that of drawSmileYes.
    const size_t before = log.timesOf("ActionNext").size();
    runFor(2);
    EXPECT_EQ(log.timesOf("ActionNext").size(), before);
}

}  // namespace
}  // namespace tutorialtest
