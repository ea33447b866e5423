/*
 * Keeps GL textures in a map from name to GL name, format, size and reference count. Loading looks
 * in the map first and only then reads, decodes and fits an asset, and hands the pixels to the
 * creating function, which uploads and registers them. Further mipmap levels go through that same
 * function and find their texture by name, so level 0 has to be registered first. Each retain or
 * load of a known name adds a reference, and the release that brings the count to zero removes the
 * entry before deleting the texture.
 */
#include "engine/textures.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/gl_utils.h"
#include "engine/host_shim.h"
#include "engine/png_codec.h"

namespace {

struct TextureEntry {
    GLuint name = 0;
    GLenum format = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t refCount = 0;
};

using Registry = std::map<std::string, TextureEntry>;

// Exists only while it holds entries.
std::unique_ptr<Registry>& registry() {
    static std::unique_ptr<Registry> r;
    return r;
}

// The pointer refers into the map. It survives insertions of other names, but not the release that
// erases its entry.
TextureEntry* find(const char* name) {
    if (!name || !registry()) return nullptr;
    auto it = registry()->find(name);
    return it == registry()->end() ? nullptr : &it->second;
}

// Without a live GL context the name is only forgotten, as there is nothing left to call GL on.
void deleteTexture(GLuint name) {
    if (!engineGLAlive()) {
        engineLog(0, "TEXTURES", "Not initialized: prevent from deleting GL object.\n");
        return;
    }
    pixelTextureDelete(name);
}

bool isPVRTC(GLenum format) {
    return format == GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG || format == GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG ||
           format == GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG || format == GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
}

// Uploads one level with an unpack alignment of 1 (rows of 1- and 2-byte formats are not
// padded to 4 bytes), then restores the caller's alignment.
void upload(int level, int width, int height, GLenum format, const void* pixels) {
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (isPVRTC(format)) {
        bool twoBit = format == GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG || format == GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG;
        // Compressed data is sized in bits per pixel: 64 x 64 takes 2048 bytes at 4 bits and 1024
        // at 2 bits.
        GLsizei size = GLsizei(size_t(width) * size_t(height) * (twoBit ? 2 : 4) / 8);
        glCompressedTexImage2D(GL_TEXTURE_2D, level, format, width, height, 0, size, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, level, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void registerEntry(const std::string& key, const TextureEntry& fresh) {
    if (!registry()) registry() = std::make_unique<Registry>();
    // Inserts only when the key is absent; otherwise the existing entry is returned untouched and
    // is replaced below.
    auto [it, inserted] = registry()->try_emplace(key, fresh);
    if (inserted) return;
    // Replacing a registered name: the old texture goes, and the earlier holders' references
    // stay counted so that their releases balance.
    TextureEntry& entry = it->second;
    // Equal GL names mean the same texture, and deleting it would destroy the fresh one. Holders
    // that kept the old GL name must look it up again.
    if (entry.name != fresh.name) deleteTexture(entry.name);
    // Two earlier references and the new one make 3, so three releases are needed before the
    // texture goes.
    int32_t count = entry.refCount + fresh.refCount;
    entry = fresh;
    entry.refCount = count;
}

// Cuts as many characters as the suffix has, without looking for a dot: "stone.png" with "pvr"
// becomes "stone.pvr", but "stone" becomes "stpvr".
std::string replaceSuffix(const std::string& name, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (name.size() < n) return name + suffix;  // too short for a three-letter extension
    return name.substr(0, name.size() - n) + suffix;
}

bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// PVR version 3: format at 8 (64-bit), height at 24, width at 28, mipmap count at 44,
// metadata size at 48, data at 52 + metadata size; all little-endian.
void logPVR(const AssetData& asset, const char* name) {
    // Puts the value together byte by byte, so neither the alignment of the data nor the byte
    // order of the machine matters.
    auto u32 = [&](size_t at) {
        const uint8_t* b = asset.bytes + at;
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    // Has to come before the reads below, which reach up to byte 31.
    if (asset.length < 52) {
        engineLog(0, "TEXTURES", "PVR file %s is too short\n", name);
        return;
    }
    uint64_t pixelFormat = uint64_t(u32(8)) | uint64_t(u32(12)) << 32;
    engineLog(0, "TEXTURES", "PVR texture %s (format %llu, %u x %u) is not supported on this GL\n", name,
              (unsigned long long)pixelFormat, u32(28), u32(24));
}

// Pads with transparent rows or keeps the middle rows so that height = trunc(aspect * width).
void fitAspect(DecodedImage& image, float aspect) {
    // Compares the wanted height with the real one, so the height must not be zero; textureLoad
    // checks the image first. For aspect 1, a 200 x 100 image gets 50 empty rows above and below,
    // and a 100 x 200 image keeps rows 50 to 149.
    double r = double(aspect) * image.width / image.height;
    if (std::fabs(r - 1.0) <= 0.01) return;
    int wanted = int(std::trunc(double(aspect) * image.width));
    // An aspect of zero or below, or one too small to leave a whole row, keeps the image as it is.
    if (wanted <= 0) return;
    size_t row = size_t(image.width) * size_t(image.bytesPerPixel());
    std::vector<uint8_t> out(row * size_t(wanted), 0);
    if (wanted > image.height) {
        int top = (wanted - image.height) / 2;
        std::memcpy(out.data() + row * size_t(top), image.pixels.data(), row * size_t(image.height));
    } else {
        int top = (image.height - wanted) / 2;
        std::memcpy(out.data(), image.pixels.data() + row * size_t(top), row * size_t(wanted));
    }
    // Pixels, height and byte size change together, because the upload takes its size from the
    // height.
    image.pixels = std::move(out);
    image.height = wanted;
    image.byteSize = int32_t(image.pixels.size());
}

// A missing file gives an empty image, which textureLoad takes as the end of the mipmap chain.
DecodedImage decodeAsset(const char* name) {
    AssetData asset = assetRead(name);
    if (!asset.bytes) return {};
    return pngDecode(asset.bytes, size_t(asset.length));
}

}  // namespace

std::string textureNameForGLName(GLuint name) { return "texture#" + std::to_string(name); }

GLuint textureRetain(const char* name) {
    TextureEntry* e = find(name);
    if (!e) return 0;
    e->refCount++;
    return e->name;
}

// Leaves the texture bound to GL_TEXTURE_2D in place of what the caller had bound.
GLuint textureCreate(const char* name, int width, int height, GLenum format, const void* pixels, int mipmapMode,
                     int level, int useCache) {
    // A further level adds no reference, so one release still balances the whole load.
    if (level > 0) {
        if (mipmapMode != TextureMipmapFromFiles) return 0;
        TextureEntry* e = find(name);
        if (!e) return 0;
        glBindTexture(GL_TEXTURE_2D, e->name);
        upload(level, width, height, format, pixels);
        return e->name;
    }
    PixelTexture t = pixelTextureCreate(width, height, format, pixels, useCache);
    if (!t.name) engineLog(0, "TEXTURES", "Error in texture generation: %d\n", int(glGetError()));
    glBindTexture(GL_TEXTURE_2D, t.name);
    // The mipmap filter needs a complete chain of levels. Mode 2 generates it below, while for
    // mode 1 textureLoad adds the levels and then sets the last one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mipmapMode == TextureMipmapNone ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (!t.backed && t.name) {
        upload(0, width, height, format, pixels);
        // Must follow the upload of level 0, from which the levels are computed. PVRTC is left out
        // because OpenGL ES cannot generate levels from compressed data.
        if (mipmapMode == TextureMipmapGenerated && !isPVRTC(format)) glGenerateMipmap(GL_TEXTURE_2D);
    }
    // The stored sizes are unsigned, so a negative size is kept as 0 instead of wrapping round.
    TextureEntry entry{t.name, format, uint32_t(width > 0 ? width : 0), uint32_t(height > 0 ? height : 0), 1};
    registerEntry(name ? std::string(name) : textureNameForGLName(t.name), entry);
    return t.name;
}

GLuint textureLoad(const char* assetName, int mipmapMode, float aspect) {
    if (!assetName) return 0;
    // The mipmap mode and aspect of this call are ignored for a registered name; the call that
    // created the texture decided them.
    if (TextureEntry* e = find(assetName)) {
        e->refCount++;
        return e->name;
    }
    std::string name = assetName;
    AssetData asset = assetRead(assetName);
    if (!asset.bytes) {
        std::string pvr = replaceSuffix(name, "pvr");
        asset = assetRead(pvr.c_str());
        if (!asset.bytes) return 0;
        // A name without a three-letter extension can give a fallback that does not end in ".pvr";
        // that file goes on to the PNG decoder.
        if (endsWith(pvr, ".pvr")) {
            logPVR(asset, pvr.c_str());
            return 0;
        }
    } else if (endsWith(name, ".pvr")) {
        logPVR(asset, name.c_str());
        return 0;
    }
    DecodedImage image = pngDecode(asset.bytes, size_t(asset.length));
    // The decoded image holds its own pixels, so the file data can go now and must not be read
    // after this.
    assetDataRelease(asset);
    if (!image.valid()) {
        engineLog(0, "TEXTURES", "Could not decode texture %s\n", assetName);
        return 0;
    }
    fitAspect(image, aspect);
    GLuint texture = textureCreate(assetName, image.width, image.height, image.format, image.pixels.data(),
                                   mipmapMode, 0, 0);
    if (mipmapMode != TextureMipmapFromFiles || !texture) return texture;

    // For "stone0.png" this is 5, and the loop asks for "stone1.png", "stone2.png" and so on. The
    // 5 added below skips "0.png"; text after it is kept. Without "0.png" in the name only level 0
    // is used.
    size_t at = name.find("0.png");
    int lastLevel = 0;
    if (at != std::string::npos) {
        for (int n = 1;; n++) {
            std::string levelName = name.substr(0, at) + std::to_string(n) + ".png" + name.substr(at + 5);
            DecodedImage levelImage = decodeAsset(levelName.c_str());
            if (!levelImage.valid()) break;
            textureCreate(assetName, levelImage.width, levelImage.height, levelImage.format,
                          levelImage.pixels.data(), mipmapMode, n, 0);
            lastLevel = n;
        }
    }
    // A chain that stops early would leave the texture incomplete (sampling black).
    glBindTexture(GL_TEXTURE_2D, texture);
    // With levels 1 and 2 found and 3 missing, the limit is 2.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, lastLevel);
    return texture;
}

GLenum textureFormat(const char* name) {
    TextureEntry* e = find(name);
    return e ? e->format : 0;
}
int textureWidth(const char* name) {
    TextureEntry* e = find(name);
    return e ? int(e->width) : 0;
}
int textureHeight(const char* name) {
    TextureEntry* e = find(name);
    return e ? int(e->height) : 0;
}
int textureReferenceCount(const char* name) {
    TextureEntry* e = find(name);
    return e ? e->refCount : 0;
}
int textureRegistryCount() { return registry() ? int(registry()->size()) : 0; }

void textureRelease(const char* name) {
    if (!name || !registry()) return;
    auto it = registry()->find(name);
    if (it == registry()->end()) return;
    if (--it->second.refCount > 0) return;
    // Copied first, because erasing the entry invalidates the iterator.
    GLuint texture = it->second.name;
    registry()->erase(it);
    if (registry()->empty()) registry().reset();
    deleteTexture(texture);
}

void textureReleaseGLName(GLuint name) { textureRelease(textureNameForGLName(name).c_str()); }
