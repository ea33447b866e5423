#pragma once
// A label: text in one font and colour, drawn vertically centred in its bounds.
// numberOfLines 0 means as many as the text needs. With adjustsFontSizeToFitWidth on a
// one-line label the font shrinks (down to minimumScaleFactor of its size) until the text
// fits the width; effectiveFontSize() tells the size that is drawn.

#include <string>

#include "platform/gfx/Font.h"
#include "platform/ui/View.h"

namespace ui {

class Label : public View {
    OSTREL_CLASS(Label, View)
public:
    static void registerMethods(core::Methods<Label>& m);
    Label();

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const gfx::FontRef& font() const { return font_; }
    void setFont(gfx::FontRef f);
    gfx::Color textColor() const { return color_; }
    void setTextColor(gfx::Color c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    long numberOfLines() const { return lines_; }
    void setNumberOfLines(long n);
    gfx::LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(gfx::LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool s);
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double s);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    std::optional<gfx::Color> highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(std::optional<gfx::Color> c) { highlightedColor_ = c; setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);

    // The point size the text is drawn at in the current bounds.
    double effectiveFontSize() const;
    // The text's size, wrapped to the width when the label has several lines.
    // A new size draws the text again.
    void setFrame(const gfx::Rect& f) override;
    void setBounds(const gfx::Rect& b) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    gfx::Size intrinsicContentSize() const override;
    void drawRect(const gfx::Rect& rect) override;
    // Subclasses may draw the text in a smaller rectangle (the platform's drawTextInRect:).
    virtual void drawTextInRect(gfx::Context& ctx, const gfx::Rect& rect);

private:
    gfx::TextAttributes attributes(double size) const;
    void changed();

    std::string text_;
    gfx::FontRef font_;
    gfx::Color color_ = gfx::Color::black();
    std::optional<gfx::Color> highlightedColor_;
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    gfx::LineBreakMode lineBreak_ = gfx::LineBreakMode::TruncateTail;
    long lines_ = 1;
    bool shrink_ = false;
    double minScale_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
    // The last measurement (the layout pass asks often): for which wrap width, and the size.
    mutable std::optional<std::pair<double, gfx::Size>> measured_;
};
using LabelRef = std::shared_ptr<Label>;

}  // namespace ui
