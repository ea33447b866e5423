/*
 * Lays out and paints the help views and turns touches on them into delegate calls. A touch goes
 * through the hit test, which may drop it, and then touchesBegan, which reports it; the close
 * action ends in the same report. The overlay derives its own size and its subviews' frames from
 * the same column widths, so intrinsicContentSize and layoutSubviews must change together. The
 * arrow view draws from static geometry that depends only on the bounds and the direction bits.
 */
#include "tutorial/BriskoHelpPopupControl.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "tutorial/HelpStyle.h"

namespace {
using F = std::function<core::Value(BriskoHelpPopupControl&, const core::Value&)>;

// The overlay's padding around its content and between its columns.
constexpr double kPadX = 12, kPadY = 10, kGap = 8, kButtonSide = 36, kTextGap = 3;
}  // namespace

// ---- control ------------------------------------------------------------------------------

void BriskoHelpPopupControl::registerMethods(core::Methods<BriskoHelpPopupControl>& m) {
    m.add("close:", &BriskoHelpPopupControl::close);
    m.add("setPassThrough:", F([](BriskoHelpPopupControl& c, const core::Value& v) {
              c.setPassThrough(v.boolValue());
              return core::Value();
          }));
}

// delegate() locks the weak pointer, so the delegate stays alive for the length of the call; a
// presenter that is gone or was never set makes this a no-op.
void BriskoHelpPopupControl::tellDelegate() {
    // Tested before each call, as the delegate may be any object.
    if (auto d = delegate()) d->briskoHelpPopupControlWasTouched(*this);
}

void BriskoHelpPopupControl::close(const core::Value&) { tellDelegate(); }

ui::ViewRef BriskoHelpPopupControl::hitTest_withEvent(gfx::Point p, ui::Event* event) {
    auto hit = Control::hitTest_withEvent(p, event);
    // The base search has already run, so a subview that was hit is returned as usual and only a
    // hit on the control itself is dropped.
    if (passThrough_ && hit.get() == this) return nullptr;
    return hit;
}

void BriskoHelpPopupControl::touchesBegan_withEvent(const ui::TouchSet&, ui::Event*) {
    // The touch is not tracked further: the presenter decides what a touch means.
    tellDelegate();
}

// ---- overlay view -------------------------------------------------------------------------

void BriskoHelpPopupOverlayView::registerMethods(core::Methods<BriskoHelpPopupOverlayView>& m) {
    using G = std::function<core::Value(BriskoHelpPopupOverlayView&, const core::Value&)>;
    m.add("setTitleLabel:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setTitleLabel(v.objectAs<ui::Label>());
              return core::Value();
          }));
    m.add("setSubtextLabel:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setSubtextLabel(v.objectAs<ui::Label>());
              return core::Value();
          }));
    m.add("setIconImage:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setIconImage(v.objectAs<ui::ImageView>());
              return core::Value();
          }));
    m.add("setIconWidthConstraint:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setIconWidthConstraint(v.objectAs<ui::LayoutConstraint>());
              return core::Value();
          }));
    m.add("setActionButton1:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setActionButton1(v.objectAs<ui::Button>());
              return core::Value();
          }));
    m.add("setActionButton2:", G([](BriskoHelpPopupOverlayView& o, const core::Value& v) {
              o.setActionButton2(v.objectAs<ui::Button>());
              return core::Value();
          }));
    // The layouts connect buttons to these two by string, so the spelling must stay the same in
    // both places.
    m.add("action1:", &BriskoHelpPopupOverlayView::action1);
    m.add("action2:", &BriskoHelpPopupOverlayView::action2);
}

void BriskoHelpPopupOverlayView::action1(const core::Value&) {
    // Calling an empty std::function throws, and a block is optional even when its button is
    // present.
    if (actionBlock1) actionBlock1();
}

void BriskoHelpPopupOverlayView::action2(const core::Value&) {
    if (actionBlock2) actionBlock2();
}

// The limit covers the whole overlay, padding, icon and buttons included. Only
// intrinsicContentSize reads it, so the size must be invalidated here; layoutSubviews works from
// the bounds.
void BriskoHelpPopupOverlayView::setMaximumWidth(double w) {
    maximumWidth_ = w;
    invalidateIntrinsicContentSize();
    setNeedsLayout();
}

double BriskoHelpPopupOverlayView::iconColumnWidth() const {
    return iconWidthConstraint_ ? iconWidthConstraint_->constant() : 0;
}

// Each visible button brings its own gap, so one 36 points wide gives 44 and two give 88. A result
// of 0 means that no button is showing, which intrinsicContentSize relies on.
double BriskoHelpPopupOverlayView::buttonsWidth() const {
    double w = 0;
    for (const auto* b : {&actionButton1_, &actionButton2_})
        if (*b && !(*b)->isHidden()) w += kGap + std::max(kButtonSide, (*b)->intrinsicContentSize().width);
    return w;
}

gfx::Size BriskoHelpPopupOverlayView::textSize(double room) const {
    gfx::Size s;
    for (const auto* l : {&titleLabel_, &subtextLabel_}) {
        if (!*l || (*l)->text().empty()) continue;
        gfx::Size f = (*l)->sizeThatFits({std::max(room, 1.0), 0});
        // The gap is added only after a text has been counted, so a subtext without a title gets
        // none. Heights of 20 and 16 give 20 + 3 + 16 = 39.
        if (s.height > 0) s.height += kTextGap;
        s.width = std::max(s.width, std::min(f.width, room));
        s.height += f.height;
    }
    return s;
}

gfx::Size BriskoHelpPopupOverlayView::intrinsicContentSize() const {
    // With a 40 point icon and one 36 point button, fixed is 12 + 40 + 8 + 44 + 12 = 116, which
    // leaves 284 of the default 400 for the texts.
    double fixed = kPadX + iconColumnWidth() + kGap + buttonsWidth() + kPadX;
    // The floor of 40 keeps the texts from vanishing under a small limit; the overlay may then
    // come out wider than maximumWidth_.
    double room = std::max(40.0, maximumWidth_ - fixed);
    gfx::Size t = textSize(room);
    double height = std::max(t.height, buttonsWidth() > 0 ? kButtonSide : 0.0) + 2 * kPadY;
    // Rounded up so that layoutSubviews finds at least the measured text width again; rounding
    // down could wrap a text onto one more line.
    return {std::ceil(fixed + t.width), std::ceil(height)};
}

void BriskoHelpPopupOverlayView::layoutSubviews() {
    gfx::Rect b = bounds();
    double icon = iconColumnWidth();
    double right = b.size.width - kPadX;
    // Placed from the trailing edge inwards, the second button first, so that the first one ends
    // up to its left. In an overlay 316 wide, a single 36 point button starts at 268 and right
    // becomes 260.
    for (auto* button : {&actionButton2_, &actionButton1_}) {
        if (!*button || (*button)->isHidden()) continue;
        double w = std::max(kButtonSide, (*button)->intrinsicContentSize().width);
        (*button)->setFrame(gfx::Rect(right - w, (b.size.height - kButtonSide) / 2, w, kButtonSide));
        right -= w + kGap;
    }
    // An icon that has opted out of mask translation is placed by its constraints; setting its
    // frame here as well would compete with them.
    if (iconImage_ && iconImage_->translatesAutoresizingMaskIntoConstraints()) {
        double side = std::min(icon, b.size.height - 2 * kPadY);
        iconImage_->setFrame(gfx::Rect(kPadX + (icon - side) / 2, (b.size.height - side) / 2, side, side));
    }
    double x = kPadX + icon + kGap;
    double room = std::max(1.0, right - x);
    // Measured again because the bounds may differ from the intrinsic size. The block is then
    // centred vertically: 20 points of text in a height of 56 starts at 18.
    gfx::Size t = textSize(room);
    double y = (b.size.height - t.height) / 2;
    for (auto* l : {&titleLabel_, &subtextLabel_}) {
        if (!*l) continue;
        // An empty label is collapsed without advancing y, to match textSize, which leaves it out
        // of the height.
        if ((*l)->text().empty()) {
            (*l)->setFrame(gfx::Rect(x, y, room, 0));
            continue;
        }
        gfx::Size f = (*l)->sizeThatFits({room, 0});
        (*l)->setFrame(gfx::Rect(x, y, room, f.height));
        y += f.height + kTextGap;
    }
}

// ---- arrow view ---------------------------------------------------------------------------

namespace {
// Serves both as the depth of the strip taken off the box and as the length of the arrow's base
// along the edge.
constexpr double kArrow = 16;
// The low two bits pick the arrow's side: 0 top, 1 bottom, 2 left, 3 right. The next two pick its
// place along that side: 4 the start, 8 the end, 0 the middle. So 9 is the bottom edge, at its
// end.
int sideOf(int32_t d) { return d & 3; }
int alignmentOf(int32_t d) { return d & 12; }
}  // namespace

void BriskoHelpPopupArrowView::setDirection(int32_t d) {
    direction_ = d;
    setNeedsDisplay();
}

// The origin moves only when the arrow is on the top or left. Bounds of 100 by 60 at the origin
// with direction 0 give a box at y 16 that is 44 high.
gfx::Rect BriskoHelpPopupArrowView::boxRect(const gfx::Rect& r, int32_t direction) {
    double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    switch (sideOf(direction)) {
        case 0: return gfx::Rect(x, y + kArrow, w, h - kArrow);
        case 1: return gfx::Rect(x, y, w, h - kArrow);
        case 2: return gfx::Rect(x + kArrow, y, w - kArrow, h);
        default: return gfx::Rect(x, y, w - kArrow, h);
    }
}

std::array<gfx::Point, 3> BriskoHelpPopupArrowView::arrowTriangle(const gfx::Rect& bounds, int32_t direction) {
    gfx::Rect box = boxRect(bounds, direction);
    int side = sideOf(direction), align = alignmentOf(direction);
    bool horizontalSide = side == 0 || side == 1;  // the arrow sits on the top or bottom edge
    double start = horizontalSide ? box.origin.x : box.origin.y;
    double length = horizontalSide ? box.size.width : box.size.height;
    // The triangle is right-angled: g is the coordinate of both the tip and the right angle, and h
    // is the far end of the base. In 100 by 60 bounds, direction 0 gives g 50 and h 34, so the
    // corners are (50, 0), (50, 16) and (34, 16).
    double g = align == 4 ? start : align == 8 ? start + length : start + length / 2;
    // The base runs inwards from either end, so it stays on the box's edge. From the middle it
    // runs left on a horizontal edge and down on a vertical one.
    double h = (align == 4 || (align == 0 && !horizontalSide)) ? g + kArrow : g - kArrow;
    switch (side) {
        case 0: {
            double edge = box.origin.y;
            return {gfx::Point(g, edge - kArrow), gfx::Point(g, edge), gfx::Point(h, edge)};
        }
        case 1: {
            double edge = box.origin.y + box.size.height;
            return {gfx::Point(g, edge + kArrow), gfx::Point(g, edge), gfx::Point(h, edge)};
        }
        case 2: {
            double edge = box.origin.x;
            return {gfx::Point(edge - kArrow, g), gfx::Point(edge, g), gfx::Point(edge, h)};
        }
        default: {
            double edge = box.origin.x + box.size.width;
            return {gfx::Point(edge + kArrow, g), gfx::Point(edge, g), gfx::Point(edge, h)};
        }
    }
}

void BriskoHelpPopupArrowView::drawRect(const gfx::Rect&) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    ctx->setFillColor(helpstyle::helpBlue());
    // Box and triangle share an edge and a colour, so the two fills read as one shape.
    ctx->fillRect(boxRect(bounds(), direction_));
    auto t = arrowTriangle(bounds(), direction_);
    gfx::Path p;
    p.moveTo(t[0]);
    p.lineTo(t[1]);
    p.lineTo(t[2]);
    p.closeSubpath();
    ctx->fillPath(p);
}

// ---- circle and info box ------------------------------------------------------------------

void BriskoHelpPopupCircleView::drawRect(const gfx::Rect&) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    ctx->setStrokeColor(helpstyle::helpBlue());
    ctx->setLineWidth(2);
    // Half of the 2 point stroke falls outside the path, so the inset of 2 keeps the ring within
    // the bounds with a point to spare.
    ctx->strokePath(gfx::Path::ellipse(bounds().insetBy(2, 2)));
}

void BriskoHelpInfoBoxView::registerMethods(core::Methods<BriskoHelpInfoBoxView>& m) {
    using G = std::function<core::Value(BriskoHelpInfoBoxView&, const core::Value&)>;
    m.add("setTitleLabel:", G([](BriskoHelpInfoBoxView& o, const core::Value& v) {
              o.setTitleLabel(v.objectAs<ui::Label>());
              return core::Value();
          }));
    m.add("setIconImage:", G([](BriskoHelpInfoBoxView& o, const core::Value& v) {
              o.setIconImage(v.objectAs<ui::ImageView>());
              return core::Value();
          }));
}

void BriskoHelpInfoBoxView::drawRect(const gfx::Rect&) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    ctx->setFillColor(helpstyle::helpBlue());
    ctx->fillPath(gfx::Path::roundedRect(bounds(), 10));
}
