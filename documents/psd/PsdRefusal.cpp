// Refusal messages of the PSD import; see PsdRefusal.h.
#include "documents/psd/PsdRefusal.h"

#include <algorithm>
#include <cstdio>

#include "documents/DocumentPackage.h"

namespace psd {

namespace {

// These match the defaults documented for psd_limits, where a zero field means "take the default".
// psdImportCaps puts them in the same way, so the header check and the reader judge a file by the
// same numbers.
constexpr int32_t kDefaultMaxSide = 16384;
constexpr uint64_t kDefaultBudget = uint64_t(1) << 30;

// The pattern and its arguments must agree in type and number, because the template passes them to
// snprintf unchecked. Text past 511 bytes is cut off, still zero-terminated.
template <class... A>
std::string format(const char* pattern, A... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, pattern, args...);
    return buf;
}

// Each name carries its own article because the caller's sentence reads "This PSD file is %s
// file". Modes 1 and 3 have no case: the caller accepts them before asking for a name.
const char* colourModeName(uint16_t mode) {
    switch (mode) {
    case 0: return "a bitmap (1-bit)";
    case 2: return "an indexed-colour";
    case 4: return "a CMYK";
    case 7: return "a multichannel";
    case 8: return "a duotone";
    case 9: return "a Lab colour";
    default: return "an unknown colour mode";
    }
}

}  // namespace

services::DocumentError psdParserError(int status, std::string message) {
    return {kPSDParserErrorDomain, status, std::move(message)};
}

PsdImportCaps psdImportCaps(const psd_limits& limits) {
    PsdImportCaps caps;
    // The smaller cap wins, since the drawing has to fit both the caller's limit and the
    // package's. With max_canvas_side 0 the choice is between 16384 and the package's side.
    caps.maxSide = std::min(limits.max_canvas_side > 0 ? limits.max_canvas_side : kDefaultMaxSide,
                            int32_t(package::kMaxSide));
    caps.maxPixels = package::kMaxPixels;
    caps.budgetBytes = limits.max_total_bytes > 0 ? limits.max_total_bytes : kDefaultBudget;
    caps.maxLayers = package::kMaxLayers;
    return caps;
}

// Four bytes a pixel, three images. Widening comes first so that the product is made in 64 bits:
// 4000 x 3000 gives 144,000,000 bytes.
uint64_t psdImportCanvasBytes(uint32_t width, uint32_t height) { return uint64_t(width) * height * 4 * 3; }

// The first check that fails decides the message, so the order runs from what the file is, through
// its format, to its size. An empty result means only that the header is acceptable; the layers
// are not looked at here.
std::optional<services::DocumentError> psdRefusalForHeader(const uint8_t* bytes, size_t size, const PsdImportCaps& caps) {
    psd_header h{};
    if (!psd_read_header(bytes, size, &h)) {
        // A right signature with an unreadable header is reported as a file that ends early, not
        // as a foreign one. The size test comes first so that fewer than four bytes are never
        // compared.
        if (size >= 4 && std::equal(bytes, bytes + 4, "8BPS")) return psdRefusalForStatus(psd_status_fread_error);
        return psdParserError(psd_status_file_signature_error, "This file is not a PSD file.");
    }
    if (h.version == 2)
        return psdParserError(psd_status_file_version_error,
                              "This is a large document format file (PSB). Save it as a PSD file to open it here.");
    if (h.version != 1) return psdRefusalForStatus(psd_status_file_version_error);
    // Depth is judged before colour mode, so a 1-bit bitmap gets its own advice below instead of
    // the general colour mode message.
    if (h.depth != 8) {
        if (h.depth == 16 || h.depth == 32)
            return psdParserError(psd_status_unsupport_color_depth,
                                  format("This PSD file has %u bits per channel. Save it with 8 bits per channel to "
                                         "open it here.",
                                         unsigned(h.depth)));
        if (h.depth == 1)
            return psdParserError(psd_status_unsupport_color_depth,
                                  "This PSD file is a 1-bit bitmap. Save it as an 8-bit RGB file to open it here.");
        // A depth other than 1, 8, 16 or 32, such as 12, is treated as damage.
        return psdRefusalForStatus(psd_status_file_header_error);
    }
    if (h.color_mode != 3 && h.color_mode != 1)
        return psdParserError(psd_status_unsupport_color_space,
                              format("This PSD file is %s file. Convert it to RGB colour to open it here.",
                                     colourModeName(h.color_mode)));
    if (h.width == 0 || h.height == 0) return psdRefusalForStatus(psd_status_file_header_error);
    // In 32 bits, 70000 x 70000 would wrap and could slip under the pixel cap.
    const uint64_t pixels = uint64_t(h.width) * h.height;
    if (h.width > uint32_t(caps.maxSide) || h.height > uint32_t(caps.maxSide) || pixels > caps.maxPixels)
        return psdParserError(psd_status_malloc_failed,
                              format("The canvas of this PSD file is %u x %u pixels. A drawing can be at most %d "
                                     "pixels a side and %llu million pixels in all.",
                                     unsigned(h.width), unsigned(h.height), int(caps.maxSide),
                                     (unsigned long long)(caps.maxPixels / 1000000)));
    // A canvas within the side and pixel caps can still be refused here: the default budget of 1
    // GiB covers 89,478,485 pixels at 12 bytes each.
    if (psdImportCanvasBytes(h.width, h.height) > caps.budgetBytes)
        return psdParserError(psd_status_malloc_failed,
                              "This PSD file needs more memory to import than Ostrel allows itself.");
    return std::nullopt;
}

// Call this only with a failure. psd_status_done has no case and would come out as a damaged file,
// as do the statuses for short reads, bad lengths and failed inflation.
services::DocumentError psdRefusalForStatus(int status) {
    switch (status) {
    case psd_status_invalid_file:
        return psdParserError(status, "The PSD file cannot be opened.");
    case psd_status_malloc_failed:
        return psdParserError(status, "This PSD file needs more memory to import than Ostrel allows itself.");
    case psd_status_unsupport_color_depth:
        return psdParserError(status, "This PSD file does not have 8 bits per channel.");
    case psd_status_unsupport_color_space:
        return psdParserError(status, "This PSD file is not in RGB or grayscale colour.");
    case psd_status_file_signature_error:
        return psdParserError(status, "This file is not a PSD file.");
    case psd_status_file_version_error:
        return psdParserError(status, "This PSD file is of a version Ostrel does not read.");
    case psd_status_unsupport_image_compression:
        return psdParserError(status, "This PSD file stores its pixels in a way Ostrel does not read.");
    default:
        return psdParserError(status, "This PSD file is damaged or incomplete.");
    }
}

// Shares the status of the memory and size caps, so a caller that needs to tell the two apart has
// to use the message.
services::DocumentError psdRefusalForLayerCount(size_t layers, size_t maxLayers) {
    return psdParserError(psd_status_malloc_failed,
                          format("This PSD file has %zu layers. A drawing made of it can have at most %zu.", layers,
                                 maxLayers));
}

}  // namespace psd
