/*
 * Draws the small pictures of the help screens from code, at whatever size the caller asks for. A
 * static table pairs each name with a natural size and a function that paints in that fixed
 * coordinate space. Drawing by name looks up the table, fits the space into the target rectangle
 * through the context's transform and runs the function. The view takes this path on each redraw,
 * while the image lookup takes it once per name and keeps the result.
 */
#include "tutorial/HelpPictures.h"

#include <cmath>
#include <functional>
#include <map>

#include "platform/gfx/Path.h"
#include "tutorial/HelpStyle.h"

namespace {

using gfx::Color;
using gfx::Path;
using gfx::Point;
using gfx::Rect;

// The coordinate space of the onboarding pictures. Their functions use literal coordinates within
// 240 x 150, so changing these constants alone shifts the frame around the drawings without
// scaling them.
constexpr double kW = 240, kH = 150;

// Sets the complete pen state on each call, because it leaves that state behind in the context; a
// stroke therefore does not depend on the one before.
void strokeWith(gfx::Context& c, const Path& p, const Color& color, double width) {
    c.setStrokeColor(color);
    c.setLineWidth(width);
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    c.strokePath(p);
}

void fillWith(gfx::Context& c, const Path& p, const Color& color) {
    c.setFillColor(color);
    c.fillPath(p);
}

// A sheet of paper with a soft edge.
void sheet(gfx::Context& c, const Rect& r, const Color& paper = helpstyle::pictureCanvas()) {
    // The fill goes first: a stroke is centred on its outline, so a later fill would cover the
    // inner half of the edge.
    fillWith(c, Path::roundedRect(r, 8), paper);
    strokeWith(c, Path::roundedRect(r, 8), Color::white(0.8), 1.5);
}

// A fingertip seen from above: a rounded nail-down capsule.
void fingertip(gfx::Context& c, Point tip, double angle) {
    // Moving the origin to the tip before rotating turns the finger about its tip, so the touching
    // point stays put whatever the angle. The radius 11 is half the width of 22, which makes the
    // ends round.
    c.saveGState();
    c.translateCTM(tip.x, tip.y);
    c.rotateCTM(angle);
    fillWith(c, Path::roundedRect(Rect(-11, 0, 22, 60), 11), Color::rgba(0.98, 0.84, 0.72, 1));
    strokeWith(c, Path::roundedRect(Rect(-11, 0, 22, 60), 11), Color::rgba(0.75, 0.55, 0.45, 1), 1.5);
    fillWith(c, Path::roundedRect(Rect(-6, 4, 12, 12), 5), Color::white(1, 0.7));
    c.restoreGState();
}

void ripple(gfx::Context& c, Point p) {
    strokeWith(c, Path::ellipse(Rect(p.x - 16, p.y - 16, 32, 32)), helpstyle::helpBlue(), 2);
    strokeWith(c, Path::ellipse(Rect(p.x - 24, p.y - 24, 48, 48)), helpstyle::helpBlue().withAlpha(0.4), 2);
}

void helpIcon(gfx::Context& c) {
    // 36 x 36: a white ring with a question mark, for the help-blue and the dark overlays.
    strokeWith(c, Path::ellipse(Rect(4, 4, 28, 28)), Color::white(1), 2.5);
    Path q;
    // The arc starts at the left of the circle, (13, 14.5), passes over the top and ends at 2.4
    // pi, about (19.5, 19.3). The line then leads back to x = 18, the axis of the dot.
    q.addArc(Point(18, 14.5), 5, M_PI, 2.4 * M_PI, true);
    q.lineTo(Point(18, 21));
    strokeWith(c, q, Color::white(1), 2.5);
    fillWith(c, Path::ellipse(Rect(16.4, 24.2, 3.2, 3.2)), Color::white(1));
}

void closeIcon(gfx::Context& c) {
    // 30 x 30: a grey cross in a light disc, the pages' close button.
    fillWith(c, Path::ellipse(Rect(1, 1, 28, 28)), Color::white(0.92));
    Path x;
    x.moveTo(Point(10, 10));
    x.lineTo(Point(20, 20));
    x.moveTo(Point(20, 10));
    x.lineTo(Point(10, 20));
    strokeWith(c, x, Color::white(0.4), 2.5);
}

void drawPicture(gfx::Context& c) {
    sheet(c, Rect(30, 14, 180, 122), Color::white(1));
    Path stroke;
    stroke.moveTo(Point(52, 104));
    stroke.curveTo(Point(80, 40), Point(110, 120), Point(140, 64));
    stroke.curveTo(Point(156, 36), Point(170, 60), Point(176, 52));
    strokeWith(c, stroke, helpstyle::helpBlue(), 7);
    // The pen, resting its tip on the stroke's end.
    c.saveGState();
    // The pen is built with its tip at the origin, so this translation must equal the last point
    // of the stroke above.
    c.translateCTM(176, 52);
    c.rotateCTM(-0.75);
    Path tip;
    tip.moveTo(Point(0, 0));
    tip.lineTo(Point(-6, -16));
    tip.lineTo(Point(6, -16));
    tip.closeSubpath();
    fillWith(c, tip, helpstyle::pictureInk());
    // The body begins at y = -14 and the tip reaches -16; the overlap of 2 leaves no gap between
    // them.
    fillWith(c, Path::roundedRect(Rect(-6, -70, 12, 56), 3), Color::rgba(0.95, 0.63, 0.18, 1));
    c.restoreGState();
}

void toolsPicture(gfx::Context& c) {
    fillWith(c, Path::roundedRect(Rect(20, 48, 200, 54), 27), Color::white(0.16));
    const Color slots[] = {Color::rgba(0.95, 0.63, 0.18, 1), helpstyle::helpBlue(), Color::white(0.9),
                           Color::rgba(0.36, 0.72, 0.36, 1)};
    for (int i = 0; i < 4; ++i) {
        // The slots start at x = 36, 84, 132 and 180, and the last ends at 216, inside the bar's
        // right edge at 220.
        Rect r(36 + i * 48, 57, 36, 36);
        fillWith(c, Path::ellipse(r), slots[i]);
        // A negative inset grows the rectangle from 36 to 46, which puts the ring 5 units outside
        // the slot. The ripple below sits on this slot's centre, (84 + 18, 57 + 18) = (102, 75).
        if (i == 1) strokeWith(c, Path::ellipse(r.insetBy(-5, -5)), Color::white(1), 2.5);
    }
    ripple(c, Point(102, 75));
    fingertip(c, Point(104, 84), -0.3);
}

void colorsPicture(gfx::Context& c) {
    const Point centre(96, 75);
    for (int i = 0; i < 36; ++i) {
        // Each segment spans 10 degrees. The extra 0.01 radians makes neighbours overlap, which
        // hides the thin seams antialiased edges would leave.
        double a0 = i * M_PI / 18, a1 = (i + 1) * M_PI / 18 + 0.01;
        Path seg;
        seg.addArc(centre, 58, a0, a1, true);
        // Running back from a1 to a0 closes the path as a band between the radii 36 and 58.
        seg.addArc(centre, 36, a1, a0, false);
        seg.closeSubpath();
        // Dividing by 36.0 keeps the hue fractional; in integers i / 36 would be 0 for every
        // segment.
        fillWith(c, seg, Color::hsba(i / 36.0, 0.85, 0.95));
    }
    fillWith(c, Path::ellipse(Rect(centre.x - 26, centre.y - 26, 52, 52)), Color::white(1));
    fillWith(c, Path::ellipse(Rect(centre.x - 18, centre.y - 18, 36, 36)), Color::hsba(0.58, 0.85, 0.95));
    // The chosen colour as a swatch button beside the ring.
    fillWith(c, Path::ellipse(Rect(172, 51, 48, 48)), Color::white(1));
    fillWith(c, Path::ellipse(Rect(176, 55, 40, 40)), Color::hsba(0.58, 0.85, 0.95));
}

void gesturesPicture(gfx::Context& c) {
    sheet(c, Rect(20, 14, 200, 122));
    // Pinch: two fingers and arrows pulling apart.
    fingertip(c, Point(62, 60), 0.5);
    fingertip(c, Point(96, 40), -0.4);
    Path arrows;
    arrows.moveTo(Point(44, 40));
    arrows.lineTo(Point(34, 30));
    arrows.moveTo(Point(114, 26));
    arrows.lineTo(Point(126, 18));
    strokeWith(c, arrows, helpstyle::pictureInk(), 3);
    // Two-finger tap: two ripples.
    ripple(c, Point(160, 58));
    ripple(c, Point(190, 72));
    fingertip(c, Point(160, 62), 0.1);
    fingertip(c, Point(190, 76), -0.1);
}

void layersPicture(gfx::Context& c) {
    // Painted back to front, so the blue sheet (i = 0, y = 40) ends up on top of the greys 0.80 at
    // y = 70 and 0.68 at y = 100.
    for (int i = 2; i >= 0; --i) {
        c.saveGState();
        c.translateCTM(120, 40 + i * 30);
        // The transform set last applies to the points first: the square is turned by 45 degrees,
        // then squashed to 0.45 of its height, giving a flat diamond. Exchanging the two calls
        // would give a tilted rectangle.
        c.scaleCTM(1, 0.45);
        c.rotateCTM(M_PI / 4);
        Rect r(-52, -52, 104, 104);
        fillWith(c, Path::roundedRect(r, 8), i == 0 ? helpstyle::helpBlue() : Color::white(0.92 - i * 0.12));
        strokeWith(c, Path::roundedRect(r, 8), Color::white(1), 3);
        c.restoreGState();
    }
}

void arrangePicture(gfx::Context& c) {
    for (int i = 0; i < 3; ++i) {
        Rect row(40, 18 + i * 40, 120, 32);
        fillWith(c, Path::roundedRect(row, 6), Color::white(i == 1 ? 0.75 : 0.9));
        fillWith(c, Path::roundedRect(Rect(row.origin.x + 6, row.origin.y + 5, 30, 22), 3), helpstyle::pictureCanvas());
    }
    // The lifted row, dragged onto the second one, with a shadow.
    c.saveGState();
    // The shadow belongs to the graphics state, so the save and restore around it keep it off the
    // finger and the plus.
    c.setShadow(gfx::Size(0, 4), 8, Color::black().withAlpha(0.35));
    fillWith(c, Path::roundedRect(Rect(82, 50, 120, 32), 6), helpstyle::helpBlue());
    c.restoreGState();
    fingertip(c, Point(170, 70), -0.2);
    // The "+" of the add row.
    Path plus;
    plus.moveTo(Point(190, 18));
    plus.lineTo(Point(190, 42));
    plus.moveTo(Point(178, 30));
    plus.lineTo(Point(202, 30));
    strokeWith(c, plus, helpstyle::pictureInk(), 4);
}

void visibilityPicture(gfx::Context& c) {
    c.saveGState();
    c.setAlpha(0.35);
    sheet(c, Rect(36, 30, 110, 90), helpstyle::helpBlue());
    c.restoreGState();
    // An eye with a slash: the layer is hidden.
    Path eye;
    eye.moveTo(Point(150, 75));
    // A quadratic curve reaches only halfway to its control point: between 75 and 40 the lid peaks
    // at y = 57.5, clear of the pupil, which starts at 65.
    eye.quadCurveTo(Point(180, 40), Point(210, 75));
    eye.quadCurveTo(Point(180, 110), Point(150, 75));
    eye.closeSubpath();
    strokeWith(c, eye, helpstyle::pictureInk(), 4);
    fillWith(c, Path::ellipse(Rect(170, 65, 20, 20)), helpstyle::pictureInk());
    Path slash;
    slash.moveTo(Point(154, 104));
    slash.lineTo(Point(206, 46));
    strokeWith(c, slash, Color::rgba(0.9, 0.25, 0.25, 1), 4);
}

struct Picture {
    gfx::Size size;
    std::function<void(gfx::Context&)> draw;
};

const std::map<std::string, Picture>& pictures() {
    // Built on the first call and constant afterwards. The map sorts by name, and helpPictureNames
    // returns that order.
    static const std::map<std::string, Picture> table = {
        {"icon.help", {gfx::Size(36, 36), helpIcon}},
        {"icon.close", {gfx::Size(30, 30), closeIcon}},
        {"onboarding.draw", {gfx::Size(kW, kH), drawPicture}},
        {"onboarding.tools", {gfx::Size(kW, kH), toolsPicture}},
        {"onboarding.colors", {gfx::Size(kW, kH), colorsPicture}},
        {"onboarding.gestures", {gfx::Size(kW, kH), gesturesPicture}},
        {"onboarding.layers", {gfx::Size(kW, kH), layersPicture}},
        {"onboarding.arrange", {gfx::Size(kW, kH), arrangePicture}},
        {"onboarding.visibility", {gfx::Size(kW, kH), visibilityPicture}},
    };
    return table;
}

}  // namespace

bool drawHelpPicture(gfx::Context& ctx, const std::string& name, const gfx::Rect& rect) {
    auto it = pictures().find(name);
    if (it == pictures().end()) return false;
    const gfx::Size s = it->second.size;
    // Aspect fit, centred.
    double k = std::min(rect.size.width / s.width, rect.size.height / s.height);
    ctx.saveGState();
    // The translation precedes the scaling so that its offsets count in the caller's units and are
    // not multiplied by k.
    ctx.translateCTM(rect.origin.x + (rect.size.width - s.width * k) / 2, rect.origin.y + (rect.size.height - s.height * k) / 2);
    ctx.scaleCTM(k, k);
    it->second.draw(ctx);
    ctx.restoreGState();
    return true;
}

gfx::Size helpPictureSize(const std::string& name) {
    auto it = pictures().find(name);
    return it == pictures().end() ? gfx::Size() : it->second.size;
}

std::vector<std::string> helpPictureNames() {
    std::vector<std::string> names;
    for (const auto& [name, p] : pictures()) names.push_back(name);
    return names;
}

gfx::ImageRef helpPictureNamed(const std::string& name) {
    static std::map<std::string, gfx::ImageRef> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    gfx::Size size = helpPictureSize(name);
    // Unknown names leave here, before the cache is written, so they are looked up again on each
    // call.
    if (size.width <= 0) return nullptr;
    gfx::ImageContext ic(size, false, 0);
    drawHelpPicture(ic.context(), name, gfx::Rect(0, 0, size.width, size.height));
    auto image = ic.image();
    cache[name] = image;
    return image;
}

void HelpPictureView::drawRect(const gfx::Rect&) {
    // Fits the picture to the full bounds and ignores the passed rectangle, so a partial redraw
    // keeps the same position and scale.
    if (auto* ctx = gfx::currentContext()) drawHelpPicture(*ctx, name_, bounds());
}
