#include "textured.glsl"

void main() {
    gl_FragColor = vec4(vColor.rgb, dabAlpha());
}
