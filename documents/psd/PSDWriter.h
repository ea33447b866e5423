#pragma once
// Writes the layers of a drawing as a layered Photoshop document (version 1, RGB, 8 bits per
// channel): one record per layer with its name, opacity, visibility and blend key, channels
// compressed with zlib, and a merged image of the visible layers over white, compressed with
// PackBits. Every integer in the file is big-endian.
//
//   PSDWriter writer({width, height});
//   writer.setShouldUnpremultiplyLayerData(true);
//   writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
//       image, "Layer 1", 1.0f, true, 1, {0, 0});
//   core::Data file = writer.createPSDData();

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Value.h"

struct PSDSize {
    double width = 0, height = 0;
};
struct PSDPoint {
    double x = 0, y = 0;
};
struct PSDRect {
    double x = 0, y = 0, width = 0, height = 0;
};

// Pixels handed to the writer: 8-bit RGBA premultiplied by alpha, rows from the top,
// 4 x width bytes a row. The writer copies what it keeps.
struct PSDImage {
    int width = 0;
    int height = 0;
    const uint8_t* rgba = nullptr;
};

// Raised for a writer set up wrongly (a programming error, never a file's fault).
// name() is "GenericException" or "LayerOutOfBounds".
class PSDWriterException : public std::logic_error {
public:
    PSDWriterException(std::string name, const std::string& reason) : std::logic_error(reason), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};

// The number of blend keys the writer knows (indexes 0 to 27).
constexpr int kPSDBlendModeCount = 28;
// The 4-byte key of a blend index, or null outside 0-27.
const char* psdBlendKey(int32_t index);

class PSDLayer {
public:
    const std::string& name() const { return name_; }
    void setName(std::string v) { name_ = std::move(v); }
    // 8-bit RGBA, 4 bytes a pixel, rows from the top, of the size of rect().
    const core::Data& imageData() const { return imageData_; }
    core::Data& mutableImageData() { return imageData_; }
    void setImageData(core::Data v) { imageData_ = std::move(v); }
    float opacity() const { return opacity_; }
    void setOpacity(float v) { opacity_ = v; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    int32_t blendMode() const { return blendMode_; }
    void setBlendMode(int32_t v) { blendMode_ = v; }
    const PSDRect& rect() const { return rect_; }
    void setRect(PSDRect v) { rect_ = v; }

    // Writes the 4-byte key of blendMode() into key; leaves it alone outside 0-27.
    void getBlendModeString(char key[4]) const;

private:
    friend class PSDWriter;
    std::string name_;
    core::Data imageData_;
    bool preprocessed_ = false;  // un-premultiplied or flipped already: never twice
    float opacity_ = 1;
    bool visible_ = true;
    int32_t blendMode_ = 1;
    PSDRect rect_;
};

class PSDWriter {
public:
    // Writes the low `length` bytes of value, most significant first.
    using ValueSink = std::function<void(uint64_t value, int length)>;
    using ByteSink = std::function<void(const uint8_t* bytes, size_t length)>;
    using LengthCallback = std::function<uint64_t()>;
    using ChannelList = std::vector<core::Data>;  // channel data entries, compression field first

    explicit PSDWriter(PSDSize documentSize);  // initWithDocumentSize:
    ~PSDWriter();
    PSDWriter(const PSDWriter&) = delete;
    PSDWriter& operator=(const PSDWriter&) = delete;

    // The most recently created writer that is still alive, or null.
    static PSDWriter* currentWriter();

    PSDSize documentSize() const { return documentSize_; }
    void setDocumentSize(PSDSize v) { documentSize_ = v; }
    std::vector<PSDLayer>& layers() { return layers_; }
    int32_t layerChannelCount() const { return layerChannelCount_; }
    void setLayerChannelCount(int32_t v) { layerChannelCount_ = v; }
    // The merged image: document size, premultiplied RGBA, rows from the top.
    const std::optional<core::Data>& flattenedData() const { return flattenedData_; }
    void setFlattenedData(std::optional<core::Data> v) { flattenedData_ = std::move(v); }
    bool shouldFlipLayerData() const { return shouldFlipLayerData_; }
    void setShouldFlipLayerData(bool v) { shouldFlipLayerData_ = v; }
    bool shouldUnpremultiplyLayerData() const { return shouldUnpremultiplyLayerData_; }
    void setShouldUnpremultiplyLayerData(bool v) { shouldUnpremultiplyLayerData_ = v; }
    // May be set from another thread while a write runs.
    bool isCancelled() const { return cancelled_; }
    void setCancelled(bool v) { cancelled_ = v; }
    bool isPaused() const { return paused_; }
    void setPaused(bool v) { paused_ = v; }
    bool isProcessing() const { return processing_; }

    // Appends a layer (the part of the image that lies on the canvas) and, when it is
    // visible, draws it into the merged image with its opacity and blend mode.
    void addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
        const PSDImage& image, const std::string& name, float opacity, bool visible, int32_t blendMode,
        PSDPoint offset);

    // The whole file. Consumes the layers. Raises PSDWriterException on a bad set-up.
    core::Data createPSDData();
    // Writes the file at path through a temporary file in the same folder renamed over the
    // target, so the target holds the old file or the new one, never part of one. False when
    // cancelled or when the file cannot be written (the target is then unchanged).
    bool createPSDFile(const std::string& path);

    // The steps both writes share. encodeChannels compresses every layer's channels side by
    // side on the worker queues (after preprocess); appendLayerData then takes layer index's
    // from there, or compresses them itself when they are not there.
    void preprocess();
    void encodeChannels();
    bool shouldReturn();
    void appendFileHeader(const ValueSink& value, const ByteSink& bytes);
    void openLayerInfo(const ValueSink& value);
    void appendLayerData_index_channels(const ValueSink& value, const ByteSink& bytes, int index, ChannelList& channels);
    void closeLayerInfo(const ValueSink& value, const ByteSink& bytes, const LengthCallback& length,
                        ChannelList& channels);
    void appendFileFooter(const ValueSink& value, const ByteSink& bytes);

private:
    void checkSetUp() const;
    void drawIntoFlattened(const PSDImage& image, float opacity, int32_t blendMode, PSDPoint offset);
    int width() const { return int(documentSize_.width); }
    int height() const { return int(documentSize_.height); }

    PSDSize documentSize_;
    std::vector<PSDLayer> layers_;
    std::vector<std::optional<ChannelList>> encoded_;  // by layer index, from encodeChannels
    int32_t layerChannelCount_ = 4;
    std::optional<core::Data> flattenedData_;
    std::optional<core::Data> flattenedContext_;  // the merged image while layers are added
    bool shouldFlipLayerData_ = false;
    bool shouldUnpremultiplyLayerData_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> processing_{false};
};

// Un-premultiplies one colour value, rounding to nearest, so that premultiplying the result
// again with rounding gives the value back: (value x 255 + alpha / 2) / alpha, at most 255.
uint8_t psdUnpremultiply(uint8_t value, uint8_t alpha);

// Appends the low `length` bytes (1 to 8) of value, most significant first.
void appendValue_withLength(core::Data& data, uint64_t value, int length);

// PackBits: literal runs of at most 127 bytes, repeat runs of 2 to 128 bytes.
core::Data packedBits(const core::Data& input);
core::Data packedBits(const uint8_t* input, size_t length);
// Flushes a pending literal run into out (nothing when it is empty) and empties it.
void appendLiterals_to(core::Data& literals, core::Data& out);
// A diagnostic text of a PackBits stream: "Printing %u %d times. " per repeat run,
// "Printing %d literal bytes. " per literal run, then "Total: %d bytes decoded.".
std::string packedBitsDescription(const core::Data& packed);
