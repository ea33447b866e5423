// Replay and the recording side on a live engine: a recorded session of every record type
// replayed into a second recording, point mapping, the yield pattern, seeds, pixels, the
// host data callbacks and the malformed-record table.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "../renderer/RendererFixture.h"
#include "../support/engine_test_env.h"
#include "engine/brushes/stamp_brush.h"
#include "engine/host_shim.h"
#include "engine/recording.h"
#include "engine/recording_format.h"
#include "engine/replay.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"

namespace {

// A failed encoding is only an EXPECT, so the helper still returns whatever bytes it has; the test
// is marked failed with the record's type, but goes on.
std::vector<uint8_t> bytesOf(const Record& r) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(recordEncode(r, &b)) << "type " << r.type;
    return b;
}

// Fields not named here keep the defaults of Record. The seed is 1 unless given, so records built
// without one all seed the random numbers alike.
Record make(int32_t type, float x = 0, float y = 0, uint64_t ts = 0, int32_t seed = 1) {
    Record r;
    r.type = type;
    r.x = x;
    r.y = y;
    r.timestamp = ts;
    r.seed = seed;
    return r;
}

// Records are packed end to end with no separator, since each one carries its own length. Every
// call builds a new buffer, which matters because replayPlayBatch uses its buffer up.
HostByteArray arrayOf(const std::vector<Record>& records) {
    auto a = std::make_shared<core::Data>();
    for (const Record& r : records) {
        const auto b = bytesOf(r);
        a->insert(a->end(), b.begin(), b.end());
    }
    return a;
}

HostByteArray arrayOf(const std::vector<uint8_t>& bytes) { return std::make_shared<core::Data>(bytes); }

// Splits a recorded stream into its records.
std::vector<Record> decodeAll(const std::vector<uint8_t>& stream) {
    // Steps through the stream by the size the decoder reports. It stops at the first bad record,
    // because without a valid size there is no next position to go to. The records read so far are
    // still returned, so a later comparison of types shows where it broke off.
    std::vector<Record> out;
    size_t at = 0;
    while (at < stream.size()) {
        Record r;
        const RecordDecodeResult res = recordDecode(stream.data() + at, stream.size() - at, &r);
        EXPECT_EQ(res.status, RecordDecodeStatus::Ok) << "record at " << at;
        if (res.status != RecordDecodeStatus::Ok) break;
        out.push_back(r);
        at += res.consumed;
    }
    return out;
}

std::vector<int32_t> typesOf(const std::vector<Record>& records) {
    std::vector<int32_t> t;
    for (const Record& r : records) t.push_back(r.type);
    return t;
}

// A recording host: gathers appended records; answers "onRecordNeeded" with hostData.
struct Recorder {
    // The handlers below capture this object's address, so a Recorder must stay in place while its
    // host is set. The tests set the host back to null before their Recorder goes out of scope.
    std::shared_ptr<RecordingListener> host = core::make<RecordingListener>();
    std::vector<uint8_t> stream;
    std::vector<uint8_t> hostData;
    int recordNeeded = 0;
    Recorder() {
        host->respondTo("onAppendData:", [this](const core::Value& args) {
            const core::Data& d = args[0].dataValue();
            stream.insert(stream.end(), d.begin(), d.end());
        });
        host->respondTo("onRecordNeeded", [this](const core::Value&) {
            ++recordNeeded;
            // The answer must be given from inside the notice, because host data passed at another
            // time is ignored. With empty hostData the notice is counted but left unanswered.
            if (!hostData.empty()) rendererSetRecordingHostData(std::make_shared<core::Data>(hostData));
        });
    }
};

// Adds to the renderer fixture a replay loop and the removal of the recording host, which a test
// that stops at a failed ASSERT might leave set.
class ReplayTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) return;
    }
    void TearDown() override {
        // The host goes before the base teardown, so nothing done there is reported to a listener
        // of the finished test.
        rendererSetRecordingHost(nullptr);
        RendererTest::TearDown();
    }
    // Plays a whole buffer the way the canvas does: batches with a frame after each.
    std::vector<int> playAll(const HostByteArray& buffer, const HostObject& listener = nullptr) {
        std::vector<int> batches;
        // The loop relies on each batch removing what it played from the buffer. The cap of 10000
        // turns a batch that removes nothing into a failed comparison instead of an endless test.
        while (!buffer->empty() && batches.size() < 10000) {
            batches.push_back(replayPlayBatch(buffer, listener));
            rendererDrawFrame();
        }
        return batches;
    }
};

// Every recorded call, in the order of the format's types.
void recordSession() {
    // Gives the record types 1, 9, 8, 2 to 7, 10 and 11 in that order. Type 0 is missing because
    // starting the recording writes it, not one of these calls.
    rendererLoadPreset(std::make_shared<const std::string>("pencil.02.xml"), nullptr);
    rendererSetColor(0.1f, 0.2f, 0.3f);
    rendererTap(10, 12);
    rendererDrawFrame();
    rendererOnTouchBegan(100, 40, 20);
    rendererOnTouchMoved(110, 44, 22);
    rendererOnTouchEnded(120, 48, 24);
    rendererDrawFrame();
    rendererOnStylusTouchBegan(200, 1, 50, 30, 0.5f, 1, 2, 3);
    rendererOnStylusTouchMoved(210, 52, 32, 0.6f, 4, 5, 6);
    rendererOnStylusTouchEnded(220, 54, 34, 0.7f, 7, 8, 9);
    rendererDrawFrame();
    // The third grain list is null and the factors and modes name two values only, so the record
    // should count two lists and hold 0 for the third factor.
    rendererFillLayerWithColorAtPosition(1, {std::make_shared<const std::string>("a.png:b.png"),
                                             std::make_shared<const std::string>("c.png"), nullptr},
                                         {0.1f, 0.2f}, {1, 2}, 60, 40, 0.8f, 1.5f, 2);
    rendererEraseRegionAtPosition(1, 30, 20, 0.25f);
}

TEST_F(ReplayTest, EveryRecordTypeRoundTripsThroughTheRecordingSideAndReplay) {
    // Scale 2 makes view pixels and canvas points differ, so a coordinate that was not converted,
    // or was converted twice, shows up in the numbers below.
    init(kWidth, kHeight, 2);
    fakeBrushInstall();
    RendererState& s = rendererState();
    s.preset.alphaDynamicSetting = 0;
    // Set straight in the state, without a load, so that the opening record has a preset path to
    // pick up. It differs from the path loaded in recordSession, which keeps the two apart.
    s.preset.lastPresetPath = "pen.01.xml";
    rendererSetColor(0.2f, 0.4f, 0.6f);
    // Width, alpha and opacity get three different values, so swapped fields in the began record
    // would be noticed.
    rendererSetBrushWidth(0, 0.3f);
    rendererSetBrushAlpha(0.6f);
    rendererSetOpacity(0.7f);
    rendererSetBlendMode(4);

    Recorder first;
    first.hostData = {'a', 'b', 'c'};
    // Recording starts here, and the opening record takes the preset path and colour in force at
    // this moment. The state above therefore has to be set first.
    rendererSetRecordingHost(first.host);
    EXPECT_TRUE(rendererIsRecording());
    recordSession();
    rendererSetRecordingHost(nullptr);
    EXPECT_FALSE(rendererIsRecording());
    rendererSetColor(0.9f, 0.9f, 0.9f);  // not recorded
    const std::vector<Record> a = decodeAll(first.stream);
    // This must be an ASSERT: the checks below index up to a[11] and would read past the end of a
    // shorter list.
    ASSERT_EQ(typesOf(a), (std::vector<int32_t>{0, 1, 9, 8, 2, 3, 4, 5, 6, 7, 10, 11}));
    // The two are the finger began and the stylus began; moves, ends and the other calls do not
    // ask for host data.
    EXPECT_EQ(first.recordNeeded, 2) << "asked once per began record";

    // What the recording side wrote: points in canvas points (view pixels / scale 2).
    EXPECT_EQ(a[0].referenceWidth, float(kWidth));
    EXPECT_EQ(a[0].referenceHeight, float(kHeight));
    EXPECT_EQ(a[0].presetPath, "pen.01.xml");
    EXPECT_EQ((std::vector<float>{a[0].red, a[0].green, a[0].blue}), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    EXPECT_EQ(a[1].presetPath, "pencil.02.xml");
    EXPECT_EQ((std::vector<float>{a[2].red, a[2].green, a[2].blue}), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // The tap at view pixel (10, 12) is halved to (5, 6).
    EXPECT_EQ((std::vector<float>{a[3].x, a[3].y}), (std::vector<float>{5, 6}));
    // Finger began (40, 20) becomes (20, 10), the moved x of 44 becomes 22 and the ended y of 24
    // becomes 12.
    EXPECT_EQ((std::vector<float>{a[4].x, a[4].y, a[5].x, a[6].y}), (std::vector<float>{20, 10, 22, 12}));
    EXPECT_EQ(a[4].timestamp, 100u);
    EXPECT_EQ(a[6].timestamp, 120u);
    EXPECT_EQ((std::vector<float>{a[4].width, a[4].brushAlpha, a[4].opacity}), (std::vector<float>{0.3f, 0.6f, 0.7f}));
    EXPECT_EQ(a[4].blendMode, 4);
    EXPECT_EQ(a[4].hostData, first.hostData);
    EXPECT_EQ(a[7].stylusFlag, 1);
    EXPECT_EQ((std::vector<float>{a[7].pressure, a[7].stylusValues[0], a[7].stylusValues[2]}),
              (std::vector<float>{0.5f, 1, 3}));
    // a[9] is the stylus ended record: x 54 / 2 = 27, with the pressure and tilt-like extra values
    // stored as given, not scaled.
    EXPECT_EQ((std::vector<float>{a[9].x, a[9].pressure, a[9].stylusValues[1]}), (std::vector<float>{27, 0.7f, 8}));
    EXPECT_EQ(a[10].layer, 1);
    EXPECT_EQ((std::vector<float>{a[10].x, a[10].y}), (std::vector<float>{30, 20}));
    EXPECT_EQ(a[10].grainListCount, 2);
    EXPECT_EQ(a[10].grainLists[0], "a.png:b.png");
    EXPECT_EQ(a[10].grainLists[1], "c.png");
    // Index 2 was not given in the call, so its factor is 0 and not a leftover value.
    EXPECT_EQ((std::vector<float>{a[10].grainFactors[1], a[10].grainModes[1], a[10].grainFactors[2]}),
              (std::vector<float>{0.2f, 2, 0}));
    EXPECT_EQ((std::vector<float>{a[10].fillOpacity, a[10].grainPower, a[10].grainScale}),
              (std::vector<float>{0.8f, 1.5f, 2}));
    EXPECT_EQ((std::vector<float>{a[11].x, a[11].y, a[11].eraseValue}), (std::vector<float>{15, 10, 0.25f}));

    // Replaying the stream makes the same calls: a second recording of the replay holds the
    // same records (after its own opening record and the two calls of the first record).
    Recorder second;
    // The second recording must be running before the replay starts, or the first replayed calls
    // would be missing from it.
    rendererSetRecordingHost(second.host);
    auto replayListener = core::make<RecordingListener>();
    replayListener->respondTo("onReplayNeeded:", [&](const core::Value& args) {
        const core::Data& d = args[0].dataValue();
        // Hands the replayed host data to the second recorder, which gives it back when the
        // replayed began call asks for it. This works because the replay notifies its listener
        // before it makes the call; otherwise the host data of the began records would differ.
        second.hostData.assign(d.begin(), d.end());
    });
    playAll(arrayOf(first.stream), replayListener);
    rendererSetRecordingHost(nullptr);
    const std::vector<Record> b = decodeAll(second.stream);
    // The second list is two longer. Its own opening record comes first, then the first stream's
    // type 0 record replays as a preset load and a colour, which are recorded as types 1 and 9.
    // Only then do the calls of the session follow.
    ASSERT_EQ(typesOf(b), (std::vector<int32_t>{0, 1, 9, 1, 9, 8, 2, 3, 4, 5, 6, 7, 10, 11}));
    EXPECT_EQ(b[1].presetPath, "pen.01.xml");
    EXPECT_EQ((std::vector<float>{b[2].red, b[2].green, b[2].blue}), (std::vector<float>{0.2f, 0.4f, 0.6f}));
    // Because of those two extra records a[i] is matched with b[i + 2 ]: a[1] with b[3], and a[11]
    // with b[13]. The opening record a[0] has no counterpart of its own and was checked through
    // b[1] and b[2].
    for (size_t i = 1; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        Record x = a[i], y = b[i + 2];
        y.seed = x.seed;  // each record of the second recording has a fresh seed
        // Comparing the encoded bytes covers every field that the format stores, including ones
        // not checked by name above.
        std::vector<uint8_t> bx, by;
        ASSERT_TRUE(recordEncode(x, &bx));
        ASSERT_TRUE(recordEncode(y, &by));
        EXPECT_EQ(bx, by);
    }
    EXPECT_EQ(replayListener->received, (std::vector<std::string>{"onReplayNeeded:", "onReplayNeeded:"}));
}

TEST_F(ReplayTest, RecordingHostThatDoesNotAnswerGetsEmptyHostData) {
    init();
    fakeBrushInstall();
    // Here expected is the size of the host data in the began record. An answer longer than the
    // field is cut, so 600 bytes give 512, while a missing method or answer gives 0 and the stroke
    // is still recorded.
    struct Case {
        const char* name;
        bool respondsToRecordNeeded;
        std::vector<uint8_t> answer;
        size_t expected;
    };
    const Case cases[] = {
        {"no onRecordNeeded method", false, {}, 0},
        {"notice without an answer", true, {}, 0},
        {"answer of 600 bytes", true, std::vector<uint8_t>(600, 9), 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::LogCapture log;
        std::vector<uint8_t> stream;
        auto host = core::make<RecordingListener>();
        host->respondTo("onAppendData:", [&](const core::Value& args) {
            const core::Data& d = args[0].dataValue();
            stream.insert(stream.end(), d.begin(), d.end());
        });
        if (c.respondsToRecordNeeded)
            host->respondTo("onRecordNeeded", [&](const core::Value&) {
                // An empty answer means that no call is made at all, which is a different case
                // from answering with an empty array.
                if (!c.answer.empty()) rendererSetRecordingHostData(std::make_shared<core::Data>(c.answer));
            });
        rendererSetRecordingHost(host);
        rendererOnTouchBegan(1, 5, 5);
        rendererOnTouchEnded(2, 6, 6);
        rendererDrawFrame();
        rendererSetRecordingHost(nullptr);
        const auto records = decodeAll(stream);
        // Opening record, finger began, finger ended. The ASSERT protects the access to
        // records[1].
        ASSERT_EQ(typesOf(records), (std::vector<int32_t>{0, 2, 4}));
        EXPECT_EQ(records[1].hostData.size(), c.expected);
    }
    // Host data given outside the notice is ignored.
    core::LogCapture log;
    // No recording host is set and no notice is running at this point, so the three bytes have no
    // record to go to and only the log message remains.
    rendererSetRecordingHostData(std::make_shared<core::Data>(3, uint8_t(1)));
    EXPECT_TRUE(log.contains("outside \"onRecordNeeded\""));
}

TEST_F(ReplayTest, RecordsThatDoNotFitAreLeftOutAndTheCallStillRuns) {
    init();
    Recorder rec;
    rendererSetRecordingHost(rec.host);
    std::vector<RequestKind> kinds;
    // Notes the requests of this kind that get handled, so the test can tell that the load still
    // happened although its record was dropped.
    recordRequestKinds(&kinds, {RequestKind::LoadPreset});
    core::LogCapture log;
    // A path of 600 characters is more than the record's path field takes. The record is left out
    // whole rather than written with a shortened path, which would replay as a different preset.
    rendererLoadPreset(std::make_shared<const std::string>(std::string(600, 'p')), nullptr);
    rendererDrawFrame();
    rendererSetRecordingHost(nullptr);
    // Only the opening record is in the stream, so nothing of the rejected record was appended,
    // not even a part that would upset later decoding.
    EXPECT_EQ(typesOf(decodeAll(rec.stream)), (std::vector<int32_t>{0}));
    EXPECT_TRUE(log.contains("not written"));
    EXPECT_EQ(kinds, (std::vector<RequestKind>{RequestKind::LoadPreset}));
}

TEST_F(ReplayTest, PointMappingForReferenceSizeOffsetViewFrameAndOrientations) {
    init(kWidth, kHeight, 2);
    RendererState& s = rendererState();
    float px = 0, py = 0;
    // The reference size defaults to the target size.
    rendererSetReplayTargetSize(1536, 2048);
    // With reference and target equal the size factor is 1, and only the view scale of 2 is left:
    // (100, 200) gives (200, 400).
    replayMapPoint(100, 200, &px, &py);
    EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{200, 400}));
    // Sizes of 0 or below are ignored.
    for (const auto& bad : {std::pair<float, float>{0, 1024}, {768, -1}, {-768, -1024}}) {
        Record r = make(kRecordPresetColorSize);
        r.referenceWidth = bad.first;
        r.referenceHeight = bad.second;
        rendererReplayRecord(arrayOf({r}), nullptr);
        replayMapPoint(100, 200, &px, &py);
        EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{200, 400}));
    }
    Record ref = make(kRecordPresetColorSize);
    ref.referenceWidth = 768;
    ref.referenceHeight = 1024;
    rendererReplayRecord(arrayOf({ref}), nullptr);
    EXPECT_EQ((std::vector<float>{s.replay.referenceWidth, s.replay.referenceHeight}), (std::vector<float>{768, 1024}));
    replayMapPoint(100, 200, &px, &py);
    EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{400, 800})) << "canvas (200, 400) at scale 2";
    // The offset is added in canvas points after the size factor and before the view scale: (200 +
    // 5, 400 - 7) * 2 = (410, 786).
    rendererSetReplayOffset(5, -7);
    replayMapPoint(100, 200, &px, &py);
    EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{410, 786}));

    // Orientations about the view centre, at scale 1 on a 64 x 48 view.
    rendererSetViewSize(kWidth, kHeight, 1, 1);
    rendererSetReplayTargetSize(kWidth, kHeight);
    // Reference and target are made equal and the offset cleared, so that the cases below show the
    // effect of the orientation alone.
    s.replay.referenceWidth = kWidth;
    s.replay.referenceHeight = kHeight;
    rendererSetReplayOffset(0, 0);
    struct Case {
        int orientation;
        float x, y, px, py;
    };
    // Worked from the centre (32, 24): (10, 20) lies at (-22, -4). Orientation 1 turns (dx, dy)
    // into (dy, -dx), giving (-4, 22) and so (28, 46). Orientation 2 negates both, giving (54,
    // 28). Orientation 3 gives (-dy, dx) = (4, -22), so (36, 2). The centre itself never moves,
    // and values outside 0 to 3 act like 0.
    const Case cases[] = {
        {0, 10, 20, 10, 20}, {1, 10, 20, 28, 46}, {2, 10, 20, 54, 28}, {3, 10, 20, 36, 2},
        {2, 0, 0, 64, 48},   {1, 32, 24, 32, 24}, {3, 32, 24, 32, 24}, {7, 10, 20, 10, 20},
        {-1, 10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        rendererSetReplayOrientation(c.orientation);
        replayMapPoint(c.x, c.y, &px, &py);
        EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{c.px, c.py}));
    }
    // Orientations 1 and 3 are inverse quarter turns: a point turned by 1 and its image
    // turned by 3 comes back (the view is square for this).
    rendererSetViewSize(48, 48, 1, 1);
    rendererSetReplayOrientation(1);
    // About the centre (24, 24) the point goes to (20, 38), and orientation 3 below takes that
    // back to (10, 20).
    replayMapPoint(10, 20, &px, &py);
    rendererSetReplayOrientation(3);
    float bx = 0, by = 0;
    replayMapPoint(px, py, &bx, &by);
    EXPECT_EQ((std::vector<float>{bx, by}), (std::vector<float>{10, 20}));

    // A zoomed and panned canvas: canvas points go through the view frame.
    rendererSetViewSize(kWidth, kHeight, 1, 1);
    rendererSetReplayOrientation(0);
    rendererSetViewFrame(10, 20, 2 * kWidth, 2 * kHeight);
    // The frame is twice the view size and starts at (10, 20), so x is 10 * 2 + 10 = 30 and y is
    // 20 * 2 + 20 = 60.
    replayMapPoint(10, 20, &px, &py);
    EXPECT_EQ((std::vector<float>{px, py}), (std::vector<float>{30, 60}));

    // The input calls receive the mapped point (and divide by the scale again).
    rendererSetViewFrame(0, 0, kWidth, kHeight);
    rendererSetReplayOrientation(2);
    // The half turn on the 64 x 48 view gives (64 - 10, 48 - 20) = (54, 28). The view frame was
    // put back to the plain view first, as it would shift the result.
    rendererReplayRecord(arrayOf({make(kRecordTap, 10, 20)}), nullptr);
    EXPECT_EQ((std::vector<float>{s.input.tapCanvasX, s.input.tapCanvasY}), (std::vector<float>{54, 28}));
}

TEST_F(ReplayTest, MovesPlayInRunsOfFourAndOtherRecordsOnePerPass) {
    init();
    fakeBrushInstall();
    EXPECT_TRUE(rendererReplayShouldYield()) << "nothing replayed yet";
    std::vector<Record> records = {make(kRecordFingerBegan, 1, 1, 1)};
    // Six moves are more than one run of four, so the run has to be split and the rest carried
    // into the next batch.
    for (int i = 0; i < 6; ++i) records.push_back(make(kRecordFingerMoved, 2 + float(i), 1, 2 + uint64_t(i)));
    records.push_back(make(kRecordTap, 5, 5));
    records.push_back(make(kRecordColor));
    records.push_back(make(kRecordFingerMoved, 20, 1, 30));
    records.push_back(make(kRecordFingerEnded, 21, 1, 31));
    const HostByteArray buffer = arrayOf(records);
    // A batch ends after a record that is not a move, or after four moves. That gives the began
    // alone, four moves, the two left over with the tap, the colour alone, and the last move with
    // the ended record: 1 + 4 + 3 + 1 + 2 = 11 records.
    EXPECT_EQ(playAll(buffer), (std::vector<int>{1, 4, 3, 1, 2}));
    EXPECT_TRUE(buffer->empty());

    // The same rule seen one record at a time: a lone move asks for more, and any other record
    // hands control back. Stylus moves count as moves too.
    rendererReplayRecord(arrayOf({make(kRecordFingerMoved, 1, 1, 99)}), nullptr);
    EXPECT_FALSE(rendererReplayShouldYield());
    rendererReplayRecord(arrayOf({make(kRecordTap, 1, 1)}), nullptr);
    EXPECT_TRUE(rendererReplayShouldYield());
    rendererReplayRecord(arrayOf({make(kRecordStylusMoved, 1, 1, 100)}), nullptr);
    EXPECT_FALSE(rendererReplayShouldYield());
    rendererReplayRecord(arrayOf({make(kRecordStylusEnded, 1, 1, 101)}), nullptr);
    EXPECT_TRUE(rendererReplayShouldYield());
}

TEST_F(ReplayTest, EachRecordSeedsTheRandomNumbers) {
    init();
    // The random numbers are read right after the replay and before the frame, so numbers used up
    // while drawing cannot shift the sequence. The frame then handles what the record queued
    // before the next one is replayed.
    auto randomsAfter = [](const Record& r) {
        rendererReplayRecord(arrayOf({r}), nullptr);
        std::vector<int> v;
        for (int i = 0; i < 4; ++i) v.push_back(std::rand());
        rendererDrawFrame();
        return v;
    };
    for (int32_t type : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(type);
        Record r = make(type, 3, 4, 10 + uint64_t(type), 4242);
        r.presetPath = "p.xml";
        const auto once = randomsAfter(r);
        // Moves the generator elsewhere in between, so equal numbers can only come from the seed
        // in the record.
        std::srand(7);
        EXPECT_EQ(randomsAfter(r), once);
        r.seed = 4243;
        EXPECT_NE(randomsAfter(r), once);
    }
    // A record of an unknown type seeds too, and is skipped whole.
    std::vector<uint8_t> unknown(16, 0);
    // Builds the record by hand, low byte first: the length 16 at offset 0, the seed at 4 and the
    // type at 8. The seed bytes give 0x92 + 0x10 * 256 = 146 + 4096 = 4242, and type 12 is one
    // past the highest used above.
    unknown[0] = 16;
    unknown[4] = 0x92;  // seed 4242
    unknown[5] = 0x10;
    unknown[8] = 12;
    EXPECT_EQ(rendererReplayRecord(arrayOf(unknown), nullptr), 16);
    const int first = std::rand();
    // Seeding directly must give the same first number, which shows that the record's seed reaches
    // std::srand unchanged.
    std::srand(4242);
    EXPECT_EQ(std::rand(), first);
}

TEST_F(ReplayTest, TheSameStrokeReplayedTwiceGivesTheSamePixels) {
    init();
    BrushObject* object = brushCreate();
    ASSERT_NE(object, nullptr);
    Brush* b = brushCast(object);
    b->brushWidth = 6;
    // The jitters make the pixels depend on random numbers. Without them the last check, that
    // other seeds give another picture, could not hold.
    b->positionJitter = 1.5f;
    b->sizeJitter = 0.5f;
    b->opacityJitter = 0.5f;
    b->color[3] = 0.6f;
    brushSetBrushName(b, "brushDab:1");
    object->ops->setShader(object, "coloredPremultipliedAlphaOnlyShader");
    ASSERT_NE(b->shader, nullptr);
    // The free function goes along with the object, and the test does not free the brush itself.
    rendererSetBrush(object, brushFree, BrushKind::Brush);
    rendererSetCurrentLayerIndex(1);
    rendererDrawFrame();

    std::vector<Record> stroke = {make(kRecordFingerBegan, 8, 10, 1000, 11)};
    // Each record gets its own seed, 11 for the began and 12 to 23 for the moves, 16 time units
    // apart. The last move is at (56, 34), just before the ended point (58, 36).
    for (int i = 1; i <= 12; ++i) stroke.push_back(make(kRecordFingerMoved, 8 + 4 * float(i), 10 + 2 * float(i), 1000 + 16 * uint64_t(i), 11 + i));
    stroke.push_back(make(kRecordFingerEnded, 58, 36, 1300, 30));
    // make does not fill these three, and the stroke needs values other than its defaults to be
    // judged at full width, alpha and opacity.
    for (Record& r : stroke) r.width = r.brushAlpha = r.opacity = 1;
    // The paint goes into the draw target, whichever layer that is (no stroke layer handlers
    // are installed here): all three are cleared and read.
    auto paint = [&](const std::vector<Record>& records) {
        const std::vector<RenderLayer*> layers = {layerAt(0), layerAt(1), strokeLayerGet()};
        for (RenderLayer* l : layers) fillLayer(l, 0, 0, 0, 0);
        // A new buffer is built for each painting because the replay empties the one it is given.
        playAll(arrayOf(records));
        rendererDrawFrame();
        std::vector<uint8_t> pixels;
        for (RenderLayer* l : layers) {
            const auto p = layerPixels(l);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
        return pixels;
    };
    const auto first = paint(stroke);
    size_t painted = 0;
    // Counts the pixels with a non-zero alpha, the fourth byte of each. Without the minimum of 50,
    // two empty pictures would pass as equal below.
    for (size_t i = 3; i < first.size(); i += 4) painted += first[i] != 0;
    ASSERT_GT(painted, 50u) << "the stroke paints";
    // Disturbs the generator between the two paintings, so the match has to come from the seeds in
    // the records.
    std::srand(1);
    EXPECT_EQ(paint(stroke), first);
    for (Record& r : stroke) r.seed += 1000;
    EXPECT_NE(paint(stroke), first) << "the jitters follow the seeds";
}

TEST_F(ReplayTest, ReplayNeededGetsACopyAndMayChangeTheBuffer) {
    init();
    fakeBrushInstall();
    Record began = make(kRecordFingerBegan, 10, 10, 5);
    began.hostData = {'h', 'i'};
    const HostByteArray buffer = arrayOf({began, make(kRecordFingerEnded, 12, 12, 6)});
    // The expected return value is worked out now, because the callback empties the buffer before
    // the call returns.
    const size_t length = bytesOf(began).size();
    auto listener = core::make<RecordingListener>();
    std::vector<uint8_t> received;
    listener->respondTo("onReplayNeeded:", [&](const core::Value& args) {
        const core::Data& d = args[0].dataValue();
        received.assign(d.begin(), d.end());
        // The listener owns the buffer: it empties it and calls the engine back.
        buffer->clear();
        // Asks for the storage to be released as well as the size. The engine therefore must not
        // read the record from this buffer after the callback; it has to work on its own copy.
        buffer->shrink_to_fit();
        // Calls the engine from within its own callback, once to change state and once to read it,
        // so the replay must allow being entered again at this point.
        rendererSetColor(0.5f, 0.5f, 0.5f);
        (void)rendererGetLayerCount();
    });
    EXPECT_EQ(rendererReplayRecord(buffer, listener), int(length));
    EXPECT_EQ(received, began.hostData);
    EXPECT_TRUE(rendererState().input.curveOpen) << "the began call ran after the callback";
    EXPECT_EQ(rendererState().colors.colorR, 0.5f);

    // A listener without the method: logged, and the record is still replayed.
    rendererOnTouchEnded(7, 1, 1);
    rendererDrawFrame();
    core::LogCapture log;
    auto silent = core::make<RecordingListener>();
    // A new array is needed here, as the callback emptied the first one.
    EXPECT_EQ(rendererReplayRecord(arrayOf({began}), silent), int(length));
    EXPECT_TRUE(log.contains("onReplayNeeded"));
    EXPECT_TRUE(rendererState().input.curveOpen);
    // No host data: no callback.
    rendererOnTouchEnded(8, 1, 1);
    rendererDrawFrame();
    // Emptied beforehand, so that any bytes found afterwards would have to come from a new
    // callback.
    received.clear();
    began.hostData.clear();
    rendererReplayRecord(arrayOf({began}), listener);
    EXPECT_TRUE(received.empty());
}

TEST_F(ReplayTest, FillAndEraseRecordsQueueTheirRequests) {
    init(kWidth, kHeight, 2);
    // The handler below captures nothing and reaches the local vector through this static pointer
    // instead.
    static std::vector<std::unique_ptr<EngineRequest>>* gTaken;
    std::vector<std::unique_ptr<EngineRequest>> taken;
    gTaken = &taken;
    // Takes the request out of the event, so that it outlives the frame and its fields can be read
    // afterwards. As these handlers replace the real ones, no layer is filled or erased in this
    // test.
    auto take = [](RenderEvent& e) { gTaken->push_back(std::move(e.data)); };
    requestHandlerReplaceForTest(RequestKind::FillLayerWithColorAtPosition, take);
    requestHandlerReplaceForTest(RequestKind::EraseRegionAtPosition, take);
    // All three names are filled in whatever the count is, so the count alone must decide which
    // lists reach the request.
    for (int count : {0, 1, 3}) {
        Record fill = make(kRecordBucketFill, 10, 12);
        fill.layer = 2;
        fill.grainListCount = count;
        fill.grainLists[0] = "a.png";
        fill.grainLists[1] = "b.png:c.png";
        fill.grainLists[2] = "d.png";
        fill.grainFactors[0] = 0.5f;
        fill.grainModes[2] = 2;
        fill.fillOpacity = 0.75f;
        fill.grainPower = 3;
        fill.grainScale = 4;
        rendererReplayRecord(arrayOf({fill}), nullptr);
    }
    Record erase = make(kRecordEraseRegion, 7, 9);
    erase.layer = 3;
    erase.eraseValue = 0.125f;
    // The capture starts after the fill records were replayed, so the fill message expected at the
    // end has to come from the frame that handles the queued requests.
    core::LogCapture log;
    rendererReplayRecord(arrayOf({erase}), nullptr);
    rendererDrawFrame();
    // Requests arrive in the order of the records: the three fills, then the erase at index 3.
    ASSERT_EQ(taken.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto* f = static_cast<const FillLayerRequest*>(taken[size_t(i)].get());
        ASSERT_EQ(f->kind, RequestKind::FillLayerWithColorAtPosition);
        const int count = i == 0 ? 0 : i == 1 ? 1 : 3;
        // Lists past the count must be absent, not merely empty strings.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(f->grainLists[k].has_value(), k < count) << "list " << k;
        if (count == 3) {
            EXPECT_EQ(*f->grainLists[1], "b.png:c.png");
            EXPECT_EQ(f->grainModes[2], 2);
        }
        if (count >= 1) {
            EXPECT_EQ(f->grainFactors[0], 0.5f);
        }
        EXPECT_EQ(f->layer, 2);
        EXPECT_EQ((std::vector<float>{f->x, f->y}), (std::vector<float>{20, 24})) << "view pixels at scale 2";
        EXPECT_EQ((std::vector<float>{f->opacity, f->grainPower, f->grainScale}), (std::vector<float>{0.75f, 3, 4}));
    }
    const auto* e = static_cast<const EraseRegionRequest*>(taken[3].get());
    ASSERT_EQ(e->kind, RequestKind::EraseRegionAtPosition);
    EXPECT_EQ(e->layer, 3);
    // The erase point is scaled like the fill's: (7, 9) * 2 = (14, 18).
    EXPECT_EQ((std::vector<float>{e->x, e->y, e->value}), (std::vector<float>{14, 18, 0.125f}));
    EXPECT_TRUE(log.contains("New event: FillLayerWithColorAtPosition"));
}

TEST_F(ReplayTest, MalformedRecordsEndTheReplayWithoutPlaying) {
    init();
    fakeBrushInstall();
    std::vector<uint8_t> tap = bytesOf(make(kRecordTap, 5, 5));
    std::vector<uint8_t> began = bytesOf(make(kRecordFingerBegan, 5, 5, 1));
    // Works on a copy and writes the value low byte first, so tap and began stay intact for the
    // other cases.
    auto setU32 = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
        return b;
    };
    // Appends a good record behind the bad one. If the replay tried to carry on past the damage,
    // that tap would play and tapPending would give it away.
    auto then = [](std::vector<uint8_t> b, const std::vector<uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* log;
    };
    // The length is at offset 0 and the type at 8, so a length of 11 cannot even cover the three
    // leading fields of 4 bytes each. A null log marks records whose own length is right and where
    // only a count or length inside is out of range; those are consumed as normal records.
    const Case cases[] = {
        {"length 0", then(setU32(tap, 0, 0), tap), "does not fit"},
        {"length 11", then(setU32(tap, 0, 11), tap), "does not fit"},
        {"length beyond the buffer", setU32(tap, 0, 4096), "does not fit"},
        {"length 0xffffffff", then(setU32(tap, 0, 0xffffffffu), tap), "does not fit"},
        {"began shorter than its type", then(setU32(began, 0, 32), tap), "does not fit"},
        {"began cut short", std::vector<uint8_t>(began.begin(), began.begin() + 100), "does not fit"},
        {"seven bytes", std::vector<uint8_t>(7, 1), "too few"},
        {"fill type in a tap's length", setU32(tap, 8, kRecordBucketFill), "does not fit"},
        {"host data length of -1 in a valid record", setU32(began, 48, 0xffffffffu), nullptr},
        {"host data length of 1e6", setU32(began, 48, 1000000), nullptr},
        {"grain count 9", [] {
             // Writes the count 9 at offset 36, although a record holds three lists. The names
             // fill the 1536 bytes from 40 to 1576 without a terminator, so reading them has to
             // stop at the end of the field and not at a zero.
             Record f = make(kRecordBucketFill);
             std::vector<uint8_t> b = bytesOf(f);
             for (int i = 0; i < 4; ++i) b[36 + size_t(i)] = uint8_t(9u >> (8 * i));
             std::fill(b.begin() + 40, b.begin() + 1576, uint8_t('n'));  // names without zeros
             return b;
         }(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::LogCapture log;
        const HostByteArray buffer = arrayOf(c.bytes);
        const auto before = *buffer;
        const int n = rendererReplayRecord(buffer, nullptr);
        // rendererReplayRecord only reports how many bytes it used and leaves removing them to its
        // caller, unlike replayPlayBatch.
        EXPECT_EQ(*buffer, before) << "the array is not changed";
        if (c.log) {
            // Reporting the whole size, including the good tap behind the damage, makes a caller
            // that drops this many bytes end up with an empty buffer instead of retrying the same
            // record.
            EXPECT_EQ(n, int(c.bytes.size())) << "the rest is consumed";
            EXPECT_TRUE(log.contains(c.log));
            EXPECT_TRUE(rendererReplayShouldYield());
            EXPECT_FALSE(rendererState().input.curveOpen) << "nothing played";
            EXPECT_FALSE(rendererState().input.tapPending);
            const HostByteArray again = arrayOf(c.bytes);
            // The same bytes through the batch call, on an array of its own since this one is
            // emptied. A single batch must finish it, or playAll would keep going.
            EXPECT_EQ(replayPlayBatch(again, nullptr), 1);
            EXPECT_TRUE(again->empty()) << "the replay ends";
        } else {
            // The size comes from the record's type, whose low byte at offset 8 is enough for
            // types up to 11.
            EXPECT_EQ(n, int(recordTypeSize(c.bytes[8])));
        }
        // Ends a stroke that a playable began record may have opened, so the next case starts with
        // no open curve.
        rendererOnTouchEnded(99, 1, 1);
        rendererDrawFrame();
    }
    EXPECT_EQ(rendererReplayRecord(nullptr, nullptr), 0);
    EXPECT_EQ(rendererReplayRecord(std::make_shared<core::Data>(), nullptr), 0);
}

}  // namespace

namespace {

TEST_F(ReplayTest, ReplayedFillAndEraseChangeTheLayer) {
    init();
    RenderLayer* layer = layerAt(1);
    ASSERT_NE(layer, nullptr);
    // Left half red, right half blue.
    fillLayer(layer, 0, 0, 1, 1);
    renderLayerBind(layer);
    // glClear honours the scissor box, so only the left 32 columns turn red. The test is switched
    // off again so that later clears reach the whole layer.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, kWidth / 2, kHeight);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Reads the layer back on each call, so it shows the present state. The bytes become ints,
    // which a failed comparison prints as numbers.
    auto pixelAt = [&](int x, int y) {
        const auto p = layerPixels(layer);
        const size_t i = (size_t(y) * kWidth + size_t(x)) * 4;
        return std::vector<int>{p[i], p[i + 1], p[i + 2], p[i + 3]};
    };
    Record erase = make(kRecordEraseRegion, 10, 10);
    erase.layer = 1;
    rendererReplayRecord(arrayOf({erase}), nullptr);
    rendererDrawFrame();
    EXPECT_EQ(pixelAt(10, 10), (std::vector<int>{0, 0, 0, 0})) << "the red region is erased";
    // Far from the erase point but in the same red half, which shows that the whole connected area
    // goes and not just a spot around (10, 10).
    EXPECT_EQ(pixelAt(5, 40), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(50, 10), (std::vector<int>{0, 0, 255, 255})) << "the blue region stays";

    // The fill of the now transparent region with the recorded colour.
    Record color = make(kRecordColor);
    color.green = 1;
    Record fill = make(kRecordBucketFill, 10, 10);
    fill.layer = 1;
    fill.fillOpacity = 1;
    // The fill uses the current colour, so the colour record has to be replayed before it.
    rendererReplayRecord(arrayOf({color}), nullptr);
    rendererReplayRecord(arrayOf({fill}), nullptr);
    rendererDrawFrame();
    EXPECT_EQ(pixelAt(10, 10), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixelAt(50, 10), (std::vector<int>{0, 0, 255, 255}));
}

TEST_F(ReplayTest, RecordsOfInfiniteOrNaNValuesAreDroppedNotConverted) {
    init();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    RendererState& s = rendererState();
    // The list is a flat run of floats, so this checks every stored value without regard to what
    // it belongs to.
    auto allFinite = [](const PointList& points) {
        for (float v : points)
            if (!std::isfinite(v)) return false;
        return true;
    };
    // A stroke cannot begin at a point that is no number, or absurdly far away.
    for (float x : {nan, inf, -inf, 1e30f}) {
        SCOPED_TRACE(x);
        rendererReplayRecord(arrayOf({make(kRecordFingerBegan, x, 5, 10)}), nullptr);
        EXPECT_FALSE(s.input.curveOpen);
        rendererReplayRecord(arrayOf({make(kRecordTap, 5, x)}), nullptr);
        EXPECT_EQ(s.input.tapPending, 0);
    }
    // Moves that are no number are left out; the stroke still ends, at its last good point.
    Record stylus = make(kRecordStylusBegan, 10, 10, 20);
    // The began point itself is good, so only the pressure and one extra stylus value are bad
    // here. Neither may reach the input state as it is.
    stylus.pressure = nan;
    stylus.stylusValues[1] = inf;
    // One move has a bad x, one a bad y, and only (16, 16) is usable. The ended record has no
    // usable point at all, yet it must still close the curve.
    playAll(arrayOf({stylus, make(kRecordStylusMoved, nan, 12, 21), make(kRecordStylusMoved, 14, inf, 22),
                     make(kRecordStylusMoved, 16, 16, 23), make(kRecordStylusEnded, nan, nan, 24)}));
    EXPECT_FALSE(s.input.curveOpen);
    EXPECT_TRUE(allFinite(s.input.curve));
    EXPECT_FALSE(std::isnan(s.input.pressure));
    EXPECT_FALSE(std::isinf(s.input.stylusValues[1]));
    // A reference size so small that every mapped point becomes infinite.
    Record reference = make(kRecordPresetColorSize);
    // This is above 0, so it is not ignored like the sizes in the mapping test. A width of 64
    // divided by it is about 6.4e41, past the largest float of about 3.4e38, so the result is
    // infinite.
    reference.referenceWidth = 1e-40f;
    reference.referenceHeight = 1e-40f;
    rendererReplayRecord(arrayOf({reference}), nullptr);
    rendererReplayRecord(arrayOf({make(kRecordFingerBegan, 10, 10, 30)}), nullptr);
    EXPECT_FALSE(s.input.curveOpen);
    // Restores the mapping, so the tiny reference size has no part in the fills that follow.
    rendererSetReplayTargetSize(kWidth, kHeight);
    s.replay.referenceWidth = s.replay.referenceHeight = 0;

    // A fill whose seed, grain modes and grain scale are no numbers: clamped, and it still runs.
    Record fill = make(kRecordBucketFill, nan, inf);
    fill.layer = 1;
    fill.fillOpacity = 1;
    fill.grainListCount = 1;
    fill.grainLists[0] = "paper.png";
    fill.grainModes[0] = nan;
    fill.grainScale = inf;
    rendererReplayRecord(arrayOf({fill}), nullptr);
    rendererDrawFrame();
    // The second round takes the negative side: minus infinity, and a scale that is finite but
    // huge.
    fill.grainModes[0] = -inf;
    fill.grainScale = -1e38f;
    rendererReplayRecord(arrayOf({fill}), nullptr);
    rendererDrawFrame();
    // The main point is that both fills run through their frames with these values; the layer is
    // only checked to be there still.
    EXPECT_NE(layerAt(1), nullptr);
}

TEST_F(ReplayTest, PresetsOutsideTheResourcesAreNotRead) {
    init();
    Record preset = make(kRecordPreset);
    preset.presetPath = "/etc/passwd";
    rendererReplayRecord(arrayOf({preset}), nullptr);
    rendererDrawFrame();
    // A preset that is taken becomes the last preset path, so the path being absent here shows
    // that the load was refused.
    EXPECT_NE(rendererState().preset.lastPresetPath, "/etc/passwd");
}

// A fill record names its grains: a list naming a picture outside the resources gives no
// grain, though the same picture inside them shows.
TEST_F(ReplayTest, GrainListsOutsideTheResourcesAreNotRead) {
    init();
    const char* inside = "grains/edge-noise.png";
    const AssetData grain = assetRead(inside);
    // Without a real picture here the comparison between the two locations would say nothing.
    ASSERT_GT(grain.length, 0);
    enginetest::TempDir dir;
    const std::string outside = (dir.path() / "edge-noise.png").string();
    // The copy has exactly the same bytes, so a different result can only come from where the file
    // lies, not from what is in it.
    enginetest::writeFile(outside, std::vector<uint8_t>(grain.bytes, grain.bytes + grain.length));
    RenderLayer* layer = layerAt(1);
    ASSERT_NE(layer, nullptr);
    // Clears the layer, then replays a colour and a fill, so each result depends on the list
    // alone. An empty list leaves the grain count at its default and gives the plain fill to
    // compare with.
    auto filled = [&](const std::string& list) {
        fillLayer(layer, 0, 0, 0, 0);
        Record color = make(kRecordColor);
        color.red = 0.8f;
        Record fill = make(kRecordBucketFill, 10, 10);
        fill.layer = 1;
        fill.fillOpacity = 1;
        if (!list.empty()) {
            fill.grainListCount = 1;
            fill.grainLists[0] = list;
            fill.grainFactors[0] = 1;
        }
        rendererReplayRecord(arrayOf({color}), nullptr);
        rendererReplayRecord(arrayOf({fill}), nullptr);
        rendererDrawFrame();
        return layerPixels(layer);
    };
    const std::vector<uint8_t> plain = filled(""), grained = filled(inside), fromOutside = filled(outside);
    // This has to hold first: if the grain made no visible difference, the equality below would
    // pass even for a picture that was used.
    EXPECT_NE(grained, plain) << "the grain shows";
    EXPECT_EQ(fromOutside, plain);
}

}  // namespace
