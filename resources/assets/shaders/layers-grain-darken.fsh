#define LAYERS_BLEND 4
#define LAYERS_GRAIN
#include "layers.glsl"
