#pragma once
// GL helpers of the engine: the saved default framebuffer, textures whose pixels the CPU
// reads and writes, and a small emulation of the fixed-function interface that maps each
// call onto the named attributes and uniforms of the current shader program:
//   attributes "position", "texCoord", "texCoord%d", "colorPointer", "colorPointer%d"
//   uniforms   "projection", "modelView", "color", "color%d",
//              "inputImageTexture", "inputImageTexture%d"
//
// Main thread only, with the engine's GL context current. Engine textures keep their
// bottom row first; host buffers are top row first.

#include <cstdint>

#include "engine/gl.h"

struct ShaderProgram;

// ---- GL lifetime --------------------------------------------------------------------------
// Set while the engine's GL objects exist (the renderer sets it at init and clears it at
// reset). Frees of textures, programs and layers delete GL objects only while it is set;
// otherwise they log "Not initialized: prevent from deleting GL object.\n".
void engineSetGLAlive(bool alive);
bool engineGLAlive();

// ---- Default framebuffer ------------------------------------------------------------------
// The framebuffer bound when the engine is initialised: the host's own framebuffer object
// (there is no usable framebuffer 0 headless). The engine rebinds it to draw to the screen.
void saveDefaultFramebuffer();
void bindDefaultFramebuffer();
GLuint defaultFramebuffer();
// Flushes GL after a frame has been drawn.
void engineFlush();

// ---- Textures the CPU reads and writes ----------------------------------------------------
// There is no platform texture cache here: every texture is a plain GL texture ("backed"
// is always 0) and its pixels move through glReadPixels and glTexSubImage2D.
struct PixelTexture {
    GLuint name = 0;
    int backed = 0;
};
// A new plain texture name (not bound, no storage); the caller uploads the pixels.
PixelTexture pixelTextureCreate(int width, int height, GLenum format, const void* pixels, int useCache);
void pixelTextureDelete(GLuint name);
// 1 when the texture is buffer-backed and was read or written; always 0 here, and the
// caller uses textureReadPixels / textureWritePixels.
int pixelTextureRead(GLuint name, uint8_t* destination, int flipRows);
int pixelTextureWrite(GLuint name, const uint8_t* source, int x, int y, int width, int height);

// Reads a width x height RGBA texture into packed bytes, bottom row first, or top row first
// with flipRows. Keeps the current framebuffer binding. Returns false when the texture
// cannot be attached to a framebuffer (it is not a colour-renderable RGBA texture).
bool textureReadPixels(GLuint texture, int width, int height, uint8_t* destination, bool flipRows);
// Writes packed RGBA rows (first row at y) into the rectangle of the texture.
void textureWritePixels(GLuint texture, const uint8_t* source, int x, int y, int width, int height);

// ---- Fixed-function emulation -------------------------------------------------------------
// Calls that address a program take it last; with a null program only the GL state is set.

enum class FFMatrix { None, Projection, ModelView };

void ffSelectMatrix(FFMatrix which);
void ffOrtho(float left, float right, float bottom, float top, float near, float far);
void ffIdentity();
void ffTranslate(float x, float y, float z);
void ffScale(float x, float y, float z);
// Column-major 4x4.
const float* ffMatrixValues(FFMatrix which);

// (GL_ONE, GL_ZERO) disables blending; anything else enables it with these factors. Either
// way the blend equation goes back to GL_FUNC_ADD and the colour mask to all channels, so
// that state left by an earlier draw (a brush's GL_MAX, a fill's mask) does not leak; a
// caller that wants another equation sets it after this call.
void ffBlendFunc(GLenum source, GLenum destination);

// Pointer calls: 2 floats per vertex for positions and texture coordinates, 4 for colours;
// a null array disables the attribute. An attribute the program does not bind is skipped.
void ffVertexPointer(const float* array, GLsizei stride, ShaderProgram* program);
void ffTexCoordPointer(const float* array, int unit, GLsizei stride, ShaderProgram* program);
void ffColorPointer(const float* array, int index, GLsizei stride, ShaderProgram* program);
// Uniform "color" (index 0) or "color%d".
void ffColor(const float rgba[4], int index, ShaderProgram* program);
void ffColor(float r, float g, float b, float a, int index, ShaderProgram* program);
// Activates the unit, binds the texture and points "inputImageTexture" / "inputImageTexture%d"
// at the unit.
void ffBindTexture(GLuint texture, int unit, ShaderProgram* program);
// Upload "projection" and "modelView", then draw.
void ffDrawArrays(GLenum mode, GLint first, GLsizei count, ShaderProgram* program);
void ffDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices, ShaderProgram* program);

// The names of the scheme: "texCoord" for 0, "texCoord3" for 3 and so on. The returned
// text lives until the next call on the same thread.
const char* ffIndexedName(const char* base, int index);
