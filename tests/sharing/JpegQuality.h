/*
 * Walks the segments of a JPEG up to the first luminance table it can use, then tries every
 * quality from 1 to 100 and keeps the closest, returning -1 when the bytes do not parse or no such
 * table turns up.
 */
#pragma once
// The quality a baseline JPEG was written at, read back from its luminance quantisation
// table: the libjpeg quality (1 to 100) whose scaled standard table matches best, over 100.

#include <cstdint>
#include <cstdlib>
#include <string>

namespace sharingtest {

inline double jpegQuality(const std::string& jpeg)
{
    static const int standard[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                     14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                     18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                     49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    const auto* b = reinterpret_cast<const uint8_t*>(jpeg.data());
    size_t n = jpeg.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return -1;
    for (size_t i = 2; i + 4 < n;) {
        if (b[i] != 0xFF)
            return -1;
        int marker = b[i + 1];
        // The big-endian length counts its own two bytes but not the marker, hence the step of 2 +
        // length: a length of 16 at offset 2 leads to offset 20.
        size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        // Only table 0 with 8-bit entries, placed first in its segment, is accepted. The 65 bytes
        // are the id byte and 64 entries, so the comparison stays inside the buffer.
        if (marker == 0xDB && i + 4 + 65 <= n && (b[i + 4] & 0xF0) == 0 && (b[i + 4] & 0x0F) == 0) {
            const uint8_t* table = b + i + 5;  // zigzag order
            int best = -1;
            long bestError = 1L << 30;
            for (int q = 1; q <= 100; ++q) {
                // Quality 25 gives scale 200 and turns 16 into 32; quality 75 gives 50 and turns
                // 16 into 8. At 100 the scale is 0, and the clamp below raises each entry to 1.
                long scale = q < 50 ? 5000 / q : 200 - 2 * q;
                long error = 0;
                for (int k = 0; k < 64; ++k) {
                    long v = (standard[zigzag[k]] * scale + 50) / 100;
                    v = v < 1 ? 1 : v > 255 ? 255 : v;
                    error += std::labs(v - table[k]);
                }
                if (error < bestError) {
                    bestError = error;
                    best = q;
                }
            }
            return best / 100.0;
        }
        i += 2 + length;
    }
    return -1;
}

}  // namespace sharingtest
