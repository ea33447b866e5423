#define GAUSS_AXIS vec2(1.0, 0.0)
#include "gauss.glsl"
