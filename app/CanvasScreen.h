#pragma once
// What the window shows until the editor exists: the canvas over the whole window, drawing
// with the current tool of the settings store, so that drawing with the mouse or a pen can be
// tried for real. It stands in for the editor screen as far as the canvas subsystem asks for
// one (the brush colour, the canvas to redraw, the drawing layer to paint on).

#include <memory>

#include "canvas/OstrelView.h"

class CanvasScreen;

// Makes the canvas for the window's bounds and registers the stand-in editor screen.
std::shared_ptr<CanvasScreen> makeCanvasScreen(const gfx::Rect& bounds);
std::shared_ptr<OstrelView> canvasOf(const CanvasScreen& screen);
