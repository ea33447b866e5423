#include "precision.glsl"
// The base (texture on unit 0 when color.a is 1, else the opaque colour color.rgb) where the
// mask on unit 1 covers, weighted by the mask's alpha. Drawn with (GL_ZERO or GL_ONE,
// GL_ONE_MINUS_SRC_ALPHA): erases to transparent, or paints the base back.
varying vec2 vTexCoord;
varying vec2 vMaskCoord;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform vec4 color;

void main() {
    vec4 base = color.a > 0.5 ? texture2D(inputImageTexture, vTexCoord) : vec4(color.rgb, 1.0);
    gl_FragColor = base * texture2D(inputImageTexture1, vMaskCoord).a;
}
