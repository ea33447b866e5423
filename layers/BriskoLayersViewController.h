#pragma once
// The layers panel: the side panel over the canvas, 320 points wide, sliding in from the right
// edge, with one row per layer (a thumbnail and a name; the paper, layer 0, last) under the
// add row. The user chooses the current layer, adds layers, works on a layer with the row's
// buttons and the layer options dialog, reorders and merges layers by dragging a row, and
// chooses the paper. The panel keeps no layer model: it reads and changes layers only through
// the engine wrapper and rebuilds its rows after each change of the list.
//
// Opened by the option bar's layers button (showLayersOnView with the editor's root view); at
// most one at a time. The editor screen is reached through BriskoLayersHost.
//
// Sources: BriskoLayersViewController.cpp (opening, closing, rows, choosing, adding, size
// changes), ...Operations.cpp (the row buttons and the options dialog's handlers),
// ...Thumbnails.cpp (thumbnail requests and answers), ...Drag.cpp (moving and merging by
// dragging a row), ...Dialogs.cpp (presenting the options dialog and the paper chooser).
//
// Main thread only, except the thumbnail work named in ...Thumbnails.cpp.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "layers/BriskoLayerButton.h"
#include "platform/core/Value.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

class BriskoEngineWrapper;
class BriskoLayerOptionsView;
class BriskoLayerPaperView;
class OstrelEngine;

// Registers the panel's classes and layouts ("BriskoLayersViewController", the rows, the
// options dialog, the paper chooser); safe to call more than once.
void registerLayersLayouts();

class BriskoLayersViewController : public ui::ViewController, public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(BriskoLayersViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<BriskoLayersViewController>& m);

    static constexpr double kWidth = 320;
    static constexpr double kRowHeight = BriskoLayerButton::kHeight;
    static constexpr double kAddRowHeight = BriskoAddLayerButton::kHeight;
    static constexpr double kAnimation = 0.25;

    // Opens the panel over the host view (the editor's root view) unless one is open.
    static void showLayersOnView(const ui::ViewRef& host);
    // The panel on screen (from opening to the end of closing); null when none.
    static std::shared_ptr<BriskoLayersViewController> current();

    BriskoLayersViewController();
    ~BriskoLayersViewController() override;

    // ---- Life ----------------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillTransitionToSize_withTransitionCoordinator(gfx::Size size, ui::TransitionCoordinator& c) override;

    // The close control's action (sender null from code: no save).
    void close(const core::Value& sender);
    void help(const core::Value& sender);
    void select(const core::Value& row);
    void add(const core::Value& sender);
    // Rebuilds every row from the wrapper; thumbnails by layer index (null entries none), or
    // nullopt to request them all.
    void resetButtons(const std::optional<std::vector<gfx::ImageRef>>& thumbnails);
    // The panel's height: its rows (and room for one more row when asked).
    void upadteScrollSize(bool roomForOneMore);
    void invalidAction();
    ui::ScrollViewRef scrollView() const;

    // ---- Rows and their operations (...Operations.cpp) ---------------------------------------------
    void configureLayerButton(const BriskoLayerButtonRef& row);
    void configurePaperButton(const BriskoLayerButtonRef& row);
    // Each row's thumbnail, null for a row without one, in row order.
    std::vector<gfx::ImageRef> collectThumbnails(const BriskoLayerButton* except = nullptr) const;

    // ---- Dialogs (...Dialogs.cpp, handlers in ...Operations.cpp) -------------------------------
    void openLayerOptionsView(const BriskoLayerButtonRef& row);
    void configureLayerOptionsView(const std::shared_ptr<BriskoLayerOptionsView>& dialog);
    void callLayerPaperView(const BriskoLayerButtonRef& row);
    void configureLayerPaperView(const std::shared_ptr<BriskoLayerPaperView>& chooser);
    // The layer options dialog's reduced layout (a panel less than 540 points high, phones).
    static bool usesReducedLayout(double panelHeight) { return panelHeight < 540; }

    // ---- Thumbnails (...Thumbnails.cpp) ----------------------------------------------------------
    // Requests the pixels of each layer (in the background; the engine answers in its frame).
    void loadInBackground(const std::vector<int64_t>& indexes);
    // The engine's answer: [layer index, pixel bytes].
    void onLayerRawDataReady(const core::Value& arguments);
    // An answer to a request made at width x height pixels.
    void answerThumbnail(const core::Value& arguments, int width, int height);
    void setImage(const BriskoLayerButtonRef& row, const gfx::ImageRef& image);
    void flipImage(const BriskoLayerButtonRef& row);
    gfx::Size layerPreviewSize() const { return layerPreviewSize_; }
    void setLayerPreviewSize(gfx::Size s) { layerPreviewSize_ = s; }
    // The request size for the current screen and drawing.
    gfx::Size currentPreviewSize() const;

    // ---- Dragging (...Drag.cpp) -------------------------------------------------------------------
    // The long press over the rows takes only touches on a layer row (never the paper or the
    // add row) and remembers that row.
    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer& recognizer, ui::Touch& touch) override;
    void longPress(const core::Value& recognizer);
    void scrollUp();
    void scrollDown();
    void finalizeSelection();
    struct SelectionArea {
        gfx::Rect frame;  // in the content view
        std::function<void()> action, finally;
        enum class Kind { Restore, Merge, Move } kind = Kind::Restore;
        int64_t target = -1;  // the layer of the row it belongs to
    };
    const std::vector<SelectionArea>& selectionAreas() const { return selectionAreas_; }
    int64_t selectionAreaIndex() const { return selectionAreaIndex_; }
    int selectionScrolling() const { return selectionScrolling_; }
    double selectionScrollingSpeed() const { return selectionScrollingSpeed_; }
    const BriskoLayerButtonRef& selectedButton() const { return selectedButton_; }
    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressRecognizer() const { return longPress_; }

    // ---- State -------------------------------------------------------------------------------------
    std::function<void(BriskoLayersViewController&, const core::Value& sender)> willCloseHandler;
    std::function<void(BriskoLayersViewController&)> didCloseHandler;
    const std::vector<BriskoLayerButtonRef>& layerButtons() const { return layerButtons_; }
    const BriskoAddLayerButtonRef& addLayerButton() const { return addLayerButton_; }
    struct RowConstraint {
        ui::LayoutConstraintRef constraint;
        double constant = 0;
    };
    // Per layer index: the row's top spacing in the content view and its resting constant.
    const std::map<int64_t, RowConstraint>& layerConstraints() const { return layerConstraints_; }
    int64_t transformLayerIndex() const { return transformLayerIndex_; }
    const std::shared_ptr<BriskoLayerOptionsView>& currentLayerOptionsView() const { return currentLayerOptionsView_; }
    const std::shared_ptr<BriskoLayerPaperView>& currentLayerPaperView() const { return currentLayerPaperView_; }
    const ui::ViewRef& layerBarView() const { return layerBarView_; }
    const ui::ViewRef& contentView() const { return contentView_; }
    const ui::ViewRef& LayerPanelHeader() const { return header_; }
    const ui::ButtonRef& closeButton() const { return closeButton_; }
    const ui::ButtonRef& helpButton() const { return helpButton_; }
    const ui::ImageViewRef& pointerSettings() const { return pointerSettings_; }
    const ui::LayoutConstraintRef& hiddenConstraint() const { return hiddenConstraint_; }
    const ui::LayoutConstraintRef& visibleConstraint() const { return visibleConstraint_; }
    const ui::LayoutConstraintRef& ScrollViewBottom() const { return scrollViewBottom_; }
    const ui::LayoutConstraintRef& layerPanelSizeConstraint() const { return sizeConstraint_; }
    double contentHeight() const { return contentHeight_; }

    BriskoEngineWrapper& wrapper() const;
    OstrelEngine& engine() const;

    void loadView() override;

private:
    friend class LayersPanelBuilder;
    void addRow(const ui::ViewRef& row, double y, double height, int64_t index);
    void fadeOptionBar(double alpha);
    void showSelection(int64_t index, bool visible, bool animated);
    void closeOptionsDialog(BriskoLayerOptionsView& dialog);
    void addDialogConstraints(const ui::ViewRef& dialog, const ui::ViewRef& box, const BriskoLayerButtonRef& row);
    void removeAddedConstraints();
    // Drag helpers.
    void buildSelectionAreas();
    void restorePreview();
    void previewMerge(const BriskoLayerButtonRef& target);
    void previewMove(const BriskoLayerButtonRef& target);
    void cancelSelection();
    void moveSelection(const BriskoLayerButtonRef& target);
    void mergeSelection(const BriskoLayerButtonRef& target);
    void dragTo(gfx::Point inPanel, gfx::Point inContent);
    void animateRowLayout();

    std::shared_ptr<BriskoLayerOptionsView> currentLayerOptionsView_;
    std::shared_ptr<BriskoLayerPaperView> currentLayerPaperView_;
    BriskoAddLayerButtonRef addLayerButton_;
    std::vector<BriskoLayerButtonRef> layerButtons_;
    std::map<int64_t, RowConstraint> layerConstraints_;
    int64_t transformLayerIndex_ = 0;
    BriskoLayerButtonRef selectedButton_;
    std::vector<SelectionArea> selectionAreas_;
    int64_t selectionAreaIndex_ = -1;
    gfx::Point selectionOffset_;
    int selectionScrolling_ = 0;
    double selectionScrollingSpeed_ = 0;
    gfx::Size layerPreviewSize_;

    ui::ViewRef layerBarView_, contentView_, header_;
    ui::ScrollViewRef scrollView_;
    ui::ButtonRef closeButton_, helpButton_;
    ui::ImageViewRef pointerSettings_;
    ui::LayoutConstraintRef hiddenConstraint_, visibleConstraint_, sizeConstraint_, scrollViewBottom_;
    std::vector<ui::LayoutConstraintRef> addedConstraint_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPress_;
    double contentHeight_ = 0;
    bool closing_ = false;
};
using BriskoLayersViewControllerRef = std::shared_ptr<BriskoLayersViewController>;
