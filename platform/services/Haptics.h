#pragma once
// Haptic feedback: there is nothing to shake on a desktop, so generators only count what they
// were asked to do (tests read the counts).

#include <cstddef>

#include "platform/core/Object.h"

namespace services {

enum class ImpactFeedbackStyle { Light = 0, Medium = 1, Heavy = 2, Soft = 3, Rigid = 4 };

class ImpactFeedbackGenerator : public core::Object {
    OSTREL_CLASS(ImpactFeedbackGenerator, core::Object)
public:
    explicit ImpactFeedbackGenerator(ImpactFeedbackStyle style = ImpactFeedbackStyle::Medium) : style_(style) {}
    ImpactFeedbackStyle style() const { return style_; }
    void prepare();
    void impactOccurred();

    // Process-wide counts.
    static size_t preparedCount();
    static size_t impactCount();
    static void resetCounts();

private:
    ImpactFeedbackStyle style_;
};

}  // namespace services
