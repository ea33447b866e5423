#pragma once
// A pushed message shown over the editor: an alert card with the title "Ostrel", the message
// with its links made tappable, and one "OK" button. A tapped link closes the alert and opens
// in the browser. One alert at a time (currentAlertView); a new message replaces it.
//
// The message's links are found once, as whole pieces between blanks and line breaks: a piece
// that begins with "http://", "https://" or "www.", or with one of the link hosts of the
// settings. The text is built from those pieces, so a link that contains another
// ("http://www.a.com" and "www.a.com") stays whole. A piece without a scheme opens as an http
// address. Nothing else in the message (another scheme, markup) is ever a link.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace pushmessage {

struct Piece {
    std::string text;  // as it appears in the message (a line break is a piece of its own)
    std::string url;   // the address it opens; empty for plain text
    bool isLink() const { return !url.empty(); }
    bool operator==(const Piece&) const = default;
};

// The message cut into plain text and links, blanks and line breaks kept as plain pieces
// (carriage returns dropped).
std::vector<Piece> pieces(const std::string& text, const std::vector<std::string>& linkHosts);
// The distinct link texts in order of first appearance.
std::vector<std::string> links(const std::string& text, const std::vector<std::string>& linkHosts);
// The page the alert shows, as HTML: the title and the text with anchors, every other
// character of either escaped.
std::string HTMLWithTitle_withText(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& linkHosts);
// The link hosts of the settings.
std::vector<std::string> settingLinkHosts();
// A payload in JSON (what `ostrel --push-message` hands over) as a value: objects, arrays,
// strings, numbers and booleans, at most 16 levels deep; null when it does not parse.
core::Value payloadFromJSON(const std::string& json);
// The alert text of a push payload ("aps" then "alert", a string); empty when it has none.
std::string alertText(const core::Value& payload);

}  // namespace pushmessage

// The message with its links: words laid out in centred lines, links in the link colour and
// underlined; a tap on a link runs onLink with its address.
class OstrelLinkTextView : public ui::View {
    OSTREL_CLASS(OstrelLinkTextView, ui::View)
public:
    void setPieces(std::vector<pushmessage::Piece> pieces);
    const std::vector<pushmessage::Piece>& pieces() const { return pieces_; }
    std::function<void(const std::string& url)> onLink;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;
    void drawRect(const gfx::Rect& rect) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    // Where each word sits (after layout), with the index of its piece.
    struct Word {
        gfx::Rect frame;
        std::string text;
        size_t piece;
    };
    const std::vector<Word>& words() const { return words_; }
    // The address of the link at a point of the view, "" when none.
    std::string linkAt(gfx::Point p) const;

private:
    std::vector<Word> layoutWords(double width, double* height) const;
    std::vector<pushmessage::Piece> pieces_;
    std::vector<Word> words_;
};

class OstrelPushAlertView : public ui::View {
    OSTREL_CLASS(OstrelPushAlertView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelPushAlertView>& m);
    // Shows the message over the view (the editor's root view); nothing without a host or
    // without text.
    static std::shared_ptr<OstrelPushAlertView> showAlertViewWithTitle_message_onView(const std::string& title,
                                                                                      const std::string& message,
                                                                                      const ui::ViewRef& host);
    static std::shared_ptr<OstrelPushAlertView> currentAlertView();
    // The OK button, and what a tapped link does.
    void dismiss(const core::Value& sender = {});
    void openLink(const std::string& url);

    const std::shared_ptr<ui::Label>& titleLabel() const { return title_; }
    const std::shared_ptr<OstrelLinkTextView>& messageView() const { return message_; }
    const std::shared_ptr<ui::Button>& okButton() const { return ok_; }
    const ui::ViewRef& card() const { return card_; }
    void layoutSubviews() override;

private:
    ui::ViewRef card_;
    std::shared_ptr<ui::Label> title_;
    std::shared_ptr<OstrelLinkTextView> message_;
    std::shared_ptr<ui::Button> ok_;
    ui::ViewRef line_;
};
