/*
 * Plays one video file in a full-screen view and ends with one of three choices. Appearing opens
 * the decoder and starts a repeating timer, each tick decodes one frame into the image view, and
 * disappearing stops the timer but keeps the decoder. The button actions settle the result and
 * then meet in finish(), which does its work once: it drops the decoder, removes the source file
 * and reports the end. Closures given to the view, the buttons and the timer hold only weak
 * references to the controller.
 */
#include "platform/ui/RecordingPreviewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/services/ExportSink.h"
#include "platform/services/Mail.h"
#include "platform/services/VideoFile.h"

namespace ui {

namespace {

constexpr double kBar = 64, kTitle = 44, kButton = 44, kMargin = 16;

std::string L(const std::string& text) { return core::localizedString(text); }

// The preview's view: lays its parts out whenever its size changes.
class PreviewView : public View {
    OSTREL_CLASS(PreviewView, View)
public:
    // Set by loadView(), so that the view can report a new layout without knowing the controller's
    // type.
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
};

}  // namespace

std::shared_ptr<RecordingPreviewController> RecordingPreviewController::withFile(std::filesystem::path file) {
    return core::make<RecordingPreviewController>(std::move(file));
}

RecordingPreviewController::RecordingPreviewController(std::filesystem::path file) : file_(std::move(file)) {
    setModalPresentationStyle(ModalPresentationStyle::FullScreen);
}

RecordingPreviewController::~RecordingPreviewController() {
    // Covers a controller destroyed while its view is still showing, when viewWillDisappear() has
    // not stopped the ticks.
    if (timer_) timer_->invalidate();
}

void RecordingPreviewController::loadView() {
    auto view = core::make<PreviewView>();
    view->setFrame({{0, 0}, {768, 1024}});
    view->setBackgroundColor(gfx::namedColor("recorder.background"));
    // The controller owns the view and the buttons, so a strong reference in their closures would
    // form a cycle and the destructor would never run.
    std::weak_ptr<RecordingPreviewController> weak = std::static_pointer_cast<RecordingPreviewController>(self());
    view->onLayout = [weak] {
        if (auto s = weak.lock()) s->viewDidLayoutSubviews();
    };

    title_ = core::make<Label>();
    title_->setText(L("Screen Recording"));
    title_->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    title_->setTextColor(gfx::namedColor("recorder.text"));
    title_->setTextAlignment(gfx::TextAlignment::Center);
    view->addSubview(title_);

    video_ = core::make<ImageView>();
    video_->setContentMode(ViewContentMode::ScaleAspectFit);
    video_->setBackgroundColor(gfx::namedColor("recorder.frame"));
    view->addSubview(video_);

    // Makes a button, adds it to the view and returns it. The handler outlives this call, so it
    // copies the weak reference and the member pointer; the view is captured by reference and used
    // only while loadView() runs.
    auto button = [&](const std::string& text, const char* colour, void (RecordingPreviewController::*action)()) {
        auto b = Button::buttonWithType(ButtonType::System);
        b->setTitle_forState(L(text), ControlStateNormal);
        b->setTitleColor_forState(gfx::namedColor(colour), ControlStateNormal);
        b->setTitleColor_forState(gfx::namedColor(colour).withAlpha(0.5), ControlStateHighlighted);
        b->titleLabel()->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
        b->addAction_forControlEvents(MenuAction::actionWithHandler([weak, action](MenuAction&) {
                                          if (auto s = weak.lock()) ((*s).*action)();
                                      }),
                                      ControlEventTouchUpInside);
        view->addSubview(b);
        return b;
    };
    discard_ = button("Discard", "recorder.discard", &RecordingPreviewController::discard);
    share_ = button("Share", "recorder.button", &RecordingPreviewController::share);
    save_ = button("Save", "recorder.button", &RecordingPreviewController::save);
    setView(view);
}

// Stacks title, video and button bar inside the safe area. With bounds of 768 by 1024 and no
// insets the title takes 0 to 44, the video starts at 44 and is 736 by 916, and three buttons of
// about 245 points each sit at y 970, centred in the 64-point bar.
void RecordingPreviewController::viewDidLayoutSubviews() {
    if (!isViewLoaded() || !video_) return;
    const gfx::Rect b = view()->bounds();
    const gfx::EdgeInsets inset = view()->safeAreaInsets();
    const double top = b.origin.y + inset.top, bottom = b.origin.y + b.size.height - inset.bottom;
    title_->setFrame({{b.origin.x, top}, {b.size.width, kTitle}});
    // In a view too short for the title and the bar the height stops at zero instead of turning
    // negative.
    video_->setFrame({{b.origin.x + kMargin, top + kTitle}, {b.size.width - 2 * kMargin, std::max(0.0, bottom - kBar - top - kTitle)}});
    const double w = (b.size.width - 2 * kMargin) / 3;
    const double y = bottom - kBar + (kBar - kButton) / 2;
    discard_->setFrame({{b.origin.x + kMargin, y}, {w, kButton}});
    share_->setFrame({{b.origin.x + kMargin + w, y}, {w, kButton}});
    save_->setFrame({{b.origin.x + kMargin + 2 * w, y}, {w, kButton}});
}

void RecordingPreviewController::viewDidAppear(bool) {
    // A decoder kept from an earlier appearance goes on where it stopped. After a failed open it
    // is reset, so the next appearance tries again.
    if (!decoder_) {
        decoder_ = std::make_unique<services::VideoDecoder>();
        std::string error;
        if (!decoder_->open(file_, &error)) {
            core::logWarning("The recording cannot be played: %s", error.c_str());
            title_->setText(L("The recording cannot be played."));
            decoder_.reset();
            return;
        }
    }
    // A file that gives no positive frame rate plays at 30, which also keeps the interval below
    // from dividing by zero.
    const double fps = decoder_->framesPerSecond() > 0 ? decoder_->framesPerSecond() : 30;
    // The first picture comes at once, not after the timer's first interval.
    showNextFrame();
    std::weak_ptr<RecordingPreviewController> weak = std::static_pointer_cast<RecordingPreviewController>(self());
    timer_ = core::RunLoop::main().scheduleTimer(1.0 / fps, true, [weak](core::Timer&) {
        if (auto s = weak.lock()) s->showNextFrame();
    });
}

void RecordingPreviewController::viewWillDisappear(bool) {
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
}

void RecordingPreviewController::showNextFrame() {
    if (!decoder_ || !video_) return;
    // Decoded at the size it is shown, so a large window costs no more than the view.
    const gfx::Size box = video_->bounds().size;
    // The view's size is in points, so it is multiplied by the screen scale to compare it with the
    // video's pixels. A 1920 by 1080 video in a 736 by 916 view at scale 2 gives ratios of about
    // 0.77 and 1.70; the smaller one wins and the frame is decoded at 1472 by 828.
    const double scale = gfx::screenScale();
    const double fit = std::min(box.width * scale / std::max(1, decoder_->width()), box.height * scale / std::max(1, decoder_->height()));
    // Never enlarged beyond the video's own size; the low bit is cleared to make the size even,
    // and the floor of 2 holds even when the view has no size yet.
    const int w = std::max(2, int(std::lround(decoder_->width() * std::min(1.0, fit)))) & ~1;
    const int h = std::max(2, int(std::lround(decoder_->height() * std::min(1.0, fit)))) & ~1;
    std::vector<uint8_t> rgba;
    if (!decoder_->nextFrame(rgba, w, h)) {
        // The end: again from the start.
        if (!decoder_->rewind() || !decoder_->nextFrame(rgba, w, h)) return;
    }
    video_->setImage(gfx::Image::fromRGBA(rgba.data(), w, h, 0, scale));
    // Goes on counting through every loop, so it can exceed the number of frames in the file.
    ++shown_;
}

void RecordingPreviewController::save() {
    std::string error;
    const std::filesystem::path folder = core::Paths::videos();
    std::error_code ec;
    // The error_code form reports a failure in ec instead of throwing out of a button's handler.
    std::filesystem::create_directories(folder, ec);
    result_ = services::copyIntoFolderUniquely(file_, folder, &error);
    if (!result_) core::logWarning("The recording could not be saved: %s", error.c_str());
    finish();
}

void RecordingPreviewController::share() {
    if (services::MailComposer::canSendMail()) {
        // The mail program reads the file later: it is copied where it stays.
        std::string error;
        std::error_code ec;
        std::filesystem::create_directories(core::Paths::exports(), ec);
        result_ = services::copyIntoFolderUniquely(file_, core::Paths::exports(), &error);
        // The message is given the copy's path, because finish() removes file_ right after.
        // Without a copy no message is composed.
        if (result_) services::MailComposer::compose("Ostrel", "", {*result_});
    } else {
        services::FolderExportSink sink;
        std::string error;
        result_ = sink.exportFile(file_, &error);
        if (!result_) core::logWarning("The recording could not be shared: %s", error.c_str());
    }
    finish();
}

void RecordingPreviewController::discard() {
    // Leaves result() empty, which is how onFinish can tell a discard from a video that was kept.
    result_.reset();
    finish();
}

void RecordingPreviewController::finish() {
    if (finished_) return;
    // Set before anything else, so a choice made from within onFinish returns at the check above
    // and the end is reported once.
    finished_ = true;
    if (timer_) timer_->invalidate();
    timer_ = nullptr;
    // Released before the file is removed, so the decoder is no longer using it.
    decoder_.reset();
    std::error_code ec;
    std::filesystem::remove(file_, ec);
    // A set onFinish takes over the closing as well: the controller dismisses itself only when
    // there is no callback and something presented it.
    if (onFinish) onFinish(*this);
    else if (presentingViewController()) dismissViewControllerAnimated_completion(true, nullptr);
}

}  // namespace ui
