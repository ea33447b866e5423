/*
 * Declares the string-and-selection store and the two editing views built on it, one a Control and
 * the other a ScrollView. Both views are also TextInputClients, so whichever one TextInput holds
 * as focused receives typed text, composition, backspace and return as virtual calls. Each view
 * owns its TextBuffer by value and answers text() and selectedRange() straight from it. Delegates
 * are held weakly and consulted through virtuals whose defaults do nothing or give no answer.
 */
#pragma once
// Editable text: a one-line field and a multi-line text view.
//
// Editing begins when the view becomes first responder (a tap, or becomeFirstResponder) and
// takes keyboard text from TextInput (typed text, IME composition, backspace, return). The
// selection is a byte range of the UTF-8 text, always on character boundaries; typing
// replaces it. Return in a field asks textFieldShouldReturn (not implemented: the field ends
// editing, sending editing-did-end-on-exit); in a text view it inserts a line break.

#include <optional>

#include "platform/gfx/Font.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"

namespace ui {

class TextField;
class TextView;

// Both numbers count bytes, not characters: in "aé" the é is location 1, length 2. Length 0 is a
// caret.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// The text and selection both editing views share.
class TextBuffer {
public:
    // Refers to the buffer's own string, so an edit changes what the caller sees; copy it to keep
    // the text from before.
    const std::string& text() const { return text_; }
    void setText(std::string t);
    TextRange selectedRange() const { return selection_; }
    void setSelectedRange(TextRange r);
    const std::string& markedText() const { return marked_; }
    // Stores the composition only: text_ and selection_ stay as they are while the user composes.
    void setMarkedText(std::string m) { marked_ = std::move(m); }
    // The range a backspace removes: the selection, or the character before the caret.
    TextRange rangeForBackspace() const;
    void replace(TextRange r, const std::string& with);

private:
    std::string text_;
    TextRange selection_;
    std::string marked_;
};

// Questions return an optional so that nullopt, the default, means "no answer" and stays distinct
// from an explicit false. The asker then falls back to its own behaviour, as the field does for
// textFieldShouldReturn by ending editing.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual std::optional<bool> textFieldShouldBeginEditing(TextField&) { return std::nullopt; }
    virtual void textFieldDidBeginEditing(TextField&) {}
    virtual std::optional<bool> textFieldShouldEndEditing(TextField&) { return std::nullopt; }
    virtual void textFieldDidEndEditing(TextField&) {}
    virtual std::optional<bool> textField_shouldChangeCharactersInRange_replacementString(TextField&, TextRange,
                                                                                           const std::string&) {
        return std::nullopt;
    }
    virtual std::optional<bool> textFieldShouldReturn(TextField&) { return std::nullopt; }
};

// The numbers are spelled out, so reordering the names does not change a value.
enum class TextBorderStyle { None = 0, Line = 1, Bezel = 2, RoundedRect = 3 };

class TextField : public Control, public TextInputClient {
    OSTREL_CLASS(TextField, Control)
public:
    static void registerMethods(core::Methods<TextField>& m);
    TextField();

    const std::string& text() const { return buffer_.text(); }
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p);
    const gfx::FontRef& font() const { return font_; }
    void setFont(gfx::FontRef f);
    gfx::Color textColor() const { return color_; }
    void setTextColor(gfx::Color c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool s);
    double minimumFontSize() const { return minimumFontSize_; }
    // The value is stored unchecked, and a redraw is requested even when it equals the old one.
    void setMinimumFontSize(double s) { minimumFontSize_ = s; setNeedsDisplay(); }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b);
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s);
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    // Sets the option only; the current text is not touched here.
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
    // Null when no delegate was set or when it has since been destroyed, so check the result
    // before each use.
    std::shared_ptr<TextFieldDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> d) { delegate_ = std::move(d); }

    TextRange selectedRange() const { return buffer_.selectedRange(); }
    void setSelectedRange(TextRange r);
    // The composition in progress, which is kept apart from text(); empty when there is none.
    const std::string& markedText() const { return buffer_.markedText(); }
    bool isEditing() const { return editing_; }
    double effectiveFontSize() const;

    // Responder::becomeFirstResponder asks this first, so a disabled field is refused focus before
    // the current holder is asked to resign.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    // Returning false keeps the focus here: another view's Responder::becomeFirstResponder gives
    // up when the current holder refuses.
    bool resignFirstResponder() override;

    // TextInputClient
    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& utf8) override;
    void unmarkText() override;
    // TextInput::deliverReturn ignores the result, so the return key has no further effect there
    // whichever value comes back.
    bool insertReturn() override;

    void endTrackingWithTouch_withEvent(Touch* touch, Event* event) override;
    gfx::Size intrinsicContentSize() const override;
    void drawRect(const gfx::Rect& rect) override;

private:
    void replace(TextRange r, const std::string& with);
    gfx::TextAttributes attributes(double size) const;
    std::string displayText() const;

    // The one place for text, selection and composition; the getters above read it directly, so
    // there is no second copy to keep in step.
    TextBuffer buffer_;
    std::string placeholder_;
    gfx::FontRef font_;
    gfx::Color color_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    bool shrink_ = false;
    double minimumFontSize_ = 0;
    TextBorderStyle border_ = TextBorderStyle::None;
    bool secure_ = false;
    bool clearsOnBegin_ = false;
    bool editing_ = false;
    // Weak, so the field does not keep its delegate alive; someone else must own it.
    std::weak_ptr<TextFieldDelegate> delegate_;
};
using TextFieldRef = std::shared_ptr<TextField>;

// Extends the scroll delegate, so one object can hear about both scrolling and editing. As with
// the field's delegate, nullopt means the question was left unanswered.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<bool> textViewShouldBeginEditing(TextView&) { return std::nullopt; }
    virtual void textViewDidBeginEditing(TextView&) {}
    virtual void textViewDidEndEditing(TextView&) {}
    virtual std::optional<bool> textView_shouldChangeTextInRange_replacementText(TextView&, TextRange, const std::string&) {
        return std::nullopt;
    }
    virtual void textViewDidChange(TextView&) {}
};

class TextView : public ScrollView, public TextInputClient {
    OSTREL_CLASS(TextView, ScrollView)
public:
    static void registerMethods(core::Methods<TextView>& m);
    TextView();

    const std::string& text() const { return buffer_.text(); }
    void setText(std::string t);
    const gfx::FontRef& font() const { return font_; }
    void setFont(gfx::FontRef f);
    gfx::Color textColor() const { return color_; }
    void setTextColor(gfx::Color c);
    gfx::TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(gfx::TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    bool isSelectable() const { return selectable_; }
    // Does not affect focus: canBecomeFirstResponder looks at editable_ alone.
    void setSelectable(bool s) { selectable_ = s; }
    gfx::EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(gfx::EdgeInsets i) { inset_ = i; setNeedsDisplay(); }
    std::shared_ptr<TextViewDelegate> textDelegate() const { return textDelegate_.lock(); }
    void setTextDelegate(std::shared_ptr<TextViewDelegate> d);
    TextRange selectedRange() const { return buffer_.selectedRange(); }
    void setSelectedRange(TextRange r);
    bool isEditing() const { return editing_; }

    // A view that is selectable but not editable is refused as first responder, and so never
    // reaches keyboard focus by that route.
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    void insertText(const std::string& utf8) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& utf8) override;
    void unmarkText() override;
    bool insertReturn() override;

    void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    // The given width (or the view's, for 0) and the height the text takes wrapped to it.
    gfx::Size sizeThatFits(gfx::Size size) const override;

protected:
    // The visible text depends on the offset, so each scroll step has to run drawRect again.
    void contentOffsetDidChange() override { setNeedsDisplay(); }

private:
    void replace(TextRange r, const std::string& with);
    gfx::TextAttributes attributes() const;

    TextBuffer buffer_;
    gfx::FontRef font_;
    gfx::Color color_ = gfx::Color::black();
    gfx::TextAlignment alignment_ = gfx::TextAlignment::Natural;
    bool editable_ = true;
    bool selectable_ = true;
    bool editing_ = false;
    // In the order top, left, bottom, right: 8 points above and below the text, none at the sides.
    gfx::EdgeInsets inset_{8, 0, 8, 0};
    // Weak although setTextDelegate takes a shared pointer: the caller must keep the delegate
    // alive, and textDelegate() gives null once it is gone.
    std::weak_ptr<TextViewDelegate> textDelegate_;
};
using TextViewRef = std::shared_ptr<TextView>;

}  // namespace ui
