#include "precision.glsl"
// The shape pass of a dual brush through its brush texture: the dab's alpha (unit 0) thinned
// by the brush texture (unit 1, "texCoord1"), as premultiplied white for the alpha layer.
// "color" = (texture strength, blend mode (unused: the texture always multiplies), texture
// has colour (its luminance counts instead of its alpha), inverted). For a brush that names
// a brush texture: without one the engine binds nothing on unit 1.
varying vec2 vTexCoord;
varying vec2 vTexCoord1;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform vec4 color;

void main() {
    float a = texture2D(inputImageTexture, vTexCoord).a;
    vec4 s = texture2D(inputImageTexture1, vTexCoord1);
    float t = color.z > 0.5 ? dot(s.rgb, vec3(0.299, 0.587, 0.114)) : s.a;
    if (color.w > 0.5) t = 1.0 - t;
    a *= mix(1.0, t, clamp(color.x, 0.0, 1.0));
    gl_FragColor = vec4(a);
}
