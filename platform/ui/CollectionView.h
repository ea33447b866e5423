/*
 * Connects a data source that supplies counts and views, a delegate that is asked about selection,
 * highlighting and flow metrics, and a layout that decides every position. The view keeps the
 * section counts it has read, and the layout works from those counts through the view instead of
 * asking the data source itself. Cells and supplementary views in use sit in maps keyed by index
 * path, and spare ones wait in a pool. The source and the delegate are held weakly, so their owner
 * must keep them alive.
 */
#pragma once
// A collection view: cells (and section headers and footers) placed by its layout, made by its
// data source from registered classes and reused as they scroll out of view.
//
// Batch updates: the updates block records inserts, deletes, reloads and moves (deleted and
// moved-from paths name the old state, inserted and moved-to paths the new one) while the data
// source changes its model. Afterwards the counts must agree with the recorded changes; when
// they do not, the view logs it and reloads everything (the platform throws). Surviving cells
// keep their objects and move to their new places, inserted ones appear from the layout's
// initial attributes, deleted ones leave through its final attributes; the completion runs
// once, after the animation (finished = true), or on the next turn without animation.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/CollectionViewLayout.h"
#include "platform/ui/ScrollView.h"

namespace ui {

class CollectionView;

// The identifier is stored on the object itself, so it is still known once the view has left the
// maps that are keyed by index path.
class CollectionReusableView : public View {
    OSTREL_CLASS(CollectionReusableView, View)
public:
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The same object can come back for a different item, so a subclass that keeps anything
    // belonging to the old item must clear it here.
    virtual void prepareForReuse() {}
    // The base ignores the attributes. A subclass overrides this to take values that its own
    // drawing or subviews depend on.
    virtual void applyLayoutAttributes(const CollectionViewLayoutAttributes&) {}

    // For the collection view.
    void setReuseIdentifier(std::string id) { reuseIdentifier_ = std::move(id); }

private:
    std::string reuseIdentifier_;
};

class CollectionViewCell : public CollectionReusableView {
    OSTREL_CLASS(CollectionViewCell, CollectionReusableView)
public:
    void postInit();
    const ViewRef& contentView() const { return contentView_; }
    bool isSelected() const { return selected_; }
    // An override has to call this version, because selected_ is private and isSelected() reads
    // it. The same holds for setHighlighted() and highlighted_.
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    const ViewRef& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewRef v);
    const ViewRef& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(ViewRef v);
    void layoutSubviews() override;

private:
    ViewRef contentView_, backgroundView_, selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};
using CollectionViewCellRef = std::shared_ptr<CollectionViewCell>;

// The item count and the cell must be supplied. The remaining methods have defaults that give one
// section, no supplementary views and no movable items.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual long numberOfSectionsInCollectionView(CollectionView&) { return 1; }
    virtual long collectionView_numberOfItemsInSection(CollectionView&, long section) = 0;
    virtual CollectionViewCellRef collectionView_cellForItemAtIndexPath(CollectionView&, const IndexPath&) = 0;
    virtual std::shared_ptr<CollectionReusableView> collectionView_viewForSupplementaryElementOfKind_atIndexPath(
        CollectionView&, const std::string& /*kind*/, const IndexPath&) {
        return nullptr;
    }
    // Moving is off until the source answers true. The default move method does nothing, so a
    // source that allows moves must also override that one to reorder its model.
    virtual bool collectionView_canMoveItemAtIndexPath(CollectionView&, const IndexPath&) { return false; }
    virtual void collectionView_moveItemAtIndexPath_toIndexPath(CollectionView&, const IndexPath&, const IndexPath&) {}
};

// Extends the scroll view's delegate, so one object can serve both roles. The questions return an
// optional: an empty answer leaves the choice to the caller, which is not the same as answering
// false.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<bool> collectionView_shouldSelectItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void collectionView_didSelectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual std::optional<bool> collectionView_shouldDeselectItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void collectionView_didDeselectItemAtIndexPath(CollectionView&, const IndexPath&) {}
    virtual std::optional<bool> collectionView_shouldHighlightItemAtIndexPath(CollectionView&, const IndexPath&) { return std::nullopt; }
    virtual void collectionView_willDisplayCell_forItemAtIndexPath(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    virtual void collectionView_didEndDisplayingCell_forItemAtIndexPath(CollectionView&, CollectionViewCell&, const IndexPath&) {}
    // Layouts that snap ask this with the offset they chose; empty means "not implemented".
    virtual std::optional<gfx::Point> collectionView_targetContentOffsetForProposedContentOffset(CollectionView&, gfx::Point) {
        return std::nullopt;
    }
};

// The flow layout asks these when the delegate implements them.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    // Asked once per item each time the flow layout prepares, so a slow answer is paid for by the
    // whole content and not just the visible part. An empty answer falls back to the layout's
    // itemSize() for that item alone.
    virtual std::optional<gfx::Size> collectionView_layout_sizeForItemAtIndexPath(CollectionView&, CollectionViewLayout&,
                                                                                   const IndexPath&) {
        return std::nullopt;
    }
    // The answer replaces the layout's sectionInset() for this section and is not added to it.
    virtual std::optional<gfx::EdgeInsets> collectionView_layout_insetForSectionAtIndex(CollectionView&, CollectionViewLayout&, long) {
        return std::nullopt;
    }
    // The gap between neighbouring lines, measured along the scrolling direction. It is not added
    // after a section's last line.
    virtual std::optional<double> collectionView_layout_minimumLineSpacingForSectionAtIndex(CollectionView&, CollectionViewLayout&, long) {
        return std::nullopt;
    }
    // A lower bound: lines before the last are spread to fill the breadth, so their gaps can come
    // out wider than this.
    virtual std::optional<double> collectionView_layout_minimumInteritemSpacingForSectionAtIndex(CollectionView&,
                                                                                                 CollectionViewLayout&, long) {
        return std::nullopt;
    }
    // The flow layout uses just the length along the scrolling direction and stretches the header
    // across the full breadth. With vertical scrolling, 50 by 40 gives a header 40 high, and a
    // height of 0 gives no header. Footers work the same way.
    virtual std::optional<gfx::Size> collectionView_layout_referenceSizeForHeaderInSection(CollectionView&, CollectionViewLayout&,
                                                                                           long) {
        return std::nullopt;
    }
    virtual std::optional<gfx::Size> collectionView_layout_referenceSizeForFooterInSection(CollectionView&, CollectionViewLayout&,
                                                                                           long) {
        return std::nullopt;
    }
};

// The platform's numbers.
enum CollectionViewScrollPosition : unsigned {
    // The values are separate bits, so a vertical and a horizontal choice can be joined: Top with
    // Left is 1 | 8 = 9. That is why the methods take the position as a plain unsigned.
    CollectionViewScrollPositionNone = 0,
    CollectionViewScrollPositionTop = 1u << 0,
    CollectionViewScrollPositionCenteredVertically = 1u << 1,
    CollectionViewScrollPositionBottom = 1u << 2,
    CollectionViewScrollPositionLeft = 1u << 3,
    CollectionViewScrollPositionCenteredHorizontally = 1u << 4,
    CollectionViewScrollPositionRight = 1u << 5,
};

class CollectionView : public ScrollView {
    OSTREL_CLASS(CollectionView, ScrollView)
public:
    using CellFactory = std::function<CollectionViewCellRef()>;
    using ViewFactory = std::function<std::shared_ptr<CollectionReusableView>()>;

    static std::shared_ptr<CollectionView> withFrame_collectionViewLayout(const gfx::Rect& frame, CollectionViewLayoutRef layout);

    const CollectionViewLayoutRef& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(CollectionViewLayoutRef layout);
    // Null once the source has been destroyed, so callers must test the result before using it.
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDataSource(std::weak_ptr<CollectionViewDataSource> d);
    std::shared_ptr<CollectionViewDelegate> collectionDelegate() const { return collectionDelegate_.lock(); }
    // Also the scroll view's delegate.
    void setCollectionDelegate(std::shared_ptr<CollectionViewDelegate> d);

    // --- cells
    void registerClass_forCellWithReuseIdentifier(CellFactory factory, const std::string& id);
    // Wraps the making of a T in a factory. T has to be a CollectionViewCell that core::make can
    // build without arguments. The lambda captures nothing, so it can be stored for as long as the
    // view lives.
    template <class T>
    void registerCellClass(const std::string& id) {
        registerClass_forCellWithReuseIdentifier([] { return core::make<T>(); }, id);
    }
    void registerClass_forSupplementaryViewOfKind_withReuseIdentifier(ViewFactory factory, const std::string& kind,
                                                                      const std::string& id);
    // A reused cell (after prepareForReuse) or a new one. An identifier nobody registered is
    // logged and gives a plain cell.
    CollectionViewCellRef dequeueReusableCellWithReuseIdentifier_forIndexPath(const std::string& id, const IndexPath& ip);
    std::shared_ptr<CollectionReusableView> dequeueReusableSupplementaryViewOfKind_withReuseIdentifier_forIndexPath(
        const std::string& kind, const std::string& id, const IndexPath& ip);

    // --- data
    void reloadData();
    // Answers from the counts already read and not from the source, so a change in the model does
    // not show here until the counts are brought up to date. It is 0 while counts_ is empty.
    long numberOfSections() const { return long(counts_.size()); }
    long numberOfItemsInSection(long section) const;
    // The completion is taken by value because it can run after this call has returned. The
    // updates block is just borrowed.
    void performBatchUpdates_completion(const std::function<void()>& updates, std::function<void(bool)> completion);
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& ips);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& ips);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& ips);
    void moveItemAtIndexPath_toIndexPath(const IndexPath& from, const IndexPath& to);
    // A set drops duplicates and is walked in ascending order, so a section cannot be listed twice
    // in one call.
    void insertSections(const std::set<long>& sections);
    void deleteSections(const std::set<long>& sections);

    // --- selection
    bool allowsSelection() const { return allowsSelection_; }
    // Changes the flag alone. Items already in selected_ stay there when selection is switched
    // off.
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsMultipleSelection() const { return allowsMultiple_; }
    void setAllowsMultipleSelection(bool a) { allowsMultiple_ = a; }
    // Returns a copy in the sorted order of the set, not in the order the items were selected.
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    void selectItemAtIndexPath_animated_scrollPosition(const std::optional<IndexPath>& ip, bool animated, unsigned position);
    void deselectItemAtIndexPath_animated(const IndexPath& ip, bool animated);

    // --- queries
    std::vector<CollectionViewCellRef> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    CollectionViewCellRef cellForItemAtIndexPath(const IndexPath& ip) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    // The item whose frame (in content coordinates) holds the point.
    std::optional<IndexPath> indexPathForItemAtPoint(gfx::Point p) const;
    LayoutAttributesRef layoutAttributesForItemAtIndexPath(const IndexPath& ip) const;
    std::shared_ptr<CollectionReusableView> supplementaryViewForElementKind_atIndexPath(const std::string& kind,
                                                                                       const IndexPath& ip) const;
    void scrollToItemAtIndexPath_atScrollPosition_animated(const IndexPath& ip, unsigned position, bool animated);

    // --- interactive movement
    bool beginInteractiveMovementForItemAtIndexPath(const IndexPath& ip);
    // Where the moving cell is now (content coordinates); the others make room.
    void updateInteractiveMovementTargetPosition(gfx::Point p);
    void endInteractiveMovement();
    void cancelInteractiveMovement();
    // There is no separate flag: a move is under way exactly while moving_ holds a path.
    bool isMovingItem() const { return moving_.has_value(); }

    void layoutSubviews() override;
    void setFrame(const gfx::Rect& f) override;
    void setBounds(const gfx::Rect& b) override;

    void touchesBegan_withEvent(const TouchSet& touches, Event* event) override;
    void touchesEnded_withEvent(const TouchSet& touches, Event* event) override;
    void touchesCancelled_withEvent(const TouchSet& touches, Event* event) override;
    // The empty override replaces the inherited handler, so finger moves that reach this view do
    // nothing here.
    void touchesMoved_withEvent(const TouchSet&, Event*) override {}

protected:
    // Scrolling only marks the view for layout, so several offset changes before the next pass can
    // share one run of layoutSubviews().
    void contentOffsetDidChange() override { setNeedsLayout(); }
    // The scroll view's velocity is per second; layouts get the platform's points per millisecond.
    gfx::Point targetOffsetForDeceleration(gfx::Point proposed, gfx::Point velocity) override {
        // Dividing by 1000 turns 1500 points per second into 1.5 points per millisecond. Without a
        // layout the proposed offset is returned unchanged.
        return layout_ ? layout_->targetContentOffsetForProposedContentOffset_withScrollingVelocity(proposed, velocity / 1000)
                       : proposed;
    }

private:
    // The two paths count different lists. With items A, B and C, deleting A and moving C to the
    // front records C as before [0;2] and after [0;0], so they must not be compared as positions
    // in one list.
    struct Update {
        CollectionUpdateAction action;
        IndexPath before, after;
    };
    // The kind is part of the key because a section's header and footer share a path: the flow
    // layout gives both item 0.
    struct Supplementary {
        std::string kind;
        IndexPath ip;
        // The default comparison orders by kind and then by path, which std::map needs for its
        // keys.
        auto operator<=>(const Supplementary&) const = default;
    };
    void readCounts();
    void layoutCells(bool animated);
    void recycle(const CollectionViewCellRef& cell, const IndexPath& ip);
    void place(View& view, const CollectionViewLayoutAttributes& a);
    void applyUpdates(std::vector<Update> updates, std::function<void(bool)> completion);
    std::optional<IndexPath> itemAtPoint(gfx::Point p) const;

    CollectionViewLayoutRef layout_;
    // Weak, since an object that owns the view and also feeds it would otherwise form a cycle of
    // shared pointers that is not freed.
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> collectionDelegate_;
    std::map<std::string, CellFactory> cellFactories_;
    std::map<std::string, ViewFactory> viewFactories_;  // kind + "/" + id
    // Holds cells and supplementary views alike through their common base, so a cell taken from
    // here has to be cast back to its own type.
    std::map<std::string, std::vector<std::shared_ptr<CollectionReusableView>>> reusePool_;
    // The key is the item's current path, so it goes stale when items shift. After an insert at
    // [0;0], the cell kept under [0;3] belongs under [0;4].
    std::map<IndexPath, CollectionViewCellRef> cells_;
    std::map<Supplementary, std::shared_ptr<CollectionReusableView>> supplementaries_;
    // One entry per section, indexed by section number: {3, 0, 2} means three sections with the
    // middle one empty.
    std::vector<long> counts_;
    // Needed because an empty counts_ is ambiguous: the counts may be unread, or the source may
    // have no sections.
    bool countsRead_ = false;
    std::set<IndexPath> selected_;
    bool allowsSelection_ = true;
    bool allowsMultiple_ = false;
    // Being optional, it can tell a batch that has recorded nothing yet from no batch at all.
    std::optional<std::vector<Update>> recording_;
    // isMovingItem() tests this alone, so it has to be cleared however a move finishes.
    std::optional<IndexPath> moving_;
    std::optional<IndexPath> movingTarget_;
    std::optional<IndexPath> highlighted_;
    TouchRef trackedTouch_;
};
using CollectionViewRef = std::shared_ptr<CollectionView>;

}  // namespace ui
