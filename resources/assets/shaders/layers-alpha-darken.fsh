#define LAYERS_BLEND 4
#define LAYERS_ALPHA
#include "layers.glsl"
