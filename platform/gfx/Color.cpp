/*
 * Makes colour values of three kinds and answers questions about them for an appearance. Component
 * queries first go through resolved(), which runs a dynamic colour's provider until a plain or
 * pattern colour comes out, and then read the stored components. The default appearance is one
 * atomic shared by the process. The HSB functions are plain arithmetic, used by the hue getters
 * and by hsba().
 */
#include "platform/gfx/Color.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

namespace gfx {

namespace {
// Relaxed access is enough because the value stands alone: no other data is published through it.
std::atomic<Appearance> gAppearance{Appearance::Light};
}

Appearance currentAppearance() { return gAppearance.load(std::memory_order_relaxed); }
void setCurrentAppearance(Appearance a) { gAppearance.store(a, std::memory_order_relaxed); }

HSBA hsbFromRGB(double r, double g, double b, double a) {
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double delta = mx - mn;
    HSBA out;
    out.b = mx;
    out.a = a;
    // Black has no largest component to divide by, so its saturation is set to 0.
    out.s = mx == 0 ? 0 : delta / mx;
    if (delta == 0) {
        out.h = 0;
    } else {
        double h;
        if (mx == r)
            h = (g - b) / delta;
        else if (mx == g)
            h = 2 + (b - r) / delta;
        else
            h = 4 + (r - g) / delta;
        // The value so far counts sixths of the circle, from -1 to 5. For (1, 0, 0.5) red is
        // largest and h is -0.5, which becomes -0.083 here and 0.917 after the wrap below.
        h /= 6;
        if (h < 0) h += 1;
        // A tiny negative hue plus 1 can round to exactly 1, which is outside the half-open range.
        if (h >= 1) h -= 1;
        out.h = h;
    }
    return out;
}

RGBA rgbFromHSB(double h, double s, double v, double a) {
    h = std::clamp(h, 0.0, 1.0);
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    if (s == 0) return {v, v, v, a};
    double hh = h * 6;
    // Hue 1 is the same red as hue 0, so it joins the first sector.
    if (hh >= 6) hh = 0;
    int i = int(std::floor(hh));
    double f = hh - i;
    // p is the lowest component, q falls and t rises across a sector. With h = 0.25, s = 1 and v =
    // 1, hh is 1.5, the sector is 1, f is 0.5 and q is 0.5, giving (0.5, 1, 0).
    double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
        case 0: return {v, t, p, a};
        case 1: return {q, v, p, a};
        case 2: return {p, v, t, a};
        case 3: return {p, q, v, a};
        case 4: return {t, p, v, a};
        default: return {v, p, q, a};
    }
}

Color Color::rgba(double r, double g, double b, double a) {
    Color c;
    c.rgba_ = {r, g, b, a};
    return c;
}

Color Color::white(double w, double a) { return rgba(w, w, w, a); }

Color Color::hsba(double h, double s, double b, double a) {
    RGBA v = rgbFromHSB(h, s, b, a);
    return rgba(v.r, v.g, v.b, v.a);
}

Color Color::rgba8(int r, int g, int b, int a) { return rgba(r / 255.0, g / 255.0, b / 255.0, a / 255.0); }

Color Color::pattern(ImageRef image) {
    if (!image) return clear();
    Color c;
    c.kind_ = Kind::Pattern;
    c.pattern_ = std::move(image);
    // For a pattern only the alpha counts, as the opacity its tiles are drawn with.
    c.rgba_ = {0, 0, 0, 1};
    return c;
}

Color Color::pattern(ImageRef image, const AffineTransform& matrix) {
    Color c = pattern(std::move(image));
    // A null image has already become clear, a plain colour, which takes no matrix.
    if (c.kind_ == Kind::Pattern) c.patternMatrix_ = matrix;
    return c;
}

Color Color::dynamic(Provider provider) {
    if (!provider) return clear();
    Color c;
    c.kind_ = Kind::Dynamic;
    // Copies of the colour share this one provider object, and equality compares its address.
    c.provider_ = std::make_shared<const Provider>(std::move(provider));
    return c;
}

Color Color::dynamic(const Color& light, const Color& dark) {
    return dynamic([light, dark](Appearance a) { return a == Appearance::Dark ? dark : light; });
}

Color Color::resolved(Appearance a) const {
    if (kind_ != Kind::Dynamic) return *this;
    Color c = (*provider_)(a);
    // A provider that answers with another dynamic colour is resolved again (bounded).
    for (int i = 0; i < 8 && c.kind_ == Kind::Dynamic; ++i) c = (*c.provider_)(a);
    // Providers that keep answering with dynamic colours end as clear after nine calls, so a cycle
    // cannot hang the caller and the result is never dynamic.
    if (c.kind_ == Kind::Dynamic) return clear();
    return c;
}

std::optional<RGBA> Color::rgbaComponents() const {
    Color c = resolved();
    // Patterns stop here, which is what makes the getters built on this return false.
    if (c.kind_ != Kind::RGBA) return std::nullopt;
    return c.rgba_;
}

std::optional<HSBA> Color::hsbaComponents() const {
    auto v = rgbaComponents();
    if (!v) return std::nullopt;
    return hsbFromRGB(v->r, v->g, v->b, v->a);
}

bool Color::getRed(double* r, double* g, double* b, double* a) const {
    auto v = rgbaComponents();
    if (!v) return false;
    if (r) *r = v->r;
    if (g) *g = v->g;
    if (b) *b = v->b;
    if (a) *a = v->a;
    return true;
}

bool Color::getHue(double* h, double* s, double* b, double* a) const {
    auto v = hsbaComponents();
    if (!v) return false;
    if (h) *h = v->h;
    if (s) *s = v->s;
    if (b) *b = v->b;
    if (a) *a = v->a;
    return true;
}

bool Color::getWhite(double* w, double* a) const {
    auto v = rgbaComponents();
    if (!v) return false;
    if (w) *w = (v->r + v->g + v->b) / 3;
    if (a) *a = v->a;
    return true;
}

double Color::alpha() const { return resolved().rgba_.a; }

Color Color::withAlpha(double a) const {
    if (kind_ == Kind::Dynamic) {
        auto provider = provider_;
        // The alpha is applied to whatever the provider answers later, for the appearance asked
        // then. Each call makes a new provider, so two results from the same dynamic colour do not
        // compare equal.
        return dynamic([provider, a](Appearance ap) { return (*provider)(ap).withAlpha(a); });
    }
    Color c = *this;
    c.rgba_.a = a;
    return c;
}

ImageRef Color::patternImage() const {
    Color c = resolved();
    return c.kind_ == Kind::Pattern ? c.pattern_ : nullptr;
}

AffineTransform Color::patternMatrix() const {
    Color c = resolved();
    return c.kind_ == Kind::Pattern ? c.patternMatrix_ : AffineTransform::identity();
}

bool Color::operator==(const Color& o) const {
    if (kind_ != o.kind_) return false;
    switch (kind_) {
        case Kind::RGBA: return rgba_ == o.rgba_;
        case Kind::Pattern:
            // The colour components of a pattern are unused, so only its alpha is compared.
            return pattern_ == o.pattern_ && rgba_.a == o.rgba_.a && patternMatrix_ == o.patternMatrix_;
        case Kind::Dynamic: return provider_ == o.provider_;
    }
    return false;
}

std::string Color::describe() const {
    char buf[96];
    switch (kind_) {
        case Kind::RGBA:
            std::snprintf(buf, sizeof buf, "rgba(%g, %g, %g, %g)", rgba_.r, rgba_.g, rgba_.b, rgba_.a);
            return buf;
        case Kind::Pattern: return "pattern";
        case Kind::Dynamic: return "dynamic";
    }
    return "?";
}

}  // namespace gfx
