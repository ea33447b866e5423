#pragma once
// Collection view layouts: the layout answers where every cell and supplementary view goes.
// A subclass overrides the queries (prepareLayout, collectionViewContentSize, the attribute
// queries, the appearing and disappearing attributes, the update hooks, target offsets) and
// may make its own attributes class by overriding makeLayoutAttributes.
//
// CollectionViewFlowLayout lays items in lines (rows when scrolling vertically, columns when
// horizontally): each section has its header, its insets, its items and its footer. Full
// lines spread their items over the line; the last line keeps the minimum spacing.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Geometry.h"

namespace ui {

class CollectionView;

// A path of indexes; collection views use (section, item).
struct IndexPath {
    std::vector<long> indexes;
    IndexPath() = default;
    IndexPath(std::initializer_list<long> i) : indexes(i) {}
    static IndexPath indexPathForItem_inSection(long item, long section) { return {section, item}; }
    long section() const { return indexes.size() > 0 ? indexes[0] : 0; }
    long item() const { return indexes.size() > 1 ? indexes[1] : 0; }
    long row() const { return item(); }
    size_t length() const { return indexes.size(); }
    auto operator<=>(const IndexPath&) const = default;
    std::string describe() const;
};

extern const char* const CollectionElementKindSectionHeader;  // "UICollectionElementKindSectionHeader"
extern const char* const CollectionElementKindSectionFooter;  // "UICollectionElementKindSectionFooter"

// The platform's numbers.
enum class CollectionElementCategory { Cell = 0, SupplementaryView = 1, DecorationView = 2 };
enum class CollectionViewScrollDirection { Vertical = 0, Horizontal = 1 };

class CollectionViewLayoutAttributes : public core::Object {
    OSTREL_CLASS(CollectionViewLayoutAttributes, core::Object)
public:
    static std::shared_ptr<CollectionViewLayoutAttributes> forCellWithIndexPath(const IndexPath& ip);
    static std::shared_ptr<CollectionViewLayoutAttributes> forSupplementaryViewOfKind_withIndexPath(const std::string& kind,
                                                                                                    const IndexPath& ip);

    gfx::Rect frame() const { return {center_.x - size_.width / 2, center_.y - size_.height / 2, size_.width, size_.height}; }
    void setFrame(const gfx::Rect& f) {
        size_ = f.size;
        center_ = f.center();
    }
    gfx::Point center() const { return center_; }
    void setCenter(gfx::Point c) { center_ = c; }
    gfx::Size size() const { return size_; }
    void setSize(gfx::Size s) { size_ = s; }
    gfx::AffineTransform transform() const { return transform_; }
    void setTransform(const gfx::AffineTransform& t) { transform_ = t; }
    double alpha() const { return alpha_; }
    void setAlpha(double a) { alpha_ = a; }
    long zIndex() const { return zIndex_; }
    void setZIndex(long z) { zIndex_ = z; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    const IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(const IndexPath& ip) { indexPath_ = ip; }
    CollectionElementCategory representedElementCategory() const { return category_; }
    const std::string& representedElementKind() const { return kind_; }

    // Subclasses with more state override isEqual and copyInto (calling the base's);
    // layouts copy attributes into ones of their own class (CollectionViewLayout::copyAttributes).
    virtual std::shared_ptr<CollectionViewLayoutAttributes> copy() const;
    virtual bool isEqual(const CollectionViewLayoutAttributes& o) const;
    // Equal attributes have equal hashes (the index path, category and kind go in).
    virtual size_t hash() const;
    virtual void copyInto(CollectionViewLayoutAttributes& o) const;

private:
    friend class CollectionViewLayout;
    gfx::Point center_;
    gfx::Size size_;
    gfx::AffineTransform transform_;
    double alpha_ = 1;
    long zIndex_ = 0;
    bool hidden_ = false;
    IndexPath indexPath_;
    CollectionElementCategory category_ = CollectionElementCategory::Cell;
    std::string kind_;
};
using LayoutAttributesRef = std::shared_ptr<CollectionViewLayoutAttributes>;

// The platform's numbers.
enum class CollectionUpdateAction { Insert = 0, Delete = 1, Reload = 2, Move = 3, None = 4 };

class CollectionViewUpdateItem : public core::Object {
    OSTREL_CLASS(CollectionViewUpdateItem, core::Object)
public:
    CollectionViewUpdateItem(CollectionUpdateAction a, std::optional<IndexPath> before, std::optional<IndexPath> after)
        : action_(a), before_(std::move(before)), after_(std::move(after)) {}
    CollectionUpdateAction updateAction() const { return action_; }
    const std::optional<IndexPath>& indexPathBeforeUpdate() const { return before_; }
    const std::optional<IndexPath>& indexPathAfterUpdate() const { return after_; }

private:
    CollectionUpdateAction action_;
    std::optional<IndexPath> before_, after_;
};
using UpdateItemRef = std::shared_ptr<CollectionViewUpdateItem>;

class CollectionViewLayout : public core::Object {
    OSTREL_CLASS(CollectionViewLayout, core::Object)
public:
    CollectionView* collectionView() const { return collectionView_; }

    // The attributes this layout hands out (the platform's layoutAttributesClass).
    virtual LayoutAttributesRef makeLayoutAttributes() const;
    LayoutAttributesRef makeCellAttributes(const IndexPath& ip) const;
    LayoutAttributesRef makeSupplementaryAttributes(const std::string& kind, const IndexPath& ip) const;
    // A copy of the attributes' class this layout makes.
    LayoutAttributesRef copyAttributes(const CollectionViewLayoutAttributes& a) const;

    virtual void prepareLayout() {}
    virtual gfx::Size collectionViewContentSize() const { return {}; }
    virtual std::vector<LayoutAttributesRef> layoutAttributesForElementsInRect(const gfx::Rect&) const { return {}; }
    virtual LayoutAttributesRef layoutAttributesForItemAtIndexPath(const IndexPath&) const { return nullptr; }
    virtual LayoutAttributesRef layoutAttributesForSupplementaryViewOfKind_atIndexPath(const std::string&,
                                                                                      const IndexPath&) const {
        return nullptr;
    }
    // Defaults: an appearing item fades in where it will be, a disappearing one fades out
    // where it was.
    virtual LayoutAttributesRef initialLayoutAttributesForAppearingItemAtIndexPath(const IndexPath& ip);
    virtual LayoutAttributesRef finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& ip);
    virtual void prepareForCollectionViewUpdates(const std::vector<UpdateItemRef>&) {}
    virtual void finalizeCollectionViewUpdates() {}
    // The velocity is the content offset's, in points per millisecond (the platform's unit).
    virtual gfx::Point targetContentOffsetForProposedContentOffset_withScrollingVelocity(gfx::Point proposed, gfx::Point) {
        return proposed;
    }
    virtual gfx::Point targetContentOffsetForProposedContentOffset(gfx::Point proposed) { return proposed; }
    virtual bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) const;
    virtual void invalidateLayout();
    bool isValid() const { return valid_; }

    // For the collection view.
    void attach(CollectionView* cv) { collectionView_ = cv; }
    void prepareIfNeeded();
    // The attributes before the update began (for disappearing items).
    void keepAttributesBeforeUpdate(std::map<IndexPath, LayoutAttributesRef> before) { before_ = std::move(before); }

protected:
    std::map<IndexPath, LayoutAttributesRef> before_;

private:
    CollectionView* collectionView_ = nullptr;  // the view owns its layout
    bool valid_ = false;
};
using CollectionViewLayoutRef = std::shared_ptr<CollectionViewLayout>;

// Subclasses may override the getters of the item size, the spacings and the section inset;
// the layout pass reads them through the getters.
class CollectionViewFlowLayout : public CollectionViewLayout {
    OSTREL_CLASS(CollectionViewFlowLayout, CollectionViewLayout)
public:
    virtual gfx::Size itemSize() const { return itemSize_; }
    void setItemSize(gfx::Size s) { itemSize_ = s; invalidateLayout(); }
    virtual double minimumLineSpacing() const { return lineSpacing_; }
    void setMinimumLineSpacing(double s) { lineSpacing_ = s; invalidateLayout(); }
    virtual double minimumInteritemSpacing() const { return itemSpacing_; }
    void setMinimumInteritemSpacing(double s) { itemSpacing_ = s; invalidateLayout(); }
    virtual gfx::EdgeInsets sectionInset() const { return sectionInset_; }
    void setSectionInset(gfx::EdgeInsets i) { sectionInset_ = i; invalidateLayout(); }
    CollectionViewScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(CollectionViewScrollDirection d) { direction_ = d; invalidateLayout(); }
    gfx::Size headerReferenceSize() const { return headerSize_; }
    void setHeaderReferenceSize(gfx::Size s) { headerSize_ = s; invalidateLayout(); }
    gfx::Size footerReferenceSize() const { return footerSize_; }
    void setFooterReferenceSize(gfx::Size s) { footerSize_ = s; invalidateLayout(); }

    void prepareLayout() override;
    gfx::Size collectionViewContentSize() const override { return contentSize_; }
    std::vector<LayoutAttributesRef> layoutAttributesForElementsInRect(const gfx::Rect& rect) const override;
    LayoutAttributesRef layoutAttributesForItemAtIndexPath(const IndexPath& ip) const override;
    LayoutAttributesRef layoutAttributesForSupplementaryViewOfKind_atIndexPath(const std::string& kind,
                                                                              const IndexPath& ip) const override;
    bool shouldInvalidateLayoutForBoundsChange(const gfx::Rect& newBounds) const override;

private:
    gfx::Size itemSize_{50, 50};
    double lineSpacing_ = 10;
    double itemSpacing_ = 10;
    gfx::EdgeInsets sectionInset_;
    CollectionViewScrollDirection direction_ = CollectionViewScrollDirection::Vertical;
    gfx::Size headerSize_, footerSize_;

    gfx::Size contentSize_;
    gfx::Size preparedFor_;
    std::vector<std::vector<LayoutAttributesRef>> items_;
    std::vector<LayoutAttributesRef> headers_, footers_;
};

}  // namespace ui
