// The settings store's tools: the drawing and eraser slots, tip sizes, preset keys, the answer
// to the engine's preset loads, brush values per preset, fill-pattern values and custom
// patterns.

#include <algorithm>
#include <cstdio>

#include "canvas/BoxedObjects.h"
#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/Bundle.h"
#include "platform/core/Log.h"
#include "platform/core/PropertyList.h"

using namespace settings;

namespace {

// Keeps two tool slots, drawing and eraser, and turns the current tool and size into a preset key.
// Choosing a tool or size sets key_ and asks the engine to load a preset file. The engine's answer
// arrives in onPresetLoaded, which takes the brush values from the record saved under key_, or
// saves the delivered ones there on first use. The brush setters then edit that record, so key_
// must name the current preset before a load or an edit. Fill patterns share one preset file but
// have a key each, with their extra values saved beside it.
constexpr const char* kEraserName = "eraser";
constexpr const char* kFillFile = "xmls/fill.xml";

// With a start position of 0, rfind can match only at the front, so this is a prefix test that
// doesn't search the rest of the name.
bool beginsWithFill(const std::string& name) { return name.rfind("fill", 0) == 0; }

// "xmls/<name>.<NN>.xml" with NN the two-digit number (at least two digits).
std::string keyFor(const std::string& name, int64_t number) {
    // Room for any 64-bit number with its sign. Small numbers get a leading zero (3 gives "03")
    // and 100 stays "100".
    char digits[32];
    std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(number));
    return "xmls/" + name + "." + digits + ".xml";
}

// The per-preset record as the engine delivers it: at least [loaded, alpha, opacity, width,
// mode] as numbers. A settings file edited by hand may hold anything under the key.
bool isPresetRecord(const core::Value& v) {
    // The count is checked first so that the five lookups below stay in range. Extra elements are
    // accepted.
    if (!v.isArray() || v.count() < 5) return false;
    for (size_t i = 0; i < 5; ++i)
        if (!v[i].isNumber()) return false;
    return true;
}

}  // namespace

std::string OstrelUserDefaults::presetKey(const std::string& name, int64_t sizeIndex) const {
    // Sizes count from 0 and file numbers from 1: the eraser at size 0 has the key
    // "xmls/eraser.01.xml".
    return keyFor(name, sizeIndex + 1);
}

// The pointer refers to an element of tools_, so it must not be kept across a reload of the tool
// list. Null means out of range or an empty entry.
const OstrelToolRef* OstrelUserDefaults::toolAt(uint64_t t) const {
    if (t >= tools_.size() || !tools_[size_t(t)]) return nullptr;
    return &tools_[size_t(t)];
}

// Only the stored number is checked against the tool list; the fallback is returned as it is, so
// callers that index with it still go through toolAt.
uint64_t OstrelUserDefaults::validTool(const char* key, uint64_t fallback) const {
    const int64_t stored = defaults_.integerForKey(key);
    if (stored >= 0 && toolAt(uint64_t(stored))) return uint64_t(stored);
    core::logTagged("SETTINGS", "%s holds %lld, not a tool: using %llu", key, static_cast<long long>(stored),
                    static_cast<unsigned long long>(fallback));
    return fallback;
}

void OstrelUserDefaults::loadPreset(const std::string& file) {
    // This object is passed along to receive the answer. The answer carries no key, and
    // onPresetLoaded relies on key_, so callers set key_ before calling this.
    engine_->loadPreset(std::make_shared<const std::string>(file), self());
}

// ---- Tool list ----------------------------------------------------------------------------------

void OstrelUserDefaults::loadToolsFromPlist() {
    // Cleared before the resource is read: on a failure the list stays empty and toolAt gives null
    // for every index.
    tools_.clear();
    auto path = core::Bundle::main().pathForResource("tools", "plist");
    if (!path) {
        core::logTagged("SETTINGS", "no \"tools\" resource");
        return;
    }
    core::plist::Result list = core::plist::readFile(*path);
    if (!list || !list.value->isArray()) {
        core::logTagged("SETTINGS", "the \"tools\" resource is not a list: %s", list.error.c_str());
        return;
    }
    const core::Array& rows = list.value->arrayValue();
    for (size_t i = 0; i < rows.size(); ++i) {
        // A tool's index is its row position. The slots are compared with the OstrelToolIndex
        // constants, so the order of the rows must agree with those constants.
        auto tool = core::make<OstrelTool>(rows[i][0].stringValue(), int64_t(i));
        tool->setSize(rows[i][1].integerValue());
        tools_.push_back(tool);
    }
}

// ---- Slots and sizes ----------------------------------------------------------------------------

void OstrelUserDefaults::setTool0(uint64_t t) {
    const OstrelToolRef* r = toolAt(t);
    if (!r) {
        core::logTagged("SETTINGS", "setTool0: %llu is not a tool", static_cast<unsigned long long>(t));
        return;
    }
    const OstrelTool& tool = **r;
    // The old slot value has to be saved before it is overwritten on the next line. Choosing the
    // same tool twice makes the previous tool equal to the current one.
    previousTool0_ = tool0_;
    tool0_ = t;
    setCurrentTool(false);
    // The fill tool's size is a pattern index, not a tip size: it is not clamped, so each
    // pattern keeps its own record.
    const int64_t s = tool.size();
    // Only the key is clamped, not the size: an ordinary tool of size 5 uses the key numbered 03,
    // while size_ below still becomes 5.
    const std::string k = presetKey(tool.name(), beginsWithFill(tool.name()) ? s : std::clamp<int64_t>(s, 0, 2));
    size_ = s;
    setColorIndex(colorIndex_);
    post(kSizeDidChange);
    key_ = k;
    // All fill patterns load the same file, while key_ still tells them apart: pattern index 4
    // gives number 05 in the key.
    const std::string file = beginsWithFill(tool.name()) ? kFillFile : k;
    if (auto editor = OstrelEditorServices::currentViewController()) editor->updateColor();
    loadPreset(file);
}

void OstrelUserDefaults::setTool1(uint64_t t) {
    // tool0_ is left alone, so the drawing tool is still known while the eraser is in use.
    tool1_ = t;
    setCurrentTool(true);
    if (engine_->needsDrying()) engine_->dry();
    key_ = presetKey(kEraserName, eraserSize_);
    loadPreset(key_);
    size_ = eraserSize_;
    post(kSizeDidChange);
}

void OstrelUserDefaults::setCurrentTool(bool eraser) {
    // True means the eraser slot is current. Both callers run this before they change key_ and
    // size_, so the notification goes out while those still describe the former tool.
    currentTool_ = eraser;
    post(kCurrentToolDidChange);
}

void OstrelUserDefaults::setSize(int64_t s) {
    // An unchanged size skips the drying, the preset load and the saving, but the notification at
    // the end is still posted.
    if (s != size_) {
        size_ = s;
        if (engine_->needsDrying()) engine_->dry();
        if (currentTool_) {
            key_ = presetKey(kEraserName, s);
            loadPreset(key_);
            eraserSize_ = s;
        } else if (const OstrelToolRef* r = toolAt(tool0_)) {
            OstrelTool& tool = **r;
            // The tool remembers its own size, and setTool0 reads it back when the tool is chosen
            // again.
            tool.setSize(s);
            if (tool.index() == OstrelToolIndexText) {
                // The text tool's size is its font size: there is no preset for it, and the
                // text preset already loaded stays. The editor still hears of the change.
                if (auto editor = OstrelEditorServices::currentViewController()) editor->updateColor();
            } else {
                key_ = presetKey(tool.name(), s);
                const std::string file = beginsWithFill(tool.name()) ? kFillFile : key_;
                if (auto editor = OstrelEditorServices::currentViewController()) editor->updateColor();
                loadPreset(file);
            }
        }
        synchronize();
    }
    post(kSizeDidChange);
}

void OstrelUserDefaults::loadSavedTool() {
    // A starting value only: setTool0 below replaces it with the chosen tool's own size, provided
    // that the tool exists.
    size_ = int64_t(defaults_.floatForKey(kSize));
    post(kSizeDidChange);
    if (defaults_.boolForKey(kTool0Set)) {
        const uint64_t t = validTool(kTool0, 1);
        const uint64_t p = validTool(kPreviousTool0, 2);
        setTool0(t);
        // Must follow setTool0, which overwrites the previous tool with whatever the slot held
        // before.
        setPreviousTool0(p);
    } else {
        // First run: the defaults are written together with the flag, so the next start takes the
        // branch above and finds valid keys.
        defaults_.setInteger(kTool0, 1);
        defaults_.setInteger(kPreviousTool0, 2);
        defaults_.setBool(kTool0Set, true);
        defaults_.synchronize();
        setTool0(1);
        setPreviousTool0(2);
    }
    // The app never starts in the cutter, text or shape tool.
    if (tool0_ == OstrelToolIndexCutter || tool0_ == OstrelToolIndexText || tool0_ == OstrelToolIndexShape) setTool0(1);
}

// Selecting through setColorIndex also drops a temporary colour, passes the index to the drawing
// tool and turns an index outside the palette into 0.
void OstrelUserDefaults::loadToolSettings() { setColorIndex(defaults_.integerForKey(kColorIndex)); }

// ---- Preset loaded ------------------------------------------------------------------------------

void OstrelUserDefaults::onPresetLoaded(const core::Value& args) {
    // Done before the loaded check because going from one fill pattern to another asks for the
    // same file again. The engine then answers "not loaded", yet the new pattern's values still
    // have to be read.
    setPatternAttributes();
    if (!args[0].boolValue()) {
        // Not loaded: the file failed, or it is the preset already in the engine (the engine
        // answers so for a repeated path). When the drawing slot had moved to another tool, it
        // goes back to the tool whose preset the engine still holds.
        if (confirmed_) {
            if (tool0_ != confirmedTool0_) {
                tool0_ = confirmedTool0_;
                previousTool0_ = confirmedPreviousTool0_;
                // With the eraser current, key_ and size_ belong to the eraser, so only the
                // drawing slot is put back.
                if (!currentTool_) {
                    key_ = confirmedKey_;
                    size_ = confirmedSize_;
                }
                synchronize();
            }
        } else {
            // No drawing preset has been confirmed yet, so there is no known state to return to
            // and the saved slots are used.
            tool0_ = validTool(kTool0, 1);
            previousTool0_ = validTool(kPreviousTool0, 2);
        }
        return;
    }

    core::Value values = args;
    bool stored = false;
    // Keys containing "pixelator" skip the saved record: their values come from the engine on
    // every load.
    if (key_.find("pixelator") == std::string::npos) {
        core::Value record = defaults_.objectForKey(key_);
        if (isPresetRecord(record)) {
            values = record;
            stored = true;
        } else {
            // First load of this preset: the engine's values become the record that later edits
            // change.
            defaults_.setObject(key_, args);
            defaults_.synchronize();
        }
    }
    brushAlpha_ = values[1].floatValue();
    opacity_ = values[2].floatValue();
    width_ = values[3].floatValue();
    blendMode_ = int32_t(values[4].integerValue());
    // The engine has just loaded the file's own values, so the user's saved ones must be sent to
    // it. Values that came from the engine need no sending back.
    if (stored) {
        engine_->setBrushAlpha(brushAlpha_);
        engine_->setOpacity(opacity_);
        engine_->setBrushWidth(1, width_);
        engine_->setBlendMode(blendMode_);
    }
    loadToolSettings();
    synchronize();
    // Only drawing presets are confirmed. An eraser load must not replace the state that a failed
    // drawing load returns to.
    if (!currentTool_) {
        confirmed_ = true;
        confirmedTool0_ = tool0_;
        confirmedPreviousTool0_ = previousTool0_;
        confirmedKey_ = key_;
        confirmedSize_ = size_;
    }
    if (currentTool_)
        post(kTool1DidChange, core::make<BoxedNumber>(int64_t(tool1_)));
    else
        post(kTool0DidChange, core::make<BoxedNumber>(int64_t(tool0_)));
    post(kOpacityDidChange);
    post(kWidthDidChange);
    post(kBlendModeDidChange);
}

// ---- Brush values -------------------------------------------------------------------------------

void OstrelUserDefaults::writeBrushValue(size_t element, const core::Value& v) {
    core::Value record = defaults_.objectForKey(key_);
    if (isPresetRecord(record)) {
        record.mutableArray()[element] = v;
        defaults_.setObject(key_, record);
    }
    defaults_.synchronize();
}

void OstrelUserDefaults::setBrushAlpha(float v) {
    brushAlpha_ = v;
    engine_->setBrushAlpha(v);
    writeBrushValue(1, core::Value(v));
}

void OstrelUserDefaults::setOpacity(float v) {
    opacity_ = v;
    engine_->setOpacity(v);
    writeBrushValue(2, core::Value(v));
    post(kOpacityDidChange);
}

void OstrelUserDefaults::setWidth(float v) {
    width_ = v;
    engine_->setBrushWidth(0, v);
    writeBrushValue(3, core::Value(v));
    post(kWidthDidChange);
}

void OstrelUserDefaults::setBlendMode(int32_t m) {
    blendMode_ = m;
    engine_->setBlendMode(m);
    writeBrushValue(4, core::Value(int64_t(m)));
    post(kBlendModeDidChange);
}

// ---- Fill-pattern values ------------------------------------------------------------------------

namespace {
std::string withExtension(const std::string& key, const char* ext) { return key + "." + ext; }
}  // namespace

// Each value has an entry of its own, named by key_ plus a dot and the extension, so changing one
// leaves the pattern's others untouched. The entry follows key_, which must therefore be the fill
// pattern's key at this point.
void OstrelUserDefaults::writePatternValue(const char* ext, const core::Value& v) {
    defaults_.setObject(withExtension(key_, ext), v);
    defaults_.synchronize();
}

void OstrelUserDefaults::setPatternType(int32_t v) {
    patternType_ = v;
    writePatternValue(kPatternType, core::Value(int64_t(v)));
}
void OstrelUserDefaults::setPatternOpacity(float v) {
    patternOpacity_ = v;
    writePatternValue(kPatternOpacity, core::Value(v));
}
void OstrelUserDefaults::setPatternWidth(float v) {
    patternWidth_ = v;
    writePatternValue(kPatternWidth, core::Value(v));
}
void OstrelUserDefaults::setPatternOrientation(float v) {
    patternOrientation_ = v;
    writePatternValue(kPatternOrientation, core::Value(v));
}
void OstrelUserDefaults::setPatternSpacing(int64_t v) {
    patternSpacing_ = v;
    writePatternValue(kPatternSpacing, core::Value(v));
}
void OstrelUserDefaults::setPatternCompositingMode(int32_t v) {
    patternCompositingMode_ = v;
    writePatternValue(kPatternCompositingMode, core::Value(int64_t(v)));
}

// Pattern i of the full list: the base patterns, then the custom ones. An index past the list
// (a custom pattern whose record is gone) uses the first base pattern.
OstrelPatternRef OstrelUserDefaults::patternForIndex(int64_t i) const {
    const auto& base = OstrelPattern::basePatterns();
    // With 4 base patterns, index 2 is a base pattern and index 5 is custom pattern 5 - 4 = 1. A
    // negative index skips both branches and gives the first base pattern.
    if (i >= 0 && i < int64_t(base.size())) return base[size_t(i)];
    if (i >= int64_t(base.size())) {
        auto custom = getCustomPatterns();
        const int64_t c = i - int64_t(base.size());
        if (c < int64_t(custom.size())) return custom[size_t(c)];
    }
    return base.front();
}

namespace {
struct PatternValues {
    int32_t type;
    float opacity, width, orientation;
    int64_t spacing;
    int32_t mode;
};

// Each value falls back separately: a pattern with only its width saved keeps that width and takes
// its opacity, spacing and the rest from the pattern's defaults. An entry that is not a number
// counts as missing.
PatternValues patternValues(const core::UserDefaults& d, const std::string& key, const OstrelPattern& p) {
    auto value = [&](const char* ext) { return d.objectForKey(withExtension(key, ext)); };
    auto number = [&](const char* ext, double fallback) {
        core::Value v = value(ext);
        return v.isNumber() ? v.realValue() : fallback;
    };
    PatternValues out;
    out.type = int32_t(value(kPatternType).isNumber() ? value(kPatternType).integerValue() : p.type());
    out.opacity = float(number(kPatternOpacity, p.defaultOpacity()));
    out.width = float(number(kPatternWidth, p.defaultSize()));
    out.orientation = float(number(kPatternOrientation, p.defaultOrientation()));
    out.spacing = value(kPatternSpacing).isNumber() ? value(kPatternSpacing).integerValue()
                                                    : int64_t(p.defaultSpacing());
    // The mode has no default in the pattern itself, so the fallback is a fixed number.
    out.mode = int32_t(value(kPatternCompositingMode).isNumber() ? value(kPatternCompositingMode).integerValue() : 5);
    return out;
}
}  // namespace

void OstrelUserDefaults::setPatternAttributes() {
    // Needs key_ and size_ to be set for the chosen pattern already. With another drawing tool in
    // the slot, the members keep the values of the last fill pattern.
    if (tool0_ != OstrelToolIndexFill) return;
    const PatternValues v = patternValues(defaults_, key_, *patternForIndex(size_));
    patternType_ = v.type;
    patternOpacity_ = v.opacity;
    patternWidth_ = v.width;
    patternOrientation_ = v.orientation;
    patternSpacing_ = v.spacing;
    patternCompositingMode_ = v.mode;
}

// This and the five getters below read a pattern's saved values without selecting it. Index 2
// reads under "xmls/fill.03.xml", which matches the key the setters write only while the fill
// tool's name is exactly "fill".
int32_t OstrelUserDefaults::patternTypeForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).type;
}
float OstrelUserDefaults::patternOpacityForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).opacity;
}
float OstrelUserDefaults::patternWidthForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).width;
}
float OstrelUserDefaults::patternOrientationForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).orientation;
}
int64_t OstrelUserDefaults::patternSpacingForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).spacing;
}
int32_t OstrelUserDefaults::patternCompositingModeForSize(int64_t s) const {
    return patternValues(defaults_, keyFor("fill", s + 1), *patternForIndex(s)).mode;
}

// ---- Custom patterns ----------------------------------------------------------------------------

std::vector<OstrelPatternRef> OstrelUserDefaults::getCustomPatterns() const {
    std::vector<OstrelPatternRef> out;
    for (const core::Value& d : defaults_.arrayForKey(kCustomPatterns)) {
        // Skipped entries take no position, so later custom patterns move down by one in the full
        // list.
        if (!d.isDictionary()) continue;
        out.push_back(OstrelPattern::patternWithType_opacity_size_orientation_spacing(
            OstrelPatternType(d[kPatternsType].integerValue()), d[kPatternsOpacity].floatValue(),
            float(d[kPatternsSize].integerValue()), d[kPatternsOrientation].floatValue(),
            d[kPatternsSpacing].floatValue()));
    }
    return out;
}

int64_t OstrelUserDefaults::addPatternCustomPattern(const OstrelPatternRef& p) {
    // The whole list is read, extended and written back, so existing entries, even unusable ones,
    // are kept.
    core::Array list = defaults_.arrayForKey(kCustomPatterns);
    core::Dictionary d;
    d[kPatternsType] = core::Value(int64_t(p->type()));
    d[kPatternsOpacity] = core::Value(p->defaultOpacity());
    d[kPatternsSize] = core::Value(p->defaultSize());
    d[kPatternsOrientation] = core::Value(p->defaultOrientation());
    d[kPatternsSpacing] = core::Value(p->defaultSpacing());
    list.emplace_back(std::move(d));
    defaults_.setObject(kCustomPatterns, core::Value(list));
    defaults_.synchronize();
    // The new pattern's index in the full list, as patternForIndex expects it: 4 base and 3 custom
    // patterns give 4 + 3 - 1 = 6. Counting through getCustomPatterns leaves out the entries it
    // skips, which the raw list's length would include.
    return OstrelPattern::numberOfBasePatterns() + int64_t(getCustomPatterns().size()) - 1;
}
