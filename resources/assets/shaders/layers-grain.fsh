#define LAYERS_BLEND 0
#define LAYERS_GRAIN
#include "layers.glsl"
