/*
 * Runs the collection-view layers panel: lists the layers top first below an add cell, fetches
 * their thumbnails, moves them by long press and opens the options dialog. Item numbers run
 * against engine indices. Thumbnails are matched to cells on arrival: a cell asks the engine for
 * pixels, and onLayerRawDataReady finds it through layersCell and checks that it still shows that
 * layer. After a move, copy or deletion updateAllLayers reloads, because cells keep the index they
 * were given. The dialog's handlers hold the controller weakly and act on the layer that was
 * current at opening, except for the transform.
 */
#include "layers/OstrelLayersCollectionViewController.h"

#include <cstring>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelAutocrop.h"
#include "editor/model/BriskoLayersHost.h"
#include "engine/OstrelEngine.h"
#include "layers/LayersLayouts.h"
#include "layers/OstrelLayersViewController.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "services/OstrelServices.h"
#include "uikit/OstrelOrientationManager.h"
#include "uikit/ViewCategories.h"
#include "uikit/ViewTreeLocalizer.h"

using Collection = OstrelLayersCollectionViewController;

namespace {

using ui::LayoutConstraint;

constexpr double kAnimation = OstrelLayersViewController::kAnimation;

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// Returns the constraint so that the priority can be set inside a list, before anything in the
// list is activated.
ui::LayoutConstraintRef withPriority(ui::LayoutConstraintRef c, ui::LayoutPriority p) {
    c->setPriority(p);
    return c;
}

// The title names what a tap will do and the picture shows the present state: a hidden layer gives
// "Show" beside "Layer-OFF".
void showDialogHidden(BriskoLayerOptionsView& d, bool hidden) {
    if (!d.hideButton) return;
    d.hideButton->setTitle_forState(core::localizedString(hidden ? "Show" : "Hide"), ui::ControlStateNormal);
    d.hideButton->setImage_forState(gfx::Image::named(hidden ? "Layer-OFF" : "eye_black"), ui::ControlStateNormal);
}

void showDialogLocked(BriskoLayerOptionsView& d, bool locked) {
    if (!d.alphaLockButton) return;
    d.alphaLockButton->setTitle_forState(core::localizedString(locked ? "Unlock Alpha" : "Lock Alpha"), ui::ControlStateNormal);
    d.alphaLockButton->setImage_forState(gfx::Image::named(locked ? "Lock alpha" : "Unlock Alpha"), ui::ControlStateNormal);
}

}  // namespace

void Collection::registerMethods(core::Methods<Collection>& m) {
    m.add("handleLongPress:", &Collection::handleLongPress);
    m.add("onLayerRawDataReady:", &Collection::onLayerRawDataReady);
}

BriskoEngineWrapper& Collection::wrapper() const { return *BriskoEngineWrapper::sharedInstance(); }

// 200 points wide in pixels, with the drawable's aspect. At scale 2 a 1536 x 2048 drawable gives
// 400 x 533, the fraction being cut off. Without a drawable width the height is 0, and no
// thumbnails are requested.
gfx::Size Collection::thumbnailSize(double screenScale, int drawableWidth, int drawableHeight) {
    const int64_t width = int64_t(200 * screenScale);
    const int64_t height = drawableWidth > 0 ? width * drawableHeight / drawableWidth : 0;
    return {double(width), double(height)};
}

void Collection::loadView() {
    auto layout = core::make<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Vertical);
    // Without gaps between lines the cells touch, and their own separator lines divide them.
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    collectionView_ = ui::CollectionView::withFrame_collectionViewLayout({0, 0, OstrelLayersViewController::kPadWidth, 600}, layout);
    collectionView_->setBackgroundColor(gfx::namedColor("layers.panel.background"));
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setAlwaysBounceVertical(true);
    collectionView_->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(self()));
    collectionView_->setCollectionDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(self()));
    collectionView_->registerCellClass<OstrelLayerNewLayerCellView>(OstrelLayerNewLayerCellView::kReuseIdentifier);
    collectionView_->registerCellClass<OstrelLayerCellView>(OstrelLayerCellView::kReuseIdentifier);
    setView(collectionView_);
}

void Collection::viewDidLoad() {
    auto canvas = OstrelServices::current() ? OstrelServices::current()->canvas : nullptr;
    // Worked out here once and used twice: as the size asked of the engine and as the shape its
    // answer is read in. A change between the two would misread the rows.
    const gfx::Size s = thumbnailSize(ui::Screen::mainScreen().scale(), canvas ? canvas->drawableWidth() : 0,
                                      canvas ? canvas->drawableHeight() : 0);
    previewSize = {0, 0, s.width, s.height};
    layersCell.clear();
    // A long press moves a cell; the cells see a touch only once it has failed.
    longPress_ = core::make<ui::LongPressGestureRecognizer>();
    longPress_->addTarget_action(self(), "handleLongPress:");
    longPress_->setDelaysTouchesBegan(true);
    longPress_->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
    collectionView_->addGestureRecognizer(longPress_);
}

// ---- Items ----------------------------------------------------------------------------------------

int64_t Collection::getLayerIndexFromIndexPath(const ui::IndexPath& ip) const { return wrapper().numberOfLayers() - ip.item(); }

// The inverse of getLayerIndexFromIndexPath. With 4 layers index 3 is item 1 and index 1 is item
// 3; item 0 is the add cell and layer 0 has no cell. The count is a parameter because callers need
// the one from before a deletion or a copy.
ui::IndexPath Collection::indexPathForLayer(int64_t index, int64_t numberOfLayers) const {
    return ui::IndexPath::indexPathForItem_inSection(long(numberOfLayers - index), 0);
}

// Asks the cell, so an item that is scrolled out of view has none and counts as not current.
bool Collection::isCurrentLayerIndexPath(const ui::IndexPath& ip) const {
    auto cell = std::dynamic_pointer_cast<OstrelLayerCellView>(collectionView_->cellForItemAtIndexPath(ip));
    return cell && cell->layerIndex == wrapper().currentLayerIndex();
}

// Searches the cells on screen; callers must expect null for a layer that is scrolled away.
OstrelLayerCellViewRef Collection::getCellFromIndex(int64_t index) const {
    for (const auto& c : collectionView_->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<OstrelLayerCellView>(c); cell && cell->layerIndex == index) return cell;
    return nullptr;
}

void Collection::updateCurrentLayer() {
    const int64_t current = wrapper().currentLayerIndex();
    for (const auto& c : collectionView_->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<OstrelLayerCellView>(c)) cell->setVisibilityForCell(cell->layerIndex == current);
}

void Collection::updateAllLayers() {
    std::weak_ptr<Collection> weak = std::static_pointer_cast<Collection>(self());
    // The detour over another queue makes the reload run in a later turn of the main queue, after
    // the caller has finished its own insert or delete. duplicateHandler relies on this.
    core::globalQueue(-2)->async([weak] {
        core::mainQueue()->async([weak] {
            auto me = weak.lock();
            if (!me) return;
            me->collectionView_->reloadData();
            // Forces the new cells into being, since updateCurrentLayer goes through the visible
            // ones.
            me->collectionView_->layoutIfNeeded();
            me->updateCurrentLayer();
        });
    });
}

// The count fits without adding one: the add cell takes the place of layer 0, which is not listed.
long Collection::collectionView_numberOfItemsInSection(ui::CollectionView&, long) { return long(wrapper().numberOfLayers()); }

std::optional<gfx::Size> Collection::collectionView_layout_sizeForItemAtIndexPath(ui::CollectionView& cv,
                                                                                 ui::CollectionViewLayout&,
                                                                                 const ui::IndexPath& ip) {
    return gfx::Size(cv.bounds().size.width,
                     isAddLayerIndexPath(ip) ? OstrelLayerNewLayerCellView::kHeight : OstrelLayerCellView::kHeight);
}

ui::CollectionViewCellRef Collection::collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    if (isAddLayerIndexPath(ip)) {
        addNewLayerCell = std::dynamic_pointer_cast<OstrelLayerNewLayerCellView>(
            cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(OstrelLayerNewLayerCellView::kReuseIdentifier, ip));
        return addNewLayerCell;
    }
    auto cell = std::dynamic_pointer_cast<OstrelLayerCellView>(
        cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(OstrelLayerCellView::kReuseIdentifier, ip));
    if (!cell) return nullptr;
    const int64_t index = getLayerIndexFromIndexPath(ip);
    // Remembers which cell asked for the layer's pixels. Entries are not removed when a cell is
    // reused, so a reader has to compare the cell's layerIndex, as onLayerRawDataReady does.
    layersCell[index] = cell;
    cell->layerIndex = index;
    // A strong reference would close a ring: controller, collection view, cell, handler,
    // controller.
    std::weak_ptr<Collection> weak = std::static_pointer_cast<Collection>(self());
    cell->settingsHandler = [weak](const ui::ButtonRef& button) {
        if (auto me = weak.lock()) me->onSettings(button);
    };

    auto& thumb = *cell->LayerImage;
    thumb.setImage(nullptr);
    thumb.layer()->setCornerRadius(12);
    thumb.setClipsToBounds(true);
    uikit::setBorderWidth(thumb, 1);
    uikit::setBorderColor(thumb, gfx::namedColor("layers.thumbnail.border"));
    thumb.setBackgroundColor(gfx::namedColor("layers.thumbnail.background"));

    // Without a size the engine would read the whole layer: no request then.
    const int w = int(previewSize.size.width), h = int(previewSize.size.height);
    if (w > 0 && h > 0) {
        OstrelServices::current()->engine()->getLayerCurrentRawData(int(index), self(), w, h, 1);
        BriskoLayersHost::current().setCanvasNeedsDisplay();
    }
    // Needs the layerIndex set above, because it reads the layer's lock, visibility and mode.
    cell->setVisibilityForCell(index == wrapper().currentLayerIndex());
    cell->updateLabel();
    return cell;
}

void Collection::collectionView_didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto& w = wrapper();
    if (isAddLayerIndexPath(ip)) {
        w.addLayer();
        // The new layer is taken to be the last index and thus the top item. From 3 layers to 4,
        // index 3 becomes current and its cell is inserted at item 1; the cells below keep their
        // indices, so no reload is needed.
        w.setCurrentLayerIndex(w.numberOfLayers() - 1);
        cv.insertItemsAtIndexPaths({ui::IndexPath::indexPathForItem_inSection(1, 0)});
        updateCurrentLayer();
        return;
    }
    const int64_t index = getLayerIndexFromIndexPath(ip);
    if (index == w.currentLayerIndex()) return;
    w.setCurrentLayerIndex(index);
    updateCurrentLayer();
}

bool Collection::collectionView_canMoveItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) {
    return !isAddLayerIndexPath(ip) && !isCurrentLayerIndexPath(ip);
}

// A cell released over the add cell goes to the top, the place just below it.
void Collection::collectionView_moveItemAtIndexPath_toIndexPath(ui::CollectionView&, const ui::IndexPath& from,
                                                                const ui::IndexPath& to) {
    // With 4 layers, moving item 3 to item 0 would ask for index 4, one past the last. Item 1
    // stands for index 3, the top.
    const ui::IndexPath target = isAddLayerIndexPath(to) ? ui::IndexPath::indexPathForItem_inSection(1, to.section()) : to;
    wrapper().moveLayerFrom_toIndex(uint64_t(getLayerIndexFromIndexPath(from)), uint64_t(getLayerIndexFromIndexPath(target)));
    BriskoLayersHost::current().setCanvasNeedsDisplay();
    updateAllLayers();
}

// ---- Thumbnails ------------------------------------------------------------------------------------

void Collection::onLayerRawDataReady(const core::Value& args) {
    core::log("%s", __func__);
    if (!args.isArray() || args.arrayValue().empty() || !args[0].isNumber()) return;
    const int64_t index = args[0].integerValue();
    auto it = layersCell.find(index);
    const bool hasBytes = args.arrayValue().size() > 1 && args[1].isData();
    // The answer may come after the cell was handed to another layer; without the index check it
    // would show the wrong picture.
    if (it == layersCell.end() || !it->second || it->second->layerIndex != index || !hasBytes) {
        core::log("%s : got no cell for layer %ld", __func__, long(index));
        return;
    }
    const auto& bytes = args[1].dataValue();
    const int w = int(previewSize.size.width), h = int(previewSize.size.height);
    // A buffer shorter than the picture asked for is not read.
    if (w <= 0 || h <= 0 || bytes.size() / (size_t(w) * 4) < size_t(h)) {
        // The test above divides instead of multiplying, so a large height cannot overflow it. For
        // 400 x 533 a row is 1600 bytes and 852800 are needed; one byte less yields 532 rows and
        // is refused.
        core::log("%s : a read-back of %zu bytes is no %dx%d picture", __func__, bytes.size(), w, h);
        return;
    }
    gfx::PixelBuffer source = gfx::PixelBuffer::make(w, h);
    for (int y = 0; y < h; ++y) std::memcpy(source.row(y), bytes.data() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    const int orientation = int(OstrelOrientationManager::sharedManager()->currentOrientation());
    OstrelAutocroppedImage crop = autocroppedImageFromPixels(source, orientation, 0);
    core::log("%s : got fileWrapper for layer %ld", __func__, long(index));
    it->second->LayerImage->setImage(gfx::Image::make(std::move(crop.image)));
}

// ---- Moving -----------------------------------------------------------------------------------------

void Collection::handleLongPress(const core::Value& sender) {
    auto recognizer = sender.objectAs<ui::GestureRecognizer>();
    if (!recognizer) return;
    const gfx::Point p = recognizer->locationInView(collectionView_.get());
    using S = ui::GestureRecognizerState;
    const S state = recognizer->state();
    if (!collectionView_->indexPathForItemAtPoint(p)) {
        // Began and Changed have no effect here, so a lifted cell waits until the finger is over
        // an item again.
        core::log("couldn't find index path");
        // A lifted cell released away from every item lands where it was last shown.
        if (state == S::Ended) collectionView_->endInteractiveMovement();
        else if (state == S::Cancelled || state == S::Failed) collectionView_->cancelInteractiveMovement();
        return;
    }
    switch (state) {
        case S::Began:
            collectionView_->beginInteractiveMovementForItemAtIndexPath(*collectionView_->indexPathForItemAtPoint(p));
            break;
        case S::Changed: collectionView_->updateInteractiveMovementTargetPosition(p); break;
        case S::Ended: collectionView_->endInteractiveMovement(); break;
        // Takes in cancelled and failed presses, so a lifted cell goes back to its place.
        default: collectionView_->cancelInteractiveMovement(); break;
    }
}

// ---- The options dialog --------------------------------------------------------------------------------

void Collection::onSettings(const ui::ButtonRef& button) {
    auto panel = container.lock();
    // One dialog at a time: on a tablet the cells stay in reach beside it.
    if (!panel || currentLayerOptionsView || !button) return;
    // Selected marks the button while the dialog is open; it is also stored so that
    // closeLayerOptionsView can undo this.
    button->setSelected(true);
    settingsButton_ = button;
    auto dialog = BriskoLayerOptionsView::layerOptionsView();
    if (!dialog) return;
    dialog->layer()->setCornerRadius(10);
    dialog->setClipsToBounds(true);
    auto box = dialog->dialogView;
    if (isPad()) {
        auto control = panel->surroundingControl();
        auto pointer = panel->layerSettingPointer;
        control->addSubview(dialog);
        dialog->setTranslatesAutoresizingMaskIntoConstraints(false);
        pointer->setHidden(false);
        // The dialog is its box: 280 points wide, as high as its rows.
        layersui::pin(box, dialog);
        // Priorities settle conflicts: the edge margins (999) win over spanning the pointer (998),
        // and that over centring on it (997). In a control 600 high, a 300-point dialog for a
        // pointer at 100 would start at -50 and is held at 40; for one at 500 it ends at 590
        // instead of 650. The list is kept because the pointer outlives the dialog and its own
        // constraint would otherwise remain.
        panel->addedConstraint = {
            dialog->widthAnchor().constraintEqualToConstant(280),
            dialog->trailingAnchor().constraintEqualToAnchor_constant(control->trailingAnchor(), -437),
            withPriority(dialog->topAnchor().constraintLessThanOrEqualToAnchor(pointer->topAnchor()), 998),
            withPriority(dialog->bottomAnchor().constraintGreaterThanOrEqualToAnchor(pointer->bottomAnchor()), 998),
            withPriority(dialog->topAnchor().constraintGreaterThanOrEqualToAnchor_constant(control->topAnchor(), 40), 999),
            // Kept 10 points inside the control's bottom edge, not 10 beyond it.
            withPriority(dialog->bottomAnchor().constraintLessThanOrEqualToAnchor_constant(control->bottomAnchor(), -10), 999),
            pointer->centerYAnchor().constraintEqualToAnchor(button->centerYAnchor()),
            withPriority(dialog->centerYAnchor().constraintEqualToAnchor(pointer->centerYAnchor()), 997),
        };
        LayoutConstraint::activateConstraints(panel->addedConstraint);
    } else {
        // Here the dialog covers the whole area as the dimmed backdrop, and its box floats in the
        // middle.
        auto area = panel->settingsSuperviewIphone;
        area->addSubview(dialog);
        dialog->setTranslatesAutoresizingMaskIntoConstraints(false);
        std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"layerOptionsView", dialog}};
        LayoutConstraint::activateConstraints(
            LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[layerOptionsView]|", 0, {}, views));
        LayoutConstraint::activateConstraints(
            LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[layerOptionsView]|", 0, {}, views));
        LayoutConstraint::activateConstraints({
            box->centerXAnchor().constraintEqualToAnchor(dialog->centerXAnchor()),
            box->centerYAnchor().constraintEqualToAnchor(dialog->centerYAnchor()),
        });
        dialog->setBackgroundColor(gfx::namedColor("layers.dialog.dimming"));
        area->setHidden(false);
    }
    if (auto v = dialog->superview()) v->layoutIfNeeded();
    configureLayerOptionsView(dialog);
    dialog->setAlpha(0);
    ui::View::animateWithDuration_animations(kAnimation, [dialog] { dialog->setAlpha(1); });
    layersui::styleBox(*box, 10);
    // From here on onSettings refuses another dialog, until the completion in
    // closeLayerOptionsView clears this.
    currentLayerOptionsView = dialog;
}

void Collection::closeLayerOptionsView(const BriskoLayerOptionsViewRef& dialog) {
    std::weak_ptr<Collection> weak = std::static_pointer_cast<Collection>(self());
    // The clearing up waits for the end of the fade. Until then currentLayerOptionsView is still
    // set, so no new dialog can claim the pointer and the constraints that are about to be
    // released.
    ui::View::animateWithDuration_animations_completion(
        kAnimation, [dialog] { dialog->setAlpha(0); },
        [weak, dialog](bool) {
            // Done before the controller is looked up, so the view goes away even if the
            // controller has.
            dialog->removeFromSuperview();
            auto me = weak.lock();
            if (!me) return;
            if (auto panel = me->container.lock()) {
                panel->settingsSuperviewIphone->setHidden(true);
                panel->layerSettingPointer->setHidden(true);
                LayoutConstraint::deactivateConstraints(panel->addedConstraint);
                panel->addedConstraint.clear();
            }
            if (me->settingsButton_) me->settingsButton_->setSelected(false);
            me->settingsButton_.reset();
            if (me->currentLayerOptionsView == dialog) me->currentLayerOptionsView.reset();
        });
}

// The settings button shows on the current layer's cell alone, so the current index is the
// dialog's layer. i is copied into the handlers that need it, and they keep to it even if another
// cell is chosen while the dialog is open.
void Collection::configureLayerOptionsView(const BriskoLayerOptionsViewRef& dialog) {
    auto& w = wrapper();
    const int64_t i = w.currentLayerIndex();
    if (i < 0) return;
    dialog->setTag(long(i));
    localizeViewTree(*dialog);
    showDialogHidden(*dialog, w.isLayerHiddenAtIndex(uint64_t(i)));
    showDialogLocked(*dialog, w.isLayerAlphaLockedAtIndex(uint64_t(i)));
    const int64_t mode = w.layerBlendModeAtIndex(uint64_t(i));
    // Modes 1 and 5 share the multiply position, 2 is screen and the rest show as normal.
    dialog->activateModeConstraint(mode == 1 || mode == 5 ? 1 : mode == 2 ? 2 : 0);
    dialog->layoutIfNeeded();
    // The engine counts opacity to 100 and the slider to 1: 75 becomes 0.75, and the opacity
    // handlers multiply by 100 on the way back.
    if (dialog->opacitySlider) dialog->opacitySlider->setValue(float(w.layerOpacityAtIndex(uint64_t(i)) / 100));
    // This panel has no up-down flip and no rename: their buttons are not shown.
    for (const auto& b : {dialog->flipUpDownButton, dialog->renameButton})
        if (b) b->setHidden(true);

    std::weak_ptr<Collection> weak = std::static_pointer_cast<Collection>(self());
    dialog->closeHandler = [weak](BriskoLayerOptionsView& d) {
        if (auto me = weak.lock()) me->closeLayerOptionsView(std::static_pointer_cast<BriskoLayerOptionsView>(d.self()));
    };
    // Makes one handler per mode. The chosen number serves both as the engine's mode and as the
    // position for activateModeConstraint, which holds for 0, 1 and 2.
    auto modeHandler = [weak, i](int64_t chosen) {
        return [weak, i, chosen](BriskoLayerOptionsView& d) {
            auto me = weak.lock();
            if (!me) return;
            auto& w = me->wrapper();
            if (w.layerBlendModeAtIndex(uint64_t(i)) == chosen) return;
            w.setLayerBlendMode_atIndex(chosen, uint64_t(i));
            auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
            // Layout runs inside the block so that the switch of constraints is animated. keep
            // holds the dialog for that long.
            ui::View::animateWithDuration_animations(kAnimation, [keep, chosen] {
                keep->activateModeConstraint(int(chosen));
                keep->layoutIfNeeded();
            });
            if (auto cell = me->getCellFromIndex(i)) cell->updateBlendMode();
        };
    };
    dialog->normalHandler = modeHandler(0);
    dialog->multiplyHandler = modeHandler(1);
    dialog->screenHandler = modeHandler(2);
    auto opacity = [weak, i](bool notify) {
        return [weak, i, notify](BriskoLayerOptionsView& d) {
            auto me = weak.lock();
            if (me && d.opacitySlider)
                me->wrapper().setLayerOpacity_atIndex_notify(double(d.opacitySlider->value()) * 100, uint64_t(i), notify);
        };
    };
    dialog->opacityHandler = opacity(false);
    dialog->notifyOpacityHandler = opacity(true);

    dialog->hideHandler = [weak, i](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
        // The toggle reads the state inside the completion, so it goes by the value at that
        // moment. keep holds the dialog for the completion; the controller may be gone by then and
        // is looked up again.
        me->wrapper().dryIfNeededWithCompletion([weak, keep, i] {
            auto me = weak.lock();
            if (!me) return;
            auto& w = me->wrapper();
            w.setLayerHidden_atIndex(!w.isLayerHiddenAtIndex(uint64_t(i)), uint64_t(i));
            showDialogHidden(*keep, w.isLayerHiddenAtIndex(uint64_t(i)));
            // The cell's eye shows it too.
            if (auto cell = me->getCellFromIndex(i)) cell->updateVisibleStatut();
        });
    };
    dialog->alphaLockHandler = [weak, i](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        w.setLayerAlphaLocked_atIndex(!w.isLayerAlphaLockedAtIndex(uint64_t(i)), uint64_t(i));
        showDialogLocked(d, w.isLayerAlphaLockedAtIndex(uint64_t(i)));
        if (auto cell = me->getCellFromIndex(i)) cell->updateAlphaLockStatut();
    };

    dialog->deleteHandler = [weak, i](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(core::localizedString("Delete layer?"), "",
                                                                                        ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
            core::localizedString("Delete"), ui::AlertActionStyle::Default, [weak, i](ui::AlertAction&) {
                auto me = weak.lock();
                if (!me) return;
                auto& w = me->wrapper();
                // Taken before the deletion, since the cell's item is counted from the old number:
                // with 4 layers, layer 2 is item 2. Deleting an item without the count dropping by
                // one would leave the collection view at odds with its data source.
                const int64_t before = w.numberOfLayers();
                w.deleteLayerAtIndex(uint64_t(i));
                // The wrapper refuses some deletions (the paper): the items follow the layers.
                if (w.numberOfLayers() == before - 1)
                    me->collectionView_->deleteItemsAtIndexPaths({me->indexPathForLayer(i, before)});
                // Layers above the deleted one move down an index, so their cells need new ones.
                me->updateAllLayers();
            }));
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
        me->presentViewController_animated_completion(alert, true, nullptr);
        // The alert stands on its own, so the dialog closes at once, whatever the answer will be.
        d.close(core::Value());
    };

    // The transform works on the layer's pixels as they are: the layer is not erased first.
    dialog->transformHandler = [weak](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        // Goes by the layer current at this moment, not by i. For a hidden layer nothing happens
        // and the dialog stays open.
        if (w.currentLayerIndex() < 0 || w.isLayerHiddenAtIndex(uint64_t(w.currentLayerIndex()))) return;
        auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
        w.dryIfNeededWithCompletion([weak, keep] {
            auto me = weak.lock();
            if (!me) return;
            // The panel is closed before the transform starts, and the dialog, held by keep, after
            // it.
            if (auto panel = me->container.lock()) panel->close(core::Value());
            BriskoLayersHost::current().transformCurrentLayer();
            keep->close(core::Value());
        });
    };

    dialog->duplicateHandler = [weak, i](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        // With 4 layers, copying layer 2 inserts at item 4 - 2 = 2. Among 5 layers that item is
        // index 3, the copy, and the original moves to item 3.
        const int64_t before = w.numberOfLayers();
        w.duplicateLayerAtIndex(uint64_t(i));
        // Queued, not run: the insert below comes first.
        me->updateAllLayers();
        // The copy goes above the layer: at the place its cell had.
        if (w.numberOfLayers() == before + 1) me->collectionView_->insertItemsAtIndexPaths({me->indexPathForLayer(i, before)});
        d.close(core::Value());
    };

    // Left to right, unless the device is held in landscape.
    dialog->flipHandler = [weak, i](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        const auto o = ui::Device::currentDevice().orientation();
        // Positions such as face up or unknown count as not landscape, so they flip left to right
        // like portrait.
        const bool landscape = o == ui::DeviceOrientation::LandscapeLeft || o == ui::DeviceOrientation::LandscapeRight;
        OstrelServices::current()->engine()->flipLayer(int(i), landscape ? 0 : 1);
        BriskoLayersHost::current().setCanvasNeedsDisplay();
        d.close(core::Value());
    };
}
