#include "engine/brushes/brush_input.h"

#include <cstdlib>
#include <ctime>

namespace {
BrushInputProvider gProvider = nullptr;
int64_t gSeed = -1;
}  // namespace

BrushInput& brushInputOverride() {
    static BrushInput input;
    return input;
}

BrushInput brushInputCurrent() {
    BrushInput input = brushInputOverride();
    if (gProvider) gProvider(&input);
    return input;
}

void brushInputSetProvider(BrushInputProvider provider) { gProvider = provider; }

void brushSetRandomSeed(int64_t seed) { gSeed = seed; }

void brushSeedRandom() { std::srand(gSeed >= 0 ? unsigned(gSeed) : unsigned(std::time(nullptr))); }

float brushRandomUnit() { return float(std::rand() % 1001) / 1000.0f; }
