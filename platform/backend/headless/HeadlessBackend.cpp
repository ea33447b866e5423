/*
 * Runs the UI without a display, compositing the key window into an offscreen target on request
 * and feeding it scripted input. The constructor sets up the clock and the device profile before
 * it tries for GL. Without GL, compositor_ stays null and renderFrame returns an empty buffer,
 * while input still reaches the window. Scripted touches and scrolls share last_ for their times;
 * the router keeps a separate one for desktop input.
 */
#include "platform/backend/headless/HeadlessBackend.h"

#include <cmath>

#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/gl/HeadlessGL.h"
#include "platform/ui/Application.h"
#include "platform/ui/CommitLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"

namespace ui {

HeadlessBackend::HeadlessBackend() : HeadlessBackend(Options{}) {}

HeadlessBackend::HeadlessBackend(Options options) {
    auto& loop = core::RunLoop::main();
    if (options.manualClock) clock_ = loop.useManualClock();
    setDeviceProfile(options.profile.value_or(DeviceProfile::tablet()));
    install();
    auto& gl = gl::HeadlessGL::shared();
    if (gl.available() && gl.makeCurrent()) {
        compositor_ = std::make_unique<Compositor>();
        if (!compositor_->ready()) {
            error_ = "the compositor's shaders did not build";
            // glAvailable and renderFrame judge by this pointer alone, so a compositor that is not
            // ready must not stay in it.
            compositor_.reset();
        }
    } else {
        error_ = gl.error().empty() ? "no GL context" : gl.error();
    }
    if (compositor_) {
        snapshotRenderer() = [this](View& v, double scale) -> gfx::ImageRef {
            if (!makeGLCurrent()) return nullptr;
            return compositor_->renderToImage(*v.layer(), scale);
        };
    }
    CommitLoop::shared().setPresenter([this] { present(); });
    // Runs the router's idle checks on the loop's clock, so with a manual clock a pinch or a wheel
    // scroll ends only once the test moves time on.
    tick_ = loop.addBeforeTimersObserver([this] { router_.tick(core::RunLoop::main().now()); });
}

HeadlessBackend::~HeadlessBackend() {
    core::RunLoop::main().removeHook(tick_);
    CommitLoop::shared().setPresenter(nullptr);
    // GL deletes act on the current context, so the target and the compositor are released here,
    // after making it current, rather than left to the member destructors.
    if (compositor_ && makeGLCurrent()) {
        screen_.reset();
        compositor_.reset();
    }
    // clock_ is set only when this backend asked for the manual clock, so a loop left on its own
    // clock is not touched.
    if (clock_) core::RunLoop::main().setClock(nullptr);
}

bool HeadlessBackend::makeGLCurrent() { return gl::HeadlessGL::shared().available() && gl::HeadlessGL::shared().makeCurrent(); }

int HeadlessBackend::glVersion() const {
    auto* c = gl::HeadlessGL::shared().context();
    return c ? c->clientVersion() : 0;
}

gfx::PixelBuffer HeadlessBackend::renderFrame() {
    auto w = Application::sharedApplication().keyWindow();
    if (!compositor_ || !makeGLCurrent()) {
        core::logTagged("HEADLESS", "renderFrame: %s", error_.c_str());
        return {};
    }
    gfx::Rect b = Screen::mainScreen().bounds();
    double s = Screen::mainScreen().scale();
    // Rounds to the nearest pixel, as truncation would lose one whenever the product falls just
    // under a whole number; 333.5 points at scale 1.5 give 500.
    int pw = int(std::lround(b.size.width * s)), ph = int(std::lround(b.size.height * s));
    // Made at the first frame, when a context is known to be current, then kept and resized to
    // follow the screen's bounds and scale.
    if (!screen_) screen_ = std::make_unique<RenderTarget>(pw, ph);
    screen_->resize(pw, ph);
    if (w) w->layoutAndDisplayIfNeeded();
    // Layout and display run view code, so the context is made current again before the GL calls
    // that follow.
    makeGLCurrent();
    glBindFramebuffer(GL_FRAMEBUFFER, screen_->framebuffer());
    if (w) {
        compositor_->render(*w->layer(), pw, ph, s, gfx::Color::black());
    } else {
        // No key window gives an opaque black frame, which keeps it distinct from the empty buffer
        // returned without GL.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    return screen_->readPixels();
}

bool HeadlessBackend::saveScreenshot(const std::filesystem::path& path) {
    gfx::PixelBuffer px = renderFrame();
    if (px.empty()) return false;
    auto png = gfx::Image::make(std::move(px), Screen::mainScreen().scale())->pngData();
    if (png.empty()) return false;
    return core::writeFileAtomically(path, core::Data(png.begin(), png.end()));
}

// Only looks: last_ is left alone, so two calls in a row give the same time until a touch or a
// scroll uses it. A manual clock standing at 2.0 after an input at 2.0 gives 2.001.
double HeadlessBackend::nextTimestamp() {
    double t = core::RunLoop::main().now();
    if (!(t > last_)) t = last_ + 0.001;
    return t;
}

bool HeadlessBackend::touches(std::vector<Touch::Input> inputs) {
    auto w = Application::sharedApplication().keyWindow();
    if (!w) {
        core::logTagged("HEADLESS", "touches: no key window");
        return false;
    }
    double t = nextTimestamp();
    // A timestamp of 0 means none was given; such inputs share one time and so count as
    // simultaneous.
    for (auto& in : inputs)
        if (in.timestamp == 0) in.timestamp = t;
    // Taking the maximum keeps an explicit time in the past from pulling last_ back.
    for (const auto& in : inputs) last_ = std::max(last_, in.timestamp);
    return w->handleTouchInputs(inputs);
}

bool HeadlessBackend::touchDown(uint64_t id, gfx::Point p, TouchType type, double force, double maxForce) {
    Touch::Input in;
    in.identifier = id;
    in.phase = TouchPhase::Began;
    in.location = p;
    in.type = type;
    in.force = force;
    in.maximumForce = maxForce;
    return touches({in});
}

bool HeadlessBackend::touchMove(uint64_t id, gfx::Point p, double force) {
    Touch::Input in;
    in.identifier = id;
    in.phase = TouchPhase::Moved;
    in.location = p;
    in.force = force;
    // The caller passes only the force, so the type and maximum force are copied from the live
    // touch with this id. An unknown id keeps the defaults.
    auto w = Application::sharedApplication().keyWindow();
    if (w)
        for (const auto& t : w->activeTouches())
            if (t->identifier() == id) {
                in.type = t->type();
                in.maximumForce = t->maximumPossibleForce();
            }
    return touches({in});
}

bool HeadlessBackend::touchUp(uint64_t id, gfx::Point p) {
    Touch::Input in;
    in.identifier = id;
    in.phase = TouchPhase::Ended;
    in.location = p;
    return touches({in});
}

bool HeadlessBackend::touchCancel(uint64_t id, gfx::Point p) {
    Touch::Input in;
    in.identifier = id;
    in.phase = TouchPhase::Cancelled;
    in.location = p;
    return touches({in});
}

void HeadlessBackend::scroll(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase) {
    auto w = Application::sharedApplication().keyWindow();
    if (!w) return;
    double t = nextTimestamp();
    last_ = t;
    w->handleScroll(location, delta, type, phase, t);
}

}  // namespace ui
