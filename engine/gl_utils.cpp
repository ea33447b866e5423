/*
 * Small GL helpers for the drawing code: a liveness flag, the remembered default framebuffer,
 * pixel transfer to and from textures, and a fixed-function style layer over shaders. The matrix
 * calls change whichever matrix was last selected, in CPU memory only, and the draw calls upload
 * both matrices just before drawing. Pointers, colours and texture units are matched to a program
 * by attribute or uniform name, and names the program lacks are skipped. Since uniforms go to the
 * program in use, a program passed here must already be current.
 */
#include "engine/gl_utils.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/shaders.h"

// ---- GL lifetime --------------------------------------------------------------------------

namespace {
bool glAlive = false;
// Stays 0 until saveDefaultFramebuffer runs, so binding before that selects framebuffer 0.
GLuint savedDefaultFramebuffer = 0;
}  // namespace

void engineSetGLAlive(bool alive) { glAlive = alive; }
bool engineGLAlive() { return glAlive; }

// ---- Default framebuffer ------------------------------------------------------------------

void saveDefaultFramebuffer() {
    // Takes whatever is bound at this moment as the default, so it has to run before an offscreen
    // framebuffer is bound.
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
    savedDefaultFramebuffer = GLuint(binding);
}

void bindDefaultFramebuffer() { glBindFramebuffer(GL_FRAMEBUFFER, savedDefaultFramebuffer); }
GLuint defaultFramebuffer() { return savedDefaultFramebuffer; }
void engineFlush() { glFlush(); }

// ---- Textures the CPU reads and writes ----------------------------------------------------

PixelTexture pixelTextureCreate(int, int, GLenum, const void*, int) {
    PixelTexture t;
    glGenTextures(1, &t.name);
    return t;
}

void pixelTextureDelete(GLuint name) {
    if (name) glDeleteTextures(1, &name);
}

int pixelTextureRead(GLuint, uint8_t*, int) { return 0; }
int pixelTextureWrite(GLuint, const uint8_t*, int, int, int, int) { return 0; }

// Attaches the texture to a temporary framebuffer, because ES has no call that reads a texture
// directly. The destination must hold width * height * 4 bytes. On false nothing has been written
// to it.
bool textureReadPixels(GLuint texture, int width, int height, uint8_t* destination, bool flipRows) {
    if (!texture || width <= 0 || height <= 0 || !destination) return false;
    GLint previous = 0, packAlignment = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (ok) {
        // With an alignment of 8, a row 3 pixels wide (12 bytes) would be padded to 16 and overrun
        // a tightly packed buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &fbo);
    if (ok && flipRows && height > 1) {
        size_t row = size_t(width) * 4;
        std::vector<uint8_t> tmp(row);
        // Swaps rows from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places,
        // and the middle row stays.
        for (int y = 0; y < height / 2; y++) {
            uint8_t* a = destination + size_t(y) * row;
            uint8_t* b = destination + size_t(height - 1 - y) * row;
            std::memcpy(tmp.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, tmp.data(), row);
        }
    }
    return ok;
}

// Replaces a rectangle of a texture whose storage already exists, from tightly packed RGBA rows.
// The texture stays bound to the active unit afterwards.
void textureWritePixels(GLuint texture, const uint8_t* source, int x, int y, int width, int height) {
    if (!texture || !source || width <= 0 || height <= 0) return;
    GLint unpackAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, source);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
}

// ---- Fixed-function emulation -------------------------------------------------------------

namespace {

struct Matrices {
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // While this is None, the matrix operations do nothing.
    FFMatrix selected = FFMatrix::None;
};

// One set of matrices shared by all callers and kept between draws; access is not locked.
Matrices& matrices() {
    static Matrices m;
    return m;
}

float* selectedMatrix() {
    Matrices& m = matrices();
    switch (m.selected) {
        case FFMatrix::Projection:
            return m.projection;
        case FFMatrix::ModelView:
            return m.modelView;
        case FFMatrix::None:
            break;
    }
    return nullptr;
}

void setIdentity(float* m) {
    static const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, id, sizeof id);
}

// Sets a float attribute from client memory, or disables it when the array is null. GL keeps only
// the pointer, so the array must stay alive until the draw call has returned.
void setPointer(ShaderProgram* program, const char* name, GLint size, const float* array, GLsizei stride) {
    if (!program) return;
    GLint location = shaderAttributeLocation(program, name);
    if (location < 0) return;  // GL raises an error for -1, unlike uniforms
    if (array) {
        // With a buffer bound, GL would take the pointer as an offset into that buffer.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(GLuint(location), size, GL_FLOAT, GL_FALSE, stride, array);
        glEnableVertexAttribArray(GLuint(location));
    } else {
        glDisableVertexAttribArray(GLuint(location));
    }
}

void uploadMatrices(ShaderProgram* program) {
    if (!program) return;
    Matrices& m = matrices();
    GLint p = shaderUniformLocation(program, "projection");
    if (p >= 0) glUniformMatrix4fv(p, 1, GL_FALSE, m.projection);
    GLint mv = shaderUniformLocation(program, "modelView");
    if (mv >= 0) glUniformMatrix4fv(mv, 1, GL_FALSE, m.modelView);
}

}  // namespace

// Index 0 gives the bare name and others get a suffix: "texCoord", then "texCoord1". The result
// lives in a per-thread buffer that the next call overwrites, so use it before asking for another
// name.
const char* ffIndexedName(const char* base, int index) {
    thread_local char buf[64];
    if (index == 0)
        std::snprintf(buf, sizeof buf, "%s", base);
    else
        std::snprintf(buf, sizeof buf, "%s%d", base, index);
    return buf;
}

void ffSelectMatrix(FFMatrix which) { matrices().selected = which; }

// Overwrites the selected matrix rather than multiplying into it, so no ffIdentity is needed
// first. Storage is column-major, with the translation in elements 12 to 14. For left 0 and right
// 200, m[0] is 0.01 and m[12] is -1, so x = 200 maps to 1. Opposite bounds must differ, as their
// difference is a divisor.
void ffOrtho(float left, float right, float bottom, float top, float near, float far) {
    float* m = selectedMatrix();
    if (!m) return;
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = 2.0f / (right - left);
    m[5] = 2.0f / (top - bottom);
    m[10] = -2.0f / (far - near);
    m[12] = -(right + left) / (right - left);
    m[13] = -(top + bottom) / (top - bottom);
    m[14] = -(far + near) / (far - near);
    m[15] = 1.0f;
}

void ffIdentity() {
    if (float* m = selectedMatrix()) setIdentity(m);
}

void ffTranslate(float x, float y, float z) {
    float* m = selectedMatrix();
    if (!m) return;
    // Multiplies on the right, so the move happens in the already transformed space: after a scale
    // of 2, translating x by 10 adds 20 to m[12].
    for (int r = 0; r < 4; r++) m[12 + r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
}

void ffScale(float x, float y, float z) {
    float* m = selectedMatrix();
    if (!m) return;
    // Scales the three axis columns and leaves the translation column alone, so an earlier
    // ffTranslate keeps its distance.
    for (int r = 0; r < 4; r++) {
        m[r] *= x;
        m[4 + r] *= y;
        m[8 + r] *= z;
    }
}

// Points into the live shared matrix, so later matrix calls show through it; null for None.
const float* ffMatrixValues(FFMatrix which) {
    Matrices& m = matrices();
    return which == FFMatrix::Projection ? m.projection : which == FFMatrix::ModelView ? m.modelView : nullptr;
}

// Also resets the blend equation and the colour mask, so a caller that wants another equation or
// masked channels must set them after this call.
void ffBlendFunc(GLenum source, GLenum destination) {
    glBlendEquation(GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // One and zero just replace the destination, which is the same as not blending.
    if (source == GL_ONE && destination == GL_ZERO) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
    }
}

void ffVertexPointer(const float* array, GLsizei stride, ShaderProgram* program) {
    setPointer(program, "position", 2, array, stride);
}

void ffTexCoordPointer(const float* array, int unit, GLsizei stride, ShaderProgram* program) {
    setPointer(program, ffIndexedName("texCoord", unit), 2, array, stride);
}

void ffColorPointer(const float* array, int index, GLsizei stride, ShaderProgram* program) {
    setPointer(program, ffIndexedName("colorPointer", index), 4, array, stride);
}

void ffColor(const float rgba[4], int index, ShaderProgram* program) {
    if (!program) return;
    GLint location = shaderUniformLocation(program, ffIndexedName("color", index));
    if (location >= 0) glUniform4fv(location, 1, rgba);
}

void ffColor(float r, float g, float b, float a, int index, ShaderProgram* program) {
    const float rgba[4] = {r, g, b, a};
    ffColor(rgba, index, program);
}

// Leaves this unit active, so a later plain glBindTexture, such as the one in textureWritePixels,
// replaces the texture bound here.
void ffBindTexture(GLuint texture, int unit, ShaderProgram* program) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!program) return;
    GLint location = shaderUniformLocation(program, ffIndexedName("inputImageTexture", unit));
    if (location >= 0) glUniform1i(location, unit);
}

void ffDrawArrays(GLenum mode, GLint first, GLsizei count, ShaderProgram* program) {
    uploadMatrices(program);
    glDrawArrays(mode, first, count);
}

void ffDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices, ShaderProgram* program) {
    uploadMatrices(program);
    // Unbinds any index buffer so that indices is read as a client memory address, not as a buffer
    // offset.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDrawElements(mode, count, type, indices);
}
