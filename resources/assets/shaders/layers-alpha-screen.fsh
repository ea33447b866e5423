#define LAYERS_BLEND 2
#define LAYERS_ALPHA
#include "layers.glsl"
