#include "precision.glsl"
#include "grain.glsl"
// A layer without under layer but with grain: the texture times "color", modulated by the
// grain slots on units 1 to 3 ("color1" factors and code, "color2" modes).
varying vec2 vTexCoord;
varying vec2 vGrainCoord0;
varying vec2 vGrainCoord1;
varying vec2 vGrainCoord2;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform sampler2D inputImageTexture2;
uniform sampler2D inputImageTexture3;
uniform vec4 color;
uniform vec4 color1;
uniform vec4 color2;

void main() {
    vec4 s = texture2D(inputImageTexture, vTexCoord) * color;
    gl_FragColor = applyGrains(s, color1, color2, inputImageTexture1, inputImageTexture2, inputImageTexture3,
                               vGrainCoord0, vGrainCoord1, vGrainCoord2);
}
