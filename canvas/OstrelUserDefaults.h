#pragma once
// The settings store: preferences, the tools of the drawing and eraser slots, their sizes and
// brush values, fill-pattern values per preset, custom patterns, the palette and the text
// fonts. Everything is kept in the user defaults, and every change is announced on the
// default notification centre by a notification named after the setting (names and keys in
// SettingsKeys.h).
//
// Main thread only. The engine calls onPresetLoaded and the undo-stack callbacks from inside
// its frame, on the main thread, with its lock released.
//
// Preference setters do nothing when the value is unchanged; otherwise they save all settings
// and post. The brush opacity, width and blend-mode setters always save and post.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/OstrelPattern.h"
#include "canvas/OstrelTool.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"

class OstrelUserDefaults : public core::Object {
    OSTREL_CLASS(OstrelUserDefaults, core::Object)
public:
    // The store of the services object: over its user defaults, driving its engine.
    static std::shared_ptr<OstrelUserDefaults> sharedUserDefaults();

    // A store over the given user defaults and engine; create it with core::make, which runs
    // the creation (loadDefaults, then the store becomes the engine's undo listener).
    OstrelUserDefaults(core::UserDefaults& defaults, std::shared_ptr<OstrelEngine> engine);
    void postInit();
    static void registerMethods(core::Methods<OstrelUserDefaults>& m);

    // ---- Preferences ----------------------------------------------------------------------
    bool soundsEnabled() const { return soundsEnabled_; }
    void setSoundsEnabled(bool v);
    bool displayColors() const { return displayColors_; }
    void setDisplayColors(bool v);
    bool autosaveDrawings() const { return autosaveDrawings_; }
    void setAutosaveDrawings(bool v);
    bool longPressEnabled() const { return longPressEnabled_; }
    void setLongPressEnabled(bool v);
    bool pressureEnabled() const { return pressureEnabled_; }
    void setPressureEnabled(bool v);
    bool gridEnabled() const { return gridEnabled_; }
    void setGridEnabled(bool v);
    bool openNewDrawing() const { return openNewDrawing_; }
    void setOpenNewDrawing(bool v);
    // 1 draws, 2 erases, anything else does nothing (what a finger does once a stylus was used).
    uint64_t fingerAction() const { return fingerAction_; }
    void setFingerAction(uint64_t v);
    bool usePSDasNative() const { return usePSDasNative_; }
    void setUsePSDasNative(bool v);
    // YES after every launch: a stored NO does not survive a restart.
    bool useICloudAsDefaultFolder() const { return useICloudAsDefaultFolder_; }
    void setUseICloudAsDefaultFolder(bool v);

    void loadDefaults();
    void synchronize();

    // ---- Undo ------------------------------------------------------------------------------
    void undo();  // one engine undo (two for a marked pair), then "...DidUndoNotification"
    void redo();
    // The engine wrapper, to which the store passes every undo-stack event it receives.
    void setEngineWrapper(const core::ObjectRef& wrapper) { engineWrapper_ = wrapper; }
    // Set before a pair of engine operations that one undo step should cover.
    bool undoStackDiscardNext() const { return undoStackDiscardNext_; }
    void setUndoStackDiscardNext(bool v) { undoStackDiscardNext_ = v; }
    int64_t currentUndoStackIndex() const { return currentUndoStackIndex_; }
    size_t undoRecordCount() const { return undoRecord_.size(); }
    void onUndoStackStackEvent(const core::Value& args);
    void onUndoStackUndoEvent(const core::Value& args);
    void onUndoStackRedoEvent(const core::Value& args);
    void onUndoStackUnstackEvent(const core::Value& args);

    // ---- Local notification counter ----------------------------------------------------------
    void addNotificationIndex();
    bool shouldNotify() const;  // while the stored count is below 3

    // ---- Tools and presets ------------------------------------------------------------------
    const std::vector<OstrelToolRef>& tools() const { return tools_; }
    void loadToolsFromPlist();
    void loadSavedTool();
    void loadToolSettings();

    uint64_t tool0() const { return tool0_; }
    void setTool0(uint64_t t);
    uint64_t previousTool0() const { return previousTool0_; }
    void setPreviousTool0(uint64_t t) { previousTool0_ = t; }
    uint64_t tool1() const { return tool1_; }
    void setTool1(uint64_t t);
    // NO: the drawing slot is in use; YES: the eraser slot.
    bool currentTool() const { return currentTool_; }
    void setCurrentTool(bool eraser);
    int64_t size() const { return size_; }
    void setSize(int64_t s);
    int64_t eraserSize() const { return eraserSize_; }
    void setEraserSize(int64_t s) { eraserSize_ = s; }
    // The preset key of the slot in use ("xmls/pen.02.xml"), also the name of its record.
    const std::string& key() const { return key_; }
    void setKey(const std::string& k) { key_ = k; }

    // The engine's "onPresetLoaded": [loaded, brush alpha, opacity, width, blend mode, flag].
    void onPresetLoaded(const core::Value& args);

    // ---- Brush values of the loaded preset ----------------------------------------------------
    float brushAlpha() const { return brushAlpha_; }
    void setBrushAlpha(float v);
    float opacity() const { return opacity_; }
    void setOpacity(float v);
    float width() const { return width_; }
    void setWidth(float v);
    int32_t blendMode() const { return blendMode_; }
    void setBlendMode(int32_t m);

    // ---- Fill-pattern values, per preset --------------------------------------------------------
    int32_t patternType() const { return patternType_; }
    void setPatternType(int32_t v);
    float patternOpacity() const { return patternOpacity_; }
    void setPatternOpacity(float v);
    float patternWidth() const { return patternWidth_; }
    void setPatternWidth(float v);
    float patternOrientation() const { return patternOrientation_; }
    void setPatternOrientation(float v);
    int64_t patternSpacing() const { return patternSpacing_; }
    void setPatternSpacing(int64_t v);
    int32_t patternCompositingMode() const { return patternCompositingMode_; }
    void setPatternCompositingMode(int32_t v);
    // Reads the pattern values of `key` (or the defaults of pattern `size`); fill tool only.
    void setPatternAttributes();
    // The values stored for the fill tool at tip size s, or pattern s's defaults.
    int32_t patternTypeForSize(int64_t s) const;
    float patternOpacityForSize(int64_t s) const;
    float patternWidthForSize(int64_t s) const;
    float patternOrientationForSize(int64_t s) const;
    int64_t patternSpacingForSize(int64_t s) const;
    int32_t patternCompositingModeForSize(int64_t s) const;

    std::vector<OstrelPatternRef> getCustomPatterns() const;
    // Appends p to the custom patterns; returns its index in the full pattern list.
    int64_t addPatternCustomPattern(const OstrelPatternRef& p);

    // ---- Palette ------------------------------------------------------------------------------
    const std::vector<gfx::Color>& colors() const { return colors_; }
    void setColors(std::vector<gfx::Color> colors) { colors_ = std::move(colors); }
    int64_t colorIndex() const { return colorIndex_; }
    void setColorIndex(int64_t i);
    const std::optional<gfx::Color>& temporaryColor() const { return temporaryColor_; }
    void setTemporaryColor(const std::optional<gfx::Color>& c);
    // Edits; none saves or posts (the caller saves).
    void addColor(const gfx::Color& c);
    void replaceColorAtIndex_withColor(int64_t i, const gfx::Color& c);
    void removeColorAtIndex(int64_t i);
    void saveColorsToPlist();
    void resetColors();
    // Documents/"colors.plist" when it holds a usable row, else the resource copy; sorted.
    std::vector<gfx::Color> colorsFromPlist() const;
    static std::vector<gfx::Color> sortedColors(std::vector<gfx::Color> colors);
    // The palette order: dark colours by lightness, then colours by hue, then greys from light
    // to dark. A strict weak ordering.
    static bool colorPrecedes(const gfx::Color& a, const gfx::Color& b);

    // ---- Text fonts -----------------------------------------------------------------------------
    static int64_t getFontCount();
    static gfx::FontRef getFontAtIndex(int64_t i);          // null outside 0 ... 5
    static gfx::ImageRef getFontImageAtIndex(int64_t i);    // the picker image; null outside 0 ... 5
    static std::string getFontNameAtIndex(int64_t i);       // empty outside 0 ... 5
    const gfx::FontRef& currentFont() const { return currentFont_; }
    void setCurrentFont(const gfx::FontRef& f) { currentFont_ = f; }
    const std::string& currentFontName() const { return currentFontName_; }
    void setCurrentFontName(const std::string& n) { currentFontName_ = n; }

private:
    void post(const char* name, const core::ObjectRef& object = nullptr);
    bool changePreference(bool& field, bool v, const char* notification);
    void loadPreset(const std::string& file);
    void forwardUndoEvent(const char* selector, const core::Value& args);
    std::string presetKey(const std::string& name, int64_t sizeIndex) const;
    const OstrelToolRef* toolAt(uint64_t t) const;
    uint64_t validTool(const char* key, uint64_t fallback) const;
    OstrelPatternRef patternForIndex(int64_t i) const;
    void writeBrushValue(size_t element, const core::Value& v);
    void writePatternValue(const char* ext, const core::Value& v);
    int64_t indexOfColor(const gfx::Color& c) const;

    core::UserDefaults& defaults_;
    std::shared_ptr<OstrelEngine> engine_;

    bool soundsEnabled_ = false, displayColors_ = false, autosaveDrawings_ = false, longPressEnabled_ = false;
    bool pressureEnabled_ = false, gridEnabled_ = false, openNewDrawing_ = false, usePSDasNative_ = false;
    bool useICloudAsDefaultFolder_ = false;
    uint64_t fingerAction_ = 0;

    std::vector<OstrelToolRef> tools_;
    uint64_t tool0_ = 1, previousTool0_ = 2, tool1_ = 0;
    bool currentTool_ = false;
    int64_t size_ = 0, eraserSize_ = 1;
    std::string key_;
    // The drawing slot as it was at the last successful preset load, put back when a load of
    // another tool fails.
    bool confirmed_ = false;
    uint64_t confirmedTool0_ = 1, confirmedPreviousTool0_ = 2;
    int64_t confirmedSize_ = 0;
    std::string confirmedKey_;

    float brushAlpha_ = 0, opacity_ = 0, width_ = 0;
    int32_t blendMode_ = 0;
    int32_t patternType_ = 0;
    float patternOpacity_ = 0, patternWidth_ = 0, patternOrientation_ = 0;
    int64_t patternSpacing_ = 0;
    int32_t patternCompositingMode_ = 5;

    std::vector<gfx::Color> colors_;
    int64_t colorIndex_ = 0;
    std::optional<gfx::Color> temporaryColor_;
    gfx::FontRef currentFont_;
    std::string currentFontName_;

    // Undo record: (event name, second of a pair) per stacked event.
    std::vector<std::pair<std::string, bool>> undoRecord_;
    int64_t currentUndoStackIndex_ = 0;
    bool undoStackDiscardNext_ = false;
    int64_t undoStackDiscardWaiting_ = 0;
    std::weak_ptr<core::Object> engineWrapper_;
};
using OstrelUserDefaultsRef = std::shared_ptr<OstrelUserDefaults>;
