// Fragment precision: high where the GPU has it (texture coordinates of large layers).
#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
