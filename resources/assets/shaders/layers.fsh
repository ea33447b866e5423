#define LAYERS_BLEND 0
#include "layers.glsl"
