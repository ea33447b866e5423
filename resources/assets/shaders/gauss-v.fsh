#define GAUSS_AXIS vec2(0.0, 1.0)
#include "gauss.glsl"
