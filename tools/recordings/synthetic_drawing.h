#pragma once
// A synthetic drawing recorded through the engine's own recording side: strokes at chosen
// speeds (finger and stylus), a tap, a colour change, a closed loop and a bucket fill inside
// it, on a headless engine. The same options give the same bytes.

#include <cstdint>
#include <string>
#include <vector>

struct SyntheticDrawingOptions {
    int canvasWidth = 768, canvasHeight = 1024;  // pixels
    float scale = 2;                             // content scale
    unsigned seed = 1;                           // rand() and the brushes' seed
    std::string preset = "xmls/pen.02.xml";      // asset name or absolute path; empty: none
    std::vector<float> speeds = {150, 600, 2000};  // canvas points per second, one stroke each
    float inputRate = 120;                       // touch samples per second
    float frameRate = 60;                        // frames drawn per second of input
    // Instead of the sampler: one dark zigzag scribble over the middle of the canvas (the
    // tutorial's "bad drawing", taken back with one undo).
    bool scribble = false;
};

// Records the drawing and returns the records; empty with a message in *error when there is
// no headless GL or an option is out of range. Resets the engine before and after.
std::vector<uint8_t> recordSyntheticDrawing(const SyntheticDrawingOptions& options, std::string* error);
