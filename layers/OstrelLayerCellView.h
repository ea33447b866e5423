#pragma once
// The cells of the collection-view layers panel: the plain add cell (OstrelLayerNewLayerCellView,
// 54 points high, no behaviour of its own) and a layer's cell (OstrelLayerCellView, 100 points):
// the thumbnail, the name "Layer N", the visibility button, and on the current layer's cell the
// compositing-mode button (which cycles the mode), the alpha-lock button and the settings
// button. The cell reads and changes its layer through the engine wrapper; it keeps no state
// but its layer's index.
//
// View groups: NewLayersViews (nothing in a layer's cell: always hidden), UnselectedViews (the
// separator line of a cell that is not current), selectedViews (the highlight and the mode,
// lock and settings buttons of the current layer's cell). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class BriskoEngineWrapper;

class OstrelLayerNewLayerCellView : public ui::CollectionViewCell {
    OSTREL_CLASS(OstrelLayerNewLayerCellView, ui::CollectionViewCell)
public:
    static constexpr const char* kReuseIdentifier = "OstrelLayerNewLayerCellView";
    static constexpr double kHeight = 54;
    void postInit();
    void layoutSubviews() override;

private:
    ui::ImageViewRef icon_;
    ui::LabelRef label_;
    ui::ViewRef line_;
};

class OstrelLayerCellView : public OstrelLayerNewLayerCellView {
    OSTREL_CLASS(OstrelLayerCellView, OstrelLayerNewLayerCellView)
public:
    static constexpr const char* kReuseIdentifier = "OstrelLayerCellView";
    static constexpr double kHeight = 100;
    static void registerMethods(core::Methods<OstrelLayerCellView>& m);
    void postInit();
    void layoutSubviews() override;
    void prepareForReuse() override;

    int64_t layerIndex = -1;
    ui::ImageViewRef LayerImage, background;
    ui::LabelRef layerLabel;
    ui::ButtonRef hideLayerButton, opacityButton, lockButton, settingsButton;
    std::vector<ui::ViewRef> NewLayersViews, UnselectedViews, selectedViews;
    ui::ViewRef SelectedView;
    // What the settings button calls (the collection's onSettings).
    std::function<void(const ui::ButtonRef& settings)> settingsHandler;

    void setVisibilityForCell(bool selected);
    void updateBlendMode();
    void updateAlphaLockStatut();
    void updateVisibleStatut();
    void updateLabel();

    // The buttons' actions.
    void hideLayer(const core::Value& sender);
    void alphaLock(const core::Value& sender);
    void changeOpacity(const core::Value& sender);
    void onSettings(const core::Value& sender);

    // The image names the buttons show for a state.
    static const char* blendModeImage(int64_t mode);  // null: no image
    static const char* alphaLockImage(bool locked);
    static const char* visibilityImage(bool hidden);

private:
    BriskoEngineWrapper& wrapper() const;
    ui::ViewRef line_;
};
using OstrelLayerCellViewRef = std::shared_ptr<OstrelLayerCellView>;
