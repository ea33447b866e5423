#pragma once
// The colour vocabulary the interface shares: hexadecimal colour strings ("#" and six
// lower-case digits), the packed value, the order colour lists keep (chromatic colours by
// hue, then greys from light to dark), grey/dark/light tests, luma and chroma, lighter and
// darker variants, blending, and the app's accent colour.
//
// A colour "without components" is a pattern colour: those questions are answered by its
// averageColor (the colour a one-pixel fill with it gives).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/gfx/Color.h"
#include "uikit/Drawable.h"

namespace uikit {

// "#ff8000", "ff8000", "0xff8000" and "#0xff8000" read; surrounding whitespace is allowed;
// anything else (including nothing) gives no colour. Only the low 24 bits of the number
// count, so "#fff" is (0, 15/255, 1), not white.
std::optional<gfx::Color> colorWithHexString(const std::optional<std::string>& text);
// Bits 16-23 red, 8-15 green, 0-7 blue, each / 255; opaque.
gfx::Color colorWithValue(uint64_t value);

// "#rrggbb" of the components * 255 rounded half away from zero; alpha is not stored.
std::string hexString(const gfx::Color& c);
// Blue in bits 0-7, green 8-15, red 16-23, every bit from 24 to 63 set.
uint64_t value(const gfx::Color& c);

// -1, 0 or 1 by the list order above.
int compare(const gfx::Color& a, const gfx::Color& b);
std::function<int(const gfx::Color&, const gfx::Color&)> comparator();

bool isNearGrayscale(const gfx::Color& c);
bool isDark(const gfx::Color& c);
bool isLight(const gfx::Color& c);
double brightness(const gfx::Color& c);

// Each output may be null. False (nothing written) for a colour without components.
bool getHue_chroma_brightness_alpha(const gfx::Color& c, double* hue, double* chroma, double* brightness,
                                    double* alpha);
bool getLuma_blueChroma_redChroma_alpha(const gfx::Color& c, double* luma, double* blueChroma, double* redChroma,
                                        double* alpha);
// The components of the colour resolved for an appearance.
bool getRed_green_blue_alpha_traitCollection(const gfx::Color& c, double* r, double* g, double* b, double* a,
                                             gfx::Appearance appearance);

// Drawable.
gfx::Color averageColor(const gfx::Color& c);
gfx::Color suggestedContrastColor(const gfx::Color& c);
gfx::Color highlightedDrawable(const gfx::Color& c);
gfx::ImageRef image(const gfx::Color& c);

gfx::Color colorByDarkeningWithFactor(const gfx::Color& c, double f);
gfx::Color colorByLighteningWithFactor(const gfx::Color& c, double f);
// Each of red, green, blue and alpha moved from c towards to by v.
gfx::Color gradientToColor_value(const gfx::Color& c, const gfx::Color& to, double v);

// The average colour of the image asset "blueBg", computed once per process.
gfx::Color accentColor();

// The 8-bit premultiplied RGBA bytes of one pixel read back as a colour, alpha removed when it
// is between 1 and 254 (shared with the image utilities).
gfx::Color colorFromPremultipliedPixel(const uint8_t px[4]);

}  // namespace uikit
