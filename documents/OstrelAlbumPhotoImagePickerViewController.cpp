/*
 * Shows the photos of one album as a grid of buttons in table rows and opens the tapped one as a
 * new drawing. viewDidLoad reads the asset list, the row count takes the grid measure, and each
 * cell builds its buttons from that measure. Thumbnails come from a cache or are made on a
 * background queue and then stored and shown on the main queue. A tap hands the photo's path to
 * the library operations, whose completion closes the picker.
 */
#include "documents/OstrelAlbumPhotoImagePickerViewController.h"

#include <cmath>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "documents/PictureImport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "uikit/OstrelOrientationManager.h"
#include "services/OstrelServices.h"

namespace {
bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
}  // namespace

// Targets and observers reach these methods by string, so a name changed here must also change
// where the Cancel button, the photo buttons or postInit use it.
void OstrelAlbumPhotoImagePickerViewController::registerMethods(core::Methods<OstrelAlbumPhotoImagePickerViewController>& m) {
    m.add("cancel:", &OstrelAlbumPhotoImagePickerViewController::cancel);
    m.add(kSelectImageSelector, &OstrelAlbumPhotoImagePickerViewController::selectImage);
    m.add("orientationDidChange:", &OstrelAlbumPhotoImagePickerViewController::orientationDidChange);
    m.add("didReceiveMemoryWarning:", &OstrelAlbumPhotoImagePickerViewController::didReceiveMemoryWarning);
}

OstrelAlbumPhotoImagePickerViewController::OstrelAlbumPhotoImagePickerViewController(std::string albumName,
                                                                                     std::shared_ptr<services::PhotoLibrary> library)
    : albumName_(std::move(albumName)), library_(std::move(library)) {
    if (!library_) library_ = OstrelServices::current()->photoLibrary();
}

OstrelAlbumPhotoImagePickerViewController::~OstrelAlbumPhotoImagePickerViewController() {
    // The raw pointer identifies the observer, since a shared pointer to this object can no longer
    // be had in its destructor.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

// Observers are added here and not in the constructor because self() hands out a shared pointer,
// which an object still under construction does not have.
void OstrelAlbumPhotoImagePickerViewController::postInit() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(self(), "orientationDidChange:", kOstrelOrientationManagerOrientationDidChange);
    center.addObserver(self(), "didReceiveMemoryWarning:", ui::ApplicationDidReceiveMemoryWarningNotification);
}

void OstrelAlbumPhotoImagePickerViewController::showImagePickerForAlbumName(const std::string& albumName) {
    auto editor = OstrelEditorServices::currentViewController();
    if (!editor) {
        core::logTagged("Album", "no editor to show the album picker over");
        return;
    }
    // The picker is presented only from the save's completion. The editor is looked up again
    // there, and once more after the presentation, because it may be gone by then; each step then
    // simply stops.
    editor->saveStartingNew_withCompletion(false, [albumName] {
        auto editor = OstrelEditorServices::currentViewController();
        auto presenter = editor ? editor->editorViewController() : nullptr;
        if (!presenter) return;
        auto picker = core::make<OstrelAlbumPhotoImagePickerViewController>(albumName);
        auto nav = ui::NavigationController::withRootViewController(picker);
        presenter->presentViewController_animated_completion(nav, true, [] {
            auto editor = OstrelEditorServices::currentViewController();
            if (!editor) return;
            if (auto canvas = std::dynamic_pointer_cast<OstrelView>(editor->ostrelView())) {
                canvas->setBriskoFrame_animated({0, 0, double(canvas->drawableWidth()), double(canvas->drawableHeight())},
                                                false);
            }
        });
    });
}

// Swaps the table for an OstrelTableView of the same frame, with this controller as data source
// and delegate.
void OstrelAlbumPhotoImagePickerViewController::viewDidLoad() {
    auto old = tableView();
    auto table = OstrelTableView::withFrame(old->frame());
    auto self = std::static_pointer_cast<OstrelAlbumPhotoImagePickerViewController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // The album name doubles as the reuse identifier; tableView_cellForRowAtIndexPath must dequeue
    // with the same string.
    table->registerCellClass<ui::TableViewCell>(albumName_);
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // Buttons get a touch at once, yet a drag that starts on one can still turn into scrolling.
    table->setCanCancelContentTouches(true);
    table->setDelaysContentTouches(false);
    setTableView(table);
    setTitle(albumName_);
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withBarButtonSystemItem_target_action(ui::BarButtonSystemItem::Cancel, self, "cancel:"));
    // The measure waits for the next row count, when the asset list below has been read.
    needsComputation_ = true;
    // No album of that title: no section.
    assets_ = library_->assetsInAlbum(albumName_);
}

void OstrelAlbumPhotoImagePickerViewController::orientationDidChange(const core::Value&) {
    // The coming reload builds new buttons in new sizes. The cached images may stay, as their keys
    // contain the size: turning back to the earlier width finds them again.
    buttons_.clear();
    needsComputation_ = true;
    if (isViewLoaded()) tableView()->reloadData();
}

// Only the cache is emptied; cells built later have their thumbnails made afresh.
void OstrelAlbumPhotoImagePickerViewController::didReceiveMemoryWarning(const core::Value&) { loadedImages_.clear(); }

// --- grid

long OstrelAlbumPhotoImagePickerViewController::numberOfRows() {
    // Measured once per change of layout. While the view is not loaded the flag stays set and the
    // previous row count is returned; a missing album counts as zero photos.
    if (needsComputation_ && isViewLoaded()) {
        measure_ = documents::albumGridMeasure(tableView()->bounds().size.width, isPad(), assets_ ? int64_t(assets_->size()) : 0);
        needsComputation_ = false;
    }
    return long(measure_.rows);
}

long OstrelAlbumPhotoImagePickerViewController::tableView_numberOfRowsInSection(ui::TableView&, long) { return numberOfRows(); }

std::optional<double> OstrelAlbumPhotoImagePickerViewController::tableView_heightForRowAtIndexPath(ui::TableView&,
                                                                                                  const ui::IndexPath& ip) {
    // Reads the measure as numberOfRows left it, so after a change the row count must be asked for
    // first.
    return measure_.rowHeight(ip.row());
}

ui::TableViewCellRef OstrelAlbumPhotoImagePickerViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                               const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath(albumName_, ip);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // A reused cell still holds the buttons of its former row. The loop runs over a copy of the
    // subviews because removing a button changes the cell's own list.
    for (const auto& v : std::vector(cell->subviews())) {
        auto b = std::dynamic_pointer_cast<ui::Button>(v);
        if (!b) continue;
        auto it = buttons_.find(indexOfTag(b->tag()));
        // The entry is erased only if it still refers to this very button; the same index may
        // already belong to a new button in another cell.
        if (it != buttons_.end() && it->second == b) buttons_.erase(it);
        b->removeFromSuperview();
    }
    auto self = std::static_pointer_cast<OstrelAlbumPhotoImagePickerViewController>(shared_from_this());
    const double side = measure_.imageSize;
    // The newest photo comes first: with 10 photos and 4 to a row, row 0 shows 9, 8, 7, 6 and row
    // 2 shows 1, 0.
    const auto indexes = measure_.indexesInRow(ip.row());
    for (size_t i = 0; i < indexes.size(); ++i) {
        const int64_t n = indexes[i];
        auto button = ui::Button::buttonWithType(ui::ButtonType::System);
        // With a side of 100 and a margin of 2, place 2 starts at x = 2 + 2 x 102 = 206. The
        // margin as y leaves the gap above the row.
        button->setFrame({measure_.xOfPlace(int64_t(i)), measure_.margin, side, side});
        button->setTag(buttonTag(n));
        button->addTarget_action_forControlEvents(self, OstrelAlbumPhotoImagePickerViewController::kSelectImageSelector, ui::ControlEventTouchUpInside);
        cell->addSubview(button);
        // Registered before the thumbnail is asked for, because checkButtonImageAtIndex finds the
        // button through this map.
        buttons_[n] = button;
        checkButtonImageAtIndex(n);
    }
    return cell;
}

// --- thumbnails

void OstrelAlbumPhotoImagePickerViewController::checkButtonImageAtIndex(int64_t index) {
    auto it = buttons_.find(index);
    if (it == buttons_.end() || !assets_ || index < 0 || index >= int64_t(assets_->size())) return;
    ui::ButtonRef button = it->second;
    const gfx::Size size = button->bounds().size;
    // The index can stand for the photo because the list is read in viewDidLoad and the methods
    // here do not alter it afterwards. The size in the key is in points.
    const std::string key = documents::thumbnailKey(std::to_string(index), size.width, size.height);
    if (auto hit = loadedImages_.find(key); hit != loadedImages_.end()) {
        setButtonImage({{kOstrelAlbumPhotoImagePickerViewControllerButtonKey, core::Value(button)},
                        {kOstrelAlbumPhotoImagePickerViewControllerImageKey, core::Value(core::make<OstrelBoxedImage>(hit->second))}});
        return;
    }
    const services::PhotoAsset asset = (*assets_)[size_t(index)];
    const double scale = ui::Screen::mainScreen().scale();
    // The thumbnail is made in pixels: a side of 93.5 points at scale 3 is 280.5, rounded to 281.
    const int w = int(std::lround(size.width * scale)), h = int(std::lround(size.height * scale));
    auto library = library_;
    // Picker and button are held weakly, so work still queued does not keep a closed picker alive.
    // The library is held strongly and the asset copied, so the background block needs nothing
    // from the picker.
    std::weak_ptr<OstrelAlbumPhotoImagePickerViewController> weak =
        std::static_pointer_cast<OstrelAlbumPhotoImagePickerViewController>(shared_from_this());
    std::weak_ptr<ui::Button> weakButton = button;
    core::globalQueue()->async([library, asset, w, h, key, weak, weakButton] {
        std::optional<gfx::codec::RgbaBuffer> thumbnail = documents::photoThumbnail(*library, asset, w, h);
        // A photo that gives no thumbnail is logged and its button stays without an image. Nothing
        // is cached, so the next cell showing it tries again.
        if (!thumbnail) {
            core::log("cant load thumbnail for %s", asset.localIdentifier.c_str());
            return;
        }
        core::mainQueue()->async([thumbnail = std::move(*thumbnail), key, weak, weakButton] {
            auto s = weak.lock();
            if (!s) return;
            gfx::ImageRef image = documents::imageOfStraightPixels(thumbnail);
            // Cached even when the button has gone meanwhile, so that scrolling back finds the
            // image ready.
            s->loadedImages_[key] = image;
            if (auto b = weakButton.lock())
                s->setButtonImage({{kOstrelAlbumPhotoImagePickerViewControllerButtonKey, core::Value(b)},
                                   {kOstrelAlbumPhotoImagePickerViewControllerImageKey, core::Value(core::make<OstrelBoxedImage>(image))}});
        });
    });
}

void OstrelAlbumPhotoImagePickerViewController::setButtonImage(const core::Dictionary& info) {
    auto bit = info.find(kOstrelAlbumPhotoImagePickerViewControllerButtonKey);
    auto iit = info.find(kOstrelAlbumPhotoImagePickerViewControllerImageKey);
    // An incomplete dictionary, or one with objects of other types, leaves the button as it is.
    if (bit == info.end() || iit == info.end()) return;
    auto button = bit->second.objectAs<ui::Button>();
    auto image = iit->second.objectAs<OstrelBoxedImage>();
    if (button && image && image->image) button->setBackgroundImage_forState(image->image, ui::ControlStateNormal);
}

// --- choosing

void OstrelAlbumPhotoImagePickerViewController::selectImage(const core::Value& sender) {
    auto button = sender.objectAs<ui::View>();
    if (!button || !assets_ || choosing_) return;
    // indexOfTag undoes the buttonTag given in tableView_cellForRowAtIndexPath; the range is
    // checked before the index reaches the list.
    const int64_t index = indexOfTag(button->tag());
    if (index < 0 || index >= int64_t(assets_->size())) return;
    const OstrelLibraryOperations& ops = OstrelLibraryOperations::current();
    if (!ops.loadItemAtURL) {
        core::logTagged("Album", "no store to open the photo");
        return;
    }
    // Set only after the checks have passed, so a refused tap leaves the picker usable. From here
    // on further taps are ignored.
    choosing_ = true;
    alertView_ = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        core::localizedString("Ostrel"), core::localizedString("Plase wait"), ui::AlertControllerStyle::Alert);
    ui::ViewController* presenter = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // The wait alert needs a window to appear in; the import below starts with or without it.
    if (presenter->view()->window()) presenter->presentViewController_animated_completion(alertView_, true, nullptr);
    // The photo is a picture file: the store's picture import makes the new drawing of it
    // (upright, within the texture limit, saved at the next save, failures reported).
    std::weak_ptr<OstrelAlbumPhotoImagePickerViewController> weak =
        std::static_pointer_cast<OstrelAlbumPhotoImagePickerViewController>(shared_from_this());
    // A picker closed during the import is not called back. Otherwise the alert, if it is up, is
    // dismissed before the picker itself.
    ops.loadItemAtURL((*assets_)[size_t(index)].path, [weak] {
        auto s = weak.lock();
        if (!s) return;
        if (s->alertView_ && s->alertView_->presentingViewController())
            s->alertView_->dismissViewControllerAnimated_completion(true, nullptr);
        s->dismissPicker();
    });
}

void OstrelAlbumPhotoImagePickerViewController::dismissPicker() {
    // Through the presenter: asked of the navigation controller itself while the wait alert is
    // over it, the dismissal would take only the alert.
    ui::ViewController* target = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // Holds the controller until this method returns, as the dismissal may release the last other
    // reference to it.
    auto keep = target->shared_from_this();
    if (auto presenter = target->presentingViewController()) presenter->dismissViewControllerAnimated_completion(true, nullptr);
    else target->dismissViewControllerAnimated_completion(true, nullptr);
}

void OstrelAlbumPhotoImagePickerViewController::cancel(const core::Value&) { dismissPicker(); }
