// Layered Photoshop writer; see PSDWriter.h.
#include "documents/psd/PSDWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"

namespace {

// The one message for each refusal in checkSetUp, so it is also what a caller sees for a canvas
// side over the limit or too many layers. It is used again when a layer's pixels do not fill its
// rectangle.
const char* const kSetUpReason = "Please provide layer data, flattened data and set layer channel count to at least 3.";
constexpr int kMaxSide = 30000;  // the largest canvas a version 1 file can describe

// Ties the four-byte key that goes into a layer's record to the formula used for the merged image.
// The two can differ: a key whose mode has no formula here is still written as it is, but drawn as
// Normal.
struct BlendEntry {
    const char* key;
    enum Mode {
        Normal, Darken, Multiply, ColorBurn, Lighten, Screen, ColorDodge, Overlay, SoftLight, HardLight,
        Difference, Exclusion, Hue, Saturation, Color, Luminosity
    } mode;
};

// A layer's blend mode is an index into this table, so the order of the rows is part of the
// meaning of every stored index: add or move a row and existing indices select another key. Each
// key is exactly four characters, with a trailing blank where needed ("mul "), because four bytes
// are copied without looking for an end.
const BlendEntry kBlendTable[kPSDBlendModeCount] = {
    {"pass", BlendEntry::Normal},     {"norm", BlendEntry::Normal},     {"diss", BlendEntry::Normal},
    {"dark", BlendEntry::Darken},     {"mul ", BlendEntry::Multiply},   {"idiv", BlendEntry::ColorBurn},
    {"lbrn", BlendEntry::Normal},     {"dkCl", BlendEntry::Normal},     {"lite", BlendEntry::Lighten},
    {"scrn", BlendEntry::Screen},     {"div ", BlendEntry::ColorDodge}, {"lddg", BlendEntry::Normal},
    {"lgCl", BlendEntry::Normal},     {"over", BlendEntry::Overlay},    {"sLit", BlendEntry::SoftLight},
    {"hLit", BlendEntry::HardLight},  {"vLit", BlendEntry::Normal},     {"lLit", BlendEntry::Normal},
    {"pLit", BlendEntry::Normal},     {"hMix", BlendEntry::Normal},     {"diff", BlendEntry::Difference},
    {"smud", BlendEntry::Exclusion},  {"fsub", BlendEntry::Normal},     {"fdiv", BlendEntry::Normal},
    {"hue ", BlendEntry::Hue},        {"sat ", BlendEntry::Saturation}, {"colr", BlendEntry::Color},
    {"lum ", BlendEntry::Luminosity},
};

std::mutex currentMutex;
// The writer constructed last, not owned. Read and set under currentMutex.
PSDWriter* current = nullptr;

// --- Blend modes of the merged image (the usual separable and non-separable formulas). ---
struct RGB {
    double r, g, b;
};

double lum(RGB c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }
// Brings a colour back into 0-1 by pulling its components towards its own luminance, which
// therefore stays the same. For (1.2, 0.5, 0.5) the luminance is 0.71 and the result about (1,
// 0.586, 0.586), again 0.71.
RGB clipColor(RGB c) {
    double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    if (n < 0) c = {l + (c.r - l) * l / (l - n), l + (c.g - l) * l / (l - n), l + (c.b - l) * l / (l - n)};
    if (x > 1) c = {l + (c.r - l) * (1 - l) / (x - l), l + (c.g - l) * (1 - l) / (x - l), l + (c.b - l) * (1 - l) / (x - l)};
    return c;
}
// The three weights in lum add up to 1, so adding d to each component moves the luminance by
// exactly d. The shift can leave 0-1, hence the clip.
RGB setLum(RGB c, double l) {
    double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}
double sat(RGB c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
// Sorts pointers to the components, not the values, so the writes land in the right fields of c.
// The smallest becomes 0, the largest s and the middle one keeps its relative place: (0.2, 0.6,
// 0.4) with s = 0.5 gives (0, 0.5, 0.25).
RGB setSat(RGB c, double s) {
    double* v[3] = {&c.r, &c.g, &c.b};
    std::sort(v, v + 3, [](double* a, double* b) { return *a < *b; });
    // A grey has no spread to scale and would divide by zero; it becomes black, and the setLum
    // that follows gives it its brightness.
    if (*v[2] > *v[0]) {
        *v[1] = (*v[1] - *v[0]) * s / (*v[2] - *v[0]);
        *v[2] = s;
    } else {
        *v[1] = *v[2] = 0;
    }
    *v[0] = 0;
    return c;
}

// One component, with b the backdrop and s the source, both straight values in 0-1. Hue,
// Saturation, Color and Luminosity need all three components at once and are taken by blend before
// it gets here.
double separable(BlendEntry::Mode m, double b, double s) {
    switch (m) {
    case BlendEntry::Darken: return std::min(b, s);
    case BlendEntry::Multiply: return b * s;
    // The backdrop is tested first, so white stays white even under a black source; the test of s
    // then keeps the division away from zero. ColorDodge below mirrors this with black.
    case BlendEntry::ColorBurn: return b >= 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s);
    case BlendEntry::Lighten: return std::max(b, s);
    case BlendEntry::Screen: return b + s - b * s;
    case BlendEntry::ColorDodge: return b <= 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s));
    // Overlay is HardLight with the two arguments exchanged: the backdrop decides between
    // multiplying and screening.
    case BlendEntry::Overlay: return separable(BlendEntry::HardLight, s, b);
    // The halves meet at s = 0.5, where both give b. For s = 0.75 the source is screened as 0.5,
    // so b = 0.4 becomes 0.4 + 0.5 - 0.2 = 0.7.
    case BlendEntry::HardLight: return s <= 0.5 ? b * 2 * s : separable(BlendEntry::Screen, b, 2 * s - 1);
    case BlendEntry::SoftLight: {
        if (s <= 0.5) return b - (1 - 2 * s) * b * (1 - b);
        double d = b <= 0.25 ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case BlendEntry::Difference: return std::abs(b - s);
    case BlendEntry::Exclusion: return b + s - 2 * b * s;
    // Normal: the source replaces the backdrop. Transparency is not handled here but by the mix in
    // drawIntoFlattened.
    default: return s;
    }
}

// In the non-separable modes the last argument of setLum names the side that supplies the
// brightness: the backdrop, except in Luminosity, where it is the source.
RGB blend(BlendEntry::Mode m, RGB b, RGB s) {
    switch (m) {
    case BlendEntry::Hue: return setLum(setSat(s, sat(b)), lum(b));
    case BlendEntry::Saturation: return setLum(setSat(b, sat(s)), lum(b));
    case BlendEntry::Color: return setLum(s, lum(b));
    case BlendEntry::Luminosity: return setLum(b, lum(s));
    default: return {separable(m, b.r, s.r), separable(m, b.g, s.g), separable(m, b.b, s.b)};
    }
}

// The record's opacity byte, rounded to nearest. The opacity arrives as a float (70 % is
// 0.69999999), so a product that lands a hair under .5 is taken as the .5 it stands for.
uint8_t opacityByte(float opacity) {
    // For 0.7f the product is about 178.499997; adding 0.5001 takes it just over 179, so the byte
    // is 179, where a plain 0.5 would give 178. The clamp comes before the cast, so opacities
    // outside 0-1 end at 0 or 255.
    return uint8_t(std::clamp(std::floor(double(opacity) * 255 + 0.5 + 1e-4), 0.0, 255.0));
}

// UTF-16 code units of a UTF-8 name; bytes that are not UTF-8 become U+FFFD.
std::u16string utf16Name(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = uint8_t(s[i]);
        // The lead byte gives the length of the sequence; 0 marks a byte that cannot start one,
        // such as a stray continuation byte.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0 && i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k) {
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) ok = false;
            else cp = cp << 6 | (uint8_t(s[i + k]) & 0x3F);
        }
        // The smallest code point that needs each length. A longer encoding than necessary is
        // refused, as are surrogates and values past U+10FFFF. kMin is read only while ok holds,
        // so n is 1 to 4 there.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Only one byte is skipped, so decoding picks up again at the next possible lead byte.
            // A cut sequence gives one mark per byte: E2 82 at the end of a name becomes two
            // U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // Code points above U+FFFF take a surrogate pair: U+1F600 leaves 0xF600 after the
            // subtraction and becomes D83D DE00.
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
        i += n;
    }
    return out;
}

// The 15 bytes of the Pascal name: the name and one blank, cut or padded with blanks. Only
// ASCII goes in (readers take these bytes in a legacy code page): every other character is
// one '?'. The whole name travels in the Unicode name block.
std::string pascalName(const std::string& name) {
    std::string ascii;
    for (char16_t u : utf16Name(name)) {
        if (u >= 0xDC00 && u <= 0xDFFF) continue;  // the second half of a pair already gave its '?'
        ascii += (u >= 0x20 && u < 0x7F) ? char(u) : '?';
    }
    ascii += ' ';
    // "Sky" becomes "Sky" and twelve blanks; a name of 15 or more characters loses its blank and
    // its tail. The length must be exactly 15, since the caller copies that many bytes after a
    // length byte of 15.
    ascii.resize(15, ' ');
    return ascii;
}

// The additional layer information block "luni": the count of UTF-16 units and the units,
// big-endian; the block is even in length by construction.
core::Data unicodeNameBlock(const std::string& name) {
    const std::u16string units = utf16Name(name);
    core::Data b;
    b.insert(b.end(), {'8', 'B', 'I', 'M', 'l', 'u', 'n', 'i'});
    // The block's length covers the four-byte count and the units, not the eight bytes of
    // signature and key before it. For "Sky" it is 4 + 6 = 10, and the whole block has 22 bytes.
    appendValue_withLength(b, 4 + 2 * uint64_t(units.size()), 4);
    appendValue_withLength(b, units.size(), 4);
    for (char16_t u : units) appendValue_withLength(b, u, 2);
    return b;
}

uint8_t toByte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

// One channel data entry: compression 2 (ZIP), the zlib stream, a pad byte when odd. A
// layer without pixels gets a raw entry of the compression field alone: readers refuse a
// zlib stream that inflates to nothing.
core::Data channelEntry(const core::Data& pixels, int channel) {
    // The pixels are four bytes each, whatever the number of channels written; channel 0 to 3
    // selects the byte within the pixel.
    const size_t count = pixels.size() / 4;
    if (count == 0) return core::Data{0, 0};
    core::Data samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = pixels[i * 4 + size_t(channel)];
    // compressBound gives the worst-case size, so compress2 cannot run out of room; it then sets
    // bound to the real length, which the resize below uses.
    uLongf bound = compressBound(uLong(count));
    core::Data entry(2 + bound);
    entry[0] = 0;
    entry[1] = 2;
    int rc = compress2(entry.data() + 2, &bound, samples.data(), uLong(count), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw std::bad_alloc();
    entry.resize(2 + bound);
    if (entry.size() % 2) entry.push_back(0);
    entry.shrink_to_fit();  // every layer's entries are held until the section is written
    return entry;
}

}  // namespace

const char* psdBlendKey(int32_t index) {
    return index >= 0 && index < kPSDBlendModeCount ? kBlendTable[index].key : nullptr;
}

// Copies four bytes without a terminator, and leaves key as it is for an index outside the table.
// A caller must fill in a default first.
void PSDLayer::getBlendModeString(char key[4]) const {
    if (const char* k = psdBlendKey(blendMode_)) std::memcpy(key, k, 4);
}

// Rounds to nearest by adding half the divisor: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
// value larger than its alpha would pass 255 and is capped.
uint8_t psdUnpremultiply(uint8_t value, uint8_t alpha) {
    if (alpha == 0) return value;
    unsigned v = (unsigned(value) * 255 + alpha / 2) / alpha;
    return uint8_t(std::min(v, 255u));
}

// Big-endian, as the format wants its numbers. Only the low length bytes are written and higher
// ones are dropped without notice: 1005 in two bytes is 03 ED.
void appendValue_withLength(core::Data& data, uint64_t value, int length) {
    for (int i = length - 1; i >= 0; --i) data.push_back(uint8_t(value >> (8 * i)));
}

// Writes the pending literals as one packet, headed by their count less one, and empties them.
// With nothing pending it must write nothing, as a count of 0 would wrap to the header byte 255,
// which means a run.
void appendLiterals_to(core::Data& literals, core::Data& out) {
    if (literals.empty()) return;
    out.push_back(uint8_t(literals.size() - 1));
    out.insert(out.end(), literals.begin(), literals.end());
    literals.clear();
}

// PackBits. Bytes without an equal neighbour collect in literals, which have to be written out
// before any run so that the order holds. The bytes 5 5 5 7 become FE 05 00 07: a run of three,
// then one literal.
core::Data packedBits(const uint8_t* in, size_t n) {
    core::Data out, literals;
    size_t i = 0;
    while (i < n) {
        if (i == n - 1) {
            literals.push_back(in[i]);
            appendLiterals_to(literals, out);
            ++i;
        } else if (in[i + 1] == in[i]) {
            appendLiterals_to(literals, out);
            size_t run = 1;
            while (run < 128 && i + run < n && in[i + run] == in[i]) ++run;
            // A run of n is headed by 1 - n as a signed byte: 2 gives -1 and the longest, 128,
            // gives -127. The header -128 is therefore never produced; decoders treat it as no
            // operation.
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(in[i]);
            i += run;
        } else {
            literals.push_back(in[i]);
            ++i;
            if (literals.size() == 127) appendLiterals_to(literals, out);
        }
    }
    return out;
}

core::Data packedBits(const core::Data& input) { return packedBits(input.data(), input.size()); }

// Reads a packed row back as text without rebuilding the bytes. Cut input is tolerated: a literal
// packet is counted only as far as bytes remain, and a run header without its byte ends the loop.
std::string packedBitsDescription(const core::Data& packed) {
    std::string text;
    char buf[64];
    int total = 0;
    size_t i = 0;
    while (i < packed.size()) {
        int8_t h = int8_t(packed[i++]);
        if (h >= 0) {
            int n = std::min<int>(h + 1, int(packed.size() - i));
            std::snprintf(buf, sizeof buf, "Printing %d literal bytes. ", n);
            i += size_t(n);
            total += n;
        } else if (h != -128) {
            if (i >= packed.size()) break;
            std::snprintf(buf, sizeof buf, "Printing %u %d times. ", unsigned(packed[i]), 1 - h);
            ++i;
            total += 1 - h;
        } else {
            continue;
        }
        text += buf;
    }
    std::snprintf(buf, sizeof buf, "Total: %d bytes decoded.", total);
    return text + buf;
}

// ---------------------------------------------------------------------------------------

PSDWriter::PSDWriter(PSDSize documentSize) : documentSize_(documentSize) {
    std::lock_guard<std::mutex> lock(currentMutex);
    current = this;
}

PSDWriter::~PSDWriter() {
    std::lock_guard<std::mutex> lock(currentMutex);
    // A newer writer may have taken the place since, and destroying an older one must not clear
    // it.
    if (current == this) current = nullptr;
}

PSDWriter* PSDWriter::currentWriter() {
    std::lock_guard<std::mutex> lock(currentMutex);
    return current;
}

// Keeps only the part of the image that lies on the canvas, as the record writer refuses
// rectangles beyond it. An image 100 wide at x = -10 on a canvas 50 wide has ox + w = 90 > 50, so
// the width is 50 + 10 = 60, less the 10 cropped on the left: 50 columns, placed at x = 0.
void PSDWriter::addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(
    const PSDImage& image, const std::string& name, float opacity, bool visible, int32_t blendMode, PSDPoint offset) {
    const double W = std::floor(documentSize_.width), H = std::floor(documentSize_.height);
    const double w = std::max(image.width, 0), h = std::max(image.height, 0);
    const double ox = std::floor(offset.x), oy = std::floor(offset.y);
    const double leftCrop = ox < 0 ? -ox : 0, topCrop = oy < 0 ? -oy : 0;
    const double keptW = std::max(0.0, (ox + w > W ? W - ox : w) - leftCrop);
    const double keptH = std::max(0.0, (oy + h > H ? H - oy : h) - topCrop);

    PSDLayer layer;
    layer.setName(name);
    layer.setOpacity(opacity);
    layer.setVisible(visible);
    layer.setBlendMode(blendMode);
    // An image wholly off the canvas keeps nothing: an empty layer at the origin.
    if (keptW == 0 || keptH == 0) layer.setRect({0, 0, 0, 0});
    else layer.setRect({std::max(ox, 0.0), std::max(oy, 0.0), keptW, keptH});
    // Starts zeroed, so an image without pixels becomes a transparent layer of the kept size.
    core::Data data(size_t(keptW) * size_t(keptH) * 4, 0);
    if (image.rgba && !data.empty()) {
        const size_t rowBytes = size_t(keptW) * 4;
        for (size_t y = 0; y < size_t(keptH); ++y) {
            // The source row is stepped by the image's full width, not the kept one, after
            // skipping the cropped rows and columns.
            const uint8_t* src = image.rgba + ((y + size_t(topCrop)) * size_t(image.width) + size_t(leftCrop)) * 4;
            std::memcpy(data.data() + y * rowBytes, src, rowBytes);
        }
    }
    layer.setImageData(std::move(data));
    layers_.push_back(std::move(layer));

    // Visible layers are drawn as they are added, so the order of the calls is the stacking order,
    // bottom first. Once flattenedData_ is set, it is the merged image and nothing more is drawn.
    // The uncropped image and offset are passed on because the drawing clips for itself.
    if (visible && !flattenedData_) {
        if (width() <= 0 || height() <= 0)
            throw PSDWriterException("GenericException",
                                     "You must specify a non-zero documentSize before calling addLayer:");
        drawIntoFlattened(image, opacity, blendMode, {ox, oy});
    }
}

void PSDWriter::drawIntoFlattened(const PSDImage& image, float opacity, int32_t blendMode, PSDPoint offset) {
    const int W = width(), H = height();
    // The first drawing creates an opaque white canvas. Each pixel drawn keeps alpha 255, which is
    // why the mix below needs no backdrop alpha.
    if (!flattenedContext_) flattenedContext_ = core::Data(size_t(W) * size_t(H) * 4, 255);
    if (!image.rgba) return;
    // An index outside the table is drawn as "norm", the key its record carries.
    const BlendEntry::Mode mode = (blendMode >= 0 && blendMode < kPSDBlendModeCount) ? kBlendTable[blendMode].mode
                                                                                      : BlendEntry::Normal;
    const double alpha = std::clamp(double(opacity), 0.0, 1.0);
    uint8_t* dst = flattenedContext_->data();
    const int ox = int(offset.x), oy = int(offset.y);
    for (int y = std::max(0, -oy); y < image.height && y + oy < H; ++y) {
        for (int x = std::max(0, -ox); x < image.width && x + ox < W; ++x) {
            const uint8_t* s = image.rgba + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
            if (s[3] == 0) continue;
            uint8_t* d = dst + (size_t(y + oy) * size_t(W) + size_t(x + ox)) * 4;
            const double as = s[3] / 255.0;
            // The image is premultiplied, while the blend formulas need straight colour, so alpha
            // is divided out. Rounding in the source can leave a component above its alpha, hence
            // the cap at 1.
            const RGB cs{std::min(1.0, s[0] / 255.0 / as), std::min(1.0, s[1] / 255.0 / as), std::min(1.0, s[2] / 255.0 / as)};
            const RGB cb{d[0] / 255.0, d[1] / 255.0, d[2] / 255.0};
            const RGB mixed = blend(mode, cb, cs);
            const double a = as * alpha;
            // The layer's opacity weighs the blended result but does not enter the formula. Opaque
            // black at opacity 0.5 in Normal over white gives 0.5, stored as 128.
            d[0] = toByte(cb.r * (1 - a) + mixed.r * a);
            d[1] = toByte(cb.g * (1 - a) + mixed.g * a);
            d[2] = toByte(cb.b * (1 - a) + mixed.b * a);
            d[3] = 255;
        }
    }
}

// Both writing methods call this before anything else, so a refusal leaves the layers untouched.
// Since writing uses the layers up, a second write without new ones is refused here too.
void PSDWriter::checkSetUp() const {
    if (layerChannelCount_ < 3 || layerChannelCount_ > 4 || layers_.empty())
        throw PSDWriterException("GenericException", kSetUpReason);
    // The layer count is stored in a signed 16-bit field, where a negative number has a meaning of
    // its own, so 32767 is the most that fits.
    if (width() <= 0 || height() <= 0 || width() > kMaxSide || height() > kMaxSide || layers_.size() > 32767)
        throw PSDWriterException("GenericException", kSetUpReason);
    if (flattenedData_ && flattenedData_->size() != size_t(width()) * size_t(height()) * 4)
        throw PSDWriterException("GenericException", kSetUpReason);
}

// Called between steps of the work. While paused it blocks the calling thread, looking again every
// 50 microseconds; cancelling also ends a pause.
bool PSDWriter::shouldReturn() {
    if (cancelled_) return true;
    while (paused_ && !cancelled_) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return cancelled_;
}

void PSDWriter::preprocess() {
    // A merged image that is already there is kept; otherwise the canvas drawn so far is moved in
    // rather than copied. The flip and the unpremultiplying below change only the layers, not this
    // image.
    if (!flattenedData_) {
        // No visible layer leaves the merged image white.
        flattenedData_ = flattenedContext_ ? std::move(*flattenedContext_)
                                           : core::Data(size_t(width()) * size_t(height()) * 4, 255);
    }
    flattenedContext_.reset();
    if (!shouldFlipLayerData_ && !shouldUnpremultiplyLayerData_) return;
    for (PSDLayer& layer : layers_) {
        if (shouldReturn()) return;
        // The mark keeps a second pass from dividing by alpha twice or flipping the rows back.
        if (layer.preprocessed_) continue;
        layer.preprocessed_ = true;
        core::Data& px = layer.mutableImageData();
        if (shouldUnpremultiplyLayerData_) {
            for (size_t i = 0; i + 3 < px.size(); i += 4) {
                const uint8_t a = px[i + 3];
                // Alpha 255 would change nothing, and at alpha 0 there is no colour to recover.
                if (a == 0 || a == 255) continue;
                px[i] = psdUnpremultiply(px[i], a);
                px[i + 1] = psdUnpremultiply(px[i + 1], a);
                px[i + 2] = psdUnpremultiply(px[i + 2], a);
            }
        }
        if (shouldFlipLayerData_) {
            const size_t rowBytes = size_t(layer.rect().width) * 4;
            // An empty layer has rowBytes 0, which must not be divided by. With an odd number of
            // rows the middle one stays: five rows make two swaps.
            const size_t rows = rowBytes ? px.size() / rowBytes : 0;
            for (size_t y = 0; y < rows / 2; ++y)
                std::swap_ranges(px.begin() + long(y * rowBytes), px.begin() + long((y + 1) * rowBytes),
                                 px.begin() + long((rows - 1 - y) * rowBytes));
        }
    }
}

void PSDWriter::appendFileHeader(const ValueSink& value, const ByteSink& bytes) {
    bytes(reinterpret_cast<const uint8_t*>("8BPS"), 4);
    value(1, 2);
    value(0, 6);
    value(uint64_t(layerChannelCount_), 2);
    value(uint64_t(height()), 4);
    value(uint64_t(width()), 4);
    value(8, 2);
    value(3, 2);
    value(0, 4);  // colour mode data
    // The length of the two resource blocks that follow: 28 bytes for the first (12 of header, 16
    // of data) and 14 for the second (12 and 2). Changing either block means changing this sum.
    value(42, 4);  // image resources
    bytes(reinterpret_cast<const uint8_t*>("8BIM"), 4);
    value(1005, 2);
    value(0, 2);
    value(16, 4);
    // 72 as a 16.16 fixed-point number: pixels per inch, once for each direction.
    value(0x00480000, 4);
    value(1, 2);
    value(1, 2);
    value(0x00480000, 4);
    value(1, 2);
    value(1, 2);
    bytes(reinterpret_cast<const uint8_t*>("8BIM"), 4);
    value(1024, 2);
    value(0, 2);
    value(2, 4);
    value(0, 2);
}

// Must run before the first record is written, because each record takes its layer out of layers_
// and the count would come out too small.
void PSDWriter::openLayerInfo(const ValueSink& value) { value(uint64_t(layers_.size()), 2); }

// Writes one layer's record and adds its channel data to channels; the format wants all records
// first, then all the pixels, which closeLayerInfo writes. The layer is taken off the front of
// layers_, so its pixels are released on return. Call it with index 0, 1, 2 and so on, as index
// picks the slot in encoded_ that belongs to the layer now in front.
void PSDWriter::appendLayerData_index_channels(const ValueSink& value, const ByteSink& bytes, int index,
                                               ChannelList& channels) {
    if (layers_.empty()) throw PSDWriterException("GenericException", kSetUpReason);
    PSDLayer layer = std::move(layers_.front());
    layers_.erase(layers_.begin());
    const PSDRect& r = layer.rect();
    const int64_t x = int64_t(std::floor(float(r.x))), y = int64_t(std::floor(float(r.y)));
    const int64_t w = int64_t(std::floor(float(r.width))), h = int64_t(std::floor(float(r.height)));
    char reason[128];
    if (x < 0 || y < 0) {
        std::snprintf(reason, sizeof reason, "Layer %i's x or y origin is negative, which is unsupported", index);
        throw PSDWriterException("LayerOutOfBounds", reason);
    }
    if (x + w > width() || y + h > height()) {
        std::snprintf(reason, sizeof reason,
                      "Layer %i's bottom-right corner is beyond the edge of the canvas, which is unsupported", index);
        throw PSDWriterException("LayerOutOfBounds", reason);
    }
    if (w < 0 || h < 0 || layer.imageData().size() != size_t(w) * size_t(h) * 4)
        throw PSDWriterException("GenericException", kSetUpReason);

    const int n = layerChannelCount_;
    const size_t first = channels.size();
    // Takes over the entries encodeChannels made, if there is one for each channel; otherwise the
    // layer is compressed here, with the same result.
    if (index >= 0 && size_t(index) < encoded_.size() && encoded_[size_t(index)] &&
        encoded_[size_t(index)]->size() == size_t(n)) {
        for (core::Data& entry : *encoded_[size_t(index)]) channels.push_back(std::move(entry));
        encoded_[size_t(index)].reset();
    } else {
        for (int c = 0; c < n; ++c) channels.push_back(channelEntry(layer.imageData(), c));
    }

    // The record's bounds are the layer's own rectangle (the whole canvas for the
    // canvas-sized layers of a drawing), matching the size of its channel data.
    value(uint64_t(y), 4);
    value(uint64_t(x), 4);
    value(uint64_t(y + h), 4);
    value(uint64_t(x + w), 4);
    value(uint64_t(n), 2);
    // Channel ids 0, 1 and 2 are red, green and blue; FF FF is -1, the transparency, written only
    // with four channels. The order has to match that of the channel data.
    static const uint8_t kIds[4][2] = {{0, 0}, {0, 1}, {0, 2}, {0xFF, 0xFF}};
    for (int c = 0; c < n; ++c) {
        bytes(kIds[c], 2);
        value(channels[first + size_t(c)].size(), 4);
    }
    bytes(reinterpret_cast<const uint8_t*>("8BIM"), 4);
    char key[4];
    // The default for an index outside the blend table, for which getBlendModeString writes
    // nothing.
    std::memcpy(key, "norm", 4);
    layer.getBlendModeString(key);
    bytes(reinterpret_cast<const uint8_t*>(key), 4);
    value(opacityByte(layer.opacity()), 1);
    value(0, 1);
    // In the flags byte, the bit of value 2 means hidden, so a visible layer has 0.
    value(layer.isVisible() ? 0 : 2, 1);
    value(0, 1);
    // Extra data: no mask, no blending ranges, the 16-byte Pascal name, then the Unicode
    // name block that names survive in whole.
    const core::Data unicode = unicodeNameBlock(layer.name());
    // 24 is the fixed part: two empty length fields of 4 bytes and the 16 bytes of the Pascal
    // name. With the 22-byte block of "Sky" the field holds 46.
    value(24 + unicode.size(), 4);
    value(0, 4);
    value(0, 4);
    value(15, 1);
    const std::string name = pascalName(layer.name());
    bytes(reinterpret_cast<const uint8_t*>(name.data()), 15);
    bytes(unicode.data(), unicode.size());
}

// Compresses each channel before any record is written. On cancel the slots in encoded_ stay
// empty.
void PSDWriter::encodeChannels() {
    const size_t n = size_t(layerChannelCount_);
    encoded_.assign(layers_.size(), std::nullopt);
    std::vector<std::exception_ptr> errors(layers_.size() * n);
    std::vector<core::Data> entries(layers_.size() * n);
    // One job a channel: the same zlib streams as one after another, in their own slots.
    core::apply(entries.size(), [&](size_t k) {
        // Job k is channel k % n of layer k / n: with four channels, job 6 is channel 2 of layer
        // 1. No two jobs write to the same slot, so no lock is needed.
        if (cancelled_) return;
        try {
            entries[k] = channelEntry(layers_[k / n].imageData(), int(k % n));
        } catch (...) {
            // Kept in the job's own slot and thrown again below on the calling thread, so of
            // several failures the one with the lowest job number is reported.
            errors[k] = std::current_exception();
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    if (cancelled_) return;
    for (size_t i = 0; i < layers_.size(); ++i) {
        ChannelList list;
        for (size_t c = 0; c < n; ++c) list.push_back(std::move(entries[i * n + c]));
        encoded_[i] = std::move(list);
    }
}

void PSDWriter::closeLayerInfo(const ValueSink& value, const ByteSink& bytes, const LengthCallback& length,
                               ChannelList& channels) {
    encoded_.clear();
    // The entries go out in the order their records were written, which is how a reader matches
    // them to layers and channels.
    for (const core::Data& entry : channels) bytes(entry.data(), entry.size());
    channels.clear();
    // Makes the section even in length. The length callback must count from the start of the
    // section, not of the file.
    if (length() % 2) value(0, 1);
}

// The merged image, stored by channel: compression 1 (PackBits), then the packed length of each
// row of each channel, then the rows themselves. All lengths come before the first row, so both
// are gathered in memory first.
void PSDWriter::appendFileFooter(const ValueSink& value, const ByteSink& bytes) {
    const int W = width(), H = height(), n = layerChannelCount_;
    const core::Data white(size_t(W) * size_t(H) * 4, 255);
    const core::Data& merged = flattenedData_ ? *flattenedData_ : white;
    value(1, 2);
    core::Data counts, rows, line(static_cast<size_t>(W));
    for (int c = 0; c < n; ++c) {
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) line[size_t(x)] = merged[(size_t(y) * size_t(W) + size_t(x)) * 4 + size_t(c)];
            core::Data packed = packedBits(line);
            // Two bytes are enough: at worst PackBits turns three bytes into four (a lone literal,
            // then a pair), so a row of 30000 packs into at most 40000.
            appendValue_withLength(counts, packed.size(), 2);
            rows.insert(rows.end(), packed.begin(), packed.end());
        }
    }
    bytes(counts.data(), counts.size());
    bytes(rows.data(), rows.size());
}

// The whole file in memory, and the layers are used up by it. The layer section is built in a
// buffer of its own, because its length has to stand before it.
core::Data PSDWriter::createPSDData() {
    checkSetUp();
    preprocess();
    encodeChannels();
    core::Data out;
    ValueSink value = [&out](uint64_t v, int len) { appendValue_withLength(out, v, len); };
    ByteSink bytes = [&out](const uint8_t* p, size_t len) { out.insert(out.end(), p, p + len); };
    appendFileHeader(value, bytes);

    core::Data info;
    ValueSink infoValue = [&info](uint64_t v, int len) { appendValue_withLength(info, v, len); };
    ByteSink infoBytes = [&info](const uint8_t* p, size_t len) { info.insert(info.end(), p, p + len); };
    openLayerInfo(infoValue);
    ChannelList channels;
    const int count = int(layers_.size());
    for (int i = 0; i < count; ++i) appendLayerData_index_channels(infoValue, infoBytes, i, channels);
    closeLayerInfo(infoValue, infoBytes, [&info] { return uint64_t(info.size()); }, channels);

    // The outer length includes the four bytes of the inner length field that follows it.
    value(info.size() + 4, 4);
    value(info.size(), 4);
    bytes(info.data(), info.size());
    appendFileFooter(value, bytes);
    return out;
}

namespace {
// Buffered writing to a file descriptor that remembers the first error.
class FileSink {
public:
    explicit FileSink(int fd) : fd_(fd) {}
    // Errors are not reported here: after one, flush discards what it is given, while written_
    // goes on counting. The caller must check the result of a final flush.
    void write(const uint8_t* p, size_t n) {
        buffer_.insert(buffer_.end(), p, p + n);
        written_ += n;
        if (buffer_.size() >= (1u << 20)) flush();
    }
    // Big-endian, like appendValue_withLength; len may be at most 8, the size of b.
    void value(uint64_t v, int len) {
        uint8_t b[8];
        for (int i = 0; i < len; ++i) b[i] = uint8_t(v >> (8 * (len - 1 - i)));
        write(b, size_t(len));
    }
    bool flush() {
        size_t done = 0;
        while (ok_ && done < buffer_.size()) {
            ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            // A signal that interrupts the write before any byte is taken is not an error. A
            // partial write is continued from where it stopped.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok_ = false;
            else done += size_t(n);
        }
        buffer_.clear();
        return ok_;
    }
    bool writeAt(off_t offset, const core::Data& bytes) {
        // The buffered bytes go out first, so the place being overwritten is already in the file.
        // pwrite leaves the file position alone, so later writes still go on at the end.
        if (!flush()) return false;
        if (::pwrite(fd_, bytes.data(), bytes.size(), offset) != ssize_t(bytes.size())) ok_ = false;
        return ok_;
    }
    uint64_t written() const { return written_; }
    bool ok() const { return ok_; }

private:
    int fd_;
    core::Data buffer_;
    uint64_t written_ = 0;
    bool ok_ = true;
};
}  // namespace

// Writes to a temporary file beside the target and renames it over the target at the end, so a
// failed or cancelled save leaves the old file as it was. Cancelling answers false without a log
// line; set-up and compression errors are thrown.
bool PSDWriter::createPSDFile(const std::string& path) {
    checkSetUp();
    processing_ = true;
    // Clears the flag on every way out, including exceptions.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{processing_};
    preprocess();
    if (shouldReturn()) return false;
    // The slow compression is done before the temporary file exists, so a cancel up to here leaves
    // nothing to remove.
    encodeChannels();
    if (shouldReturn()) return false;

    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    // Named as every save's temporary file, so a killed save's leftover is swept at start; it
    // gets the mode of the file it replaces (or 0666 less the umask).
    fs::path created;
    std::string why;
    int fd = core::createSavingFile(target, created, &why);
    if (fd < 0) {
        core::logTagged("PSD", "cannot create a temporary file beside %s: %s", path.c_str(), why.c_str());
        return false;
    }
    const std::string tmp = created.string();
    auto fail = [&](const char* why) {
        if (why) core::logTagged("PSD", "cannot write %s: %s", path.c_str(), why);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    };

    try {
        FileSink file(fd);
        ValueSink value = [&file](uint64_t v, int len) { file.value(v, len); };
        ByteSink bytes = [&file](const uint8_t* p, size_t len) { file.write(p, len); };
        appendFileHeader(value, bytes);
        // The lengths are not known until the layers are written, so their place is remembered and
        // filled in by writeAt, instead of holding the section in memory as createPSDData does.
        const uint64_t lengthsAt = file.written();
        value(0, 8);  // the two section lengths, filled in below
        const uint64_t infoStart = file.written();
        openLayerInfo(value);
        ChannelList channels;
        const int count = int(layers_.size());
        for (int i = 0; i < count; ++i) {
            if (shouldReturn()) return fail(nullptr);
            appendLayerData_index_channels(value, bytes, i, channels);
        }
        closeLayerInfo(value, bytes, [&] { return file.written() - infoStart; }, channels);
        if (shouldReturn()) return fail(nullptr);
        const uint64_t infoLength = file.written() - infoStart;
        appendFileFooter(value, bytes);
        core::Data lengths;
        appendValue_withLength(lengths, infoLength + 4, 4);
        appendValue_withLength(lengths, infoLength, 4);
        if (!file.writeAt(off_t(lengthsAt), lengths) || !file.flush()) return fail(std::strerror(errno));
        // The contents must reach the disk before the rename; otherwise a crash could leave the
        // target's name on an incomplete file.
        if (!core::syncDescriptor(fd)) return fail(std::strerror(errno));
    } catch (...) {
        // Closes and removes the temporary file, then passes the exception on to the caller.
        fail(nullptr);
        throw;
    }
    // The descriptor is not usable after close even when it fails, so this path removes the file
    // itself instead of calling fail, which would close it again.
    if (::close(fd) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        core::logTagged("PSD", "cannot replace %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself is lasting only once the folder is flushed. When this fails the answer is
    // false, although the new file already stands in place of the old.
    if (!core::syncPath(folder, true)) {
        core::logTagged("PSD", "cannot flush the folder of %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
