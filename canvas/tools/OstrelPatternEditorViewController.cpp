/*
 * Edits the current pattern's values directly in the settings store, with no separate draft or
 * undo. Each slider action writes its value through store_, then refreshes the value labels and
 * the preview from what the store answers, so the screen shows the stored value and not the
 * slider's. viewDidLoad must have run before the actions, since it makes the views they use.
 * update redraws the preview and shows or hides the controls that a solid pattern does not need.
 * The delegate hears about blending changes and closing, but not about slider changes.
 */
#include "canvas/tools/OstrelPatternEditorViewController.h"

#include <cstdio>

#include "canvas/OstrelPattern.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelPatternScreens.h"
#include "platform/core/Localization.h"
#include "uikit/ViewTreeLocalizer.h"

// The lambdas copy st, which captures nothing and looks up the shared defaults at every call, so
// no reference to the store is held here.
OstrelPatternEditorViewController::Store OstrelPatternEditorViewController::Store::shared() {
    Store s;
    auto st = [] { return OstrelUserDefaults::sharedUserDefaults(); };
    s.patternType = [st] { return st()->patternType(); };
    s.patternOpacity = [st] { return st()->patternOpacity(); };
    s.patternWidth = [st] { return st()->patternWidth(); };
    s.patternOrientation = [st] { return st()->patternOrientation(); };
    s.patternSpacing = [st] { return st()->patternSpacing(); };
    s.patternCompositingMode = [st] { return st()->patternCompositingMode(); };
    s.setPatternOpacity = [st](float v) { st()->setPatternOpacity(v); };
    s.setPatternWidth = [st](float v) { st()->setPatternWidth(v); };
    s.setPatternOrientation = [st](float v) { st()->setPatternOrientation(v); };
    s.setPatternSpacing = [st](int64_t v) { st()->setPatternSpacing(v); };
    s.setPatternCompositingMode = [st](int32_t v) { st()->setPatternCompositingMode(v); };
    return s;
}

void OstrelPatternEditorViewController::registerMethods(core::Methods<OstrelPatternEditorViewController>& m) {
    m.add("setOpacity:", &OstrelPatternEditorViewController::setOpacity);
    m.add("setSize:", &OstrelPatternEditorViewController::setSize);
    m.add("setOrientation:", &OstrelPatternEditorViewController::setOrientation);
    m.add("setSpacing:", &OstrelPatternEditorViewController::setSpacing);
    m.add(kSetBlendingSelector, &OstrelPatternEditorViewController::setBlending);
    m.add("close:", &OstrelPatternEditorViewController::close);
}

// store_ is called without checks and calling an empty std::function throws, so a Store passed in
// must have every member filled.
OstrelPatternEditorViewController::OstrelPatternEditorViewController(Store store) : store_(std::move(store)) {}

namespace {
// fmt must take exactly one double. snprintf cuts the text at 63 characters and always ends it
// with a zero.
std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}
}  // namespace

void OstrelPatternEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    // Makes an outlet of its own declared type and adds it to the root, but leaves one that a
    // layout supplied with its frame and parent. It takes the shared_ptr by reference so that the
    // member itself is filled.
    auto make = [&](auto& outlet, gfx::Rect frame) {
        using T = typename std::decay_t<decltype(outlet)>::element_type;
        if (!outlet) {
            outlet = core::make<T>();
            outlet->setFrame(frame);
            root->addSubview(outlet);
        }
    };
    // Goes first so that a background made here lies behind the controls added after it.
    make(backgroundView, root->bounds());
    make(previewView, {{16, 16}, {136, 136}});
    int row = 0;
    // Rows are 36 points apart: y = 16, 52, 88, 124 and 160. The value labels and sliders below
    // restart at row 0 to line up with these, and the blending button's fixed y of 160 is the
    // fifth row.
    for (auto* pair : {&opacityLabel, &sizeLabel, &orientationLabel, &spacingLabel, &blendingLabel})
        make(*pair, {{168, 16 + 36.0 * row++}, {80, 28}});
    row = 0;
    for (auto* pair : {&opacityValueLabel, &sizeValueLabel, &orientationValueLabel, &spacingValueLabel})
        make(*pair, {{256, 16 + 36.0 * row++}, {64, 28}});
    row = 0;
    for (auto* s : {&opacitySlider, &sizeSlider, &orientationSlider, &spacingSlider})
        make(*s, {{330, 16 + 36.0 * row++}, {160, 28}});
    if (!blendingValueButton) {
        blendingValueButton = ui::Button::buttonWithType(ui::ButtonType::System);
        blendingValueButton->setFrame({{256, 160}, {100, 28}});
        root->addSubview(blendingValueButton);
    }
    auto target = shared_from_this();
    if (!closeButton) {
        closeButton = makePatternCloseButton(target, patternCloseFrame(root->bounds().size, true));
        root->addSubview(closeButton);
    }
    // The labels' texts are localisation keys, replaced with the rest of the tree below.
    opacityLabel->setText("Opacity");
    sizeLabel->setText("Size");
    orientationLabel->setText("Orientation");
    spacingLabel->setText("Spacing");
    blendingLabel->setText("Blending");
    struct SliderSetup {
        ui::Slider* slider;
        OstrelPatternSliderRange range;
        const char* action;
    };
    for (const SliderSetup& s : {SliderSetup{opacitySlider.get(), kPatternOpacityRange, "setOpacity:"},
                                 SliderSetup{sizeSlider.get(), kPatternSizeRange, "setSize:"},
                                 SliderSetup{orientationSlider.get(), kPatternOrientationRange, "setOrientation:"},
                                 SliderSetup{spacingSlider.get(), kPatternSpacingRange, "setSpacing:"}}) {
        // The ranges are set before the stored values go in further down, so a value such as an
        // orientation of 90 is never measured against the slider's initial range.
        s.slider->setMinimumValue(s.range.minimum);
        s.slider->setMaximumValue(s.range.maximum);
        s.slider->addTarget_action_forControlEvents(target, s.action, ui::ControlEventValueChanged);
    }
    blendingValueButton->addTarget_action_forControlEvents(target, OstrelPatternEditorViewController::kSetBlendingSelector, ui::ControlEventTouchUpInside);

    stylePatternPanel(*backgroundView);
    previewView->setClipsToBounds(true);
    // Half of the 136-point side, which makes the preview a circle.
    previewView->layer()->setCornerRadius(68);

    opacitySlider->setValue(store_.patternOpacity());
    sizeSlider->setValue(store_.patternWidth());
    orientationSlider->setValue(store_.patternOrientation());
    spacingSlider->setValue(float(store_.patternSpacing()));
    updateLabels();
    // Mode 5 reads as darken and any other mode as normal, the same split that the toggle in
    // setBlending makes.
    blendingValueButton->setTitle_forState(
        core::localizedString(store_.patternCompositingMode() == 5 ? "darken" : "normal"), ui::ControlStateNormal);
    previewView->setAlpha(store_.patternOpacity());
    update();
    // Comes last, when the labels and the close button hold their keys and are in the tree.
    localizeViewTree(*root);
}

void OstrelPatternEditorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (isViewLoaded() && closeButton) closeButton->setFrame(patternCloseFrame(view()->bounds().size, true));
}

void OstrelPatternEditorViewController::updateLabels() {
    // The opacity is stored as a fraction, so 0.5 shows as 50%. Size is rounded to a whole number
    // for display only, while orientation keeps one decimal, as in 45.0°.
    opacityValueLabel->setText(format("%0.0f%%", double(store_.patternOpacity()) * 100));
    sizeValueLabel->setText(format("%0.0f", store_.patternWidth()));
    orientationValueLabel->setText(format("%0.1f\u00b0", store_.patternOrientation()));
    spacingValueLabel->setText(std::to_string(store_.patternSpacing()));
}

// The pattern's spacing argument is the distance from one mark's start to the next, so the stored
// gap is added to the width: width 10 and spacing 5 give 15. Type 0 is the solid pattern. The
// editing mode comes first because it settles the layout, and the image is then made at the
// preview's resulting size.
void OstrelPatternEditorViewController::update() {
    updateEditingMode(store_.patternType() == 0);
    updatePatternImageWithType_spacing_thickness_orientation(
        store_.patternType(), double(store_.patternWidth()) + double(store_.patternSpacing()), store_.patternWidth(),
        store_.patternOrientation());
}

// A solid pattern has no use for size, orientation or spacing, so their rows are hidden and
// opacity and blending remain. The two constraints are null unless a layout supplied them, hence
// the checks.
void OstrelPatternEditorViewController::updateEditingMode(bool solid) {
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{
             sizeLabel, sizeValueLabel, sizeSlider, orientationLabel, orientationValueLabel, orientationSlider,
             spacingLabel, spacingValueLabel, spacingSlider})
        if (v) v->setHidden(solid);
    // Deactivate first, so the two are never active together.
    if (solid) {
        if (blendingCompleteConstraint) blendingCompleteConstraint->setActive(false);
        if (blendingReduceConstraint) blendingReduceConstraint->setActive(true);
    } else {
        if (blendingReduceConstraint) blendingReduceConstraint->setActive(false);
        if (blendingCompleteConstraint) blendingCompleteConstraint->setActive(true);
    }
    // Applies the constraint switch at once instead of at the next layout pass.
    view()->layoutIfNeeded();
}

void OstrelPatternEditorViewController::updatePatternImageWithType_spacing_thickness_orientation(
    int64_t type, double spacing, double thickness, double orientation) {
    if (!previewView) return;
    // Spacing and thickness lose their fractions here: width 10.6 with spacing 5 is drawn with a
    // spacing of 15 and a thickness of 10. The angle changes sign, so a slider at 30 draws at -30.
    const gfx::Color colour =
        colorWithPatternType_spacing_thickness_orientation(int32_t(type), int32_t(spacing), int32_t(thickness), -orientation);
    previewView->setImage(imageFromColor_withSize(colour, previewView->frame().size));
}

void OstrelPatternEditorViewController::setOpacity(const core::Value& sender) {
    auto slider = sender.objectAs<ui::Slider>();
    if (!slider) return;
    store_.setPatternOpacity(slider->value());
    updateLabels();
    // Opacity is shown through the view's alpha and is not part of the image, so the pattern need
    // not be drawn again.
    previewView->setAlpha(store_.patternOpacity());
}

void OstrelPatternEditorViewController::setSize(const core::Value& sender) {
    auto slider = sender.objectAs<ui::Slider>();
    if (!slider) return;
    store_.setPatternWidth(slider->value());
    update();
    updateLabels();
}

void OstrelPatternEditorViewController::setOrientation(const core::Value& sender) {
    auto slider = sender.objectAs<ui::Slider>();
    if (!slider) return;
    float v = slider->value();
    const float snapped = snappedPatternOrientation(v);
    // The thumb is moved only when the value snapped: 43 jumps to 45, while 42 and 48 stay where
    // they are. The snapped value is what gets stored.
    if (snapped != v) slider->setValue_animated(snapped, true);
    store_.setPatternOrientation(snapped);
    update();
    updateLabels();
}

void OstrelPatternEditorViewController::setSpacing(const core::Value& sender) {
    auto slider = sender.objectAs<ui::Slider>();
    if (!slider) return;
    // The fraction is dropped, so a slider at 12.7 stores 12 and the label shows 12.
    store_.setPatternSpacing(int64_t(slider->value()));
    update();
    updateLabels();
}

void OstrelPatternEditorViewController::setBlending(const core::Value&) {
    // The title is read back from the store after the write, and the delegate is called last so
    // that it finds the new mode in place. The preview does not show blending.
    store_.setPatternCompositingMode(toggledPatternCompositingMode(store_.patternCompositingMode()));
    blendingValueButton->setTitle_forState(
        core::localizedString(store_.patternCompositingMode() == 5 ? "darken" : "normal"), ui::ControlStateNormal);
    if (delegate_) delegate_->patternEditorDidChangeBlending(*this);
}

void OstrelPatternEditorViewController::close(const core::Value&) {
    // delegate_ is a plain pointer, so the delegate must outlive this controller or be reset to
    // null before it goes.
    if (delegate_) delegate_->patternEditorWillDismiss(*this);
}
