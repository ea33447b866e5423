/*
 * Composes a view tree of eight colour bars above a panel and a GL view, with the positions and
 * sizes worked out from the given frame.
 */
#include "app/TestPattern.h"

#include "platform/gl/GL.h"
#include "platform/ui/GLView.h"

const unsigned kTestPatternBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};

namespace {

// Splits the value into bytes: 0xFFFF00 gives 255, 255, 0. The red part is not masked, so the
// value must stay within 24 bits.
gfx::Color colour(unsigned rgb) { return gfx::Color::rgba8(int(rgb >> 16), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }

// Clears its drawable to a dark teal: proof that the GL view's framebuffer reaches the screen.
class PatternGLView : public ui::GLView {
public:
    void drawRect(const gfx::Rect&) override {
        glClearColor(0.0f, 0.4f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

}  // namespace

std::shared_ptr<ui::View> makeTestPatternView(const gfx::Rect& frame) {
    auto root = ui::View::withFrame(frame);
    root->setBackgroundColor(gfx::Color::gray());
    double w = frame.size.width, h = frame.size.height;
    double barW = w / 8, barH = h * 2 / 3;
    for (int i = 0; i < 8; ++i) {
        auto bar = ui::View::withFrame(gfx::Rect(i * barW, 0, barW, barH));
        bar->setBackgroundColor(colour(kTestPatternBars[i]));
        root->addSubview(bar);
    }
    // In an 800 by 600 frame the bars are 100 by 400 and m is 24. The panel spans x 24 to 388 and
    // the GL view 412 to 776, so the side margins and the gap are all 24.
    double m = std::min(w, h) * 0.04;
    auto panel = ui::View::withFrame(gfx::Rect(m, barH + m, w / 2 - 1.5 * m, h - barH - 2 * m));
    panel->setBackgroundColor(gfx::Color::white());
    panel->layer()->setCornerRadius(m);
    panel->layer()->setBorderWidth(3);
    panel->layer()->setBorderColor(gfx::Color::black());
    root->addSubview(panel);
    auto gl = core::make<PatternGLView>();
    gl->setFrame(gfx::Rect(w / 2 + 0.5 * m, barH + m, w / 2 - 1.5 * m, h - barH - 2 * m));
    root->addSubview(gl);
    return root;
}
