/*
 * Works out the popover's frame, its arrow and the arrow's tip in one pass: it picks a side, keeps
 * the box inside the parent, and only then lets a request for no arrow override the result.
 */
#include "tutorial/QPPopoverPlacement.h"

QPPopoverPlacement placeQPPopover(const QPPopoverPlacementInput& in) {
    const double ox = in.anchor ? in.anchor->origin.x : in.origin.x;
    const double oy = in.anchor ? in.anchor->origin.y : in.origin.y;
    const double fh = in.anchor ? in.anchor->size.height : 0;
    const double Wp = in.parent.width, Hp = in.parent.height;
    double cw = in.content.width, ch = in.content.height;
    const unsigned R = in.requestedArrow;

    const double below = Hp - (oy + fh);
    const double right = Wp - (ox + 50);
    double x = 0, y = 0;
    unsigned arrow;
    if (!in.sideBySide) {
        const double yAbove = oy + 10 - ch;
        // With ch 70 and parent height 480, an anchor at oy 100 gives yAbove 40, so the box goes
        // above. With oy 50 and fh 40, yAbove is -10 and 390 points are free below, so it goes
        // below at y 80.
        if (yAbove > 0 || oy >= below || R == QPPopoverArrowDirectionDown) {
            arrow = QPPopoverArrowDirectionDown;
            x = ox + 25 - cw / 2;
            y = yAbove;
        } else {
            arrow = QPPopoverArrowDirectionUp;
            x = ox + 25 - cw / 2;
            y = oy - 10 + fh;
        }
    } else if (R == QPPopoverArrowDirectionLeft || (ox < right && R != QPPopoverArrowDirectionRight)) {
        arrow = QPPopoverArrowDirectionLeft;
        x = ox;
        y = oy + fh / 2 - ch / 2;
    } else {
        arrow = QPPopoverArrowDirectionRight;
        x = ox - cw;
        y = oy - ch / 2 - 25;
    }

    // Inside horizontally, then shrunk to fit.
    if (x + cw > Wp)
        x = Wp - cw;
    else if (x < 0)
        x = 0;
    // Cutting the height by the overhang keeps the lower edge in place: y -30 with ch 70 becomes y
    // 0 with ch 40.
    if (y < 0) {
        ch += y;
        y = 0;
    }
    if (x + cw > Wp) cw = Wp - x;
    if (y + ch > Hp) ch = Hp - y;
    if (y <= 20 && in.statusBarShown) y += 20;

    QPPopoverPlacement out;
    out.arrow = arrow;
    if (R == QPPopoverArrowDirectionNone) {
        out.arrow = QPPopoverArrowDirectionNone;
        if (!in.anchor) {
            x = Wp / 2 - cw / 2;
            y = Hp / 2 - ch / 2;
        }
    }
    out.frame = gfx::Rect(x, y, cw, ch);
    // Uses the side chosen above, even when the arrow shown is None.
    out.origin = gfx::Point(ox + 25, oy + (arrow == QPPopoverArrowDirectionRight ? -25 : fh / 2));
    return out;
}
