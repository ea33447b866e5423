#pragma once
// The colour panel's grid: its items (a colour, the "add" item, the eraser item), the swatch
// binding `Color` that a cell loads from the "VuvColor" layout, the cell and the grid layout
// (eight square items a line, no gaps).
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "uikit/Drawable.h"
#include "uikit/GridLayout.h"
#include "uikit/NibBindings.h"

// ---- Items ---------------------------------------------------------------------------------

class VuvColorItem {
public:
    virtual ~VuvColorItem() = default;
    virtual uikit::Drawable drawable() const = 0;
    virtual gfx::Size itemSize() const = 0;
    virtual std::optional<gfx::Color> backgroundColor() const { return std::nullopt; }
    virtual bool isEqual(const VuvColorItem& o) const = 0;
    virtual size_t hash() const = 0;
};
using VuvColorItemRef = std::shared_ptr<VuvColorItem>;

class ColorItem : public VuvColorItem {
public:
    explicit ColorItem(gfx::Color c) : color_(std::move(c)) {}
    static std::shared_ptr<ColorItem> colorItemWithColor(const gfx::Color& c) { return std::make_shared<ColorItem>(c); }
    const gfx::Color& color() const { return color_; }
    uikit::Drawable drawable() const override { return color_; }
    gfx::Size itemSize() const override { return {50, 40}; }
    // The same hex string.
    bool isEqual(const VuvColorItem& o) const override;
    size_t hash() const override;

private:
    gfx::Color color_;
};

class AddColorItem : public VuvColorItem {
public:
    explicit AddColorItem(gfx::Color c) : color_(std::move(c)) {}
    static std::shared_ptr<AddColorItem> addColorItemWithColor(const gfx::Color& c) {
        return std::make_shared<AddColorItem>(c);
    }
    const gfx::Color& color() const { return color_; }
    // A plus on a pale disc, 36 x 36 points at the screen's scale.
    uikit::Drawable drawable() const override;
    gfx::Size itemSize() const override { return {36, 36}; }
    std::optional<gfx::Color> backgroundColor() const override { return color_; }
    bool isEqual(const VuvColorItem& o) const override { return dynamic_cast<const AddColorItem*>(&o) != nullptr; }
    size_t hash() const override { return 0; }

private:
    gfx::Color color_;
};

class EraserItem : public VuvColorItem {
public:
    static std::shared_ptr<EraserItem> eraserItem();
    uikit::Drawable drawable() const override;
    gfx::Size itemSize() const override { return {50, 50}; }
    std::optional<gfx::Color> backgroundColor() const override { return gfx::Color::white(); }
    bool isEqual(const VuvColorItem& o) const override { return dynamic_cast<const EraserItem*>(&o) != nullptr; }
    size_t hash() const override { return 0; }
};

// ---- Swatch binding --------------------------------------------------------------------------

// The swatch's root view: the image view and the button fill it, the state image is centred.
class VuvSwatchView : public ui::View {
    OSTREL_CLASS(VuvSwatchView, ui::View)
public:
    void layoutSubviews() override;
};

// The swatch of one cell: a button (holding the menu), the image view showing the drawable
// and the state image view (check mark or close mark). The root view takes the long press;
// taps reach the cell.
class Color : public Selectable {
    OSTREL_CLASS(Color, Selectable)
public:
    static constexpr const char* kLayoutName = "VuvColor";
    static void registerLayout();
    static void registerMethods(core::Methods<Color>& m);

    const std::shared_ptr<ui::Button>& button() const { return button_; }
    void setButton(std::shared_ptr<ui::Button> b) { button_ = std::move(b); }
    const ui::ImageViewRef& stateImageView() const { return stateImageView_; }
    void setStateImageView(ui::ImageViewRef v) { stateImageView_ = std::move(v); }

    const std::optional<uikit::Drawable>& drawable() const { return drawable_; }
    void setDrawable(std::optional<uikit::Drawable> d);
    bool isRemovable() const { return removable_; }
    void setRemovable(bool r);
    bool isSelected() const { return selected_; }
    void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    const std::optional<gfx::Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<gfx::Color> c);
    void setMenu(ui::MenuRef m);
    ui::MenuRef menu() const { return button_ ? button_->menu() : nullptr; }
    void setModifyHandler(std::function<void()> h) { modifyHandler_ = std::move(h); }
    // The long press: when it begins, the button's menu if it has one, else the handler.
    void modify(ui::GestureRecognizer& recognizer);
    // The state image's name ("" for none).
    const std::string& stateImageName() const { return stateImageName_; }

    std::optional<std::function<void()>> viewWillLoad() override;

private:
    void updateStateImage();
    void showStateImage(const std::string& name);

    std::shared_ptr<ui::Button> button_;
    ui::ImageViewRef stateImageView_;
    std::optional<uikit::Drawable> drawable_;
    std::optional<gfx::Color> background_;
    ui::MenuRef pendingMenu_;
    bool removable_ = false, selected_ = false, highlighted_ = false;
    std::function<void()> modifyHandler_;
    std::string stateImageName_;
};

// ---- Cell and layout ----------------------------------------------------------------------

class VuvColorCell : public ui::CollectionViewCell {
    OSTREL_CLASS(VuvColorCell, ui::CollectionViewCell)
public:
    void postInit();
    const std::shared_ptr<Color>& color() const { return color_; }
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<Color> color_;
    std::shared_ptr<NibView> nibView_;
};

class VuvColorGridLayout : public uikit::GridLayout {
    OSTREL_CLASS(VuvColorGridLayout, uikit::GridLayout)
public:
    unsigned long lineCount() const override { return 8; }
    double aspectRatio() const override { return 1; }
    double minimumLineSpacing() const override { return 0; }
    double minimumInteritemSpacing() const override { return 0; }
    gfx::EdgeInsets sectionInset() const override { return {}; }
    // ceil(width / 8) both ways.
    gfx::Size itemSize() const override;
};
