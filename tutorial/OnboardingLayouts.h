#pragma once
// The onboarding pages (our interface files), registered under the keys that name them:
// "OstrelOnboardingView-Basic" (drawing, tools, colours, gestures) and
// "OstrelOnboardingView-Layers" (layers, arranging, hiding). Each page is a card with a
// drawing, a title, a text, the page dots and a close button; the last page has a button
// that starts drawing. Both buttons send "hide:" to the owner. Idempotent.
void registerOnboardingLayouts();

// The pages' size.
inline constexpr double kOnboardingPageWidth = 340;
inline constexpr double kOnboardingPageHeight = 430;
