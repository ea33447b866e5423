// The visual format language, the part of it layouts write:
//   (H:|V:)? ("|" connection)? "[" view ("(" predicates ")")? "]" (connection view)* (connection "|")?
//   connection: ""            flush
//               "-"           standard spacing (8 between views, 20 to the superview)
//               "-" simple "-"        a number or a metric name
//               "-(" predicates ")-"  "==10@750", ">=name", "<=20", comma-separated
//   view predicates relate the view's length to a number, a metric or another view.

#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/core/Log.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {

namespace {

// One relation from a parenthesised list, or a bare spacing. When viewName is set, constant is
// only a placeholder 0 and is not used.
struct Predicate {
    LayoutRelation relation = LayoutRelation::Equal;
    double constant = 0;
    std::string viewName;  // relates to another view's length instead
    LayoutPriority priority = LayoutPriorityRequired;
};

struct Connection {
    bool present = false;  // false: the elements are flush (a zero gap)
    // The gap is a bare "-". Its size is not known while parsing, since it depends on whether
    // either neighbour is the superview.
    bool standard = false;
    std::vector<Predicate> predicates;
};

struct ViewElement {
    std::string name;
    std::vector<Predicate> predicates;
};

// A cursor over the format with one method per grammar rule. Errors do not throw: the rule records
// a message and returns early, so callers have to check failed() before using what they got. Both
// constructor arguments are held by reference and must outlive the parser.
class Parser {
public:
    Parser(const std::string& s, const std::map<std::string, double>& metrics) : s_(s), metrics_(metrics) {}

    bool atEnd() const { return i_ >= s_.size(); }
    // The end reads as '\0', which matches no token, so the rules can test the next character
    // without a bounds check.
    char peek() const { return atEnd() ? '\0' : s_[i_]; }
    bool accept(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    bool acceptText(const char* t) {
        size_t n = std::char_traits<char>::length(t);
        if (s_.compare(i_, n, t) != 0) return false;
        i_ += n;
        return true;
    }
    void fail(const std::string& why) {
        // Only the first error is kept, so a specific message such as "unknown metric" survives
        // the more general ones its callers add while unwinding. The position counts characters in
        // the text without its whitespace.
        if (error_.empty()) error_ = why + " at " + std::to_string(i_);
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    std::string identifier() {
        size_t b = i_;
        while (!atEnd() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) ++i_;
        // A name may not begin with a digit; the cursor goes back and the empty result tells the
        // caller there was no name.
        if (b < i_ && std::isdigit(static_cast<unsigned char>(s_[b]))) {
            i_ = b;
            return {};
        }
        return s_.substr(b, i_ - b);
    }

    std::optional<double> number() {
        const char* start = s_.c_str() + i_;
        // strtod alone would also skip spaces and accept words such as "inf" or "nan", which could
        // be metric or view names. A sign is allowed, so "[a]--5-[b]" reads as a gap of -5.
        if (!(std::isdigit(static_cast<unsigned char>(*start)) || *start == '-' || *start == '+' || *start == '.'))
            return std::nullopt;
        char* end = nullptr;
        double v = std::strtod(start, &end);
        if (end == start) return std::nullopt;
        i_ += size_t(end - start);
        return v;
    }

    // A number or a metric name.
    std::optional<double> constantOrMetric(std::string* viewName) {
        if (auto n = number()) return n;
        std::string id = identifier();
        if (id.empty()) return std::nullopt;
        // Metrics are looked up first, so a metric hides a view of the same name. An unknown name
        // counts as a view only when the caller passed viewName; whether that view exists is
        // checked after parsing.
        auto it = metrics_.find(id);
        if (it != metrics_.end()) return it->second;
        if (viewName) {
            *viewName = id;
            return 0.0;
        }
        fail("unknown metric '" + id + "'");
        return std::nullopt;
    }

    std::optional<Predicate> predicate(bool allowViews) {
        Predicate p;
        // With no operator the relation stays Equal, so "[a(100)]" means the same as "[a(==100)]".
        if (acceptText("=="))
            p.relation = LayoutRelation::Equal;
        else if (acceptText("<="))
            p.relation = LayoutRelation::LessThanOrEqual;
        else if (acceptText(">="))
            p.relation = LayoutRelation::GreaterThanOrEqual;
        std::string view;
        auto c = constantOrMetric(allowViews ? &view : nullptr);
        if (!c) {
            fail("expected a number");
            return std::nullopt;
        }
        p.constant = *c;
        p.viewName = view;
        if (accept('@')) {
            auto pr = constantOrMetric(nullptr);
            if (!pr) {
                fail("expected a priority");
                return std::nullopt;
            }
            p.priority = LayoutPriority(*pr);
        }
        return p;
    }

    // "(" predicate ("," predicate)* ")"
    std::vector<Predicate> predicateList(bool allowViews) {
        std::vector<Predicate> out;
        if (!accept('(')) {
            fail("expected '('");
            return out;
        }
        do {
            auto p = predicate(allowViews);
            if (!p) return out;
            out.push_back(*p);
        } while (accept(','));
        if (!accept(')')) fail("expected ')'");
        return out;
    }

    // After a view or "|": a connection, or nothing when the next element follows directly.
    Connection connection() {
        Connection c;
        if (!accept('-')) return c;
        c.present = true;
        if (peek() == '[' || peek() == '|') {
            c.standard = true;
            return c;
        }
        if (peek() == '(') {
            // Views are not allowed here: a gap relates to a number or a metric only.
            c.predicates = predicateList(false);
        } else {
            auto v = constantOrMetric(nullptr);
            if (!v) {
                fail("expected a spacing");
                return c;
            }
            Predicate p;
            p.constant = *v;
            c.predicates.push_back(p);
        }
        // The closing dash is required after an explicit spacing, in both the bare and the
        // parenthesised form.
        if (!accept('-')) fail("expected '-'");
        return c;
    }

    std::optional<ViewElement> view() {
        if (!accept('[')) {
            fail("expected '['");
            return std::nullopt;
        }
        ViewElement v;
        v.name = identifier();
        if (v.name.empty()) {
            fail("expected a view name");
            return std::nullopt;
        }
        if (peek() == '(') v.predicates = predicateList(true);
        if (!accept(']')) {
            fail("expected ']'");
            return std::nullopt;
        }
        return v;
    }

private:
    const std::string& s_;
    const std::map<std::string, double>& metrics_;
    size_t i_ = 0;
    std::string error_;
};

}  // namespace

std::vector<LayoutConstraintRef> LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
    const std::string& format, unsigned /*options*/, const std::map<std::string, double>& metrics,
    const std::map<std::string, std::shared_ptr<LayoutItem>>& views) {
    // Whitespace is dropped everywhere, even inside names, so the parser rules never have to skip
    // it.
    std::string compact;
    for (char c : format)
        if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
    Parser p(compact, metrics);

    bool vertical = false;
    if (p.acceptText("V:"))
        vertical = true;
    else
        p.acceptText("H:");
    // Leading and trailing are used for the horizontal axis, not left and right.
    const LayoutAttribute start = vertical ? LayoutAttribute::Top : LayoutAttribute::Leading;
    const LayoutAttribute end = vertical ? LayoutAttribute::Bottom : LayoutAttribute::Trailing;
    const LayoutAttribute length = vertical ? LayoutAttribute::Height : LayoutAttribute::Width;

    // For the superview the view member stays empty. Such an element can only be the first or the
    // last one.
    struct Element {
        bool superview;
        ViewElement view;
    };
    std::vector<Element> elements;
    std::vector<Connection> connections;  // connections[i] sits between elements i and i+1

    if (p.accept('|')) {
        elements.push_back({true, {}});
        connections.push_back(p.connection());
    }
    while (!p.failed() && p.peek() == '[') {
        auto v = p.view();
        if (!v) break;
        elements.push_back({false, *v});
        if (p.atEnd()) break;
        if (p.peek() == '|') {
            connections.push_back({});
            p.accept('|');
            elements.push_back({true, {}});
            break;
        }
        // When the next view follows directly this is an empty connection, and it is still stored
        // so that connections[i] keeps its place between elements i and i+1.
        Connection c = p.connection();
        if (p.failed()) break;
        connections.push_back(c);
        if (p.accept('|')) {
            elements.push_back({true, {}});
            break;
        }
    }
    if (!p.failed() && !p.atEnd()) p.fail("unexpected text");
    if (!p.failed() && (elements.empty() || (elements.size() == 1 && elements[0].superview)))
        p.fail("no view");
    // Catches text such as "[a]-10-", which has one element and one connection. Past this check
    // elements[i + 1] exists for each connection, which the last loop relies on.
    if (!p.failed() && connections.size() >= elements.size()) p.fail("a connection leads nowhere");

    auto lookup = [&](const std::string& name) -> std::shared_ptr<LayoutItem> {
        auto it = views.find(name);
        return it == views.end() ? nullptr : it->second;
    };
    std::shared_ptr<LayoutItem> superview;
    if (!p.failed()) {
        for (const auto& e : elements) {
            if (e.superview) continue;
            auto item = lookup(e.view.name);
            if (!item) {
                p.fail("no view named '" + e.view.name + "'");
                break;
            }
            for (const auto& pr : e.view.predicates)
                if (!pr.viewName.empty() && !lookup(pr.viewName)) p.fail("no view named '" + pr.viewName + "'");
            // The first listed view that has a parent supplies the item "|" stands for.
            if (!superview && item->layoutParentItem()) superview = item->layoutParentItem()->layoutItemRef();
        }
        bool needsSuper = elements.front().superview || elements.back().superview;
        if (!p.failed() && needsSuper && !superview) p.fail("'|' needs the views to have a superview");
    }
    // All checks are done before a constraint is made, so a bad format gives an empty result and
    // not a partial set.
    if (p.failed()) {
        core::logTagged("LAYOUT", "Unable to parse constraint format \"%s\": %s", format.c_str(), p.error().c_str());
        return {};
    }

    std::vector<LayoutConstraintRef> out;
    auto emit = [&](const std::shared_ptr<LayoutItem>& a, LayoutAttribute aa, LayoutRelation r,
                    const std::shared_ptr<LayoutItem>& b, LayoutAttribute ba, double m, double c, LayoutPriority pr) {
        auto k = core::make<LayoutConstraint>(a, aa, r, b, ba, m, c);
        k->setPriority(pr);
        out.push_back(k);
    };
    for (const auto& e : elements) {
        if (e.superview) continue;
        auto item = lookup(e.view.name);
        // Each predicate becomes its own constraint: "[a(>=50,<=100@750)]" gives a required
        // minimum length of 50 and a maximum of 100 at priority 750.
        for (const auto& pr : e.view.predicates) {
            if (pr.viewName.empty())
                emit(item, length, pr.relation, nullptr, LayoutAttribute::NotAnAttribute, 1, pr.constant, pr.priority);
            else
                emit(item, length, pr.relation, lookup(pr.viewName), length, 1, 0, pr.priority);
        }
    }
    for (size_t i = 0; i < connections.size(); ++i) {
        const Element& a = elements[i];
        const Element& b = elements[i + 1];
        auto itemA = a.superview ? superview : lookup(a.view.name);
        auto itemB = b.superview ? superview : lookup(b.view.name);
        // "later start relation earlier end + gap"; against the superview the edges are its own.
        LayoutAttribute edgeA = a.superview ? start : end;
        // The later element is always the first item, so positive gaps push inwards at both ends.
        // "|-[a]-10-[b]|" gives a.leading = superview.leading + 20, b.leading = a.trailing + 10
        // and superview.trailing = b.trailing + 0.
        LayoutAttribute edgeB = b.superview ? end : start;
        const Connection& c = connections[i];
        std::vector<Predicate> preds = c.predicates;
        // A default Predicate is a required equality with constant 0, which makes the two edges
        // touch.
        if (!c.present) preds = {Predicate{}};
        if (c.standard) {
            Predicate s;
            // The superview spacing applies when either side is the superview; 8 is left for a gap
            // between two views.
            s.constant = (a.superview || b.superview) ? 20 : 8;
            preds = {s};
        }
        // A gap with several predicates, such as "-(>=8,==12@750)-", puts several constraints on
        // the same pair of edges.
        for (const auto& pr : preds) emit(itemB, edgeB, pr.relation, itemA, edgeA, 1, pr.constant, pr.priority);
    }
    return out;
}

}  // namespace ui
