/*
 * Turns a push payload's JSON into alert text, splits that text into plain and link pieces, and
 * shows them in a centred card over a host view. The splitter, pieces, feeds the link list, the
 * HTML form and the message view alike. The message view turns its pieces into word frames at
 * layout, and drawing and tap testing both read those stored frames. A tapped link travels through
 * onLink to openLink, which closes the alert before opening the address. One alert is current at a
 * time, held here only by a weak reference.
 */
#include "info/OstrelPushAlert.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "platform/gfx/NamedColors.h"
#include "info/InfoSettings.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/ui/Touch.h"

namespace pushmessage {

namespace {

bool startsWith(const std::string& s, const std::string& p) { return s.size() >= p.size() && s.compare(0, p.size(), p) == 0; }

bool isLinkPiece(const std::string& piece, const std::vector<std::string>& hosts) {
    if (startsWith(piece, "http://") || startsWith(piece, "https://") || startsWith(piece, "www.")) return piece.size() > 4;
    for (const auto& h : hosts)
        if (!h.empty() && startsWith(piece, h)) return true;
    return false;
}

std::string urlOf(const std::string& piece) {
    if (startsWith(piece, "http://") || startsWith(piece, "https://")) return piece;
    return "http://" + piece;
}

// Works character by character, so the ampersands it inserts are not escaped again. Quotes are
// covered because the result also goes inside the href attribute.
std::string escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '\r': break;
            case '\n': out += "<br/>"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<Piece> pieces(const std::string& text, const std::vector<std::string>& hosts) {
    std::vector<Piece> out;
    // Joins neighbouring plain text into one piece but keeps each line break as a piece of its
    // own, which layoutWords relies on when it compares a whole piece with "\n". "Hi all", a line
    // break, a link and " now" give four pieces.
    auto plain = [&](const std::string& s) {
        if (s.empty()) return;
        if (!out.empty() && !out.back().isLink() && out.back().text != "\n" && s != "\n")
            out.back().text += s;
        else
            out.push_back({s, ""});
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\r') {
            ++i;
            continue;
        }
        if (c == '\n' || c == ' ') {
            plain(std::string(1, c));
            ++i;
            continue;
        }
        // The character at i is neither a blank nor a break here, so the word has at least one
        // character and the loop moves on.
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\r') ++end;
        std::string word = text.substr(i, end - i);
        if (isLinkPiece(word, hosts))
            out.push_back({word, urlOf(word)});
        else
            plain(word);
        i = end;
    }
    return out;
}

// Gives the links as written in the text, not their completed addresses, in order of first
// appearance and without repeats.
std::vector<std::string> links(const std::string& text, const std::vector<std::string>& hosts) {
    std::vector<std::string> out;
    for (const auto& p : pieces(text, hosts))
        if (p.isLink() && std::find(out.begin(), out.end(), p.text) == out.end()) out.push_back(p.text);
    return out;
}

std::string HTMLWithTitle_withText(const std::string& title, const std::string& text,
                                   const std::vector<std::string>& hosts) {
    std::string body;
    for (const auto& p : pieces(text, hosts)) {
        if (p.isLink())
            body += "<a href=\"" + escape(p.url) + "\">" + escape(p.text) + "</a>";
        else
            body += escape(p.text);
    }
    return "<html><body style=\"background-color: transparent; font-size: 16px; line-height: 20px; "
           "text-align: center; margin: 20px 10px 20px 10px;\">"
           "<div style=\"font-family: 'HelveticaNeue-Bold'; color: black;\">" +
           escape(title) + "</div><div style=\"font-family: 'HelveticaNeue'; color: black;\">" + body +
           "</div></body></html>";
}

std::vector<std::string> settingLinkHosts() {
    std::vector<std::string> hosts;
    std::string all = infosettings::setting(infosettings::kPushLinkHosts), cur;
    // The added blank flushes the last host, so nothing is left over after the loop. Runs of
    // separators yield no empty entries: "a, b" gives "a" and "b".
    for (char c : all + " ") {
        if (c == ' ' || c == ',' || c == '\n' || c == '\t') {
            if (!cur.empty()) hosts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    return hosts;
}

namespace {

core::Value fromJSON(const nlohmann::json& j, int depth) {
    // Bounds the recursion: the top value has depth 0, and anything nested more than 16 levels
    // below it becomes an empty value.
    if (depth > 16) return core::Value();
    if (j.is_string()) return core::Value(j.get<std::string>());
    if (j.is_boolean()) return core::Value(j.get<bool>());
    // Must come before the is_number test, which is true for integers as well and would turn them
    // into doubles.
    if (j.is_number_integer()) return core::Value(j.get<int64_t>());
    if (j.is_number()) return core::Value(j.get<double>());
    if (j.is_array()) {
        core::Array a;
        for (const auto& e : j) a.push_back(fromJSON(e, depth + 1));
        return core::Value(std::move(a));
    }
    if (j.is_object()) {
        core::Dictionary d;
        for (auto it = j.begin(); it != j.end(); ++it) d[it.key()] = fromJSON(it.value(), depth + 1);
        return core::Value(std::move(d));
    }
    return core::Value();
}

}  // namespace

core::Value payloadFromJSON(const std::string& json) {
    // With exceptions switched off, malformed JSON comes back as a discarded value instead of
    // throwing, and the caller gets an empty payload.
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded()) return core::Value();
    return fromJSON(j, 0);
}

// Only a plain string alert is used; an alert sent as a dictionary yields "", and
// showAlertViewWithTitle_message_onView shows nothing for an empty message.
std::string alertText(const core::Value& payload) {
    if (!payload.isDictionary()) return "";
    const auto& aps = payload["aps"];
    if (!aps.isDictionary()) return "";
    const auto& alert = aps["alert"];
    return alert.isString() ? alert.stringValue() : std::string();
}

}  // namespace pushmessage

// ---- The message view ------------------------------------------------------------------------

namespace {

constexpr double kLine = 20;
constexpr double kCardWidth = 300;

// Measuring and drawing share these attributes, so a word's frame fits the text drawn into it.
gfx::TextAttributes wordAttributes(bool link) {
    gfx::TextAttributes a;
    a.font = gfx::Font::systemFont(16);
    a.color = link ? gfx::namedColor("info.alert.link") : gfx::namedColor("info.alert.text");
    a.lineBreak = gfx::LineBreakMode::Clip;
    return a;
}

std::weak_ptr<OstrelPushAlertView>& current() {
    static std::weak_ptr<OstrelPushAlertView> v;
    return v;
}

}  // namespace

// The stored words hold indices into pieces_, so a new list needs a fresh layout before the words
// are drawn or tested for taps.
void OstrelLinkTextView::setPieces(std::vector<pushmessage::Piece> pieces) {
    pieces_ = std::move(pieces);
    setNeedsLayout();
    setNeedsDisplay();
}

// Fills lines greedily from the left and centres each one when it ends. Every line is 20 points
// high, and the total goes to height when that is not null.
std::vector<OstrelLinkTextView::Word> OstrelLinkTextView::layoutWords(double width, double* height) const {
    std::vector<Word> words;
    std::vector<size_t> lineStart = {0};
    double x = 0, y = 0;
    const double space = gfx::measureText(" ", wordAttributes(false)).width;
    auto endLine = [&] {
        // Centre the words of the line just ended.
        size_t from = lineStart.back();
        // A line without words, as between two line breaks, only moves y down. Otherwise, at width
        // 280 a last word ending at 200 shifts its whole line by 40.
        if (from < words.size()) {
            double right = words.back().frame.maxX();
            double shift = std::max(0.0, (width - right) / 2);
            for (size_t i = from; i < words.size(); ++i) words[i].frame.origin.x += shift;
        }
        lineStart.push_back(words.size());
        x = 0;
        y += kLine;
    };
    for (size_t pi = 0; pi < pieces_.size(); ++pi) {
        const auto& p = pieces_[pi];
        if (p.text == "\n") {
            endLine();
            continue;
        }
        // Plain pieces break at blanks; a link is one word.
        std::vector<std::string> parts;
        if (p.isLink()) {
            parts.push_back(p.text);
        } else {
            std::string cur;
            for (char c : p.text) {
                if (c == ' ') {
                    if (!cur.empty()) parts.push_back(cur);
                    cur.clear();
                } else {
                    cur += c;
                }
            }
            if (!cur.empty()) parts.push_back(cur);
        }
        for (const auto& w : parts) {
            // A word wider than the view is capped at the full width, so it takes a line of its
            // own and is clipped.
            double ww = std::min(width, gfx::measureText(w, wordAttributes(p.isLink())).width);
            // Gaps come from here and not from the text, so several blanks in a row shrink to one
            // and a line never starts with a gap.
            double start = x == 0 ? 0 : x + space;
            if (x > 0 && start + ww > width) {
                endLine();
                start = 0;
            }
            words.push_back({gfx::Rect(start, y, ww, kLine), w, pi});
            x = start + ww;
        }
    }
    // Closes the last line. A trailing line break after words adds no blank line, while an empty
    // piece list still counts as one line, 20 points.
    if (x > 0 || words.empty()) endLine();
    if (height) *height = y;
    return words;
}

gfx::Size OstrelLinkTextView::sizeThatFits(gfx::Size size) const {
    double h = 0;
    // Without a usable width it measures at 280, the inner width the card gives the message.
    layoutWords(size.width > 0 ? size.width : kCardWidth - 20, &h);
    return {size.width, h};
}

void OstrelLinkTextView::layoutSubviews() { words_ = layoutWords(bounds().size.width, nullptr); }

void OstrelLinkTextView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx) return;
    for (const auto& w : words_) {
        const bool link = pieces_[w.piece].isLink();
        gfx::drawText(*ctx, w.text, w.frame, wordAttributes(link));
        if (link) {
            ctx->setFillColor(gfx::namedColor("info.alert.link"));
            ctx->fillRect(gfx::Rect(w.frame.minX(), w.frame.maxY() - 2, w.frame.width(), 1));
        }
    }
}

std::string OstrelLinkTextView::linkAt(gfx::Point p) const {
    for (const auto& w : words_) {
        // Each word's area reaches 4 points past its frame on every side, so a link at y 20 to 40
        // takes taps from 16 to 44. Where the areas of two links overlap, the earlier one wins.
        gfx::Rect hit(w.frame.minX() - 4, w.frame.minY() - 4, w.frame.width() + 8, w.frame.height() + 8);
        if (hit.contains(p) && pieces_[w.piece].isLink()) return pieces_[w.piece].url;
    }
    return "";
}

void OstrelLinkTextView::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    for (const auto& t : touches) {
        std::string url = linkAt(t->locationInView(this));
        // The first touch on a link settles it: the callback closes the alert, so no further touch
        // is looked at.
        if (!url.empty() && onLink) {
            onLink(url);
            return;
        }
    }
    ui::View::touchesEnded_withEvent(touches, event);
}

// ---- The alert -------------------------------------------------------------------------------

void OstrelPushAlertView::registerMethods(core::Methods<OstrelPushAlertView>& m) {
    m.add("dismiss:", &OstrelPushAlertView::dismiss);
}

std::shared_ptr<OstrelPushAlertView> OstrelPushAlertView::currentAlertView() { return current().lock(); }

// Returns null without a host or a message; an empty title is allowed. An alert already up is
// dismissed first, so two never stack.
std::shared_ptr<OstrelPushAlertView> OstrelPushAlertView::showAlertViewWithTitle_message_onView(
    const std::string& title, const std::string& message, const ui::ViewRef& host) {
    if (!host || message.empty()) return nullptr;
    if (auto old = current().lock()) old->dismiss();
    auto a = core::make<OstrelPushAlertView>();
    a->setFrame(host->bounds());
    a->setBackgroundColor(gfx::namedColor("info.alert.dim"));
    a->card_ = core::make<ui::View>();
    a->card_->setBackgroundColor(gfx::namedColor("info.alert.background"));
    a->card_->layer()->setCornerRadius(14);
    a->card_->setClipsToBounds(true);
    a->addSubview(a->card_);
    a->title_ = core::make<ui::Label>();
    a->title_->setFont(gfx::Font::boldSystemFont(16));
    a->title_->setTextColor(gfx::namedColor("info.alert.text"));
    a->title_->setTextAlignment(gfx::TextAlignment::Center);
    a->title_->setNumberOfLines(0);
    a->title_->setText(title);
    a->card_->addSubview(a->title_);
    a->message_ = core::make<OstrelLinkTextView>();
    a->message_->setBackgroundColor(gfx::Color::clear());
    a->message_->setPieces(pushmessage::pieces(message, pushmessage::settingLinkHosts()));
    // The alert owns the message view and that view owns the block, so a strong reference here
    // would keep the alert alive for good.
    std::weak_ptr<OstrelPushAlertView> weak = a;
    a->message_->onLink = [weak](const std::string& url) {
        if (auto self = weak.lock()) self->openLink(url);
    };
    a->card_->addSubview(a->message_);
    a->line_ = core::make<ui::View>();
    a->line_->setBackgroundColor(gfx::namedColor("info.alert.separator"));
    a->card_->addSubview(a->line_);
    a->ok_ = ui::Button::buttonWithType(ui::ButtonType::System);
    a->ok_->setTitle_forState(core::localizedString("OK"), ui::ControlStateNormal);
    a->ok_->setTitleColor_forState(gfx::namedColor("info.alert.link"), ui::ControlStateNormal);
    a->ok_->titleLabel()->setFont(gfx::Font::boldSystemFont(17));
    // The action name must match the one added in registerMethods.
    a->ok_->addTarget_action_forControlEvents(a, "dismiss:", ui::ControlEventTouchUpInside);
    a->card_->addSubview(a->ok_);
    host->addSubview(a);
    a->setNeedsLayout();
    a->layoutIfNeeded();
    current() = a;
    return a;
}

// Stacks the parts from the top and sizes the card to fit. With a one-line title and three message
// lines, y runs 20, 40, 100, 120; the separator sits at 120, the button fills 121 to 165, and the
// card is 165 high.
void OstrelPushAlertView::layoutSubviews() {
    const double w = kCardWidth, inner = w - 20;
    double y = 20;
    gfx::Size t = title_->sizeThatFits(gfx::Size(inner, 0));
    // The minimum of 20 keeps a line's height for an empty title.
    title_->setFrame(gfx::Rect(10, y, inner, std::max(20.0, t.height)));
    y += std::max(20.0, t.height);
    gfx::Size m = message_->sizeThatFits(gfx::Size(inner, 0));
    message_->setFrame(gfx::Rect(10, y, inner, m.height));
    y += m.height + 20;
    line_->setFrame(gfx::Rect(0, y, w, 1));
    ok_->setFrame(gfx::Rect(0, y + 1, w, 44));
    y += 45;
    const gfx::Rect b = bounds();
    card_->setFrame(gfx::Rect((b.size.width - w) / 2, (b.size.height - y) / 2, w, y));
}

void OstrelPushAlertView::dismiss(const core::Value&) {
    // Keeps the alert alive to the end of the method, since removing it from the host may drop the
    // last other reference.
    auto self = std::static_pointer_cast<OstrelPushAlertView>(shared_from_this());
    // Clears the slot only when it still points at this alert, so dismissing an older one cannot
    // unregister its successor.
    if (current().lock() == self) current().reset();
    removeFromSuperview();
}

// The alert is gone before the browser is asked, so a failure to open the link is only logged.
void OstrelPushAlertView::openLink(const std::string& url) {
    dismiss();
    if (!services::desktopHandOff().openURL(url)) core::logWarning("Could not open the message's link");
}
