#include "platform/services/VideoFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace services {

namespace {

std::string avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Tuned for recording while the app runs: fast over small.
void configureEncoder(AVCodecContext* c, const std::string& name) {
    if (name == "libvpx-vp9") {
        av_opt_set(c->priv_data, "deadline", "realtime", 0);
        av_opt_set_int(c->priv_data, "cpu-used", 8, 0);
        av_opt_set_int(c->priv_data, "row-mt", 1, 0);
        av_opt_set_int(c->priv_data, "crf", 32, 0);
        c->bit_rate = 0;
    } else if (name == "libx264") {
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "crf", "23", 0);
    }
    c->thread_count = 4;
}

bool canOpen(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) return false;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) return false;
    c->width = 64;
    c->height = 64;
    c->time_base = AVRational{1, 30};
    c->framerate = AVRational{30, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    configureEncoder(c, name);
    const bool ok = avcodec_open2(c, codec, nullptr) >= 0;
    avcodec_free_context(&c);
    return ok;
}

}  // namespace

std::optional<VideoCodecChoice> availableVideoCodec() {
    static const std::optional<VideoCodecChoice> choice = []() -> std::optional<VideoCodecChoice> {
        av_log_set_level(AV_LOG_ERROR);  // the libraries' chatter stays out of our log
        if (canOpen("libvpx-vp9")) return VideoCodecChoice{"libvpx-vp9", "webm"};
        if (canOpen("libx264")) return VideoCodecChoice{"libx264", "mp4"};
        return std::nullopt;
    }();
    return choice;
}

// ---- Encoder -------------------------------------------------------------------------------------

struct VideoEncoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    int width = 0, height = 0;
    int64_t written = 0;
    bool headerWritten = false, finished = false;

    ~State() {
        if (scale) sws_freeContext(scale);
        if (packet) av_packet_free(&packet);
        if (frame) av_frame_free(&frame);
        if (codec) avcodec_free_context(&codec);
        if (format) {
            if (format->pb && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Sends the frame (null: the end) and writes every packet that comes out.
    bool drain(AVFrame* f) {
        if (avcodec_send_frame(codec, f) < 0) return false;
        while (true) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int w = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (w < 0) return false;
        }
    }
};

VideoEncoder::VideoEncoder() = default;
VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::open(const std::filesystem::path& path, const VideoCodecChoice& choice, int width, int height, int fps,
                        std::string* error) {
    s_ = std::make_unique<State>();
    auto& s = *s_;
    s.width = width & ~1;
    s.height = height & ~1;
    if (s.width <= 0 || s.height <= 0 || fps <= 0) {
        setError(error, "no frame size");
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.encoder.c_str());
    if (!codec) {
        setError(error, "no encoder " + choice.encoder);
        return false;
    }
    if (avformat_alloc_output_context2(&s.format, nullptr, choice.extension.c_str(), path.c_str()) < 0 || !s.format) {
        setError(error, "no container " + choice.extension);
        return false;
    }
    s.stream = avformat_new_stream(s.format, nullptr);
    s.codec = avcodec_alloc_context3(codec);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.stream || !s.codec || !s.frame || !s.packet) {
        setError(error, "out of memory");
        return false;
    }
    s.codec->width = s.width;
    s.codec->height = s.height;
    s.codec->time_base = AVRational{1, fps};
    s.codec->framerate = AVRational{fps, 1};
    s.codec->gop_size = fps * 2;
    s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    configureEncoder(s.codec, choice.encoder);
    if (int r = avcodec_open2(s.codec, codec, nullptr); r < 0) {
        setError(error, "cannot open the encoder: " + avError(r));
        return false;
    }
    avcodec_parameters_from_context(s.stream->codecpar, s.codec);
    s.stream->time_base = s.codec->time_base;
    s.stream->avg_frame_rate = s.codec->framerate;
    if (!(s.format->oformat->flags & AVFMT_NOFILE))
        if (int r = avio_open(&s.format->pb, path.c_str(), AVIO_FLAG_WRITE); r < 0) {
            setError(error, "cannot write " + path.string() + ": " + avError(r));
            return false;
        }
    if (int r = avformat_write_header(s.format, nullptr); r < 0) {
        setError(error, "cannot start the file: " + avError(r));
        return false;
    }
    s.headerWritten = true;
    s.frame->format = s.codec->pix_fmt;
    s.frame->width = s.width;
    s.frame->height = s.height;
    if (av_frame_get_buffer(s.frame, 0) < 0) {
        setError(error, "out of memory");
        return false;
    }
    s.scale = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                             nullptr, nullptr, nullptr);
    if (!s.scale) {
        setError(error, "no colour conversion");
        return false;
    }
    return true;
}

bool VideoEncoder::addFrame(const uint8_t* rgba, size_t stride, int64_t index) {
    if (!s_ || !s_->headerWritten || s_->finished || !rgba) return false;
    auto& s = *s_;
    if (av_frame_make_writable(s.frame) < 0) return false;
    const uint8_t* src[1] = {rgba};
    const int srcStride[1] = {int(stride)};
    sws_scale(s.scale, src, srcStride, 0, s.height, s.frame->data, s.frame->linesize);
    s.frame->pts = index;
    if (!s.drain(s.frame)) return false;
    ++s.written;
    return true;
}

bool VideoEncoder::finish(std::string* error) {
    if (!s_ || !s_->headerWritten) {
        setError(error, "not open");
        return false;
    }
    if (s_->finished) return true;
    s_->finished = true;
    if (!s_->drain(nullptr)) {
        setError(error, "the encoder failed at the end");
        return false;
    }
    if (int r = av_write_trailer(s_->format); r < 0) {
        setError(error, "cannot end the file: " + avError(r));
        return false;
    }
    if (s_->format->pb) avio_closep(&s_->format->pb);
    return true;
}

int VideoEncoder::width() const { return s_ ? s_->width : 0; }
int VideoEncoder::height() const { return s_ ? s_->height : 0; }
int64_t VideoEncoder::framesWritten() const { return s_ ? s_->written : 0; }

// ---- Decoder -------------------------------------------------------------------------------------

struct VideoDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    int stream = -1;
    int scaleW = 0, scaleH = 0;
    bool flushed = false;
    double fps = 0;

    ~State() {
        if (scale) sws_freeContext(scale);
        if (packet) av_packet_free(&packet);
        if (frame) av_frame_free(&frame);
        if (codec) avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
    }

    // The next decoded frame into `frame`; false at the end.
    bool decodeNext() {
        while (true) {
            const int r = avcodec_receive_frame(codec, frame);
            if (r == 0) return true;
            if (r == AVERROR_EOF) return false;
            if (r != AVERROR(EAGAIN)) return false;
            if (flushed) return false;
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                flushed = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;

bool VideoDecoder::open(const std::filesystem::path& path, std::string* error) {
    s_ = std::make_unique<State>();
    auto& s = *s_;
    if (int r = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr); r < 0) {
        setError(error, "cannot open " + path.string() + ": " + avError(r));
        return false;
    }
    if (avformat_find_stream_info(s.format, nullptr) < 0) {
        setError(error, "no streams");
        return false;
    }
    const AVCodec* codec = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s.stream < 0 || !codec) {
        setError(error, "no video");
        return false;
    }
    s.codec = avcodec_alloc_context3(codec);
    s.frame = av_frame_alloc();
    s.packet = av_packet_alloc();
    if (!s.codec || !s.frame || !s.packet) return false;
    avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar);
    if (int r = avcodec_open2(s.codec, codec, nullptr); r < 0) {
        setError(error, "cannot open the decoder: " + avError(r));
        return false;
    }
    const AVRational rate = s.format->streams[s.stream]->avg_frame_rate;
    s.fps = rate.den ? av_q2d(rate) : 30;
    return true;
}

int VideoDecoder::width() const { return s_ && s_->codec ? s_->codec->width : 0; }
int VideoDecoder::height() const { return s_ && s_->codec ? s_->codec->height : 0; }
double VideoDecoder::framesPerSecond() const { return s_ ? s_->fps : 0; }

bool VideoDecoder::nextFrame(std::vector<uint8_t>& rgba, int outWidth, int outHeight) {
    if (!s_ || !s_->codec) return false;
    auto& s = *s_;
    if (!s.decodeNext()) return false;
    const int w = outWidth > 0 ? outWidth : s.frame->width, h = outHeight > 0 ? outHeight : s.frame->height;
    s.scale = sws_getCachedContext(s.scale, s.frame->width, s.frame->height, AVPixelFormat(s.frame->format), w, h,
                                   AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s.scale) return false;
    rgba.assign(size_t(w) * size_t(h) * 4, 255);
    uint8_t* dst[1] = {rgba.data()};
    const int dstStride[1] = {w * 4};
    sws_scale(s.scale, s.frame->data, s.frame->linesize, 0, s.frame->height, dst, dstStride);
    return true;
}

bool VideoDecoder::rewind() {
    if (!s_ || !s_->format) return false;
    if (av_seek_frame(s_->format, s_->stream, 0, AVSEEK_FLAG_BACKWARD) < 0) return false;
    avcodec_flush_buffers(s_->codec);
    s_->flushed = false;
    return true;
}

}  // namespace services
