#pragma once
// The preview of a screen recording: the video played in a loop (decoded with the same
// libraries that wrote it) and three choices: save it into the videos folder, share it (mail
// where mail can be sent, else a copy into the exports folder) or discard it. Each choice ends
// the preview; the file left in the temporary folder goes with it.
//
// Main thread only; the frames are decoded on the run loop's clock, 30 a second.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace services {
class VideoDecoder;
}

namespace ui {

class RecordingPreviewController : public ViewController {
    OSTREL_CLASS(RecordingPreviewController, ViewController)
public:
    static std::shared_ptr<RecordingPreviewController> withFile(std::filesystem::path file);
    explicit RecordingPreviewController(std::filesystem::path file);
    ~RecordingPreviewController() override;

    const std::filesystem::path& file() const { return file_; }
    // Where the last choice put the video (none for discard).
    const std::optional<std::filesystem::path>& result() const { return result_; }
    // The frames shown so far.
    int framesShown() const { return shown_; }

    void save();
    void share();
    void discard();
    // Told when the preview ends (the platform's previewControllerDidFinish).
    std::function<void(RecordingPreviewController&)> onFinish;

    const ImageViewRef& videoView() const { return video_; }
    const ButtonRef& saveButton() const { return save_; }
    const ButtonRef& shareButton() const { return share_; }
    const ButtonRef& discardButton() const { return discard_; }
    const LabelRef& titleLabel() const { return title_; }

    void loadView() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void showNextFrame();
    void finish();
    std::filesystem::path file_;
    std::optional<std::filesystem::path> result_;
    std::unique_ptr<services::VideoDecoder> decoder_;
    ImageViewRef video_;
    ButtonRef save_, share_, discard_;
    LabelRef title_;
    core::TimerRef timer_;
    int shown_ = 0;
    bool finished_ = false;
};

}  // namespace ui
