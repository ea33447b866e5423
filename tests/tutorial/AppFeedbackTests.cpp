// The app's own wiring shows feedback on screen: a picture that cannot be opened brings the
// "Open File Error" overlay over the canvas, drawn in the frame, gone after about 1.3 s.
#include <gtest/gtest.h>

#include "canvas/OstrelView.h"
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
    auto canvas = app.showCanvasScreen();
    const auto broken = app.home().documents() / "broken.png";
    testsupport::writeText(broken, "not a picture");
    bool done = false;
    app.fileManager()->loadItemAtURL_withCompletion(broken, [&](const auto&) { done = true; });
    for (int i = 0; i < 200 && !done; ++i) app.runFor(0.05);
    ASSERT_TRUE(done);
    auto v = feedbackView();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->superview(), std::static_pointer_cast<ui::View>(canvas));
    EXPECT_EQ(v->titleLabel()->text(), core::localizedString("Open File Error"));
    // Drawn: the dark card where the overlay is, the canvas's own pixels after it has gone.
    gfx::Rect f = v->convertRect_toView(v->bounds(), nullptr);
    auto frame = app.frame();
    const double scale = frame.width / app.window()->bounds().size.width;
    auto red = [&](gfx::PixelBuffer& b) { return int(b.pixel(int(f.midX() * scale), int((f.maxY() - 4) * scale))[0]); };
    EXPECT_LT(red(frame), 60);
    app.runFor(1.5);
    EXPECT_EQ(v->superview(), nullptr);
    auto after = app.frame();
    EXPECT_GT(red(after), 150);
    BriskoHelpPopup::resetForTesting();
}
