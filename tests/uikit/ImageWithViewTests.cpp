/*
 * Shows a small two-colour view tree on the headless backend and checks that a snapshot of it has
 * the view's size, the screen's scale and the subview's pixels.
 */
#include <gtest/gtest.h>

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "uikit/ImageUtilities.h"

using gfx::Color;
using gfx::Rect;

TEST(ImageWithView, SnapshotOfTheHierarchyAtTheScreenScale) {
    auto backend = std::make_unique<ui::HeadlessBackend>();
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    auto window = ui::Window::withScreenBounds();
    window->makeKeyAndVisible();
    auto v = ui::View::withFrame(Rect(10, 10, 10, 6));
    v->setBackgroundColor(Color::blue());
    auto left = ui::View::withFrame(Rect(0, 0, 5, 6));
    left->setBackgroundColor(Color::red());
    v->addSubview(left);
    window->addSubview(v);
    const double s = gfx::screenScale();
    gfx::ImageRef img = uikit::imageWithView(v);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->size(), gfx::Size(10, 6));
    EXPECT_EQ(img->scale(), s);
    // Pixel indices are points times the scale: at scale 2 the samples are (2, 2), in the red left
    // half, and (16, 10), in the blue right half of a 20 by 12 image.
    const uint8_t* l = img->pixels().pixel(int(1 * s), int(1 * s));
    const uint8_t* r = img->pixels().pixel(int(8 * s), int(5 * s));
    EXPECT_EQ((std::array<int, 4>{l[0], l[1], l[2], l[3]}), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ((std::array<int, 4>{r[0], r[1], r[2], r[3]}), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(uikit::imageWithView(nullptr), nullptr);
    // The window is released before the backend it was shown on.
    window.reset();
    ui::Application::sharedApplication().resetForTesting();
    backend.reset();
}
