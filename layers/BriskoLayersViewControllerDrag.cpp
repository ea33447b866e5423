// Moving and merging layers by dragging a row. A long press lifts the row into the panel's
// view, where it follows the finger; the other rows make room to preview a move, or one row is
// outlined to preview a merge; near the panel's top and bottom edges the list scrolls by
// itself. Releasing commits what was last previewed (a merge after a confirmation) or puts
// everything back; the list is rebuilt from the wrapper after every drag.
//
// Target areas: for each row Q other than the lifted one L, first the half of Q nearer to L's
// place (merge into Q), then the whole of Q (move to Q's place), so that a point in the near
// half means merge and one in the far half means move. L's own place restores.
#include <algorithm>

#include "canvas/BriskoEngineWrapper.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/core/Localization.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/AlertController.h"

using Panel = BriskoLayersViewController;

namespace {

// A drag runs through shared state: the touch test picks selectedButton_, the start of the long
// press builds selectionAreas_ from the resting rows, and each movement looks up the area under
// the finger and runs its preview action. Releasing runs the finally function of the area last
// recorded in selectionAreaIndex_. The areas are measured once per drag, so rows shifted by a
// preview don't move the targets. A row's tag is its layer index and also its position in
// layerButtons_ and in the thumbnail list, which move and merge rely on when they reorder
// thumbnails.
constexpr double kEdgeZone = 100;
// Seconds between two steps of the automatic scrolling.
constexpr double kStep = 1.0 / 60;

// Points per step: speed 0 gives 200 / 60, about 3.3, and speed 1 gives 1000 / 60, about 16.7,
// that is 200 to 1000 points a second. A finger beyond the panel's edge gives a speed above 1 and
// scrolls faster still.
double scrollStep(double speed) { return (speed * 800 + 200) / 60; }

}  // namespace

std::optional<bool> Panel::gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) {
    // Cleared first, so that after a refused touch longPress finds no row and returns.
    selectedButton_.reset();
    auto view = recognizer.view();
    if (!view) return false;
    // The row under the finger (the hit view or the row it lies in).
    ui::ViewRef hit = view->hitTest_withEvent(touch.locationInView(view.get()), nullptr);
    for (; hit; hit = hit->superview()) {
        if (auto row = std::dynamic_pointer_cast<BriskoLayerButton>(hit)) {
            // The tag test shuts out the paper; the list test shuts out a row that isn't among the
            // panel's current ones. The first row met while climbing settles the answer either
            // way.
            if (row->tag() > 0 && std::find(layerButtons_.begin(), layerButtons_.end(), row) != layerButtons_.end()) {
                selectedButton_ = row;
                return true;
            }
            return false;
        }
        if (hit == view) break;
    }
    return false;
}

void Panel::buildSelectionAreas() {
    selectionAreas_.clear();
    const int64_t s = selectedButton_->tag();
    // The panel stores these closures itself, so they hold it weakly to avoid a cycle.
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    for (const auto& q : layerButtons_) {
        // The paper gets no area, so a finger over it leaves the last preview standing.
        if (q->isPaperLayer() || q->tag() == 0) continue;
        const gfx::Rect f = q->frame();
        if (q == selectedButton_) {
            selectionAreas_.push_back({f,
                                       [weak] {
                                           if (auto me = weak.lock()) me->restorePreview();
                                       },
                                       [weak] {
                                           if (auto me = weak.lock()) me->cancelSelection();
                                       },
                                       SelectionArea::Kind::Restore, q->tag()});
            continue;
        }
        const int64_t t = q->tag();
        // Higher layers lie higher in the list, so for s < t the target is above the lifted row
        // and its near half is the lower one. With s = 1 and layer 3 at 100 to 160, 130 to 160
        // means merge and 100 to 130 means move.
        const gfx::Rect half = s < t ? gfx::Rect{f.origin.x, f.origin.y + f.size.height / 2, f.size.width, f.size.height / 2}
                                     : gfx::Rect{f.origin.x, f.origin.y, f.size.width, f.size.height / 2};
        selectionAreas_.push_back({half,
                                   [weak, q] {
                                       if (auto me = weak.lock()) me->previewMerge(q);
                                   },
                                   [weak, q] {
                                       if (auto me = weak.lock()) me->mergeSelection(q);
                                   },
                                   SelectionArea::Kind::Merge, t});
        selectionAreas_.push_back({f,
                                   [weak, q] {
                                       if (auto me = weak.lock()) me->previewMove(q);
                                   },
                                   [weak, q] {
                                       if (auto me = weak.lock()) me->moveSelection(q);
                                   },
                                   SelectionArea::Kind::Move, t});
    }
}

void Panel::longPress(const core::Value& sender) {
    auto recognizer = sender.objectAs<ui::GestureRecognizer>();
    if (!recognizer || !selectedButton_) return;
    auto view = this->view();
    using S = ui::GestureRecognizerState;
    switch (recognizer->state()) {
        case S::Began: {
            selectionScrolling_ = 0;
            // With -1 the first area found counts as a change and runs its action; if none is ever
            // found, the release cancels.
            selectionAreaIndex_ = -1;
            // Must precede the lifting below: the areas use frames in the content view, and the
            // lifted row's frame will be in the panel view's coordinates.
            buildSelectionAreas();
            auto row = selectedButton_;
            // Converted while the row is still in the content view, since the conversion depends
            // on its place in the view tree.
            const gfx::Rect f = row->convertRect_toView(row->bounds(), view.get());
            row->removeFromSuperview();
            // From here the row is placed by setting its frame, not by constraints.
            row->setTranslatesAutoresizingMaskIntoConstraints(true);
            view->addSubview(row);
            row->setFrame(f);
            row->selected();
            const gfx::Point p = recognizer->locationInView(view.get());
            // Remembers where the row was gripped, so it doesn't jump to the finger: a touch at y
            // 210 on a row starting at 180 keeps it 30 points above the finger.
            selectionOffset_ = {p.x - f.origin.x, p.y - f.origin.y};
            dragTo(p, recognizer->locationInView(contentView_.get()));
            break;
        }
        case S::Ended:
            // The release ends the automatic scrolling with the drag.
            selectionScrolling_ = 0;
            if (selectionAreaIndex_ >= 0 && size_t(selectionAreaIndex_) < selectionAreas_.size()) {
                // Copied out before the call, because finally may reach finalizeSelection, which
                // clears selectionAreas_ and would destroy the function while it runs.
                auto finally = selectionAreas_[size_t(selectionAreaIndex_)].finally;
                if (finally) finally();
            } else {
                cancelSelection();
            }
            break;
        case S::Cancelled:
            selectionScrolling_ = 0;
            // An interrupted gesture puts everything back, even when a move or merge was being
            // previewed.
            cancelSelection();
            break;
        default:
            dragTo(recognizer->locationInView(view.get()), recognizer->locationInView(contentView_.get()));
            break;
    }
}

// The point in the panel places the row and drives the edge scrolling; the point in the content
// view, which takes the scroll offset into account, is matched against the areas.
void Panel::dragTo(gfx::Point inPanel, gfx::Point inContent) {
    auto row = selectedButton_;
    if (!row) return;
    gfx::Rect f = row->frame();
    f.origin = {inPanel.x - selectionOffset_.x, inPanel.y - selectionOffset_.y};
    row->setFrame(f);
    row->setAlpha(0.8);

    const double y = inPanel.y, H = view()->bounds().size.height;
    // The speed grows from 0 at the zone's border to 1 at the panel's edge: y = 25 gives 0.75. It
    // is updated at each movement, while the scrolling is started just on entering the zone; the
    // running steps pick up the new speed.
    if (y < kEdgeZone) {
        selectionScrollingSpeed_ = 1 - y / kEdgeZone;
        if (selectionScrolling_ != 1) {
            selectionScrolling_ = 1;
            scrollUp();
        }
    } else if (y > H - kEdgeZone) {
        selectionScrollingSpeed_ = 1 - (H - y) / kEdgeZone;
        if (selectionScrolling_ != 2) {
            selectionScrolling_ = 2;
            scrollDown();
        }
    } else {
        selectionScrolling_ = 0;
    }

    for (size_t i = 0; i < selectionAreas_.size(); ++i) {
        // The first match wins, which is why a merge half stands before its whole row in the list.
        if (!selectionAreas_[i].frame.contains(inContent)) continue;
        // The action runs when the area changes, so moving within one area doesn't restart its
        // animation. Outside all areas the previous index stays and decides the release.
        if (int64_t(i) != selectionAreaIndex_) {
            selectionAreaIndex_ = int64_t(i);
            if (selectionAreas_[i].action) selectionAreas_[i].action();
        }
        break;
    }
}

void Panel::scrollUp() {
    auto scroll = scrollView();
    // Each step schedules the next by method name. Leaving the zone or releasing changes
    // selectionScrolling_, and the step already scheduled then ends the chain here.
    if (!scroll || selectionScrolling_ != 1) return;
    gfx::Point o = scroll->contentOffset();
    if (o.y <= 0) return;
    o.y -= scrollStep(selectionScrollingSpeed_);
    scroll->setContentOffset(o);
    core::RunLoop::main().performAfter(self(), "scrollUp", core::Value(), kStep);
}

void Panel::scrollDown() {
    auto scroll = scrollView();
    if (!scroll || selectionScrolling_ != 2) return;
    gfx::Point o = scroll->contentOffset();
    // The limit is the content height less the visible height: 900 in 600 stops at 300. A list
    // that fits gives a limit of 0 or less and doesn't scroll.
    if (o.y >= contentHeight_ - scroll->bounds().size.height) return;
    o.y += scrollStep(selectionScrollingSpeed_);
    scroll->setContentOffset(o);
    core::RunLoop::main().performAfter(self(), "scrollDown", core::Value(), kStep);
}

void Panel::animateRowLayout() {
    auto content = contentView_;
    ui::View::animateWithDuration_animations(kAnimation, [content] { content->layoutIfNeeded(); });
}

void Panel::restorePreview() {
    for (const auto& q : layerButtons_) q->unmerged();
    // Previews change the live constraint and leave rc.constant alone, so the resting layout can
    // be restored from it at any time.
    for (auto& [k, rc] : layerConstraints_) rc.constraint->setConstant(rc.constant);
    animateRowLayout();
}

void Panel::previewMerge(const BriskoLayerButtonRef& target) {
    for (const auto& q : layerButtons_) {
        if (q == target) q->merged();
        else if (!q->isPaperLayer()) q->unmerged();
    }
    // A merge opens no gap, so shifts left by an earlier move preview are undone.
    for (auto& [k, rc] : layerConstraints_) rc.constraint->setConstant(rc.constant);
    animateRowLayout();
}

void Panel::previewMove(const BriskoLayerButtonRef& target) {
    for (const auto& q : layerButtons_) q->unmerged();
    const int64_t s = selectedButton_ ? selectedButton_->tag() : 0, t = target->tag();
    const double h = target->bounds().size.height;
    for (auto& [k, rc] : layerConstraints_) {
        double c = rc.constant;
        // Rows between the two places close the gap of the lifted row and open one at the target.
        // With a height of 60, s = 1 and t = 3 push rows 2 and 3 down by 60; s = 4 and t = 2 pull
        // rows 2 and 3 up by 60. Starting from the resting constant keeps successive previews from
        // adding up.
        if (s < t && s < k && k <= t) c += h;
        else if (s > t && t <= k && k < s) c -= h;
        rc.constraint->setConstant(c);
    }
    animateRowLayout();
}

void Panel::finalizeSelection() {
    if (auto row = selectedButton_) {
        row->setAlpha(1);
        row->unselected();
        // The lifted row hangs in the panel's view, outside the list's content, so it has to be
        // taken out separately.
        row->removeFromSuperview();
    }
    selectedButton_.reset();
    selectionAreas_.clear();
}

void Panel::cancelSelection() {
    // Reusing the thumbnails already on the rows saves requesting them all again.
    resetButtons(collectThumbnails());
    finalizeSelection();
}

void Panel::moveSelection(const BriskoLayerButtonRef& target) {
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    wrapper().dryIfNeededWithCompletion([weak, target] {
        auto me = weak.lock();
        // The drag may have been finalized by the time this completion runs, so the lifted row is
        // checked again.
        if (!me || !me->selectedButton_) return;
        auto row = me->selectedButton_;
        auto& w = me->wrapper();
        const int64_t s = row->tag(), t = target->tag();
        const int64_t current = w.currentLayerIndex();
        // Looked up before the move, while the wrapper's current index still matches the rows on
        // screen.
        BriskoLayerButtonRef was =
            current >= 0 && size_t(current) < me->layerButtons_.size() ? me->layerButtons_[size_t(current)] : nullptr;
        w.moveLayerFrom_toIndex(uint64_t(s), uint64_t(t));
        w.setCurrentLayerIndex(t);
        std::vector<gfx::ImageRef> thumbs = me->collectThumbnails();
        if (size_t(s) < thumbs.size() && size_t(t) < thumbs.size()) {
            // Gives the thumbnails the layers' new order: for [p, a, b, c] with s = 1 and t = 3,
            // erasing leaves [p, b, c] and inserting at 3 gives [p, b, c, a].
            gfx::ImageRef moved = thumbs[size_t(s)];
            thumbs.erase(thumbs.begin() + s);
            thumbs.insert(thumbs.begin() + t, moved);
        }
        row->unselected();
        auto parent = row->superview();
        gfx::Rect landing = target->convertRect_toView(target->bounds(), parent.get());
        // The preview has shifted the target by one row height, so the free place is where it
        // rested: a target resting at 100 and shown at 160 for s < t gives a landing at 100.
        landing.origin.y += s < t ? -landing.size.height : landing.size.height;
        ui::View::animateWithDuration_animations_completion(
            kAnimation,
            [row, was, landing] {
                row->setFrame(landing);
                if (was) was->setSelectedVisibility_withAnimation(false, false);
                row->setSelectedVisibility_withAnimation(true, false);
            },
            [weak, thumbs](bool) {
                auto me = weak.lock();
                if (!me) return;
                // The rebuild waits for the landing, and the lifted row is removed after it, so
                // the new row is already in place underneath.
                me->resetButtons(thumbs);
                me->finalizeSelection();
            });
    });
}

void Panel::mergeSelection(const BriskoLayerButtonRef& target) {
    std::weak_ptr<Panel> weak = std::static_pointer_cast<Panel>(self());
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        core::localizedString("Merge layers?"), "", ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(core::localizedString("Cancel"),
                                                                    ui::AlertActionStyle::Cancel, [weak](ui::AlertAction&) {
                                                                        // While the question is open the row stays lifted
                                                                        // and the merge preview stays visible; declining
                                                                        // puts both back.
                                                                        if (auto me = weak.lock()) me->cancelSelection();
                                                                    }));
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(
        core::localizedString("Merge"), ui::AlertActionStyle::Default, [weak, target](ui::AlertAction&) {
            auto me = weak.lock();
            if (!me) return;
            me->wrapper().dryIfNeededWithCompletion([weak, target] {
                auto me = weak.lock();
                if (!me || !me->selectedButton_) return;
                auto& w = me->wrapper();
                const int64_t s = me->selectedButton_->tag(), t = target->tag();
                w.mergeLayerAtIndex_withLayerAtIndex(uint64_t(s), uint64_t(t));
                // The merge takes layer s out of the list, so a target above it slides down by
                // one: s = 1 and t = 3 end at 2, while s = 3 and t = 1 stay at 1.
                const int64_t receiving = s < t ? t - 1 : t;
                w.setCurrentLayerIndex(receiving);
                std::vector<gfx::ImageRef> thumbs = me->collectThumbnails();
                if (size_t(s) < thumbs.size()) thumbs.erase(thumbs.begin() + s);
                // The old thumbnail lacks the merged content, so it is blanked here and requested
                // again once the rows have been rebuilt. This index is valid because the source's
                // entry has already been erased.
                if (size_t(receiving) < thumbs.size()) thumbs[size_t(receiving)] = nullptr;
                me->resetButtons(thumbs);
                me->loadInBackground({receiving});
                me->finalizeSelection();
            });
        }));
    presentViewController_animated_completion(alert, true, nullptr);
}
