#include "transform.glsl"
attribute vec2 texCoord;
varying vec2 vTexCoord;

void main() {
    gl_Position = transformedPosition();
    vTexCoord = texCoord;
}
