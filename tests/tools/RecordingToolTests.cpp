// The recording tool: reproducible bytes, every kind of input it promises, strokes sampled at
// the chosen speeds, and a file that replays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/recording_format.h"
#include "engine/render_layer.h"
#include "engine/renderer_state.h"
#include "engine/renderer.h"
#include "engine/replay.h"
#include "platform/gl/HeadlessGL.h"
#include "tools/recordings/synthetic_drawing.h"

namespace {

// Walks the stream record by record, stepping by the bytes each decode consumed. A failed decode
// is reported with its offset and ends the walk, so the records before it are still returned. It
// uses EXPECT and break because ASSERT cannot be used in a function that returns a value.
std::vector<Record> decodeAll(const std::vector<uint8_t>& bytes) {
    std::vector<Record> out;
    size_t at = 0;
    while (at < bytes.size()) {
        Record r;
        const RecordDecodeResult res = recordDecode(bytes.data() + at, bytes.size() - at, &r);
        EXPECT_EQ(res.status, RecordDecodeStatus::Ok) << "at " << at;
        if (res.status != RecordDecodeStatus::Ok) break;
        out.push_back(r);
        at += res.consumed;
    }
    return out;
}

// Skips each test when no headless GL context is to be had. The options are small to keep the runs
// short, and the tests' expected numbers follow from them: 256 x 320 pixels, scale 2, and one
// straight stroke per speed plus the loop.
class RecordingToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gl::HeadlessGL::shared().available()) GTEST_SKIP() << gl::HeadlessGL::shared().error();
        options.canvasWidth = 256;
        options.canvasHeight = 320;
        options.scale = 2;
        options.speeds = {100, 400};
    }
    SyntheticDrawingOptions options;
};

// Compares whole byte vectors, so a clock reading or an unseeded random number anywhere in the
// recording would show up here.
TEST_F(RecordingToolTest, SameOptionsGiveTheSameBytes) {
    std::string error;
    const auto a = recordSyntheticDrawing(options, &error);
    ASSERT_FALSE(a.empty()) << error;
    EXPECT_EQ(recordSyntheticDrawing(options, &error), a);
    options.seed = 2;
    EXPECT_NE(recordSyntheticDrawing(options, &error), a) << "the seed reaches the records";
}

TEST_F(RecordingToolTest, HoldsEveryKindOfInputAtTheChosenSpeeds) {
    std::string error;
    const auto records = decodeAll(recordSyntheticDrawing(options, &error));
    ASSERT_FALSE(records.empty()) << error;
    std::map<int32_t, int> count;
    for (const Record& r : records) ++count[r.type];
    EXPECT_EQ(records.front().type, kRecordPresetColorSize);
    EXPECT_EQ(records.front().referenceWidth, 256);
    EXPECT_EQ(count[kRecordPreset], 1);
    EXPECT_EQ(count[kRecordColor], 2);
    EXPECT_EQ(count[kRecordTap], 1);
    EXPECT_EQ(count[kRecordFingerBegan], 3) << "two speeds and the loop";
    EXPECT_EQ(count[kRecordFingerEnded], 3);
    EXPECT_EQ(count[kRecordStylusBegan], 1);
    EXPECT_EQ(count[kRecordStylusEnded], 1);
    EXPECT_EQ(count[kRecordBucketFill], 1);
    // Within each of the first two strokes, samples are 1/120 s apart and as far apart as
    // the stroke's speed makes them (canvas points, measured along straight parts too).
    size_t i = 0;
    // For each speed, i finds the next finger-down record and j runs along its moves to the last
    // one. The strokes must therefore be recorded in the order of options.speeds.
    for (float speed : options.speeds) {
        while (records[i].type != kRecordFingerBegan) ++i;
        double distance = 0, time = 0;
        size_t j = i;
        for (; records[j + 1].type == kRecordFingerMoved; ++j) {
            // Timestamps are whole milliseconds and 1/120 s is 8.33 ms, so the steps come out as 8
            // or 9.
            const uint64_t dt = records[j + 1].timestamp - records[j].timestamp;
            EXPECT_TRUE(dt == 8 || dt == 9) << dt;
            distance += std::hypot(records[j + 1].x - records[j].x, records[j + 1].y - records[j].y);
            time += double(dt) / 1000;
        }
        ASSERT_GT(j - i, 5u);
        // Distance over seconds, within 5 percent: 95 to 105 for speed 100, 380 to 420 for speed
        // 400.
        EXPECT_NEAR(distance / time, speed, speed * 0.05) << "speed " << speed;
        i = j + 1;
    }
    // The fill is inside the loop, on layer 1.
    const Record& fill = records[size_t(std::find_if(records.begin(), records.end(),
                                                      [](const Record& r) { return r.type == kRecordBucketFill; }) -
                                         records.begin())];
    EXPECT_EQ(fill.layer, 1);
    // In canvas points: 256 pixels at scale 2 are 128 points across, and 64 is the middle.
    EXPECT_NEAR(fill.x, 64, 1e-3);
}

// The recording replays onto a canvas twice its size: the fill lands inside the scaled loop,
// in the colour chosen before it, and the strokes at their scaled rows.
TEST_F(RecordingToolTest, ReplaysScaledOntoALargerCanvas) {
    std::string error;
    const auto bytes = recordSyntheticDrawing(options, &error);
    ASSERT_FALSE(bytes.empty()) << error;
    const int w = 2 * options.canvasWidth, h = 2 * options.canvasHeight;
    // The framebuffer is bound at the replay size, 512 x 640, before the renderer is set up and
    // draws. The reset clears what an earlier test left in the shared renderer state.
    gl::HeadlessGL::shared().defaultFramebuffer(w, h).bind();
    rendererReset();
    rendererInit(w, h, options.scale, options.scale);
    rendererSetViewSize(w, h, options.scale, options.scale);
    rendererSetCurrentLayerIndex(1);
    rendererDrawFrame();
    auto buffer = std::make_shared<core::Data>(bytes);
    int passes = 0;
    // Each batch takes records off the front of the shared buffer, and a frame is drawn between
    // batches. The pass limit keeps a replay that stops consuming from hanging the test.
    while (!buffer->empty() && passes < 100000) {
        replayPlayBatch(buffer, nullptr);
        rendererDrawFrame();
        ++passes;
    }
    rendererDrawFrame();
    RenderLayer* layer = layerAt(1);
    ASSERT_NE(layer, nullptr);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    renderLayerReadPixels(layer, w, h, px.data());
    auto at = [&](int x, int y) { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    // Pixel (256, 550), four bytes each with alpha last. The next checks want it opaque, with red
    // above green above blue.
    const uint8_t* centre = at(w / 2, int(0.86f * float(h)));
    EXPECT_EQ(centre[3], 255) << "filled inside the loop";
    EXPECT_GT(centre[0], centre[1]);
    EXPECT_GT(centre[1], centre[2]);
    // The first stroke's row (a sine around it): paint in the band, none far above it.
    auto paintedInRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = 0; x < w; ++x) n += at(x, y)[3] != 0;
        return n;
    };
    // 640 * (0.15 + 0.5 / 3) gives row 202, and the band around it is rows 170 to 233. It must
    // hold more than 256 painted pixels, half the canvas width, while rows 128 to 133 above it
    // stay empty.
    const int row = int(float(h) * (0.15f + 0.5f / 3));
    EXPECT_GT(paintedInRows(row - int(0.05f * float(h)), row + int(0.05f * float(h))), w / 2);
    EXPECT_EQ(paintedInRows(int(0.2f * float(h)), int(0.21f * float(h))), 0);
    rendererReset();
}

// Each case spoils one field of a fresh copy of the valid options, so a refusal can only come from
// that field. A refusal means both an empty result and an error text. The last case asks for 500
// frames a second against input sampled 120 times a second.
TEST_F(RecordingToolTest, RefusesOptionsOutOfRange) {
    const struct {
        const char* name;
        void (*change)(SyntheticDrawingOptions&);
    } cases[] = {
        {"zero width", [](SyntheticDrawingOptions& o) { o.canvasWidth = 0; }},
        {"scale 0", [](SyntheticDrawingOptions& o) { o.scale = 0; }},
        {"NaN scale", [](SyntheticDrawingOptions& o) { o.scale = std::nanf(""); }},
        {"speed 0", [](SyntheticDrawingOptions& o) { o.speeds = {0}; }},
        {"frames faster than input", [](SyntheticDrawingOptions& o) { o.frameRate = 500; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticDrawingOptions o = options;
        c.change(o);
        std::string error;
        EXPECT_TRUE(recordSyntheticDrawing(o, &error).empty());
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
