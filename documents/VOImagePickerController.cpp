/*
 * Shows the pictures of a folder photo library as a grid of buttons in table rows and hands the
 * chosen one, decoded, to the delegate. reloadAssets lists the pictures and marks the grid measure
 * stale; the row count callback computes it again, and the height and cell callbacks rely on it.
 * Thumbnails and the chosen photo are read on a background queue, while the picker's own state is
 * touched on the main queue. connectToMaster gives the master the closures that present and
 * dismiss one reused picker.
 */
#include "documents/VOImagePickerController.h"

#include <algorithm>
#include <cmath>

#include "documents/ImportWaitAlert.h"
#include "documents/OstrelFileManager.h"
#include "documents/OstrelImagePickerViewController.h"
#include "documents/PictureImport.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "services/OstrelServices.h"

namespace fs = std::filesystem;

namespace {
bool isPhone() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Phone; }

std::shared_ptr<ui::Label> messageLabel(gfx::FontRef font, const char* colour) {
    auto label = core::make<ui::Label>();
    label->setFont(std::move(font));
    label->setTextColor(gfx::namedColor(colour));
    label->setTextAlignment(gfx::TextAlignment::Center);
    label->setNumberOfLines(0);
    return label;
}
}  // namespace

// The home folder is shortened only at a path boundary: with HOME at /home/u, /home/u/Pictures
// becomes ~/Pictures, while /home/u2/Pictures stays whole.
std::string VOImagePickerController::emptyLibraryHint(const fs::path& root) {
    std::string folder = root.lexically_normal().string();
    if (const char* home = std::getenv("HOME"); home && *home) {
        // Normalising keeps a trailing slash, which would defeat both comparisons below, so it is
        // trimmed.
        std::string h = fs::path(home).lexically_normal().string();
        while (h.size() > 1 && h.back() == '/') h.pop_back();
        if (folder == h) folder = "~";
        else if (folder.size() > h.size() && folder.compare(0, h.size(), h) == 0 && folder[h.size()] == '/')
            folder = "~" + folder.substr(h.size());
    }
    std::string text = core::localizedString("Put PNG, JPEG or GIF pictures in a folder inside %s to pick them here.");
    // Replaced by hand, so a percent sign in the folder name is not read as a format and a
    // translation without the placeholder passes unchanged.
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, folder);
    return text;
}

// Controls find these methods by string, so the names have to match the selectors given to the
// Cancel item and the thumbnail buttons.
void VOImagePickerController::registerMethods(core::Methods<VOImagePickerController>& m) {
    m.add("cancel:", &VOImagePickerController::cancel);
    m.add(kSelectImageSelector, &VOImagePickerController::selectImage);
}

VOImagePickerController::VOImagePickerController(std::shared_ptr<services::FolderPhotoLibrary> library)
    : library_(std::move(library)) {
    // It lists the library's albums as folders: the app's library when it is a folder library.
    if (!library_) library_ = std::dynamic_pointer_cast<services::FolderPhotoLibrary>(OstrelServices::current()->photoLibrary());
    // Reached when the app's library is of another kind and the cast gave null; from here on
    // library_ is set.
    if (!library_) library_ = std::make_shared<services::FolderPhotoLibrary>();
}

// The closures are stored in the master, so they hold it weakly; a strong capture would make it
// keep itself alive. The picker sits in a shared slot, empty at first, because both closures need
// to see the controller that the first presentation creates.
void VOImagePickerController::connectToMaster(const std::shared_ptr<VOImagePickerMaster>& master,
                                              std::shared_ptr<services::FolderPhotoLibrary> library) {
    if (!master) return;
    std::weak_ptr<VOImagePickerMaster> weakMaster = master;
    auto picker = std::make_shared<std::shared_ptr<ui::NavigationController>>();
    master->presentPicker = [weakMaster, picker, library](int64_t sourceType) {
        auto m = weakMaster.lock();
        if (!m) return;
        auto presenter = std::dynamic_pointer_cast<ui::ViewController>(m->activeViewController);
        if (!presenter) {
            core::logTagged("Pickers", "no controller to present the image picker on");
            return;
        }
        // One picker, made on first use and reused for later sources.
        if (!*picker) {
            auto controller = core::make<VOImagePickerController>(library);
            controller->delegate = m;
            *picker = ui::NavigationController::withRootViewController(controller);
        }
        auto controller = std::dynamic_pointer_cast<VOImagePickerController>((*picker)->topViewController());
        // Set before presenting, so the grid lists the right source when it appears, and also when
        // the picker is already up and the next line returns.
        if (controller) controller->setSourceType(sourceType);
        if ((*picker)->presentingViewController()) return;
        presenter->presentViewController_animated_completion(*picker, true, nullptr);
    };
    master->dismissPicker = [picker](std::function<void()> completion) {
        auto nav = *picker;
        auto presenter = nav ? nav->presentingViewController() : nullptr;
        // With nothing on screen the completion still runs, so a caller that continues from it is
        // not left waiting.
        if (!presenter) {
            if (completion) completion();
            return;
        }
        presenter->dismissViewControllerAnimated_completion(true, std::move(completion));
    };
}

unsigned VOImagePickerController::supportedInterfaceOrientations() const {
    return isPhone() ? unsigned(ui::InterfaceOrientationMaskPortrait) : unsigned(ui::InterfaceOrientationMaskAll);
}

// Swaps in an OstrelTableView and builds the empty message before the first reloadAssets, which
// fills the table and sets the message's text and visibility.
void VOImagePickerController::viewDidLoad() {
    auto old = tableView();
    auto table = OstrelTableView::withFrame(old->frame());
    auto self = std::static_pointer_cast<VOImagePickerController>(shared_from_this());
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table->registerCellClass<ui::TableViewCell>("photo");
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    table->setDelaysContentTouches(false);
    setTableView(table);
    setTitle(core::localizedString("Photos"));
    emptyMessage_ = core::make<ui::View>();
    // The message lies over the table and lets touches through to it.
    emptyMessage_->setUserInteractionEnabled(false);
    emptyTitle_ = messageLabel(gfx::Font::systemFont(20, gfx::FontWeight::Bold), "import.empty.title");
    emptyTitle_->setText(core::localizedString("No Photos"));
    emptyText_ = messageLabel(gfx::Font::systemFont(15), "import.empty.text");
    emptyMessage_->addSubview(emptyTitle_);
    emptyMessage_->addSubview(emptyText_);
    table->addSubview(emptyMessage_);
    navigationItem()->setLeftBarButtonItem(
        ui::BarButtonItem::withBarButtonSystemItem_target_action(ui::BarButtonSystemItem::Cancel, self, "cancel:"));
    reloadAssets();
}

void VOImagePickerController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // The picker is reused, so the lock left by the last choice is lifted each time it comes up.
    chosen_ = false;
}

void VOImagePickerController::setSourceType(int64_t type) {
    sourceType_ = type;
    // Before the view is loaded the type is just stored; viewDidLoad does the first listing.
    if (isViewLoaded()) reloadAssets();
}

// Rebuilds the list from the folders on disk. The camera source, or a library that is not
// available, leaves it empty, which brings up the message.
void VOImagePickerController::reloadAssets() {
    assets_.clear();
    thumbnails_.clear();
    if (sourceType_ != int64_t(VOImagePickerSourceType::Camera) && library_->isAvailable()) {
        // Every album, by title.
        std::vector<std::string> titles;
        std::error_code ec;
        // Error codes are used in place of exceptions, so a root that cannot be read simply yields
        // no albums.
        for (fs::directory_iterator it(library_->root(), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
            titles.push_back(name);
        }
        // Directory order is unspecified; sorting keeps the grid the same from one listing to the
        // next.
        std::sort(titles.begin(), titles.end());
        for (const auto& t : titles)
            if (auto a = library_->assetsInAlbum(t)) assets_.insert(assets_.end(), a->begin(), a->end());
    }
    // Set before reloadData, or the row count would still be that of the previous list.
    needsComputation_ = true;
    tableView()->reloadData();
    if (emptyMessage_) {
        emptyText_->setText(emptyLibraryHint(library_->root()));
        emptyMessage_->setHidden(!assets_.empty());
        placeEmptyMessage();
    }
}

void VOImagePickerController::viewDidLayoutSubviews() {
    TableViewController::viewDidLayoutSubviews();
    placeEmptyMessage();
}

// The title and the hint under it, centred in the visible part of the table, 32 points in
// from its sides.
void VOImagePickerController::placeEmptyMessage() {
    if (!emptyMessage_ || emptyMessage_->isHidden()) return;
    auto table = tableView();
    const gfx::Rect b = table->bounds();
    // The 64 are the two side insets of 32; a table 320 wide leaves 256 for the text. The max
    // keeps the width from going negative before the table has a size.
    const double width = std::max(0.0, b.size.width - 64);
    const gfx::Size title = emptyTitle_->sizeThatFits({width, 1e6});
    const gfx::Size text = emptyText_->sizeThatFits({width, 1e6});
    const double gap = 8, height = title.height + gap + text.height;
    emptyTitle_->setFrame({0, 0, width, std::ceil(title.height)});
    emptyText_->setFrame({0, std::ceil(title.height) + gap, width, std::ceil(text.height)});
    // The message is a subview of the table, whose bounds origin moves as it scrolls, so the
    // origin is added to stay in the visible part. With a height of 480 and a message of 60 it
    // starts 210 below the visible top.
    emptyMessage_->setFrame({b.origin.x + 32, b.origin.y + std::round((b.size.height - height) / 2), width, std::ceil(height)});
    table->bringSubviewToFront(emptyMessage_.get());
}

long VOImagePickerController::tableView_numberOfRowsInSection(ui::TableView& table, long) {
    // Computed here because the table's width is at hand. The height and cell callbacks read
    // measure_ as it is, so they depend on this having run since the last reload.
    if (needsComputation_) {
        measure_ = documents::albumGridMeasure(table.bounds().size.width, !isPhone(), int64_t(assets_.size()));
        needsComputation_ = false;
    }
    return long(measure_.rows);
}

std::optional<double> VOImagePickerController::tableView_heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath& ip) {
    return measure_.rowHeight(ip.row());
}

ui::TableViewCellRef VOImagePickerController::tableView_cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath("photo", ip);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    // A reused cell still carries the buttons of its former row. The loop runs over a copy of the
    // subviews, because removing one changes the cell's own list.
    for (const auto& v : std::vector(cell->subviews()))
        if (std::dynamic_pointer_cast<ui::Button>(v)) v->removeFromSuperview();
    auto self = std::static_pointer_cast<VOImagePickerController>(shared_from_this());
    const double side = measure_.imageSize;
    const double scale = ui::Screen::mainScreen().scale();
    const auto indexes = measure_.indexesInRow(ip.row());
    for (size_t i = 0; i < indexes.size(); ++i) {
        const int64_t n = indexes[i];
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setFrame({measure_.xOfPlace(int64_t(i)), measure_.margin, side, side});
        // Bit 31 is set so that the first photo's tag is not 0, the value an untagged view has;
        // photo 5 gets 2147483653. selectImage takes the bit off again.
        button->setTag(long(n | (int64_t(1) << 31)));
        button->setClipsToBounds(true);
        button->addTarget_action_forControlEvents(self, VOImagePickerController::kSelectImageSelector, ui::ControlEventTouchUpInside);
        cell->addSubview(button);
        // Copied, since the background block may run after assets_ has been listed anew.
        const services::PhotoAsset asset = assets_[size_t(n)];
        const std::string key = documents::thumbnailKey(asset.localIdentifier, side, side);
        if (auto hit = thumbnails_.find(key); hit != thumbnails_.end()) {
            button->setBackgroundImage_forState(hit->second, ui::ControlStateNormal);
            continue;
        }
        // Points to pixels: a side of 75 at scale 2 asks for a thumbnail of 150 pixels.
        const int px = int(std::lround(side * scale));
        // The library is held strongly so the read can finish; the picker and the button are held
        // weakly so that pending thumbnails do not keep them alive.
        auto library = library_;
        std::weak_ptr<VOImagePickerController> weak = self;
        std::weak_ptr<ui::Button> weakButton = button;
        core::globalQueue()->async([library, asset, px, key, weak, weakButton] {
            std::optional<gfx::codec::RgbaBuffer> thumbnail = documents::photoThumbnail(*library, asset, px, px);
            // A photo that cannot be read leaves its button without a picture.
            if (!thumbnail) return;
            core::mainQueue()->async([thumbnail = std::move(*thumbnail), key, weak, weakButton] {
                auto s = weak.lock();
                if (!s) return;
                auto image = documents::imageOfStraightPixels(thumbnail);
                // Stored even when the button has gone, so the row finds it when it scrolls back.
                // Each row gets new buttons, so a late thumbnail cannot land on another photo.
                s->thumbnails_[key] = image;
                if (auto b = weakButton.lock()) b->setBackgroundImage_forState(image, ui::ControlStateNormal);
            });
        });
    }
    return cell;
}

void VOImagePickerController::selectImage(const core::Value& sender) {
    // The mask keeps the low 31 bits, which turns 2147483653 back into index 5.
    if (auto b = sender.objectAs<ui::View>()) choose(int64_t(b->tag()) & ((int64_t(1) << 31) - 1));
}

// Decodes one photo and delivers it once. An index out of range returns before chosen_ is set, so
// it does not block a later choice; a second tap during decoding is ignored.
void VOImagePickerController::choose(int64_t index) {
    if (chosen_ || index < 0 || index >= int64_t(assets_.size())) return;
    chosen_ = true;
    const services::PhotoAsset asset = assets_[size_t(index)];
    auto library = library_;
    std::weak_ptr<VOImagePickerController> weak = std::static_pointer_cast<VOImagePickerController>(shared_from_this());
    // A large photo takes a while: the wait alert over the picker fills its bar as it decodes.
    auto wait = std::make_shared<ImportWaitAlert>();
    wait->presentOver(navigationController() ? static_cast<ui::ViewController&>(*navigationController()) : *this);
    waitAlert_ = wait;
    auto progress = documents::ImportProgress::make([wait](double f) { wait->setProgress(f); });
    progress->report(0);
    // A file manager can supply its own decoder; without one the standard decoder is used.
    auto files = OstrelServices::current()->fileManager;
    documents::PictureDecoder decoder = files ? files->pictureDecoder() : documents::standardPictureDecoder();
    core::globalQueue()->async([library, asset, weak, decoder, progress, wait] {
        std::optional<gfx::codec::RgbaBuffer> picture;
        // This text stays for the log when the library returns no bytes at all.
        std::string error = "no data";
        if (auto data = library->imageData(asset)) {
            // Reading the file counts as the first tenth and the decoder's own fractions fill the
            // rest: its 0.85 is shown as 0.1 + 0.9 * 0.85 = 0.865.
            progress->report(0.1);
            picture = decoder(*data, documents::kDefaultMaxTextureSide, &error, progress->part(0.1, 1));
        }
        if (!picture) core::log("cannot read the photo %s: %s", asset.localIdentifier.c_str(), error.c_str());
        // The block is mutable so that the pixels can be moved out of it and not copied.
        core::mainQueue()->async([weak, picture = std::move(picture), progress, wait]() mutable {
            progress->finish();
            // The photo goes over once the alert has gone, and the picker with it.
            auto deliver = std::make_shared<std::optional<gfx::codec::RgbaBuffer>>(std::move(picture));
            // The pixels sit behind a shared_ptr, so copying this callback copies a pointer and
            // not the picture.
            wait->dismiss([weak, deliver] {
                auto s = weak.lock();
                // If the picker has gone in the meantime, the photo is dropped and no delegate is
                // called.
                if (!s) return;
                s->waitAlert_.reset();
                core::Dictionary info{{kVOImagePickerMediaType, core::Value(kVOImagePickerImageMedia)}};
                // An unreadable photo hands over no image: the master reports the failure.
                if (*deliver) info[kVOImagePickerOriginalImage] = core::Value(core::make<VOPickedImage>(std::move(**deliver)));
                if (auto d = s->delegate.lock()) d->imagePickerController_didFinishPickingMediaWithInfo(info);
            });
        });
    });
}

// The picker does not close itself; it tells the delegate.
void VOImagePickerController::cancel(const core::Value&) {
    if (auto d = delegate.lock()) d->imagePickerControllerDidCancel();
}
