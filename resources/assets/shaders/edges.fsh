#include "precision.glsl"
// Edge strength of the texture's alpha: the largest difference to the four neighbours one
// "color1".xy step away, as premultiplied white, times "color".
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform vec4 color;
uniform vec4 color1;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a;
    float l = texture2D(inputImageTexture, vTexCoord - vec2(color1.x, 0.0)).a;
    float r = texture2D(inputImageTexture, vTexCoord + vec2(color1.x, 0.0)).a;
    float d = texture2D(inputImageTexture, vTexCoord - vec2(0.0, color1.y)).a;
    float u = texture2D(inputImageTexture, vTexCoord + vec2(0.0, color1.y)).a;
    float e = max(max(abs(a - l), abs(a - r)), max(abs(a - d), abs(a - u)));
    gl_FragColor = vec4(e) * color;
}
