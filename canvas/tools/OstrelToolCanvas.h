#pragma once
// What the tools read of the canvas view and ask of it. The canvas view (OstrelView) answers
// these; a tool holds it through this interface so the tools can be driven by a fake.
//
// Spaces: drawable pixels (touches, briskoFrame, engine taps) = view points x
// contentScaleFactor; documentSize is in document pixels.

#include "platform/gfx/Geometry.h"

class OstrelToolCanvas {
public:
    virtual ~OstrelToolCanvas() = default;

    virtual gfx::Size documentSize() const = 0;      // document pixels
    virtual gfx::Size boundsSize() const = 0;        // view points
    virtual double drawableWidth() const = 0;        // drawable pixels
    virtual double drawableHeight() const = 0;
    virtual double contentScaleFactor() const = 0;
    virtual gfx::Rect briskoFrame() const = 0;       // the document on the drawable, drawable pixels
    virtual bool isDirectionLocked() const { return false; }
    virtual int direction() const { return 0; }      // the lock's direction, 0 to 7
    // A draw at the next display pass; display draws now (the engine runs a frame).
    virtual void setNeedsDisplay() = 0;
    virtual void display() {}
};
