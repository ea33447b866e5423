#pragma once
// The pattern editor: opacity, thickness, orientation and spacing sliders and the blending
// button for the current pattern, with a live round preview.

#include <functional>
#include <memory>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/ViewController.h"

class OstrelPatternEditorViewController;

class OstrelPatternEditorViewControllerDelegate {
public:
    virtual ~OstrelPatternEditorViewControllerDelegate() = default;
    virtual void patternEditorWillDismiss(OstrelPatternEditorViewController&) {}
    virtual void patternEditorDidChangeBlending(OstrelPatternEditorViewController&) {}
};

class OstrelPatternEditorViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelPatternEditorViewController, ui::ViewController)
public:
    // The current pattern's values in the settings store.
    struct Store {
        std::function<int32_t()> patternType;
        std::function<float()> patternOpacity, patternWidth, patternOrientation;
        std::function<int64_t()> patternSpacing;
        std::function<int32_t()> patternCompositingMode;
        std::function<void(float)> setPatternOpacity, setPatternWidth, setPatternOrientation;
        std::function<void(int64_t)> setPatternSpacing;
        std::function<void(int32_t)> setPatternCompositingMode;
        static Store shared();
    };
    static void registerMethods(core::Methods<OstrelPatternEditorViewController>& m);
    explicit OstrelPatternEditorViewController(Store store = Store::shared());

    void viewDidLoad() override;
    // Keeps the close control in the bottom right corner of the view.
    void viewDidLayoutSubviews() override;
    void update();
    void updateEditingMode(bool solid);
    void updatePatternImageWithType_spacing_thickness_orientation(int64_t type, double spacing, double thickness,
                                                                  double orientation);
    void setOpacity(const core::Value& sender);
    void setSize(const core::Value& sender);
    void setOrientation(const core::Value& sender);
    void setSpacing(const core::Value& sender);
    static constexpr const char* kSetBlendingSelector = "setBlending:";  // answered by the method below
    void setBlending(const core::Value& sender);
    void close(const core::Value& sender);

    // Not owning, as the screen that opens it keeps it.
    void setDelegate(OstrelPatternEditorViewControllerDelegate* d) { delegate_ = d; }

    // Outlets; made in viewDidLoad when no layout supplied them.
    std::shared_ptr<ui::View> backgroundView;
    std::shared_ptr<ui::ImageView> previewView;
    std::shared_ptr<ui::Label> opacityLabel, opacityValueLabel, sizeLabel, sizeValueLabel, orientationLabel,
        orientationValueLabel, spacingLabel, spacingValueLabel, blendingLabel;
    std::shared_ptr<ui::Button> blendingValueButton, closeButton;
    std::shared_ptr<ui::Slider> opacitySlider, sizeSlider, orientationSlider, spacingSlider;
    ui::LayoutConstraintRef blendingReduceConstraint, blendingCompleteConstraint;

private:
    void updateLabels();
    Store store_;
    OstrelPatternEditorViewControllerDelegate* delegate_ = nullptr;
};
