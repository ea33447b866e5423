#include "textured.glsl"

void main() {
    float a = dabAlpha();
    gl_FragColor = vec4(vColor.rgb * a, a);
}
