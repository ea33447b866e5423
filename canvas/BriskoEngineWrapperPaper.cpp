// The engine wrapper's paper, paper pattern, mask, image loading and time constant.
//
// Every buffer built here is document width x height premultiplied RGBA with its top row
// first (the layer-base convention; commits to the stroke layer are the opposite), and is
// handed to the engine without a copy.

#include <cmath>
#include <filesystem>
#include <map>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelEditorServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/gfx/Context.h"
#include "platform/ui/Device.h"

namespace {

// Makes a shared, immutable copy, so what the engine holds doesn't depend on the caller's string
// staying alive or unchanged.
HostString hostString(const std::string& s) { return std::make_shared<const std::string>(s); }

// Papers known under another name.
const std::map<std::string, std::string>& paperAliases() {
    // One map is built on first use and returned by reference. setPaper_handler compares an
    // iterator from one call with end() from another, which is valid only because both calls reach
    // the same map.
    static const std::map<std::string, std::string> aliases = {{"Paper 07", "smallgrain"}};
    return aliases;
}

// Paper names come from drawings on disk: they name a file, never a path.
bool plainName(const std::string& name) {
    // Refuses an empty name, any slash and any "..", even inside a word: "a..b" fails while "a.b"
    // passes.
    return !name.empty() && name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

// The largest side of a document buffer this builds (a 32768 x 32768 buffer is 4 GiB).
constexpr int64_t kMaxDocumentSide = 32768;

// Returns true only for an open drawing with both sides in 1 to 32768, so callers can narrow them
// to int without loss. On false, w and h may still have been written and must not be used.
bool documentSize(int64_t& w, int64_t& h) {
    auto document = BriskoCurrentDocument::currentDocument();
    if (!document) return false;
    w = document->documentWidth();
    h = document->documentHeight();
    return w > 0 && h > 0 && w <= kMaxDocumentSide && h <= kMaxDocumentSide;
}

}  // namespace

// ---- Paper pattern -------------------------------------------------------------------------------

HostByteArray BriskoEngineWrapper::getImageFromPattern(const std::string& name) {
    int64_t w = 0, h = 0;
    if (!documentSize(w, h)) {
        core::log("%s : no document to build the pattern %s for", __func__, name.c_str());
        return nullptr;
    }
    // Set only once a document is known to exist. From here until onLayerBaseRawDataSet,
    // setPaperPatternOpacity just stores its value, and the opacity recorded here shows whether
    // that value is still unapplied.
    patternPending_ = true;
    builtPatternOpacity_ = paperPatternOpacity_;

    gfx::ImageRef tile;
    if (gfx::ImageRef image = name.empty() ? nullptr : gfx::Image::named(name)) {
        double angle = 0;
        if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
            if (auto editor = OstrelEditorServices::currentViewController()) angle = editor->currentRotation();
        }
        const gfx::Size imageSize = image->size();
        gfx::Size tileSize = imageSize;
        // A quarter turn swaps the sides: a 200 x 100 image gets a 100 x 200 tile and still fills
        // it. The tolerance absorbs rounding in the angle; any other angle keeps the image's own
        // size.
        if (std::fabs(std::fabs(angle) - M_PI_2) < 1e-9) tileSize = {imageSize.height, imageSize.width};
        gfx::ImageContext ic(tileSize, false, image->scale());
        gfx::Context& c = ic.context();
        // White goes down first because the pattern is blended over it: at opacity 0.3 a black
        // pattern pixel ends up at 0.7 white.
        c.setFillColor(gfx::Color::white(1));
        c.fillRect({0, 0, tileSize.width, tileSize.height});
        // The origin moves to the tile's centre before the rotation, so the image turns about its
        // middle; the rectangle below therefore starts at minus half its size.
        c.translateCTM(tileSize.width / 2, tileSize.height / 2);
        c.rotateCTM(angle);
        image->drawInRect(c, {-imageSize.width / 2, -imageSize.height / 2, imageSize.width, imageSize.height},
                          gfx::BlendMode::Normal, paperPatternOpacity_);
        tile = ic.image();
    } else {
        // An empty name or an image that can't be found gives a plain white tile, so the paper
        // layer becomes solid white.
        gfx::ImageContext ic({128, 128}, false, 1);
        ic.context().setFillColor(gfx::Color::white(1));
        ic.context().fillRect({0, 0, 128, 128});
        tile = ic.image();
    }

    auto buffer = std::make_shared<core::Data>(size_t(w) * size_t(h) * 4, uint8_t(0));
    gfx::BitmapContext ctx(buffer->data(), int(w), int(h), size_t(w) * 4);
    const gfx::Size t = tile->size();
    ctx.drawTiledImage({0, 0, t.width, t.height}, tile);
    return buffer;
}

void BriskoEngineWrapper::changePaperTo(const std::string& name) {
    // Without an open drawing the build returns null, which clears layer 0; the name is stored all
    // the same.
    loadPixel_atIndex(getImageFromPattern(name), 0);
    paperPatternName_ = name;
}

void BriskoEngineWrapper::setPaperPatternOpacity(double v) {
    if (v == paperPatternOpacity_) return;
    paperPatternOpacity_ = v;
    // Changes made during a pending build collapse into one: built at 0.3, then set to 0.5 and
    // 0.6, the confirmation rebuilds once at 0.6.
    if (!paperPatternName_.empty() && !patternPending_) loadPixel_atIndex(getImageFromPattern(paperPatternName_), 0);
}

void BriskoEngineWrapper::onLayerBaseRawDataSet(const core::Value&) {
    // Cleared before the check below, because a rebuild sets it again; clearing it afterwards
    // would hide the new build.
    patternPending_ = false;
    // A change made while the last build was on its way has not reached layer 0 yet.
    if (!paperPatternName_.empty() && paperPatternOpacity_ != builtPatternOpacity_)
        loadPixel_atIndex(getImageFromPattern(paperPatternName_), 0);
}

// ---- Pixels and images into layers ---------------------------------------------------------------

void BriskoEngineWrapper::loadPixel_atIndex(const HostByteArray& pixels, int64_t i) {
    if (pixels) {
        int64_t w = 0, h = 0;
        // The buffer must match the document exactly, four bytes a pixel: a 100 x 50 document
        // needs 20000. On a mismatch the layer is left as it was and nothing is redrawn.
        if (documentSize(w, h) && pixels->size() != size_t(w) * size_t(h) * 4) {
            core::log("%s : %zu bytes are no %ldx%ld layer", __func__, pixels->size(), long(w), long(h));
            return;
        }
        engine_->setLayerBaseRawData(int(i), pixels, self());
        markModified(i);
    } else {
        engine_->setLayerBaseRawData(int(i), nullptr, self());
    }
    redrawNow();
}

void BriskoEngineWrapper::loadImage_atIndex_multiplier(const gfx::ImageRef& image, int64_t i, double m) {
    int64_t w = 0, h = 0;
    if (image && documentSize(w, h)) {
        auto buffer = std::make_shared<core::Data>(size_t(w) * size_t(h) * 4, uint8_t(0));
        gfx::BitmapContext ctx(buffer->data(), int(w), int(h), size_t(w) * 4);
        const double W = double(w), H = double(h);
        // The image is stretched to the document's proportions, not its own. With W = 1000 and m =
        // 0.5 it spans 250 to 750; above 1 the origin turns negative and the edges are cropped.
        // Pixels it doesn't cover stay transparent.
        ctx.drawImage({(W - W * m) / 2, (H - H * m) / 2, W * m, H * m}, image);
        engine_->setLayerBaseRawData(int(i), buffer, self());
    } else {
        engine_->setLayerBaseRawData(int(i), nullptr, self());
    }
    redrawNow();
}

// ---- Paper ---------------------------------------------------------------------------------------

std::string BriskoEngineWrapper::getPaperPathFromName(const std::string& name) const {
    if (!plainName(name)) return {};
    namespace fs = std::filesystem;
    const std::string p = "papers/" + name + ".paper.png";
    std::error_code ec;
    // The check uses the full path, but the relative one is returned. The error code overload
    // makes a failed lookup count as "not there" instead of throwing.
    if (fs::is_regular_file(core::Bundle::main().resourcePath() / "assets" / p, ec)) return p;
    // A texture outside the assets folder: the engine reads it by its full path (it would
    // look for a relative name inside the assets folder only).
    const std::string q = "papers/" + name + ".paper" + (gfx::screenScale() > 1 ? "@2x" : "");
    const auto path = core::Bundle::main().pathForResource(q, "png");
    if (path && fs::is_regular_file(*path, ec)) return path->string();
    return {};
}

void BriskoEngineWrapper::setPaper_handler(const std::string& requested, const core::ObjectRef& h) {
    const auto alias = paperAliases().find(requested);
    const std::string name = alias != paperAliases().end() ? alias->second : requested;
    // The resolved name is what gets stored, so after asking for "Paper 07", PaperName() gives
    // "smallgrain".
    paperName_ = name;
    const std::string texture = getPaperPathFromName(name);
    // Missing colour components count as 1, so a lone 0.5 becomes 0.5, 1, 1, 1.
    const float rgba[4] = {
        float(paperColor_.size() > 0 ? paperColor_[0] : 1.0), float(paperColor_.size() > 1 ? paperColor_[1] : 1.0),
        float(paperColor_.size() > 2 ? paperColor_[2] : 1.0), float(paperColor_.size() > 3 ? paperColor_[3] : 1.0)};
    // A name that isn't plain yields empty strings for both grains, just as getPaperPathFromName
    // does for the texture.
    const bool plain = plainName(name);
    engine_->setPaper(hostString(texture), rgba, hostString(plain ? "grains/" + name + ".grain.png" : ""),
                     hostString(plain ? "grains/" + name + ".grey.png" : ""), h ? h : self(), 0);
}

// ---- Mask ----------------------------------------------------------------------------------------

void BriskoEngineWrapper::setMaskEnabled(bool e) {
    if (e == maskEnabled_) return;
    maskEnabled_ = e;
    // The file name or pixels stay stored while the mask is off, so switching it on again can
    // resend them. The setters keep at most one of the two.
    if (maskFileName_)
        engine_->setMaskFileName(e ? hostString(*maskFileName_) : nullptr);
    else if (maskPixels_)
        engine_->setMaskPixels(e ? maskPixels_ : nullptr);
}

void BriskoEngineWrapper::setMaskFileName(const std::optional<std::string>& n) {
    // Held pixels must bypass the equality test: the stored name is then already null, so passing
    // null would look like no change and leave the pixels in the engine.
    if (maskPixels_)
        maskPixels_ = nullptr;
    else if (n == maskFileName_)
        return;
    maskFileName_ = n;
    engine_->setMaskFileName(maskEnabled_ && n ? hostString(*n) : nullptr);
}

void BriskoEngineWrapper::setMaskPixels(const HostByteArray& d) {
    // Dropping the name keeps the two mask sources exclusive; otherwise setMaskEnabled, which
    // looks at the name first, would bring back the old file.
    maskFileName_.reset();
    maskPixels_ = d;
    engine_->setMaskPixels(maskEnabled_ ? d : nullptr);
}

// ---- Time constant -------------------------------------------------------------------------------

void BriskoEngineWrapper::setDefaultTimeConstant(float v) {
    // The field, the user defaults and the engine are updated together on every call, even when
    // the value is unchanged.
    defaultTimeConstant_ = v;
    defaults_.setFloat(kDefaultTimeConstantKey, v);
    engine_->setDefaultTimeConstant(v);
}
