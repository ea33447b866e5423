#include "precision.glsl"
// A normalised Gaussian along one axis (GAUSS_AXIS), step "color1".x, deviation "color1".w,
// over a radius of three deviations (at most 48 texels each side).
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform vec4 color;
uniform vec4 color1;

void main() {
    float sigma = max(color1.w, 0.001);
    float radius = min(ceil(3.0 * sigma), 48.0);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    // From -radius to radius: the loop leaves as soon as it is past the radius.
    for (int i = 0; i <= 96; ++i) {
        float x = float(i) - radius;
        if (x > radius) break;
        float w = exp(-x * x / (2.0 * sigma * sigma));
        sum += w * texture2D(inputImageTexture, vTexCoord + GAUSS_AXIS * (x * color1.x));
        total += w;
    }
    gl_FragColor = sum / total * color;
}
