#pragma once
// The bucket's region: a scanline flood fill on a CPU copy of a layer, turned into a
// coverage mask.
//
// Two regimes follow from the tapped (seed) pixel: on a transparent pixel (alpha byte 0) the
// region spreads over pixels of nearly no alpha (tolerance 0.07), bleeds two pixels into the
// anti-aliased rim at the end of every span and is dilated by one pixel; on a painted pixel
// it spreads over pixels of nearly the same un-premultiplied colour (tolerance 0.05) with
// soft edges, and never over transparent pixels.
//
// Pixels and masks are RGBA bytes with rows bottom first (as layer textures are read).

#include <cstdint>

inline constexpr float kFloodFillColorTolerance = 0.05f;
inline constexpr float kFloodFillAlphaTolerance = 0.07f;

// Un-premultiplied colour of a pixel, each channel 0..1 (red, green and blue divided by alpha
// when alpha is above 0).
void floodFillUnpremultiply(const uint8_t pixel[4], float out[4]);

// Coverage 0..1 of a pixel (un-premultiplied) against the reference. In the colour regime a
// pixel with alpha 0 is never covered. With t > 0 pixels within t are covered fully and the
// coverage falls linearly to 0 at 1.5 t; with t <= 0 only d <= t is covered.
float floodFillCoverage(const float reference[4], const float pixel[4], int alphaRegime, float tolerance);

// The region grown from (x, y) in pixels of the source, y from the top (clamped into it).
// mask receives width x height x 4 bytes (all four equal to the coverage 0..255), every one
// of them written; it may be the pixels themselves (the mask is written once the region is
// found). Returns 1 for the alpha regime, 0 for the colour regime, -1 when the
// source has no pixels. When bounds is given it receives a rectangle of mask pixels (x, row
// from the bottom, width, height) outside which every mask byte is 0.
// work, when given, is 2 x width x height bytes the fill works in (a buffer of its own
// otherwise); it must not overlap the pixels or the mask.
int floodFillRegion(uint8_t* mask, const uint8_t* pixels, int width, int height, float x, float y,
                    int bounds[4] = nullptr, uint8_t* work = nullptr);

// The alpha regime's dilation by one pixel, inside a rectangle of mask pixels (x, row from the
// bottom, width, height) outside which every mask byte is 0 and stays 0: a pixel becomes 255
// where a pixel of the 3 x 3 box around it has coverage of at least half (128), else 0.
void floodFillDilate(uint8_t* mask, int width, int height, const int within[4]);
