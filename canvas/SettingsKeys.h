/*
 * Keeps the strings shared by code that stores settings and code that listens for changes, so both
 * sides spell them alike. A changed key no longer finds the value saved under the old one, and a
 * changed notification name no longer reaches observers using the old text. The constants are
 * pointers, so compare their contents, not the pointers with ==. Being inline, each has one
 * definition across all files that include the header.
 */
#pragma once
// The settings store's user-defaults keys and notification names, exactly as written to the
// settings file and posted on the default notification centre.

namespace settings {

// ---- User-defaults keys ------------------------------------------------------------------
inline constexpr const char* kLoaded = "kOstrelUserDefaultsLoaded";  // 12 once the first run is done
// Compare with this exact number; a test for nonzero would accept other stored values too.
inline constexpr int kLoadedMarker = 12;
inline constexpr const char* kSoundsEnabled = "kOstrelUserDefaultsSoundsEnabled";
inline constexpr const char* kDisplayColors = "kOstrelUserDefaultsDisplayColors";
inline constexpr const char* kAutosaveDrawings = "kOstrelUserDefaultsAutosaveDrawings";
inline constexpr const char* kLongPressEnabled = "kOstrelUserDefaultsLongPressEnabled";
inline constexpr const char* kPressureEnabled = "kOstrelUserDefaultsPressureEnabled";
inline constexpr const char* kGridEnabled = "kOstrelUserDefaultsGridEnabled";
inline constexpr const char* kOpenNewDrawing = "kOstrelUserDefaultsOpenNewDrawing";
inline constexpr const char* kFingerAction = "kOstrelUserDefaultsFingerAction";
// From here the stored strings begin with Ostrel, without the leading k of those above; kSize is
// the exception. The difference is part of the key and must stay.
inline constexpr const char* kUsePSDasDefault = "OstrelUserDefaultsUsePSDasDefault";  // integer 0 or 1
inline constexpr const char* kUseICloudAsDefaultFolder = "OstrelUserDefaultsUseICloudAsDefaultFolder";
// Truncation drops the fraction: a stored 2.9 is read as 2.
inline constexpr const char* kSize = "kOstrelUserDefaultsSize";  // float, read truncated
inline constexpr const char* kTool0Set = "OstrelUserDefaultsTool0Set";
inline constexpr const char* kTool0 = "OstrelUserDefaultsTool0";
inline constexpr const char* kPreviousTool0 = "OstrelUserDefaultsPreviousTool0";
inline constexpr const char* kTool1 = "OstrelUserDefaultsTool1";              // written, never read
inline constexpr const char* kCurrentTool = "OstrelUserDefaultsCurrentTool";  // written, never read
inline constexpr const char* kColorIndex = "OstrelUserDefaultsColorIndex";
// The spelling is the one existing settings files carry.
inline constexpr const char* kLocalNotificationIndex = "OstrelUserDefaultsLocalNotificatioIndex";
// The one user-defaults key here without "Defaults" in its text.
inline constexpr const char* kCustomPatterns = "OstrelUserCustomPatterns";

// Keys of one custom pattern's dictionary.
inline constexpr const char* kPatternsType = "OstrelPatternsType";
// These names differ from the preset extensions below by the s in "Patterns" and by the capital
// letter in the string; the two sets are not interchangeable.
inline constexpr const char* kPatternsOpacity = "OstrelPatternsOpacity";
inline constexpr const char* kPatternsSize = "OstrelPatternsSize";
inline constexpr const char* kPatternsOrientation = "OstrelPatternsOrientation";
inline constexpr const char* kPatternsSpacing = "OstrelPatternsSpacing";

// Extensions appended to a preset key for its fill-pattern values.
inline constexpr const char* kPatternType = "patternType";
inline constexpr const char* kPatternOpacity = "patternOpacity";
// This set has a width and no size, while the dictionary keys have a size and no width.
inline constexpr const char* kPatternWidth = "patternWidth";
inline constexpr const char* kPatternOrientation = "patternOrientation";
inline constexpr const char* kPatternSpacing = "patternSpacing";
// Has no counterpart among the dictionary keys above.
inline constexpr const char* kPatternCompositingMode = "patternCompositingMode";

// ---- Notifications -------------------------------------------------------------------------
// Preference changes (object nil).
inline constexpr const char* kSoundsEnabledDidChange = "OstrelUserDefaultsSoundsEnabledDidChangeNotification";
// The names in this group follow their key's text, without a leading k and with
// DidChangeNotification added.
inline constexpr const char* kDisplayColorsDidChange = "OstrelUserDefaultsDisplayColorsDidChangeNotification";
inline constexpr const char* kAutosaveDrawingsDidChange = "OstrelUserDefaultsAutosaveDrawingsDidChangeNotification";
inline constexpr const char* kLongPressEnabledDidChange = "OstrelUserDefaultsLongPressEnabledDidChangeNotification";
inline constexpr const char* kPressureEnabledDidChange = "OstrelUserDefaultsPressureEnabledDidChangeNotification";
inline constexpr const char* kUsePSDasDefaultDidChange = "OstrelUserDefaultsUsePSDasDefaultDidChangeNotification";
inline constexpr const char* kGridEnabledDidChange = "OstrelUserDefaultsGridEnabledDidChangeNotification";
inline constexpr const char* kOpenNewDrawingDidChange = "OstrelUserDefaultsOpenNewDrawingDidChangeNotification";
inline constexpr const char* kUseICloudAsDefaultFolderDidChange =
    "OstrelUserDefaultsUseICloudAsDefaultFolderDidChangeNotification";
inline constexpr const char* kFingerActionDidChange = "OstrelUserDefaultsFingerActionDidChangeNotification";
// Tools and brush values (object nil unless said).
inline constexpr const char* kSizeDidChange = "OstrelUserDefaultsSizeDidChangeNotification";
// Opacity, width and blend mode have a notification here but no user-defaults key of their own in
// this header.
inline constexpr const char* kOpacityDidChange = "OstrelUserDefaultsOpacityDidChangeNotification";
inline constexpr const char* kWidthDidChange = "OstrelUserDefaultsWidthDidChangeNotification";
inline constexpr const char* kBlendModeDidChange = "OstrelUserDefaultsBlendModeDidChangeNotification";
// Observers of the two tool slots find a number in the object; those of kCurrentToolDidChange
// below get nil and must fetch the value elsewhere.
inline constexpr const char* kTool0DidChange = "OstrelUserDefaultsTool0DidChangeNotification";  // object: BoxedNumber
inline constexpr const char* kTool1DidChange = "OstrelUserDefaultsTool1DidChangeNotification";  // object: BoxedNumber
inline constexpr const char* kCurrentToolDidChange = "OstrelUserDefaultsCurrentToolDidChangeNotification";
// Palette.
inline constexpr const char* kColorDidChange = "OstrelUserDefaultsColorDidChangeNotification";  // object: BoxedColor
// A name separate from kColorDidChange: an observer registered for one by name is not called for
// the other.
inline constexpr const char* kColorEdited = "OstrelUserDefaultsColorEditedNotification";
inline constexpr const char* kDidUndo = "OstrelUserDefaultsDidUndoNotification";

}  // namespace settings
