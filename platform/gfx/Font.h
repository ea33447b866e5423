#pragma once
// Fonts and text on pango and fontconfig.
//
// Fonts are asked for by the platform's names ("HelveticaNeue", "Helvetica-Light",
// "HelveticaNeue-Bold", "Courier", ...): a name is split into a family and a style suffix
// (-Bold, -Light, -Italic, ...), the family goes through an alias table to an installed
// family (Helvetica -> Liberation Sans, Courier -> Liberation Mono, Times -> Liberation
// Serif, the system font -> DejaVu Sans), and fontconfig picks the closest installed face.
// Measurements are in points and depend only on the font file, so they are stable for a
// given font.
// Text drawing assumes a y-down user space (views, image contexts).

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

namespace gfx {

class Context;

enum class FontWeight { UltraLight = 100, Thin = 200, Light = 300, Regular = 400, Medium = 500, Semibold = 600, Bold = 700, Heavy = 800, Black = 900 };

class Font {
public:
    // nullptr only when nothing at all can be loaded (no fonts installed).
    static std::shared_ptr<Font> named(const std::string& name, double size);
    static std::shared_ptr<Font> systemFont(double size, FontWeight weight = FontWeight::Regular);
    static std::shared_ptr<Font> boldSystemFont(double size) { return systemFont(size, FontWeight::Bold); }

    // The family names a font picker offers, sorted, each once.
    static std::vector<std::string> familyNames();

    const std::string& name() const { return name_; }         // as asked for
    const std::string& family() const { return family_; }     // the installed family used
    double pointSize() const { return size_; }
    FontWeight weight() const { return weight_; }
    bool italic() const { return italic_; }
    std::shared_ptr<Font> withSize(double size) const;

    double ascender() const;
    double descender() const;  // negative, as the platform gives it
    double lineHeight() const;

    // Pango's description string ("Liberation Sans Bold 16px"-like), for the text code.
    std::string pangoDescription() const;

    Font(std::string name, std::string family, double size, FontWeight weight, bool italic);

private:
    std::string name_, family_;
    double size_;
    FontWeight weight_;
    bool italic_;
};
using FontRef = std::shared_ptr<Font>;

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };
enum class LineBreakMode { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3, TruncateTail = 4, TruncateMiddle = 5 };

struct TextAttributes {
    FontRef font;  // null: the system font at 17
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Natural;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
};

// The size the text takes: one line each "\n"-separated line when maxWidth <= 0, else
// wrapped to maxWidth by the attributes' line break mode. Rounded up to whole points is the
// caller's choice (the platform's sizeToFit rounds up).
Size measureText(const std::string& text, const TextAttributes& attrs, double maxWidth = 0);
// Draws into rect (top aligned), wrapping to its width, clipped to its height.
void drawText(Context& ctx, const std::string& text, const Rect& rect, const TextAttributes& attrs);
void drawTextAtPoint(Context& ctx, const std::string& text, Point p, const TextAttributes& attrs);

}  // namespace gfx
