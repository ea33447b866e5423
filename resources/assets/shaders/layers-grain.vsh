#include "transform.glsl"
#include "grain-vertex.glsl"

void main() {
    gl_Position = transformedPosition();
    passGrainCoordinates();
}
