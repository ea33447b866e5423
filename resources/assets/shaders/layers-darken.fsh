#define LAYERS_BLEND 4
#include "layers.glsl"
