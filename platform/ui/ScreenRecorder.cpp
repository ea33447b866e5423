/*
 * Captures window frames on a main-thread timer and hands them through a bounded queue to a worker
 * thread, which writes them into numbered slots of a video file. Starting opens the encoder,
 * queues the frame for slot 0 and then launches worker and timer. Stopping queues one last frame,
 * marks the end and leaves a second thread to join the worker, finish the file and post the
 * outcome to the main queue. mutex_ guards the queue, ending_ and endIndex_; finishing_ bars a new
 * start until the old worker and encoder are done with.
 */
#include "platform/ui/ScreenRecorder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/services/VideoFile.h"
#include "platform/ui/Backend.h"
#include "platform/ui/RecordingPreviewController.h"

namespace ui {

namespace {

constexpr int kFramesPerSecond = 30;
// Frames waiting for the encoder; a frame that finds the queue full is dropped (its slot
// shows the frame before it again).
constexpr size_t kQueuedFrames = 6;

class WindowRecorder : public ScreenRecorder {
public:
    ~WindowRecorder() override {
        if (worker_.joinable()) {
            {
                // Changed under the lock so that the worker cannot check its condition, miss the
                // change and then sleep through the notification.
                std::lock_guard<std::mutex> lock(mutex_);
                ending_ = true;
            }
            wake_.notify_all();
            // Destroying a std::thread that is still joinable terminates the program.
            worker_.join();
        }
    }

    bool isAvailable() override { return Backend::current() && services::availableVideoCodec().has_value(); }
    bool isRecording() const override { return recording_; }
    void setMicrophoneEnabled(bool) override {}

    void startRecordingWithHandler(std::function<void(std::optional<RecorderError>)> handler) override {
        // Posts every outcome to the main queue, so the handler runs after this call has returned,
        // on failure as well as on success.
        auto report = [handler](std::optional<RecorderError> e) {
            if (handler) core::mainQueue()->async([handler, e] { handler(e); });
        };
        // Starting twice counts as success and leaves the running recording as it is.
        if (recording_) {
            report(std::nullopt);
            return;
        }
        // The finishing thread still uses worker_ and encoder_; assigning a new thread over a
        // joinable one would terminate the program.
        if (finishing_) {
            report(RecorderError{4, "Recording", "The last recording is still being written."});
            return;
        }
        auto codec = services::availableVideoCodec();
        Backend* backend = Backend::current();
        // Taken before the encoder is opened because its size becomes the size of the whole video;
        // later frames of another size are not queued.
        gfx::PixelBuffer first = backend ? backend->captureFrame() : gfx::PixelBuffer{};
        if (!codec || first.empty() || first.width < 2 || first.height < 2) {
            report(RecorderError{kRecorderErrorUnavailable, "Recorder not available",
                                 "Possible reasons for the recorder to be unavailable include an in-progress Airplay/TVOut "
                                 "session or unsupported hardware."});
            return;
        }
        // Gives each recording in this run its own name, so a new one does not write over a file
        // whose preview is still open.
        static int serial = 0;
        file_ = core::Paths::temporary() / ("Recording " + std::to_string(++serial) + "." + codec->extension);
        auto encoder = std::make_shared<services::VideoEncoder>();
        std::string error;
        if (!encoder->open(file_, *codec, first.width, first.height, kFramesPerSecond, &error)) {
            core::logWarning("The recording cannot start: %s", error.c_str());
            report(RecorderError{1, "Recording failed", error});
            return;
        }
        encoder_ = encoder;
        width_ = first.width;
        height_ = first.height;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.clear();
            ending_ = false;
            // The queue and its flags are reset before the worker starts; a failed_ left from the
            // last recording would end its loop at once.
            failed_ = false;
        }
        dropped_ = 0;
        start_ = core::RunLoop::main().now();
        nextIndex_ = 0;
        recording_ = true;
        // The queue was just emptied, so this frame cannot be dropped, and the worker has a
        // picture for slot 0 from the beginning.
        push(std::move(first), 0, false);
        nextIndex_ = 1;
        worker_ = std::thread([this] { encodeLoop(); });
        timer_ = core::RunLoop::main().scheduleTimer(1.0 / kFramesPerSecond, true, [this](core::Timer&) { tick(); });
        report(std::nullopt);
    }

    void stopRecordingWithHandler(
        std::function<void(std::shared_ptr<ViewController>, std::optional<RecorderError>)> handler) override {
        if (!recording_) {
            if (handler) core::mainQueue()->async([handler] { handler(nullptr, RecorderError{2, "Recording", "Nothing is being recorded."}); });
            return;
        }
        if (timer_) timer_->invalidate();
        timer_ = nullptr;
        // The last slot shows the window as it is now; the frames cover the whole time.
        const int64_t count = std::max<int64_t>(1, int64_t(std::llround((core::RunLoop::main().now() - start_) * kFramesPerSecond)));
        {
            // Frames of the slots from the last one on (a tick at the very moment of the stop)
            // give way to the last frame.
            std::lock_guard<std::mutex> lock(mutex_);
            std::erase_if(queue_, [count](const Frame& f) { return f.index >= count - 1; });
        }
        if (Backend* backend = Backend::current()) {
            gfx::PixelBuffer last = backend->captureFrame();
            // This push may wait for room, as the closing picture must not be dropped. After a
            // resize it is left out and the worker repeats the picture it holds up to the end.
            if (last.width == width_ && last.height == height_) push(std::move(last), count - 1, true);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Marked after the last push: the worker takes an empty queue with ending_ set as the
            // end, so an earlier mark could cut off the last frame.
            ending_ = true;
            endIndex_ = count - 1;
        }
        wake_.notify_all();
        recording_ = false;
        finishing_ = true;
        // The encoder finishes the file on its thread; the preview comes once it has.
        auto file = file_;
        // Joining here instead of on the main thread keeps the interface running while queued
        // frames are encoded.
        std::thread finisher([this, handler, file] {
            if (worker_.joinable()) worker_.join();
            std::string error;
            // The worker has been joined, so no frame is being added while the file is finished.
            // After a failed write finish() is skipped and error stays empty, which is why the
            // handler below has a general message.
            const bool ok = !failed_ && encoder_->finish(&error);
            encoder_ = nullptr;
            // Cleared last, once worker_ and encoder_ are free for the next start.
            finishing_ = false;
            core::mainQueue()->async([handler, file, ok, error] {
                if (!handler) return;
                if (!ok) {
                    handler(nullptr, RecorderError{3, "Recording failed", error.empty() ? "The video could not be written." : error});
                    return;
                }
                handler(RecordingPreviewController::withFile(file), std::nullopt);
            });
        });
        finisher.detach();
    }

    int droppedFrames() const { return dropped_; }

private:
    void tick() {
        if (!recording_) return;
        // The small addition keeps rounding errors from losing a slot: 2.9999999 slots count as 3,
        // not 2.
        const int64_t index = int64_t((core::RunLoop::main().now() - start_) * kFramesPerSecond + 1e-6);
        // The slot already has its frame. A late tick may skip slots instead: after 4 comes 7, and
        // the worker fills 5 and 6 with frame 4.
        if (index < nextIndex_) return;
        Backend* backend = Backend::current();
        if (!backend) return;
        gfx::PixelBuffer frame = backend->captureFrame();
        if (frame.width != width_ || frame.height != height_) return;  // a resize: the slot repeats
        push(std::move(frame), index, false);
        // Moves on even if push() dropped the frame, so the slot is not tried again.
        nextIndex_ = index + 1;
    }

    // Queues a frame; a full queue drops it unless it must be kept (the last one waits).
    void push(gfx::PixelBuffer frame, int64_t index, bool wait) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (queue_.size() >= kQueuedFrames) {
            if (!wait) {
                ++dropped_;
                return;
            }
            // A worker that has failed takes no more frames, so waiting for room alone could last
            // forever.
            room_.wait(lock, [this] { return queue_.size() < kQueuedFrames || failed_; });
        }
        queue_.push_back({index, std::move(frame)});
        wake_.notify_all();
    }

    // Each frame is written once the next one is known (or the recording ends): a slot whose
    // frame was dropped shows the frame before it, and the last frame, taken when the
    // recording stops, takes the place of any frame of the slots at or after its own.
    void encodeLoop() {
        std::optional<Frame> held;
        int64_t written = -1;
        // Writes the held picture into each slot after the last written one up to upTo. With frame
        // 0 held and frame 3 arriving, write(2) fills slots 0, 1 and 2.
        auto write = [&](int64_t upTo) {
            for (int64_t i = written + 1; held && i <= upTo; ++i)
                if (!encoder_->addFrame(held->pixels.bytes.data(), held->pixels.bytesPerRow, i)) failed_ = true;
            written = std::max(written, upTo);
        };
        while (!failed_) {
            Frame f;
            int64_t end = -1;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return !queue_.empty() || ending_; });
                // The end counts only once the queue is drained, so frames queued before the stop
                // are still written.
                if (queue_.empty()) {
                    end = endIndex_;
                } else {
                    f = std::move(queue_.front());
                    queue_.pop_front();
                    room_.notify_all();
                }
            }
            // f stays without pixels only when the queue was empty at the end; the held picture
            // then fills the remaining slots.
            if (f.pixels.empty()) {
                write(end);
                return;
            }
            if (held && f.index > held->index) write(f.index - 1);
            // A frame for a slot not yet written replaces the held one, even if the held one has a
            // later index; a frame whose slot is already written is passed over.
            if (f.index > written) held = std::move(f);
        }
        room_.notify_all();
    }

    struct Frame {
        int64_t index = -1;
        gfx::PixelBuffer pixels;
    };

    std::mutex mutex_;
    std::condition_variable wake_, room_;
    std::deque<Frame> queue_;
    bool ending_ = false;
    int64_t endIndex_ = -1;
    // Atomic because the worker sets it while other threads read it without the lock; finishing_
    // is likewise shared between the finishing thread and the main one.
    std::atomic<bool> failed_{false};
    std::atomic<int> dropped_{0};
    std::thread worker_;
    std::shared_ptr<services::VideoEncoder> encoder_;
    std::filesystem::path file_;
    core::TimerRef timer_;
    double start_ = 0;
    int64_t nextIndex_ = 0;
    int width_ = 0, height_ = 0;
    bool recording_ = false;
    std::atomic<bool> finishing_{false};
};

std::shared_ptr<ScreenRecorder>& slot() {
    static std::shared_ptr<ScreenRecorder> recorder;
    return recorder;
}

}  // namespace

ScreenRecorder& ScreenRecorder::sharedRecorder() {
    // Made on first use, and again after setSharedRecorder() was given null. The returned
    // reference does not own the recorder, so it should not be kept across a replacement.
    if (!slot()) slot() = std::make_shared<WindowRecorder>();
    return *slot();
}

void setSharedRecorder(std::shared_ptr<ScreenRecorder> recorder) { slot() = std::move(recorder); }

}  // namespace ui
