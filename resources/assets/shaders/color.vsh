#include "transform.glsl"

void main() {
    gl_Position = transformedPosition();
}
