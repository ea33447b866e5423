// The preset files of every tool and tip size, and of the eraser and the fill tool.
//
// Brush kinds that wrap or replace the stamp brush (Dual, Eraser, AlphaBrush, Smudge,
// Pixelator) are written in their final form followed by stamp "Brush" elements: with the
// kind installed the "Brush" elements configure its inner brushes or are ignored after it;
// without it the first "Brush" element is the preset's brush, so every file draws.

#include <cstdio>
#include <functional>
#include <map>

#include "tools/brushes/brush_resources.h"

namespace brushres {

namespace {

// Builds the XML text of the brush presets, one builder function per kind of tool. A builder takes
// a size index from 0 to 2, picks its tip width, gathers attributes in chained calls and wraps the
// resulting elements in a Preset root. Speed elements refer to a brush by its id, so the id
// strings inside a builder must agree. generatePresets looks up a builder for each tool row,
// writes three sizes per tool, then adds the eraser and fill files. Image paths in the presets
// must match those produced by generateImages, without the leading assets/.
double bySize(int s, double small, double medium, double large) { return s == 0 ? small : s == 1 ? medium : large; }

std::string num(double v) {
    char b[32];
    // Six significant digits hide binary rounding, so 0.6 * 3 prints as 1.8. Whole numbers below a
    // million print in full, which the blend constants such as 32776 need.
    std::snprintf(b, sizeof b, "%g", v);
    return b;
}

// name="value" pairs.
struct Attributes {
    std::string text;
    // Writes the value as it is, without XML escaping, so it must not contain quotes, ampersands
    // or angle brackets. The leading space lets the text follow a tag name directly, and returning
    // the object allows chaining.
    Attributes& operator()(const char* name, const std::string& value) {
        text += ' ';
        text += name;
        text += "=\"" + value + "\"";
        return *this;
    }
    // Whole numbers, including a literal 0, pick this overload and string literals the other one.
    // A bool would land here too and print as 1 or 0, which is why flags are passed as "true" and
    // "false".
    Attributes& operator()(const char* name, double value) { return (*this)(name, num(value)); }
};

// An empty attribute set gives a bare tag: element("Chaikin", {}) yields <Chaikin/> on its own
// indented line.
std::string element(const char* name, const Attributes& a) { return std::string("  <") + name + a.text + "/>\n"; }

// The body must already be finished elements, each ending in a newline, because it is inserted
// unchanged between the opening and closing tags.
std::string preset(const Attributes& presetAttributes, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset" + presetAttributes.text + ">\n" + body + "</Preset>\n";
}

// The starting attributes of every preset here. Builders add to the returned copy, so a name set
// here must not be set again: attributes are appended, not replaced, and a repeated name is not
// well-formed XML.
Attributes sliders(double minWidth = 0.4, double maxWidth = 2.5) {
    Attributes a;
    a("layerMinBrushAlpha", 0.1)("layerMaxBrushAlpha", 0.9)("layerMinBrushWidth", minWidth)("layerMaxBrushWidth", maxWidth);
    return a;
}

// Speed bindings of the width and alpha sliders on the brush with id `object`.
std::string widthSpeed(const char* object, double fast, double slow, double damping = 8) {
    Attributes a;
    // The first value is written beside speed 100 and the second beside speed 1500. For the small
    // pencil, width 2, that is fromValue 1.5 and toValue 2. Equal values leave the width
    // independent of speed.
    a("object", object)("key", "brushWidth")("fromValue", fast)("toValue", slow)("fromSpeed", 100)("toSpeed", 1500)(
        "damping", damping);
    return element("Speed", a);
}
// Works like widthSpeed, on the alpha of the brush colour and with a fixed damping.
std::string alphaSpeed(const char* object, double fast, double slow) {
    Attributes a;
    a("object", object)("key", "color.a")("fromValue", fast)("toValue", slow)("fromSpeed", 100)("toSpeed", 1500)(
        "damping", 8);
    return element("Speed", a);
}

// Used by the stamp brushes that have no texture, and by the marker for its taps. Gouache and
// pattern name a textured shader instead, since they also set textureName.
const char* kColored = "coloredPremultipliedAlphaOnlyShader";

std::string pencil(int s) {
    const double w = bySize(s, 2, 4, 8);
    Attributes p = sliders();
    p("layerWet", "false")("layerGrain", "grains/pencil.grain.png")("layerGrainFactor", 0.7);
    Attributes b;
    // The id must equal the object name given to widthSpeed and alphaSpeed below, or those
    // bindings would point at no brush in this preset.
    b("id", "pencil")("brushWidth", w)("color.a", 0.7)("flow", 0.12)("brushName", "brushes/graphite.mipmap0.png")(
        "shader", kColored)("angleJitter", 1)("sizeJitter", 0.1)("positionJitter", 0.05);
    // The elements are joined in file order. The Speed elements come last, after the brush they
    // name.
    return preset(p, element("PT1", Attributes()("timeConstant", 0.015)) + element("Brush", b) +
                         element("CompositeAnimator", {}) + widthSpeed("pencil", 0.75 * w, w) +
                         alphaSpeed("pencil", 0.45, 0.7));
}

// Shared by pen, bucket, ruler, text and shape, which differ only in id. The id goes into the
// Brush element and both Speed elements, so passing it once keeps them in step.
std::string penLike(int s, const char* id) {
    const double w = bySize(s, 3, 6, 12);
    Attributes p = sliders();
    p("layerWet", "false");
    Attributes b;
    b("id", id)("brushWidth", w)("color.a", 1)("flow", 0.08)("brushName", "brushDab:0.6")("shader", kColored);
    // Alpha is bound from 1 to 1, so strokes stay opaque at any speed, while the width runs from
    // 0.6 of the tip up to the full tip.
    return preset(p, element("CompositeFilter", {}) + element("PT1", Attributes()("timeConstant", 0.02)) +
                         element("Chaikin", {}) + element("Brush", b) + element("CompositeAnimator", {}) +
                         widthSpeed(id, 0.6 * w, w, 6) + alphaSpeed(id, 1, 1));
}

// Both ends of the alpha binding equal color.a, 0.55. The one-dab opacity described below depends
// on dabs of equal alpha; a faster or slower part of the stroke would otherwise show.
std::string marker(int s) {
    const double w = bySize(s, 8, 16, 32);
    Attributes p = sliders();
    p("layerWet", "false")("layerCompositingMode", "auto");
    // Alpha with GL_MAX, then colour times the destination alpha: overlapping dabs of one
    // stroke stay at one dab's opacity. Taps are single dabs and blend normally.
    Attributes b;
    b("id", "marker")("tapBrush.blendSrcFactor", 1)("tapBrush.blendDstFactor", 771)("brushWidth", w)("color.a", 0.55)(
        "flow", 0.04)("brushName", "brushes/chisel.mipmap0.png")("rotation", 0.5)("shader", "coloredAlphaOnlyShader")(
        "tapBrush.shader", kColored)("blendFunc", 32776)("blendSrcFactor", 772)("blendDstFactor", 0);
    return preset(p, element("PT1", Attributes()("timeConstant", 0.02)) + element("Brush", b) +
                         element("CompositeAnimator", {}) + widthSpeed("marker", 0.85 * w, w) +
                         alphaSpeed("marker", 0.55, 0.55));
}

std::string watercolor(int s) {
    const double w = bySize(s, 10, 20, 40);
    Attributes p = sliders();
    // The grain is named through the XML descriptor, which in turn names the PNG; generateImages
    // writes both. The edge noise is named as a PNG directly.
    p("layerCompositingMode", "multiply")("layerWet", "true")("layerOpacity", 0.85)(
        "layerGrain", "grains/watercolor.grain.xml")("layerGrainFactor", 0.5)("layerGrainMode", "overlay")(
        "layerDarkenEdgesMode", "multiply")("layerDarkenEdgesSize", 2)("layerDarkenEdgesBlurSize", 1)(
        "layerDarkenEdgesNoise", 0.4)("layerDarkenEdgesNoiseFile", "grains/edge-noise.png")(
        "layerDarkenEdgesOpacity", 0.6);
    // The first of the two stamp brushes, so it is also the one that draws when Dual is not
    // installed. It must therefore stay ahead of paint and work alone.
    Attributes shape;
    shape("id", "shape")("brushWidth", w)("color.a", 0.3)("flow", 0.06)("brushName", "brushes/round.mipmap0.png")(
        "shader", kColored)("sizeJitter", 0.15)("angleJitter", 1)("mixRateIn", 0.3)("mixRateOut", 0.1)("mixColor", 0.6)(
        "mixPeriod", 4);
    Attributes paint;
    paint("id", "paint")("brushWidth", w)("color.a", 0.9)("flow", 0.06)("brushName", "brushDab:3")("shader", kColored)(
        "mixRateIn", 0.3)("mixRateOut", 0.1)("mixColor", 0.6)("mixPeriod", 4);
    // Dual comes before the two brushes it configures. Speed bindings name only shape; paint keeps
    // its own width and alpha.
    return preset(p, element("PT1", Attributes()("timeConstant", 0.03)) +
                         element("Dual", Attributes()("id", "dual")("alphaMode", "multiply")) + element("Brush", shape) +
                         element("Brush", paint) + element("CompositeAnimator", {}) + widthSpeed("shape", 0.8 * w, w) +
                         alphaSpeed("shape", 0.2, 0.3));
}

std::string airbrush(int s) {
    const double w = bySize(s, 20, 40, 80);
    Attributes p = sliders();
    p("layerWet", "false");
    Attributes b;
    b("id", "air")("brushWidth", w)("color.a", 0.05)("flow", 0.03)("brushName", "brushDab:6")("shader", kColored);
    // A Speed element driven by pressure: the speed values are equal and carry no speed range,
    // while the pressure values take alpha from 0.01 to 0.08 around the base of 0.05.
    Attributes pressure;
    pressure("object", "air")("key", "color.a")("fromValue", 0.05)("toValue", 0.05)("pressureRatio", 1)(
        "fromPressureValue", 0.01)("toPressureValue", 0.08)("pressureDamping", 0);
    // Equal width values with no damping keep the spray at one size, so only its alpha varies.
    return preset(p, element("PT1", Attributes()("timeConstant", 0.03)) + element("Brush", b) +
                         element("CompositeAnimator", {}) + widthSpeed("air", w, w, 0) + element("Speed", pressure));
}

std::string gouache(int s) {
    const double w = bySize(s, 10, 20, 40);
    Attributes p = sliders();
    p("layerWet", "false");
    Attributes b;
    // The canvas texture is multiplied in at half strength, on top of the streaks already in the
    // bristle dab.
    b("id", "gouache")("brushWidth", w)("color.a", 0.9)("flow", 0.04)("brushName", "brushes/bristle.mipmap0.png")(
        "oriented", "true")("period", 4)("textureName", "textures/canvas.png")("textureMode", "multiply")(
        "textureBlendFactor", 0.5)("shader", "texturedPremultipliedAlphaOnlyShader")("mixRateIn", 0.35)(
        "mixRateOut", 0.2)("mixColor", 0.5)("mixPeriod", 3);
    return preset(p, element("PT1", Attributes()("timeConstant", 0.02)) + element("Brush", b) +
                         element("CompositeAnimator", {}) + widthSpeed("gouache", 0.8 * w, w) +
                         alphaSpeed("gouache", 0.9, 0.9));
}

std::string smudge(int s) {
    const double w = bySize(s, 16, 32, 64);
    Attributes p = sliders();
    p("layerWet", "false")("layerOpacity", 1);
    Attributes k;
    // The Smudge element names its size width, whereas Brush uses brushWidth. Both take the same
    // w, so the tool keeps its size with or without the kind installed.
    k("id", "smudge")("brushName", "brushes/smudge.png")("width", w)("flow", 0.1)("rate", 0.3)("opacity", 1);
    Attributes b;
    // The fallback stamp imitates smearing through its mix attributes, with mixRateIn at 0.9 and
    // mixColor at 0.
    b("id", "stamp")("brushWidth", w)("color.a", 0.5)("flow", 0.05)("brushName", "brushDab:4")("shader", kColored)(
        "mixRateIn", 0.9)("mixColor", 0)("mixPeriod", 1);
    return preset(p, element("Smudge", k) + element("Brush", b));
}

std::string pattern(int s) {
    const double w = bySize(s, 16, 32, 64);
    // The size index selects the picture as well as the width: sizes 0, 1 and 2 use pattern1 to
    // pattern3. generateImages writes exactly those three, so a fourth size would need a fourth
    // image.
    const std::string texture = "textures/pattern" + std::to_string(s + 1) + ".png";
    Attributes p = sliders();
    p("layerWet", "false")("alphaDynamicSetting", "layer");
    Attributes k;
    // The texture is named both here and in the stamp brush, so the same pattern appears whichever
    // of the two draws.
    k("textureName", texture)("tilable", "true")("noisy", "false");
    Attributes b;
    b("id", "pattern")("brushWidth", w)("color.a", 1)("flow", 0.05)("brushName", "brushDab:1")("textureName", texture)(
        "textureMode", "multiply")("textureBlendFactor", 1)("shader", "texturedPremultipliedAlphaOnlyShader");
    return preset(p, element("AlphaBrush", k) + element("Brush", b) + element("CompositeAnimator", {}) +
                         widthSpeed("pattern", w, w, 0));
}

std::string pixelator(int s) {
    const double w = bySize(s, 6, 12, 24);
    Attributes p = sliders();
    p("layerWet", "false");
    Attributes k;
    // Final form of the kind; the stamp below repeats its width and alpha for when the kind is not
    // installed.
    k("id", "pixelator")("width", w)("color.a", 1)("shader", "colorShader")("autocolor", "main");
    Attributes b;
    b("id", "stamp")("brushWidth", w)("color.a", 1)("flow", 0.5)("brushName", "brushDab:0")("shader", kColored);
    return preset(p, element("Pixelator", k) + element("Brush", b));
}

std::string eraser(int s) {
    const double w = bySize(s, 8, 24, 60);
    Attributes p = sliders();
    p("layerWet", "false");
    Attributes b;
    b("id", "eraser")("brushWidth", w)("color.a", 1)("flow", 0.05)("brushName", "brushDab:1")("shader", kColored);
    // The Eraser element goes first because it wraps the stamp brush after it. Width and alpha are
    // bound to equal values, so erasing does not vary with speed.
    return preset(p, element("Eraser", {}) + element("PT1", Attributes()("timeConstant", 0.02)) + element("Brush", b) +
                         element("CompositeAnimator", {}) + widthSpeed("eraser", w, w, 0) + alphaSpeed("eraser", 1, 1));
}

// The fill and cutter tools draw their contour as a thin line and fill it at the end.
std::string contour(double alpha) {
    Attributes p = sliders();
    p("layerWet", "false")("layerNeedsFilling", "true");
    Attributes b;
    b("id", "line")("brushWidth", 2)("color.a", alpha)("flow", 0.1)("brushName", "brushDab:1")("shader", kColored);
    return preset(p, element("PT1", Attributes()("timeConstant", 0.02)) + element("Brush", b));
}

// The false flag marks text files, as for the XML descriptor among the images; PNG files are
// stored with true.
void add(std::vector<GeneratedFile>& out, const std::string& path, const std::string& text) {
    out.push_back({path, std::vector<uint8_t>(text.begin(), text.end()), false});
}

}  // namespace

std::vector<GeneratedFile> generatePresets() {
    // Keys must be spelled exactly like the names in toolRows: an entry without a matching row
    // produces no file, and a row without an entry is skipped.
    const std::map<std::string, std::function<std::string(int)>> kinds = {
        {"pencil", pencil},
        {"pen", [](int s) { return penLike(s, "pen"); }},
        {"marker", marker},
        {"watercolor", watercolor},
        {"airbrush", airbrush},
        {"gouache", gouache},
        {"bucket", [](int s) { return penLike(s, "bucket"); }},
        {"smudge", smudge},
        {"ruler", [](int s) { return penLike(s, "ruler"); }},
        {"pattern", pattern},
        {"pixelator", pixelator},
        {"cutter", [](int) { return contour(0.6); }},
        {"text", [](int s) { return penLike(s, "text"); }},
        {"shape", [](int s) { return penLike(s, "shape"); }},
    };
    std::vector<GeneratedFile> out;
    char name[96];
    for (const ToolRow& row : toolRows()) {
        auto it = kinds.find(row.name);
        if (it == kinds.end()) continue;  // the fill tool loads xmls/fill.xml whatever its size
        for (int s = 0; s < 3; ++s) {
            // File numbers start at 1 while the builders count from 0, so the small pencil is
            // pencil.01.xml and the large one pencil.03.xml.
            std::snprintf(name, sizeof name, "assets/xmls/%s.%02d.xml", row.name, s + 1);
            // The cutter's builder ignores the size, so its three files are identical but still
            // exist under each name.
            add(out, name, it->second(s));
        }
    }
    // The eraser is written outside the loop over the tool rows, with the same three-size naming.
    for (int s = 0; s < 3; ++s) {
        std::snprintf(name, sizeof name, "assets/xmls/eraser.%02d.xml", s + 1);
        add(out, name, eraser(s));
    }
    add(out, "assets/xmls/fill.xml", contour(1));
    return out;
}

}  // namespace brushres
