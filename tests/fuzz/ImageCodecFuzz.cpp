// PNG, JPEG and GIF decoding: every frame, then the first one only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/gfx/codec/Codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    for (size_t frames : {gfx::codec::kAllFrames, size_t(1)}) {
        auto decoded = gfx::codec::decode(bytes, nullptr, frames);
        if (!decoded) continue;
        for (const auto& f : decoded->frames)
            if (f.image.pixels.size() != size_t(f.image.width) * size_t(f.image.height) * 4) std::abort();
    }
    return 0;
}
