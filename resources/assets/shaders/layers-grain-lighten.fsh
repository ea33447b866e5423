#define LAYERS_BLEND 3
#define LAYERS_GRAIN
#include "layers.glsl"
