// The whole PSD import; see PsdImport.h.
#include "documents/psd/PsdImport.h"

#include "documents/psd/PSD2BKXDocument.h"
#include "documents/psd/PsdRefusal.h"
#include "documents/psd/VOPSDParser.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"

namespace psd {

namespace fs = std::filesystem;
using gfx::codec::RgbaBuffer;

namespace {

// Splits one progress scale between the two stages: a parser fraction f is reported as 0.6 f, and
// package building covers the rest. After layer 2 of 4 the value is 0.6 + 0.4 x 0.9 x 2/4 = 0.78;
// the last layer gives 0.96, and 1.0 follows only once the package is written.
constexpr double kIntermediateShare = 0.6;

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    // An empty or all-blank string has to leave here, because substr throws when its start is
    // npos. For two spaces, "Layer 1" and one space, a is 2 and the last kept index 8, so 7
    // characters remain.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

PsdImportResult failed(const services::DocumentError& error) {
    PsdImportResult r;
    // Negative codes pass through; zero or above becomes psd_status_invalid_file. The error's code
    // is then overwritten too, so status and error.code always agree.
    r.status = error.code < 0 ? error.code : psd_status_invalid_file;
    r.error = error;
    r.error.domain = kPSDParserErrorDomain;
    r.error.code = r.status;
    return r;
}

// The intermediate's layers, bottom first, into a package at packagePath.
PsdImportResult buildPackage(const VOPSDParseResult& parsed, const fs::path& intermediate, const fs::path& packagePath,
                             const PsdImportProgress& progress) {
    auto list = core::plist::readFile(intermediate / "layers.plist");
    // An unreadable list counts as an empty one: the loop is skipped and the document is still
    // committed and written.
    const core::Value names = list ? *list.value : core::Value(core::Array{});
    auto document = std::make_shared<PSD2BKXDocument>();
    PSD2BKXDocument::setCurrentDocument(document);
    document->beginEditingWithSize(parsed.documentSize);
    const size_t count = names.isArray() ? names.arrayValue().size() : 0;
    for (size_t i = 0; i < count; ++i) {
        const fs::path png = intermediate / (names.arrayValue()[i].stringValue() + ".png");
        const fs::path plist = png.string() + ".plist";
        std::optional<core::Data> bytes = core::readFile(png, uint64_t(1) << 30);
        std::optional<RgbaBuffer> image;
        if (bytes) image = gfx::codec::decodePNG(*bytes);
        if (!image) {
            // Its image went missing: a layer without pixels, as the package reader takes it.
            document->addLayerWithImage_hidden_mode_opacity_andName(nullptr, true, 0, 0.0f, nullptr);
            // This skips the progress report as well; the next decoded layer catches up, since its
            // value is computed from i.
            continue;
        }
        auto info = core::plist::readFile(plist);
        const core::Value props = info ? *info.value : core::Value();
        const std::string blend = props["blend mode"].stringValue();
        // Any other blend name, or a missing one, falls to mode 0.
        const int mode = blend == "Multiply" ? 1 : blend == "Screen" ? 2 : 0;
        // Missing properties mean a visible, fully opaque layer: the defaults are 1 and 255, and
        // 255 / 255 is 1.0.
        const bool hidden = !props["visible"].integerValue(1);
        const float opacity = float(props["opacity"].integerValue(255)) / 255.0f;
        // The Unicode name is the whole name; the Pascal name may be cut or padded.
        std::string name = props["unicode name"].stringValue();
        if (name.empty()) name = props["spacedNamed"].stringValue();
        name = trimmed(name);
        // The encoded PNG is moved in beside the decoded image, so bytes must not be read after
        // this call.
        document->addLayerWithImage_hidden_mode_opacity_andName(&*image, hidden, mode, opacity, &name,
                                                                std::move(*bytes));
        // Releases the decoded pixels before the progress callback runs.
        image.reset();
        if (progress) progress(kIntermediateShare + (1 - kIntermediateShare) * 0.9 * double(i + 1) / double(count));
    }
    document->commit();
    std::optional<services::DocumentError> writeError;
    document->writeToURL_ofType_completion(packagePath, kPSD2BKXPackageType,
                                           [&](const std::optional<services::DocumentError>& e) { writeError = e; });
    // writeError is a local captured by reference and tested straight away, so this relies on the
    // completion having run before the write call returns.
    if (writeError) return failed(psdParserError(psd_status_invalid_file, writeError->description));
    PsdImportResult r;
    r.width = int(parsed.documentSize.width);
    r.height = int(parsed.documentSize.height);
    r.changedLook = parsed.changedLook;
    if (progress) progress(1.0);
    return r;
}

}  // namespace

// Runs both stages on the calling thread: the parser fills the folder, then buildPackage reads the
// layers back from it. An empty intermediate selects one fixed temporary folder, so overlapping
// imports need folders of their own.
PsdImportResult importPsdToPackage(const std::string& psdPath, const fs::path& packagePath, const psd_limits& limits,
                                   PsdImportProgress progress, const fs::path& intermediate) {
    const fs::path folder = intermediate.empty() ? core::Paths::temporary() / "psd_parse_results" : intermediate;
    services::DocumentError error;
    VOPSDParser::ProgressHandler first;
    if (progress) first = [progress](double f) { progress(kIntermediateShare * f); };
    std::optional<VOPSDParseResult> parsed = VOPSDParser::parseFile_outputPath(psdPath, folder, first, limits, error);
    if (!parsed) {
        core::log("PSD import of %s refused: %s (%d)", psdPath.c_str(), error.description.c_str(), error.code);
        return failed(error);
    }
    return buildPackage(*parsed, folder, packagePath, progress);
}

void psdparser::parseFile_outputPath_completion_progressHandler(const std::string& psdPath, const fs::path& packagePath,
                                                                Completion completion, PsdImportProgress progress,
                                                                const psd_limits& limits, const fs::path& intermediate) {
    core::RunLoop::main();  // called on the main thread: the loop the completion goes to
    // Captures by value because the reference parameters may be gone when the queue runs this.
    // Package building reports progress from this queue, not the main thread.
    core::globalQueue()->async([=] {
        PsdImportResult r = importPsdToPackage(psdPath, packagePath, limits, progress, intermediate);
        // The completion's second argument is 0 even on failure; the outcome is in r.status and
        // r.error.
        core::mainQueue()->async([completion, r] {
            if (completion) completion(PSDSize{double(r.width), double(r.height)}, 0, r);
        });
    });
}

}  // namespace psd
