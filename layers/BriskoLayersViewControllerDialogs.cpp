// The layers panel's two dialogs: the layer options dialog (opened by the current row's
// settings button) and the paper chooser (opened by the paper row). On a tablet each sits left
// of the panel, level with its row, with the panel's pointer between box and row; elsewhere it
// covers the panel, centred over a dimming.
#include <cmath>

#include "canvas/BriskoEngineWrapper.h"
#include "engine/OstrelEngine.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayerPaperView.h"
#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayersViewController.h"
#include "layers/LayersLayouts.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Device.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

using ui::LayoutConstraint;

// Both dialogs are plain subviews of the panel's own view, not presented controllers. Opening one
// adds and constrains it, lays it out, fades it in and records it in its current-dialog field;
// while that field is set, a further request to open that dialog is ignored. The field is cleared
// when the closing fade completes, so a reopening during the fade is ignored too. The two dialogs
// share one pointer view and one list of pointer constraints, which the closing completion hides
// and empties again. Handlers and completions hold the panel weakly and give up when it has gone.
bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// Sets the priority while the constraint is still inactive and hands the same constraint back, so
// it can be written inside an activation list.
ui::LayoutConstraintRef withPriority(ui::LayoutConstraintRef c, ui::LayoutPriority p) {
    c->setPriority(p);
    return c;
}

}  // namespace

using Panel = BriskoLayersViewController;

// The tablet placement: the box 338 points left of the panel's trailing edge, level with the
// row as far as the panel's height allows, the pointer between them. The box keeps 10 points
// above the panel's bottom edge.
void Panel::addDialogConstraints(const ui::ViewRef& dialog, const ui::ViewRef& box, const BriskoLayerButtonRef& row) {
    // Falling priorities decide what gives way: the margins (999) beat keeping the pointer within
    // the box (998), which beats centring the box on the pointer (997). With a dialog 600 high, a
    // box 400 high and the row's centre at 500, centring would need 300 to 700; the bottom margin
    // stops the box at 590, so it spans 190 to 590 and the pointer at 500 still touches it.
    auto view = this->view();
    layersui::pin(dialog, view);
    pointerSettings_->setHidden(false);
    // These constraints all involve the dialog or its box, so they need no record: they go when
    // the dialog leaves the view tree. The 338 leaves 18 points beside the 320-point panel for the
    // pointer.
    LayoutConstraint::activateConstraints({
        withPriority(box->topAnchor().constraintGreaterThanOrEqualToAnchor_constant(dialog->topAnchor(), 40), 999),
        withPriority(box->bottomAnchor().constraintLessThanOrEqualToAnchor_constant(dialog->bottomAnchor(), -10), 999),
        box->trailingAnchor().constraintEqualToAnchor_constant(dialog->trailingAnchor(), -338),
    });
    // The pointer outlives the dialog and is tied here to one particular row, so these are kept
    // for removeAddedConstraints. Left active, the tie to this row would compete with that of the
    // next row a dialog is opened for.
    addedConstraint_ = {
        pointerSettings_->centerYAnchor().constraintEqualToAnchor(row->centerYAnchor()),
        withPriority(box->topAnchor().constraintLessThanOrEqualToAnchor(pointerSettings_->topAnchor()), 998),
        withPriority(box->bottomAnchor().constraintGreaterThanOrEqualToAnchor(pointerSettings_->bottomAnchor()), 998),
        withPriority(pointerSettings_->centerYAnchor().constraintEqualToAnchor(box->centerYAnchor()), 997),
    };
    LayoutConstraint::activateConstraints(addedConstraint_);
    // The dialog was added to the view after the pointer and would otherwise cover it.
    view->bringSubviewToFront(pointerSettings_.get());
}

// Outside the tablet placement the list is empty and this does nothing, so both closing paths call
// it without asking which placement was used.
void Panel::removeAddedConstraints() {
    LayoutConstraint::deactivateConstraints(addedConstraint_);
    addedConstraint_.clear();
}

// ---- The layer options dialog ------------------------------------------------------------------------

void Panel::openLayerOptionsView(const BriskoLayerButtonRef& row) {
    if (currentLayerOptionsView_ || !row) return;
    auto dialog = BriskoLayerOptionsView::layerOptionsView();
    if (!dialog) return;
    // The row's tag is its layer index, and the dialog carries it on as its own tag.
    dialog->setTag(row->tag());
    auto view = this->view();
    view->addSubview(dialog);
    // Without this the view's autoresizing mask would become constraints of its own and conflict
    // with those added below.
    dialog->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto box = dialog->dialogView;
    if (isPad()) {
        addDialogConstraints(dialog, box, row);
    } else {
        // Chosen before the layout pass below so that the box is measured in its final form: a
        // panel 539 points high gets the reduced layout, one of 540 the full one.
        dialog->changeReduceMode(usesReducedLayout(view->frame().size.height));
        LayoutConstraint::activateConstraints({
            dialog->widthAnchor().constraintEqualToAnchor(view->widthAnchor()),
            dialog->heightAnchor().constraintEqualToAnchor(view->heightAnchor()),
            dialog->centerYAnchor().constraintEqualToAnchor(view->centerYAnchor()),
            dialog->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
            dialog->centerYAnchor().constraintEqualToAnchor(box->centerYAnchor()),
            dialog->centerXAnchor().constraintEqualToAnchor(box->centerXAnchor()),
        });
        dialog->setBackgroundColor(gfx::namedColor("layers.dialog.dimming"));
    }
    // Settles the positions before the fade starts, so that the dialog appears in place and alpha
    // is all that animates.
    view->layoutIfNeeded();
    configureLayerOptionsView(dialog);
    dialog->setAlpha(0);
    ui::View::animateWithDuration_animations(kAnimation, [dialog] { dialog->setAlpha(1); });
    layersui::styleBox(*box, 20);
    currentLayerOptionsView_ = dialog;
}

void Panel::closeOptionsDialog(BriskoLayerOptionsView& d) {
    // The strong reference keeps the dialog alive until the fade has ended, whatever happens to
    // the panel's own reference meanwhile.
    auto dialog = std::static_pointer_cast<BriskoLayerOptionsView>(d.self());
    auto pointer = pointerSettings_;
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    ui::View::animateWithDuration_animations_completion(
        kAnimation,
        [dialog, pointer] {
            dialog->setAlpha(0);
            if (pointer) pointer->setAlpha(0);
        },
        [weak, dialog, pointer](bool) {
            if (pointer) {
                pointer->setHidden(true);
                // The next opening unhides the pointer but doesn't touch its alpha, so the faded
                // value must be put back here or the pointer would stay invisible.
                pointer->setAlpha(1);
            }
            dialog->removeFromSuperview();
            auto me = weak.lock();
            if (!me) return;
            // The field is cleared only if it still names this dialog, so a late completion can't
            // drop the record of another one.
            if (me->currentLayerOptionsView_ == dialog) me->currentLayerOptionsView_.reset();
            me->removeAddedConstraints();
        });
}

// ---- The paper chooser -------------------------------------------------------------------------------

void Panel::callLayerPaperView(const BriskoLayerButtonRef& row) {
    if (currentLayerPaperView_ || !row) return;
    auto chooser = BriskoLayerPaperView::layerPaperView();
    if (!chooser) return;
    // The paper is layer 0.
    chooser->setTag(0);
    auto view = this->view();
    view->addSubview(chooser);
    chooser->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto box = chooser->dialogView;
    if (isPad()) {
        addDialogConstraints(chooser, box, row);
    } else {
        const double rotation = BriskoLayersHost::current().currentRotation();
        // For a quarter turn either way the chooser is rotated by a transform, which leaves its
        // layout size alone, so width and height are swapped in the constraints. In a panel 320 by
        // 568 it is laid out 568 by 320 and, once turned, covers the panel exactly. The tolerance
        // absorbs rounding in the angle; other rotations get no transform.
        if (std::fabs(std::fabs(rotation) - M_PI_2) < 1e-9) {
            chooser->setTransform(gfx::AffineTransform::rotation(rotation));
            LayoutConstraint::activateConstraints({
                chooser->widthAnchor().constraintEqualToAnchor(view->heightAnchor()),
                chooser->heightAnchor().constraintEqualToAnchor(view->widthAnchor()),
            });
        } else {
            LayoutConstraint::activateConstraints({
                chooser->widthAnchor().constraintEqualToAnchor(view->widthAnchor()),
                chooser->heightAnchor().constraintEqualToAnchor(view->heightAnchor()),
            });
        }
        LayoutConstraint::activateConstraints({
            chooser->centerYAnchor().constraintEqualToAnchor(view->centerYAnchor()),
            chooser->centerXAnchor().constraintEqualToAnchor(view->centerXAnchor()),
            box->centerYAnchor().constraintEqualToAnchor(chooser->centerYAnchor()),
            box->centerXAnchor().constraintEqualToAnchor(chooser->centerXAnchor()),
        });
        chooser->setBackgroundColor(gfx::namedColor("layers.dialog.dimming"));
    }
    view->layoutIfNeeded();
    chooser->setAlpha(0);
    ui::View::animateWithDuration_animations(kAnimation, [chooser] { chooser->setAlpha(1); });
    chooser->layer()->setCornerRadius(10);
    chooser->setClipsToBounds(true);
    layersui::styleBox(*box, 10);
    currentLayerPaperView_ = chooser;
    configureLayerPaperView(chooser);
}

void Panel::configureLayerPaperView(const std::shared_ptr<BriskoLayerPaperView>& chooser) {
    localizeViewTree(*chooser);
    auto& w = wrapper();
    // An empty pattern name from the wrapper is shown as the "Plain" choice.
    if (!w.PaperPatternName().empty()) chooser->activateConstraint(chooser->getConstraintFor(w.PaperPatternName()));
    else chooser->activateConstraint(chooser->getConstraintFor("Plain"));

    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    // The chooser arrives as a parameter instead of being captured: it owns this handler, and a
    // strong capture would form a cycle that keeps it alive.
    chooser->closeHandler = [weak](BriskoLayerPaperView& c) {
        auto me = weak.lock();
        if (!me) return;
        auto keep = std::static_pointer_cast<BriskoLayerPaperView>(c.self());
        auto pointer = me->pointerSettings_;
        ui::View::animateWithDuration_animations_completion(
            kAnimation,
            [keep, pointer] {
                keep->setAlpha(0);
                if (pointer) pointer->setAlpha(0);
            },
            [weak, keep, pointer](bool) {
                if (pointer) {
                    pointer->setHidden(true);
                    pointer->setAlpha(1);
                }
                keep->removeFromSuperview();
                // Locked anew because the panel may have been destroyed during the fade.
                auto me = weak.lock();
                if (!me) return;
                if (me->currentLayerPaperView_ == keep) me->currentLayerPaperView_.reset();
                me->removeAddedConstraints();
            });
    };
    chooser->changePaperHandler = [weak](BriskoLayerPaperView& c, const std::string& name,
                                         const ui::LayoutConstraintRef& position) {
        auto me = weak.lock();
        if (!me) return;
        auto& w = me->wrapper();
        // Choosing the paper already in use does no work. While the wrapper's name is empty the
        // comparison is skipped, so choosing "Plain" then still goes through.
        if (!w.PaperPatternName().empty() && name == w.PaperPatternName()) return;
        // The change must come before the two calls below, so that the thumbnail request for layer
        // 0 and the canvas redraw are made with the new paper.
        w.changePaperTo(name);
        me->loadInBackground({0});
        BriskoLayersHost::current().displayCanvasNow();
        auto keep = std::static_pointer_cast<BriskoLayerPaperView>(c.self());
        // A constraint change shows at the next layout pass; forcing that pass inside the block is
        // what makes the marker glide to the chosen paper.
        ui::View::animateWithDuration_animations(kAnimation, [keep, position] {
            keep->activateConstraint(position);
            keep->layoutIfNeeded();
        });
    };
    // The slider is filled before opacityHandler is assigned, so this starting value can't be sent
    // back to the wrapper as if the user had chosen it.
    if (chooser->PaperOpacitySlider) chooser->PaperOpacitySlider->setValue(float(w.PaperPatternOpacity()));
    chooser->opacityHandler = [weak](BriskoLayerPaperView& c) {
        auto me = weak.lock();
        if (me && c.PaperOpacitySlider) me->wrapper().setPaperPatternOpacity(double(c.PaperOpacitySlider->value()));
    };
}
