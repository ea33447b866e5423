#define LAYERS_BLEND 3
#define LAYERS_ALPHA
#include "layers.glsl"
