#include "tools/icons/icon_set.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

namespace iconset {

namespace fs = std::filesystem;

namespace {

// The icon palette: ink for glyphs at rest, the accent (the colour of images/blueBg.png) for
// selection, white on the accent.
constexpr const char* kInk = "#2E3338";
constexpr const char* kAccent = "#1F6FD6";
constexpr const char* kOnAccent = "#FFFFFF";
constexpr const char* kRing = "#C9D1DA";

// The frames a source is placed in.
enum class Frame {
    Off,     // 44 x 44: the glyph in ink on transparent (normal state)
    On,      // 44 x 44: the glyph in white on an accent disc (selected and highlighted)
    ToolOn,  // 64 x 64: the glyph in the accent on a white disc (tool menu and tool list)
    Art,     // the source as it is, at its own size and colours
    Symbol,  // 24 x 24: the glyph in black (a template image)
};

struct Fixed {
    const char* name;    // the image name
    const char* source;  // under svg/
    Frame frame;
    int width = 44, height = 44;  // points, for Art
};

// The option bar's and toolbar's command buttons: "<name>Off" and "<name>On".
const char* const kCommandButtons[] = {"undo", "redo", "layers", "new", "share", "drawings", "info",
                                       "stylus", "help", "cancel", "confirm", "zoom", "copy", "settings"};

const std::vector<Fixed>& fixedImages() {
    static const std::vector<Fixed> v = {
        // The text tool's tip-size buttons.
        {"text0Off", "glyphs/textSmaller.svg", Frame::Off},
        {"text0On", "glyphs/textSmaller.svg", Frame::On},
        {"text1Off", "glyphs/textLarger.svg", Frame::Off},
        {"text1On", "glyphs/textLarger.svg", Frame::On},
        {"Fonts", "glyphs/fonts.svg", Frame::Off},
        // The pattern fill tool's buttons and the blend toggle.
        {"Pattern", "glyphs/patternSelector.svg", Frame::Off},
        {"Editor off", "glyphs/patternEditor.svg", Frame::Off},
        {"Editor on", "glyphs/patternEditor.svg", Frame::On},
        {"opaque", "glyphs/opaque.svg", Frame::Off},
        {"Darken-1", "glyphs/darken.svg", Frame::Off},
        // The layers panel: row and dialog buttons, the slider knob, the dialogs' pointer.
        {"eye_black", "glyphs/layerShown.svg", Frame::Off},
        {"Layer-OFF", "glyphs/layerHidden.svg", Frame::Off},
        {"Lock", "glyphs/lockClosed.svg", Frame::Off},
        {"Unlock", "glyphs/lockOpen.svg", Frame::Off},
        {"Lock alpha", "glyphs/alphaLocked.svg", Frame::Off},
        {"Unlock Alpha", "glyphs/alphaUnlocked.svg", Frame::Off},
        {"Opaque", "glyphs/opaque.svg", Frame::Off},
        {"Lighten", "glyphs/lighten.svg", Frame::Off},
        {"layersAdd", "glyphs/layerAdd.svg", Frame::Off},
        {"layersOpacity", "glyphs/layerOpacity.svg", Frame::Off},
        {"layersDuplicate", "glyphs/layerDuplicate.svg", Frame::Off},
        {"layersTransform", "glyphs/layerTransform.svg", Frame::Off},
        {"layersDelete", "glyphs/layerDelete.svg", Frame::Off},
        {"layersFlip", "glyphs/layerFlip.svg", Frame::Off},
        {"layersFlipUpDown", "glyphs/layerFlipUpDown.svg", Frame::Off},
        {"layersRename", "glyphs/layerRename.svg", Frame::Off},
        {"Opacity icon-selector", "art/opacitySelector.svg", Frame::Art, 28, 28},
        {"layersPointer", "art/layersPointer.svg", Frame::Art, 18, 36},
        {"editorClose", "glyphs/close.svg", Frame::Off},
        // Backgrounds, cards and the tip-size preview.
        {"UI Background color", "art/uiBackground.svg", Frame::Art, 16, 16},
        {"nope", "art/nope.svg", Frame::Art, 120, 120},
        {"saving", "art/saving.svg", Frame::Art, 160, 120},
        {"tipsizeBackground", "art/tipsizeBackground.svg", Frame::Art, 120, 120},
        {"info-panel.shadow", "art/shadow.svg", Frame::Art, 24, 8},
        // The eyedropper's loupe: the pipette drawn over the colour, and the bowl's mask.
        {"pipette", "art/pipette.svg", Frame::Art, 60, 80},
        {"pipetteColor", "art/pipetteColor.svg", Frame::Art, 60, 80},
        // The add buttons of the colour and pattern lists (also used as masks).
        {"colorPlusOff", "art/colorPlusOff.svg", Frame::Art, 60, 60},
        {"colorPlusOn", "art/colorPlusOn.svg", Frame::Art, 60, 60},
        // The colour grid's swatch marks (templates, tinted by the swatch) and eraser swatch,
        // and the colour panel's eyedropper button.
        {"bk20.checkmark", "art/checkmark20.svg", Frame::Art, 20, 20},
        {"bk20.close", "art/close20.svg", Frame::Art, 20, 20},
        {"bk20.close.on", "art/close20On.svg", Frame::Art, 20, 20},
        {"color.eraser", "art/colorEraser.svg", Frame::Art, 50, 50},
        {"colorEyedropperOff", "glyphs/eyedropper.svg", Frame::Off},
        {"colorEyedropperOn", "glyphs/eyedropper.svg", Frame::On},
        // The colour editor's reset and add buttons.
        {"colorResetOff", "glyphs/colorReset.svg", Frame::Off},
        {"colorResetOn", "glyphs/colorReset.svg", Frame::On},
        {"colorAddOff", "glyphs/colorAdd.svg", Frame::Off},
        {"colorAddOn", "glyphs/colorAdd.svg", Frame::On},
        // A drawing in the cloud folder that is not downloaded yet.
        {"iCloud-icon_new", "art/cloud.svg", Frame::Art, 24, 24},
        // The export and open-in activities.
        {"Open", "art/activityOpen.svg", Frame::Art, 60, 60},
        {"PNG", "art/activityPNG.svg", Frame::Art, 60, 60},
        {"JPEG", "art/activityJPEG.svg", Frame::Art, 60, 60},
        {"PSD", "art/activityPSD.svg", Frame::Art, 60, 60},
        {"Save psd file", "art/activitySavePSD.svg", Frame::Art, 60, 60},
        // The share dialog's destinations.
        {"shareMail", "art/shareMail.svg", Frame::Art, 60, 60},
        {"sharePhotos", "art/sharePhotos.svg", Frame::Art, 60, 60},
        {"shareFacebook", "art/shareFacebook.svg", Frame::Art, 60, 60},
        {"shareTwitter", "art/shareTwitter.svg", Frame::Art, 60, 60},
        {"shareDropbox", "art/shareDropbox.svg", Frame::Art, 60, 60},
        {"shareTumblr", "art/shareTumblr.svg", Frame::Art, 60, 60},
        {"shareFlickr", "art/shareFlickr.svg", Frame::Art, 60, 60},
        {"sharePicasa", "art/sharePicasa.svg", Frame::Art, 60, 60},
        {"shareBriskoed", "art/shareBriskoed.svg", Frame::Art, 60, 60},
        {"shareTrash", "art/shareTrash.svg", Frame::Art, 60, 60},
        {"shareExport", "art/shareExport.svg", Frame::Art, 60, 60},
        {"shareMore", "art/shareMore.svg", Frame::Art, 60, 60},
        {"shareCopy", "art/shareCopy.svg", Frame::Art, 60, 60},
        // The info panel's rows, its close button and the ad screens' flags and ratings.
        {"Arrow", "art/infoArrow.svg", Frame::Art, 24, 24},
        {"brisko.info-panel.no-arrow", "art/infoArrowLit.svg", Frame::Art, 24, 24},
        {"Reset_color", "art/infoResetColors.svg", Frame::Art, 24, 24},
        {"Instagram", "art/infoPhotoSharing.svg", Frame::Art, 24, 24},
        {"Rate", "art/infoRate.svg", Frame::Art, 24, 24},
        {"Write", "art/infoWrite.svg", Frame::Art, 24, 24},
        {"Close parametre", "art/infoClose.svg", Frame::Art, 24, 24},
        {"flag NEW", "art/adFlagNew.svg", Frame::Art, 60, 24},
        {"flag FREE", "art/adFlagFree.svg", Frame::Art, 60, 24},
        {"4 stars regular", "art/adRating4.svg", Frame::Art, 57, 10},
        {"4-5 stars regular", "art/adRating45.svg", Frame::Art, 57, 10},
        {"5 stars regular", "art/adRating5.svg", Frame::Art, 57, 10},
        // The header's link buttons, the rating and follow pages' pictures, the rating stars.
        {"infoWebsite", "art/infoWebsite.svg", Frame::Art, 24, 24},
        {"infoShortMessage", "art/infoShortMessage.svg", Frame::Art, 24, 24},
        {"infoFollow", "art/infoFollow.svg", Frame::Art, 24, 24},
        {"infoTellAFriend", "art/infoTellAFriend.svg", Frame::Art, 24, 24},
        {"infoCredits", "art/infoCredits.svg", Frame::Art, 24, 24},
        {"rate", "art/promptRate.svg", Frame::Art, 480, 300},
        {"facebook", "art/promptFollow.svg", Frame::Art, 480, 300},
        {"rateStar", "art/rateStar.svg", Frame::Art, 40, 40},
        {"rateStarLit", "art/rateStarLit.svg", Frame::Art, 40, 40},
        // The pictures of the maker's other apps on their promotion pages.
        {"brisko_sketchbook", "art/brisko_sketchbook.svg", Frame::Art, 480, 300},
        {"brisko_notes", "art/brisko_notes.svg", Frame::Art, 480, 300},
        {"brisko_mac", "art/brisko_mac.svg", Frame::Art, 480, 300},
    };
    return v;
}

const char* const kSymbols[] = {"questionmark", "square.and.arrow.up", "square.and.arrow.down", "plus.square",
                                "camera", "photo", "folder", "doc.on.clipboard", "gear", "stop.circle",
                                "record.circle", "square.and.arrow.up.on.square", "paperplane", "doc.on.doc"};

// Tip radii of the three size slots, on the 44-point grid.
constexpr double kTipRadius[3] = {4.5, 8, 12.5};
// The frames of the launch logo's animation.
constexpr int kLaunchLogoFrames = 61;

bool readText(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// The content of a source's root <svg> element, or empty.
std::string innerOf(const std::string& svg) {
    const size_t open = svg.find("<svg");
    if (open == std::string::npos) return {};
    const size_t start = svg.find('>', open);
    const size_t end = svg.rfind("</svg>");
    if (start == std::string::npos || end == std::string::npos || end < start) return {};
    return svg.substr(start + 1, end - start - 1);
}

std::string document(int w, int h, const std::string& body) {
    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h << "\" viewBox=\"0 0 "
      << w << ' ' << h << "\">" << body << "</svg>";
    return s.str();
}

std::string inColour(const char* colour, const std::string& inner, const std::string& transform = {}) {
    std::string g = "<g color=\"" + std::string(colour) + "\"";
    if (!transform.empty()) g += " transform=\"" + transform + "\"";
    return g + ">" + inner + "</g>";
}

// A 44-grid glyph in a frame, as a whole SVG document.
std::string framed(Frame frame, const std::string& inner, int& w, int& h) {
    switch (frame) {
        case Frame::Off:
            w = h = 44;
            return document(w, h, inColour(kInk, inner));
        case Frame::On:
            w = h = 44;
            return document(w, h, std::string("<circle cx=\"22\" cy=\"22\" r=\"21\" fill=\"") + kAccent + "\"/>" +
                                      inColour(kOnAccent, inner));
        case Frame::ToolOn:
            w = h = 64;
            return document(w, h,
                            std::string("<circle cx=\"32\" cy=\"32\" r=\"31\" fill=\"#FFFFFF\" stroke=\"") + kRing +
                                "\" stroke-width=\"1\"/>" +
                                inColour(kAccent, inner, "translate(32 32) scale(1.3) translate(-22 -22)"));
        case Frame::Symbol:
            w = h = 24;
            return document(w, h, inColour("#000000", inner));
        case Frame::Art:
            break;
    }
    return {};
}

std::string replaceAll(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

struct Job {
    std::string folder;  // "images" or "symbols"
    std::string name;
    std::string svg;     // the whole document
    int width, height;   // points
};

bool addFramed(std::vector<Job>& jobs, const std::string& folder, const std::string& name, Frame frame,
               const std::string& source, const fs::path& file, std::string* error) {
    const std::string inner = innerOf(source);
    if (inner.empty()) {
        if (error) *error = "not an SVG document: " + file.string();
        return false;
    }
    Job j{folder, name, {}, 0, 0};
    j.svg = framed(frame, inner, j.width, j.height);
    jobs.push_back(std::move(j));
    return true;
}

// Every rendering to make, or empty with *error.
std::vector<Job> jobs(const fs::path& root, std::string* error) {
    const fs::path svg = root / "tools" / "icons" / "svg";
    std::vector<Job> out;
    std::string e;
    std::vector<std::string> tools = toolNames(root / "resources" / "tools.plist", &e);
    if (tools.empty()) {
        if (error) *error = e.empty() ? "no tools in resources/tools.plist" : e;
        return {};
    }
    tools.push_back("eraser");  // the eraser slot beside the tools
    // A fixed image of the same name wins over a tip size (the text tool's buttons are
    // "text0Off" ... "text1On" of their own).
    std::set<std::string> fixedNames;
    for (const Fixed& f : fixedImages()) fixedNames.insert(f.name);
    auto load = [&](const fs::path& file, std::string& text) {
        if (readText(file, text)) return true;
        if (error) *error = "missing icon source " + file.string();
        return false;
    };
    for (const std::string& tool : tools) {
        std::string glyph, tip;
        if (!load(svg / "tools" / (tool + ".svg"), glyph) || !load(svg / "tips" / (tool + ".svg"), tip)) return {};
        const fs::path gf = svg / "tools" / (tool + ".svg");
        {
            if (!addFramed(out, "images", tool + "Off", Frame::Off, glyph, gf, error) ||
                !addFramed(out, "images", tool + "On", Frame::On, glyph, gf, error) ||
                !addFramed(out, "images", tool + "ToolOn", Frame::ToolOn, glyph, gf, error))
                return {};
        }
        // The tip drawing holds the radius as {r} (and {s}, the radius over 8, to scale a
        // drawing made for radius 8); one drawing per size slot.
        for (int k = 0; k < 3; ++k) {
            char r[16];
            std::snprintf(r, sizeof r, "%.1f", kTipRadius[k]);
            char scale[16];
            std::snprintf(scale, sizeof scale, "%.4f", kTipRadius[k] / 8);
            const std::string sized = replaceAll(replaceAll(tip, "{r}", r), "{s}", scale);
            const fs::path tf = svg / "tips" / (tool + ".svg");
            if (fixedNames.count(tool + std::to_string(k) + "Off")) continue;
            if (!addFramed(out, "images", tool + std::to_string(k) + "Off", Frame::Off, sized, tf, error) ||
                !addFramed(out, "images", tool + std::to_string(k) + "On", Frame::On, sized, tf, error))
                return {};
        }
    }
    for (const char* button : kCommandButtons) {
        std::string glyph;
        const fs::path gf = svg / "glyphs" / (std::string(button) + ".svg");
        if (!load(gf, glyph)) return {};
        if (!addFramed(out, "images", std::string(button) + "Off", Frame::Off, glyph, gf, error) ||
            !addFramed(out, "images", std::string(button) + "On", Frame::On, glyph, gf, error))
            return {};
    }
    for (const Fixed& f : fixedImages()) {
        std::string text;
        if (!load(svg / f.source, text)) return {};
        if (f.frame == Frame::Art) {
            out.push_back({"images", f.name, text, f.width, f.height});
        } else if (!addFramed(out, "images", f.name, f.frame, text, svg / f.source, error)) {
            return {};
        }
    }
    // The launch cover's logo animation, "Ostrel.logo.crop_00" to "_60": the card fades in over
    // the first 15 %, the curve draws itself until 80 %, the dot pops over the last 20 %; the
    // last frame is the app's icon.
    {
        std::string logo;
        if (!load(svg / "art" / "launchLogo.svg", logo)) return {};
        auto clamp01 = [](double x) { return std::min(1.0, std::max(0.0, x)); };
        for (int i = 0; i <= kLaunchLogoFrames - 1; ++i) {
            const double p = double(i) / (kLaunchLogoFrames - 1);
            const double card = clamp01(p / 0.15);
            double q = clamp01((p - 0.15) / 0.65);
            q = q * q * (3 - 2 * q);
            const double x = clamp01((p - 0.8) / 0.2);
            const double dot = 12 * x * (1 + 0.3 * std::sin(3.14159265358979 * x));
            char v[4][32];
            std::snprintf(v[0], sizeof v[0], "%.3f", card);
            std::snprintf(v[1], sizeof v[1], "%.2f", 157 * (1 - q));
            std::snprintf(v[2], sizeof v[2], "%d", q > 0 ? 1 : 0);
            std::snprintf(v[3], sizeof v[3], "%.2f", dot);
            const std::string frame = replaceAll(
                replaceAll(replaceAll(replaceAll(logo, "{card}", v[0]), "{offset}", v[1]), "{ink}", v[2]), "{dot}", v[3]);
            char name[40];
            std::snprintf(name, sizeof name, "Ostrel.logo.crop_%02d", i);
            out.push_back({"images", name, frame, 96, 96});
        }
    }
    for (const char* symbol : kSymbols) {
        std::string glyph;
        const fs::path gf = svg / "symbols" / (std::string(symbol) + ".svg");
        if (!load(gf, glyph) || !addFramed(out, "symbols", symbol, Frame::Symbol, glyph, gf, error)) return {};
    }
    std::set<std::string> seen;
    for (const Job& j : out)
        if (!seen.insert(j.folder + "/" + j.name).second) {
            if (error) *error = "two icons named " + j.name;
            return {};
        }
    return out;
}

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* v = static_cast<std::vector<uint8_t>*>(closure);
    v->insert(v->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<std::string> toolNames(const fs::path& toolsPlist, std::string* error) {
    std::string text;
    if (!readText(toolsPlist, text)) {
        if (error) *error = "cannot read " + toolsPlist.string();
        return {};
    }
    // Each tool is an array whose first element is its name.
    std::vector<std::string> names;
    static const std::regex entry(R"(<array>\s*<string>([^<]+)</string>)");
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        names.push_back((*it)[1].str());
    return names;
}

Names names(const fs::path& repositoryRoot, std::string* error) {
    Names n;
    for (const Job& j : jobs(repositoryRoot, error)) (j.folder == "symbols" ? n.symbols : n.images).push_back(j.name);
    return n;
}

std::vector<uint8_t> renderPNG(const std::string& svg, int width, int height, std::string* error) {
    GError* gerror = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &gerror);
    if (!handle) {
        if (error) *error = gerror ? gerror->message : "unreadable SVG";
        if (gerror) g_error_free(gerror);
        return {};
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &gerror);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    if (ok) {
        cairo_surface_flush(surface);
        cairo_surface_write_to_png_stream(surface, appendBytes, &png);
    } else if (error) {
        *error = gerror ? gerror->message : "SVG does not render";
    }
    if (gerror) g_error_free(gerror);
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return png;
}

std::vector<File> generateAll(const fs::path& repositoryRoot, std::string* error) {
    std::vector<File> files;
    const std::vector<Job> all = jobs(repositoryRoot, error);
    if (all.empty()) return {};
    for (const Job& j : all)
        for (int scale : {1, 2}) {
            std::string e;
            std::vector<uint8_t> png = renderPNG(j.svg, j.width * scale, j.height * scale, &e);
            if (png.empty()) {
                if (error) *error = j.name + ": " + e;
                return {};
            }
            files.push_back({j.folder + "/" + j.name + (scale == 2 ? "@2x" : "") + ".png", std::move(png)});
        }
    return files;
}

bool writeAll(const fs::path& repositoryRoot, const fs::path& resources, std::string* error) {
    const std::vector<File> files = generateAll(repositoryRoot, error);
    if (files.empty()) return false;
    for (const File& f : files) {
        const fs::path path = resources / f.path;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!out) {
            if (error) *error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace iconset
