/*
 * Builds the brush size and opacity card in two forms, one with sliders and a close button and one
 * with read-outs only, and keeps it in step with the settings store. The layout builder fills in
 * the controller's outlets, and viewDidLoad then translates the titles, loads the current values
 * and starts observing. A slider move writes to the store and refreshes the read-outs, while a
 * change made elsewhere arrives as a notification and moves the slider as well. The bypass_ flag
 * keeps these two paths apart. The dot's size comes from the engine, its opacity from the store.
 */
#include "editor/controls/OstrelEditorViewController.h"

#include <cstdio>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/LayoutRegistry.h"
#include "services/OstrelServices.h"

namespace {

// Space between a title and its value. The initial frames and recentreLabelPair both use it, so
// the pair keeps the same gap after translation.
constexpr double kLabelGap = 8;

// Takes a fraction and rounds to whole percent: 0.256 becomes "26%".
std::string percentText(float opacity) {
    char b[32];
    std::snprintf(b, sizeof b, "%0.0f%%", double(opacity) * 100.0);
    return b;
}

// One decimal is kept: 12.34 becomes "12.3".
std::string sizeText(float size) {
    char b[32];
    std::snprintf(b, sizeof b, "%0.1f", double(size));
    return b;
}

// The popup's own view: it fills its host, but only the card takes touches; elsewhere they go
// to what lies below (the canvas, the bars).
class BrushEditorView : public ui::View {
    OSTREL_CLASS(BrushEditorView, ui::View)
public:
    ui::ViewRef hitTest_withEvent(gfx::Point p, ui::Event* event) override {
        ui::ViewRef hit = ui::View::hitTest_withEvent(p, event);
        // A hit on the root itself means that no child took the touch. Returning null lets the
        // search go on to the views below.
        return hit.get() == this ? nullptr : hit;
    }
};

// Fixed measures of one form of the card. The preview centre is counted from the card's top edge.
struct CardGeometry {
    gfx::Size card;
    double previewCentreY;
};
constexpr CardGeometry kPlainCard{{280, 250}, 64};
constexpr CardGeometry kPreviewCard{{220, 176}, 64};

// A null key leaves the label without text, as for the value labels that the controller fills
// later. Titles align right and values left, so the two meet at the gap between them.
std::shared_ptr<ui::Label> makeLabel(ui::LayoutBuilder& b, const char* key, gfx::Rect frame, bool title) {
    auto l = b.make<ui::Label>();
    l->setFrame(frame);
    l->setFont(gfx::Font::systemFont(13, title ? gfx::FontWeight::Semibold : gfx::FontWeight::Regular));
    l->setTextColor(gfx::namedColor(title ? "brusheditor.title" : "brusheditor.value"));
    l->setTextAlignment(title ? gfx::TextAlignment::Right : gfx::TextAlignment::Left);
    if (key) b.text(l, key);
    return l;
}

// The slider runs from 0 to 1 and reports to the owner by method name. That name has to be one
// listed in registerMethods.
std::shared_ptr<ui::Slider> makeSlider(ui::LayoutBuilder& b, const core::ObjectRef& owner, const char* action,
                                       gfx::Rect frame) {
    auto s = b.make<ui::Slider>();
    s->setFrame(frame);
    s->setMinimumValue(0);
    s->setMaximumValue(1);
    s->setMinimumTrackTintColor(gfx::namedColor("brusheditor.slider.minimum"));
    s->setMaximumTrackTintColor(gfx::namedColor("brusheditor.slider.maximum"));
    s->setThumbTintColor(gfx::namedColor("brusheditor.slider.thumb"));
    b.action(s, owner, action, ui::ControlEventValueChanged);
    return s;
}

void buildBrushEditor(ui::LayoutBuilder& b, bool preview) {
    auto owner = core::as<OstrelEditorViewController>(b.owner());
    // The outlets below belong to this controller type, so nothing is built for any other owner.
    if (!owner) return;
    const CardGeometry& g = preview ? kPreviewCard : kPlainCard;

    auto root = b.make<BrushEditorView>();
    root->setFrame({0, 0, 320, 480});
    root->setBackgroundColor(std::nullopt);
    // The read-out form takes no touches at all, not even on its card.
    if (preview) root->setUserInteractionEnabled(false);

    auto card = b.make<ui::View>();
    card->setBackgroundColor(gfx::namedColor("brusheditor.background"));
    card->setLayerBorderColor(gfx::namedColor("brusheditor.border"));
    card->layer()->setBorderWidth(0.75);
    card->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(card);
    // The card has a fixed size and stays in the middle, whatever size the root is given by its
    // host.
    ui::LayoutConstraint::activateConstraints({
        card->widthAnchor().constraintEqualToConstant(g.card.width),
        card->heightAnchor().constraintEqualToConstant(g.card.height),
        card->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        card->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
    });
    owner->backgroundView = card;

    auto dot = b.make<OstrelColorPreviewView>();
    dot->setTranslatesAutoresizingMaskIntoConstraints(false);
    card->addSubview(dot);
    // The dot starts with no size. showBrushSize later sets both constants, which is why the
    // constraints are kept on the owner.
    owner->previewWidthConstraint = dot->widthAnchor().constraintEqualToConstant(0);
    owner->previewHeightConstraint = dot->heightAnchor().constraintEqualToConstant(0);
    ui::LayoutConstraint::activateConstraints({
        owner->previewWidthConstraint,
        owner->previewHeightConstraint,
        dot->centerXAnchor().constraintEqualToAnchor(card->centerXAnchor()),
        dot->centerYAnchor().constraintEqualToAnchor_constant(card->topAnchor(), g.previewCentreY),
    });
    owner->previewView = dot;

    if (preview) {
        // Read-outs only: the two pairs one under the other.
        owner->sizeLabel = makeLabel(b, "Size", {20, 128, 94, 18}, true);
        owner->sizeValueLabel = makeLabel(b, nullptr, {122, 128, 80, 18}, false);
        owner->opacityLabel = makeLabel(b, "Opacity", {20, 150, 94, 18}, true);
        owner->opacityValueLabel = makeLabel(b, nullptr, {122, 150, 80, 18}, false);
    } else {
        // Each title with its value label, centred over its slider (the controller re-centres
        // them once the titles are translated).
        owner->sizeLabel = makeLabel(b, "Size", {56, 128, 100, 18}, true);
        // The value starts at 56 + 100 + 8 = 164 and ends at 224, so the pair spans 56 to 224 and
        // is centred on 140. The slider below spans 20 to 260, with the same centre.
        owner->sizeValueLabel = makeLabel(b, nullptr, {56 + 100 + kLabelGap, 128, 60, 18}, false);
        owner->sizeSlider = makeSlider(b, owner, "setSize:", {20, 148, 240, 31});
        owner->opacityLabel = makeLabel(b, "Opacity", {56, 188, 100, 18}, true);
        owner->opacityValueLabel = makeLabel(b, nullptr, {56 + 100 + kLabelGap, 188, 60, 18}, false);
        owner->opacitySlider = makeSlider(b, owner, "setOpacity:", {20, 208, 240, 31});
        auto close = b.make<ui::Button>();
        // Puts the button in the top right corner: on a card 280 wide it starts at 236.
        close->setFrame({g.card.width - 44, 0, 44, 44});
        close->setImage_forState(gfx::Image::named("editorClose"), ui::ControlStateNormal);
        b.action(close, owner, "close:", ui::ControlEventTouchUpInside);
        owner->closeButton = close;
    }
    // The outlets that the read-out form does not create are null, hence the check in the loop.
    // The close button comes last and so lies above the others.
    for (const ui::ViewRef& v :
         std::initializer_list<ui::ViewRef>{owner->sizeLabel, owner->sizeValueLabel, owner->sizeSlider,
                                            owner->opacityLabel, owner->opacityValueLabel, owner->opacitySlider,
                                            owner->closeButton})
        if (v) card->addSubview(v);
    b.topLevel(root);
}

}  // namespace

// Shrinks the title to its text and keeps the pair's centre. With a title 100 wide at 56 and a
// value 60 wide, the centre is 56 + 168 / 2 = 140. A text 40 wide then moves the title to 140 -
// 108 / 2 = 86 and the value to 134.
void recentreLabelPair(ui::Label& title, ui::Label& value) {
    const gfx::Rect t = title.frame();
    const double vw = value.frame().size.width;
    // Taken from the old frames, so it must be computed before either frame is changed.
    const double centre = t.origin.x + (t.size.width + kLabelGap + vw) / 2;
    // The labels are placed by frame from here on, so their frames have to count in the layout.
    title.setTranslatesAutoresizingMaskIntoConstraints(true);
    value.setTranslatesAutoresizingMaskIntoConstraints(true);
    const double lw = title.sizeThatFits({0, 0}).width;
    const double x = centre - (lw + kLabelGap + vw) / 2;
    title.setFrame({x, t.origin.y, lw, t.size.height});
    const gfx::Rect v = value.frame();
    value.setFrame({x + lw + kLabelGap, v.origin.y, vw, v.size.height});
}

// The default dependencies: the shared settings store, and the engine found when none is passed
// in.
OstrelEditorViewController::Services OstrelEditorViewController::Services::shared() {
    return {OstrelUserDefaults::sharedUserDefaults(), engineOrServices(nullptr)};
}

// These names link the controls and notifications to the methods. The first three are slider and
// button actions, the last two are the names given to the notification centre in viewDidLoad.
void OstrelEditorViewController::registerMethods(core::Methods<OstrelEditorViewController>& m) {
    m.add("close:", &OstrelEditorViewController::close);
    m.add("setOpacity:", &OstrelEditorViewController::setOpacity);
    m.add("setSize:", &OstrelEditorViewController::setSize);
    m.add("opacityDidChange:", &OstrelEditorViewController::opacityDidChange);
    m.add("widthDidChange:", &OstrelEditorViewController::widthDidChange);
}

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
    // The length test comes first because the sizes are unsigned: with a shorter string the
    // subtraction would wrap round to a huge position.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

// The layout name alone decides the form: a name ending in "~preview" makes the read-out card, for
// which viewDidLoad leaves the labels where they are.
OstrelEditorViewController::OstrelEditorViewController(const std::string& nibName, Services services)
    : services_(std::move(services)), preview_(endsWith(nibName, "~preview")) {
    setNibName(nibName);
}

// Ends the observations begun in viewDidLoad, so no later notification is sent to a destroyed
// controller.
OstrelEditorViewController::~OstrelEditorViewController() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void OstrelEditorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (backgroundView) {
        backgroundView->setClipsToBounds(true);
        backgroundView->layer()->setCornerRadius(10);
    }
    // Read from the engine, not from the store: the label and the dot show the actual brush size,
    // while the size slider shows the store's width setting.
    const float brushSize = services_.engine ? services_.engine->getBrushSize() : 0;
    for (auto [title, value] : {std::pair{sizeLabel, sizeValueLabel}, std::pair{opacityLabel, opacityValueLabel}}) {
        if (!title) continue;
        // Until this point the title's text is a key for the translation, and the result replaces
        // it.
        title->setText(core::localizedString(title->text()));
        // Has to follow the translation, since the title's new width is what gets measured. The
        // read-out card keeps its fixed columns.
        if (!preview_ && value) recentreLabelPair(*title, *value);
    }
    const float opacity = services_.store ? services_.store->opacity() : 0;
    if (opacityValueLabel) opacityValueLabel->setText(percentText(opacity));
    if (opacitySlider) opacitySlider->setValue(opacity);
    if (sizeSlider && services_.store) sizeSlider->setValue(services_.store->width());
    showBrushSize(brushSize);
    if (previewView) {
        previewView->setColor(gfx::Color::black().withAlpha(opacity));
        previewView->setNeedsDisplay();
    }
    auto& center = core::NotificationCenter::defaultCenter();
    // Observing starts once the controls hold their first values.
    center.addObserver(shared_from_this(), "opacityDidChange:", settings::kOpacityDidChange);
    center.addObserver(shared_from_this(), "widthDidChange:", settings::kWidthDidChange);
}

void OstrelEditorViewController::close(const core::Value&) {
    // The delegate may drop its last reference to this controller while handling the call. The
    // local pointer keeps the object alive until the method returns.
    auto keep = shared_from_this();
    if (auto d = delegate_.lock()) d->editorWillDismiss(*this);
}

void OstrelEditorViewController::setOpacity(const core::Value&) {
    // The read-out card has no slider, so the action has no effect there.
    if (!services_.store || !opacitySlider) return;
    // While this is set, opacityDidChange returns at once. Without it the notification caused by
    // this very write would refresh the card a second time and set the slider while it is being
    // dragged.
    bypass_ = true;
    services_.store->setOpacity(opacitySlider->value());
    bypass_ = false;
    // The value is read back from the store, so the label and the dot show what was stored and not
    // what the slider asked for.
    updateOpacity();
}

void OstrelEditorViewController::setSize(const core::Value&) {
    if (!services_.store || !sizeSlider) return;
    // The same guard as for the opacity, here against widthDidChange.
    bypass_ = true;
    services_.store->setWidth(sizeSlider->value());
    bypass_ = false;
    updateSize();
}

void OstrelEditorViewController::updateOpacity() {
    const float opacity = services_.store ? services_.store->opacity() : 0;
    if (opacityValueLabel) opacityValueLabel->setText(percentText(opacity));
    if (previewView) {
        // The dot is black with the brush's opacity as its alpha, so at 0.5 it looks half
        // transparent. It does not take on the drawing colour.
        previewView->setColor(gfx::Color::black().withAlpha(opacity));
        previewView->setNeedsDisplay();
    }
}

void OstrelEditorViewController::showBrushSize(float size) {
    if (sizeValueLabel) sizeValueLabel->setText(sizeText(size));
    // Width and height get the same value, which makes the brush size the dot's diameter. The
    // constraints are null until the layout has been built.
    for (const auto& c : {previewWidthConstraint, previewHeightConstraint})
        if (c) c->setConstant(size);
    if (previewView) previewView->setNeedsDisplay();
}

void OstrelEditorViewController::updateSize() {
    // The store hands a new width to the engine before it posts: the size read back is the new one.
    showBrushSize(services_.engine ? services_.engine->getBrushSize() : 0);
}

void OstrelEditorViewController::opacityDidChange(const core::Value&) {
    // The change came from this card's own slider, and setOpacity does the refresh itself.
    if (bypass_) return;
    updateOpacity();
    // A change made elsewhere moves this card's slider too, not only its read-out.
    if (opacitySlider && services_.store) opacitySlider->setValue(services_.store->opacity());
}

void OstrelEditorViewController::widthDidChange(const core::Value&) {
    if (bypass_) return;
    // Refreshes the label and the dot from the engine. The slider is set separately below because
    // it shows the store's width on its 0 to 1 scale.
    updateSize();
    if (sizeSlider && services_.store) sizeSlider->setValue(services_.store->width());
}

// Both forms come from the same builder and differ by its flag. The layout name then has to agree
// with that flag, because the controller works out its own form from the name.
void registerBrushEditorLayouts() {
    ui::LayoutRegistry::registerLayout(kBrushEditorLayout, [](ui::LayoutBuilder& b) { buildBrushEditor(b, false); });
    ui::LayoutRegistry::registerLayout(kBrushEditorPreviewLayout, [](ui::LayoutBuilder& b) { buildBrushEditor(b, true); });
}
