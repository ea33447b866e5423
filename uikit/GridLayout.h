#pragma once
// Grid layouts for collection views: the items of a single section on a regular grid, a fixed
// number of items per line, all of one size that follows from the view's extent across the
// lines and an aspect ratio (the item's extent along the scroll axis over its extent across).
//
// Frames and the content size are computed once per layout pass (prepareLayout) and kept;
// queries read the stored frames. Frames are relative to the content origin: the section inset
// and headers or footers that are outside the content go into the collection view's content
// inset, which every pass sets. Only a collection view with exactly one section is laid out by
// the grid; with any other number of sections the flow layout's own answer stands.
//
// Subclasses give lineCount, aspectRatio, the two spacings and sectionInset; the base raises
// core::Exception "MethodNotImplemented" for each.
//
//   PaginatedGridLayout            one item per line, scrolling snaps to whole items
//   AnimatedGridLayout             one-shot attribute changes for appearing/disappearing items
//   AnimatedPaginatedGridLayout    both
//   AnimatedCollectionViewLayoutAttributes / AnimatedCollectionViewCell
//                                  a layer animation carried from the layout to a cell

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewLayout.h"

namespace uikit {

// Optional methods of the collection view's delegate that grid layouts consult.
class GridLayoutDelegate : public ui::CollectionViewDelegateFlowLayout {
public:
    // Kinds of supplementary views for a whole section (asked for section 0).
    virtual std::optional<std::vector<std::string>> collectionView_layout_kindsOfSupplementaryViewInSection(
        ui::CollectionView&, ui::CollectionViewLayout&, long /*section*/) {
        return std::nullopt;
    }
    // Kinds of supplementary views that follow one element.
    virtual std::optional<std::vector<std::string>> collectionView_layout_kindsOfSupplementaryViewAtIndexPath(
        ui::CollectionView&, ui::CollectionViewLayout&, const ui::IndexPath&) {
        return std::nullopt;
    }
};

class GridLayout : public ui::CollectionViewFlowLayout {
    OSTREL_CLASS(GridLayout, ui::CollectionViewFlowLayout)
public:
    // --- what subclasses give
    // Items per line; a value of 0 is taken as 1 (and logged).
    virtual unsigned long lineCount() const;
    virtual double aspectRatio() const;
    double minimumLineSpacing() const override;
    double minimumInteritemSpacing() const override;
    gfx::EdgeInsets sectionInset() const override;
    // Inside: the extent is part of the content size; outside: it lives in the content inset.
    virtual bool isHeaderInsideContent() const { return false; }
    virtual bool isFooterInsideContent() const { return false; }

    // --- the stored pass
    const std::vector<gfx::Rect>& frames() const { return frames_; }
    const std::vector<ui::UpdateItemRef>& updateItems() const { return updateItems_; }

    // --- the layout pass
    void prepareLayout() override;
    // Frames, content size and a new list of update items.
    virtual void reload();
    virtual std::vector<gfx::Rect> layoutFrames() const;
    virtual gfx::Size layoutContentSize() const;
    // The size of every item (zero without a collection view).
    gfx::Size itemSize() const override;
    virtual gfx::Rect frameForItemIndex(long index) const;

    // --- queries
    gfx::Size collectionViewContentSize() const override;
    ui::LayoutAttributesRef layoutAttributesForItemAtIndexPath(const ui::IndexPath& ip) const override;
    // Section 0 paths of the stored frames that meet the rectangle, in item order.
    std::vector<ui::IndexPath> indexPathsForElementsInRect(const gfx::Rect& rect) const;
    // Footer, header, then the items; then what the delegate adds.
    std::vector<ui::LayoutAttributesRef> layoutAttributesForElementsInRect(const gfx::Rect& rect) const override;
    std::vector<ui::LayoutAttributesRef> layoutAttributesByAddingSupplementaryViewsTo(
        const std::vector<ui::LayoutAttributesRef>& attributes) const;

    // --- batch updates
    void prepareForCollectionViewUpdates(const std::vector<ui::UpdateItemRef>& items) override;
    void finalizeCollectionViewUpdates() override;
    // After-update paths of the insert items (any kind).
    virtual std::vector<ui::IndexPath> indexPathsToInsertForSupplementaryViewOfKind(const std::string& kind) const;
    // Before-update paths of the delete items (any kind).
    virtual std::vector<ui::IndexPath> indexPathsToDeleteForSupplementaryViewOfKind(const std::string& kind) const;

protected:
    bool isVertical() const { return scrollDirection() == ui::CollectionViewScrollDirection::Vertical; }
    // Laid out by the grid: a collection view with exactly one section.
    bool hasGrid() const;

private:
    unsigned long itemsPerLine() const;

    std::vector<gfx::Rect> frames_;
    gfx::Size contentSize_;
    std::vector<ui::UpdateItemRef> updateItems_;
    bool grid_ = false;
};

// What paginated grid layouts answer.
class PaginatableGridLayout {
public:
    virtual ~PaginatableGridLayout() = default;
    virtual std::optional<ui::IndexPath> indexPathForProposedContentOffset(gfx::Point offset) const = 0;
    virtual std::optional<ui::IndexPath> currentIndexPath() const = 0;
    virtual std::optional<ui::IndexPath> nextIndexPath() const = 0;
    virtual double progress() const = 0;
};

// Snapping for a grid of one item per line. Offsets are content offsets; "the item at an
// offset" is the one under the centre of the visible area along the scroll axis.
class PaginationDelegate : public core::Object {
    OSTREL_CLASS(PaginationDelegate, core::Object)
public:
    std::shared_ptr<GridLayout> layout() const { return layout_.lock(); }
    void setLayout(std::weak_ptr<GridLayout> l) { layout_ = std::move(l); }
    unsigned long lineCount() const { return 1; }

    // The first item whose extent along the axis holds the probe, else the one whose nearer
    // edge is closest (ties keep the earlier item); empty without frames.
    std::optional<ui::IndexPath> indexPathForProposedContentOffset(gfx::Point offset) const;
    // The offset that puts the item at the start of the visible area, inside the content inset.
    gfx::Point targetContentOffsetForIndexPath(const ui::IndexPath& ip) const;
    // The nearest item's offset, then what the collection view's delegate makes of it.
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed) const;
    // Velocity in points per millisecond: a flick faster than 0.5 steps one item from the
    // current one when the proposed offset would keep it; never past the first or last item.
    gfx::Point targetContentOffsetForProposedContentOffset_withScrollingVelocity(gfx::Point proposed, gfx::Point velocity) const;
    std::optional<ui::IndexPath> currentIndexPath() const;
    // The item the visible centre is moving towards from the current one; empty when centred.
    std::optional<ui::IndexPath> nextIndexPath() const;
    // 0 with an item centred, 0.5 halfway between two.
    double progress() const;

private:
    std::weak_ptr<GridLayout> layout_;
};
using PaginationDelegateRef = std::shared_ptr<PaginationDelegate>;

// Pagination over a grid layout class: lineCount, the protocol and the target offsets go to
// the pagination delegate, which both ways of making the layout create.
template <class Base>
class PaginatedLayout : public Base, public PaginatableGridLayout {
public:
    void postInit() {
        if constexpr (core::HasPostInit<Base>) Base::postInit();
        paginationDelegate_ = core::make<PaginationDelegate>();
        paginationDelegate_->setLayout(std::static_pointer_cast<GridLayout>(this->shared_from_this()));
    }
    const PaginationDelegateRef& paginationDelegate() const { return paginationDelegate_; }
    void setPaginationDelegate(PaginationDelegateRef d) { paginationDelegate_ = std::move(d); }

    unsigned long lineCount() const override { return paginationDelegate_ ? paginationDelegate_->lineCount() : 1; }
    std::optional<ui::IndexPath> indexPathForProposedContentOffset(gfx::Point offset) const override {
        return paginationDelegate_ ? paginationDelegate_->indexPathForProposedContentOffset(offset) : std::nullopt;
    }
    std::optional<ui::IndexPath> currentIndexPath() const override {
        return paginationDelegate_ ? paginationDelegate_->currentIndexPath() : std::nullopt;
    }
    std::optional<ui::IndexPath> nextIndexPath() const override {
        return paginationDelegate_ ? paginationDelegate_->nextIndexPath() : std::nullopt;
    }
    double progress() const override { return paginationDelegate_ ? paginationDelegate_->progress() : 0; }
    gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed) override {
        return paginationDelegate_ ? paginationDelegate_->targetContentOffsetForProposedContentOffset(proposed) : proposed;
    }
    gfx::Point targetContentOffsetForProposedContentOffset_withScrollingVelocity(gfx::Point proposed, gfx::Point velocity) override {
        return paginationDelegate_
                   ? paginationDelegate_->targetContentOffsetForProposedContentOffset_withScrollingVelocity(proposed, velocity)
                   : proposed;
    }

private:
    PaginationDelegateRef paginationDelegate_;
};

class PaginatedGridLayout : public PaginatedLayout<GridLayout> {
    OSTREL_CLASS(PaginatedGridLayout, GridLayout)
};

// Attributes that carry a layer animation (held strongly). Copies carry a copy of the
// animation. Animations compare by identity, as the platform's do.
class AnimatedCollectionViewLayoutAttributes : public ui::CollectionViewLayoutAttributes {
    OSTREL_CLASS(AnimatedCollectionViewLayoutAttributes, ui::CollectionViewLayoutAttributes)
public:
    const ui::AnimationRef& animation() const { return animation_; }
    void setAnimation(ui::AnimationRef a) { animation_ = std::move(a); }

    ui::LayoutAttributesRef copy() const override;
    void copyInto(ui::CollectionViewLayoutAttributes& o) const override;
    // The platform's equality, and both animations absent or the same (attributes of the
    // platform's class have none).
    bool isEqual(const ui::CollectionViewLayoutAttributes& o) const override;
    // The platform's hash; with an animation, the animation's hash + 31 x the platform's.
    size_t hash() const override;

private:
    ui::AnimationRef animation_;
};

// Changes the attributes of an appearing or disappearing item.
using LayoutAttributesConfiguration = std::function<void(ui::CollectionViewLayoutAttributes&)>;

// A grid whose callers post one-shot configurations by index path: each applies to exactly one
// animated appearance (or disappearance) of its item, then is dropped.
class AnimatedGridLayout : public GridLayout {
    OSTREL_CLASS(AnimatedGridLayout, GridLayout)
public:
    using Configurations = std::map<std::string, LayoutAttributesConfiguration>;  // by index-path key

    ui::LayoutAttributesRef makeLayoutAttributes() const override;

    void postAppearingConfiguration_atIndexPath(LayoutAttributesConfiguration block, const ui::IndexPath& ip);
    void postDisappearingConfiguration_atIndexPath(LayoutAttributesConfiguration block, const ui::IndexPath& ip);
    // Present only while they hold entries.
    const std::optional<Configurations>& appearingConfigurations() const { return appearing_; }
    const std::optional<Configurations>& disappearingConfigurations() const { return disappearing_; }

    // With a posted configuration: the item's attributes, configured; otherwise the platform's.
    ui::LayoutAttributesRef initialLayoutAttributesForAppearingItemAtIndexPath(const ui::IndexPath& ip) override;
    // With a posted configuration: the item's attributes (those it had before the update when
    // its path is past the new end), configured; otherwise the platform's.
    ui::LayoutAttributesRef finalLayoutAttributesForDisappearingItemAtIndexPath(const ui::IndexPath& ip) override;

private:
    std::optional<Configurations> appearing_, disappearing_;
};

class AnimatedPaginatedGridLayout : public PaginatedLayout<AnimatedGridLayout> {
    OSTREL_CLASS(AnimatedPaginatedGridLayout, AnimatedGridLayout)
};

// A cell that, after applying attributes the platform way, adds the animation that
// AnimatedCollectionViewLayoutAttributes carry to its layer (with no key).
class AnimatedCollectionViewCell : public ui::CollectionViewCell {
    OSTREL_CLASS(AnimatedCollectionViewCell, ui::CollectionViewCell)
public:
    void applyLayoutAttributes(const ui::CollectionViewLayoutAttributes& a) override;
};

}  // namespace uikit
