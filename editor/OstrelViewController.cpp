/*
 * Runs the editor screen: it joins the canvas to the engine, the settings store and the file
 * manager, and hosts the option bar and the toolbar, which arrive through segues and are reached
 * through hook interfaces. Loading the view sets up the colours, sizes and turns the container,
 * wires the services, then creates the tools and loads the saved one, in that order. The content
 * is laid out as a portrait rectangle inside a container view, and rotation is done by
 * transforming that container. Closures handed to outside objects hold the editor weakly, because
 * those objects may outlive it. The wait picture is the shared state of the busy indicator:
 * showing, progress and hiding all test it.
 */
#include "editor/OstrelViewController.h"

#include "editor/EditorLayouts.h"
#include "editor/model/OstrelTutorialHost.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/BriskoEngineWrapper.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "canvas/tools/OstrelBucketTool.h"
#include "canvas/tools/OstrelCutterTool.h"
#include "canvas/tools/OstrelFillTool.h"
#include "canvas/tools/OstrelResizeTool.h"
#include "canvas/tools/OstrelViewToolCanvas.h"
#include "documents/OstrelFileManager.h"
#include "editor/CanvasChildPresenter.h"
#include "editor/model/OstrelEditorHelp.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "uikit/ColorUtilities.h"
#include "uikit/OstrelButton.h"
#include "uikit/OstrelOrientationManager.h"

namespace {

// Held weakly, so being the current editor does not keep a controller alive; once it is destroyed,
// lock() gives null and the place is free again.
std::weak_ptr<OstrelViewController>& current() {
    static std::weak_ptr<OstrelViewController> c;
    return c;
}

// Empty until setDefaultServices is called; the constructor tests it before calling.
std::function<OstrelViewController::Services()>& servicesFactory() {
    static std::function<OstrelViewController::Services()> f;
    return f;
}

// The empty slots' answers.
OstrelOptionbarHooks& noOptionBar() {
    // A function-local static, so the reference that optionBar() hands out stays valid after the
    // call and callers need no null check.
    static OstrelOptionbarHooks none;
    return none;
}
OstrelToolbarHooks& noToolBar() {
    static OstrelToolbarHooks none;
    return none;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

}  // namespace

// Dereferences the current services object unchecked, so one must be installed before this runs.
// The defaults are taken by address and not owned: the services object has to outlive whoever
// keeps that pointer.
OstrelViewController::Services OstrelViewController::Services::shared() {
    Services s;
    s.store = OstrelUserDefaults::sharedUserDefaults();
    s.wrapper = BriskoEngineWrapper::sharedInstance();
    s.fileManager = OstrelFileManager::sharedFileManager();
    s.engine = OstrelServices::current()->engine();
    s.defaults = &OstrelServices::current()->defaults();
    s.palette = OstrelColorModel::resourcePalette();
    return s;
}

// Affects editors constructed afterwards, since the constructor calls the factory once and copies
// the result. Passing an empty function goes back to the shared services.
void OstrelViewController::setDefaultServices(std::function<Services()> factory) { servicesFactory() = std::move(factory); }

OstrelViewController::OstrelViewController() {
    // What a test gives, the current services object for the rest.
    if (servicesFactory()) services_ = servicesFactory()();
    // Evaluated even when the factory filled each field, so a current services object is needed in
    // either case. The merge goes field by field: a factory that gives just a store keeps that
    // store and takes the other five from here.
    Services shared = Services::shared();
    if (!services_.store) services_.store = shared.store;
    if (!services_.wrapper) services_.wrapper = shared.wrapper;
    if (!services_.fileManager) services_.fileManager = shared.fileManager;
    if (!services_.engine) services_.engine = shared.engine;
    if (!services_.defaults) services_.defaults = shared.defaults;
    if (!services_.palette) services_.palette = shared.palette;
}

// By now the last shared_ptr is gone and shared_from_this() would throw, which is why the observer
// is removed by the bare pointer.
OstrelViewController::~OstrelViewController() { stopNotificationObs(); }

// Methods are found by these strings at run time. The two that observeNotifications names,
// displayColorsDidChange and sizeDidChange, must keep the same spelling in both places, and the
// compiler does not check it.
void OstrelViewController::registerMethods(core::Methods<OstrelViewController>& m) {
    // Key-value access to the slots: writers set the active colour through colorKey.
    m.add("color0", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                        [](OstrelViewController& c, const core::Value&) { return colorValue(c.color0()); }));
    m.add("color1", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                        [](OstrelViewController& c, const core::Value&) { return colorValue(c.color1()); }));
    m.add("setColor0:", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                            [](OstrelViewController& c, const core::Value& v) {
                                // A value that does not convert to a colour leaves the slot as it
                                // was; the caller gets an empty value back either way.
                                if (auto col = colorFromValue(v)) c.setColor0(*col);
                                return core::Value();
                            }));
    m.add("setColor1:", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                            [](OstrelViewController& c, const core::Value& v) {
                                if (auto col = colorFromValue(v)) c.setColor1(*col);
                                return core::Value();
                            }));
    m.add("colorKey", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                          [](OstrelViewController& c, const core::Value&) { return core::Value(c.colorKey()); }));
    m.add("setColorKey:", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                              [](OstrelViewController& c, const core::Value& v) {
                                  c.setColorKey(v.stringValue());
                                  return core::Value();
                              }));
    m.add("displayColorsDidChange", &OstrelViewController::displayColorsDidChange);
    m.add("sizeDidChange", &OstrelViewController::sizeDidChange);
    m.add("hideStylusButton", &OstrelViewController::hideStylusButton);
    m.add("color:", std::function<core::Value(OstrelViewController&, const core::Value&)>(
                        [](OstrelViewController& c, const core::Value& v) {
                            c.color(v.objectAs<ui::Button>());
                            return core::Value();
                        }));
}

// Null before initialSettings has registered an editor and again after that editor is destroyed.
std::shared_ptr<OstrelViewController> OstrelViewController::currentViewController() { return current().lock(); }

// Clears both registrations, because initialSettings fills them together and does so only when no
// live editor is current. An editor left over from an earlier test would otherwise keep the place.
void OstrelViewController::resetCurrentForTesting() {
    current().reset();
    OstrelEditorServices::setCurrentViewController({});
}

OstrelOptionbarHooks& OstrelViewController::optionBar() const {
    // dynamic_cast of a null pointer gives null, so an empty slot and a controller that does not
    // implement the hooks both end at the do-nothing object.
    auto* hooks = dynamic_cast<OstrelOptionbarHooks*>(optionBar_.get());
    return hooks ? *hooks : noOptionBar();
}

OstrelToolbarHooks& OstrelViewController::toolBar() const {
    auto* hooks = dynamic_cast<OstrelToolbarHooks*>(toolBar_.get());
    return hooks ? *hooks : noToolBar();
}

void OstrelViewController::prepareForSegue_sender(const std::string& identifier, const ui::ViewControllerRef& destination) {
    // The controller is stored as it comes and cast at each access. Until the segue for a slot has
    // run, optionBar() and toolBar() answer with the do-nothing hooks; other identifiers are
    // ignored.
    if (identifier == kOptionbarSegue) optionBar_ = destination;
    else if (identifier == kToolbarSegue) toolBar_ = destination;
}

// ---- Start-up ------------------------------------------------------------------------------

void OstrelViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The callback may capture this bare because the model is owned by this controller. The slot
    // buttons are also painted and styled by hand after load(), so their first look does not
    // depend on the callback firing.
    colors_ = std::make_unique<OstrelColorModel>(*services_.defaults, weakSelf(), services_.palette);
    colors_->setColorKeyDidChange([this] { styleSlotButtons(); });
    colors_->load();
    if (color0Button) color0Button->setBackgroundColor(color0());
    if (color1Button) color1Button->setBackgroundColor(color1());
    styleSlotButtons();
    applyContainerSize();
    rotateToInterfaceOrientation(int(ui::Screen::mainScreen().interfaceOrientation()));
    // Must come before initialSettings: that loads the saved tool, and by then the engine wrapper
    // and the canvas already have the settings store.
    wireServices();
    initialSettings();
    // The help screens' "restart the tutorial" (the info panel's command) starts it here.
    std::weak_ptr<OstrelViewController> editor = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // The handler is kept outside the editor, so it locks a weak pointer and does nothing once the
    // editor is gone.
    setTutorialRestart([editor] {
        if (auto self = editor.lock()) self->restartTutorial();
    });
    if (auto c = canvas()) c->setDelegate(std::dynamic_pointer_cast<OstrelViewDelegate>(self()));
    if (auto zoom = optionBar().ZoomIcon()) zoom->setAlpha(0);
    // Pictures dropped on the window come to the drop interaction of the root view.
    dropOperation_ = ui::DropInteraction::withDelegate(std::static_pointer_cast<ui::DropInteractionDelegate>(editor.lock()));
    dropOperation_->addToView(view());
}

// Gives the container the portrait size of the screen whichever way the device is held; the turn
// itself comes from rotateToInterfaceOrientation. A screen of 1024 by 768 gives width 768 and
// height 1024.
void OstrelViewController::applyContainerSize() {
    auto container = containerView();
    if (!container) return;
    gfx::Rect screen = ui::Screen::mainScreen().bounds();
    double shortSide = std::min(screen.size.width, screen.size.height);
    double longSide = std::max(screen.size.width, screen.size.height);
    for (const auto& c : container->constraints()) {
        // Picks the container's own fixed-size constraints: it is the first item and there is no
        // second. Constraints that tie it to another view, or that belong to its children, keep
        // their constants.
        if (c->firstItem().get() != static_cast<ui::LayoutItem*>(container.get()) || c->secondItem()) continue;
        if (c->firstAttribute() == ui::LayoutAttribute::Width) c->setConstant(shortSide);
        else if (c->firstAttribute() == ui::LayoutAttribute::Height) c->setConstant(longSide);
    }
}

void OstrelViewController::initialSettings() {
    // Runs once per editor. A second pass would replace the tools, dropping any state they hold,
    // and add the observers again.
    if (initialised_) return;
    initialised_ = true;
    auto self = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    textTool_ = core::make<OstrelTextTool>();
    bucketTool_ = core::make<OstrelBucketTool>();
    fillTool_ = core::make<OstrelFillTool>();
    resizeTool_ = core::make<OstrelResizeTool>();
    cutterTool_ = core::make<OstrelCutterTool>();
    colorPickerTool_ = core::make<OstrelColorPickerTool>();
    shapeTool_ = core::make<OstrelShapeTool>();
    textTool_->setDelegate(std::static_pointer_cast<OstrelTextToolDelegate>(self));
    colorPickerTool_->setDelegate(std::static_pointer_cast<OstrelColorPickerToolDelegate>(self));
    shapeTool_->setShapeDelegate(std::static_pointer_cast<OstrelShapeToolDelegate>(self));
    currentImageIndex_ = -1;
    // The first live editor takes the place; one created while it lives does not displace it. This
    // happens before loadSavedTool, so code that runs during the load can already find the current
    // editor.
    if (!current().lock()) {
        current() = self;
        OstrelEditorServices::setCurrentViewController(std::static_pointer_cast<OstrelEditorServices>(self));
    }
    if (services_.store) services_.store->loadSavedTool();
    // Called directly because the observers are added just below: a notification posted while the
    // saved tool was loading has not reached this editor.
    updateColor();
    observeNotifications();
}

void OstrelViewController::wireServices() {
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // Either may be null in a partly filled Services, hence the tests before each use. The local
    // copies also let the closures below capture the objects without capturing the editor.
    auto store = services_.store;
    auto wrapper = services_.wrapper;
    // The canvas on show is the services' canvas, the one the file manager opens drawings into.
    OstrelServices::current()->canvas = canvas();
    if (store && wrapper) wrapper->setSettingsStore(store);
    if (auto c = canvas()) {
        if (store) c->setSettingsStore(store);
        if (wrapper) c->setEngineWrapper(wrapper);
        // The canvas shows its alerts through the editor, as it is not a view controller itself.
        // With the editor gone the alert is dropped silently.
        c->setAlertPresenter([weak](const std::string& title, const std::string& button) {
            auto self = weak.lock();
            if (!self) return;
            auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
                title, "", ui::AlertControllerStyle::Alert);
            alert->addAction(ui::AlertAction::actionWithTitle_style_handler(button, ui::AlertActionStyle::Default, nullptr));
            self->presentViewController_animated_completion(alert, true, nullptr);
        });
    }
    std::weak_ptr<OstrelUserDefaults> weakStore = store;
    // This provider and the hider below are set on the class, not on one button, so they serve
    // buttons across the program and the editor loaded last supplies them. With no store left,
    // sounds count as off.
    OstrelButton::setSoundsEnabledProvider([weakStore] {
        auto s = weakStore.lock();
        return s && s->soundsEnabled();
    });
    OstrelButton::setColorSelectorHider([weak] {
        if (auto self = weak.lock()) self->show_colorSelectorAnimated(false, true);
    });
    if (auto files = services_.fileManager) {
        // Works on a copy of the present hosts and replaces only the fields assigned here, so
        // entries set elsewhere survive when the struct is handed back.
        OstrelFileManager::Hosts hosts = files->hosts();
        hosts.canvas = [weak]() -> std::shared_ptr<OstrelView> {
            auto self = weak.lock();
            return self ? self->canvas() : nullptr;
        };
        // Captured strongly, unlike the editor: the file manager keeps the wrapper alive for as
        // long as these hosts are installed.
        hosts.engineWrapper = [wrapper] { return wrapper; };
        // The callback has to run even when there is no editor to show the picture, or the work
        // waiting behind it would never start.
        hosts.showWaitIndicator = [weak](std::function<void()> shown) {
            if (auto self = weak.lock()) self->showWaitIndicatorWithCompletion(std::move(shown));
            else if (shown) shown();
        };
        hosts.hideWaitIndicator = [weak] {
            if (auto self = weak.lock()) self->hideWaitIndicatorWithCompletion(nullptr);
        };
        hosts.showImportProgress = [weak](double fraction) {
            if (auto self = weak.lock()) self->showWaitProgress(fraction);
        };
        hosts.currentOrientation = [] { return OstrelOrientationManager::sharedManager()->currentOrientation(); };
        files->setHosts(hosts);
    }
}

void OstrelViewController::observeNotifications() {
    // The second argument is the registered method name, looked up through registerMethods, and
    // the third is the notification's name.
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(self(), "displayColorsDidChange", settings::kDisplayColorsDidChange);
    center.addObserver(self(), "sizeDidChange", settings::kSizeDidChange);
}

void OstrelViewController::stopNotificationObs() { core::NotificationCenter::defaultCenter().removeObserver(this); }

void OstrelViewController::sizeDidChange() {
    if (auto c = canvas()) c->setNeedsDisplay();
}

// Uses viewIfLoaded, so asking for the container never forces the view to load; before loading,
// the answer is null. Without a tagged child the backmost subview is taken, which stays the same
// when covers are added on top.
ui::ViewRef OstrelViewController::containerView() {
    auto root = viewIfLoaded();
    if (!root || root->subviews().empty()) return nullptr;
    for (const auto& v : root->subviews())
        if (v->tag() == kOstrelContainerTag) return v;
    return root->subviews().front();
}

void OstrelViewController::rotateToInterfaceOrientation(int orientation) {
    auto container = containerView();
    auto root = viewIfLoaded();
    if (!container || !root) return;
    // Empty means the code was not one of 1 to 4, which differs from an angle of 0. In that case
    // the transform and currentRotation_ stay, but the bounds and centre are still refitted to the
    // root view below.
    std::optional<double> angle;
    switch (orientation) {
        case 1: angle = 0; break;
        case 2: angle = std::numbers::pi; break;
        case 3: angle = isPad() ? -std::numbers::pi / 2 : std::numbers::pi / 2; break;
        case 4: angle = std::numbers::pi / 2; break;
        default: break;
    }
    if (angle) {
        container->setTransform(gfx::AffineTransform::rotation(*angle));
        currentRotation_ = *angle;
    }
    // The container's frame is the root view's bounds: turned a quarter, its own bounds are
    // the portrait rectangle of the screen.
    gfx::Rect b = root->bounds();
    // remainder folds the angle into the range from -π/2 to π/2, so both quarter turns leave a
    // magnitude of π/2 and pass, while 0 and π leave about 0 and fail. The tolerance absorbs
    // floating-point error. For a root of 1024 by 768, a quarter turn gives bounds of 768 by 1024.
    bool quarter = std::fabs(std::fabs(std::remainder(currentRotation_, std::numbers::pi)) - std::numbers::pi / 2) < 1e-6;
    gfx::Size size = quarter ? gfx::Size(b.size.height, b.size.width) : b.size;
    // Bounds and centre are set instead of the frame, because under a rotation the frame is merely
    // the box around the turned view and cannot be used to size it.
    container->setBounds(gfx::Rect(container->bounds().origin, size));
    container->setCenter(gfx::Point(b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2));
}

void OstrelViewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    auto root = viewIfLoaded();
    auto window = root ? root->window() : nullptr;
    // The insets belong to the window, so without one there is nothing to adjust and the
    // constraints keep their constants.
    if (!window) return;
    gfx::EdgeInsets insets = window->safeAreaInsets();
    double t = insets.top, l = insets.left, b = insets.bottom, r = insets.right;
    // With large insets at both ends the bars may reach 10 points into each: 44 and 34 become 34
    // and 24. The left and right insets are not trimmed.
    if (b >= 20 && t >= 20) {
        t -= 10;
        b -= 10;
    } else if (b >= 20 && t == 0 && isPad()) {
        if (toolBarIpadBottomConstraint) toolBarIpadBottomConstraint->setConstant(10);
    }
    // Tested on the window's own top and bottom insets, before they are mapped to the bars. Hiding
    // is one-way here: nothing in this method shows the corner masks again.
    if (t != 0 || b != 0) {
        auto hide = [](const ui::ViewRef& v) {
            if (v) v->setHidden(true);
        };
        hide(toolBar().corners1());
        hide(toolBar().corners2());
        for (const auto& v : optionBar().cornersMask()) hide(v);
    }
    // The bars sit inside the turned container, so its top edge can lie along another side of the
    // window. With code 3 the option bar takes the left inset and the toolbar the right one:
    // insets of 44 and 20 give top 44 and bottom 20. An unknown code returns before either
    // constraint is touched.
    double top = 0, bottom = 0;
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
        case 1: top = t, bottom = b; break;
        case 2: top = b, bottom = t; break;
        case 3: top = l, bottom = r; break;
        case 4: top = r, bottom = l; break;
        default: return;
    }
    if (optionBarTopConstraint) optionBarTopConstraint->setConstant(top);
    if (toolBarBottomConstraint) toolBarBottomConstraint->setConstant(bottom);
}

void OstrelViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // Layout passes repeat, so both calls carry their own run-once guard. They wait for layout
    // because the splash is sized from the root view's bounds.
    setOstrelViewBackground();
    loadSplash();
}

void OstrelViewController::setOstrelViewBackground() {
    if (didSetBackground_) return;
    // Set before the engine is touched. Without this flag each later layout pass would reset the
    // paper and erase the layer again, drawing included.
    didSetBackground_ = true;
    const float white[4] = {1, 1, 1, 1};
    engine().setPaper(nullptr, white, nullptr, nullptr, nullptr, 0);
    engine().eraseLayer(0, 0);
    if (auto c = canvas()) c->setNeedsDisplay();
}

void OstrelViewController::loadSplash() {
    if (loaderView_) return;
    auto root = viewIfLoaded();
    if (!root) return;
    auto launch = ui::LayoutRegistry::instantiateInitialViewController("DefaultViewController");
    // Returning without setting loaderView_ leaves the guard open, so the next layout pass tries
    // again.
    if (!launch) return;
    auto cover = launch->view();
    cover->setFrame(root->bounds());
    loaderView_ = OstrelShadowedImageView::shadowWithView(cover);
    if (!loaderView_) return;
    // Null when the cover has no view with that tag or the view is not an image view, so users of
    // loaderImageView_ must test it.
    loaderImageView_ = std::dynamic_pointer_cast<ui::ImageView>(cover->viewWithTag(editorlayouts::kLaunchLogoTag));
    gfx::Rect b = root->bounds();
    loaderView_->setCenter(gfx::Point(b.size.width / 2, b.size.height / 2));
    root->addSubview(loaderView_);
}

// ---- Autorotation --------------------------------------------------------------------------

unsigned OstrelViewController::supportedInterfaceOrientations() const {
    return isPad() ? ui::InterfaceOrientationMaskAll : ui::InterfaceOrientationMaskPortrait;
}

bool OstrelViewController::shouldAutorotate() const {
    if (!isPad()) return false;
    // The query has a side effect, hence the const_cast: while another controller is presented,
    // asking whether to rotate also turns the container to the screen's present orientation, even
    // if the answer is then no.
    if (presentedViewController()) {
        auto* self = const_cast<OstrelViewController*>(this);
        self->rotateToInterfaceOrientation(int(ui::Screen::mainScreen().interfaceOrientation()));
    }
    if (popoverVisible_) return false;
    // Rotation stays locked until started_ is set and while the onboarding is on screen.
    return !OstrelEditorHelp::current().isOnboardingDisplayed() && started_;
}

void OstrelViewController::viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size,
                                                                                ui::TransitionCoordinator& c) {
    ui::ViewController::viewWillTransitionToSize_withTransitionCoordinator(size, c);
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // Run inside the transition so that the container's change animates with it. The screen's size
    // and orientation are read when the block runs, not when the transition is announced.
    c.animateAlongsideTransition_completion(
        [weak](ui::TransitionCoordinator&) {
            if (auto self = weak.lock()) {
                self->applyContainerSize();
                self->rotateToInterfaceOrientation(int(ui::Screen::mainScreen().interfaceOrientation()));
            }
        },
        nullptr);
}

void OstrelViewController::willAnimateRotationToInterfaceOrientation_duration(ui::InterfaceOrientation o, double) {
    rotateToInterfaceOrientation(int(o));
}

// ---- Presenter slots ------------------------------------------------------------------------

void OstrelViewController::addPresenter(const std::shared_ptr<CanvasChildPresenter>&) {}

void OstrelViewController::removePresenter(const std::shared_ptr<CanvasChildPresenter>& presenter) {
    // Each slot is compared, so a presenter held in several is released from them all. A null
    // presenter matches only empty slots and changes nothing.
    for (auto& slot : slots_)
        if (slot == presenter) slot.reset();
}

// ---- Wait indicator -------------------------------------------------------------------------

void OstrelViewController::showWaitIndicatorWithCompletion(std::function<void()> completion) {
    auto root = viewIfLoaded();
    // Calls are not counted: if the picture is already up, the completion runs at once and a
    // single hide takes it down. Without a loaded view the completion still runs, so the caller's
    // work goes on.
    if (waitView_ || !root) {
        if (completion) completion();
        return;
    }
    // Touches are blocked before the fade begins, not after it. This and the onboarding switch are
    // undone in the completion of hideWaitIndicatorWithCompletion, so each picture shown needs a
    // hide.
    root->setUserInteractionEnabled(false);
    OstrelEditorHelp::current().setOnboardingDisabled(true);
    waitView_ = ui::ImageView::withImage(gfx::Image::named("saving"));
    gfx::Rect b = root->bounds();
    // Centred on whole points: on a 375-point phone the picture would sit between pixels.
    const gfx::Size s = waitView_->frame().size;
    waitView_->setFrame(gfx::Rect(std::round((b.size.width - s.width) / 2), std::round((b.size.height - s.height) / 2),
                                  s.width, s.height));
    waitView_->setAlpha(0);
    // Placed directly above the container, so it covers the editor but stays beneath root views
    // stacked higher, such as the launch cover.
    if (auto container = containerView()) root->insertSubview_aboveSubview(waitView_, container.get());
    else root->addSubview(waitView_);
    auto wait = waitView_;
    ui::View::animateWithDuration_animations_completion(
        0.25, [wait] { wait->setAlpha(1); },
        [completion = std::move(completion)](bool) {
            if (completion) completion();
        });
}

void OstrelViewController::showWaitProgress(double fraction) {
    auto root = viewIfLoaded();
    // The bar exists only alongside the wait picture; progress that arrives before the picture is
    // shown or after it is gone is ignored.
    if (!waitView_ || !root) return;
    constexpr double kWidth = 160, kHeight = 6;
    // Built on the first progress report, so work that reports none shows the picture alone. The
    // fill is the bar's sole child, which is what lets the last line reach it as the front
    // subview.
    if (!waitProgress_) {
        waitProgress_ = core::make<ui::View>();
        waitProgress_->setBackgroundColor(gfx::Color::white(0.2, 0.35));
        waitProgress_->layer()->setCornerRadius(kHeight / 2);
        waitProgress_->setUserInteractionEnabled(false);
        auto fill = core::make<ui::View>();
        fill->setBackgroundColor(gfx::Color::white(0.2, 0.9));
        fill->layer()->setCornerRadius(kHeight / 2);
        waitProgress_->addSubview(fill);
        root->insertSubview_aboveSubview(waitProgress_, waitView_.get());
    }
    // Recomputed at each report, so the bar stays centred 12 points under the picture and takes
    // over its alpha.
    const gfx::Rect w = waitView_->frame();
    waitProgress_->setFrame(gfx::Rect(w.origin.x + w.size.width / 2 - kWidth / 2, w.origin.y + w.size.height + 12,
                                      kWidth, kHeight));
    waitProgress_->setAlpha(waitView_->alpha());
    // Keeps the fill inside the track: 0.25 gives 40 of the 160 points, and 1.5 is drawn as a full
    // bar.
    const double done = std::clamp(fraction, 0.0, 1.0);
    waitProgress_->subviews().front()->setFrame(gfx::Rect(0, 0, kWidth * done, kHeight));
}

void OstrelViewController::hideWaitIndicatorWithCompletion(std::function<void()> completion) {
    // Moving from the member leaves it null, so the next progress report builds a new bar. The bar
    // goes at once while the picture fades.
    if (auto bar = std::move(waitProgress_)) bar->removeFromSuperview();
    // With no picture up there is no touch block of ours to lift, so only the completion is run.
    if (!waitView_) {
        if (completion) completion();
        return;
    }
    auto wait = waitView_;
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    ui::View::animateWithDuration_animations_completion(
        0.25, [wait] { wait->setAlpha(0); },
        [weak, wait, completion = std::move(completion)](bool) {
            // The closure holds the picture itself, so it is removed from its superview even if
            // the editor has been destroyed during the fade.
            wait->removeFromSuperview();
            if (auto self = weak.lock()) {
                // The member is cleared only if it still refers to the picture that faded, so a
                // different one would not be forgotten.
                if (self->waitView_ == wait) self->waitView_.reset();
                if (auto root = self->viewIfLoaded()) root->setUserInteractionEnabled(true);
            }
            // Outside the editor test on purpose: the onboarding switch is not the editor's own
            // state, and the caller awaits the completion whether or not the editor survived.
            OstrelEditorHelp::current().setOnboardingDisabled(false);
            if (completion) completion();
        });
}

// ---- Drop ---------------------------------------------------------------------------------

bool OstrelViewController::dropInteraction_canHandleSession(const EditorDropSession& s) const {
    // Exactly one item is accepted, which matches the drop handler below: it imports just the
    // first picture.
    return s.hasImages && s.itemCount == 1;
}

void OstrelViewController::dropInteraction_performDrop(const EditorDropSession& s) {
    if (!s.loadImages) return;
    std::weak_ptr<OstrelViewController> weak = std::static_pointer_cast<OstrelViewController>(shared_from_this());
    // The pictures may arrive later, so the editor is locked then and the target layer is the one
    // current at that moment, not at the drop. An empty result is passed on as a null image.
    s.loadImages([weak](std::vector<gfx::ImageRef> images) {
        auto self = weak.lock();
        if (!self) return;
        gfx::ImageRef first = images.empty() ? nullptr : images.front();
        self->optionBar().importImage_inLayer(first, self->engine().getCurrentLayerIndex());
    });
}

// ---- OstrelEditorServices ----------------------------------------------------------------

std::shared_ptr<BriskoCanvasDisplay> OstrelViewController::ostrelView() { return canvas(); }

std::shared_ptr<OstrelToolCanvas> OstrelViewController::toolCanvas() {
    auto c = canvas();
    if (!c) return nullptr;
    // Made on first request and kept, so callers share one adapter. Without a canvas the answer is
    // null and nothing is cached.
    if (!toolCanvas_) toolCanvas_ = std::make_shared<OstrelViewToolCanvas>(c);
    return toolCanvas_;
}

std::shared_ptr<ui::ViewController> OstrelViewController::editorViewController() {
    auto root = viewIfLoaded();
    // Callers get a controller only while its view is in a window, the state in which it can
    // present others; they must handle null.
    if (!root || !root->window()) return nullptr;
    return std::static_pointer_cast<ui::ViewController>(shared_from_this());
}
