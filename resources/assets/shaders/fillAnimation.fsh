// The fill animation: the filled layer (the under layer, unit 1) shows inside a circle that
// grows from the tapped point, the layer as it was before the fill (unit 0) outside it.
//   color   tint and opacity of the layer
//   color1  centre x, centre y (layer pixels from the bottom row), progress 0..1, the larger
//           of the layer's width and height
//   color2  the layer's width and height
#include "precision.glsl"

varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture1;
uniform vec4 color;
uniform vec4 color1;
uniform vec4 color2;

void main() {
    vec2 p = vTexCoord * color2.xy;
    float radius = color1.z * color1.w;
    vec4 before = texture2D(inputImageTexture, vTexCoord);
    vec4 after = texture2D(inputImageTexture1, vTexCoord);
    gl_FragColor = (distance(p, color1.xy) <= radius ? after : before) * color;
}
