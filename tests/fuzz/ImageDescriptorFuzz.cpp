// Image-descriptor XML.
#include <cstddef>
#include <cstdint>

#include "engine/image_descriptor.h"

// Parses the input into a fresh descriptor, queries size and file only if parsing succeeds, and
// frees it either way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ImageDescriptor* d = imageDescriptorNew();
    if (imageDescriptorParse(d, data, size)) {
        float w = 0, h = 0;
        imageDescriptorSize(d, &w, &h);
        (void)imageDescriptorFile(d);
    }
    imageDescriptorFree(d);
    return 0;
}
