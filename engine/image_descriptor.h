#pragma once
// Image descriptor XML: names the image file of a grain and the size of one tile of it,
// independent of the image's pixel size.
//
//   <Image file="grains/paper.grain.png" width="256" height="256"/>
//
// Only start tags named "Image" count, in document order, each applying its attributes;
// numbers are read as "%f" in the C locale (0 when they do not parse); other attributes are
// logged ("Unknown Image attribute %s.\n") and skipped; other elements are ignored.

#include <expat.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct ImageDescriptor {
    std::string file;
    bool hasFile = false;
    float width = 0;
    float height = 0;
};

ImageDescriptor* imageDescriptorNew();
void imageDescriptorFree(ImageDescriptor* descriptor);
const char* imageDescriptorFile(const ImageDescriptor* descriptor);  // null when none
void imageDescriptorSize(const ImageDescriptor* descriptor, float* width, float* height);

void XMLCALL imageDescriptorStartElement(void* userData, const XML_Char* name, const XML_Char** attributes);
// Installs the descriptor as user data and the start and (empty) end handlers.
void imageDescriptorSetUp(ImageDescriptor* descriptor, XML_Parser parser);
// Parses the bytes in one piece with a new parser; false when the XML does not parse.
bool imageDescriptorParse(ImageDescriptor* descriptor, const uint8_t* bytes, size_t length);

// What a grain name stands for. A name of at least three characters ending in "xml" is read
// as a descriptor: when it parses, the texture is the descriptor's file (empty when it names
// none: no texture) and the tile size is the descriptor's; when it does not parse, the name
// itself is the texture and the tile size comes from the image. Any other name is the
// texture itself.
struct GrainSource {
    std::string textureName;        // empty: no texture
    bool tileFromDescriptor = false;
    float tileWidth = 0;            // descriptor size when tileFromDescriptor
    float tileHeight = 0;
};
GrainSource grainSourceFromName(const char* name);
