#define LAYERS_BLEND 2
#include "layers.glsl"
