#pragma once
// The brush kinds built around stamp brushes: the dual brush (shape into the alpha layer,
// colour into the stroke layer), the eraser and the alpha (texture) brush, each a record
// whose first field is its BrushObject (pointing at the kind's constant operation table).
// The smudge and the pixelator, which stamp no
// dabs, are in smudge_brush.h and pixelator_brush.h. Drawing thread with the GL context.

#include "engine/engine_types.h"

// ---- Factories of the kinds the preset reader makes -------------------------------------

// What the preset reader calls to make and configure a kind other than the stamp brush.
struct PresetBrushKind {
    BrushObject* (*create)() = nullptr;
    BrushFreeFunction free = nullptr;
    // One attribute of the kind's own element ("id" is handled by the loader); false when
    // the kind does not know it.
    bool (*setAttribute)(BrushObject* brush, const char* key, const char* value) = nullptr;
    // The stamp brush that the index-th "Brush" element configures (0, 1, ...), or null when
    // the kind takes no more.
    BrushObject* (*innerBrush)(BrushObject* brush, int index) = nullptr;
    // The bound-parameter setter registered for the element's "id" (null for none).
    BoundSetter setter = nullptr;
    // Takes the host's new brush colour (red, green, blue); null: the colour goes to the
    // stamp brushes the kind lists as sub-brushes.
    void (*applyColor)(BrushObject* brush, float r, float g, float b) = nullptr;
};

// The factory of a kind (Dual, Eraser, Alpha, Smudge, Pixelator: a constant table); the empty
// entry for the stamp brush, None and anything else.
const PresetBrushKind& brushKindFactory(BrushKind kind);

// For tests only: the kind's factory becomes fake; a null fake gives the kind its own back.
// The fake must outlive its use.
void brushKindStandInForTest(BrushKind kind, const PresetBrushKind* fake);

// ---- Dual ------------------------------------------------------------------------------
// Alpha modes: 0 or 1 one brush (brush0); 2 multiply, 3 hard mix, 4 overlay, 5 colour burn.
BrushObject* dualBrushCreate();
void dualBrushFree(BrushObject* dual);
void dualSetAlphaMode(BrushObject* dual, int mode);
int dualAlphaMode(BrushObject* dual);
BrushObject* dualBrush0(BrushObject* dual);
BrushObject* dualBrush1(BrushObject* dual);
BrushObject* dualSubBrush(BrushObject* dual, int index);  // 0 brush0, else brush1
BrushObject* dualActiveBrush(BrushObject* dual);  // brush0 below mode 2, else brush1

// ---- Eraser ----------------------------------------------------------------------------
BrushObject* eraserBrushCreate();
void eraserBrushFree(BrushObject* eraser);
BrushObject* eraserInnerBrush(BrushObject* eraser);

// ---- Alpha (texture) brush -------------------------------------------------------------
BrushObject* alphaBrushCreate();
void alphaBrushFree(BrushObject* alpha);
BrushObject* alphaBrushInnerBrush(BrushObject* alpha);
// Loads the texture (RGBA, repeat wrapping); the same name again does nothing.
void alphaBrushSetTexture(BrushObject* alpha, const char* name);
void alphaBrushSetTilable(BrushObject* alpha, int tilable);
void alphaBrushSetNoisy(BrushObject* alpha, int noisy);
int alphaBrushNoisy(BrushObject* alpha);
// The tint of the next stroke's texture fill (drawn from rand() when noisy).
void alphaBrushPickTint(BrushObject* alpha, float tint[4]);
