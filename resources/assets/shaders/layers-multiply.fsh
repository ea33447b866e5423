#define LAYERS_BLEND 1
#include "layers.glsl"
