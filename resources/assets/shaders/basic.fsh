#include "precision.glsl"
// The texture times "color" (premultiplied: "color" is the tint times the opacity, with the
// opacity as alpha). A layer drawn with it has no under layer, so the colouring mask and the
// alpha lock, which act on an under layer, do not apply.
varying vec2 vTexCoord;
uniform sampler2D inputImageTexture;
uniform vec4 color;

void main() {
    gl_FragColor = texture2D(inputImageTexture, vTexCoord) * color;
}
