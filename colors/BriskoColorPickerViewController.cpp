/*
 * Builds the colour editor's view tree in code and joins its controls into one path. A drag on the
 * strip changes the hue, which the controller hands to the square; the square's hue, saturation
 * and brightness then make the after swatch and go to the delegate. A drag on the square joins
 * that path at its second step. setupColor works the other way, from the stored base colour out to
 * the controls, through setters that call no delegate, so the two directions do not feed each
 * other.
 */
#include "colors/BriskoColorPickerViewController.h"

#include <algorithm>
#include <cmath>

#include "colors/ColorPickers.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/NamedColors.h"
#include "platform/gfx/Path.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Touch.h"
#include "uikit/ImageUtilities.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

using ui::LayoutConstraint;

// NaN and the infinities become 0, because std::clamp would let NaN through.
double clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

ui::Touch* firstTouch(const ui::TouchSet& touches) { return touches.empty() ? nullptr : touches.front().get(); }

// The editor: a close button at the top, the before and after swatches side by side, the
// strip, the square, and the reset, eyedropper, add and accept buttons along the bottom, in a
// column at most 520 points wide.
void buildEditor(ui::LayoutBuilder& b) {
    // With no owner of this class the views are still built and laid out, but buttons get no
    // actions and no delegates or outlets are set.
    auto owner = core::as<BriskoColorPickerViewController>(b.owner());
    auto root = b.make<ui::View>();
    root->setFrame({0, 0, 768, 1024});
    root->setBackgroundColor(gfx::namedColor("colors.editor.background"));

    auto column = b.make<ui::View>();
    column->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(column);

    // The action must be one of the names added in registerMethods. The image name is a stem:
    // "cancel" loads "cancelOff" for the normal state and "cancelOn" for the highlighted one.
    auto button = [&](const char* image, const char* action) {
        auto btn = b.make<ui::Button>();
        btn->setImage_forState(uikit::imageNamed(std::string(image) + "Off"), ui::ControlStateNormal);
        btn->setImage_forState(uikit::imageNamed(std::string(image) + "On"), ui::ControlStateHighlighted);
        btn->setTranslatesAutoresizingMaskIntoConstraints(false);
        column->addSubview(btn);
        if (owner) b.action(btn, owner, action, ui::ControlEventTouchUpInside);
        LayoutConstraint::activateConstraints({btn->widthAnchor().constraintEqualToConstant(56),
                                               btn->heightAnchor().constraintEqualToConstant(56)});
        return btn;
    };
    auto close = button("cancel", "close:");

    auto swatches = b.make<ui::View>();
    swatches->setTranslatesAutoresizingMaskIntoConstraints(false);
    swatches->layer()->setCornerRadius(12);
    swatches->layer()->setBorderWidth(1);
    swatches->layer()->setBorderColor(gfx::namedColor("colors.panel.border"));
    // The two swatches have square corners and fill this view edge to edge, so clipping is what
    // rounds their outer corners.
    swatches->setClipsToBounds(true);
    column->addSubview(swatches);
    auto before = b.make<ui::View>();
    auto after = b.make<ui::View>();
    for (const auto& v : {before, after}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        v->setBackgroundColor(gfx::Color::black());
        swatches->addSubview(v);
    }

    auto hue = b.make<BriskoColorPickerHueSelector>();
    hue->setTranslatesAutoresizingMaskIntoConstraints(false);
    hue->layer()->setCornerRadius(6);
    hue->setClipsToBounds(true);
    column->addSubview(hue);
    auto square = b.make<BriskoColorPickerSelector>();
    square->setTranslatesAutoresizingMaskIntoConstraints(false);
    square->layer()->setCornerRadius(6);  // drawn by the square: its knob overhangs its edges
    column->addSubview(square);

    auto reset = button("colorReset", "resetColor:");
    auto dropper = button("colorEyedropper", "eyedropper:");
    auto add = button("colorAdd", "add:");
    auto accept = button("confirm", "accept:");

    // Asks for the full width less 20 points a side, below required priority so that the 520-point
    // limit can win. A root 375 wide gives a column of 335; a root 768 wide would give 728, so the
    // column stops at 520.
    auto narrow = column->widthAnchor().constraintEqualToAnchor_constant(root->widthAnchor(), -40);
    narrow->setPriority(750);
    auto squareShape = square->heightAnchor().constraintEqualToAnchor(square->widthAnchor());
    squareShape->setPriority(750);
    LayoutConstraint::activateConstraints({
        column->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        column->topAnchor().constraintEqualToAnchor_constant(root->topAnchor(), 20),
        root->bottomAnchor().constraintEqualToAnchor_constant(column->bottomAnchor(), 20),
        column->widthAnchor().constraintLessThanOrEqualToConstant(520),
        column->widthAnchor().constraintLessThanOrEqualToAnchor_constant(root->widthAnchor(), -40),
        narrow,
        close->topAnchor().constraintEqualToAnchor(column->topAnchor()),
        close->leadingAnchor().constraintEqualToAnchor_constant(column->leadingAnchor(), -8),
        swatches->topAnchor().constraintEqualToAnchor_constant(close->bottomAnchor(), 8),
        swatches->leadingAnchor().constraintEqualToAnchor(column->leadingAnchor()),
        swatches->trailingAnchor().constraintEqualToAnchor(column->trailingAnchor()),
        swatches->heightAnchor().constraintEqualToConstant(88),
        before->topAnchor().constraintEqualToAnchor(swatches->topAnchor()),
        before->bottomAnchor().constraintEqualToAnchor(swatches->bottomAnchor()),
        before->leadingAnchor().constraintEqualToAnchor(swatches->leadingAnchor()),
        before->trailingAnchor().constraintEqualToAnchor(swatches->centerXAnchor()),
        after->topAnchor().constraintEqualToAnchor(swatches->topAnchor()),
        after->bottomAnchor().constraintEqualToAnchor(swatches->bottomAnchor()),
        after->leadingAnchor().constraintEqualToAnchor(swatches->centerXAnchor()),
        after->trailingAnchor().constraintEqualToAnchor(swatches->trailingAnchor()),
        hue->topAnchor().constraintEqualToAnchor_constant(swatches->bottomAnchor(), 16),
        hue->leadingAnchor().constraintEqualToAnchor(column->leadingAnchor()),
        hue->trailingAnchor().constraintEqualToAnchor(column->trailingAnchor()),
        hue->heightAnchor().constraintEqualToConstant(54),
        square->topAnchor().constraintEqualToAnchor_constant(hue->bottomAnchor(), 16),
        square->centerXAnchor().constraintEqualToAnchor(column->centerXAnchor()),
        square->widthAnchor().constraintLessThanOrEqualToAnchor(column->widthAnchor()),
        square->widthAnchor().constraintEqualToAnchor(square->heightAnchor()),
        squareShape,
        reset->topAnchor().constraintGreaterThanOrEqualToAnchor_constant(square->bottomAnchor(), 16),
        reset->bottomAnchor().constraintEqualToAnchor(column->bottomAnchor()),
        reset->leadingAnchor().constraintEqualToAnchor(column->leadingAnchor()),
        dropper->centerYAnchor().constraintEqualToAnchor(reset->centerYAnchor()),
        dropper->leadingAnchor().constraintEqualToAnchor_constant(reset->trailingAnchor(), 16),
        add->centerYAnchor().constraintEqualToAnchor(reset->centerYAnchor()),
        accept->leadingAnchor().constraintEqualToAnchor_constant(add->trailingAnchor(), 16),
        accept->centerYAnchor().constraintEqualToAnchor(reset->centerYAnchor()),
        accept->trailingAnchor().constraintEqualToAnchor(column->trailingAnchor()),
    });
    // The square as large as the room between the strip and the buttons allows.
    auto tall = square->heightAnchor().constraintEqualToConstant(2000);
    // The height of 2000 is never meant to be reached: at this low priority it only pulls the
    // square larger until a required limit stops it. In a 375 by 667 root the column is 627 high,
    // 238 go to what lies above the square and 72 to the buttons and their gap, which leaves 317.
    // In a 768 by 1024 root there is height for 674, but the column's width stops it at 520.
    tall->setPriority(500);
    tall->setActive(true);

    if (owner) {
        // The controls keep weak references to the owner while the owner's outlets hold the
        // controls strongly, so no ownership cycle forms.
        hue->setDelegate(std::static_pointer_cast<BriskoColorPickerHueSelectorDelegate>(owner));
        square->setDelegate(std::static_pointer_cast<BriskoColorPickerSelectorDelegate>(owner));
        owner->hueSelector = hue;
        owner->selector = square;
        owner->beforeView = before;
        owner->afterView = after;
        owner->addColorButton = add;
        owner->resetButton = reset;
        owner->acceptButton = accept;
        owner->closeButton = close;
        owner->eyedropperButton = dropper;
    }
    b.topLevel(root);
}

}  // namespace

// ---- Hue strip ----------------------------------------------------------------------------------

void BriskoColorPickerHueSelector::follow(const ui::TouchSet& touches) {
    ui::Touch* t = firstTouch(touches);
    if (!t) return;
    const double dx = t->locationInView(this).x - t->previousLocationInView(this).x;
    // Dragging right lowers the hue, as if the strip moved with the finger. At 900 points a turn,
    // a drag of 180 to the right from hue 0.1 gives -0.1, which wraps to 0.9. The new value is
    // stored before the delegate is called, because the delegate reads it back through hue().
    hue_ = wrapHue(hue_ - dx / ColorHuePicker::kPointsPerTurn);
    if (auto d = delegate_.lock()) d->selectorHueDidChange(*this);
    setNeedsDisplay();
}

void BriskoColorPickerHueSelector::drawRect(const gfx::Rect& r) {
    if (auto* ctx = gfx::currentContext()) drawHueStrip(*ctx, r, hue_);
}

// ---- Square -----------------------------------------------------------------------------------

void BriskoColorPickerSelector::setHue(double h) {
    // The comparison has to come before the store, or a new hue would never mark the picture as
    // stale. The knob is placed again because its colour depends on the hue. No redraw is
    // requested here: the caller follows with setNeedsDisplay, as setupColor and
    // selectorHueDidChange do.
    if (h != hue_) rebuild_ = true;
    hue_ = h;
    placeKnob();
}

void BriskoColorPickerSelector::setLuminositySaturation(gfx::Point p) {
    point_ = p;
    placeKnob();
}

// The knob's place is a fraction of the bounds, so it must be worked out again whenever the size
// changes.
void BriskoColorPickerSelector::layoutSubviews() {
    ui::View::layoutSubviews();
    placeKnob();
}

void BriskoColorPickerSelector::placeKnob() {
    // The ring is as wide as the stroke around the marker was, centred on its edge.
    if (!knob_) knob_ = ColorSquareKnob::addTo(*this, kMarkerDiameter + 1, 1);
    const gfx::Size size = bounds().size;
    // Brightness grows upwards while view coordinates grow downwards, hence the flip. In a
    // 300-point square, saturation 0.25 and brightness 0.8 put the knob at (75, 60).
    knob_->place({point_.x * size.width, (1 - point_.y) * size.height}, gfx::Color::hsba(hue_, point_.x, point_.y, 1));
}

void BriskoColorPickerSelector::follow(const ui::TouchSet& touches) {
    ui::Touch* t = firstTouch(touches);
    if (!t) return;
    const gfx::Point p = t->locationInView(this);
    const gfx::Size size = bounds().size;
    // Guards the divisions below: a touch on a square that has no size yet changes nothing.
    if (size.width <= 0 || size.height <= 0) return;
    // A finger may slide outside the square, and the colour then stays on the nearest edge. In a
    // 300-point square a touch at (330, 75) gives saturation 1 and brightness 0.75.
    point_ = {clamp01(p.x / size.width), 1 - clamp01(p.y / size.height)};
    placeKnob();
    if (auto d = delegate_.lock()) d->selectorLuminosityAndSaturationDidChange(*this);
}

void BriskoColorPickerSelector::drawRect(const gfx::Rect& r) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    // The gradient is rendered only when the hue has changed or no picture exists, so moving the
    // knob costs no new rendering. Sizes are rounded up to whole units, 316.5 to 317. While the
    // rectangle is under one unit either way, rebuild_ stays set and a later draw does the work.
    if ((rebuild_ || !picture_) && r.size.width >= 1 && r.size.height >= 1) {
        picture_ = renderSaturationBrightnessGradient({std::ceil(r.size.width), std::ceil(r.size.height)}, hue_);
        rebuild_ = false;
        ++renders_;
    }
    drawSaturationBrightnessSquare(*ctx, r, layer()->cornerRadius(), hue_, picture_);
}

// ---- The editor -------------------------------------------------------------------------------

void BriskoColorPickerViewController::registerMethods(core::Methods<BriskoColorPickerViewController>& m) {
    m.add("resetColor:", &BriskoColorPickerViewController::resetColor);
    m.add("close:", &BriskoColorPickerViewController::close);
    m.add("accept:", &BriskoColorPickerViewController::accept);
    m.add("add:", &BriskoColorPickerViewController::add);
    m.add("eyedropper:", &BriskoColorPickerViewController::eyedropper);
}

void BriskoColorPickerViewController::registerLayout() {
    // The check lets every new editor call this, while the builder is registered once.
    if (!ui::LayoutRegistry::hasLayout(kNibName)) ui::LayoutRegistry::registerLayout(kNibName, buildEditor);
}

std::shared_ptr<BriskoColorPickerViewController> BriskoColorPickerViewController::colorPickerViewController() {
    registerLayout();
    auto editor = core::make<BriskoColorPickerViewController>();
    editor->setNibName(kNibName);
    return editor;
}

// Before the view has loaded the colour is only kept; viewWillAppear applies it later. Afterwards
// it takes effect at once.
void BriskoColorPickerViewController::setupWithColor(const gfx::Color& c) {
    baseColor_ = c;
    if (isViewLoaded()) setupColor();
}

void BriskoColorPickerViewController::setupColor() {
    if (!baseColor_) return;
    // A colour that cannot be given as hue, saturation and brightness places the controls at
    // black, though the swatches below still show the colour itself.
    auto hsb = baseColor_->hsbaComponents().value_or(gfx::HSBA{0, 0, 0, 1});
    // A grey has no hue of its own, so the strip and the square both start from hue 0 whatever the
    // conversion returned.
    if (hsb.s <= 0) hsb.h = 0;
    if (hueSelector) {
        hueSelector->setHue(hsb.h);
        hueSelector->setNeedsDisplay();
    }
    if (selector) {
        selector->setHue(hsb.h);
        selector->setLuminositySaturation({hsb.s, hsb.b});
        selector->setNeedsDisplay();
    }
    // Both swatches take the base colour, so an edit starts with before and after alike. The
    // colour is used as it was given, alpha included; once a control moves, the after swatch is
    // made with alpha 1.
    if (beforeView) beforeView->setBackgroundColor(*baseColor_);
    if (afterView) afterView->setBackgroundColor(*baseColor_);
    if (auto d = delegate()) d->colorPicker_updatedWithColor(*this, *baseColor_);
}

gfx::Color BriskoColorPickerViewController::beforeColor() const {
    return beforeView ? beforeView->backgroundColor().value_or(gfx::Color::black()) : gfx::Color::black();
}

gfx::Color BriskoColorPickerViewController::afterColor() const {
    return afterView ? afterView->backgroundColor().value_or(gfx::Color::black()) : gfx::Color::black();
}

void BriskoColorPickerViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    for (const auto& v : {beforeView, afterView})
        if (v) v->setBackgroundColor(gfx::Color::black());
    // Each appearance starts again from the base colour, which drops an edit that was not
    // accepted. With no base colour the swatches keep the black set above.
    if (baseColor_) setupColor();
    if (addColorButton) addColorButton->setHidden(false);
    if (auto v = viewIfLoaded()) localizeViewTree(*v);
}

void BriskoColorPickerViewController::resetColor(const core::Value&) {
    // Going through setupWithColor puts the strip, the square and the after swatch back together;
    // setting the swatch alone would leave the controls on the edited colour.
    setupWithColor(beforeColor());
    if (auto d = delegate()) d->colorPicker_updatedWithColor(*this, afterColor());
}

void BriskoColorPickerViewController::close(const core::Value&) {
    if (auto d = delegate()) d->colorPickerWillDismiss(*this);
}

void BriskoColorPickerViewController::accept(const core::Value&) {
    // The colour is read before the delegate runs, so nothing the delegate does to the swatches
    // can alter what is reported. The delegate hears of the acceptance first and of the closing
    // second.
    const gfx::Color c = afterColor();
    auto self = shared_from_this();  // the delegate may let go of the editor
    if (auto d = delegate()) d->colorPicker_acceptedWithColor(*this, c);
    close({});
}

void BriskoColorPickerViewController::add(const core::Value&) {
    const gfx::Color c = afterColor();
    auto self = shared_from_this();
    if (auto d = delegate()) d->colorPicker_addedWithColor(*this, c);
    close({});
}

void BriskoColorPickerViewController::eyedropper(const core::Value&) {
    auto self = shared_from_this();
    auto d = delegate();
    // The editor closes only if the delegate agrees; with no delegate it stays open.
    if (d && d->colorPickerShouldDismissWithEyedropper(*this)) close({});
}

void BriskoColorPickerViewController::selectorHueDidChange(BriskoColorPickerHueSelector& s) {
    if (!selector) return;
    selector->setHue(s.hue());
    selector->setNeedsDisplay();
    // The strip knows only the hue, so the colour is completed with the saturation and brightness
    // the square holds. The square must have its new hue before this call, which reads it from
    // there.
    selectorLuminosityAndSaturationDidChange(*selector);
}

void BriskoColorPickerViewController::selectorLuminosityAndSaturationDidChange(BriskoColorPickerSelector& s) {
    const gfx::Point p = s.luminositySaturation();
    // The after swatch is also where the result is kept: accept and add read the colour back from
    // it through afterColor.
    const gfx::Color c = gfx::Color::hsba(s.hue(), p.x, p.y, 1);
    if (afterView) afterView->setBackgroundColor(c);
    if (auto d = delegate()) d->colorPicker_updatedWithColor(*this, c);
}
