// The option bar's share side: the share button's menu and the flows it starts (exports,
// imports, screen recording), the engine's previews of the drawing and what the bar makes of
// them (the shared picture, the export items, the copy).
#include <cstring>

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "documents/BriskoDocument.h"
#include "documents/ImagePickerMaster.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelFilePickerViewController.h"
#include "documents/PictureImport.h"
#include "documents/VOImagePickerController.h"
#include "documents/export/ExportDocumentActivity.h"
#include "documents/export/OpenInActivity.h"
#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelSharedImage.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/services/Pasteboard.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/SystemImages.h"
#include "services/OstrelServices.h"
#include "sharing/BriskoSharingDialog.h"
#include "sharing/OstrelSharingDelegate.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "uikit/KxMenu.h"
#include "uikit/OstrelDialogView.h"
#include "uikit/OstrelOrientationManager.h"

namespace {

std::string L(const std::string& text) { return core::localizedString(text); }

using Weak = std::weak_ptr<OstrelOptionbarViewController>;

// A menu entry whose handler reaches the bar weakly (the menu outlives nothing it names).
ui::MenuActionRef entry(const std::string& title, const std::string& symbol, const Weak& weak,
                        std::function<void(OstrelOptionbarViewController&)> run) {
    // The title is translated here, so callers pass the untranslated key. `run` is moved into the
    // handler, which therefore owns everything the entry needs except the bar.
    return ui::MenuAction::actionWithTitle_image_identifier_handler(
        L(title), ui::systemImageNamed(symbol), {}, [weak, run = std::move(run)](ui::MenuAction&) {
            if (auto bar = weak.lock()) run(*bar);
        });
}

// The export activities ask the bar for their items through this object.
class OptionbarExportItems : public ExportItemSource {
    OSTREL_CLASS(OptionbarExportItems, ExportItemSource)
public:
    // Holds the bar weakly because the bar itself owns this object through exportItems_; a strong
    // pointer back would keep both alive for good. Once the bar has gone, both item calls answer
    // with an empty Value.
    explicit OptionbarExportItems(Weak bar) : bar_(std::move(bar)) {}
    core::Value placeholderItem() override {
        auto bar = bar_.lock();
        return bar ? bar->activityViewControllerPlaceholderItem() : core::Value();
    }
    core::Value itemForActivityType(const std::string& type) override {
        auto bar = bar_.lock();
        return bar ? bar->activityViewController_itemForActivityType(type) : core::Value();
    }

private:
    Weak bar_;
};

// The photo-picker coordinator's delegate: the photo goes to the bar's import point.
class PickerMasterDelegate : public VOImagePickerMasterDelegate {
public:
    explicit PickerMasterDelegate(Weak bar) : bar_(std::move(bar)) {}
    // An empty photo is dropped here, so the bar's import point is reached only with pixels.
    void imagePickerMaster_gotPhoto(VOImagePickerMaster&, const gfx::codec::RgbaBuffer& photo) override {
        auto bar = bar_.lock();
        if (!bar || photo.empty()) return;
        // The photo is a const reference with straight alpha, so a copy is premultiplied for the
        // image: a red of 200 at alpha 128 becomes about 100.
        gfx::codec::RgbaBuffer image = photo;
        gfx::codec::premultiply(image);
        bar->imagePickerMaster_gotPhoto(gfx::Image::fromRGBA(image.pixels.data(), image.width, image.height));
    }
    void imagePickerMasterFailedToGetPhoto(VOImagePickerMaster&) override { core::log("failed"); }

private:
    Weak bar_;
};

// The popup menus' delegate: reaches the bar weakly (the menu view holds its delegate).
class PopupMenuDelegate : public KxMenuDelegate {
public:
    explicit PopupMenuDelegate(Weak bar) : bar_(std::move(bar)) {}
    void kxMenuDidDismiss(KxMenuView&) override {
        if (auto bar = bar_.lock()) bar->kxMenuDidDismiss();
    }

private:
    Weak bar_;
};

}  // namespace

// ---- The share button's menu ------------------------------------------------------------------

std::shared_ptr<core::Object> OstrelOptionbarViewController::exportItemSource() {
    // Made at the first call and reused afterwards, so each rebuilt menu hands its activities the
    // same source object.
    if (!exportItems_) exportItems_ = core::make<OptionbarExportItems>(std::static_pointer_cast<OstrelOptionbarViewController>(self()));
    return exportItems_;
}

// Builds the Export submenu from the three export activities. Each is turned into an action with a
// title, an image name and a `perform` function, and the menu entry is made from those, so the
// wording and the work of an export stay with its activity.
ui::MenuRef OstrelOptionbarViewController::exportMenu() {
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    auto controller = self();
    // The activities get the share button's own bounds, to go with the button passed as their
    // view; without a button the rectangle is zero.
    const gfx::Rect b = shareButton_ ? shareButton_->bounds() : gfx::Rect{};
    const OpenInActivity::Rect rect{b.origin.x, b.origin.y, b.size.width, b.size.height};
    // The array carries the source object, not picture bytes; the bytes are made in
    // activityViewController_itemForActivityType() when an item is asked for.
    const core::Array items{core::Value(exportItemSource())};
    std::vector<std::shared_ptr<services::Activity>> activities = {
        exportPNGActivityWithPresentingViewController_fromRect_fromView(controller, rect, shareButton_),
        exportJPEGActivityWithPresentingViewController_fromRect_fromView(controller, rect, shareButton_),
        exportPSDActivityWithPresentingViewController_fromRect_fromView(controller, rect, shareButton_),
    };
    std::vector<std::shared_ptr<ui::MenuElement>> children;
    for (const auto& activity : activities) {
        auto action = actionWithActivity_items(activity, items);
        // An activity that gives no action for these items is left out of the menu, not shown
        // greyed.
        if (!action) continue;
        // The activity type serves as the entry's identifier, and `perform` is copied into the
        // handler because `action` ends with this turn of the loop.
        children.push_back(ui::MenuAction::actionWithTitle_image_identifier_handler(
            action->title, gfx::Image::named(action->image), activity->activityType(),
            [perform = action->perform](ui::MenuAction&) { perform(); }));
    }
    return ui::Menu::menuWithTitle_image_identifier_options_children(L("Export"), ui::systemImageNamed("square.and.arrow.up"),
                                                                    "export", 0, std::move(children));
}

// Builds the Import submenu. Camera, Photo and Files are listed in every case, while Paste depends
// on the clipboard at the moment of building, which is why pasteboardDidChange() has the whole
// menu built again.
ui::MenuRef OstrelOptionbarViewController::importMenu() {
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    auto camera = entry("Camera", "camera", weak, [](auto& bar) { bar.pickImageFromCamera(); });
    // There is a camera only where the photo library says so; the entry stays, greyed.
    if (!services::cameraAvailable()) camera->setAttributes(ui::MenuElementAttributesDisabled);
    std::vector<std::shared_ptr<ui::MenuElement>> children = {
        camera,
        entry("Photo", "photo", weak, [](auto& bar) { bar.pickImageFromPhotoLibrary(); }),
        entry("Files", "folder", weak, [](auto& bar) { bar.pickImageFromDocuments(); }),
    };
    if (OstrelServices::current()->pasteboard().hasImages())
        children.push_back(entry("Paste", "doc.on.clipboard", weak, [](auto& bar) {
            // The picture is fetched when the entry is chosen, not when the menu is built, so the
            // latest clipboard image is used. The URL is empty because there is no file behind it.
            bar.imagePickerDidSelectImage_fromURL(OstrelServices::current()->pasteboard().image(), "");
        }));
    return ui::Menu::menuWithTitle_image_identifier_options_children(L("Import"), ui::systemImageNamed("square.and.arrow.down"),
                                                                    "import", 0, std::move(children));
}

// Puts the share button's whole menu together from the present state: sharing entries need a
// sharing delegate, and the last entry depends on the recorder. Nothing in a finished menu follows
// later changes, so whoever changes that state has to call updateShareButton() again.
ui::MenuRef OstrelOptionbarViewController::menu() {
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    std::vector<std::shared_ptr<ui::MenuElement>> children = {
        entry("Help & tips", "questionmark", weak, [](auto& bar) { bar.help(core::Value()); }),
        exportMenu(),
    };
    if (OstrelSharingDelegate::sharedInstance()) {
        children.push_back(entry("Share", "square.and.arrow.up.on.square", weak,
                                 [](auto& bar) { bar.share(core::Value(bar.shareButton())); }));
        children.push_back(entry("Share to…", "paperplane", weak,
                                 [](auto& bar) { bar.shareToServices(core::Value(bar.shareButton())); }));
    }
    children.push_back(entry("Copy", "doc.on.doc", weak, [](auto& bar) { bar.copy(core::Value()); }));
    children.push_back(importMenu());
    children.push_back(entry("Preferences", "gear", weak, [](auto& bar) { bar.info(core::Value()); }));
    // One entry or the other, chosen by the recorder's state now; a menu built before a recording
    // starts goes on offering the start until it is rebuilt.
    children.push_back(isRecording() ? entry("Stop Recording", "stop.circle", weak, [](auto& bar) { bar.stopRecording(); })
                                     : entry("Start Recording", "record.circle", weak, [](auto& bar) { bar.startRecording(); }));
    return ui::Menu::menuWithTitle_children("", std::move(children));
}

void OstrelOptionbarViewController::updateShareButton() {
    // Can be called before the button exists, for instance from a clipboard change; it then does
    // nothing.
    if (!shareButton_) return;
    shareButton_->setMenu(menu());
    shareButton_->setShowsMenuAsPrimaryAction(true);
    // A picture copied in another program since the last look shows as "Paste" right away:
    // the system clipboard is read as the menu opens (a change rebuilds the menu).
    shareButton_->setMenuWillPresent([](ui::Button&) { OstrelServices::current()->pasteboard().refreshFromSystem(); });
}

// A full rebuild, because the Paste entry is either in the menu or missing from it and has no
// state of its own to switch.
void OstrelOptionbarViewController::pasteboardDidChange(const core::Value&) { updateShareButton(); }

// Prefers the controller the editor names and falls back to the bar itself, so that callers still
// have something to present on when there is no editor.
std::shared_ptr<ui::ViewController> OstrelOptionbarViewController::presenter() {
    auto ed = editor();
    auto p = ed ? ed->presentingController() : nullptr;
    return p ? p : std::static_pointer_cast<ui::ViewController>(self());
}

void OstrelOptionbarViewController::presentError(const std::string& title, const std::string& message) {
    // Over whatever the editor shows already (a sheet). A screen on its way out would take
    // the alert with it: the alert goes to the one below it, which presents it once the
    // leaving one has gone.
    auto p = presenter();
    // Climbs to the topmost controller that is staying. If the editor shows sheet A and A shows
    // sheet B, the alert goes over B; if B is being dismissed, the loop stops at A.
    while (p && p->presentedViewController() && !p->presentedViewController()->isBeingDismissed())
        p = p->presentedViewController();
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(title, message, ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("OK"), ui::AlertActionStyle::Default, nullptr));
    // Presenting needs a view that is in a window. Otherwise the error goes to the log as a
    // warning, so its text is not lost.
    if (p && p->isViewLoaded() && p->view()->window()) p->presentViewController_animated_completion(alert, true, nullptr);
    else core::logWarning("%s: %s", title.c_str(), message.c_str());
}

// ---- The popup command menu and the choice popup -----------------------------------------------

void OstrelOptionbarViewController::showMenu(const core::Value& sender) {
    // `action` is the name of a method with its trailing colon; showPopup() makes the bar the
    // target for it, so a name here must match one that the bar answers to.
    struct Row {
        const char* title;
        const char* action;
    };
    // The titles stay untranslated here, since showPopup() translates each one when it makes the
    // items.
    std::vector<Row> rows = {
        {"New drawing", "newDrawing:"},
        {"Load", "openPicker:"},
        {"Load (Ostrel 1)", "openAlbumPhotoPicker:"},
        {"Import Photo", "openLibrary:"},
        {"Import Photo Into…", "openPhotoChoice:"},
        {"Take Picture", "takePhoto:"},
    };
    // What another program copied counts too: the system clipboard is read first.
    auto& board = OstrelServices::current()->pasteboard();
    board.refreshFromSystem();
    if (board.hasImages()) rows.push_back({"Paste Image", "pasteImage:"});
    if (board.hasStrings()) rows.push_back({"Paste Text", "pasteText:"});
    std::vector<std::pair<std::string, std::string>> items;
    for (const Row& r : rows) items.emplace_back(r.title, r.action);
    // The sender is the view the popup points at. `false` marks this as the command menu, so that
    // after a rotation showMenu() runs again and the paste rows are decided anew.
    showPopup(std::move(items), sender.objectAs<ui::View>(), false);
}

void OstrelOptionbarViewController::openChoiceMenuWithBackgroundSelector_foregroundSelector(const std::string& background,
                                                                                           const std::string& foreground) {
    // Kept because the names arrive as arguments: deviceOrientationDidChange() needs them to open
    // the same choice again after a turn.
    choice_ = {background, foreground};
    showPopup({{"Background", background}, {"Foreground", foreground}}, shareButton_, true);
}

void OstrelOptionbarViewController::openPhotoChoice(const core::Value&) {
    openChoiceMenuWithBackgroundSelector_foregroundSelector("openLibraryInBackground:", "openLibraryInForeground:");
}

// Shows both kinds of popup, the command menu and the background or foreground choice. Each row
// pairs a title key with a method name. It also records what was shown in popupIsChoice_ and
// shownPopup_, the state deviceOrientationDidChange() relies on to bring the right popup back.
void OstrelOptionbarViewController::showPopup(std::vector<std::pair<std::string, std::string>> rows, const ui::ViewRef& anchor,
                                              bool isChoice) {
    auto ed = editor();
    auto host = ed ? ed->editorView() : nullptr;
    // The popup is laid out inside the editor's view, so without that view nothing is shown and
    // the recorded popup state stays as it was.
    if (!host) return;
    std::vector<KxMenuItemRef> items;
    for (const auto& [title, action] : rows) {
        auto item = KxMenuItem::menuItem_image_target_action(L(title), nullptr, self(), action);
        item->setAlignment(1);
        item->setForeColor(gfx::namedColor("optionbar.popup.title"));
        items.push_back(std::move(item));
    }
    // Font and tint belong to the KxMenu class and not to one menu, so they are set before every
    // showing, whatever another user of the class left there. The tint changes only if the tile
    // image is found.
    KxMenu::setTitleFont(gfx::Font::named("Helvetica-Light", 16));
    if (auto tile = gfx::Image::named("OstrelDialogBackground")) KxMenu::setTintColor(gfx::Color::pattern(tile).withAlpha(0.8));
    gfx::Rect from;
    // A view's frame is in its superview's coordinates, hence the conversion from the superview. A
    // button at (10, 5) in a bar whose origin is (0, 20) in the host gives (10, 25). With no
    // anchor the rectangle stays zero.
    if (anchor && anchor->superview()) from = anchor->superview()->convertRect_toView(anchor->frame(), host.get());
    popupIsChoice_ = isChoice;
    KxMenu::showMenuInView_fromRect_menuItems_direction_delegate(
        host, from, std::move(items), KxMenuArrowDirectionUp,
        std::make_shared<PopupMenuDelegate>(std::static_pointer_cast<OstrelOptionbarViewController>(self())));
    // Read after the menu is shown, when the shared menu's view is the one just opened. Comparing
    // against it later tells this bar's popup from one that another bar opened.
    shownPopup_ = KxMenu::sharedMenu()->menuView();
}

void OstrelOptionbarViewController::menuButtonLongPressed(const core::Value& recognizer) {
    auto r = recognizer.objectAs<ui::LongPressGestureRecognizer>();
    // A long press also reports later states, such as the finger lifting. Acting on Began alone
    // opens the menu once per press, while the finger is still down.
    if (r && r->state() == ui::GestureRecognizerState::Began) showMenu(core::Value(std::static_pointer_cast<ui::View>(menuButton_)));
}

void OstrelOptionbarViewController::deviceOrientationDidChange(const core::Value&) {
    // Only the popup this bar showed (another bar's is that bar's business).
    if (!KxMenu::isVisible() || KxMenu::sharedMenu()->menuView() != shownPopup_.lock()) return;
    // The popup is laid out for the old orientation: it closes and comes back once the turn is over.
    KxMenu::dismissMenu();
    // Copied now, because another popup shown within the next half second would overwrite
    // popupIsChoice_.
    const bool choice = popupIsChoice_;
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // A single shot after half a second. The timer holds the bar weakly, so a bar that goes away
    // in the meantime is neither kept alive nor asked to open a popup.
    core::RunLoop::main().scheduleTimer(0.5, false, [weak, choice](core::Timer&) {
        auto bar = weak.lock();
        if (!bar) return;
        if (choice) bar->openChoiceMenuWithBackgroundSelector_foregroundSelector(bar->choice_.first, bar->choice_.second);
        else bar->showMenu(core::Value(std::static_pointer_cast<ui::View>(bar->menuButton_)));
    });
}

// ---- Image sources ------------------------------------------------------------------------------

bool OstrelOptionbarViewController::cameraOrAlert() {
    // On false the user has already been told, so callers only need to return.
    if (services::cameraAvailable()) return true;
    presentError(L("Camera"), L("There is no camera on this device."));
    return false;
}

// The share menu does not ask for a layer: its camera and photo entries both take the foreground
// route, which aims at the current layer.
void OstrelOptionbarViewController::pickImageFromCamera() { takePhotoInForeground(core::Value()); }

void OstrelOptionbarViewController::pickImageFromPhotoLibrary() { openLibraryInForeground(core::Value()); }

// Lets the user pick a picture file and imports it. The picker calls loadItemAtURL with the chosen
// file; reading and decoding run on a background queue, and the result goes back to the main
// queue, where it is handed to imagePickerDidSelectImage_fromURL() or an alert explains the
// failure.
void OstrelOptionbarViewController::pickImageFromDocuments() {
    auto p = presenter();
    if (!p) return;
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    OstrelFilePickerViewController::Opener opener;
    auto files = OstrelServices::current()->fileManager;
    // Chosen once, on the calling thread, and copied into the opener, so the background block does
    // not have to go through the file manager. Without a file manager the standard decoder takes
    // over.
    documents::PictureDecoder decoder = files ? files->pictureDecoder() : documents::standardPictureDecoder();
    opener.loadItemAtURL = [weak, decoder](const std::filesystem::path& url, std::function<void()> done,
                                           std::function<void(double)> showProgress) {
        // A large photo takes a while to decode: off the main thread, behind the picker's
        // "Please wait" and its bar, and back on main to place it.
        auto progress = documents::ImportProgress::make(std::move(showProgress));
        progress->report(0);
        // Everything is captured by value, since loadItemAtURL returns long before the block ends.
        // The bar is captured weakly, so closing the editor during a slow decode does not keep it
        // alive.
        core::globalQueue()->async([weak, url, done, decoder, progress] {
            gfx::ImageRef image;
            std::string why;
            core::FileContents file = core::readRegularFile(url);
            if (file) {
                // Reading accounts for the first tenth of the bar, decoding reports within 0.1 to
                // 0.95, and finish() on the main queue closes the rest.
                progress->report(0.1);
                // The decoder may return nothing; `image` then stays null and `why` holds its
                // reason. The pixels are moved into the image, which avoids a second copy of a
                // large photo.
                if (auto pixels = decoder(*file.data, documents::kDefaultMaxTextureSide, &why, progress->part(0.1, 0.95)))
                    image = documents::imageOfStraightPixels(std::move(*pixels));
            } else {
                why = file.error;
            }
            // A null image stands for both failures, reading and decoding, and `why` tells them
            // apart in the log. The user sees one message for either.
            if (!image) core::log("cannot import the picture %s: %s", url.c_str(), why.c_str());
            core::mainQueue()->async([weak, url, done, image, progress] {
                progress->finish();
                // The picture is placed before `done` runs. If the bar has gone meanwhile the
                // picture is dropped, but `done` is still called so that the picker can finish.
                if (auto bar = weak.lock(); bar && image) bar->imagePickerDidSelectImage_fromURL(image, url.string());
                if (done) done();
                // After the picker is on its way out: the alert waits until it has gone.
                if (!image)
                    core::mainQueue()->async([weak] {
                        if (auto bar = weak.lock()) bar->presentError(L("Import"), L("This file is not a picture Ostrel can read."));
                    });
            });
        });
    };
    OstrelFilePickerViewController::showFilePickerOnViewController_extensions_opener(
        p, {"png", "jpg", "jpeg", "gif"}, std::move(opener));
}

// index_ records the layer the photo is meant for and is set before the picker opens, as the
// answer comes later. Layer 0 is the background.
void OstrelOptionbarViewController::openLibraryInBackground(const core::Value&) {
    index_ = 0;
    displayPicker(int64_t(VOImagePickerSourceType::PhotoLibrary));
}

void OstrelOptionbarViewController::openLibraryInForeground(const core::Value&) {
    auto ed = editor();
    const int layer = ed ? ed->engine().getCurrentLayerIndex() : 0;
    // The engine's index can be negative, and the background is used then: -1 gives 0, while 2
    // stays 2. With no editor the layer is 0 as well.
    index_ = layer < 0 ? 0 : layer;
    displayPicker(int64_t(VOImagePickerSourceType::PhotoLibrary));
}

void OstrelOptionbarViewController::takePhotoInBackground(const core::Value&) {
    // Tested before index_ is touched, so a device without a camera leaves the earlier target as
    // it was.
    if (!cameraOrAlert()) return;
    index_ = 0;
    displayPicker(int64_t(VOImagePickerSourceType::Camera));
}

void OstrelOptionbarViewController::takePhotoInForeground(const core::Value&) {
    // The alert comes before the layer is looked up, so a refused photo changes nothing in the
    // bar.
    if (!cameraOrAlert()) return;
    auto ed = editor();
    const int layer = ed ? ed->engine().getCurrentLayerIndex() : 0;
    index_ = layer < 0 ? 0 : layer;
    displayPicker(int64_t(VOImagePickerSourceType::Camera));
}

// Starts one pick, from the library or the camera. The canvas goes back to its default frame
// first, then a new coordinator and delegate replace those of the previous pick. The photo comes
// back later through PickerMasterDelegate to imagePickerMaster_gotPhoto().
void OstrelOptionbarViewController::displayPicker(int64_t sourceType) {
    auto ed = editor();
    if (ed) ed->resetCanvasFrame();
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    imagePickerDelegate_ = std::make_shared<PickerMasterDelegate>(weak);
    // Kept in a field, like the delegate, because the pick goes on after this method has returned
    // and local pointers would be gone by then.
    imagePickerMaster_ = core::make<VOImagePickerMaster>();
    imagePickerMaster_->activeViewController = presenter();
    imagePickerMaster_->delegate = imagePickerDelegate_;
    VOImagePickerController::connectToMaster(imagePickerMaster_);
    // Must come last: the controller to present on, the delegate and the connection all have to be
    // in place before the pick begins.
    imagePickerMaster_->getPhotoWithSourceType(sourceType);
}

// ---- Paste flows -----------------------------------------------------------------------------------

gfx::ImageRef OstrelOptionbarViewController::pasteboardImage() const { return OstrelServices::current()->pasteboard().image(); }

// Starts placing the clipboard's picture in a layer. The resize tool is given the layer, the
// picture and the scaling first, and only then is the tool switched, so that it starts with all
// three.
void OstrelOptionbarViewController::pasteImageInLayer(int64_t layer, bool background) {
    auto image = pasteboardImage();
    auto ed = editor();
    // With no picture or no editor nothing has been changed yet, so the user keeps the current
    // tool.
    if (!image || !ed) return;
    resizeNeedsEdition_ = true;
    ed->resizeToolSetIndex(layer);
    ed->resizeToolSetDefaultImage(image);
    // In the foreground the picture is placed at its own size.
    if (!background) ed->resizeToolSetScaleToFit(false);
    setTool0(OstrelToolIndexCutter);
}

// Layer 0 with `true`: the scaling setting is left alone here, whereas the foreground paste turns
// scale to fit off.
void OstrelOptionbarViewController::pasteImageInBackground(const core::Value&) { pasteImageInLayer(0, true); }

void OstrelOptionbarViewController::pasteImageInForeground(const core::Value&) {
    auto ed = editor();
    const int layer = ed ? ed->engine().getCurrentLayerIndex() : 0;
    // A negative index falls back to the background layer, as it does for photos, though the
    // picture is still placed at its own size.
    pasteImageInLayer(layer < 0 ? 0 : layer, false);
}

void OstrelOptionbarViewController::pasteImage(const core::Value& sender) {
    auto ed = editor();
    // On the resize tool, choosing it again changes no tool: the picture being placed is
    // abandoned and placement starts again with the pasted one.
    const bool placing = ed && !eraserIsCurrent() && tool0() == OstrelToolIndexCutter;
    // Looked at before the cancel below, so that an empty clipboard does not cost the user the
    // picture being placed.
    if (placing && !pasteboardImage()) return;
    // The old placement ends before pasteImageInForeground() hands the new picture to the same
    // tool.
    if (placing) ed->resizeToolCancelled();
    pasteImageInForeground(sender);
    if (placing) {
        // The tool was already the cutter, so the switch inside the paste changed nothing. The two
        // steps that follow a change of tool are therefore run by hand, which starts the placement
        // of the pasted picture.
        toolDidChange(core::Value());
        ed->resizeToolSelected();
    }
}

void OstrelOptionbarViewController::pasteText(const core::Value&) {
    auto ed = editor();
    auto text = OstrelServices::current()->pasteboard().string();
    // The clipboard's text is optional; without any the tool does not change.
    if (!ed || !text) return;
    // The text is handed over before the switch, so that the text tool finds it when it becomes
    // current.
    ed->textToolSetDefaultText(*text);
    setTool0(OstrelToolIndexText);
}

// ---- The stylus alert --------------------------------------------------------------------------

void OstrelOptionbarViewController::stylus(const core::Value& sender) {
    ring(sender);
    auto s = store();
    std::string word;
    // Without a settings store the value counts as 0, so the alert speaks of palm rejection.
    switch (s ? s->fingerAction() : 0) {
        case 0: word = L("Palm rejection"); break;
        case 1: word = L("Tool"); break;
        case 2: word = L("Eraser"); break;
        default: break;
    }
    std::string message = L("Your 'Finger action' preference is set to: %@");
    // The word goes in after the sentence has been translated, so a translation may put the
    // placeholder anywhere. A finger action of 2 makes the English text end in "is set to:
    // Eraser". A translation without a placeholder is shown unchanged.
    if (auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, word);
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(L("Pencil Connected"), message,
                                                                                   ui::AlertControllerStyle::Alert);
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Disconnect Pencil"), ui::AlertActionStyle::Default,
                                                                    [weak](ui::AlertAction&) {
                                                                        auto bar = weak.lock();
                                                                        if (auto ed = bar ? bar->editor() : nullptr) ed->disconnectPencil();
                                                                    }));
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Change preference"), ui::AlertActionStyle::Default,
                                                                    [weak](ui::AlertAction&) {
                                                                        // The bar and its editor are looked up when the
                                                                        // button is pressed, since either may have gone
                                                                        // while the alert was open.
                                                                        auto bar = weak.lock();
                                                                        if (auto ed = bar ? bar->editor() : nullptr) ed->showInfoOnView(ed->hostView());
                                                                    }));
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    auto p = presenter();
    // Unlike presentError(), this alert is dropped without a log entry when there is no window to
    // show it in.
    if (p && p->isViewLoaded() && p->view()->window()) p->presentViewController_animated_completion(alert, true, nullptr);
}

// ---- Screen recording --------------------------------------------------------------------------

bool OstrelOptionbarViewController::isRecording() const { return ui::ScreenRecorder::sharedRecorder().isRecording(); }

// Starts a screen recording in steps: a running recording makes the call a no-op, an unavailable
// recorder gives an alert, and otherwise an alert announces the recording and its button starts
// it. The outcome arrives in the recorder's handler, which ends in recordingDidStart() or in the
// stop callbacks.
void OstrelOptionbarViewController::startRecording() {
    auto& recorder = ui::ScreenRecorder::sharedRecorder();
    if (recorder.isRecording()) return;
    if (!recorder.isAvailable()) {
        presentError(L("Recorder not available"),
                     L("Possible reasons for the recorder to be unavailable include an in-progress Airplay/TVOut session or "
                       "unsupported hardware."));
        stopRecording();
        return;
    }
    recordingWillStart();
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // Shared by the alert's button and by the path without an alert, and free of strong references
    // to the bar, so an alert left open does not keep it alive.
    auto start = [weak] {
        auto& recorder = ui::ScreenRecorder::sharedRecorder();
        recorder.setMicrophoneEnabled(true);
        recorder.startRecordingWithHandler([weak](std::optional<ui::RecorderError> error) {
            // The handler's work is moved to the main queue, because it updates the bar and may
            // present an alert.
            core::mainQueue()->async([weak, error] {
                auto bar = weak.lock();
                if (!bar) return;
                if (!error) {
                    bar->recordingDidStart();
                    return;
                }
                bar->presentError(error->title, error->message);
                // After an error the recorder may still be running, and then stopRecording() makes
                // the stop callbacks itself. If it is not running, that method would return at
                // once, so the two callbacks are made here to close what recordingWillStart()
                // opened.
                if (ui::ScreenRecorder::sharedRecorder().isRecording()) {
                    bar->stopRecording();
                } else {
                    bar->recordingWillStop();
                    bar->recordingDidStop();
                }
            });
        });
    };
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        L("Recording screen"), L("Press stop to end recording."), ui::AlertControllerStyle::Alert);
    // Recording starts only when the user confirms.
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Start Recording"), ui::AlertActionStyle::Default,
                                                                    [start](ui::AlertAction&) { start(); }));
    // With no window to show the alert in, there is nobody to ask and `start` runs directly.
    auto p = presenter();
    if (p && p->isViewLoaded() && p->view()->window()) p->presentViewController_animated_completion(alert, true, nullptr);
    else start();
}

void OstrelOptionbarViewController::stopRecording() {
    auto& recorder = ui::ScreenRecorder::sharedRecorder();
    // Makes a second stop harmless: the callbacks below run only for a recording that is really
    // under way.
    if (!recorder.isRecording()) return;
    recordingWillStop();
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // Taken before the recorder is asked to stop and held by the handler, so the preview opens on
    // the screen from which the stop was made.
    auto from = presenter();
    recorder.stopRecordingWithHandler([weak, from](std::shared_ptr<ui::ViewController> preview,
                                                   std::optional<ui::RecorderError> error) {
        core::mainQueue()->async([weak, from, preview, error] {
            auto bar = weak.lock();
            if (!bar) return;
            // Runs whether or not the stop reported an error, and before any alert, so the bar
            // leaves its recording state in both cases.
            bar->recordingDidStop();
            if (error) {
                bar->presentError(error->title, error->message);
                return;
            }
            // The recorder may hand over no preview, and the screen may have left its window by
            // now; in either case the recording just ends.
            if (preview && from && from->isViewLoaded() && from->view()->window())
                from->presentViewController_animated_completion(preview, true, nullptr);
        });
    });
}

// ---- Previews -----------------------------------------------------------------------------------

void OstrelOptionbarViewController::requestRawPreview() {
    // Asks the engine for the drawing's raw pixels and has the canvas drawn at once, so the answer
    // reaches onPreviewRawDataReady() before this returns. share(), shareToServices() and the
    // export items count on that: they read sharedImage_ on the very next step.
    auto ed = editor();
    if (!ed) return;
    const gfx::Size size = ed->documentSize();
    // Stored before the request, because the answer brings bytes without dimensions and
    // onPreviewRawDataReady() takes width and height from here.
    previewSize_ = size;
    // An empty document has nothing to render; sharedImage_ keeps whatever the caller left in it,
    // which is why the callers clear or replace it first.
    if (size.width < 1 || size.height < 1) return;
    ed->engine().getPreviewRawData(self(), int(size.width), int(size.height), 0);
    flushBECall();
    // The engine answers inside the frame drawn now.
    ed->displayCanvasNow();
}

void OstrelOptionbarViewController::onPreviewRawDataReady(const core::Value& arguments) {
    // Answers come as an array with the pixel data in first place; anything of another shape is
    // ignored and the current image stays.
    if (!arguments.isArray() || arguments.arrayValue().empty() || !arguments[0].isData()) return;
    const core::Data& px = arguments[0].dataValue();
    // Cut to whole numbers exactly as in the request, so a width of 1024.5 is asked for and read
    // back as 1024.
    const int w = int(previewSize_.width), h = int(previewSize_.height);
    const int64_t orientation = OstrelOrientationManager::sharedManager()->currentOrientation();
    // keepsFullSize_ is true only while an export item is being made; for sharing it is false
    // here. The orientation and the screen's scale are those at the time of the answer.
    auto image = sharedimage::imageFromPreview(px, w, h, keepsFullSize_, orientation, ui::Screen::mainScreen().scale());
    // A preview of another size than asked is not the drawing: the previous image stays.
    if (image) sharedImage_ = image;
}

// Unpacks the engine's answer, whose first element is the PNG, and passes it on unchecked;
// onImagePreviewReady() deals with data that is missing or unreadable.
void OstrelOptionbarViewController::onPreviewPNGReady(const core::Value& arguments) {
    if (!arguments.isArray() || arguments.arrayValue().empty()) return;
    onImagePreviewReady(arguments[0]);
}

// Delivers a finished PNG according to previewFor_: 0 puts it on the clipboard, 1 has the sharing
// delegate save it, 2 gives it to that delegate as the preview. The value in force when the answer
// arrives decides.
void OstrelOptionbarViewController::onImagePreviewReady(const core::Value& png) {
    gfx::ImageRef image;
    if (png.isData() && !png.dataValue().empty()) image = gfx::Image::fromData(png.dataValue());
    if (!image) {
        // The message that says the image is copied is taken down before the error is shown, so
        // the two do not contradict each other.
        if (ostrelCopyMessage_) ostrelCopyMessage_->dismissAnimated();
        presentError(L("Failed to get image"), "");
        return;
    }
    auto dispatcher = OstrelSharingDelegate::sharedInstance();
    switch (previewFor_) {
        case 0:
            // The clipboard gets the decoded image, whereas the two sharing cases pass on the PNG
            // bytes as they came.
            OstrelServices::current()->pasteboard().copyImage(image);
            if (ostrelCopyMessage_) ostrelCopyMessage_->dismissAnimated();
            break;
        case 1:
            if (dispatcher) dispatcher->saveImage(png.dataValue());
            break;
        case 2:
            if (dispatcher) dispatcher->setPreviewPNG(png.dataValue());
            break;
        default:
            break;
    }
}

// ---- Copy and share -------------------------------------------------------------------------

void OstrelOptionbarViewController::copy(const core::Value&) {
    auto ed = editor();
    if (!ed) return;
    // Tells onImagePreviewReady() that the coming PNG is for the clipboard.
    previewFor_ = 0;
    auto host = ed->editorView();
    if (host) {
        // Kept in a field because the answer comes in a later frame, and onImagePreviewReady()
        // dismisses the message then.
        ostrelCopyMessage_ = OstrelMessageView::initInView_withTitle_message(
            host, L("Copy"), L("The image is copied. You can now paste it in another App"));
        host->addSubview(ostrelCopyMessage_);
        ostrelCopyMessage_->showAnimated(false);
    }
    const gfx::Size size = ed->documentSize();
    if (size.width < 1 || size.height < 1) return;
    // The request is only queued under the engine's lock (from a worker, as the copy command
    // always did); the answer comes on the main thread in the next frame, which the block
    // sent back to the main queue asks for.
    Weak weak = std::static_pointer_cast<OstrelOptionbarViewController>(self());
    // The engine is given the bar itself as the listener, so the block holds it strongly until the
    // request has been made.
    auto listener = self();
    core::globalQueue(2)->async([weak, listener, size] {
        auto bar = weak.lock();
        if (!bar) return;
        if (auto e = bar->editor()) e->engine().getPreviewPNG(listener, int(size.width), int(size.height), 0);
        core::mainQueue()->async([weak] {
            if (auto b = weak.lock()) b->flushBECall();
        });
    });
}

// Shares the cutter's selection if there is one, and otherwise the whole drawing. The latter comes
// from requestRawPreview(), which fills sharedImage_ before it returns, so both cases continue on
// the same path below.
void OstrelOptionbarViewController::share(const core::Value& sender) {
    ring(sender);
    auto ed = editor();
    if (!ed) return;
    sharedImage_ = ed->currentCutterSelection();
    if (!sharedImage_) {
        previewFor_ = 2;
        requestRawPreview();
    }
    auto dispatcher = OstrelSharingDelegate::sharedInstance();
    // Still null here means that the preview failed or the document is empty; nothing is opened
    // then.
    if (!sharedImage_ || !dispatcher) return;
    // The sender and the picture are handed over before runCode(), which is the call that acts on
    // them.
    dispatcher->setSender(sender.objectAs<ui::View>());
    dispatcher->setSharedImage(sharedImage_);
    sharedImage_ = nullptr;
    dispatcher->runCode(BriskoSharingButtonMore);
}

// Chooses its picture the way share() does, but encodes it as PNG and passes the bytes to
// shareImage() in place of the image object.
void OstrelOptionbarViewController::shareToServices(const core::Value& sender) {
    ring(sender);
    auto ed = editor();
    if (!ed) return;
    sharedImage_ = ed->currentCutterSelection();
    if (!sharedImage_) {
        previewFor_ = 2;
        requestRawPreview();
    }
    auto dispatcher = OstrelSharingDelegate::sharedInstance();
    if (!sharedImage_ || !dispatcher) return;
    // Encoded before the field is cleared on the next line, which lets go of the bar's hold on the
    // picture.
    auto png = sharedImage_->pngData();
    sharedImage_ = nullptr;
    dispatcher->setSender(sender.objectAs<ui::View>());
    dispatcher->shareImage(core::Data(png.begin(), png.end()));
}

// ---- Export items ------------------------------------------------------------------------------

core::Value OstrelOptionbarViewController::activityViewControllerPlaceholderItem() const { return core::Value(core::Data{}); }

// Makes the content for one export type. PSD is answered with an item around the current document,
// without rendering a preview. The other types render the drawing at full size, turn it back to
// straight alpha and encode it. An empty Value means that there is nothing to export.
core::Value OstrelOptionbarViewController::activityViewController_itemForActivityType(const std::string& type) {
    if (type == kExportPSDActivityType) {
        auto document = BriskoDocument::currentBriskoDocument();
        return document ? core::Value(core::make<ExportDocumentItem>(document)) : core::Value();
    }
    // Raised only around the request. That is enough because requestRawPreview() gets its answer
    // before it returns, and lowering it again keeps later shares unaffected.
    keepsFullSize_ = true;
    previewFor_ = 2;
    // Cleared first, so that a failed preview ends in an empty Value and not in an export of an
    // older picture.
    sharedImage_ = nullptr;
    requestRawPreview();
    keepsFullSize_ = false;
    if (!sharedImage_) return core::Value();
    const gfx::PixelBuffer& px = sharedImage_->pixels();
    // Four bytes per pixel with no gaps between rows: a 100 by 50 picture takes 20000 bytes.
    gfx::codec::RgbaBuffer straight{px.width, px.height, {}};
    straight.pixels.resize(size_t(px.width) * size_t(px.height) * 4);
    // Copied row by row, as the image gives access to its pixels by row and its rows need not
    // follow each other without padding. At a width of 100 each row has 400 bytes, so row 2 lands
    // at offset 800.
    for (int y = 0; y < px.height; ++y) std::memcpy(straight.pixels.data() + straight.bytesPerRow() * size_t(y), px.row(y), straight.bytesPerRow());
    // The image holds premultiplied colours while the encoders are given straight ones; without
    // this step half-transparent areas would come out too dark.
    gfx::codec::unpremultiply(straight);
    // Released only now, because `px` refers to pixels inside this image and the copy above had to
    // be finished first.
    sharedImage_ = nullptr;
    // JPEG is encoded at quality 0.92; every type other than PSD and JPEG gets PNG.
    const auto bytes = type == kExportJPEGActivityType ? exportJPEGData(straight, 0.92) : exportPNGData(straight);
    if (bytes.empty()) return core::Value();
    return core::Value(core::Data(bytes.begin(), bytes.end()));
}
