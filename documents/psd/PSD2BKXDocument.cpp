// A document package made from layer images; see PSD2BKXDocument.h.
#include "documents/psd/PSD2BKXDocument.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "documents/DocumentPackage.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

namespace psd {

using gfx::codec::RgbaBuffer;

namespace {

// Guards only the shared pointer, not the document's contents. currentDocument() returns its own
// reference, so a caller's document outlives a replacement.
std::mutex currentMutex;
std::shared_ptr<PSD2BKXDocument> current;

// An image of another size fitted into the document: turned a quarter when one is wider than
// tall and the other taller than wide, scaled to fit keeping its shape, centred, transparent
// around. Straight in, straight out.
RgbaBuffer refitted(RgbaBuffer image, int W, int H) {
    // A square image or document is neither wide nor tall, so it is never turned. For a 100 x 200
    // image in a 400 x 300 document, the turn gives 200 x 100, the scale is min(2, 3) = 2, and the
    // 400 x 200 result sits at offset (0, 50).
    const bool imageWide = image.width > image.height, documentWide = W > H;
    const bool imageTall = image.width < image.height, documentTall = W < H;
    // Scaling mixes neighbouring pixels, so it works on premultiplied colour; otherwise the colour
    // of transparent pixels would bleed into the edges.
    gfx::codec::premultiply(image);
    if ((imageWide && documentTall) || (imageTall && documentWide)) image = package::turned(image, true);
    const double scale = std::min(double(W) / image.width, double(H) / image.height);
    // The lower bound keeps a thin image visible: 1000 x 1 in 100 x 100 scales to a height of 0.1,
    // which rounds to 0 and is raised to 1. W and H must be at least 1 for the clamp to be valid.
    const int fw = std::clamp(int(std::lround(image.width * scale)), 1, W);
    const int fh = std::clamp(int(std::lround(image.height * scale)), 1, H);
    RgbaBuffer fitted = package::scaledPremultiplied(image, fw, fh);
    image = RgbaBuffer{};
    RgbaBuffer out{W, H, gfx::codec::Bytes(size_t(W) * size_t(H) * 4, 0)};
    const int ox = (W - fw) / 2, oy = (H - fh) / 2;
    for (int y = 0; y < fh; ++y)
        std::copy_n(&fitted.pixels[size_t(y) * fw * 4], size_t(fw) * 4, &out.pixels[(size_t(y + oy) * W + ox) * 4]);
    gfx::codec::unpremultiply(out);
    return out;
}

uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); }

}  // namespace

PSD2BKXDocument::PSD2BKXDocument() = default;

std::shared_ptr<PSD2BKXDocument> PSD2BKXDocument::currentDocument() {
    std::lock_guard lock(currentMutex);
    return current;
}

void PSD2BKXDocument::setCurrentDocument(std::shared_ptr<PSD2BKXDocument> document) {
    std::lock_guard lock(currentMutex);
    current = std::move(document);
}

// Starts a package from nothing and must come before any layer is added, since it sizes the
// half-scale float preview that layers are drawn into. A 1025 x 768 document gets 512 x 384, and a
// side never falls below 1. commit() gives that storage up, so adding layers after it needs
// another call here.
void PSD2BKXDocument::beginEditingWithSize(PSDSize size) {
    size_ = {std::max(0.0, std::floor(size.width)), std::max(0.0, std::floor(size.height))};
    metaDataDict_ = core::Value(core::Dictionary{});
    layers_.clear();
    imageNamesDict_.clear();
    imageFileWrappers_.clear();
    quickLookFileWrapper_.reset();
    const size_t pw = size_t(std::max(1, width() / 2)), ph = size_t(std::max(1, height() / 2));
    preview_.assign(pw * ph * 4, 0.0f);
    anyImage_ = false;
    ready_ = false;
}

void PSD2BKXDocument::composeIntoPreview(const RgbaBuffer& straight, bool hidden, int mode, double alpha) {
    if (hidden || straight.empty()) return;
    const int pw = std::max(1, width() / 2), ph = std::max(1, height() / 2);
    // The layer has the document's size by now, so this is the block of pixels behind one preview
    // pixel, usually 2 x 2. At a width of 1025 it is still 2 across, and the last column is left
    // out.
    const int sx = std::max(1, straight.width / pw), sy = std::max(1, straight.height / ph);
    // Turns block sums into 0 to 1 values with opacity applied. With opacity 0.5 and a 2 x 2 block
    // of two opaque and two clear pixels, the alpha sum is 510 and the factor 0.5 / 1020, which
    // gives a coverage of 0.25.
    const float a = float(std::clamp(alpha, 0.0, 1.0)) / (255.0f * float(sx * sy));
    for (int y = 0; y < ph; ++y) {
        for (int x = 0; x < pw; ++x) {
            // The box of source pixels under this preview pixel, premultiplied and averaged.
            float src[4] = {0, 0, 0, 0};
            for (int j = 0; j < sy; ++j) {
                const uint8_t* p = &straight.pixels[(size_t(y * sy + j) * straight.width + size_t(x * sx)) * 4];
                for (int i = 0; i < sx; ++i, p += 4) {
                    if (p[3] == 0) continue;
                    const float pa = p[3] / 255.0f;
                    src[0] += p[0] * pa;
                    src[1] += p[1] * pa;
                    src[2] += p[2] * pa;
                    src[3] += p[3];
                }
            }
            if (src[3] <= 0) continue;
            float* d = &preview_[(size_t(y) * pw + x) * 4];
            const float sa = src[3] * a, da = d[3];
            for (int c = 0; c < 3; ++c) {
                const float sc = src[c] * a, dc = d[c];
                // Colours on both sides are premultiplied, and a mode other than 1 or 2 is drawn
                // as normal. With both opaque at 0.5, normal gives 0.5, multiply 0.25 and screen
                // 0.75. The (1 - da) and (1 - sa) parts of multiply let each side show where the
                // other has no coverage.
                float out = sc + dc * (1 - sa);                                 // normal
                if (mode == 1) out = sc * (1 - da) + dc * (1 - sa) + sc * dc;  // multiply
                else if (mode == 2) out = sc + dc - sc * dc;                   // screen
                d[c] = out;
            }
            d[3] = sa + da * (1 - sa);
        }
    }
}

void PSD2BKXDocument::addLayerWithImage_hidden_mode_opacity_andName(const RgbaBuffer* image, bool hidden, int mode,
                                                                    float opacity, const std::string* name,
                                                                    core::Data png) {
    const std::string layerName = name ? *name : std::string();
    // The bottom layer has to be the background, so a first layer of another name gets an opaque
    // white one put under it. The nested call carries the background name and so does not come
    // back here; the caller's layer then lands at index 1.
    if (layers_.empty() && layerName != kPSDBackgroundLayerName) {
        RgbaBuffer white{width(), height(), gfx::codec::Bytes(size_t(width()) * size_t(height()) * 4, 255)};
        const std::string background = kPSDBackgroundLayerName;
        addLayerWithImage_hidden_mode_opacity_andName(&white, false, 0, 1.0f, &background);
    }
    core::Dictionary d;
    if (image && !image->empty()) {
        // Named after the index the layer is about to get, which is why the record is pushed only
        // at the end.
        const std::string file = package::layerFileName(int64_t(layers_.size()));
        RgbaBuffer fitted;
        if (image->width != width() || image->height != height()) {
            fitted = refitted(*image, width(), height());
            // The supplied PNG shows the image at its old size, so it is dropped and the fitted
            // pixels are encoded instead.
            png.clear();
        }
        const RgbaBuffer& pixels = fitted.empty() ? *image : fitted;
        if (png.empty()) png = gfx::codec::encodePNGQuickly(pixels);
        imageNamesDict_[file] = std::move(png);
        // The bottom layer is not counted, because a lone background leaves the preview plain
        // white in commit().
        if (!layers_.empty()) anyImage_ = true;
        composeIntoPreview(pixels, hidden, mode, opacity);
        d["File"] = core::Value(file);
    }
    // Stored as a percentage, so 0.5 becomes 50. A layer without an image is recorded as well,
    // just without a "File" entry.
    d["Opacity"] = core::Value(double(opacity) * 100.0);
    d["Hidden"] = core::Value(hidden);
    d["CompositingMode"] = core::Value(int64_t(mode));
    d["LayerName"] = core::Value(layerName);
    layers_.push_back(core::Value(std::move(d)));
}

// Turns the collected layers into what a write needs. Call it after the last layer and before
// writing, once for each beginEditingWithSize, because it uses up the float preview.
void PSD2BKXDocument::commit() {
    const int W = width(), H = height();
    const int pw = std::max(1, W / 2), ph = std::max(1, H / 2);
    imageFileWrappers_.clear();
    for (const core::Value& layer : layers_) {
        const std::string file = layer["File"].stringValue();
        auto it = imageNamesDict_.find(file);
        if (!file.empty() && it != imageNamesDict_.end())
            imageFileWrappers_.emplace_back(file, services::FileWrapper::regularFile(it->second));
    }
    // The preview (premultiplied, over transparent); white when nothing but the bottom layer
    // has an image.
    RgbaBuffer preview{pw, ph, gfx::codec::Bytes(size_t(pw) * ph * 4, 255)};
    if (anyImage_)
        for (size_t k = 0; k < preview_.size(); ++k) preview.pixels[k] = toByte(preview_[k]);
    std::vector<float>().swap(preview_);  // "= {}" would keep the storage
    // The thumbnail is the preview drawn over the whole document size.
    RgbaBuffer thumb = package::scaledPremultiplied(preview, std::max(1, W), std::max(1, H));
    gfx::codec::unpremultiply(thumb);
    core::Data thumbPNG = gfx::codec::encodePNGQuickly(thumb);
    thumb = RgbaBuffer{};
    // JPEG has no alpha: the preview goes over white.
    RgbaBuffer overWhite = preview;
    for (size_t k = 0; k + 3 < overWhite.pixels.size(); k += 4) {
        const unsigned a = overWhite.pixels[k + 3];
        // The colour is already multiplied by alpha, so only the white share is added: 64 at alpha
        // 128 becomes 64 + 127 = 191. The sum cannot pass 255 while colour stays at or below
        // alpha, as premultiplied pixels do.
        for (int c = 0; c < 3; ++c) overWhite.pixels[k + size_t(c)] = uint8_t(overWhite.pixels[k + size_t(c)] + (255 - a));
        overWhite.pixels[k + 3] = 255;
    }
    core::Data previewJPEG = gfx::codec::encodeJPEG(overWhite, 0.6);
    imageNamesDict_[package::kThumbnailName] = thumbPNG;
    imageNamesDict_[package::kPreviewName] = previewJPEG;
    quickLookFileWrapper_ = services::FileWrapper::directory();
    quickLookFileWrapper_->addRegularFile(package::kThumbnailName, std::move(thumbPNG));
    quickLookFileWrapper_->addRegularFile(package::kPreviewName, std::move(previewJPEG));

    core::Dictionary& m = metaDataDict_.mutableDictionary();
    m["Layers"] = core::Value(layers_);
    m["Version"] = core::Value("1.0");
    // The images are stored as the engine holds them; 0 would have the reader guess a turn
    // from the shape of a wider-than-tall canvas.
    m["Orientation"] = core::Value(int64_t(1));
    m["Paper"] = core::Value("Plain");
    m["PaperColor"] = core::Value(core::Array{core::Value(255), core::Value(255), core::Value(255), core::Value(255)});
    m["LayerIndex"] = core::Value(int64_t(layers_.size()));
}

services::FileWrapperRef PSD2BKXDocument::fileWrapperOfType_error(const std::string&,
                                                                  std::optional<services::DocumentError>& error) {
    auto xml = core::plist::toXml(metaDataDict_);
    if (!xml) {
        core::log("Could not create metadata plist data: %s", "a value cannot be stored");
        error = services::DocumentError{"PSD2BKXDocument", 1, "Could not create metadata plist data"};
        return nullptr;
    }
    // The directory is built anew for each write, while the layer files and the quick look folder
    // are the ones commit() made.
    documentFileWrapper_ = services::FileWrapper::directory();
    for (const auto& [name, file] : imageFileWrappers_) documentFileWrapper_->addFileWrapper(name, file);
    if (quickLookFileWrapper_) documentFileWrapper_->addFileWrapper(package::kQuickLookName, quickLookFileWrapper_);
    documentFileWrapper_->addRegularFile(package::kPropertiesName, core::Data(xml->begin(), xml->end()));
    return documentFileWrapper_;
}

bool PSD2BKXDocument::writeToURL_ofType_completion(const std::filesystem::path& url, const std::string& type,
                                                   Completion completion) {
    completionHandler_ = std::move(completion);
    std::optional<services::DocumentError> error;
    services::FileWrapperRef contents = fileWrapperOfType_error(type, error);
    std::string message;
    if (contents && !contents->writeAtomically(url, &message)) {
        core::log("There was an error when writing file: %s", message.c_str());
        error = services::DocumentError{"PSD2BKXDocument", 2, "the package cannot be written: " + message};
    }
    ready_ = true;
    // The handler is taken out of the member before it runs, so it can start another write with a
    // handler of its own. ready_ means that the attempt is over, not that it succeeded; the result
    // is in the error passed on.
    if (Completion c = std::move(completionHandler_)) {
        completionHandler_ = nullptr;
        c(error);
    }
    return true;
}

bool PSD2BKXDocument::writeToURL_ofType(const std::filesystem::path& url, const std::string& type) {
    return writeToURL_ofType_completion(url, type, nullptr);
}

bool PSD2BKXDocument::readFromURL_ofType_error(const std::filesystem::path& url, const std::string& type,
                                               std::optional<services::DocumentError>& error) {
    std::string message;
    services::FileWrapperRef wrapper = services::FileWrapper::read(url, &message);
    if (!wrapper || !wrapper->isDirectory()) {
        error = services::DocumentError{"PSD2BKXDocument", 3, message.empty() ? "not a package" : message};
        return false;
    }
    return readFromFileWrapper_ofType_error(wrapper, type, error);
}

bool PSD2BKXDocument::readFromFileWrapper_ofType_error(const services::FileWrapperRef& wrapper, const std::string&,
                                                       std::optional<services::DocumentError>& error) {
    if (!wrapper || !wrapper->isDirectory()) {
        error = services::DocumentError{"PSD2BKXDocument", 3, "not a package"};
        return false;
    }
    // Missing or unreadable properties do not fail the read; the metadata then stays an empty
    // dictionary.
    metaDataDict_ = core::Value(core::Dictionary{});
    if (auto props = wrapper->entry(package::kPropertiesName); props && props->isRegularFile()) {
        auto parsed = core::plist::parse(props->regularFileContents());
        if (parsed && parsed.value->isDictionary()) metaDataDict_ = *parsed.value;
    }
    modifiedLayers_.clear();
    imageNamesDict_.clear();
    // Top-level files and those in the quick look folder end up in one map by name, the same keys
    // commit() uses, so the image getters work after a read as well. Other folders are skipped.
    for (const auto& [name, entry] : wrapper->fileWrappers()) {
        if (entry->isDirectory()) {
            if (name != package::kQuickLookName) continue;
            for (const auto& [inner, file] : entry->fileWrappers())
                if (file->isRegularFile()) imageNamesDict_[inner] = file->regularFileContents();
        } else if (name != package::kPropertiesName) {
            imageNamesDict_[name] = entry->regularFileContents();
        }
    }
    documentFileWrapper_ = wrapper;
    return true;
}

std::optional<RgbaBuffer> PSD2BKXDocument::thumbImage() const {
    auto it = imageNamesDict_.find(package::kThumbnailName);
    if (it == imageNamesDict_.end()) return std::nullopt;
    return gfx::codec::decodePNG(it->second);
}

std::optional<RgbaBuffer> PSD2BKXDocument::previewImage() const {
    auto it = imageNamesDict_.find(package::kPreviewName);
    if (it == imageNamesDict_.end()) return std::nullopt;
    return gfx::codec::decodeJPEG(it->second);
}

int64_t PSD2BKXDocument::indexForComponents(double r, double g, double b) const {
    // Components are compared exactly, without a tolerance, and the first of several equal colours
    // wins.
    for (size_t i = 0; i < colors_.size(); ++i)
        if (colors_[i][0] == r && colors_[i][1] == g && colors_[i][2] == b) return int64_t(i);
    return -1;
}

int64_t PSD2BKXDocument::color0Index() const {
    // -1 stands both for a colour that is not set and for one that is not in colors_.
    return color0_ ? indexForComponents((*color0_)[0], (*color0_)[1], (*color0_)[2]) : -1;
}

int64_t PSD2BKXDocument::color1Index() const {
    return color1_ ? indexForComponents((*color1_)[0], (*color1_)[1], (*color1_)[2]) : -1;
}

}  // namespace psd
