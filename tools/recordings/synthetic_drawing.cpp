// The synthetic drawing: input made on a fixed clock and fed to the engine while a recording
// host gathers the records.

#include "tools/recordings/synthetic_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/brushes/brush_input.h"
#include "engine/recording.h"
#include "engine/renderer.h"
#include "platform/core/Object.h"
#include "platform/gl/HeadlessGL.h"

namespace {

// Checks the options, brings the headless engine to a fixed starting state, plays strokes, a tap
// and a fill into it, and returns the bytes the engine hands to the recording host. Session turns
// a polyline into touch samples on its own clock, so touch times do not depend on how fast the
// tool runs. Shapes are laid out in canvas points and multiplied by the scale just before they
// reach the engine. The engine is shared state, so setup, attaching the host, drawing, detaching
// and the final reset have to keep this order.
struct Point {
    float x, y;  // canvas points
};

// Holds a reference to the options, which must outlive the session. The clock runs on from one
// stroke to the next, so later strokes get later times.
class Session {
public:
    Session(const SyntheticDrawingOptions& o) : o_(o) {}

    // Walks the polyline at the speed, one input sample per tick, a frame every
    // inputRate / frameRate samples.
    void stroke(const std::vector<Point>& path, float speed, bool stylus) {
        const float step = speed / o_.inputRate;
        std::vector<Point> samples{path.front()};
        float carry = 0;
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const float dx = path[i + 1].x - path[i].x, dy = path[i + 1].y - path[i].y;
            const float len = std::hypot(dx, dy);
            // carry is the distance covered since the last sample. At 600 points per second and
            // 120 samples, step is 5: a 12-point segment gets samples at 5 and 10, carry becomes
            // 2, and the next segment's first sample lies 3 points in. carry stays below step, so
            // at starts above 0 and a segment of length 0 never reaches the division by len.
            float at = step - carry;
            while (at <= len) {
                samples.push_back({path[i].x + dx * at / len, path[i].y + dy * at / len});
                at += step;
            }
            carry = len - (at - step);
        }
        // Only whole steps are sampled, so the last sample can lie up to one step short of the
        // path's end.
        for (size_t i = 0; i < samples.size(); ++i) {
            const float vx = samples[i].x * o_.scale, vy = samples[i].y * o_.scale;
            const uint64_t t = tick();
            // A stylus presses harder towards the middle of its stroke.
            const float pressure = 0.3f + 0.6f * std::sin(3.14159265f * float(i) / float(samples.size()));
            if (i == 0) {
                if (stylus)
                    rendererOnStylusTouchBegan(t, 0, vx, vy, pressure, 0, 0, 0);
                else
                    rendererOnTouchBegan(t, vx, vy);
            } else if (i + 1 < samples.size()) {
                if (stylus)
                    rendererOnStylusTouchMoved(t, vx, vy, pressure, 0, 0, 0);
                else
                    rendererOnTouchMoved(t, vx, vy);
            } else {
                if (stylus)
                    rendererOnStylusTouchEnded(t, vx, vy, pressure, 0, 0, 0);
                else
                    rendererOnTouchEnded(t, vx, vy);
            }
        }
        frames(2);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) rendererDrawFrame();
    }

    float width() const { return float(o_.canvasWidth) / o_.scale; }
    float height() const { return float(o_.canvasHeight) / o_.scale; }

private:
    // The touch clock in milliseconds; draws a frame whenever a frame's time has passed.
    uint64_t tick() {
        time_ += 1000.0 / double(o_.inputRate);
        // One frame per sample is enough because frameRate never exceeds inputRate. The frame is
        // drawn before this tick's touch event is sent.
        if (time_ >= nextFrame_) {
            rendererDrawFrame();
            nextFrame_ += 1000.0 / double(o_.frameRate);
        }
        return uint64_t(std::llround(time_));
    }

    const SyntheticDrawingOptions& o_;
    double time_ = 1000, nextFrame_ = 1000;
};

// One full sine period from x0 to x1 in points + 1 vertices; points must be above 0.
std::vector<Point> wave(float x0, float x1, float y, float amplitude, int points) {
    std::vector<Point> p;
    for (int i = 0; i <= points; ++i) {
        const float u = float(i) / float(points);
        p.push_back({x0 + (x1 - x0) * u, y + amplitude * std::sin(u * 2 * 3.14159265f)});
    }
    return p;
}

// The last vertex falls back on the first, apart from rounding, which closes the ring.
std::vector<Point> loop(float cx, float cy, float r, int points) {
    std::vector<Point> p;
    for (int i = 0; i <= points; ++i) {
        const float a = 2 * 3.14159265f * float(i) / float(points);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

}  // namespace

std::vector<uint8_t> recordSyntheticDrawing(const SyntheticDrawingOptions& o, std::string* error) {
    auto fail = [&](const char* message) {
        if (error) *error = message;
        return std::vector<uint8_t>();
    };
    if (o.canvasWidth < 16 || o.canvasHeight < 16 || o.canvasWidth > 8192 || o.canvasHeight > 8192)
        return fail("canvas sizes run from 16 to 8192 pixels");
    // The range checks are negated so that NaN, which fails every comparison, is refused too.
    if (!(o.scale >= 1 && o.scale <= 4)) return fail("the scale runs from 1 to 4");
    if (!(o.inputRate >= 10 && o.inputRate <= 1000) || !(o.frameRate >= 1 && o.frameRate <= o.inputRate))
        return fail("input rates run from 10 to 1000 per second, frame rates from 1 to the input rate");
    // A speed of 0 would give Session::stroke a step of 0, and its sampling loop would not end.
    for (float v : o.speeds)
        if (!(v > 0 && v <= 100000)) return fail("speeds are above 0 and at most 100000 points per second");
    gl::HeadlessGL& gl = gl::HeadlessGL::shared();
    if (!gl.available() || !gl.makeCurrent()) return fail("no headless GL");

    std::srand(o.seed);
    brushSetRandomSeed(o.seed);
    gl.defaultFramebuffer(o.canvasWidth, o.canvasHeight).bind();
    rendererReset();
    rendererInit(o.canvasWidth, o.canvasHeight, o.scale, o.scale);
    rendererSetViewSize(o.canvasWidth, o.canvasHeight, o.scale, o.scale);
    rendererSetCurrentLayerIndex(1);
    // Colours and slider values outlive a reset: every recording starts from the same ones.
    rendererSetColor(0, 0, 0);
    rendererSetBrushWidth(0, 1);
    rendererSetBrushAlpha(1);
    rendererSetOpacity(1);
    rendererDrawFrame();

    std::vector<uint8_t> bytes;
    auto host = core::make<core::Object>();
    host->setInstanceMethod("onAppendData:", [&bytes](const core::Value& args) {
        const core::Data& d = args[0].dataValue();
        bytes.insert(bytes.end(), d.begin(), d.end());
        return core::Value();
    });
    // No host data goes with the strokes.
    host->setInstanceMethod("onRecordNeeded", [](const core::Value&) { return core::Value(); });
    // Attached after the setup calls and their frame, so bytes gathers only what comes from here
    // on.
    rendererSetRecordingHost(host);

    Session s(o);
    if (!o.preset.empty()) rendererLoadPreset(std::make_shared<const std::string>(o.preset), nullptr);
    const float w = s.width(), h = s.height();
    if (o.scribble) {
        rendererSetColor(0.15f, 0.15f, 0.18f);
        s.frames(1);
        std::vector<Point> zigzag;
        for (int i = 0; i <= 12; ++i)
            zigzag.push_back({w * (0.3f + 0.4f * float(i % 2)), h * (0.36f + 0.2f * float(i) / 12)});
        s.stroke(zigzag, o.speeds.empty() ? 900 : o.speeds.front(), false);
        s.frames(2);
        rendererSetRecordingHost(nullptr);
        rendererReset();
        return bytes;
    }
    rendererSetColor(0.1f, 0.3f, 0.7f);
    s.frames(1);
    for (size_t i = 0; i < o.speeds.size(); ++i) {
        // The waves spread evenly between 0.15 and 0.65 of the height, above the stylus wave at
        // 0.72: three speeds give 0.275, 0.4 and 0.525.
        const float y = h * (0.15f + 0.5f * float(i + 1) / float(o.speeds.size() + 1));
        s.stroke(wave(w * 0.1f, w * 0.9f, y, h * 0.04f, 32), o.speeds[i], false);
    }
    s.stroke(wave(w * 0.1f, w * 0.9f, h * 0.72f, h * 0.03f, 32), o.speeds.empty() ? 600 : o.speeds.front(), true);
    rendererTap(w * 0.5f * o.scale, h * 0.1f * o.scale);
    s.frames(1);
    rendererSetColor(0.9f, 0.4f, 0.1f);
    const float cx = w * 0.5f, cy = h * 0.86f, r = std::min(w, h) * 0.08f;
    s.stroke(loop(cx, cy, r, 48), 400, false);
    // The fill starts at the loop's centre, on the layer made current above, so the loop that
    // bounds it has to be drawn first.
    rendererFillLayerWithColorAtPosition(1, {nullptr}, {}, {}, cx * o.scale, cy * o.scale, 1, 1, 1);
    s.frames(2);

    // Detached before the reset, to keep the reset out of the recording, and before the return,
    // because the host's lambda writes to the local bytes.
    rendererSetRecordingHost(nullptr);
    rendererReset();
    return bytes;
}
