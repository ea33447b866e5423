#pragma once
// The registry of every GL texture of the engine, reference-counted by name.
//
// Asset textures are registered under their asset name, unnamed textures under
// "texture#%u" with their GL name. Loading a registered name takes a reference only.
// Main thread with the GL context, inside the engine's API mutex.

#include <cstdint>
#include <string>

#include "engine/gl.h"

enum TextureMipmapMode {
    TextureMipmapNone = 0,       // GL_LINEAR
    TextureMipmapFromFiles = 1,  // levels read from numbered files, GL_LINEAR_MIPMAP_LINEAR
    TextureMipmapGenerated = 2,  // glGenerateMipmap, GL_LINEAR_MIPMAP_LINEAR
};

// One more reference to a registered name; 0 for an unknown name.
GLuint textureRetain(const char* name);

// Level 0: makes a texture (linear magnification, clamp-to-edge wrapping, minification by the
// mipmap mode), uploads the pixels (null leaves it zero-filled) and registers it with count 1
// under the name, or under "texture#%u" when the name is null. Registering a name that is
// already registered replaces its texture (the old one is deleted) and keeps the earlier
// holders' references: the count becomes the old count + 1.
// Level above 0 (mipmap mode 1 only): uploads the pixels as that level of the registered
// texture of that name and registers nothing; 0 when there is none.
// Formats: GL_RGBA, GL_ALPHA, GL_LUMINANCE_ALPHA (bytes per pixel 4, 1, 2).
GLuint textureCreate(const char* name, int width, int height, GLenum format, const void* pixels, int mipmapMode,
                     int level, int useCache);

// Loads an asset texture (a PNG) by name, or takes a reference when it is registered.
// With |aspect * width / height - 1| > 0.01 the image is padded with transparent rows or
// cropped to the middle rows so that height = trunc(aspect * width). Mipmap mode 1 reads
// levels 1, 2, ... from the names with "0.png" replaced by "1.png", "2.png", ..., stops at
// the first missing one and limits the texture to the levels loaded. A missing PNG is
// looked for under the ".pvr" name; PVRTC is not available on this GL, so a PVR file is
// logged as unsupported and gives no texture. An undecodable PNG gives no texture.
GLuint textureLoad(const char* assetName, int mipmapMode = TextureMipmapNone, float aspect = 1.0f);

GLenum textureFormat(const char* name);  // 0 when unknown
int textureWidth(const char* name);
int textureHeight(const char* name);
int textureReferenceCount(const char* name);  // 0 when unknown
int textureRegistryCount();                   // entries registered

// One reference less; at zero the entry is removed and the GL texture deleted (only while
// the GL context is alive). An unknown name does nothing.
void textureRelease(const char* name);
// Releases the entry "texture#<name>".
void textureReleaseGLName(GLuint name);
std::string textureNameForGLName(GLuint name);
