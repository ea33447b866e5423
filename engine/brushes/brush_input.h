#pragma once
// What the brushes and animators read of the renderer while they draw: the latest touch
// (time, stylus state) and the canvas geometry, from the renderer's state; a test that drives
// a brush without an engine sets them itself (brushInputForTest).
//
// Stylus values: value1 is the stylus altitude (radians above the surface, pi/2 upright),
// value2 the azimuth (radians). The host of this system sends 0 for both with stylus flag
// 0, so tilt and pencil orientation act only when the stylus flag is set.

#include <cstdint>

struct BrushInput {
    uint64_t timestamp = 0;       // milliseconds of the latest accepted touch
    int stylusActive = 0;         // a stylus touch is under way (animators: pressure)
    int stylusFlag = 0;           // the stylus reports tilt (brushes: tilt, azimuth)
    float pressure = 0;           // 0..1
    float altitude = 1.5707964f;  // value1
    float azimuth = 0;            // value2
    int drawTargetWet = 0;        // the drawing target keeps wet paint (dual alpha pass)
    float layerRatio = 1;         // smaller component of the current layer / canvas size ratio
    float contentScaleX = 1, contentScaleY = 1;
};

// The current values: the renderer's, or a test's once it has taken them.
BrushInput brushInputCurrent();
// For tests only: the values brushes read from this call on, in place of the renderer's (for
// the rest of the process).
BrushInput& brushInputForTest();

// Seeds the standard random generator the brushes draw from. Brushes seed it with the
// clock when they are created; a test or a replay installs a fixed seed instead (a value
// below 0 returns to the clock).
void brushSetRandomSeed(int64_t seed);
void brushSeedRandom();
// u = (rand() % 1001) / 1000: the uniform draw of the jitters, in steps of 0.001.
float brushRandomUnit();
