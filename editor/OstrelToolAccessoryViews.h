#pragma once
// Small views that belong with the toolbars, for layouts to use (no command of the editor opens
// them): a container that loads one of four toolbar layouts, a collection-view data source
// listing the tools with its cell, and a bubble previewing a tip size.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/View.h"

class OstrelTool;

// Nothing is required of the delegate here.
class OLCustomToolbarViewDelegate {
public:
    virtual ~OLCustomToolbarViewDelegate() = default;
};

class OLCustomToolbarView : public ui::View {
    OSTREL_CLASS(OLCustomToolbarView, ui::View)
public:
    static void registerMethods(core::Methods<OLCustomToolbarView>& m);
    // Registers the four layouts ("OLControlsPortraitView", "OLControlsLandscapeView",
    // "OLDrawingsPortraitView", "OLDrawingsLandscapeView").
    static void registerLayouts();
    // The layout name for an index: 1 controls landscape, 2 drawings portrait, 3 drawings
    // landscape, anything else controls portrait.
    static const char* layoutNameForIndex(unsigned index);

    std::shared_ptr<OLCustomToolbarViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OLCustomToolbarViewDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<OLCustomToolbarView>& currentToolbarView() const { return currentToolbarView_; }

    // Removes every subview, loads the layout of the index with this view as owner, and pins
    // its first view to all four sides.
    void loadToolbarView_withDelegate(unsigned index, std::weak_ptr<OLCustomToolbarViewDelegate> delegate);
    void toolbarButtonTapped(const core::Value&) {}

private:
    std::weak_ptr<OLCustomToolbarViewDelegate> delegate_;
    std::shared_ptr<OLCustomToolbarView> currentToolbarView_;
};

class OstrelToolSelectorDelegate {
public:
    virtual ~OstrelToolSelectorDelegate() = default;
    virtual void toolIndexSelected(int64_t index) = 0;
};

class OstrelToolsCollectionViewCell : public ui::CollectionViewCell {
    OSTREL_CLASS(OstrelToolsCollectionViewCell, ui::CollectionViewCell)
public:
    const std::shared_ptr<ui::Button>& toolButton();
    void setToolWithImage(const gfx::ImageRef& image);
    bool isHighlited() const { return highlited_; }
    void setIsHighlited(bool h);
    // A ring just inside the cell for the current tool.
    void drawRect(const gfx::Rect& rect) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> button_;
    bool highlited_ = false;
};

class OstrelToolSelectorDataSource : public core::Object,
                                     public ui::CollectionViewDataSource,
                                     public ui::CollectionViewDelegate {
    OSTREL_CLASS(OstrelToolSelectorDataSource, core::Object)
public:
    static constexpr const char* kReuseIdentifier = "toolCell";
    // Becomes the collection view's data source and delegate and copies the store's tools.
    static std::shared_ptr<OstrelToolSelectorDataSource> initWithCollectionView(
        const std::shared_ptr<ui::CollectionView>& collectionView);

    std::shared_ptr<OstrelToolSelectorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<OstrelToolSelectorDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::vector<std::shared_ptr<OstrelTool>>& tools() const { return tools_; }

    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override;

private:
    std::weak_ptr<OstrelToolSelectorDelegate> delegate_;
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::vector<std::shared_ptr<OstrelTool>> tools_;
};

class OstrelSizePreviewView : public ui::View {
    OSTREL_CLASS(OstrelSizePreviewView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelSizePreviewView>& m);
    double size() const { return size_; }
    const gfx::ImageRef& backgroundImage() const { return backgroundImage_; }
    // The disc of this radius at full opacity, then the fade.
    void showWithTipSize(double size);
    // NO: gone at once; YES: after 0.2 s a fade of 0.5 s.
    void dismisAnimated(bool animated);
    void drawRect(const gfx::Rect& rect) override;

private:
    double size_ = 0;
    gfx::ImageRef backgroundImage_;
};
