#pragma once
// The brush editor: a small rounded card with the brush's opacity and size sliders (the store's
// fractions 0..1), a value label for each and a preview dot showing the brush at its real size
// (the engine's displayed size, in points) and opacity. The toolbar opens it and is its
// delegate; it closes by asking the delegate (editorWillDismiss), which animates it away.
//
// Two variants of one controller: the plain one (layout "OstrelEditorViewController") and the
// passive preview (layout "OstrelEditorViewController~preview"), which the toolbar shows while a
// slider of the tool-settings strip is dragged: no sliders, no close button, no touches.
//
// Both follow the store's width and opacity notifications, so every control that shows the
// brush stays in step; while the card itself writes a setting (`bypass`) it ignores them. A
// change made elsewhere moves the card's sliders as well as its labels.
//
// The popup's view fills its host; touches outside the card go through to what lies below.
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "editor/controls/OstrelColorPreviewView.h"
#include "engine/OstrelEngine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

class OstrelEditorViewController;
class OstrelUserDefaults;

inline constexpr const char* kBrushEditorLayout = "OstrelEditorViewController";
inline constexpr const char* kBrushEditorPreviewLayout = "OstrelEditorViewController~preview";

class OstrelEditorViewControllerDelegate {
public:
    virtual ~OstrelEditorViewControllerDelegate() = default;
    virtual void editorWillDismiss(OstrelEditorViewController&) {}
};

// Re-centres a title and its value label on the point their nib layout centred them on, 8
// points apart, after the title took a new (translated) text: the title is sized to fit, the
// value label keeps its width.
void recentreLabelPair(ui::Label& title, ui::Label& value);

class OstrelEditorViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelEditorViewController, ui::ViewController)
public:
    struct Services {
        std::shared_ptr<OstrelUserDefaults> store;
        std::shared_ptr<OstrelEngine> engine;
        static Services shared();
    };
    static void registerMethods(core::Methods<OstrelEditorViewController>& m);
    // nibName names the layout; one ending in "~preview" makes the passive variant.
    explicit OstrelEditorViewController(const std::string& nibName = kBrushEditorLayout,
                                        Services services = Services::shared());
    ~OstrelEditorViewController() override;

    bool preview() const { return preview_; }
    bool bypass() const { return bypass_; }
    void setDelegate(std::weak_ptr<OstrelEditorViewControllerDelegate> d) { delegate_ = std::move(d); }

    // Outlets, set by the layout (the preview variant has no sliders and no close button).
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<OstrelColorPreviewView> previewView;
    std::shared_ptr<ui::Label> sizeLabel, sizeValueLabel, opacityLabel, opacityValueLabel;
    std::shared_ptr<ui::Slider> sizeSlider, opacitySlider;
    std::shared_ptr<ui::Button> closeButton;
    ui::LayoutConstraintRef previewWidthConstraint, previewHeightConstraint;

    void viewDidLoad() override;
    void close(const core::Value& sender);
    void setOpacity(const core::Value& sender);
    void setSize(const core::Value& sender);
    void updateOpacity();
    void updateSize();
    void opacityDidChange(const core::Value& notification);
    void widthDidChange(const core::Value& notification);

private:
    void showBrushSize(float size);

    Services services_;
    std::weak_ptr<OstrelEditorViewControllerDelegate> delegate_;
    bool preview_ = false;
    bool bypass_ = false;
};

// The two layouts in the layout registry.
void registerBrushEditorLayouts();
