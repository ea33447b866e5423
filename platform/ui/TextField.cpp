/*
 * Implements a one-line text field and a scrolling text view, each over a TextBuffer that holds
 * UTF-8 text, a selection counted in bytes, and marked text kept apart until it is committed.
 * Becoming first responder connects the view to TextInput; typing, deleting and marking are
 * ignored outside editing. These edits go through replace, which asks the delegate first and
 * reports the change afterwards, while setText writes to the buffer directly. Drawing and
 * measuring show the marked text after the committed text.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from the first
// byte of a character.
bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The nearest character boundary at or before i.
size_t boundary(const std::string& s, size_t i) {
    // An index past the end becomes the end, itself a boundary. In "é" (bytes C3 A9) index 1 is a
    // continuation byte and moves back to 0.
    i = std::min(i, s.size());
    while (i > 0 && i < s.size() && isContinuation(static_cast<unsigned char>(s[i]))) --i;
    return i;
}

// Counts code points: a letter followed by a separate combining accent counts as two.
size_t characterCount(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuation(c)) ++n;
    return n;
}

}  // namespace

// --- buffer

void TextBuffer::setText(std::string t) {
    text_ = std::move(t);
    // The caret goes to the end of the new text.
    selection_ = {text_.size(), 0};
    marked_.clear();
}

void TextBuffer::setSelectedRange(TextRange r) {
    size_t a = boundary(text_, r.location);
    // The length is limited before the addition so that a huge "to the end" length does not wrap.
    // For 5 bytes, location 2 and the largest length give 2 + 5 = 7, cut to 5, so the selection is
    // {2, 3}.
    size_t b = boundary(text_, std::min(text_.size(), r.location + std::min(r.length, text_.size())));
    // A huge location can still wrap the sum and put the end before the start; the result is then
    // a bare caret.
    if (b < a) b = a;
    selection_ = {a, b - a};
}

TextRange TextBuffer::rangeForBackspace() const {
    // A selection is deleted whole. At the start of the text the range is empty, which callers
    // must check for.
    if (selection_.length > 0 || selection_.location == 0) return selection_;
    // Steps back over continuation bytes so a whole character goes: in "aé" with the caret at 3
    // the range is {1, 2}.
    size_t start = selection_.location - 1;
    while (start > 0 && isContinuation(static_cast<unsigned char>(text_[start]))) --start;
    return {start, selection_.location - start};
}

void TextBuffer::replace(TextRange r, const std::string& with) {
    // The location is limited first, as the subtraction on the next line would wrap if it lay past
    // the end.
    r.location = std::min(r.location, text_.size());
    r.length = std::min(r.length, text_.size() - r.location);
    text_.replace(r.location, r.length, with);
    // The caret lands after the inserted text: replacing {1, 2} of "abcd" with "X" gives "aXd" and
    // a caret at 2.
    selection_ = {r.location + with.size(), 0};
}

// --- field

void TextField::registerMethods(core::Methods<TextField>& m) {
    using F = std::function<core::Value(TextField&, const core::Value&)>;
    // All entries share one signature, so getters ignore the argument and setters return an empty
    // Value.
    m.add("text", F([](TextField& t, const core::Value&) { return core::Value(t.text()); }));
    m.add("setText:", F([](TextField& t, const core::Value& v) { t.setText(v.stringValue()); return core::Value(); }));
    m.add("placeholder", F([](TextField& t, const core::Value&) { return core::Value(t.placeholder()); }));
    m.add("setPlaceholder:", F([](TextField& t, const core::Value& v) { t.setPlaceholder(v.stringValue()); return core::Value(); }));
    m.add("setAdjustsFontSizeToFitWidth:", F([](TextField& t, const core::Value& v) { t.setAdjustsFontSizeToFitWidth(v.boolValue()); return core::Value(); }));
}

TextField::TextField() : font_(gfx::Font::systemFont(17)) {}

// Neither asks the delegate nor sends EditingChanged; only edits through replace do.
void TextField::setText(std::string t) {
    buffer_.setText(std::move(t));
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
    setNeedsDisplay();
}

void TextField::setFont(gfx::FontRef f) {
    // font_ must not become null, since measuring and drawing dereference it.
    font_ = f ? std::move(f) : gfx::Font::systemFont(17);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setTextColor(gfx::Color c) {
    color_ = c;
    setNeedsDisplay();
}

void TextField::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool s) {
    // A redraw is enough, because the intrinsic size is measured at the font's own size, not the
    // shrunk one.
    shrink_ = s;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle b) {
    border_ = b;
    setNeedsDisplay();
}

void TextField::setSecureTextEntry(bool s) {
    secure_ = s;
    setNeedsDisplay();
}

void TextField::setSelectedRange(TextRange r) {
    buffer_.setSelectedRange(r);
    setNeedsDisplay();
}

std::string TextField::displayText() const {
    if (!secure_) return buffer_.text() + buffer_.markedText();
    std::string dots;
    // One dot per character, not per byte: "né" has three bytes and shows two dots.
    for (size_t i = 0, n = characterCount(buffer_.text()); i < n; ++i) dots += "\u2022";
    return dots + buffer_.markedText();
}

gfx::TextAttributes TextField::attributes(double size) const {
    gfx::TextAttributes a;
    a.font = size == font_->pointSize() ? font_ : font_->withSize(size);
    a.color = color_;
    a.alignment = alignment_;
    a.lineBreak = gfx::LineBreakMode::Clip;
    return a;
}

double TextField::effectiveFontSize() const {
    double size = font_->pointSize();
    std::string t = displayText();
    if (!shrink_ || t.empty()) return size;
    // The 14 matches the 7-point inset on each side in drawRect.
    double width = bounds().size.width - 14;
    // At least 1 point, so a zero minimum or a very narrow field cannot bring the size down to
    // nothing.
    double floor = std::max(minimumFontSize_, 1.0);
    double natural = gfx::measureText(t, attributes(size)).width;
    if (natural <= width || natural <= 0) return size;
    // Scales by the overflow and rounds down to a half point: 17 points, 130 wide in a space of
    // 100, gives 13.07 and so 13. Text width need not shrink in exact proportion, so the loop
    // below then steps down by half points until it fits or reaches the floor.
    double s = std::max(floor, std::floor(size * width / natural * 2) / 2);
    while (s > floor && gfx::measureText(t, attributes(s)).width > width) s = std::max(floor, s - 0.5);
    return s;
}

bool TextField::becomeFirstResponder() {
    if (editing_) return true;
    if (!isEnabled()) return false;
    // A delegate that gives no answer counts as agreeing. A refusal up to this point leaves the
    // field's own state unchanged.
    if (auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this).value_or(true)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // Set before the focus and the callbacks, so a delegate or handler that calls back in finds
    // the field already editing.
    editing_ = true;
    // This clearing bypasses replace, so the delegate is not asked and EditingChanged is not sent.
    if (clearsOnBegin_) buffer_.setText({});
    TextInput::focus(std::dynamic_pointer_cast<TextInputClient>(shared_from_this()));
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendEvents(ControlEventEditingDidBegin, nullptr);
    setNeedsDisplay();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!editing_) return Control::resignFirstResponder();
    if (auto d = delegate(); d && !d->textFieldShouldEndEditing(*this).value_or(true)) return false;
    // Marked text is committed before the input is disconnected. This goes through replace, so the
    // delegate can still turn it down, and it is then dropped.
    unmarkText();
    // Cleared before the end callbacks, so a nested resign takes the short path above instead of
    // ending the edit twice.
    editing_ = false;
    TextInput::unfocus(this);
    Control::resignFirstResponder();
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
    sendEvents(ControlEventEditingDidEnd, nullptr);
    setNeedsDisplay();
    return true;
}

void TextField::replace(TextRange r, const std::string& with) {
    if (auto d = delegate(); d && !d->textField_shouldChangeCharactersInRange_replacementString(*this, r, with).value_or(true))
        return;
    buffer_.replace(r, with);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
    // Sent after the buffer has changed, so handlers read the new text.
    sendEvents(ControlEventEditingChanged, nullptr);
}

void TextField::insertText(const std::string& utf8) {
    if (!editing_) return;
    // Inserted text takes the place of the marked text instead of being added to it.
    buffer_.setMarkedText({});
    // A line break ends a one-line field rather than entering it.
    std::string clean;
    for (char c : utf8)
        if (c != '\n' && c != '\r') clean += c;
    if (!clean.empty()) replace(buffer_.selectedRange(), clean);
    // A shorter string means line breaks were removed. "ab\n" inserts "ab" and then acts as
    // Return, once however many breaks there were.
    if (clean.size() != utf8.size()) insertReturn();
}

void TextField::deleteBackward() {
    if (!editing_) return;
    TextRange r = buffer_.rangeForBackspace();
    // At the start of the text there is nothing to delete, and the delegate is not asked.
    if (r.length > 0) replace(r, {});
}

void TextField::setMarkedText(const std::string& utf8) {
    if (!editing_) return;
    buffer_.setMarkedText(utf8);
    setNeedsDisplay();
}

void TextField::unmarkText() {
    if (buffer_.markedText().empty()) return;
    // Copied and cleared before replace, so that the text is not shown both as marked and as
    // committed.
    std::string m = buffer_.markedText();
    buffer_.setMarkedText({});
    replace(buffer_.selectedRange(), m);
}

bool TextField::insertReturn() {
    if (!editing_) return false;
    // Holds the field alive in case the delegate or a handler releases it during the calls below.
    auto keep = shared_from_this();
    auto d = delegate();
    std::optional<bool> answer = d ? d->textFieldShouldReturn(*this) : std::nullopt;
    sendEvents(ControlEventEditingDidEndOnExit, nullptr);
    // Any answer, true or false, leaves ending the edit to the delegate; only a missing answer or
    // no delegate resigns here.
    if (!answer) resignFirstResponder();  // "done": the platform's default
    return true;
}

void TextField::endTrackingWithTouch_withEvent(Touch* touch, Event*) {
    // Editing starts when the finger lifts inside the field; sliding off before lifting does not
    // start it.
    if (touch && bounds().contains(touch->locationInView(this))) becomeFirstResponder();
}

gfx::Size TextField::intrinsicContentSize() const {
    std::string t = displayText().empty() ? placeholder_ : displayText();
    // A space stands in when there is neither text nor placeholder, so there is something to
    // measure.
    gfx::Size s = gfx::measureText(t.empty() ? " " : t, attributes(font_->pointSize()));
    // The width adds the two 7-point insets, so 50.2 points of text ask for 51 + 14 = 65. The
    // height is at least 30.
    return {std::ceil(s.width) + 14, std::max(30.0, std::ceil(font_->lineHeight()) + 8)};
}

void TextField::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    gfx::Rect b = bounds();
    b.origin = {};
    if (border_ == TextBorderStyle::RoundedRect || border_ == TextBorderStyle::Bezel) {
        ctx->setFillColor(gfx::Color::white());
        // The half-point inset keeps the 1-point outline, which is centred on its path, inside the
        // bounds.
        ctx->fillPath(gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 5));
        ctx->setStrokeColor(gfx::Color::white(0.8));
        ctx->setLineWidth(1);
        ctx->strokePath(gfx::Path::roundedRect(b.insetBy(0.5, 0.5), 5));
    } else if (border_ == TextBorderStyle::Line) {
        ctx->setStrokeColor(gfx::Color::black());
        ctx->setLineWidth(1);
        ctx->strokeRect(b.insetBy(0.5, 0.5));
    }
    gfx::Rect textRect = b.insetBy(7, 0);
    std::string t = displayText();
    // Worked out from the field's own text, so a placeholder is drawn at the full font size.
    double size = effectiveFontSize();
    gfx::TextAttributes a = attributes(size);
    if (t.empty()) {
        t = placeholder_;
        a.color = gfx::Color::rgba(0.24, 0.24, 0.26, 0.3);
    }
    double lh = a.font->lineHeight();
    // Centres one line vertically: a 20-point line in a 30-point field starts at 5.
    gfx::Rect line(textRect.origin.x, textRect.midY() - lh / 2, textRect.size.width, lh);
    ctx->saveGState();
    // Keeps long text out of the side insets; restoring the state at the end lifts the clip again.
    ctx->clipToRect(textRect);
    if (!t.empty()) gfx::drawText(*ctx, t, line, a);
    if (editing_) {
        // The caret after the text before it.
        std::string before = secure_ ? displayText().substr(0, 0) : buffer_.text().substr(0, buffer_.selectedRange().location);
        double x = line.origin.x + gfx::measureText(before + buffer_.markedText(), a).width;
        ctx->setFillColor(gfx::Color::rgba(0, 122 / 255.0, 1));
        ctx->fillRect(gfx::Rect(x, line.origin.y, 2, lh));
    }
    ctx->restoreGState();
}

// --- text view

void TextView::registerMethods(core::Methods<TextView>& m) {
    using F = std::function<core::Value(TextView&, const core::Value&)>;
    m.add("text", F([](TextView& t, const core::Value&) { return core::Value(t.text()); }));
    m.add("setText:", F([](TextView& t, const core::Value& v) { t.setText(v.stringValue()); return core::Value(); }));
    m.add("setEditable:", F([](TextView& t, const core::Value& v) { t.setEditable(v.boolValue()); return core::Value(); }));
    m.add("setSelectable:", F([](TextView& t, const core::Value& v) { t.setSelectable(v.boolValue()); return core::Value(); }));
}

TextView::TextView() : font_(gfx::Font::systemFont(12)) {}

void TextView::setText(std::string t) {
    buffer_.setText(std::move(t));
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setFont(gfx::FontRef f) {
    // A null font falls back to the default. The content height depends on the font, so a layout
    // is needed besides the redraw.
    font_ = f ? std::move(f) : gfx::Font::systemFont(12);
    setNeedsLayout();
    setNeedsDisplay();
}

// Colour and alignment leave the wrapped height as it is, so a redraw is enough for both.
void TextView::setTextColor(gfx::Color c) {
    color_ = c;
    setNeedsDisplay();
}

void TextView::setTextAlignment(gfx::TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void TextView::setEditable(bool e) {
    editable_ = e;
    // Turning editing off in mid-edit ends it, which also commits any marked text.
    if (!e && editing_) resignFirstResponder();
}

void TextView::setTextDelegate(std::shared_ptr<TextViewDelegate> d) {
    textDelegate_ = d;
    // The same object also receives the scroll view's delegate calls.
    setDelegate(d);
}

void TextView::setSelectedRange(TextRange r) {
    buffer_.setSelectedRange(r);
    setNeedsDisplay();
}

gfx::TextAttributes TextView::attributes() const {
    gfx::TextAttributes a;
    a.font = font_;
    a.color = color_;
    a.alignment = alignment_;
    a.lineBreak = gfx::LineBreakMode::WordWrap;
    return a;
}

bool TextView::becomeFirstResponder() {
    if (editing_) return true;
    if (!editable_) return false;
    if (auto d = textDelegate(); d && !d->textViewShouldBeginEditing(*this).value_or(true)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    editing_ = true;
    TextInput::focus(std::dynamic_pointer_cast<TextInputClient>(shared_from_this()));
    if (auto d = textDelegate()) d->textViewDidBeginEditing(*this);
    setNeedsDisplay();
    return true;
}

// Unlike the text field, the delegate is not asked for permission, so once editing this always
// succeeds.
bool TextView::resignFirstResponder() {
    if (!editing_) return ScrollView::resignFirstResponder();
    unmarkText();
    editing_ = false;
    TextInput::unfocus(this);
    ScrollView::resignFirstResponder();
    if (auto d = textDelegate()) d->textViewDidEndEditing(*this);
    setNeedsDisplay();
    return true;
}

void TextView::replace(TextRange r, const std::string& with) {
    if (auto d = textDelegate(); d && !d->textView_shouldChangeTextInRange_replacementText(*this, r, with).value_or(true))
        return;
    buffer_.replace(r, with);
    setNeedsLayout();
    setNeedsDisplay();
    // Told only after an edit has been made; setText does not report here.
    if (auto d = textDelegate()) d->textViewDidChange(*this);
}

void TextView::insertText(const std::string& utf8) {
    if (!editing_) return;
    buffer_.setMarkedText({});
    // Line breaks are kept, since the view holds several lines.
    replace(buffer_.selectedRange(), utf8);
}

void TextView::deleteBackward() {
    if (!editing_) return;
    TextRange r = buffer_.rangeForBackspace();
    if (r.length > 0) replace(r, {});
}

void TextView::setMarkedText(const std::string& utf8) {
    if (!editing_) return;
    buffer_.setMarkedText(utf8);
    setNeedsDisplay();
}

void TextView::unmarkText() {
    if (buffer_.markedText().empty()) return;
    std::string m = buffer_.markedText();
    buffer_.setMarkedText({});
    replace(buffer_.selectedRange(), m);
}

bool TextView::insertReturn() {
    if (!editing_) return false;
    // Return is ordinary text here and passes through replace, so the delegate can refuse it; the
    // result is true even then.
    insertText("\n");
    return true;
}

void TextView::touchesEnded_withEvent(const TouchSet& touches, Event* event) {
    if (editable_ && !touches.empty() && bounds().contains(touches.front()->locationInView(this)))
        becomeFirstResponder();
    else
        ScrollView::touchesEnded_withEvent(touches, event);
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    // The 10 is 5 points of padding on each side. drawRect and sizeThatFits use the same figure
    // and must stay in step, or text would wrap differently from how it was measured.
    double width = bounds().size.width - inset_.left - inset_.right - 10;
    gfx::Size s = gfx::measureText(buffer_.text() + buffer_.markedText(), attributes(), std::max(1.0, width));
    gfx::Size content(bounds().size.width, std::ceil(s.height) + inset_.top + inset_.bottom);
    // Set only when it differs, so a layout that changes nothing leaves the scroll view alone.
    if (content != contentSize()) setContentSize(content);
}

gfx::Size TextView::sizeThatFits(gfx::Size size) const {
    // Without a positive width the current one is used. With 200 points and side insets of 8, the
    // text wraps at 200 - 16 - 10 = 174.
    const double boxWidth = size.width > 0 ? size.width : bounds().size.width;
    const double width = boxWidth - inset_.left - inset_.right - 10;
    gfx::Size s = gfx::measureText(buffer_.text() + buffer_.markedText(), attributes(), std::max(1.0, width));
    return {boxWidth, std::ceil(s.height) + inset_.top + inset_.bottom};
}

void TextView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    // The text is shifted by the scroll offset: with a top inset of 8 and an offset of 20 it
    // starts at -12.
    gfx::Point o = contentOffset();
    gfx::Rect r(inset_.left + 5 - o.x, inset_.top - o.y, bounds().size.width - inset_.left - inset_.right - 10,
                std::max(contentSize().height, bounds().size.height));
    gfx::drawText(*ctx, buffer_.text() + buffer_.markedText(), r, attributes());
}

}  // namespace ui
