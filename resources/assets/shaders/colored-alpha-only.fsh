#include "precision.glsl"
// A dab in straight colour: for the GL_MAX two-pass, whose colour pass multiplies by the
// destination alpha (GL_DST_ALPHA, GL_ZERO).
varying vec2 vTexCoord;
varying vec4 vColor;
uniform sampler2D inputImageTexture;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a * vColor.a;
    gl_FragColor = vec4(vColor.rgb, a);
}
