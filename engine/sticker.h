#pragma once
// The sticker: the painted content of a layer lifted into one floating image that one
// finger moves (or rotates and scales by its corner handle), drawn over the canvas until it
// is dropped back into the layer it came from. At most one; coordinates in view points,
// y down. Drawing thread, API mutex held.

#include <cstddef>
#include <cstdint>

struct RenderEvent;

// Handlers of "CreateStickerFromLayer" and of the drop request (the event queue's table).
void handleCreateStickerFromLayer(RenderEvent& event);
void handleDropSticker(RenderEvent& event);

bool stickerExists();
// RGBA pixels, top row first. Crops to the painted box; nothing when that box is smaller
// than 2 x 2 pixels. Returns false when no sticker was made.
bool stickerCreateFromPixels(const uint8_t* pixels, size_t byteSize, int width, int height);
void stickerRelease();
// Draws into the bound framebuffer over a window in view points (x, y, w, h).
void stickerDraw(bool align, float windowX, float windowY, float windowW, float windowH);
bool stickerHitTest(float x, float y);
void stickerGestureBegin(float x, float y);
void stickerGestureContinue(float x, float y);
// Drops the sticker into the layer it was lifted from. An untouched sticker whose lift is
// still the newest undo step takes that step back (the layer is restored exactly and the
// step leaves the history); otherwise it is drawn. Returns true when the lift was taken back.
bool stickerCommit(bool snapshotFirst);
// Drops a floating sticker into its layer (no snapshot first) and frees it; returns true when
// that took an untouched sticker's lift back, which is an undo. Nothing without a sticker.
bool stickerCommitAndRelease();
// Draws a floating sticker over the whole view (the frame's compositing).
void stickerDrawOverView();
// The floating sticker's centre in view points; false without one.
bool stickerPosition(float* x, float* y);
// Moves a floating sticker's centre and multiplies its scale (the view frame changed).
void stickerMoveTo(float x, float y, float scaleFactor);

// What tests read of it.
struct StickerInfo {
    bool exists = false, untouched = false, axisAligned = false;
    int width = 0, height = 0;
    float centreX = 0, centreY = 0, angle = 0, scale = 0, opacity = 0;
};
StickerInfo stickerInfo();
