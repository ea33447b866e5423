/*
 * Runs a strip with two vertical sliders that edit the stored tool width and opacity. A drag
 * reaches sizeChanged or opacityChanged, which write the slider's hundredths to the store; changes
 * made elsewhere come back as notifications and move the sliders, with bypass_ keeping the strip
 * from reacting to its own writes. The same slider events drive updateTracking, which shows or
 * hides the labels and posts when a drag begins or ends. The presenter hangs the strip in the
 * editor and supplies its shown and hidden positions. The registration at the end provides the
 * layout and controller that toolSettingsViewController() asks for by name.
 */
#include "editor/controls/ToolSettingsViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "editor/OstrelViewController.h"
#include "platform/core/Localization.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/LayoutRegistry.h"

namespace {

constexpr const char* kStoryboard = "ToolSettings";
// Used both to register the method and to connect the slider, so the two names cannot drift apart.
constexpr const char* kSizeSelector = "sizeChanged:";
constexpr const char* kOpacitySelector = "opacityChanged:";

// The strip's own view: the card at the screen's edge (rounded on its open side), each slider
// under its label, the size slider above the opacity slider.
class ToolSettingsView : public ui::View {
    OSTREL_CLASS(ToolSettingsView, ui::View)
public:
    // Weak, because the controller holds this view; layout does nothing once the controller is
    // gone.
    std::weak_ptr<ToolSettingsViewController> owner;

    void layoutSubviews() override {
        auto c = owner.lock();
        if (!c) return;
        const gfx::Rect b = bounds();
        constexpr double kMargin = 8, kLabel = 16, kSliderWidth = 36, kGap = 12;
        // Two equal groups with a gap between them. At a height of 400 a group gets (400 - 12) / 2
        // = 194: its slider starts 24 below the group's top and is 194 - 16 - 16 = 162 high, and
        // the second group starts at 206. A strip too short for this gets zero heights rather than
        // negative ones.
        const double half = std::max(0.0, (b.size.height - kGap) / 2);
        auto place = [&](const std::shared_ptr<ui::Label>& label, const SliderRef& slider, double top) {
            if (label) label->setFrame({b.origin.x, top + kMargin, b.size.width, kLabel});
            if (slider)
                slider->setFrame({b.midX() - kSliderWidth / 2, top + kMargin + kLabel, kSliderWidth,
                                  std::max(0.0, half - 2 * kMargin - kLabel)});
        };
        place(c->sizeLabel, c->sizeSlider, b.origin.y);
        place(c->opacityLabel, c->opacitySlider, b.origin.y + half + kGap);
    }
};

std::shared_ptr<ui::Label> makeLabel(ui::LayoutBuilder& b, const char* text) {
    auto label = b.make<ui::Label>();
    label->setFont(gfx::Font::systemFont(10, gfx::FontWeight::Semibold));
    label->setTextColor(gfx::namedColor("toolsettings.label"));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.6);
    label->setText(text);  // the controller localises it at load
    label->setAlpha(0);    // shown while its slider is dragged
    return label;
}

// The range of 0 to 100 makes the slider's integer a percentage of the store's fraction. It has to
// be set before viewDidLoad fills in the stored value, since a new slider's range of 0 to 0 would
// clamp that to 0.
SliderRef makeSlider(ui::LayoutBuilder& b, const std::shared_ptr<ToolSettingsViewController>& owner,
                     const char* selector) {
    auto slider = b.make<Slider>();
    b.attribute(slider, "style", core::Value("regular"));
    b.attribute(slider, "vertical", core::Value(true));
    b.attribute(slider, "minValue", core::Value(int64_t(0)));
    b.attribute(slider, "maxValue", core::Value(int64_t(100)));
    b.action(slider, owner, selector, ui::ControlEventValueChanged);
    return slider;
}

void buildToolSettingsView(ui::LayoutBuilder& b) {
    auto owner = core::as<ToolSettingsViewController>(b.owner());
    // Without a controller of this type there is nothing to connect the sliders to, so no view is
    // built.
    if (!owner) return;
    auto root = b.make<ToolSettingsView>();
    root->owner = owner;
    root->setFrame({0, 0, ToolSettingsPresenter::kWidth, 400});
    root->setBackgroundColor(gfx::namedColor("toolsettings.background"));
    root->layer()->setCornerRadius(10);
    root->layer()->setMaskedCorners(ui::MaxXMinYCorner | ui::MaxXMaxYCorner);
    root->setLayerBorderColor(gfx::namedColor("toolsettings.border"));
    root->layer()->setBorderWidth(0.75);
    // The labels and sliders are kept on the controller because layoutSubviews finds them there,
    // not among its own subviews.
    owner->sizeLabel = makeLabel(b, "Size");
    owner->opacityLabel = makeLabel(b, "Opacity");
    owner->sizeSlider = makeSlider(b, owner, kSizeSelector);
    owner->opacitySlider = makeSlider(b, owner, kOpacitySelector);
    for (const ui::ViewRef& v : std::initializer_list<ui::ViewRef>{owner->sizeLabel, owner->sizeSlider,
                                                                  owner->opacityLabel, owner->opacitySlider})
        root->addSubview(v);
    b.topLevel(root);
}

}  // namespace

// ---- ToolSettingsViewController -----------------------------------------------------------------

void ToolSettingsViewController::registerMethods(core::Methods<ToolSettingsViewController>& m) {
    m.add(kSizeSelector, &ToolSettingsViewController::sizeChanged);
    m.add(kOpacitySelector, &ToolSettingsViewController::opacityChanged);
    m.add("widthDidChange:", &ToolSettingsViewController::widthDidChange);
    m.add("opacityDidChange:", &ToolSettingsViewController::opacityDidChange);
}

std::shared_ptr<ToolSettingsViewController> ToolSettingsViewController::toolSettingsViewController() {
    return std::dynamic_pointer_cast<ToolSettingsViewController>(
        ui::LayoutRegistry::instantiateInitialViewController(kStoryboard));
}

ToolSettingsViewController::ToolSettingsViewController() {
    // Only the width is a real request, and the presenter reads just that; the height follows from
    // the constraints above and below the strip.
    setPreferredContentSize({ToolSettingsPresenter::kWidth, std::numeric_limits<double>::infinity()});
}

// Passes the raw pointer, as shared_from_this() no longer works inside a destructor.
ToolSettingsViewController::~ToolSettingsViewController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<OstrelUserDefaults> ToolSettingsViewController::store() const {
    // A store set on this controller takes precedence; otherwise the shared one is used.
    return store_ ? store_ : OstrelUserDefaults::sharedUserDefaults();
}

void ToolSettingsViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The text given by the layout serves as the key for its own translation.
    for (const auto& label : {sizeLabel, opacityLabel})
        if (label) label->setText(core::localizedString(label->text()));
    // Slider::setValue sends no event, so loading the stored values does not write them back.
    updateOpacity();
    updateSize();
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(shared_from_this(), "widthDidChange:", settings::kWidthDidChange);
    center.addObserver(shared_from_this(), "opacityDidChange:", settings::kOpacityDidChange);
}

void ToolSettingsViewController::write(bool size, const Slider& slider) {
    auto s = store();
    if (!s) return;
    // Set around the store's setter so that a change notification arriving during the write is
    // ignored. Otherwise the store's value would be truncated again and put back into the slider
    // under the finger.
    bypass_ = true;
    // A slider at 40 stores 0.4.
    const float fraction = float(slider.value()) / 100.0f;
    if (size)
        s->setWidth(fraction);
    else
        s->setOpacity(fraction);
    bypass_ = false;
}

// The value is written before tracking is checked, so whoever hears that the drag ended already
// finds the final width in the store. A sender that is not a slider falls back to the strip's own.
void ToolSettingsViewController::sizeChanged(const core::Value& sender) {
    auto slider = sender.objectAs<Slider>();
    if (!slider) slider = sizeSlider;
    if (slider) write(true, *slider);
    updateTracking();
}

void ToolSettingsViewController::opacityChanged(const core::Value& sender) {
    auto slider = sender.objectAs<Slider>();
    if (!slider) slider = opacitySlider;
    if (slider) write(false, *slider);
    updateTracking();
}

namespace {
// The store's fraction as a slider value: hundredths in single precision, truncated toward
// zero (0.999 is 99).
int64_t hundredths(float fraction) {
    const float v = fraction * 100.0f;
    // The clamp keeps the float within what int64_t can hold, and NaN or infinity gives 0. The
    // slider then applies its own range: a stored 1.5 becomes 150 here and 100 in the slider.
    return std::isfinite(v) ? int64_t(std::trunc(std::clamp(v, -1e9f, 1e9f))) : 0;
}
}  // namespace

void ToolSettingsViewController::updateSize() {
    if (auto s = store(); s && sizeSlider) sizeSlider->setValue(hundredths(s->width()));
}

void ToolSettingsViewController::updateOpacity() {
    if (auto s = store(); s && opacitySlider) opacitySlider->setValue(hundredths(s->opacity()));
}

void ToolSettingsViewController::widthDidChange(const core::Value&) {
    // Changes from elsewhere move the slider; those caused by write() are skipped.
    if (!bypass_) updateSize();
}

void ToolSettingsViewController::opacityDidChange(const core::Value&) {
    if (!bypass_) updateOpacity();
}

// Compares the slider's tracking state with the one last seen and acts only on a change. A drag
// whose events read true, true, false posts a begin at the first, nothing at the second and an end
// at the third.
void ToolSettingsViewController::checkTracking(const SliderRef& slider, bool& remembered,
                                               const std::shared_ptr<ui::Label>& label, const char* key) {
    if (!slider || slider->isTracking() == remembered) return;
    // Stored before posting, so an observer that leads back here finds no change and nothing is
    // posted twice.
    remembered = slider->isTracking();
    const double alpha = remembered ? 1 : 0;
    // The label is captured by shared pointer, so the animation can still use it if the controller
    // goes away.
    if (label) ui::View::animateWithDuration_animations(0.25, [label, alpha] { label->setAlpha(alpha); });
    core::NotificationCenter::defaultCenter().post(remembered ? kToolSettingsDidBeginUpdating : kToolSettingsDidEndUpdating,
                                                   shared_from_this(),
                                                   core::Value(core::Dictionary{{kToolSettingsKey, core::Value(key)}}));
}

void ToolSettingsViewController::updateTracking() {
    // Keep this controller alive through the observers the notifications run.
    auto keep = shared_from_this();
    // Both sliders are checked whichever one sent the event; the one whose state did not change
    // returns at once.
    checkTracking(sizeSlider, trackingSize_, sizeLabel, "size");
    checkTracking(opacitySlider, trackingOpacity_, opacityLabel, "opacity");
}

// ---- ToolSettingsPresenter ------------------------------------------------------------------------

namespace {
// The view the strip hangs in: the turned container, so that its constraints to the colour
// button and the toolbar stay in one coordinate space in every orientation.
ui::ViewRef stripHost(OstrelViewController& editor) {
    if (auto c = editor.containerView()) return c;
    return editor.view();
}
}  // namespace

void ToolSettingsPresenter::addPresentedView() {
    auto e = editor();
    auto child = childViewController();
    if (!e || !child) return;
    auto host = stripHost(*e);
    auto strip = child->view();
    // Without this the strip's autoresizing mask would add constraints of its own that conflict
    // with those below.
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added before any constraint is activated, since the views in a constraint need a common
    // ancestor. The descendant checks below serve the same rule: a button or bar outside the host
    // cannot be an anchor.
    host->addSubview(strip);

    // The top: under the second colour button when it is in the container, else under the
    // option bar, else the container's top.
    ui::LayoutConstraintRef top;
    if (e->color1Button && e->color1Button->isDescendantOfView(host.get()))
        top = strip->topAnchor().constraintEqualToAnchor(e->color1Button->bottomAnchor());
    else if (auto bar = e->optionBarView(); bar && bar->isDescendantOfView(host.get()))
        top = strip->topAnchor().constraintEqualToAnchor(bar->bottomAnchor());
    else
        top = strip->topAnchor().constraintEqualToAnchor(host->topAnchor());

    ui::ViewRef toolbar = e->toolBarViewController() ? e->toolBarViewController()->view() : e->toolBarView();
    ui::LayoutConstraintRef bottom;
    // Written from the toolbar down to the strip, so a positive gap leaves space between the
    // strip's bottom and the toolbar's top.
    if (toolbar && toolbar->isDescendantOfView(host.get()))
        bottom = toolbar->topAnchor().constraintEqualToAnchor_constant(strip->bottomAnchor(), kToolbarGap);
    else
        bottom = host->bottomAnchor().constraintEqualToAnchor_constant(strip->bottomAnchor(), kToolbarGap);

    // Fixes the width, top and bottom only. The horizontal position comes from the shown or hidden
    // constraint made in prepareAttributes.
    ui::LayoutConstraint::activateConstraints({
        strip->widthAnchor().constraintEqualToConstant(child->preferredContentSize().width),
        top,
        bottom,
    });
}

void ToolSettingsPresenter::prepareAttributes() {
    auto e = editor();
    auto child = childViewController();
    if (!e || !child) return;
    auto host = stripHost(*e);
    auto strip = child->view();
    // Shown, the strip's leading edge lies on the host's; hidden, its trailing edge does. In a
    // left-to-right layout a strip of width w spans 0 to w when shown and -w to 0 when hidden,
    // just outside the host.
    visibleAttributes()->setConstraints({strip->leadingAnchor().constraintEqualToAnchor(host->leadingAnchor())});
    hiddenAttributes()->setConstraints({strip->trailingAnchor().constraintEqualToAnchor(host->leadingAnchor())});
    for (const auto& a : {visibleAttributes(), hiddenAttributes()}) {
        // Full opacity in both states makes the strip slide in and out without fading.
        a->setAlpha(1);
        a->setInteractive(false);
    }
}

// The view and the controller are registered separately and joined by the nib name, so the string
// given to setNibName must equal the one registered for the view.
void registerToolSettingsLayouts() {
    ui::LayoutRegistry::registerLayout("ToolSettingsViewController~view", buildToolSettingsView);
    ui::LayoutRegistry::registerController(kStoryboard, "ToolSettingsViewController", [](ui::LayoutBuilder& b) {
        auto c = b.make<ToolSettingsViewController>();
        c->setNibName("ToolSettingsViewController~view");
        // The cast gives the lambda the base controller type as its return type.
        return std::static_pointer_cast<ui::ViewController>(c);
    });
    ui::LayoutRegistry::setInitialController(kStoryboard, "ToolSettingsViewController");
}
