// Onboarding pages: counted offers and contextual showings, the roles the layout's tags give,
// paging and swiping, showing, hiding and dismissing, and the window's touches given back.
#include "platform/core/UserDefaults.h"
#include "platform/ui/LayoutRegistry.h"
#include "tests/tutorial/TutorialTestSupport.h"
#include "tutorial/OnboardingLayouts.h"
#include "tutorial/OstrelOnboardingView.h"
#include "tutorial/BriskoHelpPopup.h"

using gfx::Point;
using gfx::Rect;

namespace {

// A test layout: top-level views with these tags, each 200 x 300, named by their tag order.
void registerTagged(const std::string& type, const std::vector<long>& tags) {
    // The tags are captured by value because the builder runs later, when the layout is
    // instantiated, and the caller's list is gone by then. The prefix must match the overlay's
    // key, "OstrelOnboardingView-" plus the type.
    ui::LayoutRegistry::registerLayout("OstrelOnboardingView-" + type, [tags](ui::LayoutBuilder& b) {
        for (long t : tags) {
            auto v = b.make<ui::View>();
            v->setTag(t);
            v->setFrame(Rect(0, 0, 200, 300));
            // The order of these calls is the order of the layout's objects, which the tests rely
            // on when they speak of page indexes.
            b.topLevel(v);
        }
    });
}

class OnboardingTest : public tutorialtest::TutorialTest {
protected:
    // Makes a host of a chosen height, because the height decides how tags are read: at 800 a view
    // tagged -1 becomes the background, at 480 a view tagged -2 replaces the first page. The host
    // is added to root and stays there.
    std::shared_ptr<ui::View> host(double height) {
        auto h = core::make<ui::View>();
        h->setFrame(Rect(0, 0, 320, height));
        root->addSubview(h);
        return h;
    }
};

}  // namespace

TEST_F(OnboardingTest, BasicIsOfferedInTheFirstThreeRunsOnceEach) {
    // The fourth run is one past the limit, so both the last accepted offer and the first refused
    // one are covered.
    for (int run = 1; run <= 4; ++run) {
        SCOPED_TRACE(run);
        newRun();
        auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, false);
        EXPECT_EQ(overlay != nullptr, run <= 3);
        // The count rises when the overlay is prepared; nothing here goes on to show it. The
        // refused fourth offer leaves it at 3.
        EXPECT_EQ(defaultsInteger("OstrelOnboardingView-Basic"), std::min(run, 3));
        // Clears the overlay so that the next refusal comes from the once-per-run rule and not
        // from an overlay still being up. In run 4 there is nothing to dismiss.
        OstrelOnboardingView::dismissCurrent();
        // Asked twice in one run: refused the second time.
        EXPECT_FALSE(OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, false));
        EXPECT_FALSE(OstrelOnboardingView::canDisplayType("Basic"));
    }
}

TEST_F(OnboardingTest, AContextualRequestShowsEveryTimeAndCountsNothing) {
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(OstrelOnboardingView::showOnBoardingOnView_type_firstPage_completion_contextual(root, "Layers", 0,
                                                                                                    nullptr, true));
        // Without this the next round would be refused, since one overlay at a time holds for
        // contextual requests as well.
        OstrelOnboardingView::dismissCurrent();
    }
    EXPECT_TRUE(defaults().objectForKey("OstrelOnboardingView-Layers").isNull());
    EXPECT_TRUE(OstrelOnboardingView::shownKeys().empty());
    // Still true after five showings: contextual requests use up neither the stored count nor this
    // run's turn.
    EXPECT_TRUE(OstrelOnboardingView::canDisplayType("Layers"));
}

TEST_F(OnboardingTest, OneOverlayAtATimeAndNoneWhileDisabled) {
    // Contextual, so counts and the once-per-run rule play no part and the refusals below can come
    // from the first overlay alone.
    auto first = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(OstrelOnboardingView::isDisplayed());  // prepared counts as displayed
    EXPECT_FALSE(OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Layers", 0, true));
    EXPECT_FALSE(OstrelOnboardingView::canDisplayType("Layers"));
    // Must precede the disabled check; otherwise the refusal there could be blamed on the overlay
    // still displayed.
    OstrelOnboardingView::dismissCurrent();
    EXPECT_EQ(first->superview(), nullptr);
    OstrelOnboardingView::setDisable(true);
    int calls = 0;
    // Starts as true so that a completion that is not called, or that passes true, fails the check
    // for false.
    bool result = true;
    EXPECT_FALSE(OstrelOnboardingView::showOnBoardingOnView_type_firstPage_completion_contextual(
        root, "Basic", 0, [&](bool shown) { ++calls; result = shown; }, true));
    // The completion runs before the refused call returns, with no time passing in between.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(result);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
}

TEST_F(OnboardingTest, TheBasicPagesFillTheHostAndSlideInFromTheRight) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->key(), "OstrelOnboardingView-Basic");
    EXPECT_EQ(overlay->superview(), root);
    // The overlay takes the host's size during layout, so its frame and the page centres are read
    // after this.
    root->layoutIfNeeded();
    EXPECT_EQ(overlay->frame(), root->bounds());
    EXPECT_EQ(overlay->views().size(), 4u);
    EXPECT_EQ(overlay->currentView(), overlay->views()[0]);
    EXPECT_EQ(overlay->nextView(), overlay->views()[1]);
    EXPECT_EQ(overlay->previousView(), nullptr);
    EXPECT_DOUBLE_EQ(overlay->backgroundAlpha(), 0.7);
    // Two values are kept apart: backgroundAlpha is the goal of the fade, while the view itself
    // starts fully transparent and reaches 0.7 when shown.
    EXPECT_DOUBLE_EQ(overlay->backgroundView()->alpha(), 0);
    const double W = root->bounds().size.width, H = root->bounds().size.height;
    EXPECT_DOUBLE_EQ(overlay->shift(), W);  // a tablet
    // Top-centre anchors, vertically centred.
    EXPECT_EQ(overlay->currentView()->center(), Point(W / 2, (H - kOnboardingPageHeight) / 2));
    // The next page waits one shift to the right of the current page's place; on a tablet the
    // shift is the host's width.
    EXPECT_EQ(overlay->nextView()->center(), Point(W / 2 + W, (H - kOnboardingPageHeight) / 2));
    // The centre is already the final one and a translation holds the page off to the right.
    // Sliding in means bringing this transform back to identity.
    EXPECT_EQ(overlay->currentView()->transform(), gfx::AffineTransform::translation(W, 0));
    ASSERT_FALSE(overlay->gestureRecognizers().empty());

    EXPECT_TRUE(OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr));
    runFor(0.3);
    // Read from the presentation layer, which follows a running animation; the view's own alpha
    // may already hold the end value.
    EXPECT_GT(overlay->backgroundView()->layer()->presentationProperties().opacity, 0.1);
    // Together with the 0.3 above this makes 0.65 seconds, enough for the fade and the slide to
    // end.
    runFor(0.35);
    EXPECT_DOUBLE_EQ(overlay->backgroundView()->layer()->presentationProperties().opacity, 0.7);
    EXPECT_TRUE(overlay->currentView()->transform().isIdentity());
}

TEST_F(OnboardingTest, OnAPhoneThePagesAreTwoHundredPointsFurtherApart) {
    // Comes before the overlay is prepared, because the shift is taken from the profile and root's
    // width in force.
    useProfile(true);
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Layers", 0, true);
    ASSERT_TRUE(overlay);
    EXPECT_DOUBLE_EQ(overlay->shift(), root->bounds().size.width + 200);
}

TEST_F(OnboardingTest, RolesComeFromTheFirstPageAndTheTags) {
    // Objects 0, 1, 3 and 5 are ordinary pages. Object 2 carries the background tag and object 4
    // the compact first page's tag.
    registerTagged("Tagged", {0, 0, -1, 0, -2, 0});
    struct Case {
        double hostHeight;
        int64_t first;
        // Each list holds one index, and the checks read element 0, so it must not be empty.
        std::vector<int> previous, current, next;  // index into the layout's objects; -1 none
        std::vector<int> views;                      // `views` as object indexes
        bool taggedBackground;
    };
    // Take the second row: object 1 is current and object 2 would follow, but on a tall host it is
    // the background, so object 3 is next. In the fourth row the host is short, so object 2 keeps
    // the next role although it is not among the views.
    const Case cases[] = {
        // Tall host: -1 is the background, -2 stays an ordinary object (not among the pages).
        {800, 0, {-1}, {0}, {1}, {0, 1, 3, 5}, true},
        {800, 1, {0}, {1}, {3}, {0, 1, 3, 5}, true},  // the background gives up the next role
        // Short host: -2 is the compact first page, replacing the first page; -1 is a page object.
        {480, 0, {-1}, {4}, {1}, {4, 1, 3, 5}, false},
        {480, 1, {4}, {1}, {2}, {4, 1, 3, 5}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hostHeight << " tall, first page " << c.first);
        // A fresh run for each case, so that nothing remembered from the previous one takes part.
        newRun();
        auto h = host(c.hostHeight);
        auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(h, "Tagged", c.first, true);
        ASSERT_TRUE(overlay);
        // The objects are told apart by their tags and their order in `views`.
        auto tagOf = [](const ui::ViewRef& v) { return v ? v->tag() : 99; };
        // Must repeat the list registered above, since it turns the object indexes of the cases
        // into tags.
        const std::vector<long> tags = {0, 0, -1, 0, -2, 0};
        EXPECT_EQ(tagOf(overlay->currentView()), c.current[0] < 0 ? 99 : tags[size_t(c.current[0])]);
        EXPECT_EQ(tagOf(overlay->previousView()), c.previous[0] < 0 ? 99 : tags[size_t(c.previous[0])]);
        EXPECT_EQ(tagOf(overlay->nextView()), c.next[0] < 0 ? 99 : tags[size_t(c.next[0])]);
        std::vector<long> viewTags;
        for (const auto& v : overlay->views()) viewTags.push_back(v->tag());
        std::vector<long> expectedTags;
        for (int i : c.views) expectedTags.push_back(tags[size_t(i)]);
        EXPECT_EQ(viewTags, expectedTags);
        // A background from the layout is shown at full opacity; the overlay's own, which has tag
        // 0, is dimmed to 0.7.
        EXPECT_DOUBLE_EQ(overlay->backgroundAlpha(), c.taggedBackground ? 1.0 : 0.7);
        EXPECT_EQ(overlay->backgroundView()->tag(), c.taggedBackground ? -1 : 0);
        // Needed before the next case, which would otherwise be refused because an overlay is
        // displayed.
        OstrelOnboardingView::dismissCurrent();
    }
}

TEST_F(OnboardingTest, TheSwipeDecision) {
    using T = OstrelOnboardingView::SwipeTarget;
    struct Case {
        double c, v;
        T expected;
    };
    // The two numbers are added and compared with 0 and the width of 320, both limits excluded.
    // 160 - 200 = -40 gives Next but 160 - 160 = 0 stays; 330 - 9 = 321 gives Previous but 300 +
    // 20 = 320 stays.
    const Case cases[] = {
        {160, -200, T::Next},     {160, -160, T::Current}, {160, 0, T::Current},  {-10, 0, T::Next},
        {160, 170, T::Previous},  {330, -9, T::Previous},  {300, 20, T::Current}, {0, 0, T::Current},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.c << " + " << c.v);
        EXPECT_EQ(OstrelOnboardingView::swipeTarget(c.c, c.v, 320), c.expected);
    }
}

TEST_F(OnboardingTest, PagingForwardToTheLastLeavesNoNextAndBackToTheFirstNoPrevious) {
    registerTagged("Three", {0, 0, 0});
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Three", 0, true);
    ASSERT_TRUE(overlay);
    OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr);
    runFor(0.7);
    // A copy of the pages in layout order. It keeps them reachable by index while the roles
    // change, and keeps the first one alive once it is off the screen.
    const auto pages = overlay->views();
    overlay->animateToView(overlay->nextView());
    EXPECT_FALSE(window->isUserInteractionEnabled());  // no touches while paging
    // Each page change must finish before the next begins, because current, previous and next are
    // read again from the overlay for the following step.
    runFor(0.7);
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_EQ(overlay->currentView(), pages[1]);
    EXPECT_EQ(overlay->previousView(), pages[0]);
    EXPECT_EQ(overlay->nextView(), pages[2]);
    EXPECT_NEAR(overlay->currentView()->center().x, root->bounds().midX(), 1e-6);
    overlay->animateToView(overlay->nextView());
    runFor(0.7);
    EXPECT_EQ(overlay->currentView(), pages[2]);
    EXPECT_EQ(overlay->nextView(), nullptr);
    EXPECT_EQ(pages[0]->superview(), nullptr);  // taken off the screen
    overlay->animateToView(overlay->previousView());
    runFor(0.7);
    // The first page was taken off the screen two steps earlier, so paging back also has to bring
    // it in again.
    overlay->animateToView(overlay->previousView());
    runFor(0.7);
    EXPECT_EQ(overlay->currentView(), pages[0]);
    EXPECT_EQ(overlay->previousView(), nullptr);
    EXPECT_EQ(overlay->nextView(), pages[1]);
    EXPECT_TRUE(pages[0]->transform().isIdentity());  // the bounce has settled
}

TEST_F(OnboardingTest, AFastFlickByMousePagesForward) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr);
    runFor(0.7);
    auto second = overlay->nextView();
    const double y = root->bounds().midY();
    const double W = root->bounds().size.width;
    backend->touchDown(1, Point(W * 0.8, y));
    // Six moves of 0.12 W each, 0.016 seconds apart: the pointer travels 0.72 W to the left in
    // about a tenth of a second.
    for (int i = 1; i <= 6; ++i) {
        runFor(0.016);
        backend->touchMove(1, Point(W * 0.8 - i * W * 0.12, y));
    }
    // Released where the last move ended and without a pause, so the flick's speed still counts.
    backend->touchUp(1, Point(W * 0.8 - 6 * W * 0.12, y));
    runFor(0.7);
    EXPECT_EQ(overlay->currentView(), second);
    // A slow short drag comes back.
    backend->touchDown(1, Point(W / 2, y));
    runFor(0.3);
    backend->touchMove(1, Point(W / 2 - 30, y));
    runFor(0.5);
    // One point after half a second's rest leaves almost no speed, and 31 points in all are far
    // too few to turn the page.
    backend->touchMove(1, Point(W / 2 - 31, y));
    runFor(0.3);
    backend->touchUp(1, Point(W / 2 - 31, y));
    runFor(0.7);
    EXPECT_EQ(overlay->currentView(), second);
    EXPECT_NEAR(second->center().x, W / 2, 1e-6);
}

TEST_F(OnboardingTest, HideWithoutSenderRemovesAfterSixTenthsWithYes) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    std::vector<bool> results;
    OstrelOnboardingView::showOnBoarding_completion(overlay, [&](bool r) { results.push_back(r); });
    runFor(0.7);
    Point before = overlay->currentView()->center();
    // An empty value means no sender. The page then stays in place while the overlay goes away;
    // with a sender, as from the close button, it slides out.
    overlay->hide(core::Value());
    // Still before the removal at 0.6 seconds; the 0.2 below brings the total to 0.7.
    runFor(0.5);
    EXPECT_EQ(overlay->superview(), root);
    EXPECT_EQ(overlay->currentView()->center(), before);
    EXPECT_TRUE(overlay->currentView()->transform().isIdentity());
    runFor(0.2);
    EXPECT_EQ(overlay->superview(), nullptr);
    // Comparing the whole list checks the value and that the completion ran once.
    EXPECT_EQ(results, (std::vector<bool>{true}));
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
}

TEST_F(OnboardingTest, TheCloseButtonSlidesThePageOutToTheLeft) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    std::vector<bool> results;
    OstrelOnboardingView::showOnBoarding_completion(overlay, [&](bool r) { results.push_back(r); });
    runFor(0.7);
    // The close button is the page's button at its top trailing corner.
    ui::ViewRef close;
    // The button is found by its type among the page's direct subviews; if there were several, the
    // last would be used.
    for (const auto& v : overlay->currentView()->subviews())
        if (std::dynamic_pointer_cast<ui::Button>(v)) close = v;
    ASSERT_TRUE(close);
    // A null target view asks for window coordinates, so the tap goes through the normal touch
    // path and the button's connected action.
    tap(close->convertPoint_toView(close->bounds().center(), nullptr));
    runFor(0.3);
    // m41 is the horizontal translation, and a negative value means to the left. It is read from
    // the presentation layer because the slide is still running.
    EXPECT_LT(overlay->currentView()->layer()->presentationProperties().transform.m41, -10);
    runFor(0.4);
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(results, (std::vector<bool>{true}));
}

TEST_F(OnboardingTest, DismissCurrentCallsTheCompletionWithNoAndRemovesAtOnce) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Layers", 0, true);
    std::vector<bool> results;
    OstrelOnboardingView::showOnBoarding_completion(overlay, [&](bool r) { results.push_back(r); });
    // Called while the pages are still sliding in, so the running animation must neither delay the
    // removal nor report success.
    OstrelOnboardingView::dismissCurrent();
    EXPECT_EQ(overlay->superview(), nullptr);
    // False tells the caller that the overlay was dismissed; closing it through hide reports true.
    EXPECT_EQ(results, (std::vector<bool>{false}));
    // Waits past the end of the slide-in, where a second call to the completion would show up.
    runFor(1);
    EXPECT_EQ(results.size(), 1u);  // once only
}

TEST_F(OnboardingTest, RemovingTheOverlayDuringAPageChangeGivesTheWindowItsTouchesBack) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Basic", 0, true);
    OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr);
    runFor(0.7);
    overlay->animateToView(overlay->nextView());
    EXPECT_FALSE(window->isUserInteractionEnabled());
    // Arrives in the middle of the page change, which has switched the window's touches off.
    // Removal has to switch them on itself rather than leave it to the end of the animation.
    OstrelOnboardingView::dismissCurrent();
    EXPECT_TRUE(window->isUserInteractionEnabled());
    // Lets the interrupted page change run out, to see that its end does not disturb the window
    // again.
    runFor(0.5);
    EXPECT_TRUE(window->isUserInteractionEnabled());
}

TEST_F(OnboardingTest, PagingToAPageThatIsNotAmongThePagesGivesItNoNeighbours) {
    // On a tall host a view tagged -2 is no page, yet it takes the next role; after paging to
    // it its index is looked up in `views` and not found: it gets no next page (rather than
    // a read outside the list) and the window gets its touches back.
    registerTagged("Stray", {0, -2, 0});
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Stray", 0, true);
    ASSERT_TRUE(overlay);
    ASSERT_TRUE(overlay->nextView());
    EXPECT_EQ(overlay->nextView()->tag(), -2);
    // The two views tagged 0 are the pages; the one between them is left out of the list.
    EXPECT_EQ(overlay->views().size(), 2u);
    OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr);
    runFor(0.7);
    overlay->animateToView(overlay->nextView());
    runFor(0.7);
    EXPECT_EQ(overlay->currentView()->tag(), -2);
    EXPECT_EQ(overlay->nextView(), nullptr);
    // The previous page is the one just left, so it is known even though the current view has no
    // index in the list.
    EXPECT_EQ(overlay->previousView(), overlay->views()[0]);
    EXPECT_TRUE(window->isUserInteractionEnabled());
}

TEST_F(OnboardingTest, AMissingLayoutGivesOnlyTheBackground) {
    auto overlay = OstrelOnboardingView::prepareOnBoardingForView_type_firstPage_contextual(root, "Nothing", 0, true);
    // A type without a registered layout is no reason for refusal: an overlay is still made, and
    // it can be shown and hidden.
    ASSERT_TRUE(overlay);
    EXPECT_TRUE(overlay->views().empty());
    EXPECT_EQ(overlay->currentView(), nullptr);
    EXPECT_EQ(overlay->subviews().size(), 1u);
    // Without pages there is nothing to swipe, so no recognizer is attached.
    EXPECT_TRUE(overlay->gestureRecognizers().empty());
    EXPECT_TRUE(OstrelOnboardingView::showOnBoarding_completion(overlay, nullptr));
    runFor(0.7);
    // Passing a sender takes the path that slides the current page out, here with no current page
    // at all.
    overlay->hide(core::Value(overlay));
    runFor(0.7);
    EXPECT_FALSE(OstrelOnboardingView::isDisplayed());
}

// Every action the help layouts connect is answered by its target.
TEST_F(OnboardingTest, EveryActionOfTheHelpLayoutsExists) {
    // Layouts are looked up by name, so they must be registered before the loop instantiates them.
    registerOnboardingLayouts();
    BriskoHelpPopup::createOverlayViewWithTitle_subtext_icon_style_actionHandler("T", "S", nullptr, 0, [] {});  // registers them
    const char* names[] = {"OstrelOnboardingView-Basic",  "OstrelOnboardingView-Layers",
                           "BriskoHelpPopupOverlay",      "BriskoHelpPopupOverlayBlueSubtextAction",
                           "BriskoHelpPopupOverlayAction", "BriskoHelpPopupAlert",
                           "BriskoHelpPopupAlertBlue",    "BriskoHelpPopupView"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The same kind of owner serves all the layouts, including the popup ones.
        auto owner = core::make<OstrelOnboardingView>();
        auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(name, owner);
        ASSERT_FALSE(objects.empty());
        size_t actions = 0;
        // A std::function rather than a plain lambda, because the walk calls itself for every
        // subview and captures its own variable by reference.
        std::function<void(const ui::ViewRef&)> walk = [&](const ui::ViewRef& v) {
            if (auto c = std::dynamic_pointer_cast<ui::Control>(v))
                for (const auto& target : c->allTargets())
                    for (const auto& selector : c->actionsForTarget_forControlEvent(target, ui::ControlEventTouchUpInside)) {
                        // Selectors are resolved by name at run time, so a misspelt one would
                        // otherwise go unnoticed until somebody touched the control.
                        EXPECT_TRUE(target->respondsToSelector(selector)) << selector;
                        ++actions;
                    }
            for (const auto& s : v->subviews()) walk(s);
        };
        for (const auto& o : objects)
            if (auto v = std::dynamic_pointer_cast<ui::View>(o)) walk(v);
        const std::string n = name;
        // Of the eight names, BriskoHelpPopupOverlay and BriskoHelpPopupView match none of these
        // words, so they may have no actions.
        const bool hasButtons = n.find("Onboarding") != std::string::npos || n.find("Action") != std::string::npos ||
                                n.find("Alert") != std::string::npos;
        if (hasButtons) {
            // Guards against an empty success: if the walk found no connected action, the check
            // inside it would not have run.
            EXPECT_GT(actions, 0u);
        }
    }
}
