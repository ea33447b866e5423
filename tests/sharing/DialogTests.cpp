/*
 * Shows the sharing dialog in a test window, sends control events to its buttons and steps time
 * with runFor to look at it between animation stages. The dialogs in a test share one recording
 * delegate, which notes each reported code and whether the dialog was still visible then. Device
 * profile and orientation are process-wide state, so tests that depend on them set them before
 * they make or turn a dialog, and they are put back afterwards.
 */
#include <gtest/gtest.h>

#include "platform/ui/Device.h"
#include "sharing/BriskoSharingDialog.h"
#include "tests/ui/UITestSupport.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelOrientationManager.h"

#include <numbers>

namespace {

// The two lists grow together, one entry per call, so entry i of each describes the same report.
struct RecordingDelegate : BriskoSharingDialogDelegate {
    std::vector<int64_t> codes;
    std::vector<bool> dialogStillShown;  // whether the dialog was still on screen at the call
    void sharingDialog_didDismissWithButton(BriskoSharingDialog& d, int64_t code) override
    {
        codes.push_back(code);
        // A dialog that is still attached but already mostly faded out does not count as shown.
        dialogStillShown.push_back(d.superview() != nullptr && d.view()->alpha() > 0.5);
    }
};

class SharingDialogTest : public uitest::UITest {
protected:
    // The profile is global: without this reset, a phone or an old system chosen by one test would
    // reach the next.
    void TearDown() override
    {
        uitest::UITest::TearDown();
        ui::setDeviceProfile(ui::DeviceProfile::tablet());
    }
    void useSystem(const std::string& version, const std::string& machine)
    {
        auto p = ui::DeviceProfile::tablet();
        p.systemVersion = version;
        p.machine = machine;
        ui::setDeviceProfile(p);
    }
    std::shared_ptr<BriskoSharingDialog> show()
    {
        auto d = BriskoSharingDialog::dialogWithDelegate(delegate);
        d->showOnView_animated(window, true);
        // Gives the animated appearance time to run before a test touches the dialog.
        runFor(0.3);
        return d;
    }
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

}  // namespace

TEST_F(SharingDialogTest, EveryButtonReportsItsCodeThenTheDialogGoes)
{
    struct {
        int64_t code;
        const char* title;
    } buttons[] = {
        {BriskoSharingButtonCancel, "Cancel"},   {BriskoSharingButtonTrash, "Trash"},
        {BriskoSharingButtonMail, "Mail"},       {BriskoSharingButtonPhotos, "Photos"},
        {BriskoSharingButtonFacebook, "Facebook"}, {BriskoSharingButtonTwitter, "Twitter"},
        {BriskoSharingButtonDropbox, "Dropbox"}, {BriskoSharingButtonTumblr, "Tumblr"},
        {BriskoSharingButtonFlickr, "Flickr"},   {BriskoSharingButtonPicasa, "Picasa"},
        {BriskoSharingButtonBriskoed, "Gallery"}, {BriskoSharingButtonExport, "Files"},
        {BriskoSharingButtonMore, "More"},       {BriskoSharingButtonCopy, "Copy"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.title);
        // All the dialogs in this loop report to the same delegate, so each round starts with
        // empty lists.
        delegate->codes.clear();
        delegate->dialogStillShown.clear();
        auto d = show();
        auto button = d->buttonForCode(b.code);
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isHidden());
        // Cancel is not among the destinations, so it has no entry to look up here; that is also
        // why the count after the loop adds one.
        if (b.code != BriskoSharingButtonCancel) {
            auto it = std::find_if(d->destinations().begin(), d->destinations().end(),
                                   [&](const auto& x) { return x.code == b.code; });
            EXPECT_EQ(it->label->text(), b.title);
            EXPECT_TRUE(button->imageForState(0)) << "no icon";
        }
        button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        // No time has run since the tap: the report is made within the event itself, while the
        // dialog is still visible.
        EXPECT_EQ(delegate->codes, std::vector<int64_t>{b.code});
        EXPECT_EQ(delegate->dialogStillShown, std::vector<bool>{true});
        EXPECT_EQ(d->dismissButton(), button);
        // The two steps bracket the removal: still attached at 0.2 s, gone at 0.3 s.
        runFor(0.2);
        EXPECT_TRUE(d->superview());
        runFor(0.1);
        EXPECT_FALSE(d->superview());  // gone 0.25 s after the tap
    }
    // Fourteen distinct buttons (Behance, code 11, has none).
    EXPECT_EQ(BriskoSharingDialog::dialogWithDelegate(delegate)->destinations().size() + 1, 14u);
    EXPECT_FALSE(BriskoSharingDialog::dialogWithDelegate(delegate)->buttonForCode(BriskoSharingButtonBehance));
}

TEST_F(SharingDialogTest, TagsGiveGridCellsAndTheRingDrift)
{
    auto d = show();
    for (const auto& dest : d->destinations()) {
        // The tag alone fixes the cell, three to a row, 92 points apart after a margin of 10. Tag
        // 5 is column 2, row 1, so its cell starts at x = 10 + 184 = 194 and y = 10 + 92 = 102.
        long tag = dest.button->tag();
        gfx::Rect cell = dest.button->superview()->frame();
        EXPECT_EQ(BriskoSharingDialog::columnOfTag(tag), tag % 3);
        EXPECT_EQ(BriskoSharingDialog::rowOfTag(tag), tag / 3);
        EXPECT_DOUBLE_EQ(cell.origin.x, 10 + (tag % 3) * 92.0) << dest.title;
        EXPECT_DOUBLE_EQ(cell.origin.y, 10 + (tag / 3) * 92.0) << dest.title;
    }
    // The ring: tag 4 (the centre) stays in place; the others drift by -8.5 points times their
    // column and row offsets a stage, towards the middle of the grid (tag 0: right and down).
    struct {
        long tag;
        double dx, dy;  // the whole drift is -dx, -dy
    } drifts[] = {{4, 0, 0}, {0, -17, -17}, {2, 17, -17}, {7, 0, 17}};
    // Tag 0 lies one column and one row before the centre, so each stage moves the ring +8.5 on
    // both axes, 17 in all, which is start minus a dx of -17. Tag 7 is straight below the centre:
    // its x stays and it rises by 17.
    for (const auto& c : drifts) {
        SCOPED_TRACE(c.tag);
        auto dialog = show();
        auto it = std::find_if(dialog->destinations().begin(), dialog->destinations().end(),
                               [&](const auto& x) { return x.button->tag() == c.tag; });
        ASSERT_NE(it, dialog->destinations().end());
        auto cell = it->button->superview();
        // Taken before the tap and in window coordinates, because the ring is placed in the window
        // and not in the dialog.
        gfx::Point start = cell->superview()->convertPoint_toView(cell->center(), window.get());
        double side = std::max(cell->bounds().size.width, cell->bounds().size.height);
        it->button->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        auto ring = std::dynamic_pointer_cast<OstrelCircleView>(dialog->ring());
        ASSERT_TRUE(ring);
        EXPECT_EQ(ring->superview(), window);
        // Model values: each stage sets its end state at once and animates towards it.
        EXPECT_NEAR(ring->center().x, start.x - c.dx / 2, 0.01);
        EXPECT_NEAR(ring->center().y, start.y - c.dy / 2, 0.01);
        // The first stage grows the ring to 1.1 of the cell's longer side at half alpha; the
        // second shrinks it to 0.8 and fades it out.
        EXPECT_NEAR(ring->bounds().size.width, side * 1.1, 0.01);
        EXPECT_NEAR(ring->alpha(), 0.5, 1e-9);
        // Far enough for the second stage to have begun, so its end values are already set, but
        // not for it to finish: the ring is still attached.
        runFor(0.13);
        EXPECT_NEAR(ring->center().x, start.x - c.dx, 0.01);
        EXPECT_NEAR(ring->center().y, start.y - c.dy, 0.01);
        EXPECT_NEAR(ring->bounds().size.width, side * 0.8, 0.01);
        EXPECT_NEAR(ring->alpha(), 0, 1e-9);
        EXPECT_TRUE(ring->superview());
        // 0.28 s after the tap the second stage is over and the ring has been taken away.
        runFor(0.15);
        EXPECT_FALSE(ring->superview());
    }
}

TEST_F(SharingDialogTest, TappingOutsideCancelsWithoutARing)
{
    auto d = show();
    EXPECT_NEAR(d->backgroundView()->alpha(), 0.3, 1e-9);
    // Reports code 0, as Cancel does, but there is no tapped cell for a ring to start from.
    d->outsideViewTapped();
    EXPECT_EQ(delegate->codes, std::vector<int64_t>{0});
    EXPECT_FALSE(d->ring());
    runFor(0.3);
    EXPECT_FALSE(d->superview());
}

TEST_F(SharingDialogTest, NewLookComparesVersionsNumerically)
{
    // The new look needs both a version of at least 8.0 and a machine that is not too old: "8.0"
    // passes on iPad6,3 and fails on iPad2,1. Missing parts count as zero, so "8" is enough, and
    // an empty version is below 8.0.
    struct {
        const char* version;
        const char* machine;
        bool newLook;
    } cases[] = {
        {"8.0", "iPad6,3", true},     {"10.3", "iPad6,3", true},  // "10.3" < "8.0" as text, not as numbers
        {"17.2.1", "iPhone15,2", true}, {"8", "iPad6,3", true},
        {"7.1.2", "iPad6,3", false},  {"8.0", "iPad2,1", false},  {"9.3", "iPhone3,1", false},
        {"12.0", "iPod4,1", false},   {"", "iPad6,3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.machine);
        EXPECT_EQ(BriskoSharingDialog::isNewLook(c.version, c.machine), c.newLook);
        useSystem(c.version, c.machine);
        auto d = BriskoSharingDialog::dialogWithDelegate(delegate);
        EXPECT_EQ(d->newLook(), c.newLook);
        EXPECT_DOUBLE_EQ(d->view()->alpha(), c.newLook ? 1 : 0);  // the old look fades in
        // Both looks start enlarged; the dialog has only been made here, not shown.
        EXPECT_DOUBLE_EQ(d->view()->transform().a, 1.2);
        // The blur is expected as the backmost subview. The empty check comes first because
        // front() on an empty list is undefined.
        bool blurred = !d->dialogView()->subviews().empty() &&
                       std::dynamic_pointer_cast<ui::VisualEffectView>(d->dialogView()->subviews().front()) != nullptr;
        EXPECT_EQ(blurred, c.newLook);
        // Export follows the version alone, not the look: "8.0" on iPad2,1 has the old look and
        // still shows the button.
        bool below8 = BriskoSharingDialog::compareVersions(c.version, "8.0") < 0;
        EXPECT_EQ(d->buttonExport()->isHidden(), below8);
        EXPECT_EQ(d->labelExport()->isHidden(), below8);
    }
    // Parts are compared as numbers, so 10 beats 9, and a missing last part equals zero. The
    // result is exactly 1, 0 or -1.
    EXPECT_EQ(BriskoSharingDialog::compareVersions("19.10", "19.9"), 1);
    EXPECT_EQ(BriskoSharingDialog::compareVersions("19.10", "19.10.0"), 0);
    EXPECT_EQ(BriskoSharingDialog::compareVersions("7.9", "8.0"), -1);
}

TEST_F(SharingDialogTest, ButtonsDimWhilePressed)
{
    auto d = show();
    auto b = d->buttonForCode(BriskoSharingButtonMail);
    b->sendActionsForControlEvents(ui::ControlEventTouchDown);
    EXPECT_DOUBLE_EQ(b->alpha(), 0.8);
    // Lifting the finger outside the button restores its alpha and must not count as a tap, so no
    // code is reported.
    b->sendActionsForControlEvents(ui::ControlEventTouchUpOutside);
    EXPECT_DOUBLE_EQ(b->alpha(), 1);
    EXPECT_TRUE(delegate->codes.empty());
}

TEST_F(SharingDialogTest, RotationTurnsThePanelForTheOrientation)
{
    const double pi = std::numbers::pi;
    auto manager = OstrelOrientationManager::sharedManager();
    // The manager is shared by the process; its orientation is put back at the end.
    int64_t saved = manager->currentOrientation();
    struct {
        bool phone;
        int64_t orientation;
        gfx::Transform3D expected;
    } cases[] = {
        {false, 3, gfx::Transform3D::rotation(pi / 2, 0, 0, 1)},
        {false, 4, gfx::Transform3D::rotation(-pi / 2, 0, 0, 1)},
        {false, 2, gfx::Transform3D::rotation(pi, 0, 0, 1)},
        {true, 2, gfx::Transform3D::identity()},  // upside down on a phone: the dialog's own transform
        {false, 1, gfx::Transform3D::identity()},
    };
    for (const auto& c : cases) {
        ui::setDeviceProfile(c.phone ? ui::DeviceProfile::phone() : ui::DeviceProfile::tablet());
        auto d = BriskoSharingDialog::dialogWithDelegate(delegate);
        // Starts from a slight turn, so the rows that expect identity prove that the transform is
        // reset and not merely left alone.
        d->dialogView()->layer()->setTransform(gfx::Transform3D::rotation(0.1, 0, 0, 1));
        manager->setCurrentOrientation(c.orientation);
        // Without animation the final transform is set at once and can be read with no time run.
        d->rotateWithAnimation(false);
        EXPECT_EQ(d->dialogView()->layer()->transform(), c.expected) << c.orientation;
    }
    manager->setCurrentOrientation(saved);
}
