#define LAYERS_BLEND 1
#define LAYERS_GRAIN
#include "layers.glsl"
