#define LAYERS_BLEND 3
#include "layers.glsl"
