#pragma once
// The engine's recording side: while a recording host is set, every recorded interface call
// first writes its record (recording_format.h) and sends it to the host with "onAppendData"
// "([B)V" (API mutex released around the call). The interface has no call that sets a
// recording host; the recording tool (tools/recordings) and tests set one here.
//
// Recorded calls: rendererLoadPreset (type 1), rendererSetColor (9), rendererTap (8), the
// finger and stylus calls (2 to 7), rendererFillLayerWithColorAtPosition (10) and
// rendererEraseRegionAtPosition (11). Points are written in canvas points (viewToCanvas of
// the view point, i.e. the call's view pixels divided by the scale); each record's seed is a
// fresh rand() value that rand() is then seeded with, so the live call and its replay make
// the same random choices. Began records carry the slider values last set (their recording
// copies) and the stroke blend mode.
//
// Host data of began records: before writing one, the engine sends "onRecordNeeded" "()V" to
// the host. That is a notice: the engine never waits for an answer. A host that wants data
// in the record calls rendererSetRecordingHostData from inside that callback; the first 512
// bytes are kept.
//
// Records that cannot be written (a preset path or grain name list longer than 511 bytes)
// are logged and left out; the call itself still runs.
//
// The recording host is shared between threads under a mutex of its own (preset loads may
// be requested from any thread); the other recorded calls come from the drawing thread.

#include <cstdint>
#include <vector>

#include "engine/host_shim.h"

// Sets the recording host (null stops recording). A new host first receives a type-0 record
// holding the canvas size as reference size, the path of the last loaded preset and the
// brush colour, so that a recording replays at any canvas size.
void rendererSetRecordingHost(const HostObject& host);
bool rendererIsRecording();
// The answer to "onRecordNeeded"; ignored outside that callback.
void rendererSetRecordingHostData(const HostByteArray& data);

// Called by the recorded interface functions before they act (nothing while no host is set).
// Points in view pixels, as the interface functions receive them.
void recordLoadPreset(const HostString& path);
void recordSetColor(float r, float g, float b);
void recordTap(float x, float y);
void recordTouch(int32_t type, uint64_t timestamp, float x, float y, int flag, float pressure,
                 const float values[3]);
void recordFill(int layer, const std::vector<HostString>& grainLists, const std::vector<float>& grainFactors,
                const std::vector<float>& grainModes, float x, float y, float opacity, float grainPower,
                float grainScale);
void recordEraseRegion(int layer, float x, float y, float value);
