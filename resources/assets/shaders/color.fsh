#include "precision.glsl"
// A solid premultiplied colour.
uniform vec4 color;

void main() {
    gl_FragColor = color;
}
