#include "precision.glsl"
// A dab in the uniform colour (white unless a texture sets it): shape only, for passes
// that gather alpha.
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform vec4 color;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a * color.a;
    gl_FragColor = vec4(color.rgb * a, a);
}
