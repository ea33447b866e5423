/*
 * Lays out a single section as a grid whose measures a subclass supplies. A reload computes the
 * item frames and content size once, and the attribute queries and paging read those stored
 * values, so changed data or bounds take effect there only at the next reload. PaginationDelegate
 * turns scroll offsets into items and back, using the same frames. AnimatedGridLayout holds blocks
 * posted ahead of an update and uses each one once, for the item that appears or disappears at its
 * path, and the cell starts the animation that its attributes carry.
 */
#include "uikit/GridLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "uikit/CollectionUtilities.h"

namespace uikit {

namespace {

// Being noreturn lets the getters below call it in place of returning a value. A subclass has to
// override all of them before the first layout.
[[noreturn]] void notImplemented() { throw core::Exception("MethodNotImplemented"); }

std::string configurationKey(const ui::IndexPath& ip) {
    std::vector<size_t> indexes;
    for (long i : ip.indexes) indexes.push_back(size_t(i));
    return key(indexes);
}

ui::IndexPath item(size_t i) { return ui::IndexPath{0, long(i)}; }

}  // namespace

// --- GridLayout

unsigned long GridLayout::lineCount() const { notImplemented(); }
double GridLayout::aspectRatio() const { notImplemented(); }
double GridLayout::minimumLineSpacing() const { notImplemented(); }
double GridLayout::minimumInteritemSpacing() const { notImplemented(); }
gfx::EdgeInsets GridLayout::sectionInset() const { notImplemented(); }

// Callers divide by this number, so 0 is reported and replaced by 1.
unsigned long GridLayout::itemsPerLine() const {
    unsigned long n = lineCount();
    if (n == 0) {
        core::logTagged("UI", "%s: a grid needs at least one item per line; laying out one", className().c_str());
        return 1;
    }
    return n;
}

// With no section, or with two and more, there are no grid frames and the content size comes from
// the flow layout.
bool GridLayout::hasGrid() const {
    ui::CollectionView* cv = collectionView();
    return cv && cv->numberOfSections() == 1;
}

// A header or footer outside the content lives in the content inset. With a top inset of 10 and a
// header 44 high the inset becomes 54, the room that layoutAttributesForElementsInRect fills by
// placing the header at y = -54.
void GridLayout::prepareLayout() {
    reload();
    CollectionViewFlowLayout::prepareLayout();
    ui::CollectionView* cv = collectionView();
    if (!cv) return;
    gfx::EdgeInsets in = sectionInset();
    const gfx::Size header = headerReferenceSize(), footer = footerReferenceSize();
    if (isVertical()) {
        if (!isHeaderInsideContent()) in.top += header.height;
        if (!isFooterInsideContent()) in.bottom += footer.height;
    } else {
        if (!isHeaderInsideContent()) in.left += header.width;
        if (!isFooterInsideContent()) in.right += footer.width;
    }
    cv->setContentInset(gfx::EdgeInsets(std::trunc(in.top), std::trunc(in.left), std::trunc(in.bottom), std::trunc(in.right)));
}

void GridLayout::reload() {
    // Remembered with the frames and size, so collectionViewContentSize decides on the same state
    // those were computed from.
    grid_ = hasGrid();
    frames_ = layoutFrames();
    contentSize_ = layoutContentSize();
    updateItems_.clear();
}

std::vector<gfx::Rect> GridLayout::layoutFrames() const {
    std::vector<gfx::Rect> out;
    if (!hasGrid()) return out;
    long count = collectionView()->numberOfItemsInSection(0);
    out.reserve(size_t(std::max(0L, count)));
    for (long i = 0; i < count; ++i) out.push_back(frameForItemIndex(i));
    return out;
}

// The space across the scroll direction is shared out, and the aspect ratio gives the extent along
// it. Vertically, with a width of 320, side insets of 10, no safe area, two items per line and
// spacing 10: (320 - 20 - 10) / 2 = 145 wide, and at ratio 1.5 the height is 217.5, cut to 217.
// Rounding down keeps a line from outgrowing its space.
gfx::Size GridLayout::itemSize() const {
    ui::CollectionView* cv = collectionView();
    if (!cv) return {};
    const double n = double(itemsPerLine());
    const gfx::EdgeInsets s = cv->safeAreaInsets(), in = sectionInset();
    const gfx::Size b = cv->bounds().size;
    const double ar = aspectRatio(), is = minimumInteritemSpacing();
    if (isVertical()) {
        double across = (b.width - s.left - s.right - in.left - in.right - (n - 1) * is) / n;
        return {std::trunc(across), std::trunc(ar * across)};
    }
    double across = (b.height - s.top - s.bottom - in.top - in.bottom - (n - 1) * is) / n;
    return {std::trunc(ar * across), std::trunc(across)};
}

gfx::Rect GridLayout::frameForItemIndex(long index) const {
    const long n = long(itemsPerLine());
    const long line = index / n, position = index % n;
    const gfx::Size size = itemSize();
    const double w = size.width, h = size.height;
    const double ls = minimumLineSpacing(), is = minimumInteritemSpacing();
    const gfx::Size header = headerReferenceSize();
    if (isVertical()) {
        double y = std::trunc((h + ls) * double(line)) + (isHeaderInsideContent() ? header.height : 0);
        return {std::trunc((w + is) * double(position)), y, std::trunc(w), std::trunc(h)};
    }
    double x = std::trunc((w + ls) * double(line)) + (isHeaderInsideContent() ? header.width : 0);
    return {x, std::trunc((h + is) * double(position)), std::trunc(w), std::trunc(h)};
}

gfx::Size GridLayout::layoutContentSize() const {
    if (!hasGrid()) return {};
    ui::CollectionView* cv = collectionView();
    const long count = cv->numberOfItemsInSection(0);
    const long n = long(itemsPerLine());
    // Division rounded up, so a partly filled line counts: five items at two per line make three
    // lines. At 217 high with spacing 10 that is 3 * 217 + 2 * 10 = 671.
    const long lines = (count + n - 1) / n;
    const gfx::Size size = itemSize();
    const double ls = minimumLineSpacing();
    const gfx::EdgeInsets s = cv->safeAreaInsets(), in = sectionInset();
    const gfx::Size b = cv->bounds().size;
    const gfx::Size header = headerReferenceSize(), footer = footerReferenceSize();
    const bool vertical = isVertical();
    const double extent = vertical ? size.height : size.width;
    // An empty section needs its own case, or the formula would yield minus one line spacing.
    double along = lines > 0 ? std::trunc(double(lines) * extent + double(lines - 1) * ls) : 0;
    double across = vertical ? std::trunc(b.width - s.left - s.right - in.left - in.right)
                             : std::trunc(b.height - s.top - s.bottom - in.top - in.bottom);
    if (isHeaderInsideContent()) along += vertical ? header.height : header.width;
    if (isFooterInsideContent()) along += vertical ? footer.height : footer.width;
    return vertical ? gfx::Size(across, along) : gfx::Size(along, across);
}

gfx::Size GridLayout::collectionViewContentSize() const {
    return grid_ ? contentSize_ : CollectionViewFlowLayout::collectionViewContentSize();
}

ui::LayoutAttributesRef GridLayout::layoutAttributesForItemAtIndexPath(const ui::IndexPath& ip) const {
    // The row is checked against the stored frames, so without a grid every path gives null.
    if (ip.row() < 0 || size_t(ip.row()) >= frames_.size()) return nullptr;
    auto a = makeCellAttributes(ip);
    a->setFrame(frames_[size_t(ip.row())]);
    return a;
}

std::vector<ui::IndexPath> GridLayout::indexPathsForElementsInRect(const gfx::Rect& rect) const {
    std::vector<ui::IndexPath> out;
    for (size_t i = 0; i < frames_.size(); ++i)
        if (frames_[i].intersects(rect)) out.push_back(item(i));
    return out;
}

std::vector<ui::LayoutAttributesRef> GridLayout::layoutAttributesForElementsInRect(const gfx::Rect& rect) const {
    std::vector<ui::LayoutAttributesRef> list;
    for (const auto& ip : indexPathsForElementsInRect(rect))
        if (auto a = layoutAttributesForItemAtIndexPath(ip)) list.push_back(a);

    const gfx::EdgeInsets in = sectionInset();
    const bool vertical = isVertical();
    const gfx::Size header = headerReferenceSize(), footer = footerReferenceSize();
    // The header goes in first and the footer is then inserted before it, so the list starts with
    // footer, header, cells when both are visible.
    auto putInFront = [&](const char* kind, const gfx::Rect& frame) {
        if (!frame.intersects(rect)) return;
        auto a = makeSupplementaryAttributes(kind, ui::IndexPath{0, 0});
        a->setFrame(frame);
        list.insert(list.begin(), a);
    };
    if (header != gfx::Size::zero()) {
        const bool inside = isHeaderInsideContent();
        // The negative cross offset starts the header at the outer edge of the section inset, not
        // at the first item. Inside the content it sits at 0, in the space frameForItemIndex left
        // free.
        gfx::Point o = vertical ? gfx::Point(-in.left, inside ? 0 : -(in.top + header.height))
                                : gfx::Point(inside ? 0 : -(in.left + header.width), -in.top);
        putInFront(ui::CollectionElementKindSectionHeader, gfx::Rect(o, header));
    }
    if (footer != gfx::Size::zero()) {
        const bool inside = isFooterInsideContent();
        const gfx::Size content = contentSize_;
        // Inside, the footer takes the end of the content, whose size already includes it.
        // Outside, it follows the bottom inset: content of 671 and an inset of 10 put it at 681.
        gfx::Point o = vertical
                           ? gfx::Point(-in.left, inside ? content.height - footer.height : content.height + in.bottom)
                           : gfx::Point(inside ? content.width - footer.width : content.width + in.right, -in.top);
        putInFront(ui::CollectionElementKindSectionFooter, gfx::Rect(o, footer));
    }
    return layoutAttributesByAddingSupplementaryViewsTo(list);
}

std::vector<ui::LayoutAttributesRef> GridLayout::layoutAttributesByAddingSupplementaryViewsTo(
    const std::vector<ui::LayoutAttributesRef>& attributes) const {
    ui::CollectionView* cv = collectionView();
    auto delegate = cv ? std::dynamic_pointer_cast<GridLayoutDelegate>(cv->collectionDelegate()) : nullptr;
    // Without a delegate of this type the list goes back unchanged. Otherwise the section's extra
    // views come first, and each element is followed by its own; kinds for which no attributes
    // exist are skipped.
    if (!delegate) return attributes;
    auto& self = const_cast<GridLayout&>(*this);  // the delegate's methods take the layout as the platform passes it
    std::vector<ui::LayoutAttributesRef> out;
    const ui::IndexPath first{0, 0};
    if (auto kinds = delegate->collectionView_layout_kindsOfSupplementaryViewInSection(*cv, self, 0))
        for (const auto& kind : *kinds)
            if (auto a = layoutAttributesForSupplementaryViewOfKind_atIndexPath(kind, first)) out.push_back(a);
    for (const auto& a : attributes) {
        out.push_back(a);
        if (auto kinds = delegate->collectionView_layout_kindsOfSupplementaryViewAtIndexPath(*cv, self, a->indexPath()))
            for (const auto& kind : *kinds)
                if (auto s = layoutAttributesForSupplementaryViewOfKind_atIndexPath(kind, a->indexPath())) out.push_back(s);
    }
    return out;
}

void GridLayout::prepareForCollectionViewUpdates(const std::vector<ui::UpdateItemRef>& items) {
    updateItems_.insert(updateItems_.end(), items.begin(), items.end());
}

void GridLayout::finalizeCollectionViewUpdates() { updateItems_.clear(); }

// The kind is not looked at: each inserted item reports its path for whichever kind is asked.
// Insertions use the path after the update, deletions below the path before it.
std::vector<ui::IndexPath> GridLayout::indexPathsToInsertForSupplementaryViewOfKind(const std::string&) const {
    std::vector<ui::IndexPath> out;
    for (const auto& u : updateItems_)
        if (u->updateAction() == ui::CollectionUpdateAction::Insert && u->indexPathAfterUpdate())
            out.push_back(*u->indexPathAfterUpdate());
    return out;
}

std::vector<ui::IndexPath> GridLayout::indexPathsToDeleteForSupplementaryViewOfKind(const std::string&) const {
    std::vector<ui::IndexPath> out;
    for (const auto& u : updateItems_)
        if (u->updateAction() == ui::CollectionUpdateAction::Delete && u->indexPathBeforeUpdate())
            out.push_back(*u->indexPathBeforeUpdate());
    return out;
}

// --- PaginationDelegate

namespace {

// Along the scroll axis.
struct Axis {
    // True selects y and height, false x and width, so one calculation serves both scroll
    // directions.
    bool vertical;
    double of(gfx::Point p) const { return vertical ? p.y : p.x; }
    double of(gfx::Size s) const { return vertical ? s.height : s.width; }
    double min(const gfx::Rect& r) const { return vertical ? r.minY() : r.minX(); }
    double max(const gfx::Rect& r) const { return vertical ? r.maxY() : r.maxX(); }
};

}  // namespace

// Looks for the item at the middle of the visible area. An offset of 200 in a view 400 high probes
// 400, which falls in an item spanning 310 to 610. On a line of several items the first one wins,
// since they share the same span.
std::optional<ui::IndexPath> PaginationDelegate::indexPathForProposedContentOffset(gfx::Point offset) const {
    auto l = layout();
    ui::CollectionView* cv = l ? l->collectionView() : nullptr;
    if (!cv || l->frames().empty()) return std::nullopt;
    const Axis axis{l->scrollDirection() == ui::CollectionViewScrollDirection::Vertical};
    const double probe = axis.of(offset) + axis.of(cv->bounds().size) / 2;
    const auto& frames = l->frames();
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double lo = axis.min(frames[i]), hi = axis.max(frames[i]);
        if (lo <= probe && probe <= hi) return item(i);
        const double d = std::min(std::fabs(probe - lo), std::fabs(probe - hi));
        // Reached when the probe lies in a gap or beyond the ends; the nearest edge decides. On a
        // tie the earlier item stays: at 305, between edges at 300 and 310, both distances are 5.
        if (!best || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return item(*best);
}

gfx::Point PaginationDelegate::targetContentOffsetForIndexPath(const ui::IndexPath& ip) const {
    auto l = layout();
    ui::CollectionView* cv = l ? l->collectionView() : nullptr;
    if (!cv) return {};
    const auto& frames = l->frames();
    // A row without a frame leaves the view where it is.
    if (ip.row() < 0 || size_t(ip.row()) >= frames.size()) return cv->contentOffset();
    const gfx::Rect f = frames[size_t(ip.row())];
    const gfx::EdgeInsets in = cv->contentInset();
    if (l->scrollDirection() == ui::CollectionViewScrollDirection::Horizontal) return {f.origin.x - in.left, -in.top};
    // Brings the item's leading edge to the end of the inset: an item at 310 under a top inset of
    // 54 gives an offset of 256.
    return {-in.left, f.origin.y - in.top};
}

gfx::Point PaginationDelegate::targetContentOffsetForProposedContentOffset(gfx::Point proposed) const {
    auto ip = indexPathForProposedContentOffset(proposed);
    if (!ip) return proposed;
    gfx::Point target = targetContentOffsetForIndexPath(*ip);
    // A path was found, so the layout and its view are known to exist here.
    ui::CollectionView* cv = layout()->collectionView();
    if (auto d = cv->collectionDelegate())
        if (auto t = d->collectionView_targetContentOffsetForProposedContentOffset(*cv, target)) target = *t;
    return target;
}

gfx::Point PaginationDelegate::targetContentOffsetForProposedContentOffset_withScrollingVelocity(gfx::Point proposed,
                                                                                                  gfx::Point velocity) const {
    auto l = layout();
    ui::CollectionView* cv = l ? l->collectionView() : nullptr;
    if (!cv) return proposed;
    auto current = indexPathForProposedContentOffset(cv->contentOffset());
    auto target = indexPathForProposedContentOffset(proposed);
    if (!current || !target) return proposed;
    long row = target->row();
    // When the scroll would settle on the current item, a flick faster than 0.5 still moves on by
    // one. From row 3, a velocity of 0.8 gives row 4 and 0.3 stays; the clamp holds the first and
    // last rows. A scroll that already reaches another item keeps that target.
    if (current->row() == target->row()) {
        const double v = Axis{l->scrollDirection() == ui::CollectionViewScrollDirection::Vertical}.of(velocity);
        const long step = v < -0.5 ? -1 : v > 0.5 ? 1 : 0;
        row = std::clamp(current->row() + step, 0L, long(l->frames().size()) - 1);
    }
    return targetContentOffsetForIndexPath(item(size_t(row)));
}

std::optional<ui::IndexPath> PaginationDelegate::currentIndexPath() const {
    auto l = layout();
    ui::CollectionView* cv = l ? l->collectionView() : nullptr;
    if (!cv) return std::nullopt;
    return indexPathForProposedContentOffset(cv->contentOffset());
}

// Gives the neighbour on the side towards which the view's middle has left the current item. For
// an item spanning 0 to 300, a middle at 200 is past 150 and gives the next row. Exactly centred,
// or with no neighbour on that side, there is none.
std::optional<ui::IndexPath> PaginationDelegate::nextIndexPath() const {
    auto current = currentIndexPath();
    if (!current) return std::nullopt;
    auto l = layout();
    ui::CollectionView* cv = l->collectionView();
    const Axis axis{l->scrollDirection() == ui::CollectionViewScrollDirection::Vertical};
    const double centre = axis.of(cv->contentOffset()) + axis.of(cv->bounds().size) / 2;
    const gfx::Rect f = l->frames()[size_t(current->row())];
    const double cellCentre = (axis.min(f) + axis.max(f)) / 2;
    long row = current->row();
    if (centre < cellCentre)
        --row;
    else if (centre > cellCentre)
        ++row;
    else
        return std::nullopt;
    if (row < 0 || size_t(row) >= l->frames().size()) return std::nullopt;
    return item(size_t(row));
}

double PaginationDelegate::progress() const {
    auto l = layout();
    ui::CollectionView* cv = l ? l->collectionView() : nullptr;
    if (!cv) return 0;
    const Axis axis{l->scrollDirection() == ui::CollectionViewScrollDirection::Vertical};
    // Items of a one-item line follow each other at their extent plus the line spacing.
    const double ls = l->minimumLineSpacing();
    const double pitch = axis.of(l->itemSize()) + ls;
    if (!(pitch > 0)) return 0;
    const double probe = axis.of(cv->contentOffset()) + axis.of(cv->bounds().size) / 2;
    // Half a spacing is added so that each period starts in the middle of a gap. With items of 290
    // and spacing 10, a probe at 145 gives phase 150 of 300 and a result of 0, while 295 gives
    // phase 0 and 0.5. The result thus runs from 0 at an item's centre to 0.5 between items.
    double phase = std::fmod(probe + ls / 2, pitch);
    // fmod keeps the sign of its first operand, so scrolling before the start gives a negative
    // phase.
    if (phase < 0) phase += pitch;
    return std::fabs(0.5 - phase / pitch);
}

// --- AnimatedCollectionViewLayoutAttributes

ui::LayoutAttributesRef AnimatedCollectionViewLayoutAttributes::copy() const {
    auto a = core::make<AnimatedCollectionViewLayoutAttributes>();
    copyInto(*a);
    return a;
}

void AnimatedCollectionViewLayoutAttributes::copyInto(ui::CollectionViewLayoutAttributes& o) const {
    CollectionViewLayoutAttributes::copyInto(o);
    // The target may be plain attributes, which have no place for an animation; the cast leaves
    // those with the base fields only.
    if (auto* animated = dynamic_cast<AnimatedCollectionViewLayoutAttributes*>(&o))
        animated->animation_ = animation_ ? animation_->copy() : nullptr;
}

bool AnimatedCollectionViewLayoutAttributes::isEqual(const ui::CollectionViewLayoutAttributes& o) const {
    if (!CollectionViewLayoutAttributes::isEqual(o)) return false;
    const auto* animated = dynamic_cast<const AnimatedCollectionViewLayoutAttributes*>(&o);
    const ui::Animation* other = animated ? animated->animation_.get() : nullptr;
    // Animations are compared by identity, and plain attributes count as having none. hash uses
    // the same pointer, so equal objects hash alike as long as the base class does so.
    return animation_.get() == other;
}

size_t AnimatedCollectionViewLayoutAttributes::hash() const {
    const size_t base = CollectionViewLayoutAttributes::hash();
    if (!animation_) return base;
    return std::hash<const ui::Animation*>()(animation_.get()) + 31 * base;
}

// --- AnimatedGridLayout

ui::LayoutAttributesRef AnimatedGridLayout::makeLayoutAttributes() const {
    return core::make<AnimatedCollectionViewLayoutAttributes>();
}

void AnimatedGridLayout::postAppearingConfiguration_atIndexPath(LayoutAttributesConfiguration block, const ui::IndexPath& ip) {
    // The dictionary exists only while something is posted. A second block for the same path
    // replaces the first.
    if (!appearing_) appearing_.emplace();
    (*appearing_)[configurationKey(ip)] = std::move(block);
}

void AnimatedGridLayout::postDisappearingConfiguration_atIndexPath(LayoutAttributesConfiguration block, const ui::IndexPath& ip) {
    if (!disappearing_) disappearing_.emplace();
    (*disappearing_)[configurationKey(ip)] = std::move(block);
}

namespace {

// Takes the configuration posted for the path, if any, dropping the dictionary once empty.
std::optional<LayoutAttributesConfiguration> take(std::optional<AnimatedGridLayout::Configurations>& configs,
                                                  const ui::IndexPath& ip) {
    if (!configs) return std::nullopt;
    auto it = configs->find(configurationKey(ip));
    if (it == configs->end()) return std::nullopt;
    // Moved out before the erase, which destroys the stored entry.
    LayoutAttributesConfiguration block = std::move(it->second);
    configs->erase(it);
    if (configs->empty()) configs.reset();
    return block;
}

}  // namespace

ui::LayoutAttributesRef AnimatedGridLayout::initialLayoutAttributesForAppearingItemAtIndexPath(const ui::IndexPath& ip) {
    auto block = take(appearing_, ip);
    // Without a posted block the inherited behaviour applies. With one, the block starts from the
    // item's normal place in the grid and changes it into the state the item appears from.
    if (!block) return GridLayout::initialLayoutAttributesForAppearingItemAtIndexPath(ip);
    auto a = layoutAttributesForItemAtIndexPath(ip);
    if (a && *block) (*block)(*a);
    return a;
}

ui::LayoutAttributesRef AnimatedGridLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(const ui::IndexPath& ip) {
    auto block = take(disappearing_, ip);
    if (!block) return GridLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(ip);
    auto a = layoutAttributesForItemAtIndexPath(ip);
    // After a deletion the path may lie past the last frame, so the entry in before_ stands in. It
    // is copied because the block below edits what it is given.
    if (!a)
        if (auto it = before_.find(ip); it != before_.end()) a = copyAttributes(*it->second);
    if (a && *block) (*block)(*a);
    return a;
}

// --- AnimatedCollectionViewCell

void AnimatedCollectionViewCell::applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& a) {
    // The base class applies the ordinary attributes first; the animation is then added on top,
    // and plain attributes fail the cast and add none.
    CollectionViewCell::applyLayoutAttributes(a);
    const auto* animated = dynamic_cast<const AnimatedCollectionViewLayoutAttributes*>(&a);
    if (animated && animated->animation()) layer()->addAnimation_forKey(animated->animation(), "");
}

}  // namespace uikit
