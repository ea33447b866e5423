#define LAYERS_BLEND 2
#define LAYERS_GRAIN
#include "layers.glsl"
