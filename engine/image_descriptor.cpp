/*
 * Resolves a grain name into a texture name and, for names ending in "xml", a tile size read from
 * an XML asset. grainSourceFromName loads the asset and has expat parse it; expat calls the start
 * handler, which writes into the descriptor installed as user data. The results are copied out
 * before the descriptor is freed, because the file pointer it hands out belongs to its own string.
 */
#include "engine/image_descriptor.h"

#include <cstring>

#include "engine/containers.h"
#include "engine/host_shim.h"

ImageDescriptor* imageDescriptorNew() { return new ImageDescriptor; }
void imageDescriptorFree(ImageDescriptor* d) { delete d; }

const char* imageDescriptorFile(const ImageDescriptor* d) { return d && d->hasFile ? d->file.c_str() : nullptr; }

void imageDescriptorSize(const ImageDescriptor* d, float* width, float* height) {
    if (width) *width = d ? d->width : 0;
    if (height) *height = d ? d->height : 0;
}

void XMLCALL imageDescriptorStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* d = static_cast<ImageDescriptor*>(userData);
    if (!d || !name || std::strcmp(name, "Image") != 0 || !attributes) return;
    // Expat lists names and values alternately and ends with a null, hence the step of two.
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        const char* key = attributes[i];
        const char* value = attributes[i + 1];
        if (std::strcmp(key, "file") == 0) {
            d->file = value;
            d->hasFile = true;
        } else if (std::strcmp(key, "width") == 0) {
            d->width = stringToFloat(value, 0.0f);
        } else if (std::strcmp(key, "height") == 0) {
            d->height = stringToFloat(value, 0.0f);
        } else {
            engineLog(0, "IMAGE XML PARSER DELEGATE", "Unknown Image attribute %s.\n", key);
        }
    }
}

namespace {
void XMLCALL endElement(void*, const XML_Char*) {}
}  // namespace

void imageDescriptorSetUp(ImageDescriptor* d, XML_Parser parser) {
    XML_SetUserData(parser, d);
    XML_SetElementHandler(parser, imageDescriptorStartElement, endElement);
}

bool imageDescriptorParse(ImageDescriptor* d, const uint8_t* bytes, size_t length) {
    // XML_Parse takes an int length, so larger sizes are refused before the cast below.
    if (!d || !bytes || length == 0 || length > size_t(INT32_MAX)) return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) return false;
    imageDescriptorSetUp(d, parser);
    // The final 1 marks this as the last piece, so a document cut short is an error.
    bool ok = XML_Parse(parser, reinterpret_cast<const char*>(bytes), int(length), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return ok;
}

GrainSource grainSourceFromName(const char* name) {
    GrainSource source;
    if (!name) return source;
    size_t n = std::strlen(name);
    // The test is case-sensitive and needs no dot: "paper.XML" is taken as a texture.
    if (n >= 3 && std::strcmp(name + n - 3, "xml") == 0) {
        AssetData asset = assetRead(name);
        ImageDescriptor* d = imageDescriptorNew();
        if (asset.bytes && imageDescriptorParse(d, asset.bytes, size_t(asset.length))) {
            // Assigning a null pointer to a std::string is undefined, so a missing file leaves the
            // name empty.
            if (const char* file = imageDescriptorFile(d)) source.textureName = file;
            source.tileFromDescriptor = true;
            imageDescriptorSize(d, &source.tileWidth, &source.tileHeight);
            imageDescriptorFree(d);
            return source;
        }
        // A failed parse may have filled some fields already; none of them is used.
        imageDescriptorFree(d);
    }
    source.textureName = name;
    return source;
}
