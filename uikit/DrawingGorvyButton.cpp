/*
 * Keeps the images a button was given apart from those it shows, so tints can be repainted from
 * untouched originals. The overridden image setters and awakeFromNib fill a slot per state, and
 * setup paints from those slots and hands the results straight to the base class, past the
 * recording. Touch handling rests on two flags: one marks a touch in progress, the other marks
 * that interaction was switched off during it, and both are cleared when the touch ends or is
 * cancelled. The radio group hears its buttons through a target action and a state observer,
 * attached and removed together.
 */
#include "uikit/DrawingGorvyButton.h"

#include <algorithm>

#include "platform/core/Bundle.h"
#include "platform/gfx/Context.h"
#include "platform/ui/LayoutRegistry.h"
#include "services/OstrelServices.h"

namespace {

bool gSoundEnabled = false;

const bool kRegistered = [] {
    ui::LayoutRegistry::registerClass("DrawingGorvyButton", [] { return core::make<DrawingGorvyButton>(); });
    return true;
}();

// State 0 (normal) or 1 (highlighted); anything else has no slot.
std::optional<size_t> slotIndex(unsigned state) {
    // An exact comparison, not a bit test: a state that combines highlighted with another flag has
    // no slot. Writers then change nothing, and readers answer null, false or no tint.
    if (state == ui::ControlStateNormal) return 0;
    if (state == ui::ControlStateHighlighted) return 1;
    return std::nullopt;
}

}  // namespace

// ---- DrawingGorvyButton -------------------------------------------------------------------

DrawingGorvyButton::DrawingGorvyButton() {
    (void)kRegistered;
    sharedPlayer();  // the first button of the process opens the click
}

std::shared_ptr<DrawingGorvyButton> DrawingGorvyButton::buttonWithType(ui::ButtonType) {
    return core::make<DrawingGorvyButton>();
}

void DrawingGorvyButton::enableSound(bool enabled) { gSoundEnabled = enabled; }
bool DrawingGorvyButton::isSoundEnabled() { return gSoundEnabled; }

std::shared_ptr<services::AudioPlayer> DrawingGorvyButton::sharedPlayer() {
    return OstrelServices::current()->clickSound();
}

void DrawingGorvyButton::record(Slots& s, const gfx::ImageRef& image, unsigned state) {
    auto index = slotIndex(state);
    if (!index) return;
    Slot slot;
    if (image) slot = Slot{image, image->orientation(), image->scale()};
    // On a fresh button both slots are empty and so equal, and setting normal to A fills both.
    // Setting highlighted to B parts them, and a later normal C changes slot 0 only. The
    // comparison has to come before slot 0 is overwritten.
    if (*index == 0) {
        // A highlighted slot that showed the normal image keeps following it.
        const bool follows = s[0].bitmap == s[1].bitmap;
        s[0] = slot;
        if (follows) s[1] = slot;
    } else {
        s[1] = slot;
    }
}

void DrawingGorvyButton::awakeFromNib() {
    Button::awakeFromNib();
    // What the layout set, the highlighted slot taking the normal image where it has none.
    for (ImagePair pair : {ImagePair::Background, ImagePair::Foreground}) {
        Slots& s = slots(pair);
        auto normal = pair == ImagePair::Background ? backgroundImageForState(ui::ControlStateNormal)
                                                    : imageForState(ui::ControlStateNormal);
        auto highlighted = pair == ImagePair::Background ? backgroundImageForState(ui::ControlStateHighlighted)
                                                         : imageForState(ui::ControlStateHighlighted);
        s[0] = normal ? Slot{normal, normal->orientation(), normal->scale()} : Slot{};
        // Copying the normal slot also makes the two bitmaps equal, so record lets the highlighted
        // slot follow later changes of the normal image.
        s[1] = highlighted ? Slot{highlighted, highlighted->orientation(), highlighted->scale()} : s[0];
    }
}

void DrawingGorvyButton::setImage_forState(gfx::ImageRef image, unsigned state) {
    // Recording comes first because the base call takes the image by move; afterwards there would
    // be nothing left to record.
    record(foreground_, image, state);
    Button::setImage_forState(std::move(image), state);
}

void DrawingGorvyButton::setBackgroundImage_forState(gfx::ImageRef image, unsigned state) {
    record(background_, image, state);
    Button::setBackgroundImage_forState(std::move(image), state);
}

gfx::ImageRef DrawingGorvyButton::recordedImage(ImagePair pair, unsigned state) const {
    auto index = slotIndex(state);
    return index ? slots(pair)[*index].bitmap : nullptr;
}

bool DrawingGorvyButton::isBackgroundTintForState(unsigned state) const {
    auto i = slotIndex(state);
    return i && backgroundTint_[*i];
}
void DrawingGorvyButton::useBackgroundTint_forState(bool use, unsigned state) {
    if (auto i = slotIndex(state)) backgroundTint_[*i] = use;
}
bool DrawingGorvyButton::isForegroundTintForState(unsigned state) const {
    auto i = slotIndex(state);
    return i && foregroundTint_[*i];
}
void DrawingGorvyButton::useForegroundTint_forState(bool use, unsigned state) {
    if (auto i = slotIndex(state)) foregroundTint_[*i] = use;
}

void DrawingGorvyButton::setTint(std::optional<gfx::Color> c) { tint_ = {c, c}; }
std::optional<gfx::Color> DrawingGorvyButton::tintForState(unsigned state) const {
    auto i = slotIndex(state);
    return i ? tint_[*i] : std::nullopt;
}
void DrawingGorvyButton::setTint_forState(std::optional<gfx::Color> c, unsigned state) {
    if (auto i = slotIndex(state)) tint_[*i] = std::move(c);
}

// Call this after images, tints, tint switches and type are set, since none of their setters
// repaint. One tint is enough to visit both states, but a state without its own tint is skipped
// further down and keeps its images.
void DrawingGorvyButton::setup() {
    if (!tint_[0] && !tint_[1]) return;
    setAdjustsImageWhenHighlighted(false);
    imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFill);
    for (unsigned state : {0u, 1u}) {
        setup_forState_useTint(ImagePair::Background, state, backgroundTint_[state]);
        setup_forState_useTint(ImagePair::Foreground, state, foregroundTint_[state]);
    }
}

void DrawingGorvyButton::setup_forState_useTint(ImagePair pair, unsigned state, bool useTint) {
    auto index = slotIndex(state);
    if (!index || !tint_[*index]) return;
    const gfx::Color tint = *tint_[*index];
    const Slot slot = slots(pair)[*index];
    const gfx::ImageRef& bitmap = slot.bitmap;

    double width = bitmap ? bitmap->pixelWidth() : bounds().size.width;
    double height = bitmap ? bitmap->pixelHeight() : bounds().size.height;
    // The negated form refuses a NaN size too. A button with neither a bitmap nor a size yet is
    // left unpainted.
    if (!(width > 0) || !(height > 0)) return;

    gfx::ImageContext image(gfx::Size(width, height), false, 1);
    gfx::Context& ctx = image.context();
    // Maps y to height - y: with a height of 40, 0 goes to 40 and 40 to 0.
    ctx.concatCTM(gfx::AffineTransform(1, 0, 0, -1, 0, height));  // y up: bitmaps draw upright
    const gfx::Rect rect(0, 0, width, height);
    if (useTint) {
        if (type_ == 1) {
            // The clip stays in force for all the drawing below, so neither the white nor the tint
            // spills outside the image's shape.
            if (bitmap) ctx.clipToMask(rect, bitmap);
            ctx.setFillColor(gfx::Color::white());
            ctx.fillRect(rect);
            // Luminosity takes the brightness from the image and the hue and saturation from what
            // lies beneath; over white, which has no saturation, that leaves greys.
            ctx.setBlendMode(gfx::BlendMode::Luminosity);
            if (bitmap) ctx.drawImage(rect, bitmap);
            ctx.setFillColor(tint);
            // Screen gives 1 - (1 - a)(1 - b) per channel: black becomes the tint, white stays
            // white, and a grey of 0.5 under a tint channel of 0.4 becomes 0.7.
            ctx.setBlendMode(gfx::BlendMode::Screen);
            ctx.fillRect(rect);
        } else if (type_ == 0) {
            if (bitmap) ctx.clipToMask(rect, bitmap);
            ctx.setFillColor(tint);
            ctx.fillRect(rect);
        }
    } else if (bitmap) {
        ctx.drawImage(rect, bitmap);
    }

    // The context worked in pixels at scale 1, so the recorded scale is put back here: 60 by 60
    // pixels at scale 2 show as 30 by 30 points.
    auto result = gfx::Image::withScaleAndOrientation(image.image(), slot.scale, slot.orientation);
    const unsigned target = state == 1 ? ui::ControlStateHighlighted : ui::ControlStateNormal;
    // The qualified base calls skip this class's overrides. Going through them would record the
    // painted image as the original, and the next setup would tint it again.
    if (pair == ImagePair::Foreground)
        Button::setImage_forState(result, target);
    else
        Button::setBackgroundImage_forState(result, target);
}

ui::ViewRef DrawingGorvyButton::hitTest_withEvent(gfx::Point p, ui::Event* event) {
    // As if enabled: a disabled button still takes the touch (and forwards none of it).
    return View::hitTest_withEvent(p, event);
}

void DrawingGorvyButton::setUserInteractionEnabled(bool e) {
    // Only a touch already in progress is marked. Switching interaction back on before it ends
    // does not clear the mark.
    if (!e && touched_) discard_ = true;
    Button::setUserInteractionEnabled(e);
}

void DrawingGorvyButton::touchesBegan_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    touched_ = true;
    if (isEnabled()) Button::touchesBegan_withEvent(touches, event);
}

void DrawingGorvyButton::touchesMoved_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    if (isEnabled() && !discard_) Button::touchesMoved_withEvent(touches, event);
}

void DrawingGorvyButton::touchesCancelled_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    if (isEnabled()) Button::touchesCancelled_withEvent(touches, event);
    touched_ = discard_ = false;
}

void DrawingGorvyButton::touchesEnded_withEvent(const ui::TouchSet& touches, ui::Event* event) {
    // An action sent below may release the last outside reference to the button, while its members
    // are still used afterwards.
    auto keep = shared_from_this();
    // A touch that lost its interaction half-way sends no touch-up-inside: the actions are
    // taken off for it and put back afterwards.
    std::vector<std::pair<std::shared_ptr<core::Object>, std::string>> withheld;
    if (discard_) {
        std::vector<std::shared_ptr<core::Object>> targets = allTargets();
        targets.push_back(nullptr);  // actions sent up the responder chain
        for (const auto& t : targets)
            for (const auto& action : actionsForTarget_forControlEvent(t, ui::ControlEventTouchUpInside))
                withheld.emplace_back(t, action);
        if (!withheld.empty()) removeTarget_action_forControlEvents(nullptr, "", ui::ControlEventTouchUpInside);
    }
    if (isEnabled()) {
        // The click is started before the base class sends the actions. A button without targets
        // stays silent.
        if (!discard_ && !allTargets().empty() && isHighlighted() && gSoundEnabled)
            if (auto player = sharedPlayer()) player->play();
        Button::touchesEnded_withEvent(touches, event);
    }
    // Restored only once the base class has handled the end; any earlier and the discarded touch
    // would fire them.
    for (const auto& [t, action] : withheld) addTarget_action_forControlEvents(t, action, ui::ControlEventTouchUpInside);
    // Cleared last because an action can set discard_ during the base call: a radio group's
    // setSelected switches off interaction on the button just tapped. Without this the next touch
    // would lose its action.
    touched_ = discard_ = false;
}

// ---- DrawingGorvyRadioButtons -------------------------------------------------------------

void DrawingGorvyRadioButtons::registerMethods(core::Methods<DrawingGorvyRadioButtons>& m) {
    m.add(kOnButtonUpSelector, &DrawingGorvyRadioButtons::onButtonUp);
}

std::shared_ptr<DrawingGorvyRadioButtons> DrawingGorvyRadioButtons::initWithButtons_withDelegate(
    std::vector<ui::ButtonRef> buttons, std::shared_ptr<DrawingGorvyRadioButtonsDelegate> delegate) {
    auto group = core::make<DrawingGorvyRadioButtons>();
    group->buttons_ = std::move(buttons);
    group->delegate_ = std::move(delegate);
    group->highlightedWhenSelected_ = true;
    // wire needs a shared pointer to the group itself, which does not exist until construction is
    // over.
    group->wire();
    return group;
}

DrawingGorvyRadioButtons::~DrawingGorvyRadioButtons() { unwire(); }

void DrawingGorvyRadioButtons::setButtons(std::vector<ui::ButtonRef> buttons) {
    // Has to run while buttons_ and tokens_ still belong together, as the tokens are matched to
    // buttons by index.
    unwire();
    buttons_ = std::move(buttons);
    wire();
}

void DrawingGorvyRadioButtons::wire() {
    std::weak_ptr<DrawingGorvyRadioButtons> weak = std::static_pointer_cast<DrawingGorvyRadioButtons>(self());
    tokens_.clear();
    for (const auto& b : buttons_) {
        b->addTarget_action_forControlEvents(self(), DrawingGorvyRadioButtons::kOnButtonUpSelector, ui::ControlEventTouchUpInside);
        tokens_.push_back(b->addStateObserver([weak](ui::Control& c, const std::string& key) {
            if (key != "highlighted") return;
            if (auto group = weak.lock()) group->highlightChanged(c);
        }));
    }
}

void DrawingGorvyRadioButtons::unwire() {
    // In the destructor the group can no longer be named as a target; its entries are then
    // dead weak targets, which controls skip.
    std::shared_ptr<core::Object> me = weak_from_this().lock();
    // After a first call the tokens are gone, so a second one does nothing.
    for (size_t i = 0; i < buttons_.size() && i < tokens_.size(); ++i) {
        buttons_[i]->removeStateObserver(tokens_[i]);
        if (me) buttons_[i]->removeTarget_action_forControlEvents(me, DrawingGorvyRadioButtons::kOnButtonUpSelector, ui::ControlEventTouchUpInside);
    }
    tokens_.clear();
}

void DrawingGorvyRadioButtons::highlightChanged(ui::Control& button) {
    // Puts the highlight back when the selected button drops it. If that is reported as a change
    // too, isHighlighted() is true by then and the repetition ends.
    if (highlightedWhenSelected_ && selected_.get() == &button && !button.isHighlighted()) button.setHighlighted(true);
}

void DrawingGorvyRadioButtons::setSelected(const ui::ButtonRef& button) {
    // Null passes this check and clears the selection.
    if (button && std::find(buttons_.begin(), buttons_.end(), button) == buttons_.end()) return;
    if (button != selected_) {
        // The new selection is stored first, so the old button's un-highlighting is not
        // taken back by the highlight watch.
        ui::ButtonRef old = selected_;
        selected_ = button;
        if (old) {
            old->setHighlighted(false);
            old->setUserInteractionEnabled(true);
        }
        if (selected_) {
            if (highlightedWhenSelected_) selected_->setHighlighted(true);
            // With highlightedWhenSelected on, the selected button cannot be tapped again; with it
            // off, it stays touchable and each further tap reaches the delegate.
            selected_->setUserInteractionEnabled(!highlightedWhenSelected_);
        }
    }
    if (delegate_) delegate_->radioButtonsValueChanged(*this);
}

void DrawingGorvyRadioButtons::onButtonUp(const core::Value& sender) {
    auto button = sender.objectAs<ui::Button>();
    // The delegate is told before the selection moves, so selected() still gives the previous
    // button here.
    if (delegate_) delegate_->radioButtons_didSelectButton(*this, button);
    setSelected(button);
}
