// A picture import that takes a while, in the editor as the app wires it (the real engine on
// the headless GL): while the picture decodes off the main thread the wait indicator and the
// progress bar under it are on screen and the main thread keeps turning; once it is in, or
// once the file is found bad, both are gone. The decoder is held at a gate the test opens, so
// nothing here depends on how fast the machine is.
#include <gtest/gtest.h>

#include <array>

#include "canvas/OstrelView.h"
#include "documents/OstrelFileManager.h"
#include "documents/PictureImport.h"
#include "editor/OstrelViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Localization.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/codec/Codec.h"
#include "tests/support/AppHarness.h"
#include "tests/support/SlowPictureDecoder.h"
#include "tutorial/BriskoHelpPopup.h"

namespace {

namespace fs = std::filesystem;
using Error = std::optional<services::DocumentError>;

using SlowDecoder = testsupport::SlowPictureDecoder;

class PictureImportProgress : public testsupport::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        if (IsSkipped()) return;
        BriskoHelpPopup::resetForTesting();
        editor = app->showEditor();
        ASSERT_TRUE(editor && editor->canvas());
        editor->loadSavedImages();
        app->runFor(4);  // the launch cover has slid away
        app->fileManager()->setPictureDecoder(slow.decoder());
    }
    void TearDown() override {
        slow.release();
        core::drainGlobalQueues();
        if (app) app->fileManager()->setPictureDecoder(nullptr);
        BriskoHelpPopup::resetForTesting();
        AppTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done, double seconds = 20) { return core::RunLoop::main().runUntil(done, seconds); }

    // The bar's filled part as a fraction of its track (-1 without a bar).
    double shownFraction() const {
        auto bar = editor->waitProgressView();
        if (!bar || bar->subviews().empty() || bar->bounds().size.width <= 0) return -1;
        return bar->subviews().front()->frame().size.width / bar->bounds().size.width;
    }
    // Starts the import of file; the completion's error goes to `error`, `done` when it ran.
    void import(const fs::path& file) {
        app->fileManager()->loadItemAtURL_withCompletion(file, [this](const Error& e) {
            ++completions;
            error = e;
        });
    }
    // The import held in its decoder, its progress on screen: the wait indicator over the
    // canvas, the bar under it partly filled, drawn in the frame; the main thread turns.
    void expectProgressOnScreen(gfx::PixelBuffer& before) {
        ASSERT_TRUE(runUntil([&] { return slow.isWaiting() && shownFraction() > 0; })) << "the bar shows progress";
        auto wait = editor->waitView();
        auto bar = editor->waitProgressView();
        ASSERT_TRUE(wait && bar);
        EXPECT_EQ(bar->superview(), editor->view());
        EXPECT_EQ(wait->alpha(), 1);
        EXPECT_GT(bar->frame().origin.y, wait->frame().origin.y + wait->frame().size.height) << "under the indicator";
        EXPECT_LT(shownFraction(), 1) << "the import is not done";
        EXPECT_EQ(completions, 0);

        const gfx::Rect fill = bar->subviews().front()->convertRect_toView(bar->subviews().front()->bounds(), nullptr);
        auto frame = app->frame();
        const double scale = frame.width / app->window()->bounds().size.width;
        auto px = [&](gfx::PixelBuffer& b) {
            const uint8_t* p = b.pixel(int(fill.midX() * scale), int(fill.midY() * scale));
            return std::array<int, 3>{p[0], p[1], p[2]};
        };
        EXPECT_NE(px(frame), px(before)) << "the bar is drawn";

        // The main thread is not held by the import: a block queued now runs now.
        bool ran = false;
        core::mainQueue()->async([&] { ran = true; });
        EXPECT_TRUE(runUntil([&] { return ran; }, 1));
        EXPECT_TRUE(slow.isWaiting());
    }
    void expectProgressGone() {
        app->runFor(0.5);  // the indicator's fade
        EXPECT_FALSE(editor->waitProgressView());
        EXPECT_FALSE(editor->waitView());
        EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    }

    SlowDecoder slow;
    std::shared_ptr<OstrelViewController> editor;
    int completions = 0;
    Error error;
};

}  // namespace

TEST_F(PictureImportProgress, ALargePictureShowsItsProgressWhileItDecodesAndOpensAsTheDrawing) {
    const fs::path file = app->home().documents() / "Photo.png";
    std::vector<uint8_t> px(size_t(300) * 200 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = i % 4 == 3 ? 255 : uint8_t(i * 7 % 251);
    const auto png = gfx::codec::encodePNG({300, 200, px});
    ASSERT_TRUE(core::writeFileAtomically(file, core::Data(png.begin(), png.end())));
    auto before = app->frame();

    import(file);
    expectProgressOnScreen(before);
    auto bar = editor->waitProgressView();
    slow.release();
    ASSERT_TRUE(runUntil([&] { return completions > 0; }));
    EXPECT_FALSE(error) << error->description;
    EXPECT_EQ(editor->canvas()->documentSize(), gfx::Size(300, 200)) << "the picture is the drawing";
    expectProgressGone();
    EXPECT_FALSE(bar->superview());
    EXPECT_EQ(completions, 1);
}

TEST_F(PictureImportProgress, ABadFileEndsTheProgressAndSaysSoOverTheCanvas) {
    const fs::path file = app->home().documents() / "Broken.jpg";
    const std::string text = "\xFF\xD8\xFF not really a photo";
    ASSERT_TRUE(core::writeFileAtomically(file, core::Data(text.begin(), text.end())));
    const gfx::Size size = editor->canvas()->documentSize();
    auto before = app->frame();

    import(file);
    expectProgressOnScreen(before);
    slow.release();
    ASSERT_TRUE(runUntil([&] { return completions > 0; }));
    ASSERT_TRUE(error) << "the completion hears of the failure";
    EXPECT_FALSE(error->description.empty());
    expectProgressGone();
    EXPECT_EQ(editor->canvas()->documentSize(), size) << "the drawing is kept";
    auto popup = BriskoHelpPopup::helpPopupForKey(BriskoHelpPopup::kCenteredKey);
    ASSERT_TRUE(popup && !popup->helpViews().empty()) << "the error is shown";
    auto overlay = std::dynamic_pointer_cast<BriskoHelpPopupOverlayView>(popup->helpViews().back());
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->titleLabel()->text(), core::localizedString("Open File Error"));
    EXPECT_EQ(completions, 1);
}
