#pragma once
// The editor screen: the one screen of the app. It hosts the canvas and the two bars in a
// container that keeps the size of a portrait screen and is turned as a whole for the
// interface orientation, owns the tools and the colour model, holds the four side-panel
// presenter slots, shows the launch cover and the wait indicator, and answers everything the
// canvas asks (which strokes and taps the current tool admits, zoom, move, the long-press
// eyedropper, the stylus hint). Tools are reached through OstrelToolRouter.
//
// Made by the storyboard "Main" (tablets) or "Main-iPhone" (phones) of EditorLayouts.h. There
// is one instance, reached through currentViewController(). Main thread only.
//
// Sources: OstrelViewController.cpp (structure, start-up, layout, presenters, wait indicator,
// drop, rotation), OstrelViewControllerCanvas.cpp (the canvas delegate, the tools' editing
// hooks, updateColor), OstrelViewControllerColors.cpp (the colour model's facade and the slot
// buttons), OstrelViewControllerCommands.cpp (saving, the launch sequence, new drawings),
// OstrelViewControllerBrushControls.cpp (the tool-settings strip and the font picker).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelColorPickerTool.h"
#include "canvas/tools/OstrelShapeTool.h"
#include "canvas/tools/OstrelTextTool.h"
#include "engine/OstrelEngine.h"
#include "editor/OstrelEditorBars.h"
#include "editor/OstrelToolRouter.h"
#include "colors/BriskoColorPickerViewController.h"
#include "colors/OstrelColorsSelector.h"
#include "editor/model/OstrelColorHost.h"
#include "editor/model/OstrelColorModel.h"
#include "platform/core/Value.h"
#include "platform/ui/Button.h"
#include "platform/ui/DropInteraction.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"
#include "uikit/DecorationViews.h"

class BriskoEngineWrapper;
class CanvasChildPresenter;
class OstrelBucketTool;
class OstrelCutterTool;
class OstrelFileManager;
class OstrelFillTool;
class OstrelResizeTool;
class OstrelUserDefaults;
class OstrelViewToolCanvas;
class OstrelTutorialControllerHooks;

// The container's tag: "cont" read as one big-endian 32-bit number.
inline constexpr long kOstrelContainerTag = 1668247156;
// The segue identifiers of the two bars (their class names).
inline constexpr const char* kOptionbarSegue = "OstrelOptionbarViewController";
inline constexpr const char* kToolbarSegue = "OstrelToolbarViewController";

// One drop of items from outside (the platform's drop session).
using EditorDropSession = ui::DropSession;

class OstrelViewController : public ui::ViewController,
                             public OstrelEditorServices,
                             public OstrelViewDelegate,
                             public OstrelColorPickerToolDelegate,
                             public OstrelTextToolDelegate,
                             public OstrelShapeToolDelegate,
                             public OstrelToolRouteHost,
                             public OstrelColorHost,
                             public BriskoColorPickerViewControllerDelegate,
                             public OstrelColorsSelectorDelegate,
                             public ui::DropInteractionDelegate {
    OSTREL_CLASS(OstrelViewController, ui::ViewController)
public:
    // What the editor works with: the shared settings store, engine wrapper and file manager,
    // the renderer, the standard defaults, unless a test gives its own.
    struct Services {
        std::shared_ptr<OstrelUserDefaults> store;
        std::shared_ptr<BriskoEngineWrapper> wrapper;
        std::shared_ptr<OstrelFileManager> fileManager;
        std::shared_ptr<OstrelEngine> engine;
        core::UserDefaults* defaults = nullptr;
        OstrelColorModel::DefaultPalette palette;
        static Services shared();
    };
    // The services every new editor takes (the app's composition root sets them; tests too).
    static void setDefaultServices(std::function<Services()> factory);

    OstrelViewController();
    ~OstrelViewController() override;
    static void registerMethods(core::Methods<OstrelViewController>& m);

    static std::shared_ptr<OstrelViewController> currentViewController();
    // Forgets the current instance (tests).
    static void resetCurrentForTesting();

    const Services& services() const { return services_; }
    OstrelEngine& engine() const { return *services_.engine; }

    // ---- Outlets, set by the layout ---------------------------------------------------------
    std::shared_ptr<OstrelView> canvas() const { return ostrelView_.lock(); }
    void setOstrelView(const std::shared_ptr<OstrelView>& v) { ostrelView_ = v; }
    ui::ViewRef optionBarView() const { return optionBarView_; }
    ui::ViewRef toolBarView() const { return toolBarView_; }
    void setOptionBarView(ui::ViewRef v) { optionBarView_ = std::move(v); }
    void setToolBarView(ui::ViewRef v) { toolBarView_ = std::move(v); }
    ui::LayoutConstraintRef optionBarTopConstraint, toolBarBottomConstraint, toolBarIpadBottomConstraint;
    // The two colour-slot buttons; may be absent.
    std::shared_ptr<ui::Button> color0Button, color1Button;

    // The bar controllers embedded by the layout (null for an empty slot) and what the editor
    // asks of them (defaults for an empty slot).
    ui::ViewControllerRef optionBarViewController() const { return optionBar_; }
    ui::ViewControllerRef toolBarViewController() const { return toolBar_; }
    OstrelOptionbarHooks& optionBar() const;
    OstrelToolbarHooks& toolBar() const;
    void prepareForSegue_sender(const std::string& identifier, const ui::ViewControllerRef& destination);

    // ---- Start-up and layout --------------------------------------------------------------
    void viewDidLoad() override;
    void initialSettings();
    // Sets the hooks the lower modules leave to the app: the file manager's canvas, wait
    // indicator, feedback and photo library; the buttons' sounds and colour-selector hider;
    // the canvas's "Pencil Connected" alert.
    void wireServices();
    void observeNotifications();
    void stopNotificationObs();
    // The root view's first subview tagged kOstrelContainerTag, else its first subview.
    ui::ViewRef containerView();
    void rotateToInterfaceOrientation(int orientation);
    double currentRotation() const override { return currentRotation_; }
    void viewDidAppear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void setOstrelViewBackground();
    void loadSplash();
    // The container keeps the portrait size of the screen (again after the window was resized).
    void applyContainerSize();

    // ---- Autorotation ---------------------------------------------------------------------
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override;
    void viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size, ui::TransitionCoordinator& c) override;
    void willAnimateRotationToInterfaceOrientation_duration(ui::InterfaceOrientation o, double duration) override;
    bool prefersStatusBarHidden() const { return true; }
    bool prefersHomeIndicatorAutoHidden() const { return true; }

    // ---- Presenter slots ------------------------------------------------------------------
    enum class Slot { VuvColor = 0, ColorComparison = 1, ColorBar = 2, ToolSettings = 3 };
    void addPresenter(const std::shared_ptr<CanvasChildPresenter>& presenter);
    void removePresenter(const std::shared_ptr<CanvasChildPresenter>& presenter);
    std::shared_ptr<CanvasChildPresenter> presenterInSlot(Slot s) const { return slots_[int(s)]; }
    void setPresenterInSlot(Slot s, std::shared_ptr<CanvasChildPresenter> p) { slots_[int(s)] = std::move(p); }
    bool isPresentingVuvColor() const override { return slots_[0] != nullptr; }
    bool isPresentingColorComparison() const { return slots_[1] != nullptr; }
    bool isPresentingColorBar() const { return slots_[2] != nullptr; }
    bool isPresentingToolSettings() const { return slots_[3] != nullptr; }
    // The colour bar: shown or dismissed unless the displayColors preference keeps it (force
    // acts whatever the preference).
    void show_colorSelectorAnimated(bool show, bool animated) { show_colorSelectorAnimated_force(show, animated, false); }
    void show_colorSelectorAnimated_force(bool show, bool animated, bool force);
    // The side panels, each in its slot: presenting does nothing while the slot is filled,
    // dismissing nothing while it is empty.
    void presentColorBarAnimated(bool animated);
    void presentColorBar() { presentColorBarAnimated(true); }
    void dismissColorBarAnimated(bool animated);
    void presentVuvColorWithKey(const std::string& key) override;
    void dismissVuvColorAnimated(bool animated) override;
    void presentColorComparisonWithReferenceColor(const gfx::Color& reference) override;
    void dismissColorComparisonAnimated(bool animated) override;
    // The canvas colour picker over the root view, unless it is already picking.
    void presentColorPicker() override;
    // Tests replace what show_colorSelectorAnimated_force and presentVuvColorWithKey do (null
    // puts the colour bar and the colour panel back).
    using ColorBarPresenting = std::function<void(OstrelViewController&, bool show, bool animated)>;
    static void setColorBarPresenting(ColorBarPresenting f);
    using ColorPanelPresenting = std::function<void(OstrelViewController&, const std::string& key)>;
    static void setColorPanelPresenting(ColorPanelPresenting f);
    // A commit of the colour panel or a tap on the colour bar: the active slot button shows the
    // colour with the accent ring (the panel clears both rings first).
    void showColorInActiveSlotButton(const gfx::Color& c, bool clearRings);
    // The tool-settings strip (the toolbar's settings button).
    void presentToolSettings();
    void dismissToolSettingsAnimated(bool animated);
    // The font picker over the editor screen; the handler runs once it has closed.
    void showFontSelector() { showFontSelectorWithCloseHandler(nullptr); }
    void showFontSelectorWithCloseHandler(std::function<void()> handler);

    // ---- Palette editing (OstrelViewControllerPalette.cpp) ------------------------------------
    // The full-screen colour editor over the container (phones) or the root view (tablets),
    // unless one is shown.
    void presentColorEditorWithColor(const gfx::Color& c);
    // The tool bar's colour button may have no colour yet: the editor then opens on black.
    void presentColorEditorWithColor(const std::optional<gfx::Color>& c) {
        presentColorEditorWithColor(c.value_or(gfx::Color::black()));
    }
    const std::shared_ptr<BriskoColorPickerViewController>& colorEditor() const { return colorEditor_; }
    const std::shared_ptr<OstrelColorsCollectionViewCell>& activeCell() const { return activeCell_; }
    bool addingColor() const { return addingColor_; }
    // Written when the eyedropper starts and cleared by processColor; nothing reads it.
    bool presentingEyedropper() const { return presentingEyedropper_; }
    // The accepted colour joins the palette (adding) or replaces the edited one; saved.
    void processColor(const gfx::Color& c);
    void colorPickerWillDismiss(BriskoColorPickerViewController& picker) override;
    void colorPicker_addedWithColor(BriskoColorPickerViewController& picker, const gfx::Color& c) override;
    void colorPicker_acceptedWithColor(BriskoColorPickerViewController& picker, const gfx::Color& c) override;
    bool colorPickerShouldDismissWithEyedropper(BriskoColorPickerViewController& picker) override;
    void colorSelected_withIndex(const gfx::Color& c, int64_t index) override;
    void colorLongPressedOnCell(OstrelColorsCollectionViewCell& cell) override;
    void colorSwipeUpOnCell(OstrelColorsCollectionViewCell& cell) override;
    void colorTapOnAdd() override;
    void colorTapOnRemove() override;
    // The colour preview bubble (may be absent) and whether it is kept quiet.
    std::weak_ptr<class OstrelColorPreviewView> colorPreviewView;
    bool disableColorPreview = false;

    // ---- Wait indicator --------------------------------------------------------------------
    void showWaitIndicatorWithCompletion(std::function<void()> completion);
    void hideWaitIndicatorWithCompletion(std::function<void()> completion);
    const std::shared_ptr<ui::ImageView>& waitView() const { return waitView_; }
    // A bar under the wait indicator showing how far a long import is (0 to 1); nothing
    // while no indicator is up. It goes with the indicator.
    void showWaitProgress(double fraction);
    const std::shared_ptr<ui::View>& waitProgressView() const { return waitProgress_; }

    // ---- Drop ---------------------------------------------------------------------------------
    // The interaction on the root view (installed when the view loads).
    bool dropInteraction_canHandleSession(const EditorDropSession& s) const override;
    int dropInteraction_sessionDidUpdate(const EditorDropSession&) const override { return ui::DropOperationCopy; }
    void dropInteraction_performDrop(const EditorDropSession& s) override;
    const std::shared_ptr<ui::DropInteraction>& dropOperation() const { return dropOperation_; }

    // ---- State ----------------------------------------------------------------------------
    int64_t currentImageIndex() const { return currentImageIndex_; }
    void setCurrentImageIndex(int64_t i) { currentImageIndex_ = i; }
    bool isPopoverVisible() const { return popoverVisible_; }
    void setPopoverVisible(bool v) { popoverVisible_ = v; }
    bool started() const { return started_; }
    void setStarted(bool s) { started_ = s; }
    const std::shared_ptr<OstrelShadowedImageView>& loaderView() const { return loaderView_; }
    // The launch cover's logo (null when the cover has none); the launch sequence plays the
    // logo's animation on it.
    const std::shared_ptr<ui::ImageView>& loaderImageView() const { return loaderImageView_; }
    // Plays the launch logo's frames ("Ostrel.logo.crop_00" to "_60") once on the image view at
    // index 1 of views, leaving the last frame shown.
    void setImageForImageViewWithIndex(const std::vector<ui::ViewRef>& views);
    bool cutterSelected() const { return cutterSelected_; }
    bool resizeSelected() const { return resizeSelected_; }
    bool delayResizeSelection() const { return delayResizeSelection_; }

    // ---- Tools ----------------------------------------------------------------------------
    const std::shared_ptr<OstrelTextTool>& textTool() const { return textTool_; }
    const std::shared_ptr<OstrelBucketTool>& bucketTool() const { return bucketTool_; }
    const std::shared_ptr<OstrelFillTool>& fillTool() const { return fillTool_; }
    const std::shared_ptr<OstrelResizeTool>& resizeTool() const { return resizeTool_; }
    const std::shared_ptr<OstrelCutterTool>& cutterTool() const { return cutterTool_; }
    const std::shared_ptr<OstrelColorPickerTool>& colorPickerTool() const { return colorPickerTool_; }
    const std::shared_ptr<OstrelShapeTool>& shapeTool() const { return shapeTool_; }

    // ---- Colour model (facade) ----------------------------------------------------------------
    OstrelColorModel& colorModel() override { return *colors_; }
    core::ObjectRef colorSender() override { return self(); }
    void setColorValueForKey(const std::string& key, const gfx::Color& c) override { setValueForKey(key, colorValue(c)); }
    const std::vector<gfx::Color>& colors() const { return colors_->colors(); }
    void setColors(std::vector<gfx::Color> c) { colors_->setColors(std::move(c)); }
    gfx::Color color0() const { return colors_->color0(); }
    gfx::Color color1() const { return colors_->color1(); }
    void setColor0(const gfx::Color& c) { colors_->setColor0(c); }
    void setColor1(const gfx::Color& c) { colors_->setColor1(c); }
    std::string colorKey() const { return colors_->colorKey(); }
    void setColorKey(const std::string& k) { colors_->setColorKey(k); }
    std::optional<gfx::Color> activeColor() const override;
    // A slot button's tap.
    void color(const std::shared_ptr<ui::Button>& sender);
    bool colorPicker_didSelectColor(OstrelColorPickerTool&, const gfx::Color& c) override;

    // ---- OstrelEditorServices -------------------------------------------------------------
    void updateColor() override;
    std::shared_ptr<BriskoCanvasDisplay> ostrelView() override;
    std::shared_ptr<OstrelToolCanvas> toolCanvas() override;
    void resizeToolhasSelected() override { toolBar().resizeToolhasSelected(); }
    void resizeToolSelected() override;
    void resizeToolDeselected() override;
    std::shared_ptr<ui::ViewController> editorViewController() override;
    void saveStartingNew_withCompletion(bool startNew, std::function<void()> completion) override;

    // ---- Commands ---------------------------------------------------------------------------
    // Saves the open drawing and starts a new one (the page turn).
    void loadNewDrawing();
    // The launch sequence (run by the application delegate at the first activation).
    void loadSavedImages();
    void displayColorsDidChange();
    void sizeDidChange();
    // Where a cover flies off: in the container's coordinates, by the orientation manager's
    // orientation.
    gfx::Point getPointToAnimateForView_bySwipe(const ui::ViewRef& view, bool swiped);
    // Runs when the launch sequence has finished (the shortcut the delegate holds).
    std::function<bool()> onLaunchFinished;

    // ---- Replays and the tutorial (OstrelViewControllerReplay.cpp) ---------------------------
    // Erases the current layer as an undoable step and draws at once.
    void eraseLayer();
    // Replays a recording of the resources at an offset (drawable pixels), touches off until
    // the canvas reports its end (viewDidFinishReplay).
    void replayFile_offset_eraseLayer(const std::string& file, gfx::Point offset, bool erase);
    // The same with the offset by centring mode: 0 as given, 1 on the document, 2 on the
    // visible canvas, any other (0, 0).
    void movieRequiresReplayFile_centered_eraseLayer_withOffSet(const std::string& file, int64_t mode, bool erase,
                                                                gfx::Point offset);
    void viewDidFinishReplay(OstrelView& v) override;
    std::string lastReplay;
    // The tutorial on screen (null when none) and what it hears at the end of a replay.
    ui::ViewControllerRef tutorialController;
    std::function<void(const std::string& replay)> tutorialDidFinishReplay;
    // The tool menu last opened (null before the first); isToolBoxOpen says whether it is on
    // screen.
    ui::ViewControllerRef toolMenu;
    // Opens the tool menu ("OstrelToolMenuViewController" of "Main") over the whole screen,
    // or closes it; opening while it is on screen does nothing.
    void show_toolSelectorAnimated(bool show, bool animated);
    // The tool menu's button for a tool, null without a tool menu; whether it is on screen.
    std::shared_ptr<ui::Button> getToolCellAtIndex(int64_t tool) const;
    bool isToolBoxOpen() const;
    // The tutorial on screen as the canvas's events reach it (null when none).
    OstrelTutorialControllerHooks* tutorialHooks() const;
    // Loads the tutorial over the editor unless one runs (OstrelViewControllerTutorial.cpp).
    void restartTutorial();
    void loadTutorialAsset();
    // The info panel's tutorial command: restartTutorial 0.5 s later.
    void infoViewControllerRequiresTutorial();
    int64_t currentTutorialMode() const { return currentTutorialMode_; }
    // Without a tutorial the mode is 0; modes 0 to 6 set what the bars (and for 4 the tool
    // menu) let the user touch.
    void setCurrentTutorialMode(int64_t mode);

    // ---- Canvas delegate ------------------------------------------------------------------
    void userDidInteractWithSurface() override;
    bool view_shouldBeginStrokeAtPoint_tap(OstrelView& v, gfx::Point p, bool tap) override;
    void view_didBeganStrokeAtPoint(OstrelView& v, gfx::Point p) override;
    void view_didUpdateStrokeAtPoint(OstrelView& v, gfx::Point p) override;
    void view_didEndStrokeAtPoint(OstrelView& v, gfx::Point p) override;
    // The tutorial's canvas events (passed on only in the canvas mode it set).
    void view_didDrawWithStrokeDistance(OstrelView& v, float distance) override;
    void view_didZoomWithScale(OstrelView& v, float scale) override;
    void view_didMoveToFrame(OstrelView& v, const gfx::Rect& frame) override;
    void viewDidUpdate(OstrelView& v) override;
    gfx::Point viewZoomTarget(OstrelView& v) override;
    gfx::Point viewMoveTarget(OstrelView& v) override;
    bool viewShouldBeginToZoom(OstrelView& v) override;
    bool viewShouldBeginToMove(OstrelView& v) override;
    bool viewShouldBeginLongPress(OstrelView& v) override;
    void view_didRecognizeLongPressGestureAtPoint(OstrelView& v, gfx::Point p) override;
    void view_didUpdateLongPressGestureAtPoint(OstrelView& v, gfx::Point p) override;
    void viewDidFinishLongPressGesture(OstrelView& v) override;
    void viewWillPreventFingerDrawing(OstrelView& v) override;
    void viewDidPreventFingerDrawing(OstrelView& v) override;
    void hideStylusButton();
    void viewDidEnableUndoRedoGestures(OstrelView& v) override;
    void viewDidDisableUndoRedoGestures(OstrelView& v) override;
    void viewDidDraw(OstrelView& v) override;
    bool view_shouldReceiveTouch_event(OstrelView& v, ui::Touch& t, ui::Event* e) override;
    // The recognisers of the editor's layout that have it as delegate.
    bool gestureRecognizer_shouldReceiveTouch();

    // ---- Tool editing hooks (the bars) --------------------------------------------------------
    void shapeToolSelected();
    void shapeToolCancelled();
    void shapeToolDeselected();
    void shapeToolUpdated();
    bool shapeIsEditing() const;
    void textToolSelected();
    void textToolCancelled();
    void textToolDeselected();
    void textToolUpdated();
    void textToolSetDefaultText(const std::string& text);
    void cutterToolSelected() override;
    void cutterToolCancelled();
    void cutterToolDeselected();
    gfx::ImageRef getCurrentCutterToolSelection() const;
    void resizeToolCancelled();
    void resizeToolSetIndex(int64_t i);
    void resizeToolSetScaleToFit(bool fit);
    void resizeToolSetDefaultImage(const gfx::ImageRef& image);
    void fillToolSelected();
    void fillToolDeselected();
    // Text and shape tool delegates.
    void textToolDidBecomeFirstResponder(OstrelTextTool& t) override;
    void textToolDidResignFirstResponder(OstrelTextTool& t) override;
    void shapeToolDidBeginEditing(OstrelShapeTool& t) override;
    void shapeToolDidEndEditing(OstrelShapeTool& t) override;

    // ---- OstrelToolRouteHost ----------------------------------------------------------------
    ui::View& routeRootView() override { return *view(); }
    void routeBucketTap(gfx::Point drawable, gfx::Point rootPoint) override;
    bool routeCutterEditing() const override { return cutterSelected_ || resizeSelected_; }
    void routeOnePointStroke(gfx::Point drawable) override;
    bool routeOptionMode() const override { return optionBar().isInOptionMode(); }
    void routeEndTextEditing() override;
    void routeEndShapeEditing() override;
    void routeEndCutterOrResizeEditing() override;
    void routeBackToPreviousTool() override;
    void routeShapeStroke(int phase, OstrelView& v, gfx::Point p) override;

    // Ends whichever text, shape, cutter or resize edit is under way (saving, leaving).
    void endEditingInProgress();
    // Everything the editor's own view needs redrawn once the canvas has drawn.
    void redrawCanvas();

private:
    void bringColorBarBack();
    void reapplyColor();
    void styleSlotButtons();
    template <class P>
    void presentInSlot(Slot slot, const ui::ViewControllerRef& child, ui::ViewRef source, bool animated);
    const OstrelToolRoute& currentRoute() const;

    Services services_;
    std::unique_ptr<OstrelColorModel> colors_;
    std::weak_ptr<OstrelView> ostrelView_;
    std::shared_ptr<OstrelViewToolCanvas> toolCanvas_;
    ui::ViewRef optionBarView_, toolBarView_;
    ui::ViewControllerRef optionBar_, toolBar_;

    std::shared_ptr<OstrelTextTool> textTool_;
    std::shared_ptr<OstrelBucketTool> bucketTool_;
    std::shared_ptr<OstrelFillTool> fillTool_;
    std::shared_ptr<OstrelResizeTool> resizeTool_;
    std::shared_ptr<OstrelCutterTool> cutterTool_;
    std::shared_ptr<OstrelColorPickerTool> colorPickerTool_;
    std::shared_ptr<OstrelShapeTool> shapeTool_;

    std::shared_ptr<CanvasChildPresenter> slots_[4];
    std::shared_ptr<BriskoColorPickerViewController> colorEditor_;
    std::shared_ptr<OstrelColorsCollectionViewCell> activeCell_;
    bool addingColor_ = false, presentingEyedropper_ = false;
    std::shared_ptr<ui::DropInteraction> dropOperation_;
    std::shared_ptr<ui::ImageView> loaderImageView_;
    std::shared_ptr<OstrelShadowedImageView> loaderView_;
    std::shared_ptr<ui::ImageView> waitView_;
    std::shared_ptr<ui::View> waitProgress_;  // the track; its one subview is the filled part
    int64_t currentImageIndex_ = -1;
    int64_t currentTutorialMode_ = 0;
    double currentRotation_ = 0;
    bool popoverVisible_ = false;
    bool didSetBackground_ = false;
    bool started_ = false;
    bool cutterSelected_ = false, resizeSelected_ = false, delayResizeSelection_ = false;
    bool initialised_ = false;
};
