// GIF through giflib's record-level reader (not DGifSlurp, which allocates whatever an image
// descriptor asks for). Frames are composed onto a canvas of the logical screen size.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gfx/codec/Codec.h"

namespace gfx::codec {

namespace {

// The input cursor giflib hands back through UserData. pos never passes data.size(), so the
// subtraction in readFn cannot wrap.
struct Reader {
    std::span<const uint8_t> data;
    size_t pos = 0;
};

// Copies what is left when less than len remains; the short count is how giflib learns that the
// data has ended.
int readFn(GifFileType* gif, GifByteType* buf, int len) {
    auto* r = static_cast<Reader*>(gif->UserData);
    size_t n = std::min(size_t(len < 0 ? 0 : len), r->data.size() - r->pos);
    std::memcpy(buf, r->data.data() + r->pos, n);
    r->pos += n;
    return int(n);
}

// Closes the giflib handle on every way out of decodeGIF. It is declared after the Reader there,
// so it is destroyed first, while UserData still points at a live object.
struct Closer {
    GifFileType* gif;
    ~Closer() {
        int err = 0;
        if (gif) DGifCloseFile(gif, &err);
    }
};

// What a graphic control extension says about the image that follows it; the defaults serve an
// image that has none.
struct Control {
    int disposal = DISPOSAL_UNSPECIFIED;
    int transparent = NO_TRANSPARENT_COLOR;
    double delay = 0;
};

}  // namespace

// Reads record by record: a control extension fills control, and the next image is drawn by it
// onto the shared canvas, which is then copied out as a frame. Data that breaks off at a record's
// start or within an image ends the loop and keeps the finished frames. A bad extension, or a
// frame of empty or excessive size, fails the whole call, even after good frames.
std::optional<std::vector<Frame>> decodeGIF(std::span<const uint8_t> data, std::string* error, size_t maxFrames) {
    auto fail = [&](const char* why) -> std::optional<std::vector<Frame>> {
        if (error) *error = std::string("GIF: ") + why;
        return std::nullopt;
    };
    Reader reader{data};
    int err = 0;
    GifFileType* gif = DGifOpen(&reader, readFn, &err);
    if (!gif) return fail(GifErrorString(err) ? GifErrorString(err) : "cannot open");
    Closer closer{gif};
    const int W = gif->SWidth, H = gif->SHeight;
    if (W <= 0 || H <= 0) return fail("bad screen size");
    // Both sides are widened before multiplying. The GIF limit is the smaller, so 8192 x 4096 just
    // passes.
    if (size_t(W) * size_t(H) > std::min(kMaxPixels, kMaxGifPixels)) return fail("screen too large");
    if (maxFrames == 0) return fail("no frames");

    std::vector<Frame> frames;
    std::vector<uint8_t> canvas;  // made with the first frame whose pixels are all there
    // Every frame is a whole canvas: a file of many frames on a large screen stops (keeping
    // the frames so far) once they would hold more than this many pixels together.
    size_t budget = kMaxGifPixels;
    std::vector<uint8_t> line;
    Control control;
    GifRecordType type;
    bool done = false;
    while (!done) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;  // truncated: keep whole frames
        switch (type) {
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* ext = nullptr;
                if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail("bad extension");
                // ext[0] is the length of the sub-block and its data starts at ext + 1; a control
                // block needs 4 bytes.
                if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                    GraphicsControlBlock gcb;
                    if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) {
                        control.disposal = gcb.DisposalMode;
                        control.transparent = gcb.TransparentColor;
                        // The file counts in hundredths of a second: 10 becomes 0.1.
                        control.delay = gcb.DelayTime / 100.0;
                    }
                }
                // The remaining sub-blocks have to be read until ext is null, or the next record
                // type would be taken from the middle of this extension.
                while (ext) {
                    if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail("bad extension");
                }
                break;
            }
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) == GIF_ERROR) {
                    done = true;
                    break;
                }
                const GifImageDesc& d = gif->Image;
                if (d.Width <= 0 || d.Height <= 0 || size_t(d.Width) * size_t(d.Height) > kMaxPixels)
                    return fail("bad frame size");
                // The first test charges the canvas copy, the second bounds the frame's own
                // indices, as a frame may be larger than the screen. On a 4096 x 4096 screen (2^24
                // pixels) two frames fit and a third stops the loop.
                if (budget < size_t(W) * H || size_t(d.Width) * size_t(d.Height) > budget) {
                    done = true;
                    break;
                }
                // A frame's own palette wins over the file's. With neither, map is null and the
                // frame draws nothing, yet still counts as a frame.
                const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
                std::vector<uint8_t> pixels;
                bool ok = true;
                if (d.Interlace) {
                    pixels.resize(size_t(d.Width) * d.Height);
                    // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8,
                    // then 4, then 2, 6, then 1, 3, 5, 7, 9.
                    static const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
                    for (int pass = 0; pass < 4 && ok; ++pass)
                        for (int y = offsets[pass]; y < d.Height && ok; y += steps[pass])
                            ok = DGifGetLine(gif, pixels.data() + size_t(y) * d.Width, d.Width) == GIF_OK;
                } else {
                    // Grown row by row: a frame whose data is not in the file costs no memory.
                    for (int y = 0; y < d.Height && ok; ++y) {
                        pixels.resize(pixels.size() + size_t(d.Width));
                        ok = DGifGetLine(gif, pixels.data() + size_t(y) * d.Width, d.Width) == GIF_OK;
                    }
                }
                if (!ok) {  // a truncated frame ends the file; earlier frames stand
                    done = true;
                    break;
                }
                budget -= size_t(W) * H;
                if (canvas.empty()) canvas.assign(size_t(W) * H * 4, 0);
                std::vector<uint8_t> previous;
                // Copied before drawing, so that putting it back removes exactly this frame's
                // pixels.
                if (control.disposal == DISPOSE_PREVIOUS) previous = canvas;
                // Draw the frame's pixels that fall on the screen.
                for (int y = 0; y < d.Height; ++y) {
                    long cy = long(d.Top) + y;
                    if (cy < 0 || cy >= H) continue;
                    for (int x = 0; x < d.Width; ++x) {
                        long cx = long(d.Left) + x;
                        if (cx < 0 || cx >= W) continue;
                        int index = pixels[size_t(y) * d.Width + x];
                        // NO_TRANSPARENT_COLOR is -1, which no index from 0 to 255 equals. A
                        // skipped pixel keeps what earlier frames left on the canvas.
                        if (index == control.transparent) continue;
                        if (!map || index >= map->ColorCount) continue;  // out of the palette
                        uint8_t* p = canvas.data() + (size_t(cy) * W + size_t(cx)) * 4;
                        const GifColorType& c = map->Colors[index];
                        p[0] = c.Red;
                        p[1] = c.Green;
                        p[2] = c.Blue;
                        p[3] = 255;
                    }
                }
                Frame f;
                f.image.width = W;
                f.image.height = H;
                // A copy, not a move: the next frame is drawn over this same canvas. It is taken
                // before disposal, which changes only what the next frame starts from.
                f.image.pixels = canvas;
                f.delay = control.delay;
                frames.push_back(std::move(f));
                // Dispose for the next frame.
                if (control.disposal == DISPOSE_BACKGROUND) {
                    // Clears the frame's rectangle to transparent, clipped to the screen: Left 90
                    // and Width 20 on a screen 100 wide clears columns 90 to 99.
                    for (long y = std::max(0L, long(d.Top)); y < std::min(long(H), long(d.Top) + d.Height); ++y)
                        for (long x = std::max(0L, long(d.Left)); x < std::min(long(W), long(d.Left) + d.Width); ++x)
                            std::memset(canvas.data() + (size_t(y) * W + size_t(x)) * 4, 0, 4);
                } else if (control.disposal == DISPOSE_PREVIOUS) {
                    canvas = std::move(previous);
                }
                // A control block covers one image; without the reset, a following image with no
                // block would inherit its transparency, delay and disposal.
                control = Control();
                if (frames.size() >= maxFrames) done = true;  // the rest is not decoded at all
                break;
            }
            case TERMINATE_RECORD_TYPE: done = true; break;
            default: break;
        }
    }
    // Reached with nothing when the data ends before the first complete image, so a successful
    // result holds at least one frame.
    if (frames.empty()) return fail("no frames");
    return frames;
}

}  // namespace gfx::codec
