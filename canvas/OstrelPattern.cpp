#include "canvas/OstrelPattern.h"

OstrelPatternRef OstrelPattern::patternWithType_opacity_size_orientation_spacing(OstrelPatternType type, float opacity,
                                                                                float size, float orientation,
                                                                                float spacing) {
    auto p = core::make<OstrelPattern>();
    p->type_ = type;
    p->defaultOpacity_ = opacity;
    p->defaultSize_ = size;
    p->defaultOrientation_ = orientation;
    p->defaultSpacing_ = spacing;
    return p;
}

const std::vector<OstrelPatternRef>& OstrelPattern::basePatterns() {
    static const std::vector<OstrelPatternRef> list = [] {
        struct Row {
            OstrelPatternType type;
            float opacity, size, orientation, spacing;
        };
        static const Row rows[] = {
            {0, 0.1f, 1, 0, 1},   {0, 0.3f, 1, 0, 1},   {0, 0.5f, 1, 0, 1},   {0, 0.8f, 1, 0, 1},
            {0, 1, 1, 0, 1},      {2, 1, 7, 0, 7},      {2, 1, 12, 0, 12},    {2, 1, 14, 0, 10},
            {2, 1, 17, 0, 10},    {2, 1, 20, 0, 10},    {4, 1, 7, 0, 7},      {4, 1, 12, 0, 12},
            {4, 1, 14, 0, 10},    {4, 1, 17, 0, 10},    {4, 1, 20, 0, 10},    {3, 1, 3, 90, 10},
            {3, 1, 6, 90, 12},    {3, 1, 4, 0, 8},      {3, 1, 6, 0, 10},
        };
        std::vector<OstrelPatternRef> out;
        for (const Row& r : rows)
            out.push_back(patternWithType_opacity_size_orientation_spacing(r.type, r.opacity, r.size, r.orientation,
                                                                           r.spacing));
        return out;
    }();
    return list;
}
