#include "transform.glsl"
// Two sets of texture coordinates: unit 0 by "texCoord", unit 1 by "texCoord1".
attribute vec2 texCoord;
attribute vec2 texCoord1;
varying vec2 vTexCoord;
varying vec2 vTexCoord1;

void main() {
    gl_Position = transformedPosition();
    vTexCoord = texCoord;
    vTexCoord1 = texCoord1;
}
