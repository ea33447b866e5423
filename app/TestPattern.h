#pragma once
// What the window shows until the editor exists: colour bars, a rounded bordered panel and a
// GL view, so that a look at the window (or a screenshot) shows the view system, the layer
// compositor and the GL path at work.

#include <memory>

#include "platform/ui/View.h"

// The bars' colours, left to right, over the top two thirds of the view.
extern const unsigned kTestPatternBars[8];  // 0xRRGGBB

std::shared_ptr<ui::View> makeTestPatternView(const gfx::Rect& frame);
