/*
 * Draws palette colours as cells and turns taps, long presses and upward pans on them into
 * delegate calls. The data source answers the collection view from colors_, while the check comes
 * from the store's colorIndex at the moment a cell is configured. A palette edit arrives as a
 * notification, which refreshes the copy and reloads the view. A tap moves the check between
 * visible cells at once and then tells the delegate; a long press tells the delegate first and
 * then takes the same selection path. Nothing here writes to the store, so making a choice last is
 * left to the delegate.
 */
#include "colors/OstrelColorsSelector.h"

#include <algorithm>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "uikit/DecorationViews.h"
#include "uikit/ImageUtilities.h"

namespace {
// Ring for colours close to white, where a white ring would not stand out from the fill; 230/255
// is a grey of about 0.9.
const gfx::Color kNearWhiteRing = gfx::Color::white(230.0 / 255.0);
}  // namespace

// ---- Sample ---------------------------------------------------------------------------------

void OstrelColorSampleView::postInit() {
    ui::View::postInit();
    setBackgroundColor(gfx::Color::clear());
    setOpaque(false);
}

void OstrelColorSampleView::setColor(const gfx::Color& c) {
    color_ = c;
    setNeedsDisplay();
}

void OstrelColorSampleView::setMode(int m) {
    mode_ = m;
    setNeedsDisplay();
}

// Redraws because Add mode picks its picture by this flag; the other modes look the same pressed
// or not.
void OstrelColorSampleView::setPressed(bool p) {
    pressed_ = p;
    setNeedsDisplay();
}

// The sample notes the press and passes the touch on to the cell (the grid selects it).
void OstrelColorSampleView::touchesBegan_withEvent(const ui::TouchSet& t, ui::Event* e) {
    setPressed(true);
    ui::View::touchesBegan_withEvent(t, e);
}

void OstrelColorSampleView::touchesEnded_withEvent(const ui::TouchSet& t, ui::Event* e) {
    setPressed(false);
    ui::View::touchesEnded_withEvent(t, e);
}

// A cancelled touch has to clear the flag as well, or the add picture would stay in its pressed
// form.
void OstrelColorSampleView::touchesCancelled_withEvent(const ui::TouchSet& t, ui::Event* e) {
    setPressed(false);
    ui::View::touchesCancelled_withEvent(t, e);
}

void OstrelColorSampleView::drawRect(const gfx::Rect& r) {
    auto* ctx = gfx::currentContext();
    if (!ctx) return;
    const gfx::Rect b = bounds();
    const gfx::Point c = b.center();
    // Leaves 6 points between the circle and the top and bottom edges: a height of 36 gives a
    // radius of 12. The clamp keeps the ellipse from getting a negative size in a view lower than
    // 12 points.
    const double radius = std::max(0.0, frame().size.height / 2 - 6);
    const gfx::Path circle = gfx::Path::ellipse({c.x - radius, c.y - radius, 2 * radius, 2 * radius});
    switch (mode_) {
        case Selected:
        case Normal: {
            auto hsb = color_.hsbaComponents();
            // Nearly white means saturation under 0.1 with brightness over 0.9, such as 0.05 and
            // 0.95. A colour that yields no HSB components gets the white ring.
            ctx->setStrokeColor(hsb && hsb->s < 0.1 && hsb->b > 0.9 ? kNearWhiteRing : gfx::Color::white());
            ctx->setLineWidth(3);
            ctx->strokePath(circle);
            // Filling after stroking lets an opaque colour cover the inner half of the 3-point
            // line, so 1.5 points of ring remain outside the disc.
            ctx->setFillColor(color_);
            ctx->fillPath(circle);
            break;
        }
        case Add: {
            auto mask = uikit::imageNamed(pressed_ ? "colorPlusOn" : "colorPlusOff");
            // The picture serves as a clip, so the colour fills its shape; restoring the state
            // keeps that clip from later drawing. Without the picture the whole rect is filled.
            ctx->saveGState();
            if (mask) ctx->clipToMask(r, mask);
            ctx->setFillColor(color_);
            ctx->fillRect(r);
            ctx->restoreGState();
            break;
        }
        case Remove:
            ctx->setStrokeColor(color_);
            ctx->setLineWidth(3);
            ctx->strokePath(circle);
            ctx->setFillColor(color_);
            // The minus is half the view wide and 3 points high, centred: in a 36 by 36 view it
            // starts at (9, 16.5) and is 18 wide.
            ctx->fillPath(gfx::Path::roundedRect({b.size.width / 4, b.size.height / 2 - 1.5, b.size.width / 2, 3}, 1));
            break;
        default: break;
    }
    if (mode_ == Selected) {
        gfx::Path check;
        const gfx::Point m = r.center();
        // The tick spans 14 by 9 points around the centre; with the centre at (18, 18) it runs
        // (11, 17), (16, 22), (25, 13).
        check.moveTo({m.x - 7, m.y - 1});
        check.lineTo({m.x - 2, m.y + 4});
        check.lineTo({m.x + 7, m.y - 5});
        ctx->setStrokeColor(gfx::Color::white());
        ctx->setLineWidth(1);
        ctx->strokePath(check);
    }
}

// ---- Cell ---------------------------------------------------------------------------------

void OstrelColorsCollectionViewCell::postInit() {
    ui::CollectionViewCell::postInit();
    sample_ = core::make<OstrelColorSampleView>();
    sample_->setFrame(contentView()->bounds());
    contentView()->addSubview(sample_);
    // This reference is weak; sample_ is what owns the view, so callers of colorView() must allow
    // for null.
    colorView_ = sample_;
}

void OstrelColorsCollectionViewCell::setColorSample(const gfx::Color& c) {
    if (auto v = colorView()) v->setColor(c);
}

void OstrelColorsCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    if (sample_) sample_->setFrame(contentView()->bounds());
}

// ---- Data source --------------------------------------------------------------------------

void OstrelColorsSelectorDataSource::registerMethods(core::Methods<OstrelColorsSelectorDataSource>& m) {
    // These strings are the names that the gesture targets and the notification observer below are
    // registered under, so a renamed entry must be changed in both places.
    m.add("colorEdited:", &OstrelColorsSelectorDataSource::colorEdited);
    m.add("colorSelectorLongPressed:", &OstrelColorsSelectorDataSource::colorSelectorLongPressed);
    m.add("colorSelectorSwipeUp:", &OstrelColorsSelectorDataSource::colorSelectorSwipeUp);
    m.add("addColor:", &OstrelColorsSelectorDataSource::addColor);
    m.add("removeColor:", &OstrelColorsSelectorDataSource::removeColor);
}

// Built by a factory because the wiring hands out shared pointers to the object, which exist only
// once it has been made. A null store leaves the palette empty, so just the add cell shows; a null
// collection view leaves swipe_ null too.
std::shared_ptr<OstrelColorsSelectorDataSource> OstrelColorsSelectorDataSource::initWithCollectionView(
    std::shared_ptr<ui::CollectionView> collectionView, std::shared_ptr<OstrelUserDefaults> store) {
    auto s = core::make<OstrelColorsSelectorDataSource>();
    s->collectionView_ = std::move(collectionView);
    s->store_ = std::move(store);
    if (s->store_) s->colors_ = s->store_->colors();
    if (auto& cv = s->collectionView_) {
        cv->registerCellClass<OstrelColorsCollectionViewCell>(OstrelColorsCollectionViewCell::kReuseIdentifier);
        cv->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(s));
        cv->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(s));
        s->swipe_ = core::make<ui::PanGestureRecognizer>();
        s->swipe_->addTarget_action(s, "colorSelectorSwipeUp:");
        s->swipe_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(s));
        cv->addGestureRecognizer(s->swipe_);
    }
    core::NotificationCenter::defaultCenter().addObserver(s, "colorEdited:", settings::kColorEdited);
    return s;
}

OstrelColorsSelectorDataSource::~OstrelColorsSelectorDataSource() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// The copy is refreshed before the reload, since the item count and the cells are both read from
// colors_.
void OstrelColorsSelectorDataSource::colorEdited(const core::Value&) {
    if (store_) colors_ = store_->colors();
    if (collectionView_) collectionView_->reloadData();
}

// The extra item is the add cell, whose index equals colors_.size(): five colours give six items,
// with the add cell at 5. An empty palette still gives one.
long OstrelColorsSelectorDataSource::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
    return long(colors_.size()) + 1;
}

ui::CollectionViewCellRef OstrelColorsSelectorDataSource::collectionView_cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                                 const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(
        cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(OstrelColorsCollectionViewCell::kReuseIdentifier, ip));
    if (!cell) return cell;
    // A reused cell still carries the long press from its last use, so recognizers are stripped
    // before a new one is added; otherwise one press would fire several times. The loop runs over
    // a copy because removal changes the cell's own list.
    for (const auto& g : std::vector(cell->gestureRecognizers())) cell->removeGestureRecognizer(g.get());
    auto sample = cell->colorView();
    if (!sample) return cell;
    const long i = ip.item();
    // Items past the palette become the add cell. It gets no long press, so
    // colorSelectorLongPressed never needs its index path.
    if (i < 0 || size_t(i) >= colors_.size()) {
        sample->setColor(gfx::Color::black());
        sample->setMode(OstrelColorSampleView::Add);
        return cell;
    }
    // The long press handler receives just the recognizer and finds its item through this stored
    // path.
    cell->setIndexPath(ip);
    auto press = core::make<ui::LongPressGestureRecognizer>();
    press->addTarget_action(self(), "colorSelectorLongPressed:");
    cell->addGestureRecognizer(press);
    sample->setColor(colors_[size_t(i)]);
    sample->setMode(store_ && i == store_->colorIndex() ? OstrelColorSampleView::Selected : OstrelColorSampleView::Normal);
    return cell;
}

void OstrelColorsSelectorDataSource::collectionView_didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(cv.cellForItemAtIndexPath(ip));
    if (cell) {
        // The feedback ring plays over the cell in the view that hosts the selector.
        if (ui::ViewRef host = cv.superview()) {
            // The ring is placed in the host's coordinates, so the cell's bounds are converted to
            // them first.
            gfx::Rect f = cell->convertRect_toView(cell->bounds(), host.get());
            OstrelCircleView::animateOnView_frame_duration_scale_allowUserInteractions(host, f, 0.5, 1.5, true);
        }
    }
    const long i = ip.item();
    if (i < 0 || size_t(i) >= colors_.size()) {
        addColor({});
        return;
    }
    auto sample = cell ? cell->colorView() : nullptr;
    // Moves the check by hand, without a reload. Only visible cells need clearing, as the others
    // take their mode from the store when they are next configured. For the same reason the new
    // check survives a reload only if the store's index has changed by then.
    if (sample && sample->mode() == OstrelColorSampleView::Normal) {
        for (const auto& visible : cv.visibleCells())
            if (auto c = std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(visible))
                if (auto s = c->colorView(); s && s->mode() == OstrelColorSampleView::Selected) s->setMode(OstrelColorSampleView::Normal);
        sample->setMode(OstrelColorSampleView::Selected);
    }
    // Taken by value: a delegate that edits the palette can trigger colorEdited, which replaces
    // colors_ during the call.
    const gfx::Color c = colors_[size_t(i)];
    if (auto d = delegate_.lock()) d->colorSelected_withIndex(c, i);
}

// Acts on Began alone, so one press reports once however long it is held. Without a delegate the
// press does not even select.
void OstrelColorsSelectorDataSource::colorSelectorLongPressed(const core::Value& v) {
    auto g = v.objectAs<ui::GestureRecognizer>();
    if (!g || g->state() != ui::GestureRecognizerState::Began) return;
    auto cell = std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(g->view());
    auto d = delegate_.lock();
    if (!cell || !d || !collectionView_) return;
    d->colorLongPressedOnCell(*cell);
    const ui::IndexPath ip = cell->indexPath();
    // The collection view's selection is updated without animation or scrolling; the direct call
    // that follows then runs the feedback ring, the check and the delegate call as for a tap.
    collectionView_->selectItemAtIndexPath_animated_scrollPosition(ip, false, ui::CollectionViewScrollPositionNone);
    collectionView_didSelectItemAtIndexPath(*collectionView_, ip);
}

void OstrelColorsSelectorDataSource::colorSelectorSwipeUp(const core::Value& v) {
    auto pan = v.objectAs<ui::PanGestureRecognizer>();
    if (!pan || pan->state() != ui::GestureRecognizerState::Began || !collectionView_) return;
    // y grows downwards, so a negative translation means the finger has moved up.
    if (pan->translationInView(collectionView_.get()).y < 0) {
        gfx::Point p = pan->locationInView(collectionView_.get());
        auto ip = collectionView_->indexPathForItemAtPoint(p);  // the view's own points are its content's
        auto cell = ip ? std::dynamic_pointer_cast<OstrelColorsCollectionViewCell>(collectionView_->cellForItemAtIndexPath(*ip))
                       : nullptr;
        // The index test leaves out the add cell, which has no colour to act on.
        if (cell && size_t(ip->item()) < colors_.size())
            if (auto d = delegate_.lock()) d->colorSwipeUpOnCell(*cell);
        return;
    }
    // Any other direction is not a swipe: cancel the gesture.
    pan->setEnabled(false);
    pan->setEnabled(true);
}

// Lets a pan begin only when it is already heading up: a translation of (3, -8) passes, while (20,
// 0) does not, since zero is refused. Leaves sideways movement to the collection view's scrolling.
// Other recognizers may begin.
std::optional<bool> OstrelColorsSelectorDataSource::gestureRecognizerShouldBegin(ui::GestureRecognizer& g) {
    if (auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&g)) return pan->translationInView(collectionView_.get()).y < 0;
    return true;
}

// The argument is ignored, so this works both as a button action and as the direct call made when
// the add cell is tapped.
void OstrelColorsSelectorDataSource::addColor(const core::Value&) {
    if (auto d = delegate_.lock()) d->colorTapOnAdd();
}

void OstrelColorsSelectorDataSource::removeColor(const core::Value&) {
    if (auto d = delegate_.lock()) d->colorTapOnRemove();
}
