#pragma once
// The tool-settings strip: a narrow panel at the left edge of the editor with two vertical
// sliders, brush size and brush opacity, bound to the settings store. Slider values are
// hundredths of the store's fractions (value 37 is width 0.37).
//
// While a slider is dragged its label shows, and the strip posts "ToolSettingsDidBeginUpdating"
// at the drag's first value change and "ToolSettingsDidEndUpdating" at its last (user info
// {"kKey": "size"} or {"kKey": "opacity"}); the toolbar shows the brush editor's preview in
// between. While the strip writes a setting itself (`bypass`) it does not move the slider back
// from the store's notification.
//
// ToolSettingsPresenter shows it inside the editor's turned container, so it stays beside the
// bars it belongs to in every orientation: 50 points wide, from the bottom of the editor's
// `color1Button` (without one, from the bottom of the option bar, else the container's top) to
// 54 points above the toolbar; visible at the container's leading edge, hidden just off it.
//
// Made by the storyboard "ToolSettings" (registerToolSettingsLayouts). Main thread only.

#include <memory>

#include "editor/CanvasChildPresenter.h"
#include "editor/controls/Slider.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class OstrelUserDefaults;

inline constexpr const char* kToolSettingsDidBeginUpdating = "ToolSettingsDidBeginUpdating";
inline constexpr const char* kToolSettingsDidEndUpdating = "ToolSettingsDidEndUpdating";
inline constexpr const char* kToolSettingsKey = "kKey";

class ToolSettingsViewController : public ui::ViewController {
    OSTREL_CLASS(ToolSettingsViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<ToolSettingsViewController>& m);
    // The initial controller of the storyboard "ToolSettings".
    static std::shared_ptr<ToolSettingsViewController> toolSettingsViewController();

    ToolSettingsViewController();
    ~ToolSettingsViewController() override;

    // The store it reads and writes; the services' store unless a test gives its own.
    std::shared_ptr<OstrelUserDefaults> store() const;
    void setStore(std::shared_ptr<OstrelUserDefaults> s) { store_ = std::move(s); }

    // Outlets, set by the layout.
    SliderRef sizeSlider, opacitySlider;
    std::shared_ptr<ui::Label> sizeLabel, opacityLabel;

    bool bypass() const { return bypass_; }
    bool trackingSize() const { return trackingSize_; }
    bool trackingOpacity() const { return trackingOpacity_; }

    void viewDidLoad() override;
    // Slider actions.
    void sizeChanged(const core::Value& sender);
    void opacityChanged(const core::Value& sender);
    void updateSize();
    void updateOpacity();
    void widthDidChange(const core::Value& notification);
    void opacityDidChange(const core::Value& notification);
    void updateTracking();

private:
    void write(bool size, const Slider& slider);
    void checkTracking(const SliderRef& slider, bool& remembered, const std::shared_ptr<ui::Label>& label,
                       const char* key);

    std::shared_ptr<OstrelUserDefaults> store_;
    bool bypass_ = false;
    bool trackingSize_ = false, trackingOpacity_ = false;
};

class ToolSettingsPresenter : public CanvasChildPresenter {
    OSTREL_CLASS(ToolSettingsPresenter, CanvasChildPresenter)
public:
    static const core::ClassInfo& childViewControllerClass() { return ToolSettingsViewController::staticClassInfo(); }
    static constexpr double kWidth = 50;
    static constexpr double kToolbarGap = 54;

    void addPresentedView() override;
    void prepareAttributes() override;
};

// The storyboard "ToolSettings" in the layout registry.
void registerToolSettingsLayouts();
