// The new-drawing page turn on the editor screen over the real engine: the page slides over
// the canvas from the bottom edge as the device is held with its shadow shown and then gone,
// the drawing is saved, and the canvas ends empty without undo history, index -1, touches on.

#include <gtest/gtest.h>

#include "documents/BriskoDocument.h"
#include "tests/editor/EditorFixture.h"
#include "uikit/OstrelOrientationManager.h"

using namespace editortest;

namespace {

class PageTurn : public EditorTest {
protected:
    // The page over the canvas: the container's subview above the canvas holding the shadow.
    ui::ViewRef page() {
        auto container = editor->containerView();
        if (!container) return nullptr;
        for (const auto& v : container->subviews())
            if (v != std::static_pointer_cast<ui::View>(editor->canvas()) && v->subviews().size() == 1 &&
                core::as<ui::ImageView>(v->subviews()[0]))
                return v;
        return nullptr;
    }
    int darkOnRow(double y) {
        const gfx::PixelBuffer f = app->frame();
        const double scale = double(f.width) / window->bounds().size.width;
        int n = 0;
        for (int x = int(100 * scale); x < int(500 * scale); ++x) {
            const uint8_t* p = &f.bytes[size_t(y * scale) * f.bytesPerRow + size_t(x) * 4];
            n += p[0] + p[1] + p[2] < 600;
        }
        return n;
    }
};

}  // namespace

TEST_F(PageTurn, ANewPageCoversTheCanvasTheDrawingIsSavedAndTheCanvasStartsEmpty) {
    makeEditor();
    editor->loadSavedImages();
    runFor(4);
    std::vector<gfx::Point> line;
    for (int x = 100; x <= 500; x += 10) line.push_back({double(x), 400});
    app->stroke(line);
    runFor(0.5);
    ASSERT_GT(darkOnRow(400), 200);
    ASSERT_TRUE(files->currentDocument());
    const fs::path drawn = files->currentDocument()->fileURL();
    ASSERT_FALSE(fs::exists(drawn)) << "not saved yet";
    editor->setCurrentImageIndex(0);
    engine->calls.clear();

    auto canvas = editor->canvas();
    const gfx::Point centre = canvas->center();
    const gfx::Size size = canvas->bounds().size;
    // Where the page starts (one page length away, toward the bottom of the screen as the
    // device is held) and where its shadow lies in it (along its leading edge), by orientation.
    struct Row {
        int orientation;
        gfx::Point start;
        gfx::Rect shadow;
    };
    const Row rows[] = {
        {2, {centre.x, centre.y - size.height}, {{0, size.height - 24}, {size.width, 24}}},
        {3, {centre.x - size.width, centre.y}, {{size.width - 24, 0}, {24, size.height}}},
        {4, {centre.x + size.width, centre.y}, {{0, 0}, {24, size.height}}},
        {1, {centre.x, centre.y + size.height}, {{0, 0}, {size.width, 24}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.orientation);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(r.orientation);
        engine->calls.clear();
        editor->loadNewDrawing();
        auto p = page();
        ASSERT_TRUE(p);
        EXPECT_FALSE(editor->view()->isUserInteractionEnabled());
        EXPECT_EQ(p->layer()->presentationProperties().position, r.start);
        auto shadow = p->subviews()[0];
        const gfx::Rect f = shadow->frame();
        EXPECT_NEAR(f.origin.x, r.shadow.origin.x, 1e-6);
        EXPECT_NEAR(f.origin.y, r.shadow.origin.y, 1e-6);
        EXPECT_NEAR(f.size.width, r.shadow.size.width, 1e-6);
        EXPECT_NEAR(f.size.height, r.shadow.size.height, 1e-6);
        // The shadow fades in while the page moves, then out; the page covers the canvas in 0.3 s.
        runFor(0.25);
        EXPECT_NEAR(shadow->layer()->presentationProperties().opacity, 1, 0.05);
        runFor(0.1);
        EXPECT_EQ(p->layer()->presentationProperties().position, centre);
        runFor(0.3);
        EXPECT_NEAR(shadow->layer()->presentationProperties().opacity, 0, 0.05);
        if (r.orientation != 1) runFor(4);
    }
    OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);

    // The save finishes: the drawing is kept, layers 0 and 1 emptied without undo.
    runFor(3);
    EXPECT_TRUE(fs::exists(drawn)) << "the drawing was saved before the new page";
    EXPECT_EQ(engine->count("erase 0 0"), 1u);
    EXPECT_EQ(engine->count("erase 1 0"), 1u);
    EXPECT_EQ(engine->count("clearUndo"), 1u);
    EXPECT_FALSE(page()) << "the page is gone";
    EXPECT_EQ(editor->currentImageIndex(), -1);
    EXPECT_TRUE(editor->view()->isUserInteractionEnabled());
    EXPECT_FALSE(editor->waitView());
    drawCanvas();
    runFor(0.2);
    EXPECT_EQ(darkOnRow(400), 0) << "the canvas is empty";
    EXPECT_FALSE(engine->canUndo()) << "no undo history";
}
