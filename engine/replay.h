#pragma once
// Replay of recorded input (recording_format.h): one record at a time becomes the interface
// calls it recorded, scaled, offset and turned onto the current canvas.
//
// rendererReplayRecord (renderer.h) is replayRecordNow. A
// record is checked before anything of it is used: its length must be at least 12, at most
// the bytes given and at least its type's size. A record that fails is logged and the whole
// rest of the array is reported as consumed, which ends the replay. The record is copied
// before anything is called, so a listener may change or empty its buffer from inside
// "onReplayNeeded".
//
// None of these take the API mutex; the calls they make take it as usual.

#include <cstdint>

#include "engine/host_shim.h"

struct RenderEvent;

// Where replayed points land and what the last record was; part of the renderer's state. The
// replay setters of renderer.h (defined in replay.cpp) write the target and offset
// (rendererInit resets them to the canvas through them), replayRecordNow the rest.
struct ReplayState {
    float offsetX = 0, offsetY = 0;
    float targetWidth = 0, targetHeight = 0;
    float referenceWidth = 0, referenceHeight = 0;  // of the recording canvas; 0 until a record gives it
    int orientation = 0;
    int lastRecordType = -1;
};

// The handler of the fill's erase variant (the event queue's table).
void handleEraseRegion(RenderEvent& event);

// Replays the record at the start of the array and returns the bytes it consumed (0 for a
// null or empty array). The array is not changed.
int replayRecordNow(const HostByteArray& record, const HostObject& listener);

// Maps a recorded point (canvas points of the recording canvas) to view pixels of this
// canvas: scaled by target / reference size, offset, turned to view pixels and rotated by
// the replay orientation (0 to 3; other values leave the point unrotated). A reference size
// that was never given (or is not positive) is the target size.
void replayMapPoint(float x, float y, float* px, float* py);

// What a host does on each replay pass: replays records from the front of buffer, removing
// the bytes each consumed, until maxRecords have played, the buffer is empty or
// rendererReplayShouldYield says the last record was not a move. Returns the records played.
int replayPlayBatch(const HostByteArray& buffer, const HostObject& listener, int maxRecords = 4);

// The erase variant of the bucket fill, reached only from replayed records: queues
// "FillLayerWithColorAtPosition"'s erase variant with the layer, the point (view pixels) and
// the value; writes an erase record when recording.
void rendererEraseRegionAtPosition(int layer, float x, float y, float value);
