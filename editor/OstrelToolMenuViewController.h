#pragma once
// The tool menu: a full-screen overlay with a rounded, blurred panel holding one button per
// tool in a grid (3 columns upright, 5 lying down) and the ruler button, which switches the
// canvas's direction lock. The toolbar's current-tool slot opens it through the editor's
// show_toolSelectorAnimated. Choosing a tool sets it in the settings store and closes the menu;
// a tap outside the panel closes it too. The buttons burst out of the panel's middle when it
// opens and fall back into it when it closes.
//
// Made from the storyboard "Main" under the identifier "OstrelToolMenuViewController", anew
// each time the menu opens. A button's tag is the tool it selects; tag 9 is the ruler.
// Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "editor/OstrelToolbarEditor.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ViewController.h"

#include "editor/OstrelToolAccessoryViews.h"

class OstrelToolbarViewController;

class OstrelToolMenuViewController : public ui::ViewController,
                                     public ui::GestureRecognizerDelegate,
                                     public OstrelToolSelectorDelegate {
    OSTREL_CLASS(OstrelToolMenuViewController, ui::ViewController)
public:
    static constexpr long kRulerTag = 9;
    static constexpr double kCell = 92.5;

    OstrelToolMenuViewController();
    ~OstrelToolMenuViewController() override;
    static void registerMethods(core::Methods<OstrelToolMenuViewController>& m);
    // Registers the controller in the storyboard "Main".
    static void registerInStoryboard();

    // The editor and the toolbar it serves (held weakly).
    void setEditor(std::weak_ptr<OstrelToolbarEditor> e) { editor_ = std::move(e); }
    // The same, kept by the menu.
    void keepEditor(std::shared_ptr<OstrelToolbarEditor> e) {
        ownEditor_ = std::move(e);
        editor_ = ownEditor_;
    }
    void setToolbar(std::weak_ptr<OstrelToolbarViewController> t) { toolbar_ = std::move(t); }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    const ui::ViewRef& backgroundView() const { return backgroundView_; }
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const ui::ViewRef& blurView() const { return blurView_; }
    bool isVisible() const { return visible_; }
    const std::shared_ptr<ui::GestureRecognizer>& closeTap() const { return closeTap_; }
    // Never set by the editor.
    std::shared_ptr<OstrelToolSelectorDataSource> toolsSelectorDatasource;

    // The grid for the current orientation and screen: 5 columns lying down, else 3; the
    // panel's size.
    static int64_t columnCount();
    static gfx::Size panelSize();

    void selectTool(const core::Value& sender);
    void selectRuller(const core::Value& sender);
    void hideFromButton(const core::Value& sender);
    void close(const core::Value& sender);
    void closeButtonTapped(const core::Value& sender);
    void animateRotation(const core::Value& notification);
    void rotateWithAnimation(bool animated);
    void addBlurrEffect();
    // The panel's button of that tool; null when there is none.
    std::shared_ptr<ui::Button> getButtonForTool(int64_t tool) const;
    void toolIndexSelected(int64_t) override {}

    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&, ui::Touch& touch) override;

    // Where a button of tag t starts its burst (and ends its fall), as an offset from its place
    // in the grid of c columns: toward the panel's middle.
    static gfx::Point burstOffset(long tag, int64_t columns, double step);

private:
    std::weak_ptr<OstrelToolbarEditor> editor_;
    std::shared_ptr<OstrelToolbarEditor> ownEditor_;
    std::weak_ptr<OstrelToolbarViewController> toolbar_;
    ui::ViewRef backgroundView_, blurView_;
    std::vector<std::shared_ptr<ui::Button>> buttons_;
    std::shared_ptr<ui::GestureRecognizer> closeTap_;
    bool visible_ = false;
    bool observing_ = false;
    bool closing_ = false;
};
