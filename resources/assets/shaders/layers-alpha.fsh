#define LAYERS_BLEND 0
#define LAYERS_ALPHA
#include "layers.glsl"
