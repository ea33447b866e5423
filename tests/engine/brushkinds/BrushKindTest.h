#pragma once
// The renderer with its real handlers, presets written to a private folder, and strokes and
// taps through the touch entry points.

#include <string>
#include <vector>

#include "../layers/LayerTestSupport.h"
#include "../support/engine_test_env.h"

namespace brushkindtest {

using layertest::Image;

// The plain round dab of the presets below.
inline const char* const kDab = "flow=\"0.05\" brushName=\"brushDab:0\" shader=\"coloredPremultipliedAlphaOnlyShader\"";

inline std::string eraserPreset() {
    return std::string("<Preset layerWet=\"false\"><Eraser/><Brush brushWidth=\"8\" color.a=\"1\" ") + kDab +
           "/></Preset>";
}

inline std::string dualPreset() {
    return std::string("<Preset layerWet=\"false\"><Dual alphaMode=\"multiply\"/>") +
           "<Brush brushWidth=\"4\" color.a=\"1\" " + kDab + "/><Brush brushWidth=\"20\" color.a=\"1\" " + kDab +
           "/></Preset>";
}

inline std::string alphaPreset() {
    return std::string("<Preset layerWet=\"false\"><AlphaBrush textureName=\"textures/pattern1.png\" noisy=\"false\"/>") +
           "<Brush brushWidth=\"8\" color.a=\"1\" " + kDab + "/></Preset>";
}

class BrushKindTest : public layertest::LayerTest {
public:
    void loadPreset(const std::string& name, const std::string& xml) {
        const std::filesystem::path p = dir_.path() / name;
        enginetest::writeFile(p, xml);
        auto l = core::make<RecordingListener>();
        l->respondTo("onPresetLoaded:");
        rendererLoadPreset(std::make_shared<const std::string>(p.string()), l);
        frame();
        ASSERT_EQ(l->arguments.size(), 1u);
    }
    // A stroke through the points (view points), a frame every few points, then the end.
    void stroke(const std::vector<std::pair<float, float>>& points, bool end = true) {
        uint64_t t = time_;
        rendererOnTouchBegan(t, points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i) {
            t += 16;
            rendererOnTouchMoved(t, points[i].first, points[i].second);
            if (i % 2 == 0) frame();
        }
        frame();
        if (end) {
            rendererOnTouchEnded(t + 16, points.back().first, points.back().second);
            for (int i = 0; i < 3; ++i) frame();
        }
        time_ = t + 1000;
    }
    // A horizontal line at y from x0 to x1.
    static std::vector<std::pair<float, float>> line(float x0, float x1, float y, int steps = 12) {
        std::vector<std::pair<float, float>> p;
        for (int i = 0; i <= steps; ++i) p.emplace_back(x0 + (x1 - x0) * float(i) / float(steps), y);
        return p;
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int width, int x, int y) {
        return &px[(size_t(y) * width + x) * 4];
    }

    enginetest::TempDir dir_;
    uint64_t time_ = 1000;
};

}  // namespace brushkindtest
