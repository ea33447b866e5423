#pragma once
// The palette selector: a collection view over the settings store's palette (a copy, taken at
// creation and after every palette edit), one cell a colour and an add cell at the end. The
// selected colour carries a check; taps, long presses, upward swipes and the add and remove
// buttons go to the delegate (the editor screen answers them). No screen of the app hosts one
// yet: a host builds it over its own collection view.
//
// Main thread only.
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/GestureRecognizer.h"

class OstrelUserDefaults;
class OstrelColorsCollectionViewCell;

class OstrelColorsSelectorDelegate {
public:
    virtual ~OstrelColorsSelectorDelegate() = default;
    virtual void colorSelected_withIndex(const gfx::Color& /*color*/, int64_t /*index*/) {}
    virtual void colorLongPressedOnCell(OstrelColorsCollectionViewCell&) {}
    virtual void colorSwipeUpOnCell(OstrelColorsCollectionViewCell&) {}
    virtual void colorTapOnAdd() {}
    virtual void colorTapOnRemove() {}
};

// A palette colour as a ringed dot, the add picture or a minus, with a check when selected.
class OstrelColorSampleView : public ui::View {
    OSTREL_CLASS(OstrelColorSampleView, ui::View)
public:
    enum Mode : int { Selected = 0, Normal = 1, Add = 2, Remove = 3 };
    void postInit();
    const gfx::Color& color() const { return color_; }
    void setColor(const gfx::Color& c);
    int mode() const { return mode_; }
    void setMode(int m);
    bool isPressed() const { return pressed_; }
    void touchesBegan_withEvent(const ui::TouchSet& t, ui::Event* e) override;
    void touchesEnded_withEvent(const ui::TouchSet& t, ui::Event* e) override;
    void touchesCancelled_withEvent(const ui::TouchSet& t, ui::Event* e) override;
    void drawRect(const gfx::Rect& rect) override;

private:
    void setPressed(bool p);
    gfx::Color color_ = gfx::Color::black();
    int mode_ = Normal;
    bool pressed_ = false;
};

class OstrelColorsCollectionViewCell : public ui::CollectionViewCell {
    OSTREL_CLASS(OstrelColorsCollectionViewCell, ui::CollectionViewCell)
public:
    static constexpr const char* kReuseIdentifier = "colorCell";
    void postInit();
    std::shared_ptr<OstrelColorSampleView> colorView() const { return colorView_.lock(); }
    const ui::IndexPath& indexPath() const { return indexPath_; }
    void setIndexPath(ui::IndexPath ip) { indexPath_ = std::move(ip); }
    // The sample shows the colour and is redrawn.
    void setColorSample(const gfx::Color& c);
    void layoutSubviews() override;

private:
    std::weak_ptr<OstrelColorSampleView> colorView_;
    std::shared_ptr<OstrelColorSampleView> sample_;  // the cell's own; colorView_ is the outlet
    ui::IndexPath indexPath_;
};

class OstrelColorsSelectorDataSource : public core::Object,
                                       public ui::CollectionViewDataSource,
                                       public ui::CollectionViewDelegate,
                                       public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelColorsSelectorDataSource, core::Object)
public:
    static void registerMethods(core::Methods<OstrelColorsSelectorDataSource>& m);
    // Wires the collection view (data source, delegate, the cell class, the upward swipe),
    // copies the palette and follows the store's palette edits.
    static std::shared_ptr<OstrelColorsSelectorDataSource> initWithCollectionView(
        std::shared_ptr<ui::CollectionView> collectionView, std::shared_ptr<OstrelUserDefaults> store);
    ~OstrelColorsSelectorDataSource() override;

    const std::shared_ptr<ui::CollectionView>& collectionView() const { return collectionView_; }
    const std::vector<gfx::Color>& colors() const { return colors_; }
    void setDelegate(std::weak_ptr<OstrelColorsSelectorDelegate> d) { delegate_ = std::move(d); }
    const std::shared_ptr<ui::PanGestureRecognizer>& swipeRecognizer() const { return swipe_; }

    void colorEdited(const core::Value& notification);
    void colorSelectorLongPressed(const core::Value& recognizer);
    void colorSelectorSwipeUp(const core::Value& recognizer);
    void addColor(const core::Value& sender);
    void removeColor(const core::Value& sender);

    long collectionView_numberOfItemsInSection(ui::CollectionView&, long section) override;
    ui::CollectionViewCellRef collectionView_cellForItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    void collectionView_didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) override;
    std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& g) override;
    // The swipe is seen beside the collection view's own scrolling.
    std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                                                             ui::GestureRecognizer&) override {
        return true;
    }

private:
    std::shared_ptr<ui::CollectionView> collectionView_;
    std::shared_ptr<OstrelUserDefaults> store_;
    std::vector<gfx::Color> colors_;
    std::weak_ptr<OstrelColorsSelectorDelegate> delegate_;
    std::shared_ptr<ui::PanGestureRecognizer> swipe_;
};
