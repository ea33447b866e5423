// The emulated fixed-function matrices. z is written as 0: the orthographic near plane
// would otherwise sit exactly on every vertex.
attribute vec2 position;
uniform mat4 projection;
uniform mat4 modelView;

vec4 transformedPosition() {
    vec4 p = projection * modelView * vec4(position, 0.0, 1.0);
    return vec4(p.xy, 0.0, p.w);
}
