#pragma once
// A second, self-contained button family, placed from layouts.
//
// DrawingGorvyButton paints its per-state images tinted (type 0: the tint through the image's
// alpha; type 1: the image in greys under the tint in screen mode) and clicks ("clic03.aiff",
// through one shared audio player) when a touch ends on it, once enableSound(true) was called.
// A disabled button still takes touches (and forwards none of them); a button whose user
// interaction is switched off during a touch sends no touch-up-inside action for that touch.
//
// DrawingGorvyRadioButtons keeps one of its buttons selected (highlighted and, while
// highlightedWhenSelected, not touchable) and tells its delegate about taps and changes.
//
// Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"
#include "platform/services/Sound.h"
#include "platform/ui/Button.h"

class DrawingGorvyButton : public ui::Button {
    OSTREL_CLASS(DrawingGorvyButton, ui::Button)
public:
    // The two image pairs the button keeps, per state (0 normal, 1 highlighted).
    enum class ImagePair { Background, Foreground };

    DrawingGorvyButton();
    // A plain button whatever the type.
    static std::shared_ptr<DrawingGorvyButton> buttonWithType(ui::ButtonType type);

    // Class-wide; off until set.
    static void enableSound(bool enabled);
    static bool isSoundEnabled();
    // The app's click, "clic03.aiff" (OstrelServices::clickSound; null when it cannot be read).
    static std::shared_ptr<services::AudioPlayer> sharedPlayer();

    // Records what the layout set: the normal and highlighted images of both pairs.
    void awakeFromNib() override;

    // Repaints both states' images through their tints (nothing when no state has a tint).
    void setup();
    void setup_forState_useTint(ImagePair pair, unsigned state, bool useTint);

    // Also record the image (orientation, scale, bitmap) for the normal and highlighted states.
    void setImage_forState(gfx::ImageRef image, unsigned state) override;
    void setBackgroundImage_forState(gfx::ImageRef image, unsigned state) override;

    bool isBackgroundTintForState(unsigned state) const;
    void useBackgroundTint_forState(bool use, unsigned state);
    bool isForegroundTintForState(unsigned state) const;
    void useForegroundTint_forState(bool use, unsigned state);

    // The normal state's tint; setting sets both states'.
    std::optional<gfx::Color> tint() const { return tint_[0]; }
    void setTint(std::optional<gfx::Color> c);
    std::optional<gfx::Color> tintForState(unsigned state) const;
    void setTint_forState(std::optional<gfx::Color> c, unsigned state);

    // 0 solid tint, 1 tinted greys; other values paint nothing where a tint applies.
    int32_t type() const { return type_; }
    void setType(int32_t t) { type_ = t; }

    // The recorded image of a pair for state 0 or 1 (tests and callers that repaint).
    gfx::ImageRef recordedImage(ImagePair pair, unsigned state) const;

    ui::ViewRef hitTest_withEvent(gfx::Point p, ui::Event* event) override;
    void setUserInteractionEnabled(bool e) override;
    void touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) override;
    void touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) override;

private:
    struct Slot {
        gfx::ImageRef bitmap;
        gfx::Orientation orientation = gfx::Orientation::Up;
        double scale = 0;
    };
    using Slots = std::array<Slot, 2>;
    Slots& slots(ImagePair pair) { return pair == ImagePair::Background ? background_ : foreground_; }
    const Slots& slots(ImagePair pair) const { return pair == ImagePair::Background ? background_ : foreground_; }
    static void record(Slots& s, const gfx::ImageRef& image, unsigned state);

    Slots background_, foreground_;
    std::array<bool, 2> backgroundTint_{false, false};
    std::array<bool, 2> foregroundTint_{false, false};
    std::array<std::optional<gfx::Color>, 2> tint_;
    int32_t type_ = 0;
    bool touched_ = false;
    bool discard_ = false;
};

class DrawingGorvyRadioButtons;

// Both methods are optional; false means "not implemented".
class DrawingGorvyRadioButtonsDelegate {
public:
    virtual ~DrawingGorvyRadioButtonsDelegate() = default;
    virtual bool radioButtons_didSelectButton(DrawingGorvyRadioButtons&, const ui::ButtonRef&) { return false; }
    virtual bool radioButtonsValueChanged(DrawingGorvyRadioButtons&) { return false; }
};

class DrawingGorvyRadioButtons : public core::Object {
    OSTREL_CLASS(DrawingGorvyRadioButtons, core::Object)
public:
    static void registerMethods(core::Methods<DrawingGorvyRadioButtons>& m);
    // Nothing selected; highlightedWhenSelected on; every button's touch-up-inside goes to
    // onButtonUp and its highlight is watched.
    static std::shared_ptr<DrawingGorvyRadioButtons> initWithButtons_withDelegate(
        std::vector<ui::ButtonRef> buttons, std::shared_ptr<DrawingGorvyRadioButtonsDelegate> delegate);
    ~DrawingGorvyRadioButtons() override;

    const std::vector<ui::ButtonRef>& buttons() const { return buttons_; }
    // Moves the wiring from the old buttons to the new ones.
    void setButtons(std::vector<ui::ButtonRef> buttons);
    const ui::ButtonRef& selected() const { return selected_; }
    // A button outside the group is ignored; anything else tells the delegate the value
    // changed (even when it was already selected).
    void setSelected(const ui::ButtonRef& button);
    bool isHighlightedWhenSelected() const { return highlightedWhenSelected_; }
    void setHighlightedWhenSelected(bool h) { highlightedWhenSelected_ = h; }
    const std::shared_ptr<DrawingGorvyRadioButtonsDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<DrawingGorvyRadioButtonsDelegate> d) { delegate_ = std::move(d); }

    static constexpr const char* kOnButtonUpSelector = "onButtonUp:";  // answered by the method below
    void onButtonUp(const core::Value& sender);

private:
    void wire();
    void unwire();
    void highlightChanged(ui::Control& button);

    std::vector<ui::ButtonRef> buttons_;
    std::vector<int> tokens_;  // state observer per button, same order
    ui::ButtonRef selected_;
    bool highlightedWhenSelected_ = true;
    std::shared_ptr<DrawingGorvyRadioButtonsDelegate> delegate_;
};
