#include "precision.glsl"
// A dab: the dab texture's alpha times the vertex opacity, in the vertex colour,
// premultiplied.
varying vec2 vTexCoord;
varying vec4 vColor;
uniform sampler2D inputImageTexture;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a * vColor.a;
    gl_FragColor = vec4(vColor.rgb * a, a);
}
