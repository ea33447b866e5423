#pragma once
// The whole PSD import: a PSD file becomes a document package ("Version" "1.0") through the
// import intermediate (VOPSDParser.h) and PSD2BKXDocument: the pixel layers bottom first at
// canvas size, groups flattened with what they do baked into their layers, under a white
// "velbrookBackgro" layer unless the file's bottom layer already is one. A file without layer
// records gives its merged image as the one layer. The package is written atomically.
//
// Progress runs from 0 to 1: the intermediate is the first 60 %, the package the rest.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "documents/psd/PSDWriter.h"
#include "documents/psd/PsdReader.h"
#include "platform/services/DocumentBase.h"

namespace psd {

struct PsdImportResult {
    int status = 0;  // 0 done, the reader's (negative) status on failure
    int width = 0, height = 0;
    services::DocumentError error;  // domain "PSD Parser Error", the status as code, a message for the user
    // Layers and groups whose blend mode a drawing does not have, top first.
    std::vector<std::string> changedLook;
    bool ok() const { return status == psd_status_done && error.description.empty(); }
};

using PsdImportProgress = std::function<void(double fraction)>;

// The whole import on the calling thread. intermediate: the folder for the intermediate
// ("psd_parse_results" in the temporary folder when empty), cleared first and left behind.
PsdImportResult importPsdToPackage(const std::string& psdPath, const std::filesystem::path& packagePath,
                                   const psd_limits& limits = {}, PsdImportProgress progress = {},
                                   const std::filesystem::path& intermediate = {});

// The entry point of the file manager. The work runs on global queues; the completion
// (canvas size, 0, the result) runs on the main queue. progress runs on the working thread.
class psdparser {
public:
    using Completion = std::function<void(PSDSize size, int, const PsdImportResult& result)>;
    static void parseFile_outputPath_completion_progressHandler(const std::string& psdPath,
                                                                const std::filesystem::path& packagePath,
                                                                Completion completion, PsdImportProgress progress,
                                                                const psd_limits& limits = {},
                                                                const std::filesystem::path& intermediate = {});
};

}  // namespace psd
