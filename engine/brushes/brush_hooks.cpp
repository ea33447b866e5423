/*
 * Passes the renderer's colour to the current brush. The kind's own applyColor hook has
 * precedence; a kind without one is reached through the brush's sub-brush list. A missing brush,
 * operation table or list ends the call quietly.
 */
#include "engine/brushes/brush_hooks.h"

#include <algorithm>

#include "engine/brushes/animators.h"
#include "engine/brushes/brush_input.h"
#include "engine/brushes/brush_kinds.h"
#include "engine/brushes/load_preset.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/brushes/wet_paint_buffer.h"
#include "engine/render_layer.h"

void brushesApplyColor() {
    const RendererState& s = rendererState();
    if (!s.objects.brush || !s.objects.brush->ops) return;
    // A filling preset paints white; its colour is the stroke layer's tint.
    const float r = s.preset.needsFilling ? 1 : s.colors.colorR, g = s.preset.needsFilling ? 1 : s.colors.colorG, b = s.preset.needsFilling ? 1 : s.colors.colorB;
    // A hook that does nothing, like the eraser's, still ends the call here, so its inner brush
    // keeps its colour.
    if (auto apply = brushKindFactory(s.objects.brushKind).applyColor) return apply(s.objects.brush, r, g, b);
    if (!s.objects.brush->ops->getSubBrushes) return;
    std::vector<BrushObject*>* subs = s.objects.brush->ops->getSubBrushes(s.objects.brush);
    if (!subs) return;
    for (BrushObject* sub : *subs)
        if (brushCast(sub)) brushApplyColor(sub, r, g, b);
}

