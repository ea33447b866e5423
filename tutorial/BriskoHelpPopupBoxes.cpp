// The pointing kinds of help view: a help-blue box with an arrow at a point or at a view, a
// ring around a point, a plain box beside a view and the info box of a view's corner.
//
// A direction is a side (bits 0-1: 0 arrow on top pointing up, so the box lies below its
// target; 1 arrow at the bottom; 2 arrow on the left; 3 on the right) plus an alignment
// (bits 2-3: 0 arrow in the middle of its side, 4 at its start, 8 at its end).
#include <algorithm>

#include "platform/core/Log.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "tutorial/BriskoHelpPopup.h"
#include "tutorial/BriskoHelpPopupLayouts.h"
#include "tutorial/HelpStyle.h"

namespace {

using ui::LayoutConstraintRef;

// Masks off the alignment bits, so direction 9 (8 + 1) gives side 1. The result is 0 to 3 for any
// input, which lets callers leave side 3 to a default branch.
int sideOf(int32_t d) { return d & 3; }

// Every idiom other than Pad counts as a phone here.
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad; }

// White-on-blue boxes share this label. With no line limit it wraps once its box is held narrower
// than the text. The autoresizing mask is off because both users place the label with constraints
// after adding it to their box.
std::shared_ptr<ui::Label> boxLabel(const std::string& title) {
    auto l = core::make<ui::Label>();
    l->setText(title);
    l->setTextColor(helpstyle::lightText());
    l->setFont(helpstyle::boxFont());
    l->setNumberOfLines(0);
    l->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    l->setTranslatesAutoresizingMaskIntoConstraints(false);
    return l;
}

// The label's width on one line (its compressed fitting width).
double fittingWidth(const ui::Label& l) { return l.sizeThatFits({0, 0}).width; }

}  // namespace

// ---- choosing the direction ---------------------------------------------------------------

int32_t BriskoHelpPopup::directionForFrame_InView_withOffset_relativeTo_withInitialDirection(gfx::Size box,
                                                                                            const gfx::Rect& bounds,
                                                                                            double d, gfx::Point p,
                                                                                            int32_t direction) {
    // Works in two steps: pick the side, then the alignment along the other axis. Example: bounds
    // 320 x 480, box 140 x 40, d 16, point (300, 460), direction 0. Below the point 460 + 16 + 40
    // = 516 exceeds 480, so the side becomes 1. Only 20 points lie to the right, less than half of
    // 140, so centring fails; 300 lie to the left, so the alignment becomes 8 and the result is 9.
    int side = sideOf(direction);
    int32_t align = direction & 12;
    const double w = box.width, h = box.height;
    // The side flips at most once, and the opposite side isn't tested: when the box fits on
    // neither, the opposite of the requested side is used. The comparisons are strict, so a box
    // that ends exactly on the edge keeps its side.
    switch (side) {
        case 0:
            if (p.y + d + h > bounds.maxY()) side = 1;
            break;
        case 1:
            if (p.y - d - h < bounds.minY()) side = 0;
            break;
        case 2:
            if (p.x + d + w > bounds.maxX()) side = 3;
            break;
        default:
            if (p.x - d - w < bounds.minX()) side = 2;
            break;
    }
    // Along the other axis.
    bool vertical = side == 0 || side == 1;
    // For a box above or below the point the free axis is horizontal and its length is the width;
    // for a box beside the point it is vertical and the height counts. The room before and after
    // is measured from the point to the two edges of the bounds.
    double extent = vertical ? w : h;
    double before = vertical ? p.x - bounds.minX() : p.y - bounds.minY();
    double after = vertical ? bounds.maxX() - p.x : bounds.maxY() - p.y;
    bool centredFits = before > extent / 2 && after > extent / 2;
    bool roomBefore = before > extent, roomAfter = after > extent;
    // With half the box fitting on either side, a requested start alignment survives only if a
    // whole box length is free both before and after the point; otherwise the arrow goes to the
    // middle.
    if (centredFits) {
        if (align == 4 && (!roomAfter || !roomBefore)) align = 0;
    } else {
        // A centred box would cross an edge here, so alignment 0 turns into 8 when the whole box
        // fits before the point, else into 4. The next line then turns 4 into 8 when there's no
        // room after it, so a view too small for either ends up with 8. The order matters: the
        // second test also checks the 4 chosen by the first.
        if (align == 0) align = roomBefore ? 8 : 4;
        if (align == 4 && !roomAfter) align = 8;
    }
    // Side and alignment occupy separate bits, so joining them loses nothing; higher bits of the
    // requested direction are dropped.
    return side | align;
}

// ---- arrow boxes --------------------------------------------------------------------------

std::shared_ptr<BriskoHelpPopupArrowView> BriskoHelpPopup::createArrowViewWithDirection_atPoint_withOffset_inView_withTitle(
    int32_t direction, std::optional<gfx::Point> point, double offset, const ui::ViewRef& view,
    const std::string& title) {
    // Builds the arrow box and its inner layout but not its position: the caller adds constraints
    // for that, lays out the view and fades the box in. The label is measured first because its
    // width decides the direction.
    auto label = boxLabel(title);
    double w = fittingWidth(*label);
    // Only a box aimed at a point may change direction; without a point the request is taken as it
    // stands. The size tested is an estimate for one line of text: a label 90 wide gives max(140,
    // 130) = 140, one 150 wide gives 190. The 16 added to the offset is the depth of the arrow, so
    // the body's 40 points are tested beyond it.
    if (point)
        direction = directionForFrame_InView_withOffset_relativeTo_withInitialDirection(
            gfx::Size(std::max(140.0, w + 40), 40), view->bounds(), offset + 16, *point, direction);
    auto arrow = core::make<BriskoHelpPopupArrowView>();
    arrow->setDirection(direction);
    arrow->setOpaque(false);
    arrow->setBackgroundColor(gfx::Color::clear());
    arrow->setTranslatesAutoresizingMaskIntoConstraints(false);
    adopt(arrow);
    // The arrow enters the view before any constraint ties the two together, so they already share
    // a hierarchy when the caller activates its position constraints.
    view->addSubview(arrow);
    int side = sideOf(direction);
    bool vertical = side == 0 || side == 1;
    arrow->addSubview(label);
    // The side that carries the arrow gets 16 points more than its opposite: 28 against 12 across,
    // 18 against 2 down. The minimum sizes follow the same rule, 56 = 40 + 16 and 156 = 140 + 16.
    // These are only lower bounds, so the label's text can make the box larger. Changing the
    // arrow's depth means changing these numbers and the 16 in the direction test together.
    ui::LayoutConstraint::activateConstraints({
        arrow->heightAnchor().constraintGreaterThanOrEqualToConstant(vertical ? 56 : 40),
        arrow->widthAnchor().constraintGreaterThanOrEqualToConstant(vertical ? 140 : 156),
        label->leadingAnchor().constraintEqualToAnchor_constant(arrow->leadingAnchor(), side == 2 ? 28 : 12),
        arrow->trailingAnchor().constraintEqualToAnchor_constant(label->trailingAnchor(), side == 3 ? 28 : 12),
        label->topAnchor().constraintEqualToAnchor_constant(arrow->topAnchor(), side == 0 ? 18 : side == 1 ? 2 : 10),
        arrow->bottomAnchor().constraintEqualToAnchor_constant(label->bottomAnchor(),
                                                               side == 0 ? 2 : side == 1 ? 18 : 10),
    });
    return arrow;
}

void BriskoHelpPopup::addArrowBoxHelpInView_fromPoint_withDirection_withOffset_withTitle(const ui::ViewRef& view,
                                                                                       gfx::Point pt,
                                                                                       int32_t direction, double d,
                                                                                       const std::string& title) {
    // Returns before the arrow is created, so a null view leaves nothing among the presenter's
    // help views.
    if (!view) return;
    auto arrow = createArrowViewWithDirection_atPoint_withOffset_inView_withTitle(direction, pt, d, view, title);
    const double x = pt.x, y = pt.y;
    // All six helpers measure from the view's leading or top anchor, even for the box's trailing
    // and bottom edges, because x and y are distances from that corner.
    auto leading = [&](double c) { return arrow->leadingAnchor().constraintEqualToAnchor_constant(view->leadingAnchor(), c); };
    auto trailing = [&](double c) { return arrow->trailingAnchor().constraintEqualToAnchor_constant(view->leadingAnchor(), c); };
    auto centerX = [&](double c) { return arrow->centerXAnchor().constraintEqualToAnchor_constant(view->leadingAnchor(), c); };
    auto top = [&](double c) { return arrow->topAnchor().constraintEqualToAnchor_constant(view->topAnchor(), c); };
    auto bottom = [&](double c) { return arrow->bottomAnchor().constraintEqualToAnchor_constant(view->topAnchor(), c); };
    auto centerY = [&](double c) { return arrow->centerYAnchor().constraintEqualToAnchor_constant(view->topAnchor(), c); };
    std::vector<LayoutConstraintRef> cs;
    // Reads the direction back from the arrow, since the requested one may have been changed to
    // fit. Using the parameter would put the box on one side and its arrow on another. The offset
    // is a distance away from the point: added for sides 0 and 2, subtracted for 1 and 3. With
    // point (300, 460), offset 0 and direction 9, the box's trailing edge lies at 300 and its
    // bottom at 460.
    switch (arrow->direction()) {
        case 0: cs = {centerX(x), top(y + d)}; break;
        case 1: cs = {centerX(x), bottom(y - d)}; break;
        case 2: cs = {leading(x + d), centerY(y)}; break;
        case 3: cs = {trailing(x - d), centerY(y)}; break;
        case 4: cs = {leading(x), top(y + d)}; break;
        case 5: cs = {leading(x), bottom(y - d)}; break;
        case 6: cs = {leading(x + d), top(y)}; break;
        case 7: cs = {trailing(x - d), top(y)}; break;
        case 8: cs = {trailing(x), top(y + d)}; break;
        case 9: cs = {trailing(x), bottom(y - d)}; break;
        case 10: cs = {leading(x + d), bottom(y)}; break;
        case 11: cs = {trailing(x - d), bottom(y)}; break;
        // Alignment 12 matches none of the twelve cases: the box is centred on the point and the
        // offset is ignored.
        default: cs = {centerX(x), centerY(y)}; break;
    }
    ui::LayoutConstraint::activateConstraints(cs);
    // Settles the box's frame before the fade starts, so that it appears in place.
    view->layoutIfNeeded();
    fadeIn(arrow);
}

void BriskoHelpPopup::addArrowBoxHelpForView_inView_withDirection_withOffset_withTitle(const ui::ViewRef& target,
                                                                                     const ui::ViewRef& view,
                                                                                     int32_t direction,
                                                                                     gfx::Point offset,
                                                                                     const std::string& title) {
    // Besides being non-null, the target has to share a hierarchy with the view, because the arrow
    // becomes a subview of the view while its constraints refer to the target's anchors.
    if (!target || !view) return;
    // No point is passed, so the direction is never adjusted to the room available, and the switch
    // below can use the parameter directly.
    auto arrow = createArrowViewWithDirection_atPoint_withOffset_inView_withTitle(direction, std::nullopt, 0, view, title);
    const double dx = offset.x, dy = offset.y;
    auto& a = *arrow;
    auto& t = *target;
    std::vector<LayoutConstraintRef> cs;
    // Both offsets are added as signed values, unlike the distance in the point version: for a box
    // above its target (side 1), dy = -4 leaves a gap of 4 and dy = 4 overlaps it by 4. Alignments
    // 4 and 8 tie the box's start or end edge to the target's centre, not to the target's own
    // edge.
    switch (direction) {
        case 0: cs = {a.centerXAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.topAnchor().constraintEqualToAnchor_constant(t.bottomAnchor(), dy)}; break;
        case 1: cs = {a.centerXAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.bottomAnchor().constraintEqualToAnchor_constant(t.topAnchor(), dy)}; break;
        case 2: cs = {a.leadingAnchor().constraintEqualToAnchor_constant(t.trailingAnchor(), dx), a.centerYAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        case 3: cs = {a.trailingAnchor().constraintEqualToAnchor_constant(t.leadingAnchor(), dx), a.centerYAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        case 4: cs = {a.leadingAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.topAnchor().constraintEqualToAnchor_constant(t.bottomAnchor(), dy)}; break;
        case 5: cs = {a.leadingAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.bottomAnchor().constraintEqualToAnchor_constant(t.topAnchor(), dy)}; break;
        case 6: cs = {a.leadingAnchor().constraintEqualToAnchor_constant(t.trailingAnchor(), dx), a.topAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        case 7: cs = {a.trailingAnchor().constraintEqualToAnchor_constant(t.leadingAnchor(), dx), a.topAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        case 8: cs = {a.trailingAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.topAnchor().constraintEqualToAnchor_constant(t.bottomAnchor(), dy)}; break;
        case 9: cs = {a.trailingAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.bottomAnchor().constraintEqualToAnchor_constant(t.topAnchor(), dy)}; break;
        case 10: cs = {a.leadingAnchor().constraintEqualToAnchor_constant(t.trailingAnchor(), dx), a.bottomAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        case 11: cs = {a.trailingAnchor().constraintEqualToAnchor_constant(t.leadingAnchor(), dx), a.bottomAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
        // The direction isn't masked here, so any value outside 0 to 11 centres the box over the
        // target.
        default: cs = {a.centerXAnchor().constraintEqualToAnchor_constant(t.centerXAnchor(), dx), a.centerYAnchor().constraintEqualToAnchor_constant(t.centerYAnchor(), dy)}; break;
    }
    // On a phone a box that extends to one side keeps 10 points from the container's edge.
    if (isPhone()) {
        // The first group reaches towards the leading edge, either from beside the target or with
        // its trailing edge at the target's centre; the second mirrors it. One edge is tied to the
        // target and the other is limited, so a long title wraps instead of running out of the
        // container. Directions 0 and 1 grow both ways and get no limit.
        switch (direction) {
            case 3: case 7: case 8: case 9: case 11:
                cs.push_back(a.leadingAnchor().constraintGreaterThanOrEqualToAnchor_constant(view->leadingAnchor(), 10));
                break;
            case 2: case 4: case 5: case 6: case 10:
                cs.push_back(a.trailingAnchor().constraintLessThanOrEqualToAnchor_constant(view->trailingAnchor(), -10));
                break;
            default: break;
        }
    }
    ui::LayoutConstraint::activateConstraints(cs);
    view->layoutIfNeeded();
    fadeIn(arrow);
}

// ---- circle, plain box, info box ----------------------------------------------------------

void BriskoHelpPopup::addCircleHelpInView_fromPoint(const ui::ViewRef& view, gfx::Point p) {
    // The ring has a fixed size of 52 x 52 and is centred on the point, given in distances from
    // the view's leading and top edges. It isn't moved or shrunk near an edge.
    if (!view) return;
    auto circle = core::make<BriskoHelpPopupCircleView>();
    circle->setOpaque(false);
    circle->setBackgroundColor(gfx::Color::clear());
    circle->setTranslatesAutoresizingMaskIntoConstraints(false);
    adopt(circle);
    view->addSubview(circle);
    ui::LayoutConstraint::activateConstraints({
        circle->widthAnchor().constraintEqualToConstant(52),
        circle->heightAnchor().constraintEqualToConstant(52),
        circle->centerXAnchor().constraintEqualToAnchor_constant(view->leadingAnchor(), p.x),
        circle->centerYAnchor().constraintEqualToAnchor_constant(view->topAnchor(), p.y),
    });
    view->layoutIfNeeded();
    fadeIn(circle);
}

// The last parameter is unnamed because it has no effect here: removing the key's earlier views is
// done by presenterFor before this call.
void BriskoHelpPopup::addBoxHelpforView_withDirection_withTitle_exclusive(const ui::ViewRef& target,
                                                                        int32_t direction, const std::string& title,
                                                                        bool) {
    // The box becomes a sibling of the target, so a target without a superview shows nothing.
    auto parent = target ? target->superview() : nullptr;
    if (!parent) return;
    auto label = boxLabel(title);
    // Overrides the unlimited lines of boxLabel, since this box has a fixed height of 40 and a
    // width computed for one line.
    label->setNumberOfLines(1);
    auto box = core::make<BriskoHelpPopupControl>();
    box->setBackgroundColor(helpstyle::helpBlue());
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    adopt(box);
    parent->addSubview(box);
    box->addSubview(label);
    auto& b = *box;
    auto& t = *target;
    // A fitting width of 150 makes the box 190 wide and, after the two insets of 12, leaves 166
    // for the label. The top constraint works from the font: with an ascender of 15 the label
    // starts 13 above the middle, which puts its baseline 2 below it.
    std::vector<LayoutConstraintRef> cs = {
        b.heightAnchor().constraintEqualToConstant(40),
        b.widthAnchor().constraintEqualToConstant(std::max(140.0, fittingWidth(*label) + 40)),
        label->leadingAnchor().constraintEqualToAnchor_constant(b.leadingAnchor(), 12),
        label->trailingAnchor().constraintEqualToAnchor_constant(b.trailingAnchor(), -12),
        // The label's baseline 2 points below the box's middle.
        label->topAnchor().constraintEqualToAnchor_constant(b.centerYAnchor(), 2 - label->font()->ascender()),
    };
    // Only the side counts; alignment bits are ignored. The box touches the target's edge without
    // a gap and is centred along it, with no check against the parent's bounds.
    switch (sideOf(direction)) {
        case 0: cs.push_back(b.centerXAnchor().constraintEqualToAnchor(t.centerXAnchor())); cs.push_back(b.topAnchor().constraintEqualToAnchor(t.bottomAnchor())); break;
        case 1: cs.push_back(b.centerXAnchor().constraintEqualToAnchor(t.centerXAnchor())); cs.push_back(b.bottomAnchor().constraintEqualToAnchor(t.topAnchor())); break;
        case 2: cs.push_back(b.leadingAnchor().constraintEqualToAnchor(t.trailingAnchor())); cs.push_back(b.centerYAnchor().constraintEqualToAnchor(t.centerYAnchor())); break;
        default: cs.push_back(b.trailingAnchor().constraintEqualToAnchor(t.leadingAnchor())); cs.push_back(b.centerYAnchor().constraintEqualToAnchor(t.centerYAnchor())); break;
    }
    ui::LayoutConstraint::activateConstraints(cs);
    parent->layoutIfNeeded();
    fadeIn(box);
}

void BriskoHelpPopup::addInfoBoxInView(const ui::ViewRef& view) {
    if (!view) return;
    // Registration comes first because the layout is looked up by name on the next line.
    registerHelpPopupLayouts();
    // The presenter is passed as the layout's owner through shared_from_this, so it must already
    // be held by a shared pointer, as those from presenterForKey are.
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("BriskoHelpPopupView", shared_from_this());
    // The info box has to be the first object of the layout. An empty result or another type gives
    // null, which is logged, and nothing is adopted or added.
    auto box = objects.empty() ? nullptr : std::dynamic_pointer_cast<BriskoHelpInfoBoxView>(objects.front());
    if (!box) {
        core::log("BriskoHelpPopup: no info box layout");
        return;
    }
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    adopt(box);
    view->addSubview(box);
    // Pins just the top trailing corner; no size is set here.
    ui::LayoutConstraint::activateConstraints({
        box->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor()),
        box->topAnchor().constraintEqualToAnchor(view->topAnchor()),
    });
    view->layoutIfNeeded();
    fadeIn(box);
}

// ---- class methods ------------------------------------------------------------------------

namespace {
// Common start of the show methods below. Without exclusive, new views join those the key already
// has. With it, the old ones are removed without animation before the new one is built. Both this
// and the registration of a new presenter happen before the add methods check their views, so an
// exclusive call with a null view still clears the key's help.
BriskoHelpPopupRef presenterFor(const std::string& key, bool exclusive) {
    auto p = BriskoHelpPopup::presenterForKey(key);
    if (exclusive) p->dismissAllHelpViewAnimated(false);
    return p;
}
}  // namespace

void BriskoHelpPopup::showArrowBoxHelpForKey_inView_fromPoint_withDirection_withOffset_withTitle_exclusive(
    const std::string& key, const ui::ViewRef& view, gfx::Point point, int32_t direction, double offset,
    const std::string& title, bool exclusive) {
    presenterFor(key, exclusive)
        ->addArrowBoxHelpInView_fromPoint_withDirection_withOffset_withTitle(view, point, direction, offset, title);
}

// The container may be a view other than the target's superview, for instance a larger ancestor
// that gives the box more room; the phone margin is then measured from that container's edges.
void BriskoHelpPopup::showArrowBoxHelpForKey_forView_inView_withDirection_withOffset_withTitle_exclusive(
    const std::string& key, const ui::ViewRef& target, const ui::ViewRef& view, int32_t direction, gfx::Point offset,
    const std::string& title, bool exclusive) {
    presenterFor(key, exclusive)
        ->addArrowBoxHelpForView_inView_withDirection_withOffset_withTitle(target, view, direction, offset, title);
}

void BriskoHelpPopup::showArrowBoxHelpForKey_forView_withDirection_withOffset_withTitle_exclusive(
    const std::string& key, const ui::ViewRef& target, int32_t direction, gfx::Point offset, const std::string& title,
    bool exclusive) {
    // The container is the target's superview. A null target yields a null container, and the add
    // method then returns without showing anything.
    presenterFor(key, exclusive)
        ->addArrowBoxHelpForView_inView_withDirection_withOffset_withTitle(
            target, target ? target->superview() : nullptr, direction, offset, title);
}

void BriskoHelpPopup::showCircleHelpForKey_inView_fromPoint_exclusive(const std::string& key, const ui::ViewRef& view,
                                                                     gfx::Point point, bool exclusive) {
    presenterFor(key, exclusive)->addCircleHelpInView_fromPoint(view, point);
}

void BriskoHelpPopup::showBoxHelpForKey_forView_withDirection_withTitle_exclusive(const std::string& key,
                                                                                 const ui::ViewRef& target,
                                                                                 int32_t direction,
                                                                                 const std::string& title,
                                                                                 bool exclusive) {
    // The flag has done its work in presenterFor; passing it on changes nothing.
    presenterFor(key, exclusive)->addBoxHelpforView_withDirection_withTitle_exclusive(target, direction, title, exclusive);
}

void BriskoHelpPopup::showInfoBoxForKey_inView_exclusive(const std::string& key, const ui::ViewRef& view,
                                                        bool exclusive) {
    // The key's presenter both keeps the box among its help views and serves as the owner of the
    // loaded layout.
    presenterFor(key, exclusive)->addInfoBoxInView(view);
}
