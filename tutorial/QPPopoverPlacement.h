#pragma once
// Where the tip popover goes: a pure function of the anchor, the parent's size, the content
// size and the requested arrow.
//
// Above or below the anchor, except on a phone held in landscape, where it goes beside it.
// The box is then kept inside the parent (moved, then shrunk), moved under a shown status
// bar, and centred when there is neither an arrow nor an anchor.
//
// Beside placements keep the controller's historical y: to the right the box is centred on the
// anchor's middle (oy + fh/2 - ch/2), to the left it sits ch/2 + 25 above the anchor's top
// (oy - ch/2 - 25). The two disagree; callers and stored layouts rely on neither being
// changed, so it is kept (and pinned by a test).

#include <optional>

#include "platform/gfx/Geometry.h"

// The platform's arrow numbers.
enum QPPopoverArrowDirection : unsigned {
    QPPopoverArrowDirectionUp = 1,
    QPPopoverArrowDirectionDown = 2,
    QPPopoverArrowDirectionLeft = 4,
    QPPopoverArrowDirectionRight = 8,
    QPPopoverArrowDirectionAny = 15,
    QPPopoverArrowDirectionNone = 16,
};

struct QPPopoverPlacementInput {
    // The anchor's frame in the controller's view, or none when presented from `origin`.
    std::optional<gfx::Rect> anchor;
    gfx::Point origin;
    gfx::Size parent;
    gfx::Size content;
    unsigned requestedArrow = QPPopoverArrowDirectionAny;
    // A phone in landscape (orientation 3 or 4).
    bool sideBySide = false;
    bool statusBarShown = false;
};

struct QPPopoverPlacement {
    gfx::Rect frame;
    // The arrow the popover view shows (1, 2, 4, 8 or 16).
    unsigned arrow = QPPopoverArrowDirectionNone;
    // The arrow's tip in parent coordinates (the controller's `origin` afterwards).
    gfx::Point origin;
};

QPPopoverPlacement placeQPPopover(const QPPopoverPlacementInput& in);
