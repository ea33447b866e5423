#include "transform.glsl"
attribute vec2 texCoord;
attribute vec2 texCoord1;
varying vec2 vTexCoord;
varying vec2 vMaskCoord;

void main() {
    gl_Position = transformedPosition();
    vTexCoord = texCoord;
    vMaskCoord = texCoord1;
}
