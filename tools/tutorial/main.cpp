// ostrel_tutorial_assets: the first-run tutorial's pictures, drawn here with the app's 2-D
// context, and its hint animations, written as animation JSON.
//
//   ostrel_tutorial_assets RESOURCES
//
// writes under RESOURCES:
//   tutorial/animations/<name>/NN.png   frame animations at 2x (caption bubbles in and out for
//                                       the four styles, "Erase", "Yes", "Welcome")
//   tutorial/lottie/<name>.json         hint animations: fingertips that tap, pinch, drag, swipe
//   images/{smile,head,eyeL,eyeR}.png   dashed guides over a 768 x 1024 canvas
// The same run gives the same files.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "platform/gfx/Context.h"
#include "platform/gfx/Image.h"
#include "platform/gfx/Path.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Draws the tutorial's pictures and writes its hint animations under one resources folder.
// Pictures go through draw, which hands a fresh bitmap context to a paint function and returns PNG
// bytes; writeFrames calls it once per frame with a time t from 0 to 1, writeGuide once for a
// canvas-sized picture. The hints are not drawn here: small helpers build animation JSON from
// fixed values and keyframes, and writeHints saves it as text. Files are saved by writeBytes,
// whose false result travels up to main and stops the run.
constexpr double kPi = std::numbers::pi;
constexpr double kScale = 2;  // frame animations are drawn at 2x
// Bubble frames: the caption zone's size in points.
constexpr double kBubbleW = 460, kBubbleH = 200;

// The tutorial's palette (the pictures' own colours).
const gfx::Color kBlue = gfx::Color::rgba(0.13, 0.45, 0.93, 1);
const gfx::Color kOrange = gfx::Color::rgba(0.96, 0.55, 0.16, 1);
const gfx::Color kPurple = gfx::Color::rgba(0.52, 0.32, 0.86, 1);
const gfx::Color kTeal = gfx::Color::rgba(0.06, 0.62, 0.58, 1);
const gfx::Color kRed = gfx::Color::rgba(0.84, 0.22, 0.24, 1);
const gfx::Color kGreen = gfx::Color::rgba(0.20, 0.70, 0.33, 1);
const gfx::Color kInk = gfx::Color::rgba(0.20, 0.20, 0.24, 1);
const gfx::Color kGuide = gfx::Color::rgba(0.13, 0.45, 0.93, 0.85);

// Makes missing folders first, since opening a stream does not, and replaces a file that is
// already there.
bool writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// One picture of w x h points at the scale, y down.
std::vector<uint8_t> draw(double w, double h, double scale, const std::function<void(gfx::Context&)>& paint) {
    gfx::BitmapContext ctx(int(std::lround(w * scale)), int(std::lround(h * scale)),
                           gfx::PixelBuffer::Format::RGBA8Premultiplied, gfx::BitmapContext::Origin::TopLeft);
    // Paint functions work in points and this transform turns them into pixels: a 460 x 200 bubble
    // frame at scale 2 is 920 x 400 pixels.
    ctx.scaleCTM(scale, scale);
    ctx.setShouldAntialias(true);
    paint(ctx);
    return gfx::Image::make(ctx.pixels())->pngData();
}

bool writeFrames(const fs::path& root, const std::string& name, int count,
                 const std::function<void(gfx::Context&, double t)>& paint) {
    const fs::path folder = root / "tutorial" / "animations" / name;
    // Old frames go first, so that a smaller count leaves no stale higher-numbered files behind.
    fs::remove_all(folder);
    for (int i = 0; i < count; ++i) {
        // t reaches both ends: 7 frames give 0, 1/6 and so on up to 1. A single frame shows the
        // final state, which also avoids dividing by zero.
        const double t = count > 1 ? double(i) / double(count - 1) : 1;
        char file[16];
        std::snprintf(file, sizeof file, "%02d.png", i);
        if (!writeBytes(folder / file, draw(kBubbleW, kBubbleH, kScale, [&](gfx::Context& c) { paint(c, t); })))
            return false;
    }
    return true;
}

double easeOut(double t) { return 1 - (1 - t) * (1 - t); }
// Rises to 1.08 at t = 0.7, then settles in a straight line to 1, so a bubble swells past its full
// size and springs back. Both branches give 1.08 at 0.7, so there is no jump.
double overshoot(double t) { return t < 0.7 ? easeOut(t / 0.7) * 1.08 : 1.08 - 0.08 * (t - 0.7) / 0.3; }

// The four bubble shapes, centred in the zone, at a size factor k (1 = full).
gfx::Path bubblePath(int style, double k) {
    const double cx = kBubbleW / 2, cy = kBubbleH / 2;
    // At k = 1 the box is 436 x 176 points, which leaves 12 points free on every side.
    const double w = (kBubbleW - 24) * k, h = (kBubbleH - 24) * k;
    gfx::Path p;
    switch (style) {
        case 0: {  // a grumbling cloud: bumps around an ellipse
            const int bumps = 14;
            for (int i = 0; i <= bumps * 8; ++i) {
                const double a = 2 * kPi * i / (bumps * 8);
                // |sin(7a)| makes 14 bumps in a turn. With 8 segments to a bump, each dip between
                // bumps falls on a vertex and stays sharp. The largest factors, 1.07 * 0.93 and
                // 1.07 * 0.9, are below 1, so the cloud keeps within the box.
                const double r = 1 + 0.07 * std::fabs(std::sin(a * bumps / 2));
                const gfx::Point q(cx + std::cos(a) * w / 2 * r * 0.93, cy + std::sin(a) * h / 2 * r * 0.9);
                if (i == 0) p.moveTo(q);
                else p.lineTo(q);
            }
            p.closeSubpath();
            break;
        }
        case 1:  // a round pill
            // Half the shorter side as the radius turns the ends into semicircles, 88 points at
            // full size.
            p = gfx::Path::roundedRect(gfx::Rect(cx - w / 2, cy - h / 2, w, h), std::min(w, h) / 2);
            break;
        case 2: {  // a hand-drawn blob
            const int n = 96;
            for (int i = 0; i <= n; ++i) {
                const double a = 2 * kPi * i / n;
                // Whole multiples of a make the outline meet itself after a full turn, while two
                // unlike waves keep it uneven.
                const double r = 1 + 0.035 * std::sin(3 * a) + 0.025 * std::sin(7 * a + 1);
                const gfx::Point q(cx + std::cos(a) * w / 2 * r * 0.62, cy + std::sin(a) * h / 2 * r * 0.62);
                if (i == 0) p.moveTo(q);
                else p.lineTo(q);
            }
            p.closeSubpath();
            break;
        }
        default:  // a card
            // The radius scales with k, so the card keeps its proportions as it grows and shrinks.
            p = gfx::Path::roundedRect(gfx::Rect(cx - w / 2, cy - h / 2, w, h), 18 * k);
            break;
    }
    return p;
}

// The style numbers are shared with bubblePath and the names in writeBubbles, so a change of order
// has to be made in all three.
gfx::Color bubbleColor(int style) {
    switch (style) {
        case 0: return kRed;
        case 1: return kBlue;
        case 2: return kPurple;
        default: return kTeal;
    }
}

void paintBubble(gfx::Context& c, int style, double k, double alpha) {
    // The first frame of an "_In" run has k = 0, and the last of an "_Out" or "_Out_alt" run has k
    // or alpha 0; these stay fully transparent.
    if (k <= 0.01 || alpha <= 0) return;
    c.saveGState();
    c.setAlpha(alpha);
    c.setShadow(gfx::Size(0, 3), 6, gfx::Color::rgba(0, 0, 0, 0.25));
    c.setFillColor(bubbleColor(style));
    c.fillPath(bubblePath(style, k));
    // Cleared before the stroke, or the white outline would cast a shadow of its own onto the
    // fill.
    c.clearShadow();
    c.setStrokeColor(gfx::Color::white(1));
    c.setLineWidth(3);
    // Slightly smaller than the fill, so that at full size the 3-point line lies inside the
    // coloured edge.
    c.strokePath(bubblePath(style, k * 0.97));
    c.restoreGState();
}

bool writeBubbles(const fs::path& root) {
    const char* names[] = {"Grumble", "Round1", "Scribble1", "Square1"};
    for (int style = 0; style < 4; ++style) {
        const std::string n = names[style];
        if (!writeFrames(root, n + "_In", 7, [style](gfx::Context& c, double t) { paintBubble(c, style, overshoot(t), 1); }))
            return false;
        // Out: the bubble shrinks away; the alternative one drops and fades.
        if (!writeFrames(root, n + "_Out", 6, [style](gfx::Context& c, double t) { paintBubble(c, style, 1 - t, 1); }))
            return false;
        if (style == 1 || style == 3) {
            if (!writeFrames(root, n + "_Out_alt", 6, [style](gfx::Context& c, double t) {
                    // The shift needs no undoing, because draw gives each frame its own context.
                    c.translateCTM(0, 40 * t);
                    paintBubble(c, style, 1, 1 - t);
                }))
                return false;
        }
    }
    return true;
}

// A wipe across the bubble: a white band sweeping from left to right, leaving the bubble clean.
bool writeErase(const fs::path& root) {
    return writeFrames(root, "Erase", 8, [](gfx::Context& c, double t) {
        // x runs from -80 to 540 and the band's corners lie between x - 50 and x + 30, so at both
        // ends it is wholly outside the 460-point zone: the first and last frames are empty.
        const double x = -80 + (kBubbleW + 160) * t;
        c.saveGState();
        c.setFillColor(gfx::Color::white(0.85));
        gfx::Path band;
        band.moveTo(gfx::Point(x - 30, 30));
        band.lineTo(gfx::Point(x + 30, 30));
        band.lineTo(gfx::Point(x + 10, kBubbleH - 30));
        band.lineTo(gfx::Point(x - 50, kBubbleH - 30));
        band.closeSubpath();
        c.fillPath(band);
        c.restoreGState();
    });
}

// A green tick in a disc, pulsing (played in a loop).
bool writeYes(const fs::path& root) {
    return writeFrames(root, "Yes", 10, [](gfx::Context& c, double t) {
        // The sine is 0 at t = 0 and t = 1, so the last frame matches the first and the loop does
        // not jump. The tick's points and line width follow r and k, so it pulses with the disc.
        const double k = 1 + 0.08 * std::sin(2 * kPi * t);
        const double cx = kBubbleW / 2, cy = kBubbleH / 2, r = 60 * k;
        c.setShadow(gfx::Size(0, 3), 6, gfx::Color::rgba(0, 0, 0, 0.25));
        c.setFillColor(kGreen);
        c.fillEllipseInRect(gfx::Rect(cx - r, cy - r, 2 * r, 2 * r));
        c.clearShadow();
        gfx::Path tick;
        tick.moveTo(gfx::Point(cx - 0.45 * r, cy + 0.02 * r));
        tick.lineTo(gfx::Point(cx - 0.12 * r, cy + 0.35 * r));
        tick.lineTo(gfx::Point(cx + 0.5 * r, cy - 0.35 * r));
        c.setStrokeColor(gfx::Color::white(1));
        c.setLineWidth(12 * k);
        c.setLineCap(gfx::LineCap::Round);
        c.setLineJoin(gfx::LineJoin::Round);
        c.strokePath(tick);
    });
}

// Welcome: a pencil drawing a wave that grows into a smile, with a few sparkles.
bool writeWelcome(const fs::path& root) {
    return writeFrames(root, "Welcome", 20, [](gfx::Context& c, double t) {
        const double cx = kBubbleW / 2, cy = kBubbleH / 2;
        const double r = 70;
        c.setShadow(gfx::Size(0, 3), 6, gfx::Color::rgba(0, 0, 0, 0.2));
        c.setFillColor(kOrange);
        const double k = easeOut(std::min(1.0, t * 2.5));
        c.fillEllipseInRect(gfx::Rect(cx - r * k, cy - r * k, 2 * r * k, 2 * r * k));
        c.clearShadow();
        // The disc is at about 0.94 of its size by now and full at t = 0.4. The mouth grows until
        // t = 0.8, while both eyes appear at once.
        if (t > 0.3) {
            // The smile, drawn stroke by stroke.
            const double u = std::min(1.0, (t - 0.3) / 0.5);
            gfx::Path smile;
            // Angles from 0.15 pi to 0.85 pi lie below the centre because y runs down, which makes
            // the arc a smile. Only its end angle moves with u.
            smile.addArc(gfx::Point(cx, cy + 2), 38, kPi * 0.15, kPi * (0.15 + 0.7 * u), true);
            c.setStrokeColor(gfx::Color::white(1));
            c.setLineWidth(9);
            c.setLineCap(gfx::LineCap::Round);
            c.strokePath(smile);
            c.setFillColor(gfx::Color::white(1));
            c.fillEllipseInRect(gfx::Rect(cx - 26, cy - 30, 14, 18));
            c.fillEllipseInRect(gfx::Rect(cx + 12, cy - 30, 14, 18));
        }
        // Sparkles around the disc.
        for (int i = 0; i < 6; ++i) {
            const double a = 2 * kPi * i / 6 + t * 0.8;
            // The distance swings between 78 and 102 and the radius s between 2 and 8, so a
            // sparkle never reaches inside the disc's radius of 70. Adding i shifts the phases, so
            // the six do not pulse together.
            const double d = r + 20 + 12 * std::sin(2 * kPi * t + i);
            const double s = 5 + 3 * std::sin(2 * kPi * t * 2 + i);
            c.setFillColor(i % 2 ? kBlue : kPurple);
            c.fillEllipseInRect(gfx::Rect(cx + std::cos(a) * d - s, cy + std::sin(a) * d - s, 2 * s, 2 * s));
        }
    });
}

// ---- Hint animations -----------------------------------------------------------------------------

constexpr int kHintSide = 260;  // the player reads the stage size as integers
constexpr int kHintFrames = 40;  // at 25 frames a second

// A property that does not move: "a" is 0 and "k" holds the value itself. nlohmann::json reads a
// brace list of pairs that start with a string as an object and other lists as arrays, which the
// nested lists below rely on.
json value(double v) { return {{"a", 0}, {"k", v}}; }
json vec(std::vector<double> v) { return {{"a", 0}, {"k", v}}; }
// Keyframes of a vector: pairs of (frame, value), eased.
json keys(const std::vector<std::pair<double, std::vector<double>>>& ks) {
    json k = json::array();
    for (size_t i = 0; i < ks.size(); ++i) {
        json f = {{"t", ks[i].first}, {"s", ks[i].second}};
        // Each keyframe but the last names its target in "e", the next keyframe's value, and has
        // curve handles that start and end the move slowly. The last has nothing to move to.
        // Frames must be given in ascending order.
        if (i + 1 < ks.size()) {
            f["e"] = ks[i + 1].second;
            f["i"] = {{"x", {0.4}}, {"y", {1}}};
            f["o"] = {{"x", {0.6}}, {"y", {0}}};
        }
        k.push_back(f);
    }
    return {{"a", 1}, {"k", k}};
}

// Anchor and rotation stay at 0. Scale and opacity are percentages.
json transform(json position, json scale, json opacity) {
    return {{"a", vec({0, 0, 0})}, {"p", position}, {"s", scale}, {"r", value(0)}, {"o", opacity}};
}

// A fingertip: a white disc with a grey edge and a soft ring (the ring shows the press).
json fingertip(const std::string& name, json position, json pressScale, json ringOpacity, json opacity) {
    // pressScale sits in the disc's own group, so the tip shrinks under a press while the ring
    // keeps its size. With its stroke the disc is 58 across and the ring's inner edge is 80, so
    // they do not touch.
    json disc = {{"ty", "gr"},
                 {"nm", "tip"},
                 {"it",
                  {{{"ty", "el"}, {"p", vec({0, 0})}, {"s", vec({54, 54})}},
                   {{"ty", "fl"}, {"c", vec({1, 1, 1, 1})}, {"o", value(100)}},
                   {{"ty", "st"}, {"c", vec({0.35, 0.38, 0.45, 1})}, {"o", value(100)}, {"w", value(4)}},
                   {{"ty", "tr"}, {"p", vec({0, 0})}, {"a", vec({0, 0})}, {"s", pressScale}, {"r", value(0)}, {"o", value(100)}}}}};
    json ring = {{"ty", "gr"},
                 {"nm", "ring"},
                 {"it",
                  {{{"ty", "el"}, {"p", vec({0, 0})}, {"s", vec({86, 86})}},
                   {{"ty", "st"}, {"c", vec({0.13, 0.45, 0.93, 1})}, {"o", ringOpacity}, {"w", value(6)}},
                   {{"ty", "tr"}, {"p", vec({0, 0})}, {"a", vec({0, 0})}, {"s", vec({100, 100})}, {"r", value(0)}, {"o", value(100)}}}}};
    return {{"ddd", 0},        {"ind", 1},        {"ty", 4},      {"nm", name}, {"sr", 1},
            {"ks", transform(position, vec({100, 100, 100}), opacity)}, {"ao", 0},
            {"shapes", {ring, disc}}, {"ip", 0},    {"op", kHintFrames}, {"st", 0}, {"bm", 0}};
}

json animation(const std::string& name, std::vector<json> layers) {
    // fingertip gives every layer the index 1; renumbering makes the indices distinct within one
    // animation.
    for (size_t i = 0; i < layers.size(); ++i) layers[i]["ind"] = int(i + 1);
    return {{"v", "5.5.2"}, {"fr", 25}, {"ip", 0}, {"op", kHintFrames}, {"w", kHintSide}, {"h", kHintSide},
            {"nm", name},   {"ddd", 0}, {"assets", json::array()}, {"layers", layers}};
}

// The tip shrinks to 80% by frame 12 and is back by 18, while the ring peaks at 13 and is gone by
// 24. delay shifts these but not the fades, so above 8 the ring would still show when the fade-out
// starts at frame 32. The finger is invisible at frames 0 and 39, so a repeat does not jump.
json tap(double x, double y, double delay) {
    const double d = delay;
    return fingertip("finger", vec({x, y, 0}),
                     keys({{0, {100, 100, 100}}, {8 + d, {100, 100, 100}}, {12 + d, {80, 80, 100}}, {18 + d, {100, 100, 100}}}),
                     keys({{0, {0}}, {10 + d, {0}}, {13 + d, {90}}, {24 + d, {0}}}),
                     keys({{0, {0}}, {4, {100}}, {32, {100}}, {39, {0}}}));
}

// The finger waits until frame 8, travels until 30, and rests there while it fades out. The
// pressed size and the ring hold for the length of the move, so it reads as a drag.
json moving(double x0, double y0, double x1, double y1) {
    return fingertip("finger", keys({{0, {x0, y0, 0}}, {8, {x0, y0, 0}}, {30, {x1, y1, 0}}, {39, {x1, y1, 0}}}),
                     keys({{0, {100, 100, 100}}, {6, {100, 100, 100}}, {9, {84, 84, 100}}, {30, {84, 84, 100}}, {33, {100, 100, 100}}}),
                     keys({{0, {0}}, {8, {80}}, {30, {80}}, {34, {0}}}),
                     keys({{0, {0}}, {4, {100}}, {34, {100}}, {39, {0}}}));
}

bool writeHints(const fs::path& root) {
    const double c = kHintSide / 2.0;
    // Two-finger hints are two layers. With c = 130, one finger of "Pinch_In" goes from (100, 160)
    // to (35, 225) and the other mirrors it from (160, 100) to (225, 35).
    const std::vector<std::pair<std::string, json>> hints = {
        {"Tap", animation("Tap", {tap(c, c, 0)})},
        {"Tap_Fingers", animation("Tap_Fingers", {tap(c - 40, c, 0), tap(c + 40, c, 0)})},
        // Zooming in spreads the fingers; zooming out brings them together.
        {"Pinch_In", animation("Pinch_In", {moving(c - 30, c + 30, c - 95, c + 95), moving(c + 30, c - 30, c + 95, c - 95)})},
        {"Pinch_Out", animation("Pinch_Out", {moving(c - 95, c + 95, c - 30, c + 30), moving(c + 95, c - 95, c + 30, c - 30)})},
        {"drag left", animation("drag left", {moving(c + 80, c - 30, c - 80, c - 30), moving(c + 80, c + 30, c - 80, c + 30)})},
        {"swipe up", animation("swipe up", {moving(c - 30, c + 90, c - 30, c - 90), moving(c + 30, c + 90, c + 30, c - 90)})},
    };
    for (const auto& [name, anim] : hints) {
        // ordered_json keeps keys in the order they were added, so the text comes out the same in
        // each run.
        const std::string text = anim.dump(1) + "\n";
        if (!writeBytes(root / "tutorial" / "lottie" / (name + ".json"), std::vector<uint8_t>(text.begin(), text.end())))
            return false;
    }
    return true;
}

// ---- Guides over the canvas -----------------------------------------------------------------------

constexpr double kCanvasW = 768, kCanvasH = 1024;

bool writeGuide(const fs::path& root, const std::string& name, const std::function<void(gfx::Path&)>& shape) {
    return writeBytes(root / "images" / (name + ".png"), draw(kCanvasW, kCanvasH, 1, [&](gfx::Context& c) {
        gfx::Path p;
        shape(p);
        c.setStrokeColor(kGuide);
        c.setLineWidth(7);
        c.setLineCap(gfx::LineCap::Round);
        // Round caps add 3.5 points to both ends of a 2-point dash, so a mark is 9 points long
        // with 11 clear before the next.
        c.setLineDash(0, {2, 18});
        c.strokePath(p);
    }));
}

bool writeGuides(const fs::path& root) {
    // The guides share the canvas centre (384, 512) so that they line up as one face: the head
    // spans x from 84 to 684, and the eyes lie 80 to 160 points either side of the middle.
    const double cx = kCanvasW / 2, cy = kCanvasH / 2;
    return writeGuide(root, "smile", [&](gfx::Path& p) { p.addArc(gfx::Point(cx, cy - 40), 190, kPi * 0.15, kPi * 0.85, true); }) &&
           writeGuide(root, "head", [&](gfx::Path& p) { p.addEllipse(gfx::Rect(cx - 300, cy - 300, 600, 600)); }) &&
           // "eyeR" is the face's right eye, on the left of the screen.
           writeGuide(root, "eyeR", [&](gfx::Path& p) { p.addEllipse(gfx::Rect(cx - 160, cy - 150, 80, 100)); }) &&
           writeGuide(root, "eyeL", [&](gfx::Path& p) { p.addEllipse(gfx::Rect(cx + 80, cy - 150, 80, 100)); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel_tutorial_assets RESOURCES\n");
        return 2;
    }
    const fs::path root = argv[1];
    // The chain stops at the first step that fails; files already written stay in place.
    const bool ok = writeBubbles(root) && writeErase(root) && writeYes(root) && writeWelcome(root) && writeHints(root) &&
                    writeGuides(root);
    if (!ok) {
        std::fprintf(stderr, "ostrel_tutorial_assets: cannot write under %s\n", root.c_str());
        return 1;
    }
    return 0;
}
