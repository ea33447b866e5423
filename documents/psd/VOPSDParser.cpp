// The import tree's driver; see VOPSDParser.h.
#include "documents/psd/VOPSDParser.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "documents/psd/PsdBake.h"
#include "documents/psd/PsdRefusal.h"
#include "documents/psd/PsdTree.h"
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

constexpr uint64_t kMaxFileBytes = uint64_t(2) << 30;       // the reader's default cap
constexpr uint64_t kMaxLayerFileBytes = uint64_t(1) << 30;  // a canvas-size layer PNG of the intermediate

// Guards slot, which one thread may replace while another reads it; the lock is held for the
// assignment or the copy, never while a handler runs.
std::mutex slotMutex;
VOPSDParser::ProgressHandler slot;

// Works on a copy of the handler, so the mutex is free again when the handler runs and the handler
// may itself call setProgressHandler without deadlock. An empty slot makes this a no-op.
void report(double fraction) {
    VOPSDParser::ProgressHandler handler = VOPSDParser::progressHandler();
    if (handler) handler(std::clamp(fraction, 0.0, 1.0));
}

// Counts by the double extension: "Layer 3.png.plist" has the stem "Layer 3.png" and counts, while
// "layers.plist" has the stem "layers" and does not. A listing error just ends the walk with a
// lower count, which affects nothing but the progress fraction; adjustFolder is the one that turns
// such an error into a failure.
int countLayerFiles(const fs::path& folder) {
    int n = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".plist" && it->path().stem().extension() == ".png") ++n;
    return n;
}

// Redraws one folder's layers and recurses into its sub-folders. done is shared by reference
// through the whole recursion, so the fraction keeps rising across folders instead of restarting
// in each. False comes only from a folder that cannot be listed; a PNG that cannot be written is
// logged and the walk goes on.
bool adjustFolder(const fs::path& folder, PSDSize canvas, std::optional<services::DocumentError>& error,
                  const VOPSDParser::ProgressHandler& progress, int& done, int total) {
    std::error_code ec;
    // The folder is listed in full before any PNG is rewritten, because a directory iterator may
    // or may not see files that change while it runs.
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    if (ec) {
        core::log("error: %s", ec.message().c_str());
        error = psdParserError(psd_status_invalid_file, "cannot list " + folder.string() + ": " + ec.message());
        return false;
    }
    // Directory order is unspecified; sorting by path makes the order of work repeatable. It is a
    // text order, so "Layer 10" comes before "Layer 2", which does no harm as each layer is
    // handled on its own.
    std::sort(entries.begin(), entries.end());
    for (const fs::directory_entry& entry : entries) {
        std::error_code typeError;
        // This test has to come before is_directory, which follows links: a link to a folder would
        // otherwise be walked, leaving the intermediate or looping back into it.
        if (entry.is_symlink(typeError)) continue;
        if (entry.is_directory(typeError)) {
            if (!adjustFolder(entry.path(), canvas, error, progress, done, total)) return false;
            continue;
        }
        if (entry.path().extension() != ".plist" || entry.path().stem().extension() != ".png") continue;
        // "Layer n.png.plist": its layer's place on the canvas, then the PNG itself.
        const fs::path png = entry.path().parent_path() / entry.path().stem();
        auto info = core::plist::readFile(entry.path());
        const core::Value props = info ? *info.value : core::Value();
        const PSDRect rect{props["x"].realValue(), props["y"].realValue(), props["width"].realValue(),
                           props["height"].realValue()};
        // Stays empty when the PNG is absent (a layer of zero area gets none) or cannot be
        // decoded. The render then answers a fully transparent canvas, so such a layer still gets
        // a PNG of the canvas size.
        RgbaBuffer image;
        if (auto bytes = core::readFile(png, kMaxLayerFileBytes)) {
            if (auto decoded = gfx::codec::decodePNG(*bytes)) image = std::move(*decoded);
        }
        RgbaBuffer onCanvas = VOPSDParser::renderImage_withRect_inCanvasSize(image, rect, canvas);
        image = RgbaBuffer{};  // the layer's own copy goes before the canvas-size one is encoded
        const gfx::codec::Bytes encoded = gfx::codec::encodePNGQuickly(onCanvas);
        onCanvas = RgbaBuffer{};
        if (encoded.empty() || !core::writeFileAtomically(png, encoded))
            core::logTagged("PSD", "cannot write %s", png.c_str());
        ++done;
        if (progress && total > 0) progress(double(done) / total);
    }
    return true;
}

// Pixel layers in the tree, with the bottom one's name.
void countPixelLayers(const LayerGroup& group, size_t& count, std::string& bottomName) {
    for (const auto& child : group.children()) {
        if (child->isGroup()) {
            countPixelLayers(static_cast<const LayerGroup&>(*child), count, bottomName);
        } else {
            ++count;
            // Each pixel layer overwrites the name, so the last one visited wins; children are
            // held top first, which makes that the bottom layer, even inside a group.
            bottomName = child->displayName();
        }
    }
}

std::string trimmedName(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    // A non-blank character exists here, so the second search cannot fail. For "  ab " the first
    // is at 2 and the last at 3, giving a length of 2.
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

}  // namespace

void VOPSDParser::setProgressHandler(ProgressHandler handler) {
    std::lock_guard lock(slotMutex);
    slot = std::move(handler);
}

VOPSDParser::ProgressHandler VOPSDParser::progressHandler() {
    std::lock_guard lock(slotMutex);
    return slot;
}

RgbaBuffer VOPSDParser::renderImage_withRect_inCanvasSize(const RgbaBuffer& image, PSDRect rect, PSDSize canvasSize) {
    const int W = std::max(0, int(canvasSize.width)), H = std::max(0, int(canvasSize.height));
    RgbaBuffer out{W, H, gfx::codec::Bytes(size_t(W) * size_t(H) * 4, 0)};
    // Floor rather than a plain cast, so that negative origins round the same way as positive
    // ones: -0.5 becomes -1, where a cast would give 0.
    const int64_t rx = int64_t(std::floor(rect.x)), ry = int64_t(std::floor(rect.y));
    const int64_t rw = int64_t(std::floor(rect.width)), rh = int64_t(std::floor(rect.height));
    // Keeps rw and rh above zero for the divisions below, and makes sure the buffer really holds
    // width x height x 4 bytes before it is indexed.
    if (image.empty() || rw <= 0 || rh <= 0 || image.pixels.size() < size_t(image.width) * image.height * 4) return out;
    const bool same = rw == image.width && rh == image.height;
    // Only rows on the canvas are visited. With ry = -20, rh = 50 and H = 100 these are rows 0 to
    // 29, and at equal size the first one reads source row 20. The sums are 64-bit so that a
    // far-off origin does not overflow an int.
    const int64_t y0 = std::max<int64_t>(0, ry), y1 = std::min<int64_t>(H, ry + rh);
    const int64_t x0 = std::max<int64_t>(0, rx), x1 = std::min<int64_t>(W, rx + rw);
    for (int64_t y = y0; y < y1; ++y) {
        // Multiplying before dividing keeps the precision, and since y - ry is below rh the result
        // stays below image.height. An image 10 rows high drawn into 4 rows reads rows 0, 2, 5 and
        // 7.
        const int64_t sy = same ? y - ry : (y - ry) * image.height / rh;
        uint8_t* dst = &out.pixels[(size_t(y) * W + size_t(x0)) * 4];
        if (same) {
            std::copy_n(&image.pixels[(size_t(sy) * image.width + size_t(x0 - rx)) * 4], size_t(x1 - x0) * 4, dst);
            continue;
        }
        for (int64_t x = x0; x < x1; ++x, dst += 4) {
            const int64_t sx = (x - rx) * image.width / rw;  // nearest sample
            std::copy_n(&image.pixels[(size_t(sy) * image.width + size_t(sx)) * 4], 4, dst);
        }
    }
    return out;
}

bool VOPSDParser::adjustLayersAtPath_canvasSize_error(const fs::path& folder, PSDSize canvasSize,
                                                      std::optional<services::DocumentError>& error,
                                                      const ProgressHandler& progress) {
    int done = 0;
    // Counted in a walk of its own before the first redraw, so that the fraction covers the
    // sub-folders from the start.
    const int total = countLayerFiles(folder);
    return adjustFolder(folder, canvasSize, error, progress, done, total);
}

// Runs the stages in order of cost: file size, header and budget are checked before any layer
// record is read, and the layer count before anything is written. The old contents of outputPath
// are deleted first, so they are gone even when the file is then refused.
std::optional<VOPSDParseResult> VOPSDParser::parseFile_outputPath(const std::string& path, const fs::path& outputPath,
                                                                  ProgressHandler progress, const psd_limits& limits,
                                                                  services::DocumentError& error) {
    std::error_code ec;
    fs::remove_all(outputPath, ec);
    fs::create_directories(outputPath, ec);
    if (ec) {
        error = psdParserError(psd_status_invalid_file, "cannot create " + outputPath.string() + ": " + ec.message());
        return std::nullopt;
    }
    setProgressHandler(std::move(progress));

    const PsdImportCaps caps = psdImportCaps(limits);
    // The reader's own cap on the file's size; a folder, a pipe or a device is refused unread.
    core::FileContents file = core::readRegularFile(path, limits.max_file_bytes ? limits.max_file_bytes : kMaxFileBytes);
    if (!file) {
        error = file.reason == core::FileError::TooLarge ? psdRefusalForStatus(psd_status_malloc_failed)
                                                          : psdRefusalForStatus(psd_status_invalid_file);
        core::log("cannot read %s: %s", path.c_str(), file.error.c_str());
        return std::nullopt;
    }
    std::optional<core::Data> bytes = std::move(file.data);
    if (auto refusal = psdRefusalForHeader(bytes->data(), bytes->size(), caps)) {
        error = *refusal;
        return std::nullopt;
    }
    // One budget for what the import holds at once. While the tree is written: the file's
    // bytes and the layer being written with the base it is clipped to (each decoded, then
    // copied into the tree: four layers' worth at most), so every layer record must fit a
    // quarter of what the file leaves. Afterwards: three canvas-size images (checked with the
    // header).
    const uint64_t fileBytes = bytes->size();
    // Has to precede the subtraction below, which is unsigned and would wrap to a huge allowance
    // if the file were larger than the budget.
    if (fileBytes >= caps.budgetBytes) {
        error = psdRefusalForStatus(psd_status_malloc_failed);
        return std::nullopt;
    }
    psd_limits readerLimits = limits;
    readerLimits.max_canvas_side = caps.maxSide;
    // With a budget of 1000 and a file of 200 bytes, a layer may take 800 / 4 = 200. A remainder
    // under 4 divides to 0, so the floor of 1 keeps an actual cap in the field.
    readerLimits.max_total_bytes = std::max<uint64_t>(1, (caps.budgetBytes - fileBytes) / 4);

    PsdTreeBuilder builder(path);
    builder.setLimits(readerLimits);
    int status = 0;
    // The document takes over the bytes, and its deferred layers decode from them, so it has to
    // live until the tree is written.
    std::unique_ptr<Document> document = builder.buildDeferred(status, std::move(*bytes));
    bytes.reset();
    if (!document) {
        error = psdRefusalForStatus(status);
        return std::nullopt;
    }
    const int32_t W = document->width(), H = document->height();
    // A file whose records are only empty groups has children, so it does not come this way and is
    // refused below for having no pixel layers.
    if (document->children().empty() && !document->mergedPixels().empty()) {
        // No layer records: the merged image is the drawing's one layer.
        auto merged = std::make_unique<Layer>("");
        merged->setBounds(0, 0, W, H);
        merged->mutablePixels() = std::move(document->mergedPixels());
        document->addChild(std::move(merged));
    }
    size_t pixelLayers = 0;
    std::string bottomName;
    countPixelLayers(*document, pixelLayers, bottomName);
    if (pixelLayers == 0) {
        error = psdParserError(psd_status_layer_and_mask_error, "This PSD file holds neither layers nor an image.");
        return std::nullopt;
    }
    // The package's layers are the file's and the white background (unless the file has
    // ours already); the drawing opens only as many as the package reader takes.
    const size_t background = trimmedName(bottomName) == "velbrookBackgro" ? 0 : 1;
    // With a cap of 100, a file that brings the background may have 100 pixel layers, any other
    // 99.
    if (pixelLayers + background > caps.maxLayers) {
        error = psdRefusalForLayerCount(pixelLayers, caps.maxLayers - background);
        return std::nullopt;
    }

    VOPSDParseResult result;
    result.documentSize = {double(W), double(H)};
    result.changedLook = psdTreeBake(*document, false).changedLook;

    // Writing the tree is the first half of the work, redrawing at canvas size the second.
    document->setProgress([](float fraction) { report(0.5 * fraction); });
    psdTreeWriteDocument(*document, outputPath.string());
    // Filled by the write just above, and copied because the document is about to go.
    std::vector<std::string> names = document->layerNameList();
    std::reverse(names.begin(), names.end());  // bottom first
    // Frees the file's bytes and the tree before the redraw, whose canvas-size images are budgeted
    // without them.
    document.reset();

    std::optional<services::DocumentError> adjustError;
    adjustLayersAtPath_canvasSize_error(outputPath, result.documentSize, adjustError,
                                        [](double fraction) { report(0.5 + 0.5 * fraction); });
    if (adjustError) {
        error = *adjustError;
        return std::nullopt;
    }
    core::Array list;
    for (std::string& n : names) list.push_back(core::Value(std::move(n)));
    if (!core::plist::writeFile(outputPath / "layers.plist", core::Value(std::move(list))))
        core::log("Error when trying to write the list of layers to: %s", (outputPath / "layers.plist").c_str());
    // Reached on success only; a failed parse ends without reporting 1.
    report(1.0);
    return result;
}

void VOPSDParser::parseFile_outputPath_completion_progressHandler(const std::string& path, const fs::path& outputPath,
                                                                  Completion completion, ProgressHandler progress,
                                                                  const psd_limits& limits) {
    core::RunLoop::main();  // called on the main thread: the loop the completion goes to
    // The path, folder and limits are captured by value because the caller has moved on by the
    // time the work runs.
    core::globalQueue()->async([path, outputPath, completion = std::move(completion), progress = std::move(progress),
                                limits]() mutable {
        services::DocumentError error;
        std::optional<VOPSDParseResult> result = parseFile_outputPath(path, outputPath, std::move(progress), limits, error);
        core::mainQueue()->async([completion = std::move(completion), result = std::move(result), error] {
            // The completion may be empty. Otherwise it gets exactly one of the two arguments: the
            // result on success, the error on failure.
            if (!completion) return;
            if (result)
                completion(result, std::nullopt);
            else
                completion(std::nullopt, error);
        });
    });
}

}  // namespace psd
