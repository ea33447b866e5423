// Palette editing: the full-screen colour editor over the settings store's palette, and the
// answers to the palette selector's cells.
#include "editor/OstrelViewController.h"

#include "canvas/OstrelUserDefaults.h"
#include "editor/controls/OstrelColorPreviewView.h"
#include "platform/services/Haptics.h"
#include "platform/ui/Device.h"
#include "uikit/OstrelButton.h"

namespace {
// Decides which view hosts the colour editor in presentColorEditorWithColor: the root view on a
// pad, the container view on other devices.
bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
}  // namespace

void OstrelViewController::presentColorEditorWithColor(const gfx::Color& c) {
    // A non-null colorEditor_ means that an editor is on screen. A second request is ignored until
    // removeEditor has emptied the member.
    if (colorEditor_) return;
    auto host = isPad() ? viewIfLoaded() : containerView();
    if (!host) return;
    // Starts in replace mode. A caller that wants to add a colour has to set the flag after this
    // method returns, as colorTapOnAdd does, because a value set earlier is lost here.
    addingColor_ = false;
    colorEditor_ = BriskoColorPickerViewController::colorPickerViewController();
    colorEditor_->setupWithColor(c);
    colorEditor_->setDelegate(std::dynamic_pointer_cast<BriskoColorPickerViewControllerDelegate>(self()));
    addChildViewController(colorEditor_);
    auto v = colorEditor_->view();
    v->setFrame(host->bounds());
    v->setTranslatesAutoresizingMaskIntoConstraints(false);
    host->addSubview(v);
    ui::LayoutConstraint::activateConstraints({
        v->leadingAnchor().constraintEqualToAnchor(host->leadingAnchor()),
        v->trailingAnchor().constraintEqualToAnchor(host->trailingAnchor()),
        v->topAnchor().constraintEqualToAnchor(host->topAnchor()),
        v->bottomAnchor().constraintEqualToAnchor(host->bottomAnchor()),
    });
    // The editor is told about its parent once its view is in the hierarchy. Its appearance calls
    // are made by hand here, as a pair, and removeEditor makes the matching pair on the way out.
    colorEditor_->didMoveToParentViewController(this);
    colorEditor_->beginAppearance(true, false);
    colorEditor_->endAppearance();
}

// Takes the editor's view away (the editor stays alive until its own call has returned).
static void removeEditor(std::shared_ptr<BriskoColorPickerViewController>& editor) {
    // Moving the pointer out empties colorEditor_ before any of the calls below run, so code they
    // reach already sees no editor open. The local pointer holds the object until this function
    // ends.
    auto gone = std::move(editor);
    if (!gone) return;
    gone->beginAppearance(false, false);
    gone->willMoveToParentViewController(nullptr);
    if (gone->isViewLoaded()) gone->view()->removeFromSuperview();
    gone->removeFromParentViewController();
    gone->endAppearance();
}

void OstrelViewController::colorPickerWillDismiss(BriskoColorPickerViewController&) { removeEditor(colorEditor_); }

void OstrelViewController::colorPicker_addedWithColor(BriskoColorPickerViewController&, const gfx::Color& c) {
    // Chooses the adding branch of processColor. The accepted answer leaves the flag as it was
    // when the editor opened.
    addingColor_ = true;
    processColor(c);
}

void OstrelViewController::colorPicker_acceptedWithColor(BriskoColorPickerViewController&, const gfx::Color& c) {
    processColor(c);
}

bool OstrelViewController::colorPickerShouldDismissWithEyedropper(BriskoColorPickerViewController&) {
    presentColorPicker();
    return true;
}

void OstrelViewController::processColor(const gfx::Color& chosen) {
    const gfx::Color c = chosen;  // the editor that reported it goes away below
    if (auto bubble = colorPreviewView.lock()) bubble->showWithColor(c);
    auto store = services_.store;
    if (store) {
        if (addingColor_) {
            // Read before addColor, so that it tells the state the store was in before the
            // addition.
            const bool hadTemporary = store->temporaryColor().has_value();
            store->addColor(c);
            if (hadTemporary) store->setColorIndex(store->colorIndex());
        } else {
            // Clearing the temporary colour first also lets the save further down go ahead, since
            // that one is skipped while a temporary colour is set.
            store->setTemporaryColor(std::nullopt);
            if (activeCell_) activeCell_->setColorSample(c);
            // After a long press the colour goes to that cell's position in the palette. With no
            // active cell it replaces the colour at the store's current index.
            store->replaceColorAtIndex_withColor(activeCell_ ? activeCell_->indexPath().item() : store->colorIndex(), c);
        }
    }
    removeEditor(colorEditor_);
    // The palette is written out only when no temporary colour is pending.
    if (store && !store->temporaryColor()) store->saveColorsToPlist();
    activeCell_.reset();
    presentingEyedropper_ = false;
}

void OstrelViewController::colorSelected_withIndex(const gfx::Color& c, int64_t index) {
    OstrelButton::playSound();
    auto store = services_.store;
    if (store) {
        if (store->currentTool()) store->setTool0(store->tool0());
        store->setColorIndex(index);
    }
    if (auto cv = canvas()) cv->setNeedsDisplay();
    if (!disableColorPreview)
        if (auto bubble = colorPreviewView.lock()) bubble->showWithColor(c);
    show_colorSelectorAnimated(false, true);
}

void OstrelViewController::colorLongPressedOnCell(OstrelColorsCollectionViewCell& cell) {
    // Remembered until the editor answers: processColor uses the cell to find which palette entry
    // to replace, then lets it go.
    activeCell_ = std::static_pointer_cast<OstrelColorsCollectionViewCell>(cell.self());
    auto sample = cell.colorView();
    // The editor opens with the cell's own sample, or with black when the cell has no colour view.
    presentColorEditorWithColor(sample ? sample->color() : gfx::Color::black());
    services::ImpactFeedbackGenerator(services::ImpactFeedbackStyle::Light).impactOccurred();
}

void OstrelViewController::colorSwipeUpOnCell(OstrelColorsCollectionViewCell& cell) {
    auto store = services_.store;
    // The last colour cannot be swiped away, so a palette with one entry stays as it is and no
    // sound is played.
    if (!store || store->colors().size() <= 1) return;
    OstrelButton::playSwipeSound();
    store->removeColorAtIndex(cell.indexPath().item());
    store->saveColorsToPlist();
}

void OstrelViewController::colorTapOnAdd() {
    OstrelButton::playSound();
    // Drops a cell left from an earlier long press, so that the coming answer is not tied to it.
    activeCell_.reset();
    auto store = services_.store;
    gfx::Color c = gfx::Color::black();
    if (store) {
        // The editor starts from the temporary colour if there is one, then from the palette
        // colour at the current index, and from black when that index is negative or past the end.
        if (store->temporaryColor()) c = *store->temporaryColor();
        else if (store->colorIndex() >= 0 && size_t(store->colorIndex()) < store->colors().size())
            c = store->colors()[size_t(store->colorIndex())];
    }
    presentColorEditorWithColor(c);
    // Must follow the call above, which resets the flag to false.
    addingColor_ = true;
}

void OstrelViewController::colorTapOnRemove() { OstrelButton::playSound(); }
