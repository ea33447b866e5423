/*
 * Measures and draws a string in one font and colour, on one line or wrapped. Every measurement
 * and drawing takes its settings from attributes, so that size and picture follow the same font
 * and wrapping rules. Setters that can alter the measured size go through changed, which drops the
 * cached size and asks for layout and redraw; those that alter only the look ask for a redraw
 * alone. Shrinking to fit happens at drawing time against the current bounds, while the reported
 * sizes use the full font size.
 */
#include "platform/ui/Label.h"

#include <cmath>

#include "platform/gfx/Context.h"

namespace ui {

void Label::registerMethods(core::Methods<Label>& m) {
    using F = std::function<core::Value(Label&, const core::Value&)>;
    m.add("text", F([](Label& l, const core::Value&) { return core::Value(l.text()); }));
    // The setters registered here go through the public ones, so calls by selector get the same
    // limits, cache resets and redraws.
    m.add("setText:", F([](Label& l, const core::Value& v) { l.setText(v.stringValue()); return core::Value(); }));
    m.add("numberOfLines", F([](Label& l, const core::Value&) { return core::Value(l.numberOfLines()); }));
    m.add("setNumberOfLines:", F([](Label& l, const core::Value& v) { l.setNumberOfLines(long(v.integerValue())); return core::Value(); }));
    m.add("adjustsFontSizeToFitWidth", F([](Label& l, const core::Value&) { return core::Value(l.adjustsFontSizeToFitWidth()); }));
    m.add("setAdjustsFontSizeToFitWidth:", F([](Label& l, const core::Value& v) { l.setAdjustsFontSizeToFitWidth(v.boolValue()); return core::Value(); }));
    m.add("setMinimumScaleFactor:", F([](Label& l, const core::Value& v) { l.setMinimumScaleFactor(v.realValue()); return core::Value(); }));
    m.add("setTextAlignment:", F([](Label& l, const core::Value& v) { l.setTextAlignment(gfx::TextAlignment(v.intValue())); return core::Value(); }));
}

Label::Label() : font_(gfx::Font::systemFont(17)) {
    setUserInteractionEnabled(false);
}

// The text is laid out for the bounds (alignment, shrinking, wrapping): a new size draws it
// again rather than stretching or cutting the old picture.
void Label::setFrame(const gfx::Rect& f) {
    // The old size is read before the base class changes it; comparing sizes alone means that a
    // mere move asks for no redraw here.
    const gfx::Size old = bounds().size;
    View::setFrame(f);
    if (bounds().size != old) setNeedsDisplay();
}

void Label::setBounds(const gfx::Rect& b) {
    const gfx::Size old = bounds().size;
    View::setBounds(b);
    if (bounds().size != old) setNeedsDisplay();
}

void Label::changed() {
    // The cached size is keyed by wrapping width only, so it can't notice a new text or font by
    // itself and must be dropped here.
    measured_.reset();
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void Label::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    changed();
}

void Label::setFont(gfx::FontRef f) {
    // A null font falls back to the 17-point system font, so font_ can be used without a check
    // elsewhere.
    font_ = f ? std::move(f) : gfx::Font::systemFont(17);
    changed();
}

void Label::setTextColor(gfx::Color c) {
    color_ = c;
    setNeedsDisplay();
}

void Label::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(long n) {
    // Negative counts become 0, which stands for no limit on the lines.
    lines_ = std::max(0L, n);
    changed();
}

void Label::setLineBreakMode(gfx::LineBreakMode m) {
    lineBreak_ = m;
    changed();
}

void Label::setAdjustsFontSizeToFitWidth(bool s) {
    shrink_ = s;
    changed();
}

void Label::setMinimumScaleFactor(double s) {
    minScale_ = std::clamp(s, 0.0, 1.0);
    changed();
}

void Label::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void Label::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}

gfx::TextAttributes Label::attributes(double size) const {
    gfx::TextAttributes a;
    // A resized font is made only when the size differs, as it does while shrinking.
    a.font = size == font_->pointSize() ? font_ : font_->withSize(size);
    a.color = highlighted_ && highlightedColor_ ? *highlightedColor_ : color_;
    // A disabled label halves the alpha of whichever colour was chosen: 0.8 becomes 0.4.
    if (!enabled_) a.color = a.color.withAlpha(a.color.alpha() * 0.5);
    a.alignment = alignment_;
    // Several lines wrap by words; the truncation modes only shorten the last one.
    bool truncates = lineBreak_ == gfx::LineBreakMode::TruncateHead || lineBreak_ == gfx::LineBreakMode::TruncateTail ||
                     lineBreak_ == gfx::LineBreakMode::TruncateMiddle;
    a.lineBreak = lines_ == 1 ? gfx::LineBreakMode::Clip : truncates ? gfx::LineBreakMode::WordWrap : lineBreak_;
    return a;
}

double Label::effectiveFontSize() const {
    double size = font_->pointSize();
    // Only a single line of non-empty text shrinks; otherwise the font's own size stands.
    if (!shrink_ || lines_ != 1 || text_.empty()) return size;
    double width = bounds().size.width;
    double natural = gfx::measureText(text_, attributes(size)).width;
    if (natural <= width || natural <= 0) return size;
    // Without a minimum scale the text may go down to 4 points, or stays at its own size if that
    // is already smaller.
    double floor = minScale_ > 0 ? size * minScale_ : std::min(size, 4.0);
    // Text width is close to linear in the size; step down from the estimate until it fits.
    double s = std::max(floor, std::floor(size * width / natural * 2) / 2);
    while (s > floor && gfx::measureText(text_, attributes(s)).width > width) s = std::max(floor, s - 0.5);
    return s;
}

gfx::Size Label::sizeThatFits(gfx::Size size) const {
    if (text_.empty()) return {0, 0};
    gfx::TextAttributes a = attributes(font_->pointSize());
    gfx::Size s;
    if (lines_ == 1) {
        s = gfx::measureText(text_, a);
        // One line ignores the offered width, and its height is held to one line height.
        s.height = std::min(s.height, font_->lineHeight());
    } else {
        double maxWidth = size.width > 0 ? size.width : 0;
        s = gfx::measureText(text_, a, maxWidth);
        // With a limit of 2 and a line height of 20, text measuring 60 high is reported as 40. A
        // limit of 0 leaves the height alone.
        if (lines_ > 1) s.height = std::min(s.height, font_->lineHeight() * double(lines_));
    }
    // Rounding up keeps a fractional size from cutting the text: 50.2 becomes 51.
    return {std::ceil(s.width), std::ceil(s.height)};
}

gfx::Size Label::intrinsicContentSize() const {
    if (text_.empty()) return {0, 0};
    double wrap = lines_ == 1 ? 0 : bounds().size.width;
    // Wrapped text depends on the current width, so the cached size counts only for the width it
    // was measured at. A single line uses 0 as its key and stays valid through resizing.
    if (measured_ && measured_->first == wrap) return measured_->second;
    gfx::Size s = sizeThatFits({wrap, 0});
    measured_ = std::make_pair(wrap, s);
    return s;
}

void Label::drawRect(const gfx::Rect&) {
    if (auto* ctx = gfx::currentContext()) drawTextInRect(*ctx, bounds());
}

void Label::drawTextInRect(gfx::Context& ctx, const gfx::Rect& rect) {
    if (text_.empty()) return;
    double size = effectiveFontSize();
    gfx::TextAttributes a = attributes(size);
    gfx::Size s = gfx::measureText(text_, a, lines_ == 1 ? 0 : rect.size.width);
    if (lines_ > 0) s.height = std::min(s.height, a.font->lineHeight() * double(lines_));
    // Holding the height to the rectangle keeps the offset below from going negative, so text that
    // is too tall starts at the top and loses its end.
    s.height = std::min(s.height, rect.size.height);
    // The text block is centred vertically: 20 high in a rectangle of 40, it starts 10 down.
    gfx::Rect r(rect.origin.x, rect.origin.y + (rect.size.height - s.height) / 2, rect.size.width, s.height);
    if (lines_ == 1) {
        // One line is placed here: the text layout aligns only what it wraps.
        double w = s.width;
        // Text 60 wide in a rectangle of 100 moves by 20 when centred and by 40 at the right. Text
        // wider than the rectangle gets a negative offset, and the clip below cuts what sticks
        // out.
        if (a.alignment == gfx::TextAlignment::Center)
            r.origin.x += (rect.size.width - w) / 2;
        else if (a.alignment == gfx::TextAlignment::Right)
            r.origin.x += rect.size.width - w;
        // The box is one point wider than the measured text, to leave some slack. The alignment
        // then becomes left because the offset is already in the origin.
        r.size.width = std::max(w + 1, 1.0);
        a.alignment = gfx::TextAlignment::Left;
    }
    ctx.saveGState();
    ctx.clipToRect(rect);
    gfx::drawText(ctx, text_, r, a);
    ctx.restoreGState();
}

}  // namespace ui
