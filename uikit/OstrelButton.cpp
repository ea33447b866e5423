/*
 * Implements a button that clicks when a touch ends, and a variant that turns with the device and
 * can spring in and out of sight. Callbacks and cached sound ids live in one ButtonServices shared
 * by the buttons, so a provider or hider needs installing only once. Actions pass through
 * sendAction_to_forEvent, which filters them, plays the click and hands them to the base class.
 * The turning variant follows orientation notifications once it has been loaded through a coder on
 * a device that is not a tablet.
 */
#include "uikit/OstrelButton.h"

#include <numbers>

#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Touch.h"
#include "uikit/OstrelOrientationManager.h"

namespace {

struct ButtonServices {
    std::function<bool()> soundsEnabled;
    std::function<void()> hideColorSelector;
    // Zero means not loaded yet; playCached fills the id in.
    services::SystemSoundID click = 0;
    services::SystemSoundID swipe = 0;
};

ButtonServices& buttonServices() {
    // Built on first use, so it is ready even for a call made during static initialisation.
    static ButtonServices s;
    return s;
}

// Takes the id by reference, so the first play stores the loaded sound in the shared cache.
// Without a provider nothing plays. When the file is not found the id stays 0, and the next call
// looks again.
void playCached(services::SystemSoundID& id, const char* name) {
    ButtonServices& s = buttonServices();
    if (!s.soundsEnabled || !s.soundsEnabled()) return;
    if (id == 0) {
        if (auto path = core::Bundle::main().pathForResource(name, "aiff", "sounds"))
            id = services::AudioServicesCreateSystemSoundID(*path);
    }
    if (id != 0) services::AudioServicesPlaySystemSound(id);
}

bool isTablet() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// Registers both classes during static initialisation, so a layout can create them by name without
// a setup call.
const bool kRegistered = [] {
    ui::LayoutRegistry::registerClass("OstrelButton", [] { return core::make<OstrelButton>(); });
    ui::LayoutRegistry::registerClass("OstrelAnimatingButton", [] { return core::make<OstrelAnimatingButton>(); });
    return true;
}();

}  // namespace

std::shared_ptr<OstrelButton> OstrelButton::buttonWithType(ui::ButtonType type) {
    (void)kRegistered;
    // The platform's factory makes a plain button; build ours the same way.
    auto b = core::make<OstrelButton>();
    // Made only to read the platform's tint for the System type, then discarded; for other types
    // nothing is taken from it.
    auto plain = ui::Button::buttonWithType(type);
    if (type == ui::ButtonType::System) b->setTintColor(plain->tintColor());
    return b;
}

void OstrelButton::playSound() { playCached(buttonServices().click, "clic03.reduced1s"); }
void OstrelButton::playSwipeSound() { playCached(buttonServices().swipe, "swipe"); }
services::SystemSoundID OstrelButton::clickSoundID() { return buttonServices().click; }
services::SystemSoundID OstrelButton::swipeSoundID() { return buttonServices().swipe; }
void OstrelButton::resetSoundsForTesting() { buttonServices().click = buttonServices().swipe = 0; }
void OstrelButton::setSoundsEnabledProvider(std::function<bool()> provider) {
    buttonServices().soundsEnabled = std::move(provider);
}
void OstrelButton::setColorSelectorHider(std::function<void()> hider) {
    buttonServices().hideColorSelector = std::move(hider);
}

void OstrelButton::sendAction_to_forEvent(const std::string& action, const std::shared_ptr<core::Object>& target,
                                          ui::Event* event) {
    // Only the end of a touch sends: touch-down, drags and programmatic sends are swallowed.
    if (!event || event->allTouches().empty()) return;
    // Only the first touch is examined, and a cancelled touch does not count as ended.
    if (event->allTouches().front()->phase() != ui::TouchPhase::Ended) return;
    // An empty method_ takes the first action that gets this far, and only that action clicks.
    // With actions a: and b: sent in that order, a: is remembered and sounds, while b: is
    // forwarded silently.
    if (method_.empty()) method_ = action;
    if (action == method_) playSound();
    Button::sendAction_to_forEvent(action, target, event);
}

void OstrelButton::setHighlighted(bool h) {
    Button::setHighlighted(h);
    // Repeated calls with true run the hider again; releasing the button does not.
    if (h && buttonServices().hideColorSelector) buttonServices().hideColorSelector();
}

// ---- OstrelAnimatingButton ----------------------------------------------------------------

void OstrelAnimatingButton::registerMethods(core::Methods<OstrelAnimatingButton>& m) {
    m.add("animateWithRotation:", &OstrelAnimatingButton::animateWithRotation);
}

OstrelAnimatingButton::~OstrelAnimatingButton() {
    // Only a button that subscribed in initWithCoder has anything to remove.
    if (observing_) core::NotificationCenter::defaultCenter().removeObserver(this);
}

void OstrelAnimatingButton::initWithCoder(ui::Coder& coder) {
    OstrelButton::initWithCoder(coder);
    if (isTablet()) return;  // tablets never turn the button
    core::NotificationCenter::defaultCenter().addObserver(self(), "animateWithRotation:",
                                                          kOstrelOrientationManagerOrientationDidChange);
    observing_ = true;
    // Notifications report later changes only, so the present orientation is applied here, without
    // animation.
    rotateWithAnimation(false);
}

void OstrelAnimatingButton::rotateWithAnimation(bool animated) {
    const double pi = std::numbers::pi;
    const bool tablet = isTablet();
    // Starting from the current transform lets a case that sets nothing fall out at the equality
    // test below.
    gfx::Transform3D target = layer()->transform();
    // On a phone, 1 is upright, 2 keeps the present turn, and 3 and 4 both give -pi/2. On a
    // tablet, 2 is a half turn, 3 gives pi/2 and 4 gives -pi/2.
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        case 1: target = gfx::Transform3D::identity(); break;
        case 2:
            if (tablet) target = gfx::Transform3D::rotation(pi, 0, 0, 1);
            break;
        case 3: target = gfx::Transform3D::rotation(tablet ? pi / 2 : -pi / 2, 0, 0, 1); break;
        case 4: target = gfx::Transform3D::rotation(-pi / 2, 0, 0, 1); break;
        default: break;
    }
    if (layer()->transform() == target) return;
    if (!animated) {
        layer()->setTransform(target);
        return;
    }
    auto layerRef = layer();
    // The block captures locals by reference, so it must run before this function returns.
    ui::View::animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        0.6, 0, 0.3, 1.0, ui::ViewAnimationOptionAllowUserInteraction, [&] { layerRef->setTransform(target); },
        nullptr);
}

void OstrelAnimatingButton::animateWithRotation(const core::Value&) { rotateWithAnimation(true); }

void OstrelAnimatingButton::animateHidden(bool hidden) {
    // Set outside the animation, so it applies at once: a button being shown starts at 64 points
    // and springs down to 54 while fading in. Hiding starts from whatever bounds it has and
    // shrinks them to nothing.
    if (!hidden) setBounds(gfx::Rect(0, 0, 64, 64));
    ui::View::animateWithDuration_delay_usingSpringWithDamping_initialSpringVelocity_options_animations_completion(
        0.3, 0, 0, 1.0, ui::ViewAnimationOptionAllowUserInteraction,
        [&] {
            setAlpha(hidden ? 0 : 1);
            setBounds(hidden ? gfx::Rect() : gfx::Rect(0, 0, 54, 54));
        },
        nullptr);
}
