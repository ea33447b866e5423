// The new-drawing page turn: a blank page slides over the canvas from the bottom edge of the
// screen as the device is held, the drawing is saved, and the canvas starts empty.
#include <cmath>

#include "documents/OstrelFileManager.h"
#include "editor/OstrelViewController.h"
#include "platform/ui/ImageView.h"
#include "uikit/OstrelOrientationManager.h"

namespace {

constexpr double kShadowThickness = 24;

// The page turn under way (one at a time for the whole process).
struct PageTurn {
    int orientation = 1;
    bool vertical = true;
    int direction = 1;
    gfx::Point canvasCentre;
    ui::ViewRef page;
    std::shared_ptr<ui::ImageView> shadow;
};

PageTurn& pageTurn() {
    static PageTurn turn;
    return turn;
}

}  // namespace

void OstrelViewController::loadNewDrawing() {
    auto canvasView = canvas();
    auto container = containerView();
    auto root = viewIfLoaded();
    auto files = services().fileManager;
    if (!canvasView || !container || !root || !files) return;

    // 1. Which way the page comes: from the bottom edge of the screen as the user holds it.
    PageTurn& turn = pageTurn();
    int o = OstrelOrientationManager::sharedManager()->currentOrientation();
    if (o < 1 || o > 4) o = 1;
    turn.orientation = o;
    turn.vertical = o == 1 || o == 2;
    turn.direction = (o == 1 || o == 4) ? 1 : -1;

    // 2. A blank page one page length away from the canvas, above it.
    const gfx::Rect bounds = canvasView->bounds();
    turn.canvasCentre = canvasView->center();
    gfx::Point start = turn.canvasCentre;
    if (turn.vertical) start.y += turn.direction * bounds.size.height;
    else start.x += turn.direction * bounds.size.width;
    auto page = ui::View::withFrame(bounds);
    page->setBackgroundColor(gfx::Color::white());
    page->setCenter(start);
    container->insertSubview_aboveSubview(page, canvasView.get());
    turn.page = page;

    // 3. The shadow along the page's leading edge, shown while the page slides in.
    const gfx::Size size = bounds.size;
    const double length = turn.vertical ? size.width : size.height;
    auto shadow = ui::ImageView::withImage(gfx::Image::named("info-panel.shadow.png"));
    shadow->setBounds({{0, 0}, {kShadowThickness, length}});
    double angle = 0;
    gfx::Point origin{0, 0};
    switch (o) {
        case 1: angle = M_PI / 2; break;
        case 2: angle = -M_PI / 2, origin = {0, size.height - kShadowThickness}; break;
        case 3: angle = M_PI, origin = {size.width - kShadowThickness, 0}; break;
        default: break;
    }
    shadow->setTransform(gfx::AffineTransform::rotation(angle));
    // The strip's box after the turn has its top left corner at the origin.
    const gfx::Size box = turn.vertical ? gfx::Size{length, kShadowThickness} : gfx::Size{kShadowThickness, length};
    shadow->setCenter({origin.x + box.width / 2, origin.y + box.height / 2});
    shadow->setAlpha(0);
    page->addSubview(shadow);
    turn.shadow = shadow;
    // In, then out: one fade after the other (started together they cancel and it never shows).
    ui::View::animateWithDuration_animations_completion(0.25, [shadow] { shadow->setAlpha(1); }, [shadow](bool) {
        ui::View::animateWithDuration_animations(0.25, [shadow] { shadow->setAlpha(0); });
    });

    // 4. No touches until the new drawing is there; the canvas in its own place, unzoomed.
    root->setUserInteractionEnabled(false);
    canvasView->setBriskoFrame_animated(canvasView->defaultFrame(), false);

    // 5. The page covers the canvas, then the save starts under the "saving" card.
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    const gfx::Point target = turn.canvasCentre;
    ui::View::animateWithDuration_animations_completion(0.3, [page, target] { page->setCenter(target); }, [weak, files](bool) {
        auto self = weak.lock();
        if (!self) return;
        if (auto c = self->canvas()) c->setCenter(pageTurn().canvasCentre);
        self->showWaitIndicatorWithCompletion([weak, files] {
            // 6. Saved and started anew: an empty canvas without undo history.
            files->saveCurrentAndStartNew_saveToPhotoAlbum_withCompletion(
                true, true, [weak](const std::filesystem::path&, const std::optional<services::DocumentError>&) {
                    auto self = weak.lock();
                    if (!self) return;
                    self->engine().eraseLayer(0, 0);
                    self->engine().eraseLayer(1, 0);
                    self->engine().clearUndoStack();
                    if (auto c = self->canvas()) {
                        c->setNeedsDisplay();
                        c->displayIfNeeded();
                    }
                    PageTurn& turn = pageTurn();
                    if (turn.page) turn.page->removeFromSuperview();
                    turn.page.reset();
                    turn.shadow.reset();
                    self->setCurrentImageIndex(-1);
                    self->hideWaitIndicatorWithCompletion(nullptr);
                });
        });
    });
}
