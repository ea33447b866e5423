#include "platform/ui/SystemImages.h"

#include <cmath>
#include <functional>
#include <map>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"

namespace ui {

namespace {

using Draw = std::function<void(gfx::Context&)>;

void stroke(gfx::Context& c, const gfx::Path& p, double width = 1.8) {
    c.setLineWidth(width);
    c.setLineCap(gfx::LineCap::Round);
    c.setLineJoin(gfx::LineJoin::Round);
    c.strokePath(p);
}

gfx::Path arrow(double x, double fromY, double toY) {
    gfx::Path p;
    p.moveTo({x, fromY});
    p.lineTo({x, toY});
    double head = toY < fromY ? 4 : -4;
    p.moveTo({x - 4, toY + head});
    p.lineTo({x, toY});
    p.lineTo({x + 4, toY + head});
    return p;
}

// The open-topped box of the share and save symbols.
gfx::Path openBox() {
    gfx::Path p;
    p.moveTo({8, 9});
    p.lineTo({5, 9});
    p.lineTo({5, 21});
    p.lineTo({19, 21});
    p.lineTo({19, 9});
    p.lineTo({16, 9});
    return p;
}

const std::map<std::string, Draw>& drawings() {
    static const std::map<std::string, Draw> d = {
        {"questionmark",
         [](gfx::Context& c) {
             gfx::Path p;
             p.addArc({12, 8.5}, 4.5, M_PI, M_PI * 2.35, false);
             p.lineTo({12, 15});
             stroke(c, p, 2.2);
             c.fillEllipseInRect(gfx::Rect(10.6, 18.6, 2.8, 2.8));
         }},
        {"square.and.arrow.up",
         [](gfx::Context& c) {
             stroke(c, openBox());
             stroke(c, arrow(12, 15, 3));
         }},
        {"square.and.arrow.down",
         [](gfx::Context& c) {
             stroke(c, openBox());
             stroke(c, arrow(12, 3, 15));
         }},
        {"plus.square",
         [](gfx::Context& c) {
             stroke(c, gfx::Path::roundedRect(gfx::Rect(4, 4, 16, 16), 3));
             gfx::Path plus;
             plus.moveTo({12, 8});
             plus.lineTo({12, 16});
             plus.moveTo({8, 12});
             plus.lineTo({16, 12});
             stroke(c, plus);
         }},
        {"camera",
         [](gfx::Context& c) {
             gfx::Path body = gfx::Path::roundedRect(gfx::Rect(3, 7, 18, 13), 2.5);
             body.moveTo({8.5, 7});
             body.lineTo({10, 4.5});
             body.lineTo({14, 4.5});
             body.lineTo({15.5, 7});
             stroke(c, body);
             stroke(c, gfx::Path::ellipse(gfx::Rect(8.5, 9.5, 7, 7)));
         }},
        {"photo",
         [](gfx::Context& c) {
             stroke(c, gfx::Path::roundedRect(gfx::Rect(3, 5, 18, 14), 2));
             gfx::Path hills;
             hills.moveTo({4, 17});
             hills.lineTo({9, 11.5});
             hills.lineTo({13, 15.5});
             hills.lineTo({15.5, 13});
             hills.lineTo({20, 17});
             stroke(c, hills);
             c.fillEllipseInRect(gfx::Rect(14, 7.5, 3, 3));
         }},
        {"folder",
         [](gfx::Context& c) {
             gfx::Path p;
             p.moveTo({3, 7});
             p.lineTo({3, 19});
             p.lineTo({21, 19});
             p.lineTo({21, 8.5});
             p.lineTo({11.5, 8.5});
             p.lineTo({9.5, 6});
             p.lineTo({3, 6});
             p.closeSubpath();
             stroke(c, p);
         }},
        {"doc.on.clipboard",
         [](gfx::Context& c) {
             stroke(c, gfx::Path::roundedRect(gfx::Rect(5, 4.5, 12, 15), 1.5));
             stroke(c, gfx::Path::roundedRect(gfx::Rect(8.5, 3, 5, 3), 1));
             stroke(c, gfx::Path::roundedRect(gfx::Rect(11, 9, 9, 12), 1.5));
         }},
        {"gear",
         [](gfx::Context& c) {
             gfx::Path teeth;
             for (int i = 0; i < 8; ++i) {
                 double a = double(i) * M_PI / 4;
                 teeth.moveTo({12 + 6.5 * std::cos(a), 12 + 6.5 * std::sin(a)});
                 teeth.lineTo({12 + 9 * std::cos(a), 12 + 9 * std::sin(a)});
             }
             stroke(c, teeth, 2.6);
             stroke(c, gfx::Path::ellipse(gfx::Rect(5.5, 5.5, 13, 13)));
             stroke(c, gfx::Path::ellipse(gfx::Rect(9.5, 9.5, 5, 5)));
         }},
        {"stop.circle",
         [](gfx::Context& c) {
             stroke(c, gfx::Path::ellipse(gfx::Rect(3, 3, 18, 18)));
             c.fillPath(gfx::Path::roundedRect(gfx::Rect(8.5, 8.5, 7, 7), 1));
         }},
        {"record.circle",
         [](gfx::Context& c) {
             stroke(c, gfx::Path::ellipse(gfx::Rect(3, 3, 18, 18)));
             c.fillEllipseInRect(gfx::Rect(7.5, 7.5, 9, 9));
         }},
    };
    return d;
}

}  // namespace

const std::vector<std::string>& systemImageNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& [n, f] : drawings()) v.push_back(n);
        return v;
    }();
    return names;
}

gfx::ImageRef systemImageNamed(const std::string& name, double pointSize) {
    auto it = drawings().find(name);
    if (it == drawings().end() || !(pointSize > 0)) return nullptr;
    gfx::ImageContext ic(gfx::Size(pointSize, pointSize), false, 0);
    gfx::Context& c = ic.context();
    c.scaleCTM(pointSize / 24, pointSize / 24);
    c.setFillColor(gfx::Color::black());
    c.setStrokeColor(gfx::Color::black());
    it->second(c);
    return ic.image();
}

}  // namespace ui
