#pragma once
// Video files with ffmpeg's libraries: an encoder that turns RGBA frames into VP9 in WebM
// (or H.264 in MP4 where the VP9 encoder is missing) at a constant frame rate, and a decoder
// that reads such a file back frame by frame as RGBA.
//
// Frames are 8-bit R, G, B, A per pixel, rows top first, the width and height the encoder
// was opened with (odd sides are cut to even ones: the codecs' chroma is subsampled).
// One thread at a time per object; the recorder encodes on a thread of its own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace services {

struct VideoCodecChoice {
    std::string encoder;    // "libvpx-vp9" or "libx264"
    std::string extension;  // "webm" or "mp4"
};

// The first encoder of VP9 / H.264 that can be opened here, or nothing.
std::optional<VideoCodecChoice> availableVideoCodec();

class VideoEncoder {
public:
    VideoEncoder();
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // Opens the file for frames of width x height at fps frames a second.
    bool open(const std::filesystem::path& path, const VideoCodecChoice& codec, int width, int height, int fps,
              std::string* error = nullptr);
    // The frame at index (frames are shown 1/fps apart from index 0); rgba holds height rows
    // of stride bytes.
    bool addFrame(const uint8_t* rgba, size_t stride, int64_t index);
    // Flushes the encoder and writes the file's end; the file is complete after it.
    bool finish(std::string* error = nullptr);
    int width() const;
    int height() const;
    int64_t framesWritten() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

class VideoDecoder {
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    bool open(const std::filesystem::path& path, std::string* error = nullptr);
    int width() const;
    int height() const;
    double framesPerSecond() const;
    // The next frame as RGBA (width * height * 4 bytes, opaque), scaled to outWidth x
    // outHeight when given; false at the end of the file or on an error.
    bool nextFrame(std::vector<uint8_t>& rgba, int outWidth = 0, int outHeight = 0);
    // Back to the first frame.
    bool rewind();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace services
