#include "precision.glsl"
// The shape pass of a dual brush into the alpha layer: only the dab's alpha counts there, so
// the dab is premultiplied white, its alpha the dab texture's alpha times "color".a (1 for a
// brush without a brush texture). The vertex colours are not bound: the shape has no colour.
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform vec4 color;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a * color.a;
    gl_FragColor = vec4(a);
}
