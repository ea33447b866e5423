#pragma once
// The option bar: the strip of command buttons at the top of the editor screen. It holds two
// sub-bars in one place: the options (drawings, new drawing, layers, share and the stylus hint
// on the left; undo, redo, help and info on the right; OstrelOptionbarLayout.h places them) and,
// while a text, a shape, a cutter selection, an imported picture or a layer transform is being
// edited, the edit sub-bar (cancel, confirm).
// It runs undo and redo (refused with a sound and the "nope" image when nothing is left), ends
// edits, and is the import point every picture enters the drawing through.
//
// The sub-bar shown follows the tool: the settings store's tool notifications call
// toolDidChange. The state changes at once; only the look (a 0.2 s slide and fade) animates.
// Main thread only. Made by class name for the editor layout's option bar slot.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/OstrelEditorBars.h"
#include "editor/OstrelOptionbarEditor.h"
#include "platform/core/Object.h"
#include "platform/gfx/Image.h"
#include "platform/services/Sound.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ViewController.h"

namespace editorlayouts {
// Registers the option bar's class for the editor layout's slot.
void registerOptionbar();
}  // namespace editorlayouts

class OstrelEngine;
class KxMenuView;
class OstrelMessageView;
class OstrelUserDefaults;
class VOImagePickerMaster;
class VOImagePickerMasterDelegate;

class OstrelOptionbarViewController : public ui::ViewController, public OstrelOptionbarHooks {
    OSTREL_CLASS(OstrelOptionbarViewController, ui::ViewController)
public:
    OstrelOptionbarViewController();
    ~OstrelOptionbarViewController() override;
    static void registerMethods(core::Methods<OstrelOptionbarViewController>& m);

    // The editor it serves (held weakly). Embedded in the editor screen's slot, the bar serves
    // that editor (didMoveToParentViewController); a test may give its own.
    void setEditor(std::weak_ptr<OstrelOptionbarEditor> editor) { editor_ = std::move(editor); }
    std::shared_ptr<OstrelOptionbarEditor> editor() const { return editor_.lock(); }
    // The editor's settings store (the shared one without an editor).
    std::shared_ptr<OstrelUserDefaults> store() const;

    void loadView() override;
    void viewDidLoad() override;
    void didMoveToParentViewController(ui::ViewController* parent) override;

    // The panels the bar opens over the editor that live in other modules ("layers", the
    // layers panel; "info", the info panel) install how to open them. A button whose panel is
    // not installed is not shown.
    using ScreenOpener = std::function<void(const ui::ViewRef& host)>;
    static void setScreenOpener(const std::string& name, ScreenOpener opener);
    static ScreenOpener screenOpener(const std::string& name);

    // ---- Outlets ------------------------------------------------------------------------------
    const ui::ViewRef& optionsView() const { return optionsView_; }
    const ui::ViewRef& editionView() const { return editionView_; }
    const ui::ViewRef& currentView() const { return currentView_; }
    const std::shared_ptr<ui::Button>& undoButton() const { return undoButton_; }
    const std::shared_ptr<ui::Button>& redoButton() const { return redoButton_; }
    const std::shared_ptr<ui::Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<ui::Button>& newButton() const { return newButton_; }
    const std::shared_ptr<ui::Button>& shareButton() const { return shareButton_; }
    const std::shared_ptr<ui::Button>& layersButton() const { return layersButton_; }
    const std::shared_ptr<ui::Button>& helpButton() const { return helpButton_; }
    // The info button while the info panel is installed (null otherwise: nothing points at it).
    ui::ViewRef infoButton() override { return infoButton_ && !infoButton_->isHidden() ? infoButton_ : nullptr; }
    ui::ViewRef stylusButton() override { return stylusButton_; }
    ui::ViewRef ZoomIcon() override { return zoomIcon_; }
    const std::shared_ptr<ui::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<ui::Button>& confirmButton() const { return confirmButton_; }

    // ---- Commands (the buttons' actions; the sender may be null) ------------------------------
    void undo(const core::Value& sender);
    void redo(const core::Value& sender);
    void newDocument(const core::Value& sender);
    void newDrawing(const core::Value& sender);
    void menuButtonTapped(const core::Value& sender);
    void openPicker(const core::Value& sender);
    void openAlbumPhotoPicker(const core::Value& sender);
    void showLayers(const core::Value& sender);
    void help(const core::Value& sender);
    void info(const core::Value& sender);
    void cancel(const core::Value& sender);
    void confirm(const core::Value& sender);
    void clearLayer(int64_t layer);
    void erasePhoto(const core::Value& sender);
    void optionBarViewTapped(const core::Value& sender);
    void changeBackgroundColor(const core::Value&) {}
    void textToolDone(const core::Value&) {}

    // ---- State --------------------------------------------------------------------------------
    bool canUndo();
    bool canRedo();
    void updateRedoButton() override;
    bool isInOptionMode() const override { return currentView_ && currentView_ == optionsView_; }
    bool isInEditionMode() const override { return currentView_ && currentView_ == editionView_; }
    void setNeedsOptions();
    void setNeedsEdition();
    void setCurrentViewVisibility();
    void flushBECall();
    bool isInLayerTransformMode() const override { return layerTransformMode_; }
    bool resizeNeedsEdition() const { return resizeNeedsEdition_; }
    int64_t index() const { return index_; }
    void setIndex(int64_t i) { index_ = i; }

    // The sub-bar for the current tool (the tool notifications; null when called directly).
    void toolDidChange(const core::Value& notification);

    // ---- Import point and layer transform -----------------------------------------------------
    // Places the picture in the layer with the resize tool. A null picture is ignored.
    void importImage_inLayer(const gfx::ImageRef& image, int64_t layer) override;
    void imagePickerDidSelectImage_fromURL(const gfx::ImageRef& image, const std::string& url);
    void imagePickerMaster_gotPhoto(const gfx::ImageRef& image);
    void transformCurrentLayer();

    // ---- Tool delegates -----------------------------------------------------------------------
    void shapeToolDidBeginEditing(OstrelShapeTool&) override { setNeedsEdition(); }
    void shapeToolDidEndEditing(OstrelShapeTool&) override { shapeToolDidEndEditing(); }
    void textToolDidBecomeFirstResponder(OstrelTextTool&) override { textToolDidBecomeFirstResponder(); }
    void textToolDidResignFirstResponder(OstrelTextTool&) override { textToolDidResignFirstResponder(); }
    void shapeToolDidEndEditing();
    void textToolDidBecomeFirstResponder();
    void textToolDidResignFirstResponder();

    // ---- Share menu, previews, export items, imports, recording (OstrelOptionbarShare.cpp) ----
    // The share button's menu: help, export (PNG, JPEG, PSD), share, copy, import, preferences
    // and the recording entry. Rebuilt whole by updateShareButton whenever what it shows may
    // have changed (the pasteboard, the recorder).
    ui::MenuRef menu();
    ui::MenuRef exportMenu();
    ui::MenuRef importMenu();
    void updateShareButton();
    void pasteboardDidChange(const core::Value& notification);

    // Image sources; each ends in the import point for the current layer.
    void pickImageFromCamera();
    void pickImageFromPhotoLibrary();
    void pickImageFromDocuments();
    void imagePickerDidCancel() {}
    // The photo-picker coordinator's flows (background: layer 0; foreground: current layer).
    void openLibraryInBackground(const core::Value& sender);
    void openLibraryInForeground(const core::Value& sender);
    void takePhotoInBackground(const core::Value& sender);
    void takePhotoInForeground(const core::Value& sender);
    void openLibrary(const core::Value& sender) { openLibraryInForeground(sender); }
    void takePhoto(const core::Value& sender) { takePhotoInForeground(sender); }
    void displayPicker(int64_t sourceType);
    const std::shared_ptr<VOImagePickerMaster>& imagePickerMaster() const { return imagePickerMaster_; }
    // Paste flows: the pasteboard's picture placed with the resize tool (background: layer 0
    // and fitted; foreground: the current layer at its own size); pasteImage restarts a
    // placement under way with the pasted picture.
    void pasteImageInBackground(const core::Value& sender);
    void pasteImageInForeground(const core::Value& sender);
    void pasteImage(const core::Value& sender);
    void pasteText(const core::Value& sender);

    // The popup command menu over the editor (a long press on the drawings button opens it):
    // new drawing, the saved drawings, the old album, a photo into the current layer or into
    // the layer chosen in the Background / Foreground popup, a picture taken, and the
    // pasteboard's picture or text while it holds one. A turn of the device closes it and
    // shows it again 0.5 s later.
    void showMenu(const core::Value& sender);
    void kxMenuDidDismiss() {}
    // A popup with "Background" and "Foreground", sending the first or second action to this
    // bar, shown from the share button.
    void openChoiceMenuWithBackgroundSelector_foregroundSelector(const std::string& background,
                                                                 const std::string& foreground);
    // The command menu's "Import Photo Into…": the choice between layer 0 and the current layer.
    void openPhotoChoice(const core::Value& sender);
    void menuButtonLongPressed(const core::Value& recognizer);
    void deviceOrientationDidChange(const core::Value& notification);

    // Screen recording through the shared screen recorder.
    bool isRecording() const;
    void startRecording();
    void stopRecording();
    void recordingWillStart() {}
    void recordingDidStart() { updateShareButton(); }
    void recordingWillStop() { updateShareButton(); }
    void recordingDidStop() { updateShareButton(); }
    ui::ViewRef recordingPopoverSourceView() { return shareButton_; }
    // The alert of the stylus button: the finger-action preference, disconnect the pencil or
    // change the preference.
    void stylus(const core::Value& sender);
    // An alert with the title and the message, one "OK".
    void presentError(const std::string& title, const std::string& message);

    // Share the cutter selection or the cropped drawing (the activity sheet); copy the
    // flattened drawing to the pasteboard; open the share dialog with the cropped drawing.
    void share(const core::Value& sender);
    void copy(const core::Value& sender);
    void shareToServices(const core::Value& sender);
    // The engine's previews (host callbacks): raw premultiplied RGBA rows at the document size,
    // and PNG data.
    void onPreviewRawDataReady(const core::Value& arguments);
    void onPreviewPNGReady(const core::Value& arguments);
    void onImagePreviewReady(const core::Value& png);
    // What the next PNG preview is for: 0 the pasteboard, 1 the photo album, 2 the dispatcher.
    int64_t previewFor() const { return previewFor_; }
    void setPreviewFor(int64_t v) { previewFor_ = v; }
    const gfx::ImageRef& sharedImage() const { return sharedImage_; }
    bool keepsFullSize() const { return keepsFullSize_; }
    // The export activities' items: empty data as placeholder; the open document for the PSD
    // type; otherwise the whole canvas, uncropped and upright, as JPEG (0.92) or PNG data.
    core::Value activityViewControllerPlaceholderItem() const;
    core::Value activityViewController_itemForActivityType(const std::string& type);
    std::string activityViewController_dataTypeIdentifierForActivityType(const std::string&) const { return "public.png"; }
    // The item source handed to the export activities (answers through this bar).
    std::shared_ptr<core::Object> exportItemSource();
    // The copy confirmation shown while a copy is made.
    const std::shared_ptr<OstrelMessageView>& ostrelCopyMessage() const { return ostrelCopyMessage_; }

    // The refusal image on screen (null when none).
    const ui::ViewRef& nopeView() const { return nopeView_; }
    // The sub-bar's vertical-centre constraint constant (0 shown, 54 out of sight).
    double offsetOf(const ui::ViewRef& subBar) const;

private:
    void observeNotifications();
    void stopNotificationObs();
    void ring(const core::Value& sender, bool allowInteraction = true);
    void refuse();
    bool eraserIsCurrent() const;
    uint64_t tool0() const;
    void setTool0(uint64_t t);
    void backToPreviousTool();
    void endEdit(bool confirmed);
    void slideTo(const ui::ViewRef& target);
    void setOffset(const ui::ViewRef& subBar, double constant);
    std::shared_ptr<ui::Button> makeButton(const std::string& image, const std::string& action);

    std::weak_ptr<OstrelOptionbarEditor> editor_;
    // The bridge to the editor screen the bar is embedded in.
    std::shared_ptr<OstrelOptionbarEditor> ownEditor_;

    ui::ViewRef optionsView_, editionView_, currentView_;
    std::shared_ptr<ui::Button> undoButton_, redoButton_, menuButton_, newButton_, shareButton_, layersButton_,
        helpButton_, infoButton_, stylusButton_, zoomIcon_, cancelButton_, confirmButton_;
    ui::ViewRef nopeView_;

    int64_t index_ = 0;
    bool resizeNeedsEdition_ = false;
    bool layerTransformMode_ = false;
    services::SystemSoundID mySound_ = 0;

    void requestRawPreview();
    gfx::ImageRef pasteboardImage() const;
    void pasteImageInLayer(int64_t layer, bool background);
    std::shared_ptr<ui::ViewController> presenter();
    gfx::ImageRef sharedImage_;
    bool keepsFullSize_ = false;
    int64_t previewFor_ = 0;
    gfx::Size previewSize_;
    std::shared_ptr<OstrelMessageView> ostrelCopyMessage_;
    std::shared_ptr<core::Object> exportItems_;
    std::shared_ptr<VOImagePickerMaster> imagePickerMaster_;
    std::shared_ptr<VOImagePickerMasterDelegate> imagePickerDelegate_;
    void showPopup(std::vector<std::pair<std::string, std::string>> rows, const ui::ViewRef& anchor, bool isChoice);
    bool cameraOrAlert();
    bool popupIsChoice_ = false;
    std::weak_ptr<KxMenuView> shownPopup_;
    std::pair<std::string, std::string> choice_;
};
