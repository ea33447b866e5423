#pragma once
// Why a PSD file cannot be imported, in words for the person who chose it. Every refusal is
// an error of the domain "PSD Parser Error" with the reader's status as its code and the
// message as its description (English; the file manager localises it for its feedback).
#include <cstdint>
#include <optional>
#include <string>

#include "documents/psd/PsdReader.h"
#include "platform/services/DocumentBase.h"

namespace psd {

inline constexpr const char* kPSDParserErrorDomain = "PSD Parser Error";

// The canvas caps of an import: the package reader's, and the engine's texture side.
struct PsdImportCaps {
    int32_t maxSide = 0;       // the reader's canvas side cap and the package's, whichever is smaller
    uint64_t maxPixels = 0;    // the package's
    uint64_t budgetBytes = 0;  // everything the import may hold at once
    size_t maxLayers = 0;      // layers of the package, its white background included
};
PsdImportCaps psdImportCaps(const psd_limits& limits);

// The bytes an import holds once the file is written into its intermediate: three
// canvas-size images at most (a layer being redrawn or added, the preview being composed, a
// thumbnail being encoded).
uint64_t psdImportCanvasBytes(uint32_t width, uint32_t height);

// What the header says the import cannot take (depth, colour mode, large document format,
// a canvas over the caps), or none. bytes: the start of the file (26 bytes suffice).
std::optional<services::DocumentError> psdRefusalForHeader(const uint8_t* bytes, size_t size, const PsdImportCaps& caps);

// A refusal for a reader status that has nothing more precise to say.
services::DocumentError psdRefusalForStatus(int status);

// A file with more pixel layers than a drawing holds (maxLayers: what it can take of the
// file, the white background the import adds left out).
services::DocumentError psdRefusalForLayerCount(size_t layers, size_t maxLayers);

services::DocumentError psdParserError(int status, std::string message);

}  // namespace psd
