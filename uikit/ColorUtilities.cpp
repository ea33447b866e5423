/*
 * Converts colours to and from hexadecimal text, packed numbers and hue or luma components, and
 * builds ordering, tone tests, blends and variants on them. Where a colour has no components, many
 * functions ask averageColor instead, which paints one pixel and reads it back, and fall back to a
 * fixed default if that gives none either. The tone tests feed the ordering, contrast and
 * highlight functions, so changing a threshold changes those too. Drawable's methods at the end
 * pick the colour or the image version of an answer. The accent colour is the one result kept
 * between calls.
 */
#include "uikit/ColorUtilities.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/gfx/Context.h"
#include "uikit/ImageUtilities.h"

namespace uikit {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The platform scanner's unsigned 32-bit hexadecimal reading over the whole text:
// leading whitespace, an optional 0x, at least one digit (saturating), trailing whitespace.
std::optional<uint32_t> scanWholeHex(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    // The prefix is skipped only when a hex digit follows it. For a bare "0x" the 0 is read as a
    // digit, the x stops the loop, and the leftover text makes the whole string fail.
    if (i + 2 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && hexDigit(s[i + 2]) >= 0)
        i += 2;
    size_t digits = 0;
    uint64_t v = 0;
    while (i < s.size() && hexDigit(s[i]) >= 0) {
        v = v * 16 + uint64_t(hexDigit(s[i]));
        // The cap keeps v * 16 + 15 well inside 64 bits however long the text is. Nine digits such
        // as "123456789" end as 0xffffffff, which colorWithHexString turns into white.
        if (v > 0xffffffffull) v = 0xffffffffull;  // saturate, keep consuming digits
        ++i;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i != s.size()) return std::nullopt;
    return uint32_t(v);
}

int byte(double component) {
    // 0.5 gives 127.5 and so 128. Components outside 0 to 1 are clamped, so 1.2 gives 306 and then
    // 255; the result fits two hex digits.
    long v = std::lround(component * 255);  // halves away from zero
    return int(std::clamp(v, 0L, 255L));
}

struct HCB {
    double hue = 0, chroma = 0, brightness = 0;
};

// Hue, chroma and brightness, from the average colour when the colour has none, zeros when
// that fails too.
HCB hcbOf(const gfx::Color& c) {
    HCB v;
    if (getHue_chroma_brightness_alpha(c, &v.hue, &v.chroma, &v.brightness, nullptr)) return v;
    HCB w;
    if (getHue_chroma_brightness_alpha(averageColor(c), &w.hue, &w.chroma, &w.brightness, nullptr)) return w;
    return {};
}

// -1 / 1 when a is before / after b for an ascending criterion; 0 when neither (equal or NaN).
int ascending(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

// Tries the colour itself, then its average, then a default HSBA, so callers need no failure path.
gfx::HSBA hsbOrAverage(const gfx::Color& c) {
    if (auto h = c.hsbaComponents()) return *h;
    if (auto h = averageColor(c).hsbaComponents()) return *h;
    return {};
}

gfx::RGBA rgbaOrAverage(const gfx::Color& c) {
    if (auto v = c.rgbaComponents()) return *v;
    if (auto v = averageColor(c).rgbaComponents()) return *v;
    return {};
}

}  // namespace

std::optional<gfx::Color> colorWithHexString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view s = *text;
    // One # is removed, and only as the very first character: "# ff8000" reads, while " #ff8000"
    // fails at the # in the scanner.
    if (!s.empty() && s[0] == '#') s.remove_prefix(1);
    auto v = scanWholeHex(s);
    if (!v) return std::nullopt;
    return colorWithValue(*v);
}

gfx::Color colorWithValue(uint64_t v) {
    // The masks discard bits above 23. 0xff8000 gives red 255/255, green 128/255 and blue 0.
    return gfx::Color::rgba(double((v >> 16) & 0xff) / 255, double((v >> 8) & 0xff) / 255, double(v & 0xff) / 255, 1);
}

std::string hexString(const gfx::Color& c) {
    auto v = c.rgbaComponents();
    if (!v) {
        gfx::Color avg = averageColor(c);
        // Checked before the call below, so the recursion goes one level deep at most.
        if (!avg.rgbaComponents()) return "#000000";
        return hexString(avg);
    }
    // Exactly "#", six digits and the terminating zero; this relies on byte() staying within 0 to
    // 255.
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(v->r), byte(v->g), byte(v->b));
    return buf;
}

uint64_t value(const gfx::Color& c) {
    auto v = c.rgbaComponents();
    if (!v) {
        gfx::Color avg = averageColor(c);
        v = avg.rgbaComponents();
        if (!v) v = gfx::RGBA{};
    }
    // Red 1, green 0.5, blue 0 packs to 0xffffffffffff8000. colorWithValue ignores the high bits,
    // so it can read the result back.
    return 0xffffffffff000000ull | uint64_t(byte(v->r)) << 16 | uint64_t(byte(v->g)) << 8 | uint64_t(byte(v->b));
}

int compare(const gfx::Color& a, const gfx::Color& b) {
    bool ga = isNearGrayscale(a), gb = isNearGrayscale(b);
    // When only one of the two is near grey, that one goes last and no further criterion is looked
    // at.
    if (ga != gb) return ga ? 1 : -1;
    HCB x = hcbOf(a), y = hcbOf(b);
    int r;
    if (!ga) {
        // Each test assigns r and returns the first non-zero result. Chromatic colours go by
        // rising hue, then brighter first, then stronger chroma first.
        if ((r = ascending(x.hue, y.hue))) return r;
        if ((r = -ascending(x.brightness, y.brightness))) return r;
        if ((r = -ascending(x.chroma, y.chroma))) return r;
        return 0;
    }
    // Greys put brightness first because their hue says little: white against black gives
    // ascending(1, 0) = 1, negated to -1, so white comes first.
    if ((r = -ascending(x.brightness, y.brightness))) return r;
    if ((r = -ascending(x.hue, y.hue))) return r;
    if ((r = ascending(x.chroma, y.chroma))) return r;
    return 0;
}

std::function<int(const gfx::Color&, const gfx::Color&)> comparator() {
    return [](const gfx::Color& a, const gfx::Color& b) { return compare(a, b); };
}

bool getHue_chroma_brightness_alpha(const gfx::Color& c, double* hue, double* chroma, double* bright, double* alpha) {
    auto rgb = c.rgbaComponents();
    if (!rgb) return false;
    gfx::HSBA h = gfx::hsbFromRGB(rgb->r, rgb->g, rgb->b, rgb->a);
    if (hue) *hue = h.h;
    if (bright) *bright = h.b;
    if (alpha) *alpha = h.a;
    // Saturation times the largest component equals largest minus smallest. (0.2, 0.1, 0.1) has
    // saturation 0.5 but chroma only 0.1, so dark tints count as weakly coloured.
    if (chroma) *chroma = h.s * std::max({rgb->r, rgb->g, rgb->b});
    return true;
}

bool getLuma_blueChroma_redChroma_alpha(const gfx::Color& c, double* luma, double* cb, double* cr, double* alpha) {
    auto v = c.rgbaComponents();
    if (!v) return false;
    // The weights add up to 1, so any grey has a luma equal to its components and both chroma
    // values come out as 0, up to rounding.
    double y = 0.299 * v->r + 0.587 * v->g + 0.114 * v->b;
    if (luma) *luma = y;
    if (cb) *cb = 0.492 * (v->b - y);
    if (cr) *cr = 0.877 * (v->r - y);
    if (alpha) *alpha = v->a;
    return true;
}

bool getRed_green_blue_alpha_traitCollection(const gfx::Color& c, double* r, double* g, double* b, double* a,
                                             gfx::Appearance appearance) {
    return c.resolved(appearance).getRed(r, g, b, a);
}

bool isNearGrayscale(const gfx::Color& c) {
    double chroma = 0, bright = 0;
    if (!getHue_chroma_brightness_alpha(c, nullptr, &chroma, &bright, nullptr)) {
        gfx::Color avg = averageColor(c);
        if (!getHue_chroma_brightness_alpha(avg, nullptr, &chroma, &bright, nullptr)) return true;
    }
    // Either condition is enough: a very dark colour counts as grey whatever its hue.
    return bright < 0.12 || chroma < 0.12;
}

double brightness(const gfx::Color& c) { return hsbOrAverage(c).b; }

// Low brightness alone is not enough. Blue (0, 0, 0.14) has chroma 0.14, so it is not near grey
// and therefore not dark.
bool isDark(const gfx::Color& c) { return isNearGrayscale(c) && brightness(c) < 0.15; }
bool isLight(const gfx::Color& c) { return isNearGrayscale(c) && brightness(c) > 0.85; }

gfx::Color colorFromPremultipliedPixel(const uint8_t px[4]) {
    double alpha = px[3] / 255.0;
    double r = px[0] / 255.0, g = px[1] / 255.0, b = px[2] / 255.0;
    // Undoes the premultiplication: red 64 with alpha 128 gives 0.5. Alpha 0 would divide by zero,
    // and alpha 255 needs no change.
    if (px[3] >= 1 && px[3] <= 254) {
        r /= alpha;
        g /= alpha;
        b /= alpha;
    }
    return gfx::Color::rgba(r, g, b, alpha);
}

gfx::Color averageColor(const gfx::Color& c) {
    // Starts as transparent black so that a translucent fill is not mixed with leftover bytes.
    uint8_t px[4] = {0, 0, 0, 0};
    {
        gfx::BitmapContext ctx(px, 1, 1, 4);
        ctx.setFillColor(c);
        ctx.fillRect(gfx::Rect(0, 0, 1, 1));
    }
    return colorFromPremultipliedPixel(px);
}

gfx::Color suggestedContrastColor(const gfx::Color& c) {
    // Pure yellow is bright but not near grey, so it gets white, not black.
    return isLight(c) ? gfx::Color::black() : gfx::Color::white();
}

gfx::Color highlightedDrawable(const gfx::Color& c) {
    return isDark(c) ? colorByLighteningWithFactor(c, 0.5) : colorByDarkeningWithFactor(c, 0.5);
}

gfx::ImageRef image(const gfx::Color& c) { return imageWithColor(c); }

gfx::Color colorByDarkeningWithFactor(const gfx::Color& c, double f) {
    gfx::HSBA h = hsbOrAverage(c);
    // f is the share of brightness kept: 1 changes nothing and 0 gives black, so a smaller f
    // darkens more.
    return gfx::Color::hsba(h.h, h.s, h.b * f, h.a);
}

gfx::Color colorByLighteningWithFactor(const gfx::Color& c, double f) {
    gfx::HSBA h = hsbOrAverage(c);
    // Here f is the share of the remaining distance to full brightness, the opposite sense to
    // darkening: brightness 0.4 with f 0.5 gives 0.7. Saturation stays, so a strong colour does
    // not turn white.
    return gfx::Color::hsba(h.h, h.s, 1 - (1 - h.b) * (1 - f), h.a);
}

gfx::Color gradientToColor_value(const gfx::Color& c, const gfx::Color& to, double v) {
    gfx::RGBA a = rgbaOrAverage(c), b = rgbaOrAverage(to);
    // v = 0 gives c and v = 1 gives to; v is not clamped here.
    return gfx::Color::rgba(a.r * (1 - v) + b.r * v, a.g * (1 - v) + b.g * v, a.b * (1 - v) + b.b * v,
                            a.a * (1 - v) + b.a * v);
}

gfx::Color accentColor() {
    static std::once_flag once;
    static gfx::Color accent;
    // Concurrent first callers wait until the colour is set. If the image is missing, black is
    // kept for the rest of the process.
    std::call_once(once, [] {
        gfx::ImageRef img = imageNamed("blueBg");
        accent = img ? averageColor(img) : gfx::Color::black();
    });
    return accent;
}

// Drawable forwards to the colour and image answers.
gfx::Color Drawable::averageColor() const {
    // The uikit:: qualifier is needed because the member function hides the free functions of the
    // same name.
    return color() ? uikit::averageColor(*color()) : uikit::averageColor(imageValue());
}
gfx::Color Drawable::suggestedContrastColor() const {
    return color() ? uikit::suggestedContrastColor(*color()) : uikit::suggestedContrastColor(imageValue());
}
Drawable Drawable::highlightedDrawable() const {
    if (color()) return Drawable(uikit::highlightedDrawable(*color()));
    return Drawable(uikit::highlightedDrawable(imageValue()));
}
gfx::ImageRef Drawable::image() const { return color() ? uikit::image(*color()) : imageValue(); }
bool Drawable::isDark() const { return color() ? uikit::isDark(*color()) : uikit::isDark(imageValue()); }
bool Drawable::isLight() const { return color() ? uikit::isLight(*color()) : uikit::isLight(imageValue()); }

}  // namespace uikit
