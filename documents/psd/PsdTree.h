#pragma once
// The first stage of a PSD import: the file's layer records become a tree of groups and
// pixel layers under a Document, and the tree is written out as the import intermediate: a
// folder with "Layer n.png" (the layer's own bounds, straight alpha) and "Layer n.png.plist"
// per pixel layer, and one sub-folder per group.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/psd/PsdReader.h"

namespace psd {

// A layer or group mask on the canvas: values inside its bounds, its default value around.
struct Mask {
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint8_t defaultColor = 0;
    std::vector<uint8_t> values;  // width x height, rows from the top
    // The mask's value at a canvas pixel.
    uint8_t at(int64_t x, int64_t y) const {
        x -= left;
        y -= top;
        if (x < 0 || y < 0 || x >= width || y >= height || values.empty()) return defaultColor;
        return values[size_t(y) * size_t(width) + size_t(x)];
    }
};

class Record {
public:
    explicit Record(std::string name) : name_(std::move(name)) {}
    virtual ~Record() = default;
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;
    virtual bool isGroup() const = 0;

    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    int32_t blendMode() const { return blendMode_; }  // the reader's psd_blend_mode number
    void setBlendMode(int32_t v) { blendMode_ = v; }
    // "Normal", "Multiply", "Screen" or "unknown".
    const char* blendModeName() const;
    uint8_t opacity() const { return opacity_; }
    void setOpacity(uint8_t v) { opacity_ = v; }
    uint8_t transparencyProtected() const { return transparencyProtected_; }
    void setTransparencyProtected(uint8_t v) { transparencyProtected_ = v ? 1 : 0; }
    uint8_t visible() const { return visible_; }
    void setVisible(uint8_t v) { visible_ = v ? 1 : 0; }
    // Clipped to the layer below it (its base) in the same group.
    uint8_t clipping() const { return clipping_; }
    void setClipping(uint8_t v) { clipping_ = v ? 1 : 0; }
    const std::optional<Mask>& mask() const { return mask_; }
    void setMask(std::optional<Mask> m) { mask_ = std::move(m); }
    // UTF-16 code units of the Unicode name (none when the record has none).
    const std::u16string& unicodeName() const { return unicodeName_; }
    int32_t unicodeNameLength() const { return int32_t(unicodeName_.size()); }
    void setUnicodeName(const uint16_t* units, int32_t count);

    // The Unicode name as UTF-8 (unpaired surrogates become U+FFFD).
    std::string unicodeNameUTF8() const;
    // The name to show: the Unicode name when there is one, else the record's name when it
    // is valid UTF-8, else empty.
    std::string displayName() const;

private:
    std::string name_;
    int32_t blendMode_ = psd_blend_mode_normal;
    uint8_t opacity_ = 255;
    uint8_t transparencyProtected_ = 0;
    uint8_t visible_ = 1;
    uint8_t clipping_ = 0;
    std::optional<Mask> mask_;
    std::u16string unicodeName_;
};

class LayerGroup : public Record {
public:
    using Record::Record;
    bool isGroup() const override { return true; }
    void addChild(std::unique_ptr<Record> child) { children_.push_back(std::move(child)); }
    // One cursor per group: a walk runs to its end before the next starts.
    Record* firstChild();
    Record* nextChild();
    const std::vector<std::unique_ptr<Record>>& children() const { return children_; }

private:
    std::vector<std::unique_ptr<Record>> children_;
    size_t cursor_ = 0;
};

class Layer : public Record {
public:
    using Record::Record;
    bool isGroup() const override { return false; }
    int32_t left() const { return left_; }
    int32_t top() const { return top_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    void setBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
    }
    // width x height values alpha << 24 | red << 16 | green << 8 | blue, straight alpha.
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    size_t pixelCount() const { return pixels_.size(); }
    void setPixels(const uint32_t* values, size_t count) { pixels_.assign(values, values + count); }
    std::vector<uint32_t>& mutablePixels() { return pixels_; }

    // A layer read with its pixels deferred decodes them (and its mask's values) from the
    // file when asked, and can let them go again.
    void setSource(psd_context* context, int32_t record) {
        source_ = context;
        record_ = record;
    }
    bool isDeferred() const { return source_ != nullptr; }
    // The reader's status; done at once when the pixels are in memory already.
    int loadPixels();
    void releasePixels();

    // What baking does to the pixels when they are loaded (PsdBake.h): the masks that multiply
    // the alpha (its own first), and the base it is clipped to.
    std::vector<const Mask*> bakeMasks;
    Layer* clipBase = nullptr;
    bool baked = false;

private:
    int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::vector<uint32_t> pixels_;
    psd_context* source_ = nullptr;
    int32_t record_ = -1;
};

class Document : public LayerGroup {
public:
    // name: the PSD file's path. Logs the canvas size.
    Document(std::string name, int32_t width, int32_t height);
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // Called on the writing thread after each pixel layer with the fraction done.
    using Progress = std::function<void(float)>;
    const Progress& progress() const { return progress_; }
    void setProgress(Progress p) { progress_ = std::move(p); }
    // Paths of the written layers relative to the output folder, without ".png", top first.
    const std::vector<std::string>& layerNameList() const { return layerNames_; }
    std::vector<std::string>& mutableLayerNameList() { return layerNames_; }
    // A file without layer records: its merged image (canvas size, ARGB), when it has one.
    std::vector<uint32_t>& mergedPixels() { return merged_; }
    // Called on each pixel layer just before it is written (baking, PsdBake.h); a deferred
    // layer's pixels are let go once it is written.
    std::function<void(Layer&)> prepareLayer;
    // The file a deferred tree decodes its layers from, kept alive with it.
    void keepSource(std::shared_ptr<psd_context> context, std::vector<uint8_t> bytes) {
        sourceContext_ = std::move(context);
        sourceBytes_ = std::move(bytes);
    }

private:
    int32_t width_, height_;
    std::vector<uint32_t> merged_;
    std::vector<uint8_t> sourceBytes_;
    std::shared_ptr<psd_context> sourceContext_;
    Progress progress_;
    std::vector<std::string> layerNames_;
};

class PsdTreeBuilder {
public:
    explicit PsdTreeBuilder(std::string path) : path_(std::move(path)) {}
    // Caps for the load; the canvas cap should be the engine's texture limit.
    void setLimits(const psd_limits& limits) { limits_ = limits; }
    // The tree, or null with the reader's status when the file cannot be loaded.
    std::unique_ptr<Document> build(int& status);
    // The same from the file's bytes, already read.
    std::unique_ptr<Document> build(int& status, const uint8_t* data, size_t size);
    // A tree whose layers decode their pixels one at a time when they are written; the
    // document keeps the bytes.
    std::unique_ptr<Document> buildDeferred(int& status, std::vector<uint8_t> bytes);

private:
    std::string path_;
    psd_limits limits_{};
};

// "Normal", "Multiply", "Screen" or "unknown" for a reader blend number.
const char* psdBlendModeName(const Record& node);
// Pixel layers in the group and all its sub-groups.
int psdTreeCountLayers(const LayerGroup& group);
// Writes the intermediate into folder (everything but "layers.plist") and fills the
// document's layer name list.
void psdTreeWriteDocument(Document& document, const std::string& folder);
// Writes a group's children into folder, numbering pixel layers from firstLayer; answers
// the next free number. A group without pixel layers writes nothing.
int psdTreeWriteGroup(Document& document, const std::string& folder, LayerGroup& group, int firstLayer,
                      int totalLayers);
// Writes one pixel layer's property list (pngPath + ".plist") and PNG (none for 0 area).
void psdTreeWriteLayer(const Layer& layer, const std::string& pngPath);
// folder + "/" + the file name's last component with its extension replaced.
std::string psdLayerPathWithExtension(const std::string& folder, const std::string& fileName,
                                      const std::string& extension);
// The folder name a group gets: one path component that cannot leave its parent ("/", "."
// and ".." replaced), valid UTF-8, at most 200 bytes, never empty and never ending like a
// layer's files (".png", ".plist").
std::string psdGroupFolderName(const std::string& groupName);

}  // namespace psd
