// The app's own wiring shows feedback on screen: a picture that cannot be opened brings the
// "Open File Error" overlay over the canvas, drawn in the frame, gone after about 1.3 s.
#include <gtest/gtest.h>

#include <array>

#include "canvas/OstrelView.h"
#include "editor/OstrelViewController.h"
#include "documents/OstrelFileManager.h"
#include "platform/core/Localization.h"
#include "tests/support/AppHarness.h"
#include "tutorial/BriskoHelpPopup.h"

namespace {

BriskoHelpPopupOverlayViewRef feedbackView() {
    auto p = BriskoHelpPopup::helpPopupForKey(BriskoHelpPopup::kCenteredKey);
    if (!p || p->helpViews().empty()) return nullptr;
    return std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(p->helpViews().back());
}

}  // namespace

TEST(AppFeedbackTest, AFileThatCannotBeOpenedShowsOpenFileErrorOverTheCanvas) {
    testsupport::AppHarness app;
    if (!app.glAvailable()) GTEST_SKIP() << app.backend().error();
    BriskoHelpPopup::resetForTesting();
    auto editor = app.showEditor();
    auto canvas = editor->canvas();
    ASSERT_TRUE(canvas);
    editor->loadSavedImages();
    const auto broken = app.home().documents() / "broken.png";
    testsupport::writeText(broken, "not a picture");
    app.runFor(4);  // the launch cover has slid away
    auto before = app.frame();
    bool done = false;
    app.fileManager()->loadItemAtURL_withCompletion(broken, [&](const auto&) { done = true; });
    for (int i = 0; i < 200 && !done; ++i) app.runFor(0.05);
    ASSERT_TRUE(done);
    auto v = feedbackView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->superview(), std::static_pointer_cast<ui::View>(canvas));
    EXPECT_EQ(v->titleLabel()->text(), core::localizedString("Open File Error"));
    // Drawn: the dark card where the overlay is, the screen as it was after it has gone.
    gfx::Rect f = v->convertRect_toView(v->bounds(), nullptr);
    auto frame = app.frame();
    const double scale = frame.width / app.window()->bounds().size.width;
    auto px = [&](gfx::PixelBuffer& b) {
        const uint8_t* p = b.pixel(int(f.midX() * scale), int((f.maxY() - 4) * scale));
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto shown = px(frame);
    EXPECT_LT(shown[0], 60);
    EXPECT_NE(shown, px(before));
    app.runFor(1.5);
    EXPECT_EQ(v->superview(), nullptr);
    auto after = app.frame();
    EXPECT_EQ(px(after), px(before));
    BriskoHelpPopup::resetForTesting();
}
