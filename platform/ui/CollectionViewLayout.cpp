/*
 * Computes where items, headers and footers go and answers questions about them with copies of
 * stored attributes. Invalidating marks the layout stale and asks the view for a layout pass;
 * prepareIfNeeded() then runs prepareLayout() once, and later queries read what it stored. The
 * flow layout's queries do not prepare anything themselves, so that call has to come first. It
 * walks the sections with one running position, breaking items into lines as it goes. New
 * attributes are made through makeLayoutAttributes(), so a layout can use its own attribute type.
 */
#include "platform/ui/CollectionViewLayout.h"

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/ui/CollectionView.h"

namespace ui {

// The text equals the platform's own constants, and kinds are compared by content, so an equal
// string from elsewhere matches too.
const char* const CollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
const char* const CollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Section 0, item 3 gives "[0;3]", and a path without indexes gives "[]".
std::string IndexPath::describe() const {
    std::ostringstream s;
    s << "[";
    for (size_t i = 0; i < indexes.size(); ++i) s << (i ? ";" : "") << indexes[i];
    s << "]";
    return s.str();
}

// --- attributes

LayoutAttributesRef CollectionViewLayoutAttributes::forCellWithIndexPath(const IndexPath& ip) {
    // The category is not set here, so the value a new object starts with has to be the one for
    // cells.
    auto a = core::make<CollectionViewLayoutAttributes>();
    a->indexPath_ = ip;
    return a;
}

LayoutAttributesRef CollectionViewLayoutAttributes::forSupplementaryViewOfKind_withIndexPath(const std::string& kind,
                                                                                            const IndexPath& ip) {
    auto a = forCellWithIndexPath(ip);
    a->category_ = CollectionElementCategory::SupplementaryView;
    a->kind_ = kind;
    return a;
}

// This list has to match the one in isEqual(). A field added there but not here would make a copy
// unequal to its source.
void CollectionViewLayoutAttributes::copyInto(CollectionViewLayoutAttributes& o) const {
    o.center_ = center_;
    o.size_ = size_;
    o.transform_ = transform_;
    o.alpha_ = alpha_;
    o.zIndex_ = zIndex_;
    o.hidden_ = hidden_;
    o.indexPath_ = indexPath_;
    o.category_ = category_;
    o.kind_ = kind_;
}

// Makes the plain attribute type. CollectionViewLayout::copyAttributes() is the one that lets the
// layout choose the type.
LayoutAttributesRef CollectionViewLayoutAttributes::copy() const {
    auto a = core::make<CollectionViewLayoutAttributes>();
    copyInto(*a);
    return a;
}

bool CollectionViewLayoutAttributes::isEqual(const CollectionViewLayoutAttributes& o) const {
    return center_ == o.center_ && size_ == o.size_ && transform_ == o.transform_ && alpha_ == o.alpha_ &&
           zIndex_ == o.zIndex_ && hidden_ == o.hidden_ && indexPath_ == o.indexPath_ && category_ == o.category_ &&
           kind_ == o.kind_;
}

// Uses just the kind, category and path. isEqual() compares these too, so equal objects hash
// alike, and a change of frame or alpha leaves the hash as it was.
size_t CollectionViewLayoutAttributes::hash() const {
    size_t h = std::hash<std::string>()(kind_) * 31 + size_t(category_);
    for (long i : indexPath_.indexes) h = h * 31 + std::hash<long>()(i);
    return h;
}

// --- layout base

LayoutAttributesRef CollectionViewLayout::makeLayoutAttributes() const { return core::make<CollectionViewLayoutAttributes>(); }

// Cells and supplementary views both get their object through here, so overriding
// makeLayoutAttributes() changes the type for both.
LayoutAttributesRef CollectionViewLayout::makeCellAttributes(const IndexPath& ip) const {
    auto a = makeLayoutAttributes();
    a->indexPath_ = ip;
    return a;
}

LayoutAttributesRef CollectionViewLayout::makeSupplementaryAttributes(const std::string& kind, const IndexPath& ip) const {
    auto a = makeCellAttributes(ip);
    a->category_ = CollectionElementCategory::SupplementaryView;
    a->kind_ = kind;
    return a;
}

LayoutAttributesRef CollectionViewLayout::copyAttributes(const CollectionViewLayoutAttributes& a) const {
    auto c = makeLayoutAttributes();
    a.copyInto(*c);
    return c;
}

LayoutAttributesRef CollectionViewLayout::initialLayoutAttributesForAppearingItemAtIndexPath(const IndexPath& ip) {
    auto a = layoutAttributesForItemAtIndexPath(ip);
    if (!a) return nullptr;
    // A layout may hand out the very object it stores. Setting alpha to 0 on that one would hide
    // the item for good, so the change is made on a copy.
    a = copyAttributes(*a);
    a->setAlpha(0);
    return a;
}

LayoutAttributesRef CollectionViewLayout::finalLayoutAttributesForDisappearingItemAtIndexPath(const IndexPath& ip) {
    // The path names the old state, and the current layout may have another item there or none, so
    // the answer comes from the saved attributes.
    auto it = before_.find(ip);
    if (it == before_.end()) return nullptr;
    auto a = copyAttributes(*it->second);
    a->setAlpha(0);
    return a;
}

// By default a change of bounds, scrolling included, keeps the layout. One whose positions depend
// on the offset or size must override this.
bool CollectionViewLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect&) const { return false; }

void CollectionViewLayout::invalidateLayout() {
    // The computed attributes are kept and can still be read until the next preparation replaces
    // them.
    valid_ = false;
    if (collectionView_) collectionView_->setNeedsLayout();
}

void CollectionViewLayout::prepareIfNeeded() {
    if (valid_) return;
    // Set before the call, not after it: an invalidation made during prepareLayout() then
    // survives, and a nested prepareIfNeeded() returns at once instead of recursing.
    valid_ = true;
    prepareLayout();
}

// --- flow layout

void CollectionViewFlowLayout::prepareLayout() {
    // Cleared before the check for a view, so a detached layout answers with nothing instead of
    // old positions.
    items_.clear();
    headers_.clear();
    footers_.clear();
    contentSize_ = {};
    CollectionView* cv = collectionView();
    if (!cv) return;
    preparedFor_ = cv->bounds().size;
    // Null when there is no delegate or it is not a flow delegate; the layout's own values then
    // apply throughout.
    auto flowDelegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv->collectionDelegate());
    const bool vertical = direction_ == CollectionViewScrollDirection::Vertical;
    gfx::EdgeInsets cvInset = cv->contentInset();
    // The breadth lines fill, across the scrolling direction.
    const double breadth = vertical ? cv->bounds().size.width - cvInset.left - cvInset.right
                                    : cv->bounds().size.height - cvInset.top - cvInset.bottom;
    // Lengths along the scrolling direction ("main") and across it ("cross").
    auto mainOf = [&](gfx::Size s) { return vertical ? s.height : s.width; };
    auto crossOf = [&](gfx::Size s) { return vertical ? s.width : s.height; };
    // Lets the code below ignore the direction. Main 100, cross 10 and lengths 50 and 30 become x
    // 10, y 100, 30 wide, 50 high when vertical, and x 100, y 10, 50 wide, 30 high when
    // horizontal.
    auto rect = [&](double main, double cross, double mainLen, double crossLen) {
        return vertical ? gfx::Rect(cross, main, crossLen, mainLen) : gfx::Rect(main, cross, mainLen, crossLen);
    };

    double pos = 0;
    long sections = cv->numberOfSections();
    for (long s = 0; s < sections; ++s) {
        gfx::EdgeInsets in = sectionInset();
        double lineSpacing = minimumLineSpacing(), itemSpacing = minimumInteritemSpacing();
        gfx::Size header = headerSize_, footer = footerSize_;
        if (flowDelegate) {
            in = flowDelegate->collectionView_layout_insetForSectionAtIndex(*cv, *this, s).value_or(in);
            lineSpacing = flowDelegate->collectionView_layout_minimumLineSpacingForSectionAtIndex(*cv, *this, s).value_or(lineSpacing);
            itemSpacing =
                flowDelegate->collectionView_layout_minimumInteritemSpacingForSectionAtIndex(*cv, *this, s).value_or(itemSpacing);
            header = flowDelegate->collectionView_layout_referenceSizeForHeaderInSection(*cv, *this, s).value_or(header);
            footer = flowDelegate->collectionView_layout_referenceSizeForFooterInSection(*cv, *this, s).value_or(footer);
        }
        const double inMainStart = vertical ? in.top : in.left, inMainEnd = vertical ? in.bottom : in.right;
        const double inCrossStart = vertical ? in.left : in.top, inCrossEnd = vertical ? in.right : in.bottom;

        if (mainOf(header) > 0) {
            auto h = makeSupplementaryAttributes(CollectionElementKindSectionHeader, IndexPath{s, 0});
            // Starts at cross 0 with the full breadth: section insets apply to items, not to
            // headers or footers.
            h->setFrame(rect(pos, 0, mainOf(header), breadth));
            headers_.push_back(h);
            pos += mainOf(header);
        } else {
            // The null keeps the list in step with the sections, so headers_[s] is valid for each
            // section s. Footers do the same.
            headers_.push_back(nullptr);
        }
        pos += inMainStart;

        long count = cv->numberOfItemsInSection(s);
        std::vector<LayoutAttributesRef> section;
        // Sizes are gathered first because breaking and placing lines both need them, and this way
        // the delegate is asked once per item.
        std::vector<gfx::Size> sizes;
        for (long i = 0; i < count; ++i) {
            gfx::Size size = itemSize();
            if (flowDelegate)
                size = flowDelegate->collectionView_layout_sizeForItemAtIndexPath(*cv, *this, IndexPath{s, i}).value_or(size);
            sizes.push_back(size);
        }
        const double avail = breadth - inCrossStart - inCrossEnd;
        long i = 0;
        while (i < count) {
            // As many items as fit the line (at least one).
            long end = i;
            double used = 0;
            while (end < count) {
                double add = crossOf(sizes[size_t(end)]) + (end > i ? itemSpacing : 0);
                // The first item is taken without a test, so the loop advances even when it is too
                // wide. The 1e-9 absorbs rounding. With 300 available, items of 90 and spacing 10,
                // three use 290 and a fourth would need 390, so the line ends.
                if (end > i && used + add > avail + 1e-9) break;
                used += add;
                ++end;
            }
            long n = end - i;
            bool last = end == count;
            double sum = 0, lineMain = 0;
            for (long k = i; k < end; ++k) {
                sum += crossOf(sizes[size_t(k)]);
                lineMain = std::max(lineMain, mainOf(sizes[size_t(k)]));
            }
            // Continuing that example with a start inset of 10: a full line holds 270 of items, so
            // the spacing becomes (300 - 270) / 2 = 15 and they start at 10, 115 and 220. The
            // section's last line keeps the minimum spacing and starts at the inset.
            double spacing = itemSpacing;
            double cross = inCrossStart;
            if (n == 1 && !last)
                cross = inCrossStart + (avail - sum) / 2;  // a lone item in a full line is centred
            else if (n > 1 && !last)
                spacing = (avail - sum) / double(n - 1);
            for (long k = i; k < end; ++k) {
                gfx::Size sz = sizes[size_t(k)];
                auto a = makeCellAttributes(IndexPath{s, k});
                // Shorter items are centred in their line: one 30 long in a line of 50 is moved by
                // 10.
                a->setFrame(rect(pos + (lineMain - mainOf(sz)) / 2, cross, mainOf(sz), crossOf(sz)));
                section.push_back(a);
                cross += crossOf(sz) + spacing;
            }
            pos += lineMain;
            i = end;
            if (i < count) pos += lineSpacing;
        }
        items_.push_back(std::move(section));
        // Reached for an empty section too, which therefore still takes up its header, both insets
        // and its footer.
        pos += inMainEnd;
        if (mainOf(footer) > 0) {
            auto f = makeSupplementaryAttributes(CollectionElementKindSectionFooter, IndexPath{s, 0});
            f->setFrame(rect(pos, 0, mainOf(footer), breadth));
            footers_.push_back(f);
            pos += mainOf(footer);
        } else {
            footers_.push_back(nullptr);
        }
    }
    // pos has become the whole length of the content. The breadth already excludes the content
    // inset.
    contentSize_ = vertical ? gfx::Size(breadth, pos) : gfx::Size(pos, breadth);
}

std::vector<LayoutAttributesRef> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const gfx::Rect& r) const {
    std::vector<LayoutAttributesRef> out;
    // Skips the nulls that stand for absent headers and footers. The copy keeps callers from
    // changing the stored attributes.
    auto take = [&](const LayoutAttributesRef& a) {
        if (a && a->frame().intersects(r)) out.push_back(copyAttributes(*a));
    };
    for (size_t s = 0; s < items_.size(); ++s) {
        take(headers_[s]);
        for (const auto& a : items_[s]) take(a);
        take(footers_[s]);
    }
    return out;
}

// A path outside the prepared sections or items gives null, so callers must test the result.
LayoutAttributesRef CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& ip) const {
    if (ip.section() < 0 || size_t(ip.section()) >= items_.size()) return nullptr;
    const auto& s = items_[size_t(ip.section())];
    if (ip.item() < 0 || size_t(ip.item()) >= s.size()) return nullptr;
    return copyAttributes(*s[size_t(ip.item())]);
}

LayoutAttributesRef CollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind_atIndexPath(const std::string& kind,
                                                                                                    const IndexPath& ip) const {
    // Any kind other than the header picks the footer list here; the check two lines down then
    // turns unknown kinds away with null.
    const auto& list = kind == CollectionElementKindSectionHeader ? headers_ : footers_;
    if (ip.section() < 0 || size_t(ip.section()) >= list.size() || !list[size_t(ip.section())]) return nullptr;
    if (kind != CollectionElementKindSectionHeader && kind != CollectionElementKindSectionFooter) return nullptr;
    return copyAttributes(*list[size_t(ip.section())]);
}

// Scrolling changes just the origin of the bounds, so it keeps the layout. A new size changes the
// breadth and with it the line breaks.
bool CollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(const gfx::Rect& b) const { return b.size != preparedFor_; }

}  // namespace ui
