#pragma once
// A fill-pattern record and the built-in patterns offered before the user's own.
//
// This file holds the record and the base list only; the class-level pattern list that appends
// the settings store's custom patterns, and the pattern colours drawn from a record, belong
// with the fill tools.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/Object.h"

// 0 solid, 1 dots on a square grid, 2 staggered dots, 3 stripes, 4 squares on a square grid.
using OstrelPatternType = int32_t;

class OstrelPattern;
using OstrelPatternRef = std::shared_ptr<OstrelPattern>;

class OstrelPattern : public core::Object {
    OSTREL_CLASS(OstrelPattern, core::Object)
public:
    OstrelPattern() = default;
    static OstrelPatternRef patternWithType_opacity_size_orientation_spacing(OstrelPatternType type, float opacity,
                                                                            float size, float orientation,
                                                                            float spacing);

    // The 19 built-in patterns, in list order; built on first use.
    static const std::vector<OstrelPatternRef>& basePatterns();
    static int64_t numberOfBasePatterns() { return int64_t(basePatterns().size()); }

    OstrelPatternType type() const { return type_; }
    void setType(OstrelPatternType t) { type_ = t; }
    float defaultOpacity() const { return defaultOpacity_; }  // 0 to 1
    void setDefaultOpacity(float v) { defaultOpacity_ = v; }
    float defaultSize() const { return defaultSize_; }  // thickness of dots, squares or lines, points
    void setDefaultSize(float v) { defaultSize_ = v; }
    float defaultOrientation() const { return defaultOrientation_; }  // degrees
    void setDefaultOrientation(float v) { defaultOrientation_ = v; }
    float defaultSpacing() const { return defaultSpacing_; }  // added to the size to give the pitch
    void setDefaultSpacing(float v) { defaultSpacing_ = v; }

private:
    OstrelPatternType type_ = 0;
    float defaultOpacity_ = 1, defaultSize_ = 1, defaultOrientation_ = 0, defaultSpacing_ = 1;
};
