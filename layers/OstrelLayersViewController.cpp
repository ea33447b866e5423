/*
 * Builds the sliding panel, puts it over a host view and takes it down again. showLayersOnView
 * gets the controller from the layout registry, and asking it for its view builds the header, the
 * list and the hidden parts for the options dialog. The view then goes into a full-size control
 * and is pinned to the right edge before it slides in. A single static pointer records the shown
 * panel: it refuses a second opening, keeps the panel alive, and is cleared only when the closing
 * animation completes. The close button and the control both reach close through the registered
 * name "close:".
 */
#include "layers/OstrelLayersViewController.h"

#include <map>
#include <string>

#include "editor/model/BriskoLayersHost.h"
#include "layers/BriskoLayersViewController.h"
#include "layers/LayersLayouts.h"
#include "layers/OstrelLayersCollectionViewController.h"
#include "platform/core/Localization.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

using ui::LayoutConstraint;

// Holds a strong reference and returns it by reference, so callers both test it and assign or
// reset it through the same call.
std::shared_ptr<OstrelLayersViewController>& single() {
    static std::shared_ptr<OstrelLayersViewController> panel;
    return panel;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

// The panel's own view keeps its touches: none of them reaches the surrounding control, whose
// touch closes the panel.
class OstrelLayersPanelView : public ui::View {
    OSTREL_CLASS(OstrelLayersPanelView, ui::View)
public:
    // All four phases are swallowed, so the control is not left with part of a touch sequence,
    // such as an end without its beginning.
    void touchesBegan_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesMoved_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesEnded_withEvent(const ui::TouchSet&, ui::Event*) override {}
    void touchesCancelled_withEvent(const ui::TouchSet&, ui::Event*) override {}
};

// Runs its body once per process, however often the panel is opened. The same string serves as
// both storyboard name and identifier, and the lookup in showLayersOnView has to use the same
// pair. The factory ignores the builder because loadView makes the whole view in code.
void registerStoryboard() {
    static bool done = false;
    if (done) return;
    done = true;
    ui::LayoutRegistry::registerController(OstrelLayersViewController::kStoryboard, OstrelLayersViewController::kStoryboard,
                                           [](ui::LayoutBuilder&) { return core::make<OstrelLayersViewController>(); });
}

}  // namespace

// The name must match the "close:" string given to addTarget for the close button and for the
// surrounding control.
void OstrelLayersViewController::registerMethods(core::Methods<OstrelLayersViewController>& m) {
    m.add("close:", &OstrelLayersViewController::close);
}

std::shared_ptr<OstrelLayersViewController> OstrelLayersViewController::current() { return single(); }

void OstrelLayersViewController::loadView() {
    registerLayersLayouts();
    auto view = core::make<OstrelLayersPanelView>();
    // A provisional frame: showLayersOnView replaces it with the host's bounds, and constraints
    // then decide the final size.
    view->setFrame({0, 0, kPadWidth, 1024});
    view->setBackgroundColor(gfx::namedColor("layers.panel.background"));
    view->layer()->setShadowRadius(6);
    view->layer()->setShadowOpacity(0.18);
    // The negative x offset throws the shadow to the left, where the panel borders the uncovered
    // part of the host.
    view->layer()->setShadowOffset({-2, 0});
    view->setLayerShadowColor(gfx::Color::black());

    auto header = ui::View::withFrame({0, 0, kPadWidth, kHeaderHeight});
    header->setBackgroundColor(gfx::namedColor("layers.header.background"));
    header->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(header);
    auto title = core::make<ui::Label>();
    title->setText(core::localizedString("Layers"));
    title->setFont(gfx::Font::boldSystemFont(17));
    title->setTextColor(gfx::namedColor("layers.header.text"));
    title->setTextAlignment(gfx::TextAlignment::Center);
    title->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->addSubview(title);
    auto line = ui::View::withFrame({0, 0, kPadWidth, 1});
    line->setBackgroundColor(gfx::namedColor("layers.separator"));
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    header->addSubview(line);
    closeButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    closeButton->setImage_forState(gfx::Image::named("confirmOff"), ui::ControlStateNormal);
    closeButton->setImage_forState(gfx::Image::named("confirmOn"), ui::ControlStateHighlighted);
    closeButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    closeButton->addTarget_action_forControlEvents(self(), "close:", ui::ControlEventTouchUpInside);
    header->addSubview(closeButton);

    collection_ = core::make<OstrelLayersCollectionViewController>();
    // Set before the child's view is first requested below, so the child can already reach its
    // container while its view loads. The child's pointer is weak and collection_ is strong, which
    // avoids an ownership cycle.
    collection_->container = std::static_pointer_cast<OstrelLayersViewController>(self());
    addChildViewController(collection_);
    auto list = collection_->view();
    list->setTranslatesAutoresizingMaskIntoConstraints(false);
    view->addSubview(list);
    collection_->didMoveToParentViewController(this);

    // Added after the header and the list, so it covers both once it is unhidden. While hidden it
    // takes no touches from them.
    settingsSuperviewIphone = ui::View::withFrame(view->bounds());
    settingsSuperviewIphone->setBackgroundColor(gfx::Color::clear());
    settingsSuperviewIphone->setHidden(true);
    view->addSubview(settingsSuperviewIphone);
    layersui::pin(settingsSuperviewIphone, view);

    layerSettingPointer = ui::ImageView::withImage(gfx::Image::named("layersPointer"));
    layerSettingPointer->setTranslatesAutoresizingMaskIntoConstraints(false);
    layerSettingPointer->setHidden(true);
    view->addSubview(layerSettingPointer);

    // Activated only now because each constraint needs its two views in one tree. The list takes
    // whatever the header leaves: a panel 800 high gives it 800 - 54 = 746. The 44-point close
    // button, centred in the header, has 5 points above and below.
    LayoutConstraint::activateConstraints({
        header->leadingAnchor().constraintEqualToAnchor(view->leadingAnchor()),
        header->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor()),
        header->topAnchor().constraintEqualToAnchor(view->topAnchor()),
        header->heightAnchor().constraintEqualToConstant(kHeaderHeight),
        title->centerXAnchor().constraintEqualToAnchor(header->centerXAnchor()),
        title->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()),
        line->leadingAnchor().constraintEqualToAnchor(header->leadingAnchor()),
        line->trailingAnchor().constraintEqualToAnchor(header->trailingAnchor()),
        line->bottomAnchor().constraintEqualToAnchor(header->bottomAnchor()),
        line->heightAnchor().constraintEqualToConstant(1),
        closeButton->widthAnchor().constraintEqualToConstant(44),
        closeButton->heightAnchor().constraintEqualToConstant(44),
        closeButton->trailingAnchor().constraintEqualToAnchor_constant(header->trailingAnchor(), -8),
        closeButton->centerYAnchor().constraintEqualToAnchor(header->centerYAnchor()),
        list->leadingAnchor().constraintEqualToAnchor(view->leadingAnchor()),
        list->trailingAnchor().constraintEqualToAnchor(view->trailingAnchor()),
        list->topAnchor().constraintEqualToAnchor(header->bottomAnchor()),
        list->bottomAnchor().constraintEqualToAnchor(view->bottomAnchor()),
        // Outside the panel's leading edge, pointing at it.
        layerSettingPointer->widthAnchor().constraintEqualToConstant(18),
        layerSettingPointer->heightAnchor().constraintEqualToConstant(36),
        layerSettingPointer->trailingAnchor().constraintEqualToAnchor(view->leadingAnchor()),
    });
    setView(view);
    localizeViewTree(*view);
}

void OstrelLayersViewController::showLayersOnView(const ui::ViewRef& view) {
    // A panel that is still sliding out also counts as shown, so a call during its closing
    // animation does nothing.
    if (single() || !view) return;
    registerStoryboard();
    auto panel = std::dynamic_pointer_cast<OstrelLayersViewController>(
        ui::LayoutRegistry::instantiateViewControllerWithIdentifier(kStoryboard, kStoryboard));
    if (!panel) return;
    // Recorded before the view is loaded, so current() already returns this panel while loadView
    // runs. A failed lookup returns earlier and leaves the slot empty for another try.
    single() = panel;
    auto panelView = panel->view();
    panelView->setFrame(view->bounds());

    auto control = core::make<ui::Control>();
    control->setFrame(view->bounds());
    control->setBackgroundColor(gfx::Color::clear());
    view->addSubview(control);
    layersui::pin(control, view);
    control->addSubview(panelView);
    panel->control_ = control;

    // The width is cut to a whole number for the format string: a phone host 390.5 wide gives
    // "H:[viewForConstraint(390)]|". Only the right edge is pinned, so on a tablet the space to
    // the left stays with the control.
    const double width = isPad() ? kPadWidth : view->bounds().size.width;
    double top = 0;
    if (!isPad()) {
        panelView->setBackgroundColor(gfx::namedColor("layers.cells.background"));
        // The host may not be in a window yet, hence the fallback to the key window; with neither,
        // the inset stays 0. An inset of 47 gives "V:|-47-[viewForConstraint]|".
        auto window = view->window() ? view->window() : ui::Application::sharedApplication().keyWindow();
        if (window) top = window->safeAreaInsets().top;
    }
    // Needed before the constraints below, or the frame set earlier would become constraints that
    // conflict with them.
    panelView->setTranslatesAutoresizingMaskIntoConstraints(false);
    std::map<std::string, std::shared_ptr<ui::LayoutItem>> views{{"viewForConstraint", panelView}};
    auto cs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
        "H:[viewForConstraint(" + std::to_string(int(width)) + ")]|", 0, {}, views);
    auto vs = LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
        "V:|-" + std::to_string(int(top)) + "-[viewForConstraint]|", 0, {}, views);
    cs.insert(cs.end(), vs.begin(), vs.end());
    LayoutConstraint::activateConstraints(cs);

    // Without an editor the panel is still shown, just without a parent controller; the static
    // pointer keeps it alive either way.
    if (auto editor = BriskoLayersHost::current().editorViewController()) {
        editor->addChildViewController(panel);
        panel->didMoveToParentViewController(editor.get());
    }
    // The starting offset comes from the laid-out width. Without this pass the bounds would still
    // be the host's: on a host 1024 wide the tablet panel would start 1024 points to the right
    // instead of 415.
    view->layoutIfNeeded();
    panelView->setTransform(gfx::AffineTransform::translation(panelView->bounds().size.width, 0));
    ui::View::animateWithDuration_animations(kAnimation, [panelView] { panelView->setTransform(gfx::AffineTransform::identity()); });
    control->addTarget_action_forControlEvents(panel, "close:", ui::ControlEventTouchUpInside);
    // Both appearance calls are made at once, so the panel counts as appeared while the slide is
    // still starting.
    panel->beginAppearance(true, true);
    panel->endAppearance();
}

// The sender is ignored, so any caller may pass anything. closing_ is never set back, which makes
// a controller good for one showing; the next opening creates a new one.
void OstrelLayersViewController::close(const core::Value&) {
    if (closing_) return;
    closing_ = true;
    auto view = this->view();
    std::weak_ptr<OstrelLayersViewController> weak = std::static_pointer_cast<OstrelLayersViewController>(self());
    // The animation holds the view strongly but the completion holds the panel weakly, so a panel
    // released in the meantime is simply skipped.
    ui::View::animateWithDuration_animations_completion(
        kAnimation, [view] { view->setTransform(gfx::AffineTransform::translation(view->bounds().size.width, 0)); },
        [weak](bool) {
            auto me = weak.lock();
            if (!me) return;
            // Removing the control takes the panel's view with it. The static pointer is released
            // last and only if it still names this panel; the local reference keeps the object
            // alive until the block ends. From then on a new panel can open.
            if (me->control_) me->control_->removeFromSuperview();
            me->willMoveToParentViewController(nullptr);
            me->removeFromParentViewController();
            if (single() == me) single().reset();
        });
    // The save does not wait for the animation.
    BriskoLayersHost::current().saveStartingNew_withCompletion(false, nullptr);
}
