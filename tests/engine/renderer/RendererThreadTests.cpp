// Queued requests from a background thread while the drawing thread runs frames: the
// requests pass the API mutex, and every answer arrives on the drawing thread.

#include <atomic>
#include <cstdlib>
#include <thread>

#include "RendererFixture.h"
#include "engine/requests.h"

namespace {

// Mesa's software rasteriser runs threads of its own that ThreadSanitizer cannot see into;
// with none it rasterises on the drawing thread, so every report is about the engine.
const bool kSerialRasteriser = [] { return setenv("LP_NUM_THREADS", "0", 1) == 0; }();

std::thread::id gDrawingThread;
std::atomic<int> gAnsweredOffThread{0};

void answerPreview(RenderEvent& event) {
    auto* request = static_cast<GetPreviewRequest*>(event.data.get());
    HostByteArray bytes = hostNewByteArray(nullptr, nullptr, size_t(request->width * request->height * 4));
    if (std::this_thread::get_id() != gDrawingThread) ++gAnsweredOffThread;
    rendererSendCallback(request->listener, hostcb::onPreviewRawDataReady, {bytes});
}

TEST_F(RendererTest, BackgroundThreadQueuesPreviewsWhileFramesAreDrawn) {
    ASSERT_TRUE(kSerialRasteriser);
    init();
    FakeBrush* brush = fakeBrushInstall();
    rendererSetCurrentLayerIndex(1);
    gDrawingThread = std::this_thread::get_id();
    gAnsweredOffThread = 0;
    requestHandlerReplaceForTest(RequestKind::GetPreviewRawData, answerPreview);
    auto listener = core::make<RecordingListener>();
    int answers = 0;
    size_t bytes = 0;
    listener->respondTo("onPreviewRawDataReady:", [&](const core::Value& args) {
        ++answers;
        bytes += args[0].dataValue().size();
    });
    constexpr int kRequests = 300;
    std::atomic<bool> started{false};
    std::thread background([&] {
        started = true;
        for (int i = 0; i < kRequests; ++i) {
            rendererGetPreviewRawData(listener, 2, 2, 0);
            if (i % 50 == 0) std::this_thread::yield();
        }
    });
    while (!started) std::this_thread::yield();
    // Strokes, taps and plain frames on the drawing thread meanwhile.
    uint64_t t = 1000;
    for (int frame = 0; frame < 2000 && answers < kRequests; ++frame) {
        switch (frame % 4) {
            case 0: rendererOnTouchBegan(t++, 5, 5); break;
            case 1: rendererOnTouchMoved(t++, 15, 8); break;
            case 2: rendererOnTouchEnded(t++, 25, 5); break;
            default: rendererFlush(); break;
        }
        rendererDrawFrame();
        if (frame % 64 == 0) std::this_thread::yield();
    }
    background.join();
    for (int i = 0; i < 10 && answers < kRequests; ++i) rendererDrawFrame();
    EXPECT_EQ(answers, kRequests);
    EXPECT_EQ(bytes, size_t(kRequests) * 16);
    EXPECT_EQ(gAnsweredOffThread.load(), 0) << "answers come on the drawing thread";
    EXPECT_FALSE(brush->callsOf("seg").empty());
}

}  // namespace
