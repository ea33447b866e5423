#pragma once
// The app's buttons: OstrelButton clicks once per tap (for its first touch-up action only),
// sends actions only when the finger lifts, and asks the editor to hide its colour selector
// when pressed. OstrelAnimatingButton turns with the device on phones.
//
// The settings store and the editor are above this module; the app hands their answers in
// through setSoundsEnabledProvider and setColorSelectorHider (without them sounds stay off
// and nothing is hidden).
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "platform/services/Sound.h"
#include "platform/ui/Button.h"

class OstrelButton : public ui::Button {
    OSTREL_CLASS(OstrelButton, ui::Button)
public:
    static std::shared_ptr<OstrelButton> buttonWithType(ui::ButtonType type);

    // Nothing when sounds are off; else the click ("clic03.reduced1s.aiff") or the swipe
    // ("swipe.aiff"), made into a system sound on first need. A file that cannot be read
    // leaves the id at 0 and is tried again next time.
    static void playSound();
    static void playSwipeSound();
    static services::SystemSoundID clickSoundID();
    static services::SystemSoundID swipeSoundID();
    // Forgets both ids (tests).
    static void resetSoundsForTesting();

    // The settings store's soundsEnabled, and the editor's show:NO colorSelectorAnimated:YES.
    static void setSoundsEnabledProvider(std::function<bool()> provider);
    static void setColorSelectorHider(std::function<void()> hider);

    // The name of the first action this button sent at the end of a touch ("" until then).
    const std::string& method() const { return method_; }

    void sendAction_to_forEvent(const std::string& action, const std::shared_ptr<core::Object>& target,
                                ui::Event* event) override;
    void setHighlighted(bool h) override;

private:
    std::string method_;
};

class OstrelAnimatingButton : public OstrelButton {
    OSTREL_CLASS(OstrelAnimatingButton, OstrelButton)
public:
    static void registerMethods(core::Methods<OstrelAnimatingButton>& m);
    ~OstrelAnimatingButton() override;

    // From a layout: on phones it follows the orientation notification and turns at once.
    void initWithCoder(ui::Coder& coder) override;

    // Portrait: identity; upside down: pi on tablets (kept on phones); landscape left: +pi/2
    // on tablets, -pi/2 on phones; landscape right: -pi/2. A spring of 0.6 s when animated.
    void rotateWithAnimation(bool animated);
    void animateWithRotation(const core::Value& notification);
    // A spring of 0.3 s: hiding goes to alpha 0 and zero bounds, showing from 64 x 64 to
    // alpha 1 and 54 x 54.
    void animateHidden(bool hidden);

private:
    bool observing_ = false;
};
