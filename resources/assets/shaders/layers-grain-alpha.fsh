#define LAYERS_BLEND 0
#define LAYERS_ALPHA
#define LAYERS_GRAIN
#include "layers.glsl"
