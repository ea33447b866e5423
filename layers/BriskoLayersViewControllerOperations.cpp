// The layers panel's operations: the row buttons (visibility, compositing mode, alpha lock,
// settings) and the handlers of the layer options dialog. Every change goes through the engine
// wrapper, which redraws the canvas; the panel opens no undo group of its own.
#include <algorithm>

#include "canvas/BriskoEngineWrapper.h"
#include "engine/OstrelEngine.h"
#include "layers/BriskoLayerOptionsView.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/core/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

// Modes 1 and 5 share one picture, and a mode other than 1, 2 or 5 falls back to "Opaque", so an
// unexpected value still gives the button an image.
const char* blendImage(int64_t mode) {
    if (mode == 1 || mode == 5) return "Darken-1";
    if (mode == 2) return "Lighten";
    return "Opaque";
}

// A row may lack the button; then nothing is set, so the callers below pass row.hiddenButton() and
// the like unchecked.
void showImage(const ui::ButtonRef& b, const char* name) {
    if (b) b->setImage_forState(gfx::Image::named(name), ui::ControlStateNormal);
}

// The image shows the state the layer is in, not what a tap will do. Callers pass the flag read
// back from the wrapper after a change, so the row follows the engine rather than a copy of its
// own.
void showHidden(BriskoLayerButton& row, bool hidden) { showImage(row.hiddenButton(), hidden ? "Layer-OFF" : "eye_black"); }
void showLocked(BriskoLayerButton& row, bool locked) { showImage(row.alphaLockButton(), locked ? "Lock" : "Unlock"); }

// Falls back to the application's key window when the view is null or not in a window. The result
// can still be null, so callers test it before use.
std::shared_ptr<ui::Window> panelWindow(const ui::ViewRef& v) {
    if (auto w = v ? v->window() : nullptr) return w;
    return ui::Application::sharedApplication().keyWindow();
}

}  // namespace

using Panel = BriskoLayersViewController;

// Gathers the images now shown by the rows, in row order, for handing to resetButtons after layers
// are added or removed. A row without an image view yields a null entry instead of being skipped,
// because the position in the list is what ties a picture to its row. `except` leaves out the row
// about to be deleted; null leaves out none.
std::vector<gfx::ImageRef> Panel::collectThumbnails(const BriskoLayerButton* except) const {
    std::vector<gfx::ImageRef> out;
    for (const auto& row : layerButtons_)
        if (row.get() != except) out.push_back(row->imageView() ? row->imageView()->image() : nullptr);
    return out;
}

// ---- Rows ----------------------------------------------------------------------------------------

void Panel::configureLayerButton(const BriskoLayerButtonRef& row) {
    auto& w = wrapper();
    // The row's tag is its layer index in the engine and must be set before this call. The
    // handlers read the tag again at each tap instead of capturing this value.
    const uint64_t i = uint64_t(row->tag());
    row->setSelectedVisibility_withAnimation(int64_t(i) == w.currentLayerIndex(), false);
    showHidden(*row, w.isLayerHiddenAtIndex(i));
    showLocked(*row, w.isLayerAlphaLockedAtIndex(i));
    showImage(row->blendModeButton(), blendImage(w.layerBlendModeAtIndex(i)));
    // The handlers are stored in rows that the panel itself holds in layerButtons_, so a strong
    // pointer here would form a cycle and neither would be freed. Each handler locks the weak
    // pointer and does nothing once the panel is gone.
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    row->hiddenHandler = [weak](BriskoLayerButton& r) {
        auto me = weak.lock();
        if (!me) return;
        const uint64_t i = uint64_t(r.tag());
        // The handler only receives a reference, so a shared pointer keeps the row alive until the
        // completion has updated its button.
        auto keep = std::static_pointer_cast<BriskoLayerButton>(r.self());
        // The change is made in the completion, after the wrapper's dry step. The panel is locked
        // again there and the hidden flag is read at that point, so the toggle starts from the
        // state the layer has then, not from the one at the tap.
        me->wrapper().dryIfNeededWithCompletion([weak, keep, i] {
            auto me = weak.lock();
            if (!me) return;
            auto& w = me->wrapper();
            w.setLayerHidden_atIndex(!w.isLayerHiddenAtIndex(i), i);
            showHidden(*keep, w.isLayerHiddenAtIndex(i));
        });
    };
    row->blendModeHandler = [weak](BriskoLayerButton& r) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        const uint64_t i = uint64_t(r.tag());
        const int64_t mode = w.layerBlendModeAtIndex(i);
        // A tap steps through 0, 1, 2 and back to 0. Mode 5 counts as 1 and so goes to 2; a mode
        // outside these, such as 3, goes to 1.
        const int64_t next = mode == 1 || mode == 5 ? 2 : mode == 2 ? 0 : 1;
        w.setLayerBlendMode_atIndex(next, i);
        showImage(r.blendModeButton(), blendImage(next));
    };
    row->alphaLockHandler = [weak](BriskoLayerButton& r) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        const uint64_t i = uint64_t(r.tag());
        w.setLayerAlphaLocked_atIndex(!w.isLayerAlphaLockedAtIndex(i), i);
        showLocked(r, w.isLayerAlphaLockedAtIndex(i));
    };
    row->settingsHandler = [weak](BriskoLayerButton& r) {
        if (auto me = weak.lock()) me->openLayerOptionsView(std::static_pointer_cast<BriskoLayerButton>(r.self()));
    };
}

// The paper is layer 0, so the handlers use that constant instead of the row's tag. The row is
// drawn as not selected and offers no compositing mode.
void Panel::configurePaperButton(const BriskoLayerButtonRef& row) {
    auto& w = wrapper();
    row->setSelectedVisibility_withAnimation(false, false);
    showHidden(*row, w.isLayerHiddenAtIndex(0));
    if (row->blendModeButton()) row->blendModeButton()->setHidden(true);
    showLocked(*row, w.isLayerAlphaLockedAtIndex(0));
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    row->hiddenHandler = [weak](BriskoLayerButton& r) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        w.setLayerHidden_atIndex(!w.isLayerHiddenAtIndex(0), 0);
        showHidden(r, w.isLayerHiddenAtIndex(0));
    };
    row->alphaLockHandler = [weak](BriskoLayerButton& r) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        w.setLayerAlphaLocked_atIndex(!w.isLayerAlphaLockedAtIndex(0), 0);
        showLocked(r, w.isLayerAlphaLockedAtIndex(0));
    };
    // An empty function makes a tap on settings do nothing, so no options dialog opens for the
    // paper. The mode handler is cleared to match the button hidden above.
    row->settingsHandler = [](BriskoLayerButton&) {};
    row->blendModeHandler = nullptr;
}

// ---- The options dialog ------------------------------------------------------------------------------

namespace {

// The title names what a tap will do while the image shows the present state: a hidden layer gets
// "Show" beside "Layer-OFF". Keep the two opposed when changing either.
void showDialogHidden(BriskoLayerOptionsView& d, bool hidden) {
    if (d.hideButton) {
        d.hideButton->setTitle_forState(core::localizedString(hidden ? "Show" : "Hide"), ui::ControlStateNormal);
        d.hideButton->setImage_forState(gfx::Image::named(hidden ? "Layer-OFF" : "eye_black"), ui::ControlStateNormal);
    }
}

// As with the hide button, title and image point opposite ways: a locked layer reads "Unlock
// Alpha" beside the "Lock" image.
void showDialogLocked(BriskoLayerOptionsView& d, bool locked) {
    if (!d.alphaLockButton) return;
    d.alphaLockButton->setTitle_forState(core::localizedString(locked ? "Unlock Alpha" : "Lock Alpha"),
                                         ui::ControlStateNormal);
    d.alphaLockButton->setImage_forState(gfx::Image::named(locked ? "Lock" : "Unlock"), ui::ControlStateNormal);
}

}  // namespace

// Fills the dialog from the engine's state of one layer and then installs its handlers. The
// dialog's tag must already hold the layer index, since both the first values and the handlers are
// looked up by it. Handlers that change something the row also shows update row and dialog
// together, because neither observes the engine.
void Panel::configureLayerOptionsView(const std::shared_ptr<BriskoLayerOptionsView>& dialog) {
    auto& w = wrapper();
    const uint64_t i = uint64_t(dialog->tag());
    localizeViewTree(*dialog);
    showDialogHidden(*dialog, w.isLayerHiddenAtIndex(i));
    showDialogLocked(*dialog, w.isLayerAlphaLockedAtIndex(i));
    const int64_t mode = w.layerBlendModeAtIndex(i);
    // Mode 5 is presented as mode 1, as in blendImage. Any mode other than 1, 2 or 5 activates no
    // constraint here and leaves the dialog's layout as it was built.
    if (mode == 1 || mode == 5) dialog->activateModeConstraint(1);
    else if (mode == 2) dialog->activateModeConstraint(2);
    // Laying out at once, outside an animation block, puts the mode marker in place before the
    // dialog is used; the mode handlers below do the same inside an animation.
    dialog->layoutIfNeeded();
    // The slider holds a hundredth of the wrapper's opacity; the opacity handlers multiply by 100
    // on the way back, so a slider at 0.5 is sent as 50.
    if (dialog->opacitySlider) dialog->opacitySlider->setValue(float(w.layerOpacityAtIndex(i) / 100));

    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    // Finds the row that belongs to the dialog, using the tag as a position in layerButtons_,
    // which therefore has to stay in layer order. A vanished panel or a tag outside the list gives
    // null, and each caller has to cope with that. The lookup is done at the time of use because
    // resetButtons may have changed the list.
    auto rowOf = [weak](BriskoLayerOptionsView& d) -> BriskoLayerButtonRef {
        auto me = weak.lock();
        const long t = d.tag();
        if (!me || t < 0 || size_t(t) >= me->layerButtons_.size()) return nullptr;
        return me->layerButtons_[size_t(t)];
    };

    dialog->closeHandler = [weak](BriskoLayerOptionsView& d) {
        if (auto me = weak.lock()) me->closeOptionsDialog(d);
    };
    // Builds one handler per mode, with the mode captured by value. The lambda has to copy weak
    // and rowOf, since it outlives this method.
    auto modeHandler = [weak, rowOf](int64_t chosen) {
        return [weak, rowOf, chosen](BriskoLayerOptionsView& d) {
            auto me = weak.lock();
            if (!me) return;
            auto& w = me->wrapper();
            const uint64_t i = uint64_t(d.tag());
            // Choosing the mode already in force makes no engine call and no animation. The raw
            // number is compared, so with mode 5 a tap on multiply still goes on and writes 1.
            if (w.layerBlendModeAtIndex(i) == chosen) return;
            w.setLayerBlendMode_atIndex(chosen, i);
            if (auto row = rowOf(d)) showImage(row->blendModeButton(), blendImage(chosen));
            auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
            // The layout pass has to run inside the block, or the new constraint would be applied
            // later and jump instead of sliding. The shared pointer holds the dialog for the
            // length of the animation.
            ui::View::animateWithDuration_animations(kAnimation, [keep, chosen] {
                keep->activateModeConstraint(int(chosen));
                keep->layoutIfNeeded();
            });
        };
    };
    dialog->normalHandler = modeHandler(0);
    dialog->multiplyHandler = modeHandler(1);
    dialog->screenHandler = modeHandler(2);

    // The opacity drag: one undoable step at its start and one at its release, the engine only
    // in between; the whole panel fades so the canvas shows.
    auto opacity = [weak](bool notify) {
        return [weak, notify](BriskoLayerOptionsView& d) {
            auto me = weak.lock();
            if (!me || !d.opacitySlider) return;
            me->wrapper().setLayerOpacity_atIndex_notify(double(d.opacitySlider->value()) * 100, uint64_t(d.tag()), notify);
        };
    };
    dialog->opacityHandler = opacity(false);
    dialog->startOpacityHandler = [weak, opacity](BriskoLayerOptionsView& d) {
        // opacity(true) builds the handler and the second pair of parentheses runs it. The value
        // is sent before the fade, so the drag's opening step is recorded even though the panel
        // then disappears.
        opacity(true)(d);
        auto me = weak.lock();
        if (!me) return;
        auto view = me->view();
        ui::View::animateWithDuration_animations(0.1, [view] { view->setAlpha(0); });
    };
    // Counterpart of startOpacityHandler: it sends the final value with notify set and brings the
    // panel back from alpha 0. The two belong together; a drag that ended without this call would
    // leave the panel invisible.
    dialog->notifyOpacityHandler = [weak, opacity](BriskoLayerOptionsView& d) {
        opacity(true)(d);
        auto me = weak.lock();
        if (!me) return;
        auto view = me->view();
        ui::View::animateWithDuration_animations(0.1, [view] { view->setAlpha(1); });
    };

    dialog->hideHandler = [weak, rowOf](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
        // Follows the row's own hide button, with the toggle inside the completion, but refreshes
        // both the row and the dialog. The dialog is held by `keep`, because the reference d must
        // not be used after the handler has returned.
        me->wrapper().dryIfNeededWithCompletion([weak, rowOf, keep] {
            auto me = weak.lock();
            if (!me) return;
            auto& w = me->wrapper();
            const uint64_t i = uint64_t(keep->tag());
            w.setLayerHidden_atIndex(!w.isLayerHiddenAtIndex(i), i);
            if (auto row = rowOf(*keep)) showHidden(*row, w.isLayerHiddenAtIndex(i));
            showDialogHidden(*keep, w.isLayerHiddenAtIndex(i));
        });
    };
    dialog->alphaLockHandler = [weak, rowOf](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        const uint64_t i = uint64_t(d.tag());
        w.setLayerAlphaLocked_atIndex(!w.isLayerAlphaLockedAtIndex(i), i);
        if (auto row = rowOf(d)) showLocked(*row, w.isLayerAlphaLockedAtIndex(i));
        showDialogLocked(d, w.isLayerAlphaLockedAtIndex(i));
    };

    // Asks first, then works in a fixed order: fade the row, close the gap, run the wrapper's dry
    // step, and only then delete the layer and rebuild the rows. Until that last step the engine's
    // indexes still match the row tags, which the gap animation relies on.
    dialog->deleteHandler = [weak, rowOf](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        const int64_t i = d.tag();
        // Row and index are taken now because the dialog is closed at the end of this handler,
        // before the user answers the alert; the actions never touch d.
        auto row = rowOf(d);
        auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
            core::localizedString("Delete layer?"), "", ui::AlertControllerStyle::Alert);
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
            core::localizedString("Delete"), ui::AlertActionStyle::Default, [weak, row, i](ui::AlertAction&) {
                auto me = weak.lock();
                // Without a row there is nothing to animate, and the layer is left in place.
                if (!me || !row) return;
                auto window = panelWindow(me->viewIfLoaded());
                // Touches are blocked for the whole window while the rows move, so no other row
                // action can start between the fade and the deletion. Every path from here has to
                // switch them on again, which is why the window is captured on its own and does
                // not depend on the panel being alive.
                if (window) window->setUserInteractionEnabled(false);
                ui::View::animateWithDuration_animations_completion(
                    kAnimation, [row] { row->setAlpha(0); },
                    [weak, row, i, window](bool) {
                        auto me = weak.lock();
                        if (!me) {
                            if (window) window->setUserInteractionEnabled(true);
                            return;
                        }
                        // Rows of the layers below close the gap; rows above stay.
                        ui::View::animateWithDuration_animations_completion(
                            kAnimation,
                            [weak, row, i] {
                                auto me = weak.lock();
                                if (!me) return;
                                // A lower tag stands further down the list, so those rows move up
                                // by their own height. Deleting layer 2 of 0 to 3 moves rows 1 and
                                // 0 and leaves row 3. The frames are provisional, since
                                // resetButtons runs afterwards.
                                for (const auto& other : me->layerButtons_)
                                    if (other != row && other->tag() < i) {
                                        gfx::Rect f = other->frame();
                                        f.origin.y -= f.size.height;
                                        other->setFrame(f);
                                    }
                            },
                            [weak, row, i, window](bool) {
                                // Done before the panel is checked, so the window takes touches
                                // again even if the panel has gone meanwhile.
                                if (window) window->setUserInteractionEnabled(true);
                                auto me = weak.lock();
                                if (!me) return;
                                me->wrapper().dryIfNeededWithCompletion([weak, row, i] {
                                    auto me = weak.lock();
                                    if (!me) return;
                                    // The pictures must be collected while the old rows still
                                    // exist and without the deleted one, so that the list matches
                                    // the layers left after deleteLayerAtIndex. Reusing them
                                    // spares a new read-back of each layer.
                                    auto thumbs = me->collectThumbnails(row.get());
                                    me->wrapper().deleteLayerAtIndex(uint64_t(i));
                                    me->resetButtons(thumbs);
                                });
                            });
                    });
            }));
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("Cancel"),
                                                                        ui::AlertActionStyle::Cancel, nullptr));
        me->presentViewController_animated_completion(alert, true, nullptr);
        d.close(core::Value());
    };

    dialog->transformHandler = [weak](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        if (w.currentLayerIndex() >= 0 && w.isLayerHiddenAtIndex(uint64_t(w.currentLayerIndex()))) {
            me->invalidAction();
            return;
        }
        // The dialog is closed inside the completion, so it has to be kept alive until then.
        auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
        w.dryIfNeededWithCompletion([weak, keep] {
            auto me = weak.lock();
            if (!me) return;
            const int64_t i = keep->tag();
            auto& host = BriskoLayersHost::current();
            // Set before anything else: while this is not 0, answerThumbnail drops late thumbnail
            // answers, which would otherwise touch rows of a panel that is closing.
            me->transformLayerIndex_ = i;
            // transformCurrentLayer takes no index, so the dialog's layer has to be made current
            // before it is called.
            me->wrapper().setCurrentLayerIndex(i);
            host.displayCanvasNow();
            // The local shared pointer `me` keeps the panel valid through its own closing. The
            // canvas frame is reset after that and before the transform starts.
            me->close(core::Value());
            host.resetCanvasFrame();
            host.transformCurrentLayer();
            keep->close(core::Value());
        });
    };

    dialog->duplicateHandler = [weak](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        const int64_t i = d.tag();
        me->upadteScrollSize(true);
        const size_t n = me->layerButtons_.size();
        // Taken before the engine call, while rows and layers still correspond one to one.
        std::vector<gfx::ImageRef> rows = me->collectThumbnails();
        me->wrapper().duplicateLayerAtIndex(uint64_t(i));
        std::vector<gfx::ImageRef> thumbs;
        // Builds n + 1 pictures with the one at i doubled, the copy sitting just above its source.
        // With three rows A, B, C and i = 1, the loop gives A, B, B and the line after it adds C.
        // With i = 2 it gives A, B, C and then C again. The final push is skipped for an empty
        // list, where n - 1 would wrap around.
        for (size_t j = 0; j < n; ++j) thumbs.push_back(rows[j - (int64_t(j) > i ? 1 : 0)]);
        if (n) thumbs.push_back(rows[n - 1]);
        me->resetButtons(thumbs);
        d.close(core::Value());
    };

    // The flip's direction follows the row's proportions and the device: on a tablet "flip"
    // mirrors left to right (rows are wider than high), on a phone the two are exchanged.
    auto flip = [weak, rowOf](bool upDown) {
        return [weak, rowOf, upDown](BriskoLayerOptionsView& d) {
            auto me = weak.lock();
            if (!me) return;
            auto row = rowOf(d);
            // When the row cannot be found, the panel's standard row size stands in, so the
            // direction is still decided.
            const gfx::Size s = row ? row->bounds().size : gfx::Size(kWidth, kRowHeight);
            const bool pad = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
            // For a row of 200 x 80 on a tablet, flip passes 1 to flipLayer and the up-down
            // variant 0; on a phone the same row gives 0 and 1. A square row satisfies both
            // comparisons, so there the devices agree.
            bool horizontal = pad ? s.width >= s.height : s.width <= s.height;
            if (upDown) horizontal = !horizontal;
            me->engine().flipLayer(int(d.tag()), horizontal ? 1 : 0);
            BriskoLayersHost::current().setCanvasNeedsDisplay();
            if (row && row->imageView() && row->imageView()->image()) me->flipImage(row);
            d.close(core::Value());
        };
    };
    dialog->flipHandler = flip(false);
    dialog->flipUpDownHandler = flip(true);

    // Unlike the delete handler, this one leaves the dialog open under the alert; both actions
    // close it, and they hold it through `keep` for that purpose.
    dialog->renameHandler = [weak, rowOf](BriskoLayerOptionsView& d) {
        auto me = weak.lock();
        if (!me) return;
        auto keep = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
        const int64_t i = d.tag();
        auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
            core::localizedString("Rename"), core::localizedString("Enter layer new name"), ui::AlertControllerStyle::Alert);
        const std::string current = me->wrapper().getNameForLayerAtIndex(i);
        // The present name is shown as a placeholder, not as text, so the field starts out empty.
        alert->addTextFieldWithConfigurationHandler([current](ui::TextField& f) { f.setPlaceholder(current); });
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
            core::localizedString("Cancel"), ui::AlertActionStyle::Default,
            [keep](ui::AlertAction&) { keep->close(core::Value()); }));
        // The alert owns its actions and an action owns its handler, so a strong pointer to the
        // alert inside the handler would keep all three alive for good.
        std::weak_ptr<ui::AlertController> weakAlert = alert;
        alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
            core::localizedString("Rename"), ui::AlertActionStyle::Default,
            [weak, rowOf, keep, weakAlert, i](ui::AlertAction&) {
                auto me = weak.lock();
                auto a = weakAlert.lock();
                // If the panel or the alert is gone, or the alert has no field, the rename is
                // skipped but the dialog is still closed below.
                if (me && a && !a->textFields().empty()) {
                    auto& w = me->wrapper();
                    w.setLayerName_atIndex(core::Value(a->textFields().front()->text()), i);
                    // The label is filled from the wrapper after the change, so it shows the name
                    // the engine side now reports rather than the typed text.
                    if (auto row = rowOf(*keep))
                        if (row->LayerName()) row->LayerName()->setText(w.getNameForLayerAtIndex(row->tag()));
                }
                keep->close(core::Value());
            }));
        me->presentViewController_animated_completion(alert, true, nullptr);
    };
}
