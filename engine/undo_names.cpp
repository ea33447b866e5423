// Writing and reading undo event names.

#include "engine/undo_names.h"

#include <cstdio>
#include <cstring>

namespace {

// The overloads differ only in how many numbers they take. The pattern is not a literal here, so
// the caller must match its count of %u to the arguments.
std::string format(const char* pattern, uint32_t a) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}

std::string format(const char* pattern, uint32_t a, uint32_t b) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a, b);
    return buffer;
}

// The longest name is "setLayerCompositingMode" with three numbers of ten digits: 23 + 3 * 11 = 56
// characters and the terminator, well inside 96. A longer pattern would be cut off silently.
std::string format(const char* pattern, uint32_t a, uint32_t b, uint32_t c) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, pattern, a, b, c);
    return buffer;
}

// Reads one number at *p; returns false when there are no digits or it overflows.
bool readNumber(const char*& p, bool allowSign, int64_t* out) {
    bool negative = false;
    if (allowSign && *p == '-') {
        negative = true;
        ++p;
    }
    // A lone '-' fails here too, as a digit must follow the sign.
    if (*p < '0' || *p > '9') return false;
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + uint64_t(*p - '0');
        // Checked after each digit, so value is at most 32 bits wide before the next
        // multiplication and the 64-bit arithmetic cannot wrap.
        if (value > 0xffffffffull) return false;
        ++p;
    }
    // The negative side reaches one further: "-2147483648" is accepted and "2147483648" is
    // refused.
    if (allowSign && value > (negative ? 0x80000000ull : 0x7fffffffull)) return false;
    *out = negative ? -int64_t(value) : int64_t(value);
    return true;
}

// With the prefix "move#", the name "move#3#0" fills 3 and 0 and returns 2. Reading stops at the
// first thing that is not a number followed by '#', and what was read before that stays: "move#3x"
// returns 1.
template <typename T>
int parseNumbers(const char* name, const char* prefix, T* values, int count, bool allowSign) {
    if (!name || !prefix) return 0;
    const size_t prefixLength = std::strlen(prefix);
    if (std::strncmp(name, prefix, prefixLength) != 0) return 0;
    const char* p = name + prefixLength;
    int read = 0;
    while (read < count) {
        int64_t value = 0;
        if (!readNumber(p, allowSign, &value)) break;
        values[read++] = T(value);
        if (*p != '#') break;
        ++p;
    }
    return read;
}

}  // namespace

std::string undoNameLayer(uint32_t index, uint32_t reSnapshot) { return format("layer#%u#%u", index, reSnapshot); }
std::string undoNamePaper() { return "paper"; }
// Signed numbers need %d, hence the separate buffer. The longest result is 8 + 2 * 12 = 32
// characters.
std::string undoNameAddLayer(int32_t width, int32_t height) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "addLayer#%d#%d", width, height);
    return buffer;
}
std::string undoNameDeleteLayer(uint32_t index) { return format("deleteLayer#%u", index); }
std::string undoNameDuplicateLayer(uint32_t index) { return format("duplicateLayer#%u", index); }
std::string undoNameMergeLayer(uint32_t index, uint32_t intoIndex) { return format("mergeLayer#%u#%u", index, intoIndex); }
std::string undoNameMove(uint32_t from, uint32_t to) { return format("move#%u#%u", from, to); }
std::string undoNameHideLayer(uint32_t index, uint32_t before, uint32_t after) {
    return format("hideLayer#%u#%u#%u", index, before, after);
}
std::string undoNameSetLayerCompositingMode(uint32_t index, uint32_t before, uint32_t after) {
    return format("setLayerCompositingMode#%u#%u#%u", index, before, after);
}
// Writes bits instead of decimals so that undo restores the exact float: 0.5 is written as
// 1056964608 and 1.0 as 1065353216.
std::string undoNameSetLayerOpacity(uint32_t index, float before, float after) {
    return format("setLayerOpacity#%u#%u#%u", index, undoOpacityBits(before), undoOpacityBits(after));
}
std::string undoNameFlipLayerH(uint32_t index) { return format("flipLayerH#%u", index); }
std::string undoNameFlipLayerV(uint32_t index) { return format("flipLayerV#%u", index); }

// Copies the bytes because reading a float through an integer pointer breaks the language's
// aliasing rules. undoOpacityFromBits is the exact inverse.
uint32_t undoOpacityBits(float opacity) {
    uint32_t bits;
    std::memcpy(&bits, &opacity, sizeof bits);
    return bits;
}

float undoOpacityFromBits(uint32_t bits) {
    float opacity;
    std::memcpy(&opacity, &bits, sizeof opacity);
    return opacity;
}

// Needed for indexes and opacity bits, which may be above 2147483647; the signed reader would
// refuse those.
int undoNameParse(const char* name, const char* prefix, uint32_t* values, int count) {
    return parseNumbers(name, prefix, values, count, false);
}

int undoNameParseSigned(const char* name, const char* prefix, int32_t* values, int count) {
    return parseNumbers(name, prefix, values, count, true);
}
