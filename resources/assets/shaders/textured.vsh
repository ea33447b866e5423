#include "transform.glsl"
// Dab vertices with a colour, brush-texture coordinates and the texture factor.
attribute vec2 texCoord;
attribute vec2 texCoord1;
attribute vec4 colorPointer;
attribute vec4 colorPointer1;
varying vec2 vTexCoord;
varying vec2 vTexCoord1;
varying vec4 vColor;
varying float vFactor;

void main() {
    gl_Position = transformedPosition();
    vTexCoord = texCoord;
    vTexCoord1 = texCoord1;
    vColor = colorPointer;
    vFactor = colorPointer1.x;
}
