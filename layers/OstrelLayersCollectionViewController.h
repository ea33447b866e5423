#pragma once
// The collection inside the collection-view layers panel: one section whose item 0 is the add
// cell and whose item r >= 1 shows layer n - r (n layers, the top layer first, the paper never
// shown). Selecting the add cell adds a layer on top and makes it current; selecting a layer's
// cell makes it current; a long press lifts a cell (not the add cell, not the current layer's)
// and moves its layer where it is released. The current layer's settings button opens the
// layer options dialog with this panel's handlers.
//
// Thumbnails: each configured cell asks the engine for its layer's pixels at previewSize (200
// points of the screen's pixels wide, the canvas's aspect); an answer is shown only if the
// cell recorded for its layer still shows that layer. Main thread only; the engine answers in
// its frame.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "layers/BriskoLayerOptionsView.h"
#include "layers/OstrelLayerCellView.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ViewController.h"

class BriskoEngineWrapper;
class OstrelLayersViewController;

class OstrelLayersCollectionViewController : public ui::ViewController,
                                             public ui::CollectionViewDataSource,
                                             public ui::CollectionViewDelegateFlowLayout,
                                             public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelLayersCollectionViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<OstrelLayersCollectionViewController>& m);

    // The thumbnail request size in pixels: 200 points at the screen's scale, truncated, and
    // the canvas's aspect in integer arithmetic (height 0 for a canvas without width).
    static gfx::Size thumbnailSize(double screenScale, int drawableWidth, int drawableHeight);

    void loadView() override;
    void viewDidLoad() override;

    // ---- Items ---------------------------------------------------------------------------------
    int64_t getLayerIndexFromIndexPath(const ui::IndexPath& ip) const;
    bool isAddLayerIndexPath(const ui::IndexPath& ip) const { return ip.item() == 0; }
    bool isCurrentLayerIndexPath(const ui::IndexPath& ip) const;
    // The visible cell showing a layer, or null.
    OstrelLayerCellViewRef getCellFromIndex(int64_t index) const;
    // Every visible cell's selection look (the current layer's selected).
    void updateCurrentLayer();
    // Reloads the collection after a hop through a low-priority background queue.
    void updateAllLayers();

    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    bool collectionView_canMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override;
    void collectionView_moveItemAtIndexPath_toIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                                        const ui::IndexPath& to) override;
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override;
    std::optional<gfx::Size> collectionView_layout_sizeForItemAtIndexPath(ui::CollectionView& cv, ui::CollectionViewLayout&,
                                                                          const ui::IndexPath& ip) override;

    // ---- Thumbnails and moving ---------------------------------------------------------------------
    // The engine's answer: [layer index, pixel bytes].
    void onLayerRawDataReady(const core::Value& arguments);
    void handleLongPress(const core::Value& recognizer);

    // ---- The options dialog -----------------------------------------------------------------------
    void onSettings(const ui::ButtonRef& settingsButton);
    void configureLayerOptionsView(const BriskoLayerOptionsViewRef& dialog);
    // Fades the dialog out and takes it away with what was added for it.
    void closeLayerOptionsView(const BriskoLayerOptionsViewRef& dialog);

    // ---- State -------------------------------------------------------------------------------------
    gfx::Rect previewSize;
    std::map<int64_t, OstrelLayerCellViewRef> layersCell;
    std::shared_ptr<OstrelLayerNewLayerCellView> addNewLayerCell;
    BriskoLayerOptionsViewRef currentLayerOptionsView;
    std::weak_ptr<OstrelLayersViewController> container;

    const ui::CollectionViewRef& collectionView() const { return collectionView_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressRecognizer() const { return longPress_; }

private:
    BriskoEngineWrapper& wrapper() const;
    ui::IndexPath indexPathForLayer(int64_t index, int64_t numberOfLayers) const;

    ui::CollectionViewRef collectionView_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    ui::ButtonRef settingsButton_;  // the one highlighted while its dialog is open
};
using OstrelLayersCollectionViewControllerRef = std::shared_ptr<OstrelLayersCollectionViewController>;
