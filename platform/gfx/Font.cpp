/*
 * Turns platform font names into installed faces, measures text and draws it through Pango and
 * cairo. A name becomes a family and a style, the family passes through an alias table and then
 * fontconfig, and the resulting Font keeps plain values, not Pango objects. Pango descriptions,
 * metrics and layouts are built from those values on each call and released before it returns.
 * Measuring uses one shared context and drawing makes its own on the target cairo surface, both
 * set up by configure(), so that drawn text takes the space that was measured. One lock guards the
 * shared font map and context.
 */
#include "platform/gfx/Font.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <cstring>

#include "platform/gfx/Context.h"

namespace gfx {

namespace {

// Pango's font map is not thread-safe: every use goes through this lock.
std::recursive_mutex& pangoMutex() {
    // Recursive, so a thread already holding the lock can enter another locking function without
    // blocking on itself. As a function-local static it is built on first use, whatever the order
    // of static initialisation elsewhere.
    static std::recursive_mutex m;
    return m;
}

// Metrics without hinting, at 72 units an inch, so one unit is one point whatever the
// device: measurements stay the same at every scale.
void configure(PangoContext* pc) {
    pango_cairo_context_set_resolution(pc, 72);
    pango_context_set_round_glyph_positions(pc, FALSE);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    // Pango copies the options, so they can be destroyed straight after.
    pango_cairo_context_set_font_options(pc, o);
    cairo_font_options_destroy(o);
}

// Built once and kept for the life of the process. The context is shared, so callers must hold
// pangoMutex() for as long as they use it or a layout made from it.
PangoContext* measuringContext() {
    static PangoContext* pc = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        configure(c);
        return c;
    }();
    return pc;
}

std::string lower(std::string s) {
    // The cast matters: std::tolower is undefined for negative values, which a plain char holds
    // for non-ASCII UTF-8 bytes where char is signed.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The platform's family names to families installed here.
std::string aliasFamily(const std::string& family) {
    static const std::map<std::string, std::string> aliases = {
        {"helveticaneue", "Liberation Sans"}, {"helvetica", "Liberation Sans"},   {"arial", "Liberation Sans"},
        {"arialmt", "Liberation Sans"},       {"avenir", "Liberation Sans"},      {"avenirnext", "Liberation Sans"},
        {"courier", "Liberation Mono"},       {"couriernew", "Liberation Mono"},  {"menlo", "DejaVu Sans Mono"},
        {"timesnewroman", "Liberation Serif"}, {"times", "Liberation Serif"},     {"georgia", "Liberation Serif"},
        {"system", "DejaVu Sans"},            {".sfui", "DejaVu Sans"},           {"sfpro", "DejaVu Sans"},
        {"sfprotext", "DejaVu Sans"},         {"sfprodisplay", "DejaVu Sans"},
        {"merriweather", "DejaVu Serif"},     {"ultra", "Roboto Slab"},
    };
    // Keys are lower case without spaces, so "Helvetica Neue" and "HelveticaNeue" both look up
    // "helveticaneue". A family with no alias is returned exactly as given and left for fontconfig
    // to match.
    std::string key;
    for (char c : lower(family))
        if (c != ' ') key += c;
    auto it = aliases.find(key);
    return it != aliases.end() ? it->second : family;
}

struct Style {
    FontWeight weight = FontWeight::Regular;
    bool italic = false;
};

// Display faces whose one weight is heavier than regular: the face standing in for them is
// taken in its bold weight when the name asks for no weight of its own.
FontWeight defaultWeight(const std::string& family) {
    std::string key;
    for (char c : lower(family))
        if (c != ' ') key += c;
    return key == "ultra" ? FontWeight::Bold : FontWeight::Regular;
}

// Reads a style suffix by searching for known words and erasing those found, so "BoldItalic" first
// gives italic and then "bold" is matched in what remains. Text with no known word, including an
// empty suffix, leaves Regular and upright.
Style parseStyle(std::string s) {
    Style st;
    s = lower(s);
    auto take = [&](const char* word) {
        auto p = s.find(word);
        if (p == std::string::npos) return false;
        s.erase(p, std::strlen(word));
        return true;
    };
    if (take("italic") || take("oblique")) st.italic = true;
    // Longer words come before the words they contain: "semibold" and "extrabold" hold "bold", and
    // "ultralight" holds "light". Testing the short ones first would turn "Semibold" into Bold.
    // One weight at most is taken.
    if (take("ultralight") || take("extralight")) st.weight = FontWeight::UltraLight;
    else if (take("thin")) st.weight = FontWeight::Thin;
    else if (take("light")) st.weight = FontWeight::Light;
    else if (take("medium")) st.weight = FontWeight::Medium;
    else if (take("semibold") || take("demibold")) st.weight = FontWeight::Semibold;
    else if (take("extrabold") || take("heavy")) st.weight = FontWeight::Heavy;
    else if (take("bold")) st.weight = FontWeight::Bold;
    else if (take("black")) st.weight = FontWeight::Black;
    return st;
}

// The installed family fontconfig picks for a family name and style.
std::string installedFamily(const std::string& family, FontWeight weight, bool italic) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // Fontconfig has its own weight scale, so the OpenType number is converted: 400 becomes 80 and
    // 700 becomes 200.
    FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(int(weight)));
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitutions must run before FcFontMatch: the first applies the configuration's rules,
    // the second fills in the properties still unset.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    // The requested family is the answer when nothing matches. A matched name points into the
    // match pattern, so it is copied into out before that pattern is destroyed.
    std::string out = family;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        out = reinterpret_cast<const char*>(name);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return out;
}

// Builds a description that the caller must free. FontWeight uses the same 100 to 900 numbers as
// PangoWeight, so the weight is cast directly.
PangoFontDescription* describe(const Font& f) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, f.family().c_str());
    pango_font_description_set_weight(d, PangoWeight(int(f.weight())));
    pango_font_description_set_style(d, f.italic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is not scaled by the context's resolution. Pango counts in units of 1/1024,
    // so 17 points become 17408.
    pango_font_description_set_absolute_size(d, f.pointSize() * PANGO_SCALE);
    return d;
}

FontRef fontOrSystem(const TextAttributes& a) { return a.font ? a.font : Font::systemFont(17); }

// Shared by measuring and drawing so both break lines the same way. A width of zero or less leaves
// the layout unlimited: lines then end only at line breaks in the text, and the line break mode
// has no effect.
void setupLayout(PangoLayout* layout, const std::string& text, const Font& font, const TextAttributes& a,
                 double width) {
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    // The layout keeps its own copy of the description.
    pango_font_description_free(d);
    // The length is in bytes, not characters, and the text is expected to be UTF-8.
    pango_layout_set_text(layout, text.c_str(), int(text.size()));
    if (width > 0) {
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        switch (a.lineBreak) {
            // Breaks between words, but splits a word that is wider than the whole line.
            case LineBreakMode::WordWrap: pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR); break;
            case LineBreakMode::CharWrap: pango_layout_set_wrap(layout, PANGO_WRAP_CHAR); break;
            // Takes back the width set just above, so the line runs on at full length and the clip
            // in draw() cuts it off.
            case LineBreakMode::Clip: pango_layout_set_width(layout, -1); break;
            case LineBreakMode::TruncateHead: pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_START); break;
            // With no layout height set, ellipsizing keeps each paragraph to one line instead of
            // wrapping it.
            case LineBreakMode::TruncateTail: pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END); break;
            case LineBreakMode::TruncateMiddle: pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_MIDDLE); break;
        }
    }
    // With no width, Pango aligns lines against the widest one, so a single line stays at the
    // starting point. Natural takes the default branch.
    switch (a.alignment) {
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
}

}  // namespace

Font::Font(std::string name, std::string family, double size, FontWeight weight, bool italic)
    : name_(std::move(name)), family_(std::move(family)), size_(size), weight_(weight), italic_(italic) {}

// Splits at the first dash: "HelveticaNeue-Bold" gives family "HelveticaNeue" and style "Bold",
// which end as Liberation Sans at weight 700. The Font keeps the full name as asked for beside the
// family found. A size of zero or less becomes 17.
FontRef Font::named(const std::string& name, double size) {
    if (size <= 0) size = 17;
    std::string family = name, style;
    if (auto dash = name.find('-'); dash != std::string::npos) {
        family = name.substr(0, dash);
        style = name.substr(dash + 1);
    }
    Style st = parseStyle(style);
    if (st.weight == FontWeight::Regular) st.weight = defaultWeight(family);
    std::lock_guard lock(pangoMutex());
    std::string installed = installedFamily(aliasFamily(family), st.weight, st.italic);
    return std::make_shared<Font>(name, installed, size, st.weight, st.italic);
}

FontRef Font::systemFont(double size, FontWeight weight) {
    if (size <= 0) size = 17;
    std::lock_guard lock(pangoMutex());
    std::string installed = installedFamily(aliasFamily("system"), weight, false);
    // The name ".SFUI" is itself in the alias table, so passing it back to named() reaches the
    // same family.
    return std::make_shared<Font>(".SFUI", installed, size, weight, false);
}

// Keeps the family already resolved, so no new font match is made. The size is taken as given.
FontRef Font::withSize(double size) const { return std::make_shared<Font>(name_, family_, size, weight_, italic_); }

std::vector<std::string> Font::familyNames() {
    std::lock_guard lock(pangoMutex());
    PangoFontFamily** families = nullptr;
    int n = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &n);
    // The set sorts the names by byte value and drops duplicates.
    std::set<std::string> names;
    for (int i = 0; i < n; ++i) names.insert(pango_font_family_get_name(families[i]));
    // Only the array belongs to the caller; the families in it stay owned by the font map.
    g_free(families);
    return {names.begin(), names.end()};
}

namespace {
// The caller must hold pangoMutex() and unref the result. The null language stands for the default
// one of the locale.
PangoFontMetrics* metricsFor(const Font& f) {
    PangoFontDescription* d = describe(f);
    PangoFontMetrics* m = pango_context_get_metrics(measuringContext(), d, nullptr);
    pango_font_description_free(d);
    return m;
}
}  // namespace

// Metrics are looked up on each call and converted from Pango units, so an ascent of 15360 gives
// 15 points.
double Font::ascender() const {
    std::lock_guard lock(pangoMutex());
    PangoFontMetrics* m = metricsFor(*this);
    double v = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::descender() const {
    std::lock_guard lock(pangoMutex());
    PangoFontMetrics* m = metricsFor(*this);
    // Pango reports the descent as a positive distance below the baseline, hence the sign change.
    double v = -pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::lineHeight() const {
    std::lock_guard lock(pangoMutex());
    PangoFontMetrics* m = metricsFor(*this);
    int h = pango_font_metrics_get_height(m);
    // Pango gives a height of zero when the font states none; ascent plus descent then stands in
    // for it.
    if (h <= 0) h = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
    pango_font_metrics_unref(m);
    return h / double(PANGO_SCALE);
}

// Works on a description alone, without the font map or the shared context, so it takes no lock.
// The string from Pango is copied before being freed.
std::string Font::pangoDescription() const {
    PangoFontDescription* d = describe(*this);
    char* s = pango_font_description_to_string(d);
    std::string out = s;
    g_free(s);
    pango_font_description_free(d);
    return out;
}

Size measureText(const std::string& text, const TextAttributes& attrs, double maxWidth) {
    FontRef font = fontOrSystem(attrs);
    std::lock_guard lock(pangoMutex());
    PangoLayout* layout = pango_layout_new(measuringContext());
    setupLayout(layout, text, *font, attrs, maxWidth);
    PangoRectangle logical;
    // Logical extents count advances and line heights rather than inked pixels, so spaces take up
    // room. Empty text still measures one line high, with zero width.
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

namespace {
void draw(Context& ctx, const std::string& text, Point at, double width, const Rect* clip, const TextAttributes& attrs) {
    FontRef font = fontOrSystem(attrs);
    // A colour that yields no components is drawn as opaque black.
    RGBA c = attrs.color.rgbaComponents().value_or(RGBA{0, 0, 0, 1});
    std::lock_guard lock(pangoMutex());
    // The cairo context is used only between this call and endDirectDrawing(), which must stay
    // paired. Inside them, save and restore keep the clip and source colour from leaking into
    // later drawing.
    ctx.beginDirectDrawing();
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    if (clip) {
        cairo_rectangle(cr, clip->minX(), clip->minY(), clip->width(), clip->height());
        cairo_clip(cr);
    }
    // The context's alpha is multiplied in by hand, as cairo is called directly here: a
    // half-transparent colour at context alpha 0.5 is drawn at 0.25.
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * ctx.alpha());
    PangoContext* pc = pango_cairo_create_context(cr);
    // Applied after creation so that these settings override the font options taken from the
    // surface. Otherwise hinting could make drawn lines differ from measureText().
    configure(pc);
    PangoLayout* layout = pango_layout_new(pc);
    setupLayout(layout, text, *font, attrs, width);
    cairo_move_to(cr, at.x, at.y);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    g_object_unref(pc);
    cairo_restore(cr);
    ctx.endDirectDrawing();
}
}  // namespace

void drawText(Context& ctx, const std::string& text, const Rect& rect, const TextAttributes& attrs) {
    if (rect.isNull()) return;
    // A negative size would give a wrong starting corner: a rect at x 100 with width -80 becomes x
    // 20 with width 80. A zero width means no wrapping, but the empty clip then lets nothing
    // through.
    Rect r = rect.standardized();
    draw(ctx, text, r.origin, r.width(), &r, attrs);
}

void drawTextAtPoint(Context& ctx, const std::string& text, Point p, const TextAttributes& attrs) {
    // Width 0 turns wrapping and truncation off, and the null clip leaves only the clip already
    // set on the context.
    draw(ctx, text, p, 0, nullptr, attrs);
}

}  // namespace gfx
