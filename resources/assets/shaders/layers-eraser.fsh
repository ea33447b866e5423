#define LAYERS_BLEND 5
#include "layers.glsl"
