#pragma once
// The colour bar: a strip 54 points high just above the toolbar listing the drawing's colours
// as round swatches, with an add cell at the end. A tap on a swatch puts its colour into the
// editor's active slot and posts kColorBarColorDidChange {kColor}; the add cell opens the colour
// panel for the active slot. The swatch of the active colour is ringed and scrolled into view;
// the bar keeps no colour state of its own and reloads on every colour notification of the
// editor.
//
// Main thread only.
#include <functional>
#include <memory>

#include "colors/ColorButtons.h"
#include "editor/model/OstrelColorHost.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ViewController.h"

inline constexpr const char* kColorBarColorDidChange = "ColorBarColorDidChange";

// A swatch of the bar ("Color").
class ColorBarCell : public ui::CollectionViewCell {
    OSTREL_CLASS(ColorBarCell, ui::CollectionViewCell)
public:
    static constexpr const char* kReuseIdentifier = "Color";
    static void registerMethods(core::Methods<ColorBarCell>& m);
    void postInit();
    const std::shared_ptr<ColorButton>& colorButton() const { return colorButton_; }
    void setColorSelectionHandler(std::function<void()> h) { handler_ = std::move(h); }
    // The button's action: runs the handler when one is set.
    void selectColor(const core::Value& sender);
    void prepareForReuse() override { handler_ = nullptr; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ColorButton> colorButton_;
    std::function<void()> handler_;
};

// The add cell at the end of the bar ("AddColor").
class ColorBarAddCell : public ui::CollectionViewCell {
    OSTREL_CLASS(ColorBarAddCell, ui::CollectionViewCell)
public:
    static constexpr const char* kReuseIdentifier = "AddColor";
    static void registerMethods(core::Methods<ColorBarAddCell>& m);
    void postInit();
    const std::shared_ptr<ui::Button>& addButton() const { return button_; }
    void setColorAddHandler(std::function<void()> h) { handler_ = std::move(h); }
    void addColor(const core::Value& sender);
    void prepareForReuse() override { handler_ = nullptr; }
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Button> button_;
    std::function<void()> handler_;
};

class ColorBarViewController : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
    OSTREL_CLASS(ColorBarViewController, ui::ViewController)
public:
    static constexpr double kHeight = 54;
    static void registerMethods(core::Methods<ColorBarViewController>& m);
    static std::shared_ptr<ColorBarViewController> colorBarViewController();

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    OstrelColorHost* canvasViewController() const { return OstrelColorHost::hostOf(*this); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Reloads the cells and scrolls to the active colour.
    void reloadData();
    void reloadDataFor(const core::Value& notification) { (void)notification; reloadData(); }
    void scrollToSelectedColor();
    // Stores the colour in the editor's active slot, then posts kColorBarColorDidChange. By
    // value: the slot's notification reloads the cells that hold the colour.
    void selectColor(gfx::Color c);
    // Opens the colour panel for the active slot.
    void addColor();

    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

private:
    std::shared_ptr<ui::CollectionView> collectionView_;
};
