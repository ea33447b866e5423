// The recording side: records written by the recorded interface calls and sent to the host.

#include "engine/recording.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "engine/recording_format.h"
#include "engine/renderer_state.h"

namespace {

// Turns engine calls into records and sends them to a recording host. Each record function takes a
// copy of the host under the mutex, returns at once when there is none, fills a Record with a new
// seed and the call's arguments, and hands it to send, which encodes it and passes the bytes to
// the host's callback. Began touches first ask the host for extra data through askHostData. The
// host, the waiting flag and the data received share one mutex, which is not held while a callback
// runs.
const char* const kTag = "DRAWING_RENDERER";

std::mutex& hostMutex() {
    static std::mutex m;
    return m;
}

struct RecordingState {
    HostObject host;
    // The answer to "onRecordNeeded" while that callback runs.
    bool awaitingHostData = false;
    std::vector<uint8_t> hostData;
};

RecordingState& recording() {
    static RecordingState r;
    return r;
}

// Returns a copy, so the caller can use the host after the lock is gone, even if another thread
// replaces it meanwhile.
HostObject currentHost() {
    std::lock_guard<std::mutex> lock(hostMutex());
    return recording().host;
}

// A fresh rand() value, which rand() is then seeded with: the recorded call and its replay
// draw the same numbers.
int32_t freshSeed() {
    const int32_t seed = int32_t(std::rand());
    std::srand(unsigned(seed));
    return seed;
}

void send(const HostObject& host, Record& r) {
    std::vector<uint8_t> bytes;
    // A record that fails to encode is dropped here; the recorded call is not told.
    if (!recordEncode(r, &bytes)) {
        engineLog(0, kTag, "Recording: a record of type %d does not fit its fields: not written.\n", int(r.type));
        return;
    }
    rendererSendCallback(host, hostcb::onAppendData, {hostNewByteArray(nullptr, bytes.data(), bytes.size())});
}

// The scale is divided out before viewToCanvas; a scale of 0 counts as 1 to keep the division
// finite. At scale 2 a view x of 300 enters viewToCanvas as 150.
void canvasPoint(float x, float y, float* cx, float* cy) {
    const RendererState& s = rendererState();
    const float sx = s.geometry.scaleX != 0 ? s.geometry.scaleX : 1, sy = s.geometry.scaleY != 0 ? s.geometry.scaleY : 1;
    viewToCanvas(x / sx, y / sy, cx, cy);
}

// Asks the host for the host data of a began record; whatever it gives inside the callback
// (at most 512 bytes) goes into the record.
std::vector<uint8_t> askHostData(const HostObject& host) {
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        recording().awaitingHostData = true;
        recording().hostData.clear();
    }
    // Sent with no lock held: the host answers by calling rendererSetRecordingHostData, which
    // locks the same non-recursive mutex and would deadlock otherwise.
    rendererSendCallback(host, hostcb::onRecordNeeded, {});
    std::lock_guard<std::mutex> lock(hostMutex());
    recording().awaitingHostData = false;
    return std::move(recording().hostData);
}

}  // namespace

void rendererSetRecordingHost(const HostObject& host) {
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        recording().host = host;
    }
    if (!host) return;
    const RendererState& s = rendererState();
    Record r;
    r.type = kRecordPresetColorSize;
    r.seed = freshSeed();
    r.referenceWidth = s.geometry.canvasWidth;
    r.referenceHeight = s.geometry.canvasHeight;
    r.presetPath = s.preset.lastPresetPath;
    r.red = s.colors.colorR;
    r.green = s.colors.colorG;
    r.blue = s.colors.colorB;
    send(host, r);
}

bool rendererIsRecording() { return currentHost() != nullptr; }

void rendererSetRecordingHostData(const HostByteArray& data) {
    std::lock_guard<std::mutex> lock(hostMutex());
    RecordingState& rs = recording();
    if (!rs.awaitingHostData) {
        engineLog(0, kTag, "SetRecordingHostData outside \"onRecordNeeded\": ignored.\n");
        return;
    }
    rs.hostData.clear();
    // Longer data is cut: of 600 bytes the first 512 are kept. A second answer in the same
    // callback replaces the first.
    if (data) rs.hostData.assign(data->begin(), data->begin() + std::min(data->size(), kRecordHostDataSize));
}

void recordLoadPreset(const HostString& path) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = kRecordPreset;
    r.seed = freshSeed();
    r.presetPath = path ? *path : std::string();
    send(host, r);
}

void recordSetColor(float red, float green, float blue) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = kRecordColor;
    r.seed = freshSeed();
    r.red = red;
    r.green = green;
    r.blue = blue;
    send(host, r);
}

void recordTap(float x, float y) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = kRecordTap;
    r.seed = freshSeed();
    canvasPoint(x, y, &r.x, &r.y);
    send(host, r);
}

void recordTouch(int32_t type, uint64_t timestamp, float x, float y, int flag, float pressure, const float values[3]) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = type;
    // Only the two began types carry host data and sliders, so moves and ends do not trigger a
    // host callback for data.
    if (type == kRecordFingerBegan || type == kRecordStylusBegan) {
        const RendererState& s = rendererState();
        r.hostData = askHostData(host);
        r.width = s.sliders.recordedWidth;
        r.brushAlpha = s.sliders.recordedBrushAlpha;
        r.opacity = s.sliders.recordedOpacity;
        r.blendMode = s.strokeTarget.strokeBlendMode;
    }
    // Drawn after askHostData has returned, so random numbers used inside that callback cannot
    // shift the sequence that the touch itself starts from.
    r.seed = freshSeed();
    r.timestamp = timestamp;
    canvasPoint(x, y, &r.x, &r.y);
    r.stylusFlag = uint8_t(flag);
    r.pressure = pressure;
    for (int i = 0; i < 3; ++i) r.stylusValues[i] = values ? values[i] : 0;
    send(host, r);
}

void recordFill(int layer, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors,
                const std::vector<float>& grainModes, float x, float y, float opacity, float grainPower,
                float grainScale) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = kRecordBucketFill;
    r.seed = freshSeed();
    r.layer = layer;
    canvasPoint(x, y, &r.x, &r.y);
    r.fillOpacity = opacity;
    r.grainPower = grainPower;
    r.grainScale = grainScale;
    // Stops at the first null list or after three, so the kept lists are contiguous: for A, null,
    // C only A is written, with a count of 1. Missing factors and modes become 0.
    for (size_t i = 0; i < size_t(kRecordGrainListCount) && i < grainLists.size() && grainLists[i]; ++i) {
        r.grainLists[i] = *grainLists[i];
        r.grainFactors[i] = i < grainFactors.size() ? grainFactors[i] : 0;
        r.grainModes[i] = i < grainModes.size() ? grainModes[i] : 0;
        r.grainListCount = int32_t(i + 1);
    }
    send(host, r);
}

void recordEraseRegion(int layer, float x, float y, float value) {
    const HostObject host = currentHost();
    if (!host) return;
    Record r;
    r.type = kRecordEraseRegion;
    r.seed = freshSeed();
    r.layer = layer;
    canvasPoint(x, y, &r.x, &r.y);
    r.eraseValue = value;
    send(host, r);
}
