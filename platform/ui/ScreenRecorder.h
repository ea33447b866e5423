#pragma once
// The screen recorder: records the key window's composited frames (and nothing else: no
// sound) into a video file, at the window's pixel size and 30 frames a second on the run
// loop's clock. Frames are read on the main thread and encoded on a thread of the recorder's
// own; when the encoder falls behind, a frame is dropped (the previous one shown again in its
// slot) rather than the UI slowed. Stopping finishes the file and hands over a preview
// controller that plays the recording and offers to save, share or discard it.
//
// Main thread only; the handlers run on the main queue.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/ViewController.h"

namespace ui {

// The platform's recording error domain and its "unavailable" code.
inline constexpr long kRecorderErrorUnavailable = -5803;

struct RecorderError {
    long code = 0;
    std::string title;    // the alert's title
    std::string message;  // the alert's message
};

class ScreenRecorder {
public:
    static ScreenRecorder& sharedRecorder();
    virtual ~ScreenRecorder() = default;

    // Whether a video encoder can be opened and a window shows frames.
    virtual bool isAvailable() = 0;
    virtual bool isRecording() const = 0;
    // Kept for the platform's form; the recording has no sound track.
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    virtual void startRecordingWithHandler(std::function<void(std::optional<RecorderError>)> handler) = 0;
    virtual void stopRecordingWithHandler(
        std::function<void(std::shared_ptr<ViewController> preview, std::optional<RecorderError>)> handler) = 0;
};

// Replaces the shared recorder (tests); null puts the real one back.
void setSharedRecorder(std::shared_ptr<ScreenRecorder> recorder);

}  // namespace ui
