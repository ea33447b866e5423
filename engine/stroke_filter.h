#pragma once
// Stroke filters: what the points of a stroke pass through before they reach the brush.
//   PT1: a first-order lag over time (smooths finger and stylus jitter).
//   Chaikin: two rounds of corner cutting, computed incrementally.
//   Composite: a chain of filters applied in order.

#include <cstdint>
#include <vector>

#include "engine/engine_types.h"

// Where a PT1 filter reads "now" (milliseconds): the timestamp of the latest touch.
using InputClock = uint64_t (*)();

struct PT1Filter {
    StrokeFilter base;
    uint8_t firstPoint = 1;
    float stateX = 0, stateY = 0;
    float timeConstant = 0.03f;  // seconds
    uint64_t lastCallTime = 0;   // milliseconds
    InputClock clock = nullptr;
};

struct ChaikinFilter {
    StrokeFilter base;
    PointList history;  // the stroke's raw points
    bool active = false;
};

struct CompositeFilterChild {
    StrokeFilter* filter;
    StrokeFilterFreeFunction freeFunction;
};

struct CompositeFilter {
    StrokeFilter base;
    std::vector<CompositeFilterChild> children;
};

// A new PT1 filter takes the default time constant current at its creation.
StrokeFilter* pt1FilterCreate();
void pt1FilterFree(StrokeFilter* filter);
void pt1SetTimeConstant(StrokeFilter* filter, float seconds);
void pt1SetDefaultTimeConstant(float seconds);
float pt1DefaultTimeConstant();
// Replaces the input clock (the renderer's last touch timestamp by default).
void pt1SetClock(StrokeFilter* filter, InputClock clock);

StrokeFilter* chaikinFilterCreate();
void chaikinFilterFree(StrokeFilter* filter);

StrokeFilter* compositeFilterCreate();
void compositeFilterFree(StrokeFilter* filter);
// Creates a child, appends it and returns it.
StrokeFilter* compositeFilterAppend(StrokeFilter* composite, StrokeFilterCreateFunction create,
                                    StrokeFilterFreeFunction free);

// For tests only: the filters made by the functions above and not yet freed (a composite's
// children included), so that a test can tell whether a preset's filters leak.
int strokeFiltersAliveForTest();
