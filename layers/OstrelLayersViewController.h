#pragma once
// The collection-view layers panel: a second, simpler layers panel beside the main one
// (BriskoLayersViewController). OstrelLayersViewController is the container that slides in from
// the right over a full-size control (a touch on the control outside the panel closes it); it
// holds the header with the close button and an OstrelLayersCollectionViewController, one cell
// per layer (the paper has none) under the add cell. The layer options dialog opens beside the
// panel on a tablet, with the pointer at the panel's edge, and over the panel elsewhere.
//
// Entered through showLayersOnView (one at a time); the app's option bar opens it in place of
// the main panel when the app is started with "--layers-panel cells". Closing saves the drawing
// through the editor, without starting a new one. Main thread only.

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

class OstrelLayersCollectionViewController;

class OstrelLayersViewController : public ui::ViewController {
    OSTREL_CLASS(OstrelLayersViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<OstrelLayersViewController>& m);
    static constexpr const char* kStoryboard = "OstrelLayersViewController";
    static constexpr double kPadWidth = 415;
    static constexpr double kHeaderHeight = 54;
    static constexpr double kAnimation = 0.25;

    // Opens the panel over the view (the editor's root view) unless one is shown.
    static void showLayersOnView(const ui::ViewRef& view);
    // The panel shown (from opening to the end of its closing animation); null when none.
    static std::shared_ptr<OstrelLayersViewController> current();

    // Slides the panel out and saves the drawing at once (twice is once).
    void close(const core::Value& sender);

    void loadView() override;

    // ---- Outlets -------------------------------------------------------------------------------
    ui::ButtonRef closeButton;
    // Where the options dialog is shown on a phone: over the whole panel, hidden otherwise.
    ui::ViewRef settingsSuperviewIphone;
    // The pointer at the panel's leading edge, beside the dialog on a tablet.
    ui::ImageViewRef layerSettingPointer;
    // The constraints added to the surrounding control for an open dialog on a tablet.
    std::vector<ui::LayoutConstraintRef> addedConstraint;

    const std::shared_ptr<OstrelLayersCollectionViewController>& collectionViewController() const { return collection_; }
    // The full-size control the panel's view sits in.
    const std::shared_ptr<ui::Control>& surroundingControl() const { return control_; }
    bool isClosing() const { return closing_; }

private:
    std::shared_ptr<OstrelLayersCollectionViewController> collection_;
    std::shared_ptr<ui::Control> control_;
    bool closing_ = false;
};
using OstrelLayersViewControllerRef = std::shared_ptr<OstrelLayersViewController>;
