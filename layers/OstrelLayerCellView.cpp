/*
 * Draws the cells of the collection-view layers panel and carries out the taps on a layer's
 * buttons. postInit builds the views once and sorts them into groups, layoutSubviews places them
 * from the cell's size, and setVisibilityForCell shows the group that fits the current or another
 * layer. The owner must set layerIndex before asking for an update, since with a negative index
 * the button updates and toggles return at once. A toggle writes to the engine wrapper and then
 * reads the state back to choose the image, so the button shows what the engine holds.
 */
#include "layers/OstrelLayerCellView.h"

#include <string>

#include "canvas/BriskoEngineWrapper.h"
#include "platform/core/Localization.h"
#include "platform/gfx/NamedColors.h"
#include "uikit/ViewCategories.h"

namespace {

constexpr double kButton = 44;

ui::ButtonRef cellButton(ui::View& into, const std::shared_ptr<core::Object>& target, const char* action) {
    auto b = ui::Button::buttonWithType(ui::ButtonType::Custom);
    b->setFrame({0, 0, kButton, kButton});
    b->addTarget_action_forControlEvents(target, action, ui::ControlEventTouchUpInside);
    into.addSubview(b);
    return b;
}

// A null name removes the image instead of leaving the previous one, which matters for modes
// without a picture.
void showImage(const ui::ButtonRef& b, const char* name) {
    if (b) b->setImage_forState(name ? gfx::Image::named(name) : nullptr, ui::ControlStateNormal);
}

}  // namespace

// ---- The add cell ---------------------------------------------------------------------------------

void OstrelLayerNewLayerCellView::postInit() {
    ui::CollectionViewCell::postInit();
    setBackgroundColor(gfx::namedColor("layers.addrow.background"));
    // The cell shows this view behind its content while pressed or selected, so the content view
    // is left without a background of its own.
    auto pressed = ui::View::withFrame(bounds());
    pressed->setBackgroundColor(gfx::namedColor("layers.addrow.pressed"));
    setSelectedBackgroundView(pressed);
    icon_ = ui::ImageView::withImage(gfx::Image::named("layersAdd"));
    icon_->setContentMode(ui::ViewContentMode::Center);
    contentView()->addSubview(icon_);
    label_ = core::make<ui::Label>();
    label_->setText(core::localizedString("Add layer"));
    label_->setFont(gfx::Font::systemFont(15, gfx::FontWeight::Semibold));
    label_->setTextColor(gfx::namedColor("layers.addrow.text"));
    contentView()->addSubview(label_);
    line_ = ui::View::withFrame({0, 0, 1, 1});
    line_->setBackgroundColor(gfx::namedColor("layers.separator"));
    contentView()->addSubview(line_);
}

void OstrelLayerNewLayerCellView::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    if (icon_) icon_->setFrame({14, (b.size.height - kButton) / 2, kButton, kButton});
    if (label_) label_->setFrame({66, 0, std::max(0.0, b.size.width - 80), b.size.height});
    if (line_) line_->setFrame({0, b.size.height - 1, b.size.width, 1});
}

// ---- A layer's cell ---------------------------------------------------------------------------------

void OstrelLayerCellView::registerMethods(core::Methods<OstrelLayerCellView>& m) {
    // These names are the strings given to cellButton in postInit; one changed without the other
    // leaves a button without its action.
    m.add("hideLayer:", &OstrelLayerCellView::hideLayer);
    m.add("alphaLock:", &OstrelLayerCellView::alphaLock);
    m.add("changeOpacity:", &OstrelLayerCellView::changeOpacity);
    m.add("onSettings:", &OstrelLayerCellView::onSettings);
}

// The add cell's content is not made: a layer's cell draws its own.
void OstrelLayerCellView::postInit() {
    // Calls the grandparent and skips the add cell's postInit, so that class's icon_, label_ and
    // own line_ stay null here. layoutSubviews skips it in the same way. The line_ used below is
    // this class's own member.
    ui::CollectionViewCell::postInit();
    setBackgroundColor(gfx::namedColor("layers.panel.background"));
    auto& content = *contentView();
    background = core::make<ui::ImageView>();
    background->setBackgroundColor(gfx::namedColor("layers.panel.background"));
    content.addSubview(background);
    SelectedView = core::make<ui::View>();
    SelectedView->setBackgroundColor(gfx::namedColor("layers.row.selected"));
    SelectedView->setUserInteractionEnabled(false);
    content.addSubview(SelectedView);

    LayerImage = core::make<ui::ImageView>();
    LayerImage->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    LayerImage->setUserInteractionEnabled(false);
    content.addSubview(LayerImage);
    layerLabel = core::make<ui::Label>();
    layerLabel->setFont(gfx::Font::systemFont(15));
    layerLabel->setTextColor(gfx::namedColor("layers.row.text"));
    layerLabel->setUserInteractionEnabled(false);
    content.addSubview(layerLabel);

    hideLayerButton = cellButton(content, self(), "hideLayer:");
    opacityButton = cellButton(content, self(), "changeOpacity:");
    lockButton = cellButton(content, self(), "alphaLock:");
    settingsButton = cellButton(content, self(), "onSettings:");
    settingsButton->setImage_forState(gfx::Image::named("settingsOff"), ui::ControlStateNormal);
    settingsButton->setImage_forState(gfx::Image::named("settingsOn"), ui::ControlStateHighlighted);
    settingsButton->setImage_forState(gfx::Image::named("settingsOn"), ui::ControlStateSelected);

    line_ = ui::View::withFrame({0, 0, 1, 1});
    line_->setBackgroundColor(gfx::namedColor("layers.separator"));
    line_->setUserInteractionEnabled(false);
    content.addSubview(line_);

    // The groups must be filled before setVisibilityForCell runs over them. layerIndex is still -1
    // here, so that call hides and shows views without asking the engine.
    UnselectedViews = {line_};
    selectedViews = {SelectedView, opacityButton, lockButton, settingsButton};
    setVisibilityForCell(false);
}

void OstrelLayerCellView::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    const gfx::Rect b = contentView()->bounds();
    const double W = b.size.width, H = b.size.height;
    background->setFrame(b);
    SelectedView->setFrame(b);
    // In a 100-point cell the picture is 80 high, the name takes 10 to 38 and the buttons 46 to
    // 90. The settings button hangs on the right edge and clears the lock button, which ends at
    // 270, from a width of 326 on.
    LayerImage->setFrame({12, 10, 106, H - 20});
    layerLabel->setFrame({130, 10, std::max(0.0, W - 140), 28});
    const double y = H - 10 - kButton;
    hideLayerButton->setFrame({126, y, kButton, kButton});
    opacityButton->setFrame({176, y, kButton, kButton});
    lockButton->setFrame({226, y, kButton, kButton});
    settingsButton->setFrame({W - 12 - kButton, y, kButton, kButton});
    line_->setFrame({12, H - 1, W - 12, 1});
}

void OstrelLayerCellView::prepareForReuse() {
    // With -1 the cell ignores hide, lock and mode taps until the data source assigns a layer
    // again. Dropping the picture keeps the former layer's thumbnail from showing in a reused
    // cell.
    layerIndex = -1;
    LayerImage->setImage(nullptr);
    settingsButton->setSelected(false);
}

BriskoEngineWrapper& OstrelLayerCellView::wrapper() const { return *BriskoEngineWrapper::sharedInstance(); }

const char* OstrelLayerCellView::blendModeImage(int64_t mode) {
    switch (mode) {
        case 0: return "Opaque";
        case 1: return "Darken-1";
        case 2: return "Lighten";
        default: return nullptr;
    }
}

// The image shows the state, as the main panel's rows do: the closed lock for a locked alpha.
const char* OstrelLayerCellView::alphaLockImage(bool locked) { return locked ? "Lock" : "Unlock"; }
const char* OstrelLayerCellView::visibilityImage(bool hidden) { return hidden ? "Layer-OFF" : "eye_black"; }

// The mode image is fetched for the current layer alone, since its button is hidden otherwise; eye
// and lock are refreshed either way.
void OstrelLayerCellView::setVisibilityForCell(bool selected) {
    for (const auto& v : NewLayersViews) v->setHidden(true);
    for (const auto& v : UnselectedViews) v->setHidden(selected);
    for (const auto& v : selectedViews) v->setHidden(!selected);
    updateAlphaLockStatut();
    updateVisibleStatut();
    if (selected) updateBlendMode();
}

void OstrelLayerCellView::updateBlendMode() {
    // Guards the cast: -1 as uint64_t would be the largest index there is.
    if (layerIndex < 0) return;
    showImage(opacityButton, blendModeImage(wrapper().layerBlendModeAtIndex(uint64_t(layerIndex))));
}

void OstrelLayerCellView::updateAlphaLockStatut() {
    if (layerIndex < 0) return;
    showImage(lockButton, alphaLockImage(wrapper().isLayerAlphaLockedAtIndex(uint64_t(layerIndex))));
}

void OstrelLayerCellView::updateVisibleStatut() {
    if (layerIndex < 0) return;
    showImage(hideLayerButton, visibilityImage(wrapper().isLayerHiddenAtIndex(uint64_t(layerIndex))));
}

void OstrelLayerCellView::updateLabel() {
    layerLabel->setText(core::localizedString("Layer") + " " + std::to_string(layerIndex));
}

void OstrelLayerCellView::hideLayer(const core::Value&) {
    if (layerIndex < 0) return;
    auto& w = wrapper();
    // The new state is the opposite of the wrapper's, not of what the button shows, so a change
    // made elsewhere, as in the dialog, is taken into account.
    w.setLayerHidden_atIndex(!w.isLayerHiddenAtIndex(uint64_t(layerIndex)), uint64_t(layerIndex));
    updateVisibleStatut();
}

void OstrelLayerCellView::alphaLock(const core::Value&) {
    if (layerIndex < 0) return;
    auto& w = wrapper();
    w.setLayerAlphaLocked_atIndex(!w.isLayerAlphaLockedAtIndex(uint64_t(layerIndex)), uint64_t(layerIndex));
    updateAlphaLockStatut();
}

// Normal, multiply and screen in turn; a layer in another mode goes to the automatic one.
void OstrelLayerCellView::changeOpacity(const core::Value&) {
    if (layerIndex < 0) return;
    auto& w = wrapper();
    const int64_t mode = w.layerBlendModeAtIndex(uint64_t(layerIndex));
    // Three taps from mode 0 pass 1 and 2 and return to 0. Mode 3 becomes 5, for which
    // blendModeImage has no name, so the button's image is cleared.
    const int64_t next = mode == 0 ? 1 : mode == 1 ? 2 : mode == 2 ? 0 : 5;
    w.setLayerBlendMode_atIndex(next, uint64_t(layerIndex));
    updateBlendMode();
}

void OstrelLayerCellView::onSettings(const core::Value&) {
    // The handler is copied before the call, so it stays alive even if the cell is given another
    // one meanwhile.
    if (auto h = settingsHandler) h(settingsButton);
}
