// Compositing of a layer S (unit 0, times "color") over its under layer U (unit 1, times
// "color1"); every colour is premultiplied. Each layers*.fsh defines:
//   LAYERS_BLEND  0 normal, 1 multiply, 2 screen, 3 lighten, 4 darken, 5 eraser
//   LAYERS_ALPHA  the alpha layer modulates S's alpha (alpha code: 0 multiply, 1 hard mix,
//                 2 overlay, 3 colour burn)
//   LAYERS_GRAIN  the grain slots modulate S (grain.glsl)
// then includes this file. Units and colour uniforms follow in the order the layer draw
// sets them: [alpha layer], [three grains], mask; [grain factors, grain modes] or
// [alpha code], mask colour, alpha-lock flag.
//
// Each blend is overlap + S(1 - Ua) + U(1 - Sa), alpha Sa + Ua - Sa Ua:
//   normal S Ua; multiply S U; screen S Ua + U Sa - S U; lighten max(S Ua, U Sa);
//   darken min(S Ua, U Sa). The eraser gives U(1 - Sa). The alpha lock drops S(1 - Ua) and
// keeps Ua as alpha (source-atop); an erasing stroke under the lock leaves U as it is.
// The mask colour's alpha is -1 when there is no colouring mask; otherwise S only lands
// where the mask texel equals the mask colour.
#include "precision.glsl"
#ifdef LAYERS_GRAIN
#include "grain.glsl"
#endif

varying vec2 vTexCoord;
#ifdef LAYERS_GRAIN
varying vec2 vGrainCoord0;
varying vec2 vGrainCoord1;
varying vec2 vGrainCoord2;
#endif
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform sampler2D inputImageTexture2;
uniform sampler2D inputImageTexture3;
uniform vec4 color;
uniform vec4 color1;
uniform vec4 color2;
uniform vec4 color3;
#if defined(LAYERS_GRAIN) || defined(LAYERS_ALPHA)
uniform vec4 color4;
#endif
#ifdef LAYERS_GRAIN
uniform sampler2D inputImageTexture4;
uniform sampler2D inputImageTexture5;
uniform vec4 color5;
#endif
#if defined(LAYERS_GRAIN) && defined(LAYERS_ALPHA)
uniform sampler2D inputImageTexture6;
#endif

#if defined(LAYERS_GRAIN) && defined(LAYERS_ALPHA)
#define ALPHA_TEXTURE inputImageTexture2
#define GRAIN_0 inputImageTexture3
#define GRAIN_1 inputImageTexture4
#define GRAIN_2 inputImageTexture5
#define MASK_TEXTURE inputImageTexture6
#define GRAIN_FACTORS color2
#define GRAIN_MODES color3
#define MASK_COLOR color4
#define LOCK_FLAG color5
#elif defined(LAYERS_GRAIN)
#define GRAIN_0 inputImageTexture2
#define GRAIN_1 inputImageTexture3
#define GRAIN_2 inputImageTexture4
#define MASK_TEXTURE inputImageTexture5
#define GRAIN_FACTORS color2
#define GRAIN_MODES color3
#define MASK_COLOR color4
#define LOCK_FLAG color5
#elif defined(LAYERS_ALPHA)
#define ALPHA_TEXTURE inputImageTexture2
#define MASK_TEXTURE inputImageTexture3
#define ALPHA_CODE color2
#define MASK_COLOR color3
#define LOCK_FLAG color4
#else
#define MASK_TEXTURE inputImageTexture2
#define MASK_COLOR color2
#define LOCK_FLAG color3
#endif

#ifdef LAYERS_ALPHA
// S's alpha combined with the gathered alpha a; S keeps its colour.
vec4 modulateAlpha(vec4 s, float a, float code) {
    float sa = s.a;
    float na;
    if (code < 0.5) {
        na = sa * a;
    } else if (code < 1.5) {
        na = smoothstep(1.0 - a - 0.04, 1.0 - a + 0.04, sa);
    } else if (code < 2.5) {
        na = sa < 0.5 ? 2.0 * sa * a : 1.0 - 2.0 * (1.0 - sa) * (1.0 - a);
    } else {
        na = a > 0.0 ? 1.0 - min(1.0, (1.0 - sa) / a) : 0.0;
    }
    return sa > 0.0 ? s * (clamp(na, 0.0, 1.0) / sa) : vec4(0.0);
}
#endif

void main() {
    vec4 s = texture2D(inputImageTexture, vTexCoord) * color;
    vec4 u = texture2D(inputImageTexture1, vTexCoord) * color1;
#ifdef LAYERS_GRAIN
    vec4 factors = GRAIN_FACTORS;
#ifdef LAYERS_ALPHA
    // With an alpha layer the code's tens carry the alpha mode, not the grains' hard mix.
    float alphaCode = floor(factors.w / 10.0 + 0.01) - 1.0;
    factors.w = 0.0;
#endif
    s = applyGrains(s, factors, GRAIN_MODES, GRAIN_0, GRAIN_1, GRAIN_2, vGrainCoord0, vGrainCoord1, vGrainCoord2);
#elif defined(LAYERS_ALPHA)
    float alphaCode = ALPHA_CODE.x;
#endif
#ifdef LAYERS_ALPHA
    s = modulateAlpha(s, texture2D(ALPHA_TEXTURE, vTexCoord).a, alphaCode);
#endif
    if (MASK_COLOR.a > -0.5) {
        vec4 m = texture2D(MASK_TEXTURE, vTexCoord);
        s *= step(distance(m, MASK_COLOR), 0.02);
    }
    bool locked = LOCK_FLAG.x > 0.5;
#if LAYERS_BLEND == 5
    gl_FragColor = locked ? u : u * (1.0 - s.a);
#else
#if LAYERS_BLEND == 0
    vec3 overlap = s.rgb * u.a;
#elif LAYERS_BLEND == 1
    vec3 overlap = s.rgb * u.rgb;
#elif LAYERS_BLEND == 2
    vec3 overlap = s.rgb * u.a + u.rgb * s.a - s.rgb * u.rgb;
#elif LAYERS_BLEND == 3
    vec3 overlap = max(s.rgb * u.a, u.rgb * s.a);
#else
    vec3 overlap = min(s.rgb * u.a, u.rgb * s.a);
#endif
    vec3 under = u.rgb * (1.0 - s.a);
    if (locked) {
        gl_FragColor = vec4(overlap + under, u.a);
    } else {
        gl_FragColor = vec4(overlap + s.rgb * (1.0 - u.a) + under, s.a + u.a - s.a * u.a);
    }
#endif
}
