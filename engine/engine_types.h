#pragma once
// Records shared by the renderer, the brushes, the stroke filters and the animators.
//
// Engine objects are plain records whose first field points to their operation table.
// Any slot of a table may be empty; every caller tests a slot before it calls it.

#include <cstdint>
#include <vector>

struct RenderLayer;
struct ShaderProgram;

// A rectangle in canvas points; {0, 0, -1, -1} is the empty rectangle.
struct EngineRect {
    float x = 0, y = 0, width = -1, height = -1;
};
bool rectIsEmpty(const EngineRect& r);       // each component within 1e-5 of the empty one
EngineRect rectUnion(const EngineRect& a, const EngineRect& b);
inline EngineRect rectEmpty() { return EngineRect{}; }
// Writes the empty rectangle into a brush operation's "rect" ({x, y, w, h}); null is allowed.
inline void rectSetEmpty(float* rect) {
    if (!rect) return;
    rect[0] = rect[1] = 0;
    rect[2] = rect[3] = -1;
}

// x and y alternately, in canvas points.
using PointList = std::vector<float>;

// ---- Brushes ----------------------------------------------------------------------------

struct BrushObject;

// The seventeen brush operations, in slot order. "rect" receives {x, y, w, h} of what was
// drawn, or {0, 0, -1, -1} when nothing was.
struct BrushOps {
    void (*beginStroke)(BrushObject* brush) = nullptr;
    void (*drawSegment)(BrushObject* brush, float x0, float y0, float x1, float y1, float t, float* rect) = nullptr;
    int (*flushDabs)(BrushObject* brush, int force, float* rect) = nullptr;
    void (*drawTap)(BrushObject* brush, float x, float y, float* rect) = nullptr;
    void (*endStroke)(BrushObject* brush) = nullptr;
    void (*setShader)(BrushObject* brush, const char* programName) = nullptr;
    ShaderProgram* (*getShader)(BrushObject* brush) = nullptr;
    void (*setTargetLayers)(BrushObject* brush, std::vector<RenderLayer*>* layers) = nullptr;
    std::vector<RenderLayer*>* (*getTargetLayers)(BrushObject* brush) = nullptr;
    std::vector<BrushObject*>* (*getSubBrushes)(BrushObject* brush) = nullptr;
    int (*strokeAlphaMode)(BrushObject* brush, int tap) = nullptr;
    void (*drawAlphaSegment)(BrushObject* brush, float x0, float y0, float x1, float y1, float t, float* rect) = nullptr;
    int (*flushAlphaDabs)(BrushObject* brush, int force, float* rect) = nullptr;
    void (*drawAlphaTap)(BrushObject* brush, float x, float y, float* rect) = nullptr;
    void (*prepareTarget)(BrushObject* brush, RenderLayer* target) = nullptr;
    int (*isEraser)(BrushObject* brush) = nullptr;
    int (*clipsApply)(BrushObject* brush) = nullptr;
};

struct BrushObject {
    const BrushOps* ops = nullptr;  // a table of the kind's own, shared by its brushes
};

using BrushFreeFunction = void (*)(BrushObject* brush);

// The brush kinds the renderer tells apart (the kind of the brush's free function).
enum class BrushKind { None, Brush, Dual, Eraser, Alpha, Smudge, Pixelator };

// ---- Animators --------------------------------------------------------------------------

struct AnimatorObject;

// Writes one parameter of a brush: (object, key, value, stroke distance so far).
using BoundSetter = void (*)(void* object, const char* key, float value, float distance);

// The ten animator operations, in slot order.
struct AnimatorOps {
    void (*setTarget)(AnimatorObject* animator, void* object) = nullptr;
    void (*setSetter)(AnimatorObject* animator, BoundSetter setter) = nullptr;
    void (*setKey)(AnimatorObject* animator, const char* key) = nullptr;
    void (*setFromValue)(AnimatorObject* animator, float value) = nullptr;
    void (*setToValue)(AnimatorObject* animator, float value) = nullptr;
    void (*begin)(AnimatorObject* animator) = nullptr;
    void (*addPoint)(AnimatorObject* animator, float x, float y) = nullptr;
    void (*apply)(AnimatorObject* animator, float t, float x0, float y0, float x1, float y1) = nullptr;
    void (*tap)(AnimatorObject* animator) = nullptr;
    void (*end)(AnimatorObject* animator) = nullptr;
};

struct AnimatorObject {
    const AnimatorOps* ops = nullptr;  // a table of the kind's own, shared by its animators
};

using AnimatorFreeFunction = void (*)(AnimatorObject* animator);

// One slider binding: the values of a Speed animator when its preset was loaded. The
// reference value is the bound brush's tap width (width bindings) or tap alpha (alpha).
struct SliderBinding {
    AnimatorObject* animator = nullptr;
    float fromValue = 0, toValue = 1;
    float fromPressureValue = 0, toPressureValue = 1;
    float startValue = 0;
    float referenceValue = 0;
};

// ---- Stroke filters ---------------------------------------------------------------------

struct StrokeFilter;

struct StrokeFilterOps {
    void (*beginFilter)(StrokeFilter* filter) = nullptr;
    // Consumes the new input points and appends the filtered points to output.
    void (*filterPoints)(StrokeFilter* filter, PointList* input, PointList* output) = nullptr;
    void (*endFilter)(StrokeFilter* filter) = nullptr;
};

struct StrokeFilter {
    const StrokeFilterOps* ops = nullptr;
};

using StrokeFilterFreeFunction = void (*)(StrokeFilter* filter);
using StrokeFilterCreateFunction = StrokeFilter* (*)();
