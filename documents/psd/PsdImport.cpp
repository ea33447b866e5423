#include "documents/psd/PsdImport.h"

#include <algorithm>
#include <cmath>

#include "documents/DocumentPackage.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"
#include "platform/core/RunLoop.h"

namespace psd {

using gfx::codec::RgbaBuffer;

namespace {

constexpr const char* kBackgroundName = "velbrookBackgro";

std::string trimmed(const std::string& s) {
    const char* ws = " \t\r\n\v\f";
    const size_t a = s.find_first_not_of(ws);
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// A layer's pixels placed on a transparent canvas, the parts off the canvas cut away.
RgbaBuffer onCanvas(const Layer& l, int W, int H) {
    RgbaBuffer out{W, H, std::vector<uint8_t>(size_t(W) * H * 4, 0)};
    const auto& px = l.pixels();
    if (px.size() != size_t(l.width()) * size_t(l.height())) return out;
    for (int y = 0; y < l.height(); ++y) {
        const int64_t cy = int64_t(l.top()) + y;
        if (cy < 0 || cy >= H) continue;
        for (int x = 0; x < l.width(); ++x) {
            const int64_t cx = int64_t(l.left()) + x;
            if (cx < 0 || cx >= W) continue;
            const uint32_t v = px[size_t(y) * l.width() + x];
            uint8_t* d = &out.pixels[(size_t(cy) * W + size_t(cx)) * 4];
            d[0] = uint8_t(v >> 16);
            d[1] = uint8_t(v >> 8);
            d[2] = uint8_t(v);
            d[3] = uint8_t(v >> 24);
        }
    }
    return out;
}

// Pixel layers bottom first (the tree holds children top first), groups flattened in order.
void collect(const LayerGroup& group, std::vector<const Layer*>& out) {
    for (auto it = group.children().rbegin(); it != group.children().rend(); ++it) {
        if ((*it)->isGroup())
            collect(static_cast<const LayerGroup&>(**it), out);
        else
            out.push_back(static_cast<const Layer*>(it->get()));
    }
}

}  // namespace

void PSD2BKXDocument::beginEditingWithSize(int width, int height) {
    width_ = width;
    height_ = height;
    meta_ = core::Value(core::Dictionary{});
    layers_.clear();
    pixels_.clear();
}

void PSD2BKXDocument::addLayerWithImage(const RgbaBuffer& image, bool hidden, int mode, float opacity,
                                        const std::string& name) {
    if (layers_.empty() && name != kBackgroundName) {
        RgbaBuffer white{width_, height_, std::vector<uint8_t>(size_t(width_) * height_ * 4, 255)};
        addLayerWithImage(white, false, 0, 1.0f, kBackgroundName);
    }
    core::Dictionary d;
    if (!image.empty()) d["File"] = core::Value(package::layerFileName(int64_t(layers_.size())));
    d["Opacity"] = core::Value(double(opacity) * 100.0);
    d["Hidden"] = core::Value(hidden);
    d["CompositingMode"] = core::Value(int64_t(mode));
    d["LayerName"] = core::Value(name);
    layers_.push_back(core::Value(std::move(d)));
    pixels_.push_back({image, hidden, mode, opacity});
}

services::FileWrapperRef PSD2BKXDocument::commit() {
    auto dir = services::FileWrapper::directory();
    // The flattened drawing (premultiplied, over transparent) for the previews.
    std::vector<float> flat(size_t(width_) * height_ * 4, 0.0f);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        const Pixels& p = pixels_[i];
        if (p.image.empty()) continue;
        dir->addRegularFile(package::layerFileName(int64_t(i)), gfx::codec::encodePNG(p.image));
        if (p.hidden) continue;
        for (size_t k = 0; k + 3 < flat.size(); k += 4) {
            const float as = p.image.pixels[k + 3] / 255.0f * p.opacity;
            const float ab = flat[k + 3];
            for (int c = 0; c < 3; ++c) {
                const float s = p.image.pixels[k + c] / 255.0f;                // straight source
                const float b = ab > 0 ? flat[k + c] / ab : 0.0f;               // straight backdrop
                const float mixed = p.mode == 1 ? b * s : p.mode == 2 ? b + s - b * s : s;
                flat[k + c] = as * (1 - ab) * s + ab * (1 - as) * b + as * ab * mixed;
            }
            flat[k + 3] = as + ab * (1 - as);
        }
    }
    RgbaBuffer flattened{width_, height_, std::vector<uint8_t>(flat.size())};
    for (size_t k = 0; k < flat.size(); ++k) flattened.pixels[k] = uint8_t(std::lround(std::clamp(flat[k], 0.0f, 1.0f) * 255));
    RgbaBuffer straight = flattened;
    gfx::codec::unpremultiply(straight);
    auto ql = services::FileWrapper::directory();
    ql->addRegularFile(package::kThumbnailName, gfx::codec::encodePNG(straight));  // full size
    ql->addRegularFile(package::kPreviewName, package::previewJPEG(flattened, 0));
    dir->addFileWrapper(package::kQuickLookName, ql);

    core::Dictionary& m = meta_.mutableDictionary();
    m["Layers"] = core::Value(layers_);
    m["Version"] = core::Value("1.0");
    m["Orientation"] = core::Value(int64_t(1));  // the images are stored as they are
    m["Paper"] = core::Value("Plain");
    m["PaperColor"] = core::Value(core::Array{core::Value(255), core::Value(255), core::Value(255), core::Value(255)});
    m["LayerIndex"] = core::Value(int64_t(layers_.size()));
    auto xml = core::plist::toXml(meta_);
    if (!xml) {
        core::log("Could not create metadata plist data: %s", "unencodable value");
        return nullptr;
    }
    dir->addRegularFile(package::kPropertiesName, core::Data(xml->begin(), xml->end()));
    return dir;
}

PsdImportResult importPsdToPackage(const std::string& psdPath, const std::filesystem::path& packagePath,
                                   const psd_limits& limits) {
    PsdImportResult r;
    auto fail = [&](int status, const std::string& what) {
        r.status = status;
        r.width = r.height = 0;
        r.error = {"PSD Parser Error", status, what};
        return r;
    };
    PSD2BKXDocument doc;
    // A file without layer records: its merged image is the drawing.
    psd_context* ctx = nullptr;
    int status = psd_image_load_with_limits(&ctx, psdPath.c_str(), &limits);
    if (status != psd_status_done) return fail(status, "the PSD file cannot be read");
    const int W = ctx->width, H = ctx->height;
    if (ctx->layer_record_count == 0) {
        if (!ctx->merged_image_data) {
            psd_image_free(ctx);
            return fail(psd_status_layer_and_mask_error, "the PSD file holds neither layers nor a merged image");
        }
        Layer merged("");
        merged.setBounds(0, 0, W, H);
        merged.setPixels(ctx->merged_image_data, size_t(W) * size_t(H));
        psd_image_free(ctx);
        doc.beginEditingWithSize(W, H);
        doc.addLayerWithImage(onCanvas(merged, W, H), false, 0, 1.0f, "");
    } else {
        psd_image_free(ctx);
        PsdTreeBuilder builder(psdPath);
        builder.setLimits(limits);
        auto tree = builder.build(status);
        if (!tree) return fail(status, "the PSD file cannot be read");
        std::vector<const Layer*> layers;
        collect(*tree, layers);
        doc.beginEditingWithSize(W, H);
        for (const Layer* l : layers) {
            const std::string blend = psdBlendModeName(*l);
            const int mode = blend == "Multiply" ? 1 : blend == "Screen" ? 2 : 0;
            RgbaBuffer image;
            if (l->pixelCount()) image = onCanvas(*l, W, H);
            doc.addLayerWithImage(image, !l->visible(), mode, float(l->opacity()) / 255.0f, trimmed(l->displayName()));
        }
    }
    auto contents = doc.commit();
    std::string message;
    if (!contents || !contents->writeAtomically(packagePath, &message)) {
        core::log("There was an error when writing file: %s", message.c_str());
        return fail(psd_status_invalid_file, "the package cannot be written: " + message);
    }
    r.status = psd_status_done;
    r.width = W;
    r.height = H;
    return r;
}

void psdparserParseFile(const std::string& psdPath, const std::filesystem::path& packagePath,
                        std::function<void(int, int, int, const PsdImportResult&)> completion) {
    core::RunLoop::main();  // called on the main thread: the loop the completion goes to
    core::globalQueue()->async([psdPath, packagePath, completion = std::move(completion)] {
        PsdImportResult r = importPsdToPackage(psdPath, packagePath);
        core::mainQueue()->async([completion, r] {
            if (completion) completion(r.width, r.height, 0, r);
        });
    });
}

}  // namespace psd
