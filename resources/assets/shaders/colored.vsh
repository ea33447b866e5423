#include "transform.glsl"
// Dab vertices with a colour each (straight colour, the dab opacity as alpha).
attribute vec2 texCoord;
attribute vec4 colorPointer;
varying vec2 vTexCoord;
varying vec4 vColor;

void main() {
    gl_Position = transformedPosition();
    vTexCoord = texCoord;
    vColor = colorPointer;
}
