#pragma once
// The colour panel: edits one of the editor's two colour slots with the two slot buttons, the
// hue strip, the saturation-brightness square and a grid of the drawing's colours (black and
// white first, then the list, with an "add" item for the colour being edited while the list
// lacks it). Dragging a picker changes the colour live; the event that ends the drag commits
// it to the slot. A long press on a list colour offers "Update color" and "Delete color"; the
// eyedropper button closes the panel and starts the canvas colour picker.
//
// Made from the storyboard "VuvColor". It finds the editor through OstrelColorHost::hostOf
// and changes colours only through the editor's colour model. Posts kVuvColorDidChangeColor
// with the panel as object: {kContinuous: 1, kColor} for every live change and
// {kContinuous: 0, kColor} for every commit (numbers, not booleans).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colors/ColorButtons.h"
#include "colors/ColorPickers.h"
#include "colors/VuvColorItems.h"
#include "editor/model/OstrelColorHost.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

inline constexpr const char* kVuvColorDidChangeColor = "VuvColorDidChangeColor";
inline constexpr const char* kContinuous = "kContinuous";
inline constexpr const char* kColor = "kColor";
inline constexpr const char* kErasing = "kErasing";

class VuvColorViewController : public ui::ViewController,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
    OSTREL_CLASS(VuvColorViewController, ui::ViewController)
public:
    static constexpr int kColorsPerRow = 8;
    static constexpr double kCollectionViewMargin = 16;
    static constexpr const char* kStoryboard = "VuvColor";
    static constexpr const char* kCellIdentifier = "VuvColorCell";

    static void registerMethods(core::Methods<VuvColorViewController>& m);
    // The storyboard "VuvColor" and its view's layout (once per process; tests reset them).
    static void registerLayout();
    static std::shared_ptr<VuvColorViewController> vuvColorViewControllerWithColorKey(const std::string& key);

    const std::string& colorKey() const { return colorKey_; }

    // ---- Outlets, set by the layout ---------------------------------------------------------
    std::shared_ptr<ColorButton> color0Button, color1Button;
    std::shared_ptr<ui::Button> okButton, eyedropperButton;
    ui::LayoutConstraintRef heightConstraint;
    std::shared_ptr<ColorHuePicker> colorHuePicker;
    std::shared_ptr<ColorSaturationLightnessPicker> colorSaturationLightnessPicker;
    std::shared_ptr<ui::CollectionView> colorsCollectionView;

    // ---- State ------------------------------------------------------------------------------
    const gfx::Color& color() const { return color_; }
    // Stores the colour, gives it to both pickers and the selected slot button, and (unless
    // updating) posts the live change.
    void setColor(const gfx::Color& c);
    const std::shared_ptr<ColorButton>& selectedButton() const { return selectedButton_; }
    const std::vector<VuvColorItemRef>& colorSet() const { return colorSet_; }
    const std::vector<VuvColorItemRef>& dataSource() const { return colorSet_; }
    bool isUpdating() const { return updating_; }
    bool hueTracking() const { return hueTracking_; }
    bool saturationLightnessTracking() const { return saturationLightnessTracking_; }
    // The editor screen showing the panel; null while none.
    OstrelColorHost* canvasViewController() const { return OstrelColorHost::hostOf(*this); }
    // 320 x 568 on a regular-width screen, the window's width x 568 on a compact one.
    static gfx::Size preferredContentSizeForCompactWidth(bool compact);
    bool isCompactWidth() const;

    // ---- Life cycle ---------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- Actions ------------------------------------------------------------------------------
    void color0(const core::Value& sender);
    void color1(const core::Value& sender);
    void eyedropper(const core::Value& sender);
    void dismiss(const core::Value& sender);
    void hueDidChange(const core::Value& sender);
    void saturationLightnessDidChange(const core::Value& sender);

    // ---- The grid -----------------------------------------------------------------------------
    void updateColorSet();
    bool canAddColor() const;
    void updateCollectionViewSize(bool animated = true);
    void updateItemSelectionAnimated_scroll(bool animated, bool scroll);
    // The grid's height for an item count at the preferred width (rows of eight, at most four).
    double collectionViewHeightForItemCount(size_t count) const;

    // ---- Changes ------------------------------------------------------------------------------
    void colorWillChange();
    void colorDidChange();
    void updateDocumentColor();

    // ---- The model's notifications -----------------------------------------------------------
    void color0DidUpdate(const core::Value& notification);
    void color1DidUpdate(const core::Value& notification);
    void documentColorsDidUpdate(const core::Value& notification);

    // ---- Collection view ----------------------------------------------------------------------
    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<bool> collectionView_shouldHighlightItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) override;
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;

private:
    void slotTapped(const std::shared_ptr<ColorButton>& button, const std::string& key);
    void updateTracking(bool& flag, const ui::Control& picker);
    void slotDidUpdate(const std::shared_ptr<ColorButton>& button, const core::Value& notification);
    void reloadGrid();
    void post(const core::Dictionary& userInfo);
    gfx::Color slotColor(const std::string& key);

    std::string colorKey_ = "color0";
    gfx::Color color_ = gfx::Color::black();
    std::shared_ptr<ColorButton> selectedButton_;
    std::vector<VuvColorItemRef> colorSet_;
    bool updating_ = false;
    bool hueTracking_ = false, saturationLightnessTracking_ = false;
};
