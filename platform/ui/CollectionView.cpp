/*
 * Shows a data source's items as cells placed by a layout object, making cells just for elements
 * the layout reports inside the visible bounds and pooling the others by reuse identifier. After
 * reloadData, layoutSubviews prepares the layout, takes over its content size and has layoutCells
 * bring cells_ in line with what is wanted. Batch updates are recorded, checked against the counts
 * before and after, and turned into an old-to-new path map. Cells and selection are both keyed by
 * index path, so batch updates and finished interactive moves must re-key cells_ and selected_
 * together.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/Touch.h"

namespace ui {

namespace {
// Seconds a batch update animates. Cells that are leaving stay in the view for this time and are
// recycled in the animation's completion.
constexpr double kUpdateDuration = 0.3;
}

// --- cells

void CollectionViewCell::postInit() {
    View::postInit();
    // Must exist before the first layout: layoutSubviews and setSelectedBackgroundView use
    // contentView_ without a null check.
    contentView_ = core::make<View>();
    addSubview(contentView_);
}

// Just records the flag. The selected background is shown or hidden in layoutSubviews, so the
// change appears at the next layout pass.
void CollectionViewCell::setSelected(bool s) {
    selected_ = s;
    setNeedsLayout();
}

// Highlight and selection share one background view: either flag shows it, so ending a highlight
// on a selected cell leaves it visible.
void CollectionViewCell::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsLayout();
}

void CollectionViewCell::setBackgroundView(ViewRef v) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps it behind the content view and the selected background, whichever of them was
    // set first. A null view simply leaves the cell without a background.
    if (backgroundView_) insertSubview_atIndex(backgroundView_, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(ViewRef v) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(v);
    // Directly below the content, and so above the plain background, which it covers while it is
    // shown.
    if (selectedBackgroundView_) insertSubview_belowSubview(selectedBackgroundView_, contentView_.get());
    setNeedsLayout();
}

void CollectionViewCell::layoutSubviews() {
    // The size is the one place() assigns to the bounds, before any transform, so the subviews
    // fill the cell even while it is scaled or rotated.
    gfx::Rect b(gfx::Point(), bounds().size);
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame(b);
        selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
    }
}

// --- set-up

std::shared_ptr<CollectionView> CollectionView::withFrame_collectionViewLayout(const gfx::Rect& frame,
                                                                              CollectionViewLayoutRef layout) {
    auto cv = core::make<CollectionView>();
    cv->setFrame(frame);
    // A null layout is replaced by a flow layout, so a view made here starts with one attached.
    cv->setCollectionViewLayout(layout ? std::move(layout) : core::make<CollectionViewFlowLayout>());
    return cv;
}

// The old layout is detached before it is dropped, and the new one starts invalidated so that it
// prepares for this view. Existing cells are kept: the next layoutCells moves them to the new
// layout's places. With a null layout they stay where they are, since layoutSubviews returns
// early.
void CollectionView::setCollectionViewLayout(CollectionViewLayoutRef layout) {
    if (layout_) layout_->attach(nullptr);
    layout_ = std::move(layout);
    if (layout_) {
        layout_->attach(this);
        layout_->invalidateLayout();
    }
    setNeedsLayout();
}

void CollectionView::setDataSource(std::weak_ptr<CollectionViewDataSource> d) {
    dataSource_ = std::move(d);
    // Counts, cells and selection all came from the old source, so nothing is carried over.
    reloadData();
}

// One object serves both as the scroll view's delegate and as the collection delegate. The layout
// is invalidated so that its next preparation runs with the new delegate in place.
void CollectionView::setCollectionDelegate(std::shared_ptr<CollectionViewDelegate> d) {
    collectionDelegate_ = d;
    setDelegate(d);
    if (layout_) layout_->invalidateLayout();
}

// Registering an identifier again replaces the factory for new cells only; cells already shown or
// pooled under it stay in use.
void CollectionView::registerClass_forCellWithReuseIdentifier(CellFactory factory, const std::string& id) {
    cellFactories_[id] = std::move(factory);
}

void CollectionView::registerClass_forSupplementaryViewOfKind_withReuseIdentifier(ViewFactory factory, const std::string& kind,
                                                                                  const std::string& id) {
    // The kind and identifier joined by a slash name the pool as well. Dequeuing builds the same
    // key and stores it as the view's reuse identifier, which is how the view finds its way back
    // to that pool.
    viewFactories_[kind + "/" + id] = std::move(factory);
}

// Hands out the most recently pooled cell, or makes one. The cell is not yet tied to the index
// path: layoutCells or applyUpdates enters it in cells_ once the data source has returned it.
CollectionViewCellRef CollectionView::dequeueReusableCellWithReuseIdentifier_forIndexPath(const std::string& id,
                                                                                         const IndexPath&) {
    auto& pool = reusePool_[id];
    if (!pool.empty()) {
        // Cells and supplementary views share reusePool_, hence the cast. An entry that is not a
        // cell is dropped and a new cell is made instead.
        auto cell = std::dynamic_pointer_cast<CollectionViewCell>(pool.back());
        pool.pop_back();
        if (cell) {
            cell->prepareForReuse();
            return cell;
        }
    }
    CollectionViewCellRef cell;
    auto it = cellFactories_.find(id);
    if (it != cellFactories_.end()) cell = it->second();
    if (!cell) {
        // A missing factory, or one that returns null, is logged and answered with a plain cell,
        // so the caller gets a cell in either case.
        core::logTagged("UI", "no cell class registered for the reuse identifier \"%s\"", id.c_str());
        cell = core::make<CollectionViewCell>();
    }
    // recycle() picks the pool by this identifier. Pooled cells already carry it, so it is set on
    // new ones only.
    cell->setReuseIdentifier(id);
    return cell;
}

std::shared_ptr<CollectionReusableView> CollectionView::dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
    const std::string& kind, const std::string& id, const IndexPath&) {
    std::string key = kind + "/" + id;
    auto& pool = reusePool_[key];
    if (!pool.empty()) {
        auto v = pool.back();
        pool.pop_back();
        v->prepareForReuse();
        return v;
    }
    std::shared_ptr<CollectionReusableView> v;
    auto it = viewFactories_.find(key);
    if (it != viewFactories_.end()) v = it->second();
    if (!v) {
        core::logTagged("UI", "no view class registered for the kind \"%s\" and identifier \"%s\"", kind.c_str(), id.c_str());
        v = core::make<CollectionReusableView>();
    }
    // The full key, not the bare identifier, because the view is pooled later under whatever
    // reuseIdentifier() returns.
    v->setReuseIdentifier(key);
    return v;
}

// --- data

void CollectionView::readCounts() {
    counts_.clear();
    // Set even without a data source: having none counts as read, with zero sections, until the
    // next reload.
    countsRead_ = true;
    auto ds = dataSource();
    if (!ds) return;
    // Negative answers are taken as zero, here and for the items, so counts_ holds no negative
    // number.
    long sections = std::max(0L, ds->numberOfSectionsInCollectionView(*this));
    for (long s = 0; s < sections; ++s) counts_.push_back(std::max(0L, ds->collectionView_numberOfItemsInSection(*this, s)));
}

// A section outside the counts read last gives 0. The sign is tested before the cast, because a
// negative long would turn into a huge size_t.
long CollectionView::numberOfItemsInSection(long section) const {
    return section >= 0 && size_t(section) < counts_.size() ? counts_[size_t(section)] : 0;
}

// Takes the cell off screen and pools it, but leaves cells_ alone: the caller removes the entry.
// The path is passed in because the delegate can no longer look it up from the cell. The highlight
// is cleared here, while the selected flag is set afresh when the cell is next shown.
void CollectionView::recycle(const CollectionViewCellRef& cell, const IndexPath& ip) {
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    reusePool_[cell->reuseIdentifier()].push_back(cell);
    if (auto d = collectionDelegate()) d->collectionView_didEndDisplayingCell_forItemAtIndexPath(*this, *cell, ip);
}

void CollectionView::reloadData() {
    // Iterates over a copy, because recycle() calls the delegate, which may call back into this
    // view and change cells_.
    for (const auto& [ip, cell] : std::map(cells_)) recycle(cell, ip);
    cells_.clear();
    for (const auto& [key, v] : supplementaries_) {
        v->removeFromSuperview();
        reusePool_[v->reuseIdentifier()].push_back(v);
    }
    supplementaries_.clear();
    // Paths may name different items after a reload, so the selection and a move in progress are
    // dropped.
    selected_.clear();
    moving_.reset();
    movingTarget_.reset();
    // Read now rather than at the next layout, so numberOfItemsInSection answers for the new data
    // as soon as this returns.
    readCounts();
    if (layout_) layout_->invalidateLayout();
    setNeedsLayout();
}

// --- layout of the cells

void CollectionView::place(View& view, const CollectionViewLayoutAttributes& a) {
    // Sets size, centre and transform separately instead of the frame, so a transform does not
    // distort the size. The bounds origin is kept. Called inside an animation block the changes
    // animate; new cells are placed under performWithoutAnimation to avoid that.
    gfx::Rect b = view.bounds();
    if (b.size != a.size()) view.setBounds(gfx::Rect(b.origin, a.size()));
    view.setCenter(a.center());
    view.setTransform(a.transform());
    view.setAlpha(a.alpha());
    view.setHidden(a.isHidden());
    if (auto* r = dynamic_cast<CollectionReusableView*>(&view)) r->applyLayoutAttributes(a);
}

void CollectionView::setFrame(const gfx::Rect& f) {
    // Asked before the base class stores the frame, while bounds() still has the old size to
    // compare with. Moving the view without resizing it does not ask the layout.
    if (layout_ && f.size != bounds().size && layout_->shouldInvalidateLayoutForBoundsChange(gfx::Rect(bounds().origin, f.size)))
        layout_->invalidateLayout();
    ScrollView::setFrame(f);
}

void CollectionView::setBounds(const gfx::Rect& b) {
    // Here a changed origin is enough to ask the layout, not just a changed size, so a layout can
    // choose to recompute when the visible part shifts.
    if (layout_ && b != bounds() && layout_->shouldInvalidateLayoutForBoundsChange(b)) layout_->invalidateLayout();
    ScrollView::setBounds(b);
}

// The order matters: the layout needs the counts to prepare, has a content size only once
// prepared, and can place cells only after that. Without a layout nothing is placed.
void CollectionView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!layout_) return;
    if (!countsRead_) readCounts();
    layout_->prepareIfNeeded();
    gfx::Size cs = layout_->collectionViewContentSize();
    if (cs != contentSize()) setContentSize(cs);
    layoutCells(false);
}

// Brings the shown views in line with the layout's answer for the visible bounds: first recycles
// what is no longer wanted, then creates what is missing and places the rest. Needs a prepared
// layout. It is also run inside animation blocks, where the views already shown glide to their new
// places.
void CollectionView::layoutCells(bool) {
    auto ds = dataSource();
    if (!ds || !layout_) return;
    std::vector<LayoutAttributesRef> attrs = layout_->layoutAttributesForElementsInRect(bounds());
    std::set<IndexPath> wanted;
    std::set<Supplementary> wantedSupp;
    for (const auto& a : attrs) {
        if (a->representedElementCategory() == CollectionElementCategory::Cell)
            wanted.insert(a->indexPath());
        else if (a->representedElementCategory() == CollectionElementCategory::SupplementaryView)
            wantedSupp.insert({a->representedElementKind(), a->indexPath()});
    }
    // The dragged cell stays even when its own slot has left the visible bounds; otherwise it
    // would be recycled under the finger.
    if (moving_) wanted.insert(*moving_);
    // A copy is walked so that entries can be erased. Each is erased before recycle() calls the
    // delegate, which then no longer finds the cell in the view.
    for (const auto& [ip, cell] : std::map(cells_)) {
        if (wanted.count(ip)) continue;
        cells_.erase(ip);
        recycle(cell, ip);
    }
    for (const auto& [key, v] : std::map(supplementaries_)) {
        if (wantedSupp.count(key)) continue;
        supplementaries_.erase(key);
        v->removeFromSuperview();
        reusePool_[v->reuseIdentifier()].push_back(v);
    }
    // While an item is moved the others are shown at the places they will take.
    auto shownAt = [&](const IndexPath& ip) -> IndexPath {
        if (!moving_ || !movingTarget_ || ip == *moving_ || ip.section() != moving_->section() ||
            movingTarget_->section() != moving_->section())
            return ip;
        // Moving item 1 to 3 shows item 2 at slot 1 and item 3 at slot 2, while item 4 stays.
        // Moving item 3 to 1 shows items 1 and 2 at slots 2 and 3.
        long from = moving_->item(), to = movingTarget_->item(), i = ip.item();
        if (from < to && i > from && i <= to) return IndexPath{ip.section(), i - 1};
        if (to < from && i >= to && i < from) return IndexPath{ip.section(), i + 1};
        return ip;
    };
    // Inserts just after the last subview that is not a scroll indicator. With two cells followed
    // by both indicators the index is 2, so the new view lies above the cells but below the
    // indicators.
    auto addBelowIndicators = [&](const ViewRef& v) {
        long index = 0;
        const auto& subs = subviews();
        for (size_t k = 0; k < subs.size(); ++k)
            if (subs[k] != verticalScrollIndicator() && subs[k] != horizontalScrollIndicator()) index = long(k) + 1;
        insertSubview_atIndex(v, index);
    };
    for (const auto& a : attrs) {
        if (a->representedElementCategory() == CollectionElementCategory::Cell) {
            const IndexPath& ip = a->indexPath();
            auto it = cells_.find(ip);
            CollectionViewCellRef cell;
            if (it == cells_.end()) {
                cell = ds->collectionView_cellForItemAtIndexPath(*this, ip);
                // Without a cell nothing is recorded, so the data source is asked again in the
                // next pass.
                if (!cell) continue;
                cells_[ip] = cell;
                // Selection belongs to the path, not the cell: a reused cell may still carry the
                // flag of the item it showed before.
                cell->setSelected(selected_.count(ip) != 0);
                if (auto d = collectionDelegate()) d->collectionView_willDisplayCell_forItemAtIndexPath(*this, *cell, ip);
                // Placed without animation, so that in an animated pass a new cell does not fly in
                // from where it last was.
                View::performWithoutAnimation([&] { place(*cell, *a); });
                addBelowIndicators(cell);
            } else {
                cell = it->second;
            }
            if (moving_ && ip == *moving_) continue;  // follows the touch
            IndexPath shown = shownAt(ip);
            // A shifted item borrows the attributes of the slot it is shown at; if the layout has
            // none for that slot, the cell stays where it is.
            auto placeAttrs = shown == ip ? a : layout_->layoutAttributesForItemAtIndexPath(shown);
            if (placeAttrs) place(*cell, *placeAttrs);
        } else if (a->representedElementCategory() == CollectionElementCategory::SupplementaryView) {
            Supplementary key{a->representedElementKind(), a->indexPath()};
            auto it = supplementaries_.find(key);
            if (it == supplementaries_.end()) {
                auto v = ds->collectionView_viewForSupplementaryElementOfKind_atIndexPath(*this, key.kind, key.ip);
                if (!v) continue;
                supplementaries_[key] = v;
                View::performWithoutAnimation([&] { place(*v, *a); });
                addBelowIndicators(v);
            } else {
                // Supplementary views keep their own place during a move; only cells are shifted.
                place(*it->second, *a);
            }
        }
    }
}

// --- batch updates

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>& ips) {
    // Outside a batch the call wraps itself in one: performBatchUpdates_completion sets recording_
    // and runs the lambda, which comes back here and records. The other update methods work the
    // same way.
    if (!recording_) return performBatchUpdates_completion([&] { insertItemsAtIndexPaths(ips); }, nullptr);
    for (const auto& ip : ips) recording_->push_back({CollectionUpdateAction::Insert, {}, ip});
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& ips) {
    if (!recording_) return performBatchUpdates_completion([&] { deleteItemsAtIndexPaths(ips); }, nullptr);
    // Deletes and reloads name the path before the update, inserts the path after it, and moves
    // carry both.
    for (const auto& ip : ips) recording_->push_back({CollectionUpdateAction::Delete, ip, {}});
}

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& ips) {
    if (!recording_) return performBatchUpdates_completion([&] { reloadItemsAtIndexPaths(ips); }, nullptr);
    for (const auto& ip : ips) recording_->push_back({CollectionUpdateAction::Reload, ip, {}});
}

void CollectionView::moveItemAtIndexPath_toIndexPath(const IndexPath& from, const IndexPath& to) {
    if (!recording_) return performBatchUpdates_completion([&] { moveItemAtIndexPath_toIndexPath(from, to); }, nullptr);
    recording_->push_back({CollectionUpdateAction::Move, from, to});
}

void CollectionView::insertSections(const std::set<long>& sections) {
    if (!recording_) return performBatchUpdates_completion([&] { insertSections(sections); }, nullptr);
    // A path with one index stands for a whole section; applyUpdates tells sections from items by
    // the path length, 1 or 2.
    for (long s : sections) recording_->push_back({CollectionUpdateAction::Insert, {}, IndexPath{s}});
}

void CollectionView::deleteSections(const std::set<long>& sections) {
    if (!recording_) return performBatchUpdates_completion([&] { deleteSections(sections); }, nullptr);
    for (long s : sections) recording_->push_back({CollectionUpdateAction::Delete, IndexPath{s}, {}});
}

void CollectionView::performBatchUpdates_completion(const std::function<void()>& updates, std::function<void(bool)> completion) {
    if (recording_) {  // nested: part of the outer batch
        if (updates) updates();
        // The inner completion is queued on the main run loop and does not wait for the outer
        // batch's animation.
        if (completion) core::RunLoop::main().enqueue([completion] { completion(true); });
        return;
    }
    // The block is expected to change the data, so the old counts must be read before it runs;
    // read later, they would already be the new ones.
    if (!countsRead_) readCounts();
    recording_.emplace();
    if (updates) updates();
    // Recording ends before the updates are applied, so an update requested from a callback during
    // applyUpdates starts its own batch instead of being added to this one.
    std::vector<Update> recorded = std::move(*recording_);
    recording_.reset();
    applyUpdates(std::move(recorded), std::move(completion));
}

// Checks the recorded updates against the counts, maps old paths to new ones, re-keys cells and
// selection, then animates. The data source must already report the new state. Updates that do not
// add up are not applied: the view reloads instead.
void CollectionView::applyUpdates(std::vector<Update> updates, std::function<void(bool)> completion) {
    // Holds the view while delegate and data source callbacks run, in case one of them releases
    // it.
    auto keep = shared_from_this();
    std::vector<long> oldCounts = counts_;
    readCounts();
    std::vector<long> newCounts = counts_;
    std::string problem;

    // Sections first.
    std::set<long> deletedSections, insertedSections;
    for (const auto& u : updates) {
        if (u.action == CollectionUpdateAction::Delete && u.before.length() == 1) deletedSections.insert(u.before.section());
        if (u.action == CollectionUpdateAction::Insert && u.after.length() == 1) insertedSections.insert(u.after.section());
    }
    // Surviving old sections fill, in order, the new sections that were not inserted. With three
    // sections, deleting 0 and inserting 1 leaves survivors 1 and 2: old 1 becomes new 0, new 1 is
    // the inserted one, and old 2 stays 2.
    std::map<long, long> sectionMap;  // old -> new
    {
        std::vector<long> survivors;
        for (long s = 0; s < long(oldCounts.size()); ++s)
            if (!deletedSections.count(s)) survivors.push_back(s);
        size_t k = 0;
        for (long ns = 0; ns < long(newCounts.size()); ++ns) {
            if (insertedSections.count(ns)) continue;
            if (k < survivors.size()) sectionMap[survivors[k]] = ns;
            ++k;
        }
        // k has counted the new sections that were not inserted; each needs exactly one survivor.
        if (k != survivors.size())
            problem = "the number of sections (" + std::to_string(newCounts.size()) + ") does not match " +
                      std::to_string(oldCounts.size()) + " - " + std::to_string(deletedSections.size()) + " + " +
                      std::to_string(insertedSections.size());
    }

    // Items: deleted and moved-from paths name the old state, inserted and moved-to the new.
    std::set<IndexPath> deleted, inserted, reloaded;
    std::map<IndexPath, IndexPath> moves;
    for (const auto& u : updates) {
        switch (u.action) {
        case CollectionUpdateAction::Delete:
            if (u.before.length() == 2) deleted.insert(u.before);
            break;
        case CollectionUpdateAction::Insert:
            if (u.after.length() == 2) inserted.insert(u.after);
            break;
        case CollectionUpdateAction::Reload: reloaded.insert(u.before); break;
        case CollectionUpdateAction::Move: moves[u.before] = u.after; break;
        default: break;
        }
    }
    // Range tests against the old and new counts. The checks below test problem.empty() first, so
    // the first fault found is the one reported.
    auto inOld = [&](const IndexPath& ip) {
        return ip.section() >= 0 && ip.section() < long(oldCounts.size()) && ip.item() >= 0 &&
               ip.item() < oldCounts[size_t(ip.section())];
    };
    auto inNew = [&](const IndexPath& ip) {
        return ip.section() >= 0 && ip.section() < long(newCounts.size()) && ip.item() >= 0 &&
               ip.item() < newCounts[size_t(ip.section())];
    };
    for (const auto& ip : deleted)
        if (problem.empty() && !inOld(ip)) problem = "delete of item " + ip.describe() + " that does not exist";
    for (const auto& ip : reloaded)
        if (problem.empty() && !inOld(ip)) problem = "reload of item " + ip.describe() + " that does not exist";
    for (const auto& ip : inserted)
        if (problem.empty() && !inNew(ip)) problem = "insert of item " + ip.describe() + " beyond the new count";
    for (const auto& [a, b] : moves)
        if (problem.empty() && (!inOld(a) || !inNew(b))) problem = "move " + a.describe() + " -> " + b.describe() + " out of range";

    std::map<IndexPath, IndexPath> itemMap;  // old -> new, for every surviving item
    // Moves fix their own pairs. The loop below gives the remaining survivors the slots that are
    // left.
    for (const auto& [a, b] : moves) itemMap[a] = b;
    for (long ns = 0; problem.empty() && ns < long(newCounts.size()); ++ns) {
        std::vector<IndexPath> survivors;
        // An inserted section has no survivors, so its items must all come from inserts or moves.
        if (!insertedSections.count(ns)) {
            long os = -1;
            for (const auto& [o, n] : sectionMap)
                if (n == ns) os = o;
            if (os >= 0)
                for (long i = 0; i < oldCounts[size_t(os)]; ++i) {
                    IndexPath ip{os, i};
                    if (!deleted.count(ip) && !moves.count(ip)) survivors.push_back(ip);
                }
        }
        // Slots claimed by inserts and moves; survivors fill the free ones in order. With four
        // items, deleting item 1 and inserting at 0 gives taken {0} and survivors 0, 2 and 3,
        // which go to 1, 2 and 3.
        std::set<long> taken;
        for (const auto& ip : inserted)
            if (ip.section() == ns) taken.insert(ip.item());
        for (const auto& [a, b] : moves)
            if (b.section() == ns) taken.insert(b.item());
        size_t k = 0;
        for (long i = 0; i < newCounts[size_t(ns)]; ++i) {
            if (taken.count(i)) continue;
            if (k < survivors.size()) itemMap[survivors[k]] = IndexPath{ns, i};
            ++k;
        }
        // Free slots and survivors must pair off exactly. If one of four items is deleted but the
        // source still reports four, three survivors face four slots and the update is refused.
        if (k != survivors.size() || long(taken.size()) + long(survivors.size()) != newCounts[size_t(ns)])
            problem = "the number of items in section " + std::to_string(ns) + " (" + std::to_string(newCounts[size_t(ns)]) +
                      ") does not match the items before the update plus the inserted minus the deleted";
    }
    if (problem.empty()) {
        // Items of deleted sections cannot survive.
        for (auto it = itemMap.begin(); it != itemMap.end();) {
            // An item moved out of a deleted section keeps its entry, since its move names a new
            // place for it.
            if (deletedSections.count(it->first.section()) && !moves.count(it->first))
                it = itemMap.erase(it);
            else
                ++it;
        }
    }

    if (!problem.empty()) {
        core::logTagged("UI", "Invalid batch update: %s; reloading the collection view", problem.c_str());
        // The reload also clears the selection. Layout runs at once, so the new cells are in place
        // when the completion is called with false.
        reloadData();
        layoutIfNeeded();
        if (completion) core::RunLoop::main().enqueue([completion] { completion(false); });
        return;
    }

    // What the layout is told.
    std::vector<UpdateItemRef> items;
    for (const auto& u : updates) {
        std::optional<IndexPath> before, after;
        if (u.action == CollectionUpdateAction::Delete || u.action == CollectionUpdateAction::Reload ||
            u.action == CollectionUpdateAction::Move)
            before = u.before;
        if (u.action == CollectionUpdateAction::Insert || u.action == CollectionUpdateAction::Move) after = u.after;
        // A reloaded item is reported with both paths, as other updates in the batch may have
        // shifted it.
        if (u.action == CollectionUpdateAction::Reload && itemMap.count(u.before)) after = itemMap[u.before];
        items.push_back(core::make<CollectionViewUpdateItem>(u.action, before, after));
    }

    // Where the cells were.
    std::map<IndexPath, LayoutAttributesRef> before;
    for (const auto& [ip, cell] : cells_)
        if (auto a = layout_->layoutAttributesForItemAtIndexPath(ip)) before[ip] = a;
    layout_->keepAttributesBeforeUpdate(before);

    // Cells and selection follow their items.
    std::map<IndexPath, CollectionViewCellRef> moved;
    // Cells without a new path, and the old cells of reloaded items. They leave cells_ now but
    // remain subviews so they can animate out; finish recycles them.
    std::vector<std::pair<IndexPath, CollectionViewCellRef>> leaving;
    for (const auto& [ip, cell] : cells_) {
        auto it = itemMap.find(ip);
        if (it == itemMap.end() || reloaded.count(ip))
            leaving.emplace_back(ip, cell);
        else
            moved[it->second] = cell;
    }
    cells_ = std::move(moved);
    // Selected items follow their new paths, reloaded ones included; items that are gone drop out
    // of the selection.
    std::set<IndexPath> selected;
    for (const auto& ip : selected_)
        if (auto it = itemMap.find(ip); it != itemMap.end()) selected.insert(it->second);
    selected_ = std::move(selected);
    // Supplementary views are not carried over: layoutCells asks the data source for them again at
    // their new paths.
    for (const auto& [key, v] : supplementaries_) {
        v->removeFromSuperview();
        reusePool_[v->reuseIdentifier()].push_back(v);
    }
    supplementaries_.clear();

    // As the platform does: the layout prepares for the new state, then hears the updates.
    layout_->invalidateLayout();
    layout_->prepareIfNeeded();
    layout_->prepareForCollectionViewUpdates(items);
    gfx::Size cs = layout_->collectionViewContentSize();
    if (cs != contentSize()) setContentSize(cs);
    // Content may have shrunk: an offset of 800 with a new maximum of 600 becomes 600. This comes
    // before bounds() is read below to decide which new items are visible.
    setContentOffset(gfx::Point(std::min(contentOffset().x, maximumContentOffset().x),
                                std::min(contentOffset().y, maximumContentOffset().y)));

    // New cells start from their initial attributes.
    auto ds = dataSource();
    gfx::Rect visible = bounds();
    std::set<IndexPath> appearing = inserted;
    for (const auto& [a, b] : itemMap)
        if (reloaded.count(a)) appearing.insert(b);
    for (const auto& ip : appearing) {
        auto finalAttrs = layout_->layoutAttributesForItemAtIndexPath(ip);
        // Items outside the visible bounds get no cell now; layoutCells makes one when they come
        // into view. The last test prevents a second cell for the same path.
        if (!ds || !finalAttrs || !finalAttrs->frame().intersects(visible) || cells_.count(ip)) continue;
        auto cell = ds->collectionView_cellForItemAtIndexPath(*this, ip);
        if (!cell) continue;
        cells_[ip] = cell;
        cell->setSelected(selected_.count(ip) != 0);
        auto initial = layout_->initialLayoutAttributesForAppearingItemAtIndexPath(ip);
        // Starts at the layout's initial attributes, or at the final ones if it gives none.
        // layoutCells then moves the cell to its final place inside the animation.
        View::performWithoutAnimation([&] { place(*cell, initial ? *initial : *finalAttrs); });
        // Behind the other subviews, so an arriving cell appears from beneath those already there.
        insertSubview_atIndex(cell, 0);
        if (auto d = collectionDelegate()) d->collectionView_willDisplayCell_forItemAtIndexPath(*this, *cell, ip);
    }

    // The view may be gone when the animation ends, so finish holds it weakly. The caller's
    // completion runs either way, after the leaving cells are recycled and the layout has finished
    // its update.
    std::weak_ptr<CollectionView> weak = std::static_pointer_cast<CollectionView>(shared_from_this());
    auto finish = [weak, leaving, completion](bool finished) {
        if (auto self = weak.lock()) {
            for (const auto& [ip, cell] : leaving) self->recycle(cell, ip);
            self->layout_->finalizeCollectionViewUpdates();
            self->layout_->keepAttributesBeforeUpdate({});
        }
        if (completion) completion(finished);
    };
    // The block captures locals by reference, so it relies on running before this function
    // returns; finish runs later and therefore holds copies.
    View::animateWithDuration_animations_completion(
        kUpdateDuration,
        [&] {
            layoutCells(true);
            for (const auto& [ip, cell] : leaving) {
                auto f = layout_->finalLayoutAttributesForDisappearingItemAtIndexPath(ip);
                // Without final attributes a leaving cell stays where it is until finish recycles
                // it.
                if (f) place(*cell, *f);
            }
        },
        finish);
}

// --- selection

void CollectionView::selectItemAtIndexPath_animated_scrollPosition(const std::optional<IndexPath>& ip, bool animated,
                                                                   unsigned position) {
    // No path clears the selection. The loops walk a copy because deselecting erases from
    // selected_. Unlike a tap, selecting from code does not call the delegate's select or deselect
    // methods.
    if (!ip) {
        for (const auto& s : std::set(selected_)) deselectItemAtIndexPath_animated(s, animated);
        return;
    }
    if (!allowsMultiple_)
        for (const auto& s : std::set(selected_))
            if (s != *ip) deselectItemAtIndexPath_animated(s, animated);
    selected_.insert(*ip);
    if (auto cell = cellForItemAtIndexPath(*ip)) cell->setSelected(true);
    if (position != CollectionViewScrollPositionNone) scrollToItemAtIndexPath_atScrollPosition_animated(*ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath_animated(const IndexPath& ip, bool) {
    // Works for items off screen too: the path is erased, and a cell made later takes its flag
    // from selected_.
    selected_.erase(ip);
    if (auto cell = cellForItemAtIndexPath(ip)) cell->setSelected(false);
}

// --- queries

std::vector<CollectionViewCellRef> CollectionView::visibleCells() const {
    // In index path order, since cells_ is an ordered map, not in order of position on screen.
    std::vector<CollectionViewCellRef> out;
    for (const auto& [ip, cell] : cells_) out.push_back(cell);
    return out;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (const auto& [ip, cell] : cells_) out.push_back(ip);
    return out;
}

CollectionViewCellRef CollectionView::cellForItemAtIndexPath(const IndexPath& ip) const {
    auto it = cells_.find(ip);
    return it == cells_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    for (const auto& [ip, c] : cells_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

// Asks the layout for a 1 by 1 rectangle centred on the point, then tests the frames exactly; (10,
// 20) probes from (9.5, 19.5). As it reads the layout and not the cells, the slots it finds during
// an interactive move are the unshifted ones.
std::optional<IndexPath> CollectionView::itemAtPoint(gfx::Point p) const {
    if (!layout_) return std::nullopt;
    for (const auto& a : layout_->layoutAttributesForElementsInRect(gfx::Rect(p.x - 0.5, p.y - 0.5, 1, 1)))
        if (a->representedElementCategory() == CollectionElementCategory::Cell && a->frame().contains(p)) return a->indexPath();
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(gfx::Point p) const { return itemAtPoint(p); }

LayoutAttributesRef CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& ip) const {
    return layout_ ? layout_->layoutAttributesForItemAtIndexPath(ip) : nullptr;
}

std::shared_ptr<CollectionReusableView> CollectionView::supplementaryViewForElementKind_atIndexPath(const std::string& kind,
                                                                                                   const IndexPath& ip) const {
    auto it = supplementaries_.find({kind, ip});
    return it == supplementaries_.end() ? nullptr : it->second;
}

void CollectionView::scrollToItemAtIndexPath_atScrollPosition_animated(const IndexPath& ip, unsigned position, bool animated) {
    // The layout must be prepared to know the item's frame, which may be asked for before the
    // first layout pass.
    if (layout_) layout_->prepareIfNeeded();
    auto a = layoutAttributesForItemAtIndexPath(ip);
    if (!a) {
        core::logTagged("UI", "cannot scroll to item %s: it does not exist", ip.describe().c_str());
        return;
    }
    gfx::Rect f = a->frame();
    gfx::Size b = bounds().size;
    if (position == CollectionViewScrollPositionNone) return scrollRectToVisible_animated(f, animated);
    gfx::Point o = contentOffset();
    // For a frame from y 600 to 700 in a view 400 high, top gives 600, centred 450 and bottom 300.
    // If several flags of one axis are set, the last one tested wins; an axis without a flag keeps
    // its offset.
    if (position & CollectionViewScrollPositionTop) o.y = f.minY();
    if (position & CollectionViewScrollPositionCenteredVertically) o.y = f.midY() - b.height / 2;
    if (position & CollectionViewScrollPositionBottom) o.y = f.maxY() - b.height;
    if (position & CollectionViewScrollPositionLeft) o.x = f.minX();
    if (position & CollectionViewScrollPositionCenteredHorizontally) o.x = f.midX() - b.width / 2;
    if (position & CollectionViewScrollPositionRight) o.x = f.maxX() - b.width;
    gfx::Point lo = minimumContentOffset(), hi = maximumContentOffset();
    // Keeps the target within the scrollable range: with a maximum of 400, a wanted offset of 600
    // becomes 400.
    o = {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
    setContentOffset_animated(o, animated);
    // Lays out now, so the item's cell can be looked up as soon as this returns.
    if (!animated) layoutIfNeeded();
}

// --- interactive movement

bool CollectionView::beginInteractiveMovementForItemAtIndexPath(const IndexPath& ip) {
    auto ds = dataSource();
    // One move at a time, and only for an item with a cell on screen, since that cell is what gets
    // dragged.
    if (moving_ || !ds || !cellForItemAtIndexPath(ip) || !ds->collectionView_canMoveItemAtIndexPath(*this, ip)) return false;
    moving_ = ip;
    // The target starts at the item's own path, so no neighbour is shifted yet.
    movingTarget_ = ip;
    bringSubviewToFront(cellForItemAtIndexPath(ip).get());
    return true;
}

void CollectionView::updateInteractiveMovementTargetPosition(gfx::Point p) {
    if (!moving_) return;
    if (auto cell = cellForItemAtIndexPath(*moving_)) cell->setCenter(p);
    auto target = itemAtPoint(p);
    // Reacts only to a new slot in the same section, so the neighbours animate once per slot
    // crossed. Over a gap or another section the last target stands.
    if (target && target != movingTarget_ && target->section() == moving_->section()) {
        movingTarget_ = target;
        View::animateWithDuration_animations(0.2, [&] { layoutCells(true); });
    }
}

void CollectionView::endInteractiveMovement() {
    if (!moving_) return;
    IndexPath from = *moving_, to = movingTarget_.value_or(from);
    // Cleared before the data source is told, so a layout triggered from there no longer treats
    // the item as dragged.
    moving_.reset();
    movingTarget_.reset();
    if (from != to) {
        if (auto ds = dataSource()) ds->collectionView_moveItemAtIndexPath_toIndexPath(*this, from, to);
        // The cells of the section shift like their items did.
        std::map<IndexPath, CollectionViewCellRef> remapped;
        // Gives each old path its new one, as shownAt does for the neighbours, plus the moved item
        // itself: from 1 to 3, item 1 becomes 3, 2 becomes 1 and 3 becomes 2. No two paths meet,
        // so no cell is lost in the re-keying.
        auto shift = [&](const IndexPath& ip) -> IndexPath {
            if (ip == from) return to;
            long i = ip.item();
            if (ip.section() != from.section()) return ip;
            if (from.item() < to.item() && i > from.item() && i <= to.item()) return IndexPath{ip.section(), i - 1};
            if (to.item() < from.item() && i >= to.item() && i < from.item()) return IndexPath{ip.section(), i + 1};
            return ip;
        };
        for (const auto& [ip, cell] : cells_) remapped[shift(ip)] = cell;
        cells_ = std::move(remapped);
        std::set<IndexPath> sel;
        for (const auto& ip : selected_) sel.insert(shift(ip));
        selected_ = std::move(sel);
        // The data source must have moved its item by now, because the counts are read from it
        // again.
        readCounts();
        layout_->invalidateLayout();
        layout_->prepareIfNeeded();
    }
    // Runs even when nothing changed place: the dragged cell still has to glide from the touch
    // back to its slot.
    View::animateWithDuration_animations(0.2, [&] { layoutCells(true); });
}

// The data was not touched, so clearing the move and laying out again sends the dragged cell and
// its shifted neighbours back.
void CollectionView::cancelInteractiveMovement() {
    if (!moving_) return;
    moving_.reset();
    movingTarget_.reset();
    View::animateWithDuration_animations(0.2, [&] { layoutCells(true); });
}

// --- touches (they reach us from the cells)

void CollectionView::touchesBegan_withEvent(const TouchSet& touches, Event*) {
    // Follows one touch at a time; others are ignored until it ends or is cancelled.
    if (touches.empty() || trackedTouch_) return;
    trackedTouch_ = touches.front();
    auto ip = itemAtPoint(trackedTouch_->locationInView(this));
    if (!ip || !allowsSelection_) return;
    auto d = collectionDelegate();
    // A delegate that gives no answer counts as yes, here and in the questions asked when the
    // touch ends. Without a highlight the touch cannot select anything later.
    if (d && !d->collectionView_shouldHighlightItemAtIndexPath(*this, *ip).value_or(true)) return;
    highlighted_ = ip;
    if (auto cell = cellForItemAtIndexPath(*ip)) cell->setHighlighted(true);
}

// Drops the touch and the highlight, leaves the selection as it was and tells the delegate
// nothing.
void CollectionView::touchesCancelled_withEvent(const TouchSet&, Event*) {
    trackedTouch_.reset();
    if (highlighted_)
        if (auto cell = cellForItemAtIndexPath(*highlighted_)) cell->setHighlighted(false);
    highlighted_.reset();
}

void CollectionView::touchesEnded_withEvent(const TouchSet& touches, Event*) {
    if (!trackedTouch_ || std::find(touches.begin(), touches.end(), trackedTouch_) == touches.end()) return;
    // Delegate calls below may release the view; this keeps it until the method returns.
    auto keep = shared_from_this();
    auto ip = itemAtPoint(trackedTouch_->locationInView(this));
    trackedTouch_.reset();
    std::optional<IndexPath> was = highlighted_;
    highlighted_.reset();
    if (was)
        if (auto cell = cellForItemAtIndexPath(*was)) cell->setHighlighted(false);
    // Counts as a tap only when the touch ends on the item it highlighted. If nothing was
    // highlighted, was is empty and no item matches it.
    if (!ip || ip != was || !allowsSelection_) return;
    auto d = collectionDelegate();
    // With multiple selection, tapping a selected item deselects it. With single selection it
    // stays selected, and the delegate is told of the selection again.
    if (allowsMultiple_ && selected_.count(*ip)) {
        if (d && !d->collectionView_shouldDeselectItemAtIndexPath(*this, *ip).value_or(true)) return;
        deselectItemAtIndexPath_animated(*ip, true);
        if (d) d->collectionView_didDeselectItemAtIndexPath(*this, *ip);
        return;
    }
    // Asked before the old selection is dropped, so a refusal leaves that selection intact.
    if (d && !d->collectionView_shouldSelectItemAtIndexPath(*this, *ip).value_or(true)) return;
    // Collected first because deselecting erases from selected_, which would break the loop over
    // it.
    std::vector<IndexPath> dropped;
    if (!allowsMultiple_)
        for (const auto& s : selected_)
            if (s != *ip) dropped.push_back(s);
    for (const auto& s : dropped) {
        deselectItemAtIndexPath_animated(s, true);
        if (d) d->collectionView_didDeselectItemAtIndexPath(*this, s);
    }
    // Selection and cell are up to date before the delegate hears of it, so it can query the view
    // for the new state.
    selected_.insert(*ip);
    if (auto cell = cellForItemAtIndexPath(*ip)) cell->setSelected(true);
    if (d) d->collectionView_didSelectItemAtIndexPath(*this, *ip);
}

}  // namespace ui
