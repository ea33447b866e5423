#define LAYERS_BLEND 1
#define LAYERS_ALPHA
#include "layers.glsl"
