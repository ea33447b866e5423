// Grain modulation shared by the programs that draw a layer with grain.
//
// factors = (slot 0, slot 1, slot 2 factor, code); a slot is active when its factor is
// above 0. code = wet (1 or 0) + 10 x alpha code; alpha code 1 (hard mix) makes the plain
// slots threshold the paint's alpha instead of thinning it.
// modes = (slot 0, slot 1, slot 2 mode, 0): 0 plain, 1 overlay, 2 hard light, plus 10 when
// the grain texture is RGBA (its value is then the luminance of its colour; a
// single-channel grain gives its alpha).
// Colours are premultiplied throughout.

float grainValue(vec4 texel, float mode) {
    return mode >= 9.5 ? dot(texel.rgb, vec3(0.299, 0.587, 0.114)) : texel.a;
}

vec3 overlayBlend(vec3 base, vec3 top) {
    return mix(2.0 * base * top, vec3(1.0) - 2.0 * (vec3(1.0) - base) * (vec3(1.0) - top), step(0.5, base));
}

vec4 applyGrain(vec4 s, vec4 texel, float factor, float mode, bool hardMix) {
    if (factor <= 0.0) return s;
    float f = clamp(factor, 0.0, 1.0);
    float g = grainValue(texel, mode);
    float kind = mod(mode, 10.0);
    if (kind < 0.5) {
        if (hardMix) return s * mix(1.0, smoothstep(1.0 - g - 0.04, 1.0 - g + 0.04, s.a), f);
        return s * mix(1.0, g, f);
    }
    vec3 c = s.a > 0.0 ? s.rgb / s.a : vec3(0.0);
    vec3 grain = vec3(g);
    // Overlay: the paint is the base; hard light: the grain is.
    vec3 blended = kind < 1.5 ? overlayBlend(c, grain) : overlayBlend(grain, c);
    return vec4(mix(c, blended, f) * s.a, s.a);
}

vec4 applyGrains(vec4 s, vec4 factors, vec4 modes, sampler2D g0, sampler2D g1, sampler2D g2,
                 vec2 uv0, vec2 uv1, vec2 uv2) {
    bool hardMix = floor(factors.w / 10.0 + 0.01) == 1.0;
    if (factors.x > 0.0) s = applyGrain(s, texture2D(g0, uv0), factors.x, modes.x, hardMix);
    if (factors.y > 0.0) s = applyGrain(s, texture2D(g1, uv1), factors.y, modes.y, hardMix);
    if (factors.z > 0.0) s = applyGrain(s, texture2D(g2, uv2), factors.z, modes.z, hardMix);
    return s;
}
