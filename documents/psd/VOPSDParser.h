#pragma once
// The import tree's driver: a PSD file becomes the import intermediate, a folder holding one
// canvas-size "Layer n.png" (straight alpha) and "Layer n.png.plist" per pixel layer, a
// sub-folder per group, and "layers.plist", the layers' paths bottom first.
//
//   VOPSDParser::parseFile_outputPath_completion_progressHandler(psd, folder,
//       [](std::optional<VOPSDParseResult> result, std::optional<services::DocumentError> error) {...},
//       [](double fraction) {...});
//
// The work runs on a global queue: the tree is built, what a drawing cannot hold is baked
// into its pixel layers (PsdBake.h), the tree is written, each layer is redrawn at canvas
// size one at a time, and the list is written. The completion runs on the main queue. The
// progress handler runs on the working thread.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdReader.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DocumentBase.h"

namespace psd {

struct VOPSDParseResult {
    PSDSize documentSize;  // the PSD canvas
    // Layers and groups whose blend mode a drawing does not have (they import as the table
    // maps them), top first.
    std::vector<std::string> changedLook;
};

class VOPSDParser {
public:
    using Completion =
        std::function<void(std::optional<VOPSDParseResult> result, std::optional<services::DocumentError> error)>;
    using ProgressHandler = std::function<void(double fraction)>;

    // Returns at once; the completion runs on the main queue. Any item at outputPath is
    // replaced by a new folder first.
    static void parseFile_outputPath_completion_progressHandler(const std::string& path,
                                                                const std::filesystem::path& outputPath,
                                                                Completion completion, ProgressHandler progress,
                                                                const psd_limits& limits = {});
    // The same work on the calling thread. The error is set when the answer is empty.
    static std::optional<VOPSDParseResult> parseFile_outputPath(const std::string& path,
                                                                const std::filesystem::path& outputPath,
                                                                ProgressHandler progress, const psd_limits& limits,
                                                                services::DocumentError& error);

    // Redraws every layer image of an intermediate folder (sub-folders included) at canvas
    // size, one at a time. False, with the error set, when a folder cannot be listed.
    // progress (may be empty) gets the fraction of the layers done.
    static bool adjustLayersAtPath_canvasSize_error(const std::filesystem::path& folder, PSDSize canvasSize,
                                                    std::optional<services::DocumentError>& error,
                                                    const ProgressHandler& progress = {});

    // A transparent image of the canvas size (straight RGBA) with image drawn into rect
    // (scaled when the sizes differ; what falls off the canvas is cut away).
    static gfx::codec::RgbaBuffer renderImage_withRect_inCanvasSize(const gfx::codec::RgbaBuffer& image, PSDRect rect,
                                                                   PSDSize canvasSize);

    // The process-wide progress handler slot: each parse stores its handler there, and the
    // tree's progress goes to whatever handler the slot holds.
    static void setProgressHandler(ProgressHandler handler);
    static ProgressHandler progressHandler();
};

}  // namespace psd
