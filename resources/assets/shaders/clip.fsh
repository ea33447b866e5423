#include "precision.glsl"
// "color".r 0: the unit-0 texture clipped by the alpha of the unit-1 texture. 1: the unit-0
// texture modulated by the unit-1 noise (its alpha) with strength "color".a.
varying vec2 vTexCoord;
varying vec2 vTexCoord1;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform vec4 color;

void main() {
    vec4 source = texture2D(inputImageTexture, vTexCoord);
    float other = texture2D(inputImageTexture1, vTexCoord1).a;
    if (color.r < 0.5) {
        gl_FragColor = source * other;
    } else {
        gl_FragColor = source * mix(1.0, other, color.a);
    }
}
