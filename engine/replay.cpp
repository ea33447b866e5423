// Replay: records of a recording become interface calls on the current canvas.

#include "engine/replay.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <cstdlib>
#include <vector>

#include "engine/layer_events.h"
#include "engine/recording.h"
#include "engine/recording_format.h"
#include "engine/renderer.h"
#include "engine/renderer_state.h"
#include "engine/requests.h"

namespace {

// Takes encoded records off the front of a byte array, decodes them one at a time and issues each
// as the setter, touch call or request that a host would make. replayPlayBatch repeats this and
// removes the bytes reported as consumed; replayRecordNow decodes, seeds rand and hands the record
// to play. Points go through replayMapPoint, which depends on the reference size stored by an
// earlier record and on the target size, offset and orientation set beforehand. Preset loads,
// fills and erases are queued, so they run in a later event pass.
const char* const kTag = "DRAWING_RENDERER";

// Byte counts are returned as int, so a larger count is capped at INT_MAX; a wrapped negative
// value would look like no progress to replayPlayBatch.
int clampLength(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : int(n); }

HostString textToHost(const std::string& text) { return hostNewString(nullptr, text.data(), text.size()); }

// An empty path, a failed string conversion or a path refused by assetNameAllowed only logs, and
// no load is queued. The null listener means that nobody receives "onPresetLoaded" for a replayed
// preset.
void loadPreset(const std::string& path) {
    HostString host = textToHost(path);
    if (path.empty() || !host) {
        engineLog(0, kTag, "Replay: a preset record without a usable path: no preset loaded.\n");
        return;
    }
    if (!assetNameAllowed(path.c_str())) {
        engineLog(0, kTag, "Replay: preset %s lies outside the resources: no preset loaded.\n", path.c_str());
        return;
    }
    rendererLoadPreset(host, nullptr);
}

// Called ahead of the touch-began call, so the stroke starts with the recorded values. The
// listener also gets the record's host data at this point, before the stroke's first touch.
void setSliders(const Record& r, const HostObject& listener) {
    rendererSetBrushWidth(0, r.width);
    rendererSetBrushAlpha(r.brushAlpha);
    rendererSetOpacity(r.opacity);
    rendererSetBlendMode(r.blendMode);
    if (listener && !r.hostData.empty())
        rendererSendCallback(listener, hostcb::onReplayNeeded,
                             {hostNewByteArray(nullptr, r.hostData.data(), r.hostData.size())});
}

void replayFill(const Record& r, float px, float py) {
    std::vector<HostString> lists;
    for (int i = 0; i < r.grainListCount; ++i) {
        // A list naming any file outside the resources by an absolute path gives no grain.
        bool allowed = true;
        // Checks the colon-separated names one by one. For "a:b" (size 3) it tests "a" at 0 to 1,
        // then "b" at 2 to 3, and ends with start at 4. One refused name rejects the whole list.
        for (size_t start = 0; start <= r.grainLists[i].size();) {
            size_t end = r.grainLists[i].find(':', start);
            if (end == std::string::npos) end = r.grainLists[i].size();
            if (!assetNameAllowed(r.grainLists[i].substr(start, end - start).c_str())) allowed = false;
            start = end + 1;
        }
        if (!allowed) engineLog(0, kTag, "Replay: grain list %s lies outside the resources: no grain.\n",
                                r.grainLists[i].c_str());
        // A refused list still takes its place as an empty string, so later lists keep the same
        // index as their factors and modes.
        lists.push_back(textToHost(allowed ? r.grainLists[i] : std::string()));
    }
    // The null marks the end of the lists.
    lists.push_back(nullptr);
    const std::vector<float> factors(r.grainFactors, r.grainFactors + kRecordGrainListCount);
    const std::vector<float> modes(r.grainModes, r.grainModes + kRecordGrainListCount);
    rendererFillLayerWithColorAtPosition(r.layer, lists, factors, modes, px, py, r.fillOpacity, r.grainPower,
                                         r.grainScale);
}

void play(const Record& r, const HostObject& listener) {
    float px = 0, py = 0;
    replayMapPoint(r.x, r.y, &px, &py);
    const float* v = r.stylusValues;
    switch (r.type) {
        case kRecordPresetColorSize: {
            RendererState& s = rendererState();
            // The size is replaced only when both sides are positive; otherwise the previous one
            // stays in force. This record's own point was mapped before the switch, so a new size
            // first affects the next record.
            if (r.referenceWidth > 0 && r.referenceHeight > 0) {
                s.replay.referenceWidth = r.referenceWidth;
                s.replay.referenceHeight = r.referenceHeight;
            } else {
                engineLog(0, kTag, "Replay: reference size %g x %g ignored.\n", double(r.referenceWidth),
                          double(r.referenceHeight));
            }
            loadPreset(r.presetPath);
            rendererSetColor(r.red, r.green, r.blue);
            break;
        }
        case kRecordPreset: loadPreset(r.presetPath); break;
        case kRecordFingerBegan:
            setSliders(r, listener);
            rendererOnTouchBegan(r.timestamp, px, py);
            break;
        case kRecordFingerMoved: rendererOnTouchMoved(r.timestamp, px, py); break;
        case kRecordFingerEnded: rendererOnTouchEnded(r.timestamp, px, py); break;
        case kRecordStylusBegan:
            setSliders(r, listener);
            rendererOnStylusTouchBegan(r.timestamp, r.stylusFlag, px, py, r.pressure, v[0], v[1], v[2]);
            break;
        case kRecordStylusMoved: rendererOnStylusTouchMoved(r.timestamp, px, py, r.pressure, v[0], v[1], v[2]); break;
        case kRecordStylusEnded: rendererOnStylusTouchEnded(r.timestamp, px, py, r.pressure, v[0], v[1], v[2]); break;
        case kRecordTap: rendererTap(px, py); break;
        case kRecordColor: rendererSetColor(r.red, r.green, r.blue); break;
        case kRecordBucketFill: replayFill(r, px, py); break;
        case kRecordEraseRegion: rendererEraseRegionAtPosition(r.layer, px, py, r.eraseValue); break;
        default: break;
    }
}

}  // namespace

// The erase variant runs in the frame's event pass; the value has no use in it.
void handleEraseRegion(RenderEvent& event) {
    const auto* r = static_cast<const EraseRegionRequest*>(event.data.get());
    fillEraseAtPosition(r->layer, r->x, r->y);
}

int replayRecordNow(const HostByteArray& array, const HostObject& listener) {
    if (!array) return 0;
    const HostByteArray retained = array;  // held for the whole call
    // The record is decoded into a copy before anything is called: the listener owns the
    // buffer and may change it from inside "onReplayNeeded".
    const uint8_t* bytes = retained->data();
    const size_t available = retained->size();
    if (available == 0) return 0;
    Record record;
    const RecordDecodeResult res = recordDecode(bytes, available, &record);
    RendererState& s = rendererState();
    if (res.status == RecordDecodeStatus::Malformed) {
        if (available < kRecordHeaderSize)
            engineLog(0, kTag, "Replay: %zu bytes are too few for a record: dropped.\n", available);
        else
            engineLog(0, kTag, "Replay: record of type %d with length %u does not fit %zu bytes: the rest is dropped.\n",
                      int(res.type), unsigned(res.length), available);
        // Returning the full length makes the caller discard the remainder, since no next record
        // can be located after a malformed one. The type -1 also makes rendererReplayShouldYield
        // answer true.
        s.replay.lastRecordType = -1;
        return clampLength(available);
    }
    // Seeded before play, so that rand calls made while the record plays start from the recorded
    // seed.
    std::srand(unsigned(res.seed));
    s.replay.lastRecordType = res.type;
    // A record that is neither Ok nor Malformed is not played, but its length is still returned so
    // that the caller steps over it.
    if (res.status == RecordDecodeStatus::Ok) play(record, listener);
    return clampLength(res.consumed);
}

// Scales a recorded point from the reference size to the target size, adds the offset, converts it
// to view pixels and turns it about the view's centre. With reference width 500, target width 1000
// and offset 20, x = 100 becomes canvas x 220.
void replayMapPoint(float x, float y, float* px, float* py) {
    const RendererState& s = rendererState();
    const float tw = s.replay.targetWidth, th = s.replay.targetHeight;
    const float rw = s.replay.referenceWidth > 0 ? s.replay.referenceWidth : tw;
    const float rh = s.replay.referenceHeight > 0 ? s.replay.referenceHeight : th;
    // A missing reference size falls back to the target size, and a target that is not positive
    // gives factor 1, so there is no division by zero.
    const float kx = rw > 0 && tw > 0 ? tw / rw : 1;
    const float ky = rh > 0 && th > 0 ? th / rh : 1;
    float vx = 0, vy = 0;
    canvasToView(x * kx + s.replay.offsetX, y * ky + s.replay.offsetY, &vx, &vy);
    const float qx = vx * s.geometry.scaleX, qy = vy * s.geometry.scaleY;
    const float hw = s.geometry.viewWidth / 2, hh = s.geometry.viewHeight / 2;
    // Cases 1 and 3 are opposite quarter turns, case 2 a half turn. In a 100 x 200 view the point
    // (60, 100) becomes (50, 90), (40, 100) and (50, 110) for 1, 2 and 3.
    switch (s.replay.orientation) {
        case 1:
            *px = hw + (qy - hh);
            *py = hh - (qx - hw);
            break;
        case 2:
            *px = s.geometry.viewWidth - qx;
            *py = s.geometry.viewHeight - qy;
            break;
        case 3:
            *px = hw - (qy - hh);
            *py = hh + (qx - hw);
            break;
        default:
            *px = qx;
            *py = qy;
            break;
    }
}

// Plays up to maxRecords records and returns how many were consumed. The host's array is shortened
// in place, so a later call continues where this one stopped.
int replayPlayBatch(const HostByteArray& buffer, const HostObject& listener, int maxRecords) {
    int played = 0;
    while (played < maxRecords && buffer && !buffer->empty()) {
        const int n = rendererReplayRecord(buffer, listener);
        // Without consumed bytes the buffer would not shrink, and the loop would try the same
        // record again.
        if (n <= 0) break;
        // The listener may have shortened the array during the call, so the count is limited to
        // the bytes that are left.
        buffer->erase(buffer->begin(), buffer->begin() + std::min<ptrdiff_t>(n, ptrdiff_t(buffer->size())));
        ++played;
        if (rendererReplayShouldYield()) break;
    }
    return played;
}

// Replayed erases come through here too, so recordEraseRegion is also called for them.
void rendererEraseRegionAtPosition(int layer, float x, float y, float value) {
    recordEraseRegion(layer, x, y, value);
    auto r = std::make_unique<EraseRegionRequest>();
    r->layer = layer;
    r->x = x;
    r->y = y;
    r->value = value;
    // Pushing to the queue requires the API mutex; the scope does nothing if this thread already
    // holds it.
    ApiLock lock;
    eventQueuePushRequest(std::move(r));
}

void rendererSetReplayOrientation(int orientation) { rendererState().replay.orientation = orientation; }

// Added after scaling, so the offset is in canvas units of the target size and does not grow with
// the scale factor.
void rendererSetReplayOffset(int x, int y) {
    rendererState().replay.offsetX = float(x);
    rendererState().replay.offsetY = float(y);
}

void rendererSetReplayTargetSize(int width, int height) {
    rendererState().replay.targetWidth = float(width);
    rendererState().replay.targetHeight = float(height);
}

// Only after a record of type 3 or 6 may a batch go straight on to the next one.
bool rendererReplayShouldYield() {
    const int t = rendererState().replay.lastRecordType;
    return !(t == 3 || t == 6);
}
