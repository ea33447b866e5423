#include "precision.glsl"
// The dab's opacity modulated by the brush texture. "color" = (blend factor, blend mode,
// texture has colour, inverted). Modes:
// 0 darken, 1 multiply, 2 colour burn, 3 linear burn, 4 lighten, 5 screen, 6 colour dodge,
// 7 linear dodge, 8 overlay, 9 soft light, 10 hard light, 11 vivid light, 12 linear light,
// 13 pin light, 14 difference, 15 exclusion, 16 (none) multiply. The strength is the
// per-vertex factor (the blend factor when the dab was laid).
varying vec2 vTexCoord;
varying vec2 vTexCoord1;
varying vec4 vColor;
varying float vFactor;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform vec4 color;

float burn(float a, float t) { return t <= 0.0 ? 0.0 : clamp(1.0 - (1.0 - a) / t, 0.0, 1.0); }
float dodge(float a, float t) { return t >= 1.0 ? 1.0 : clamp(a / (1.0 - t), 0.0, 1.0); }

float blendAlpha(float a, float t, float mode) {
    if (mode < 0.5) return min(a, t);
    if (mode < 1.5) return a * t;
    if (mode < 2.5) return burn(a, t);
    if (mode < 3.5) return max(a + t - 1.0, 0.0);
    if (mode < 4.5) return max(a, t);
    if (mode < 5.5) return a + t - a * t;
    if (mode < 6.5) return dodge(a, t);
    if (mode < 7.5) return min(a + t, 1.0);
    if (mode < 8.5) return a < 0.5 ? 2.0 * a * t : 1.0 - 2.0 * (1.0 - a) * (1.0 - t);
    if (mode < 9.5) return (1.0 - 2.0 * t) * a * a + 2.0 * t * a;
    if (mode < 10.5) return t < 0.5 ? 2.0 * a * t : 1.0 - 2.0 * (1.0 - a) * (1.0 - t);
    if (mode < 11.5) return t < 0.5 ? burn(a, 2.0 * t) : dodge(a, 2.0 * t - 1.0);
    if (mode < 12.5) return clamp(a + 2.0 * t - 1.0, 0.0, 1.0);
    if (mode < 13.5) return t < 0.5 ? min(a, 2.0 * t) : max(a, 2.0 * t - 1.0);
    if (mode < 14.5) return abs(a - t);
    if (mode < 15.5) return a + t - 2.0 * a * t;
    return a * t;
}

float dabAlpha() {
    float a = texture2D(inputImageTexture, vTexCoord).a * vColor.a;
    vec4 s = texture2D(inputImageTexture1, vTexCoord1);
    float t = color.z > 0.5 ? dot(s.rgb, vec3(0.299, 0.587, 0.114)) : s.a;
    if (color.w > 0.5) t = 1.0 - t;
    float m = blendAlpha(a, t, color.y);
    return clamp(mix(a, m, clamp(vFactor, 0.0, 1.0)), 0.0, 1.0);
}
