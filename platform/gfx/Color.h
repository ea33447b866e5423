#pragma once
// A colour value: plain RGBA (device RGB, components 0 to 1, not premultiplied), a pattern
// tiled from an image, or a dynamic colour resolved for the light or dark appearance.
//
// Colours are small values, cheap to copy. "No colour" (the platform's nil) is
// std::optional<Color> where a caller must tell it apart.
//
// The platform's formulas are kept:
// - white(w, a) is (w, w, w, a); the named greys are 1/3 (darkGray), 0.5 (gray) and
//   2/3 (lightGray).
// - HSB is the hexcone model, hue in [0, 1) (red 0, green 1/3, blue 2/3); a grey has hue 0
//   and saturation 0.
// - A pattern colour has no RGB components: getRed and getHue return false. Drawing code
//   that needs one colour for a pattern asks the caller (see uikit's averageColor).
// - A dynamic colour answers for currentAppearance() unless resolved explicitly.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gfx/AffineTransform.h"

namespace gfx {

class Image;
using ImageRef = std::shared_ptr<const Image>;

enum class Appearance { Light = 1, Dark = 2 };

// The appearance dynamic colours resolve for when no appearance is given. One per process;
// the UI layer sets it while it draws a view of a given appearance (main thread).
Appearance currentAppearance();
void setCurrentAppearance(Appearance a);

// Sets the current appearance for a scope and restores the previous one.
class AppearanceScope {
public:
    explicit AppearanceScope(Appearance a) : previous_(currentAppearance()) { setCurrentAppearance(a); }
    ~AppearanceScope() { setCurrentAppearance(previous_); }
    AppearanceScope(const AppearanceScope&) = delete;
    AppearanceScope& operator=(const AppearanceScope&) = delete;

private:
    Appearance previous_;
};

struct RGBA {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const RGBA&) const = default;
};

struct HSBA {
    double h = 0, s = 0, b = 0, a = 0;
    bool operator==(const HSBA&) const = default;
};

class Color {
public:
    enum class Kind { RGBA, Pattern, Dynamic };
    using Provider = std::function<Color(Appearance)>;

    // Transparent black.
    Color() = default;

    static Color rgba(double r, double g, double b, double a = 1);
    static Color white(double w, double a = 1);
    static Color hsba(double h, double s, double b, double a = 1);
    // 8-bit components, not premultiplied.
    static Color rgba8(int r, int g, int b, int a = 255);
    // A colour that tiles the image (at its scale) when it fills; nullptr gives clear.
    static Color pattern(ImageRef image);
    // The same, with the tiling placed by matrix from pattern space into the user space the
    // colour is filled in: a tile's (0, 0) lands at matrix.apply((0, 0)); one unit of the tile
    // is one point of the image.
    static Color pattern(ImageRef image, const AffineTransform& matrix);
    static Color dynamic(Provider provider);
    static Color dynamic(const Color& light, const Color& dark);

    static Color black() { return white(0); }
    static Color white() { return white(1); }
    static Color clear() { return white(0, 0); }
    static Color darkGray() { return white(1.0 / 3.0); }
    static Color gray() { return white(0.5); }
    static Color lightGray() { return white(2.0 / 3.0); }
    static Color red() { return rgba(1, 0, 0); }
    static Color green() { return rgba(0, 1, 0); }
    static Color blue() { return rgba(0, 0, 1); }

    Kind kind() const { return kind_; }
    bool isPattern() const { return resolved().kind_ == Kind::Pattern; }
    bool isDynamic() const { return kind_ == Kind::Dynamic; }

    // The colour for an appearance (itself unless dynamic). Never dynamic.
    Color resolved(Appearance a) const;
    Color resolved() const { return resolved(currentAppearance()); }

    // Components for the current appearance; false (outputs untouched) for a pattern.
    bool getRed(double* r, double* g, double* b, double* a) const;
    bool getHue(double* h, double* s, double* b, double* a) const;
    bool getWhite(double* w, double* a) const;  // w = (r + g + b) / 3
    std::optional<RGBA> rgbaComponents() const;
    std::optional<HSBA> hsbaComponents() const;

    double alpha() const;  // a pattern colour has alpha 1
    // The same colour with another alpha (a pattern keeps its image and takes the alpha
    // as the opacity it is drawn with; a dynamic colour applies it after resolving).
    Color withAlpha(double a) const;
    ImageRef patternImage() const;  // null unless a pattern
    AffineTransform patternMatrix() const;  // identity unless a pattern placed by a matrix

    // RGBA colours compare by components, patterns by image identity, dynamic colours by
    // provider identity.
    bool operator==(const Color& o) const;
    bool operator!=(const Color& o) const { return !(*this == o); }

    std::string describe() const;

private:
    Kind kind_ = Kind::RGBA;
    RGBA rgba_;
    ImageRef pattern_;
    AffineTransform patternMatrix_;
    std::shared_ptr<const Provider> provider_;
};

// The platform's HSB conversion, exposed for callers that convert raw components.
HSBA hsbFromRGB(double r, double g, double b, double a);
RGBA rgbFromHSB(double h, double s, double b, double a);

}  // namespace gfx
