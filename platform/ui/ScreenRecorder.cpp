#include "platform/ui/ScreenRecorder.h"

namespace ui {

namespace {

class UnavailableRecorder : public ScreenRecorder {
public:
    bool isAvailable() override { return false; }
    bool isRecording() const override { return false; }
    void setMicrophoneEnabled(bool) override {}
    void startRecordingWithHandler(std::function<void(std::optional<RecorderError>)> handler) override {
        if (handler) handler(RecorderError{kRecorderErrorUnavailable, "Recorder not available", ""});
    }
    void stopRecordingWithHandler(std::function<void(std::shared_ptr<ViewController>, std::optional<RecorderError>)>) override {}
};

std::shared_ptr<ScreenRecorder>& slot() {
    static std::shared_ptr<ScreenRecorder> recorder;
    return recorder;
}

}  // namespace

ScreenRecorder& ScreenRecorder::sharedRecorder() {
    if (!slot()) slot() = std::make_shared<UnavailableRecorder>();
    return *slot();
}

void setSharedRecorder(std::shared_ptr<ScreenRecorder> recorder) { slot() = std::move(recorder); }

}  // namespace ui
