/*
 * These tests show dialogs and message panels in a real window, drive them with simulated touches,
 * notifications, orientation changes and passing time, and watch three things: which parts exist,
 * what the completion block is told, and when the view leaves the tree. A dialog reports false
 * unless its action button closed it. Ownership matters throughout, since a dialog lives as long
 * as its holder or the view tree keeps it and must stop observing once released. The orientation
 * manager is shared by all dialogs, so it is put back after each test.
 */
#include <numbers>

#include "platform/core/NotificationCenter.h"
#include "tests/uikit/UIKitTestSupport.h"
#include "uikit/OstrelDialogView.h"
#include "uikit/OstrelOrientationManager.h"

using gfx::Rect;

namespace {

const double kPi = std::numbers::pi;

class DialogTest : public uikittest::UIKitTest {
protected:
    void TearDown() override {
        // The manager outlives the test, so a turned orientation would greet the next dialog. It
        // is reset while the fixture is still up, before the base class takes it down.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        uikittest::UIKitTest::TearDown();
    }
    // Arguments are title, message, cancel and action; nullopt leaves that part out. The returned
    // pointer is the caller's, so dropping it can end the dialog.
    static std::shared_ptr<OstrelDialogView> make(std::optional<std::string> t, std::optional<std::string> m,
                                                  std::optional<std::string> c, std::optional<std::string> a) {
        return OstrelDialogView::dialogWithTitle_message_cancelButtonTitle_actionButtonTitle(t, m, c, a);
    }
};

TEST_F(DialogTest, TitleTable) {
    // Two titles give two buttons. A cancel title alone moves to the single ok button and closes
    // the gap to 0. Without a cancel title the whole bar goes, even when an action title was
    // given.
    struct Case {
        std::optional<std::string> cancel, action;
        bool cancelButton, actionButton, okButton, bar;
        std::optional<std::string> okTitle;
        double separation;
    };
    for (const Case& c : {
             Case{"No", "Yes", true, true, false, true, std::nullopt, 1},
             Case{"Close", std::nullopt, false, false, true, true, "Close", 0},
             Case{std::nullopt, "Yes", false, false, false, false, std::nullopt, 1},
             Case{std::nullopt, std::nullopt, false, false, false, false, std::nullopt, 1},
         }) {
        SCOPED_TRACE(c.cancel.value_or("-") + "/" + c.action.value_or("-"));
        auto d = make("Title", std::nullopt, c.cancel, c.action);
        ASSERT_TRUE(d);
        // Removed parts are gone: the weak outlets read null.
        EXPECT_EQ(bool(d->cancelButton()), c.cancelButton);
        EXPECT_EQ(bool(d->actionButton()), c.actionButton);
        EXPECT_EQ(bool(d->okButton()), c.okButton);
        EXPECT_EQ(bool(d->buttonsView()), c.bar);
        // The ok button is null in the rows without its title, so it is read only behind this
        // check.
        if (c.okTitle) { EXPECT_EQ(d->okButton()->titleForState(ui::ControlStateNormal), c.okTitle); }
        if (c.cancelButton) { EXPECT_EQ(d->cancelButton()->titleForState(ui::ControlStateNormal), c.cancel); }
        if (c.actionButton) { EXPECT_EQ(d->actionButton()->titleForState(ui::ControlStateNormal), c.action); }
        EXPECT_EQ(d->middleSeparationConstraint()->constant(), c.separation);
        // The title stays, the missing message's label is out of the tree.
        EXPECT_EQ(d->titleLabel()->text(), "Title");
        EXPECT_EQ(d->titleLabel()->superview(), d->messageView());
        // Unlike the removed buttons, the label itself must still be readable here; just its place
        // in the tree is gone.
        EXPECT_FALSE(d->messageLabel()->superview());
        EXPECT_EQ(d->backgroundColor(), gfx::Color::lightGray().withAlpha(0.8));
        EXPECT_EQ(d->messageView()->layer()->cornerRadius(), 10);
    }
}

TEST_F(DialogTest, ButtonsReportWhichClosedIt) {
    struct Case {
        const char* which;
        bool expected;
    };
    for (const Case& c : {Case{"action", true}, Case{"cancel", false}, Case{"ok", false}}) {
        SCOPED_TRACE(c.which);
        // The ok button exists only when there is no action title, so this run has to build a
        // different dialog from the other two.
        const bool ok = std::string(c.which) == "ok";
        auto d = make("T", "M", "Cancel", ok ? std::nullopt : std::optional<std::string>("Do"));
        std::vector<bool> reports;
        d->showInView_withCompletionBlock(window, [&](bool a) { reports.push_back(a); });
        ASSERT_EQ(d->superview(), window);
        // Frames are not final until layout has run, and the touch point below is computed from
        // them.
        window->layoutIfNeeded();
        EXPECT_EQ(d->frame(), window->bounds());
        auto button = ok ? d->okButton() : std::string(c.which) == "action" ? d->actionButton() : d->cancelButton();
        ASSERT_TRUE(button);
        // The button is nested in the panel, so its bounds are converted to the space in which
        // touches are sent before taking the centre.
        const gfx::Rect r = button->convertRect_toView(button->bounds(), nullptr);
        const gfx::Point p(r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2);
        backend->touchDown(1, p);
        runFor(0.05);
        backend->touchUp(1, p);
        runFor(0.05);
        // The braces make a list holding one report, so a second report from the same tap would
        // fail as well.
        EXPECT_EQ(reports, std::vector<bool>{c.expected});
        EXPECT_FALSE(d->superview());
    }
}

TEST_F(DialogTest, ResignActiveClosesAsCancelAndAHeldDialogRunsAgain) {
    // No titles means no buttons, so nothing but the notification or code can close this one.
    auto d = make(std::nullopt, "Only a message", std::nullopt, std::nullopt);
    std::vector<bool> reports;
    d->showInView_withCompletionBlock(window, [&](bool a) { reports.push_back(a); });
    // Delivery is immediate: the report is checked on the next line without letting time pass.
    core::NotificationCenter::defaultCenter().post(kOstrelAppDelegateWillResignActive);
    EXPECT_EQ(reports, std::vector<bool>{false});
    EXPECT_FALSE(d->superview());
    // Still held: it keeps observing and reports again.
    core::NotificationCenter::defaultCenter().post(kOstrelAppDelegateWillResignActive);
    EXPECT_EQ(reports, (std::vector<bool>{false, false}));
    // Closing by code with the action: no action button here, so still NO.
    d->dismissWithAction(true);
    EXPECT_EQ(reports.back(), false);
    // Released: no more observer.
    std::weak_ptr<OstrelDialogView> weak = d;
    d.reset();
    // Neither the notification centre nor the window may keep the dialog alive after it has
    // closed.
    EXPECT_TRUE(weak.expired());
    core::NotificationCenter::defaultCenter().post(kOstrelAppDelegateWillResignActive);
    // Two notifications and one closing by code make three; the last post must add none.
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(DialogTest, PanelTurnsWithTheDevice) {
    // Steps run in sequence on one dialog, and the order matters. On a phone, orientation 2 keeps
    // the quarter turn left by step 3, while a tablet turns to a half. Orientation 6 keeps the
    // angle from step 4 on both.
    struct Step {
        int orientation;
        double phone, tablet;
    };
    for (bool phone : {true, false}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        useProfile(phone);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
        auto d = make("T", "M", "OK", std::nullopt);
        d->showInView_withCompletionBlock(window, nullptr);
        for (const Step& s : {Step{3, kPi / 2, kPi / 2}, Step{2, kPi / 2, kPi}, Step{4, -kPi / 2, -kPi / 2},
                              Step{6, -kPi / 2, -kPi / 2}, Step{1, 0, 0}}) {
            OstrelOrientationManager::sharedManager()->setCurrentOrientation(s.orientation);
            const double want = phone ? s.phone : s.tablet;
            // The cosine of the difference is 1 for angles equal up to full turns, so a half turn
            // read as -pi passes for pi. The tolerance allows about 0.00004 radians.
            EXPECT_NEAR(std::cos(d->messageView()->layer()->transform().rotationZ() - want), 1, 1e-9)
                << "orientation " << s.orientation;
            // The panel alone turns; the dialog's own layer stays put so that it goes on covering
            // the window.
            EXPECT_TRUE(d->layer()->transform() == gfx::Transform3D::identity());
        }
        // No time has passed since the last step, so its animation is still attached.
        auto anim = std::dynamic_pointer_cast<ui::BasicAnimation>(d->messageView()->layer()->animationForKey("transform"));
        ASSERT_TRUE(anim);
        EXPECT_DOUBLE_EQ(anim->duration(), 0.3);
        d->dismiss();
        runFor(0.5);
    }
}

TEST_F(DialogTest, MessageViewStaysForAboutSevenTenthsThenLeaves) {
    auto m = OstrelMessageView::initInView_withTitle_message(window, "Copied", "The image is on the pasteboard");
    ASSERT_TRUE(m->panel());
    EXPECT_EQ(m->panel()->titleLabel()->text(), "Copied");
    EXPECT_EQ(m->panel()->messageLabel()->text(), "The image is on the pasteboard");
    EXPECT_EQ(m->bounds().size, m->panel()->bounds().size);
    EXPECT_EQ(m->center(), gfx::Point(window->bounds().size.width / 2, window->bounds().size.height / 2));
    EXPECT_EQ(m->alpha(), 0);
    EXPECT_FALSE(m->superview());  // the caller adds it
    window->addSubview(m);
    m->showAnimated(true);
    // The alpha property takes its final value at once, even though the change is animated.
    EXPECT_EQ(m->alpha(), 1);
    m->dismissAnimated();
    // With the local pointer dropped, what is left holding the view is the tree and the running
    // dismissal.
    std::weak_ptr<OstrelMessageView> weak = m;
    m.reset();
    runFor(0.69);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->superview(), window);
    // The value on screen is read here because the model value may already be the end value of a
    // fade that has not started.
    EXPECT_GT(weak.lock()->layer()->presentationProperties().opacity, 0.99);
    runFor(0.32);
    // Time is now 1.01 seconds. Either outcome counts as gone, and the first test keeps the lock
    // from being read when null.
    EXPECT_TRUE(weak.expired() || !weak.lock()->superview());
}

}  // namespace
