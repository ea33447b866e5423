/*
 * Runs the library: a grid of saved drawings that can be opened, deleted, created or imported.
 * Files come from the working folder or from a repeated cloud scan, and both end in applyFiles,
 * which stores the list and reloads the table. The grid is then measured on demand, and each cell
 * builds buttons whose tags carry the file's index; buttons_ maps that index back to the button
 * when its thumbnail is looked up. Opening and deleting go through operations_ with a wait alert
 * around them. The controller also animates its own navigation controller over the editor and away
 * again.
 */
#include "documents/OstrelImagePickerViewController.h"

#include <algorithm>
#include <cmath>

#include "canvas/OstrelEditorServices.h"
#include "canvas/OstrelView.h"
#include "documents/PictureImport.h"
#include "platform/core/Bundle.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SystemImages.h"
#include "platform/ui/Window.h"
#include "uikit/OstrelOrientationManager.h"

namespace fs = std::filesystem;

namespace {
// Seconds between viewDidLoad and the first listing.
constexpr double kListingDelay = 0.5;
// The cloud scan stands for the metadata query's updates: repeated while the library shows.
constexpr double kQueryInterval = 2.0;

std::shared_ptr<ui::NavigationController>& presentedNavigation() {
    static std::shared_ptr<ui::NavigationController> nav;
    return nav;
}

// An empty slot means that the standard operations are built on the next call of current().
std::optional<OstrelLibraryOperations>& operationsSlot() {
    static std::optional<OstrelLibraryOperations> ops;
    return ops;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
}  // namespace

// --- table

std::shared_ptr<OstrelTableView> OstrelTableView::withFrame(const gfx::Rect& frame) {
    auto t = core::make<OstrelTableView>();
    t->setFrame(frame);
    t->setShowsHorizontalScrollIndicator(false);
    t->setAlwaysBounceVertical(true);
    return t;
}

// --- operations

OstrelLibraryOperations& OstrelLibraryOperations::current() {
    auto& slot = operationsSlot();
    if (!slot) slot = standard();
    return *slot;
}

// Passing nullopt brings the standard operations back at the next use. The reference that
// current() returns points into this slot, so its contents change here too.
void OstrelLibraryOperations::setCurrent(std::optional<OstrelLibraryOperations> operations) {
    operationsSlot() = std::move(operations);
}

// --- life cycle

void OstrelImagePickerViewController::registerMethods(core::Methods<OstrelImagePickerViewController>& m) {
    // These names must match the strings given to the notification center, the bar items and the
    // grid buttons, which reach the methods by name. The cast picks the overload of cancel that
    // takes a sender.
    m.add("cancel:", static_cast<void (OstrelImagePickerViewController::*)(const core::Value&)>(
                         &OstrelImagePickerViewController::cancel));
    m.add("createFile:", &OstrelImagePickerViewController::createFile);
    m.add("importFile:", &OstrelImagePickerViewController::importFile);
    m.add(kSelectImageSelector, &OstrelImagePickerViewController::selectImage);
    m.add("deleteImage:", &OstrelImagePickerViewController::deleteImage);
    m.add("orientationDidChange:", &OstrelImagePickerViewController::orientationDidChange);
    m.add("didReceiveMemoryWarning:", &OstrelImagePickerViewController::didReceiveMemoryWarning);
}

OstrelImagePickerViewController::OstrelImagePickerViewController()
    : operations_(OstrelLibraryOperations::current()), thumbnails_(std::make_shared<documents::LibraryThumbnails>()) {}

OstrelImagePickerViewController::~OstrelImagePickerViewController() {
    core::NotificationCenter::defaultCenter().removeObserver(this);
    stopQuery();
}

// Registration needs a shared reference to this object, which does not exist yet while the
// constructor runs.
void OstrelImagePickerViewController::postInit() {
    auto& center = core::NotificationCenter::defaultCenter();
    center.addObserver(self(), "orientationDidChange:", kOstrelOrientationManagerOrientationDidChange);
    center.addObserver(self(), "didReceiveMemoryWarning:", ui::ApplicationDidReceiveMemoryWarningNotification);
}

const std::vector<std::string>& OstrelImagePickerViewController::acceptedExtensions() {
    static const std::vector<std::string> extensions{"oxl", "psd"};
    return extensions;
}

std::shared_ptr<OstrelImagePickerViewController> OstrelImagePickerViewController::selfRef() {
    return std::static_pointer_cast<OstrelImagePickerViewController>(shared_from_this());
}

void OstrelImagePickerViewController::viewDidLoad() {
    // folder_ serves as the cells' reuse identifier: it must be settled before registerCellClass
    // below and stay the same afterwards, because the cells are dequeued with it.
    if (folder_.empty()) {
        folder_ = core::Bundle::main().objectForInfoDictionaryKey("CFBundleName").stringValue();
        if (folder_.empty()) folder_ = "Ostrel";
    }
    // The table is an OstrelTableView with the same frame, delegate and data source.
    auto old = tableView();
    auto table = OstrelTableView::withFrame(old->frame());
    auto self = selfRef();
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    table->setBackgroundColor(gfx::Color::rgba(0.9412, 0.9412, 0.9412, 1));
    table->setSeparatorStyle(ui::TableViewCellSeparatorStyle::None);
    // The grid is made of buttons, so touches reach them without delay, while a drag that begins
    // on a button can still be cancelled and become a scroll.
    table->setCanCancelContentTouches(true);
    table->setDelaysContentTouches(false);
    table->registerCellClass<ui::TableViewCell>(folder_);
    setTableView(table);

    auto item = navigationItem();
    item->setTitle("");
    item->setLeftBarButtonItem(ui::BarButtonItem::withBarButtonSystemItem_target_action(ui::BarButtonSystemItem::Cancel, self, "cancel:"));
    item->setRightBarButtonItems({
        ui::BarButtonItem::withImage_style_target_action(ui::systemImageNamed("square.and.arrow.down"), ui::BarButtonItemStyle::Done,
                                                         self, "importFile:"),
        ui::BarButtonItem::withImage_style_target_action(ui::systemImageNamed("plus.square"), ui::BarButtonItemStyle::Done, self,
                                                         "createFile:"),
    });

    // Stays until checkButtonImageAtIndex looks up the first thumbnail.
    spinner_ = ui::ActivityIndicatorView::withStyle(ui::ActivityIndicatorViewStyle::Gray);
    spinner_->setCenter(table->bounds().center());
    table->addSubview(spinner_);
    spinner_->startAnimating();
    needsComputation_ = true;
    iCloudURLsReady_ = false;
    iCloudURLs_.clear();

    // A library closed before the delay is over is not kept alive by the pending block, which then
    // finds nothing to do.
    std::weak_ptr<OstrelImagePickerViewController> weak = self;
    core::after(kListingDelay, core::mainQueue(), [weak] {
        auto s = weak.lock();
        if (!s) return;
        // Decided when the delay is over, not at load time. Without a useCloudFolder function the
        // local folder is listed.
        if (s->operations_.useCloudFolder && s->operations_.useCloudFolder()) s->startQuery();
        else s->listWorkingFolder();
    });
}

void OstrelImagePickerViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    // Gates only the timer's ticks; a scan already under way still delivers its result after the
    // view has gone.
    queryUpdatesEnabled_ = true;
}

void OstrelImagePickerViewController::viewWillDisappear(bool animated) {
    TableViewController::viewWillDisappear(animated);
    queryUpdatesEnabled_ = false;
}

void OstrelImagePickerViewController::orientationDidChange(const core::Value&) {
    // The width may give another grid, so the buttons are forgotten and the measure is marked
    // stale before the reload asks for rows.
    buttons_.clear();
    needsComputation_ = true;
    if (isViewLoaded()) tableView()->reloadData();
}

// Pictures already set on buttons stay there; only later lookups have to load their thumbnails
// again.
void OstrelImagePickerViewController::didReceiveMemoryWarning(const core::Value&) { thumbnails_->clear(); }

// --- listing

void OstrelImagePickerViewController::applyFiles(std::vector<fs::path> files) {
    files_ = std::move(files);
    // A new list may hold other files at the same indexes: the buttons are made again.
    buttons_.clear();
    // Has to be set before reloadData, which asks for the row count and would otherwise get the
    // old grid.
    needsComputation_ = true;
    if (isViewLoaded()) tableView()->reloadData();
}

void OstrelImagePickerViewController::listWorkingFolder() {
    const fs::path folder = operations_.workingFolder ? operations_.workingFolder() : fs::path();
    // Having no working folder gives an empty list rather than an unset one, so the table has one
    // section with no rows and the listing counts as done.
    applyFiles(folder.empty() ? std::vector<fs::path>{} : documents::listDrawings(folder));
}

void OstrelImagePickerViewController::startQuery() {
    // Ends an earlier timer first, so calling this twice does not leave two scans repeating.
    stopQuery();
    core::log("Starting to watch iCloud dir...");
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    processiCloudFiles();  // the initial gathering
    // The timer's closure is weak, so the repeating timer does not keep the library alive. Ticks
    // while the library is hidden are skipped, but the timer keeps running.
    queryTimer_ = core::RunLoop::main().scheduleTimer(kQueryInterval, true, [weak](core::Timer&) {
        if (auto s = weak.lock())
            if (s->queryUpdatesEnabled_) s->processiCloudFiles();
    });
}

void OstrelImagePickerViewController::stopQuery() {
    if (!queryTimer_) return;
    core::log("No longer watching iCloud dir...");
    queryTimer_->invalidate();
    queryTimer_.reset();
}

void OstrelImagePickerViewController::processiCloudFiles() {
    auto cloud = operations_.cloud;
    if (!cloud) return;
    // The background block gets the cloud object by value and the controller only weakly, so it
    // never touches the controller's state off the main queue, and a library closed during the
    // scan simply drops the result.
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    // The scan walks the folder on a background queue; the result is handled on the main queue.
    core::globalQueue(2)->async([weak, cloud] {
        std::vector<fs::path> found = cloud->scan();
        core::mainQueue()->async([weak, found = std::move(found)] {
            auto s = weak.lock();
            if (!s) return;
            // Accepted kinds only, nothing inside a ".Trash" folder (by whole path components),
            // each once.
            s->iCloudURLs_ = documents::filterAndSortDrawings(found);
            core::log("Found %d iCloud files.", int(s->iCloudURLs_.size()));
            std::vector<fs::path> list = s->iCloudURLs_;
            // An unchanged list is not applied, otherwise the table would reload and remake its
            // buttons every two seconds. An unset files_ counts as a change, so a first scan that
            // finds nothing is still applied.
            if (!s->files_ || *s->files_ != list) s->applyFiles(std::move(list));
        });
    });
}

// --- grid

long OstrelImagePickerViewController::numberOfRows() {
    // The grid is measured only when marked stale and only with a loaded view, since it depends on
    // the table's width. Before that the previous measure's row count is returned.
    if (needsComputation_ && isViewLoaded()) {
        measure_ = documents::libraryGridMeasure(tableView()->bounds().size.width, isPad(),
                                                 files_ ? int64_t(files_->size()) : 0);
        needsComputation_ = false;
    }
    return long(measure_.rows);
}

// No section at all until a first listing has arrived; a listing that found nothing gives one
// empty section.
long OstrelImagePickerViewController::numberOfSectionsInTableView(ui::TableView&) { return files_ ? 1 : 0; }

long OstrelImagePickerViewController::tableView_numberOfRowsInSection(ui::TableView&, long) {
    // The count may have changed since the last measure.
    if (files_ && measure_.count != int64_t(files_->size())) needsComputation_ = true;
    return numberOfRows();
}

std::optional<double> OstrelImagePickerViewController::tableView_heightForRowAtIndexPath(ui::TableView&,
                                                                                        const ui::IndexPath& ip) {
    // Reads the measure that numberOfRows refreshed and does not compute one, so the row count has
    // to be asked for first after a change.
    return measure_.rowHeight(ip.row());
}

// Sets bit 30, so index 3 becomes 1073741827. Even index 0 gets a tag other than 0, which matters
// because the cell clean-up leaves views with tag 0 alone.
long OstrelImagePickerViewController::cardTag(int64_t index) { return long(index | (int64_t(1) << 30)); }

// Sets bit 31 and all bits above it, which makes the tag negative and keeps it apart from a
// card's: index 3 becomes -2147483645.
long OstrelImagePickerViewController::buttonTag(int64_t index) { return long(index | ~((int64_t(1) << 31) - 1)); }

// Keeps the low 31 bits, which undoes buttonTag: -2147483645 gives 3 again. It does not undo
// cardTag, whose bit 30 is inside the mask, so a card's tag gives a huge index.
int64_t OstrelImagePickerViewController::indexOfTag(long tag) { return int64_t(tag) & ((int64_t(1) << 31) - 1); }

ui::TableViewCellRef OstrelImagePickerViewController::tableView_cellForRowAtIndexPath(ui::TableView& table,
                                                                                     const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath(folder_, ip);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(std::nullopt);
    // Clears a reused cell of the cards and buttons from its last row; views with tag 0 are not
    // the grid's and stay. The loop uses a copy because removal changes the list.
    for (const auto& v : std::vector(cell->subviews())) {
        if (v->tag() == 0) continue;
        if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) {
            auto it = buttons_.find(indexOfTag(b->tag()));
            // The same index may already have a newer button in another cell. Erasing without
            // comparing would drop that one, and its thumbnail lookup would fail.
            if (it != buttons_.end() && it->second == b) buttons_.erase(it);
        }
        v->removeFromSuperview();
    }
    if (!files_) return cell;
    auto self = selfRef();
    const double side = measure_.imageSize;
    const auto indexes = measure_.indexesInRow(ip.row());
    for (size_t i = 0; i < indexes.size(); ++i) {
        // n is the file's index in files_, while i is only the place within the row: i sets the
        // horizontal position, n goes into the tags and the map.
        const int64_t n = indexes[i];
        const gfx::Rect frame(measure_.xOfPlace(int64_t(i)), measure_.margin, side, side);
        // The shadow needs a view of its own under the button, because the button clips to its
        // rounded bounds and would cut a shadow off.
        auto card = ui::View::withFrame(frame);
        card->setBackgroundColor(gfx::Color::white());
        card->layer()->setCornerRadius(20);
        card->layer()->setShadowColor(gfx::Color::black());
        card->layer()->setShadowRadius(3);
        card->layer()->setShadowOffset({0, 0});
        // The platform clamps the opacity to 1.
        card->layer()->setShadowOpacity(1);
        card->setTag(cardTag(n));
        cell->addSubview(card);

        auto button = ui::Button::buttonWithType(ui::ButtonType::System);
        button->setFrame(frame);
        button->layer()->setCornerRadius(20);
        button->setClipsToBounds(true);
        button->setTag(buttonTag(n));
        button->addTarget_action_forControlEvents(self, OstrelImagePickerViewController::kSelectImageSelector, ui::ControlEventTouchUpInside);
        // The menu belongs to the button, so its handlers hold the button weakly to avoid a cycle.
        // They pass it on as the sender, which lets selectImage and deleteImage read the index
        // from its tag just as for a tap.
        std::weak_ptr<OstrelImagePickerViewController> weak = self;
        std::weak_ptr<ui::Button> weakButton = button;
        auto load = ui::MenuAction::actionWithTitle_image_identifier_handler(core::localizedString("Load"), nullptr, "",
                                                                            [weak, weakButton](ui::MenuAction&) {
                                                                                auto s = weak.lock();
                                                                                auto b = weakButton.lock();
                                                                                if (s && b) s->selectImage(core::Value(b));
                                                                            });
        auto remove = ui::MenuAction::actionWithTitle_image_identifier_handler(core::localizedString("Delete"), nullptr, "",
                                                                              [weak, weakButton](ui::MenuAction&) {
                                                                                  auto s = weak.lock();
                                                                                  auto b = weakButton.lock();
                                                                                  if (s && b) s->deleteImage(core::Value(b));
                                                                              });
        remove->setAttributes(ui::MenuElementAttributesDestructive);
        button->setMenu(ui::Menu::menuWithChildren({load, remove}));
        cell->addSubview(button);
        // Must come before checkButtonImageAtIndex, which finds the button through this map and
        // returns without a picture if it is missing.
        buttons_[n] = button;
        checkButtonImageAtIndex(n);
    }
    return cell;
}

// --- thumbnails

void OstrelImagePickerViewController::checkButtonImageAtIndex(int64_t index) {
    // Returns quietly for an index outside the present list, and below for one whose button is not
    // in the map.
    if (!files_ || index < 0 || index >= int64_t(files_->size())) return;
    auto it = buttons_.find(index);
    if (it == buttons_.end()) return;
    ui::ButtonRef button = it->second;
    const gfx::Size size = button->bounds().size;
    const fs::path file = (*files_)[size_t(index)];
    // The size is part of the key, so a button of another size, for instance after a rotation,
    // does not take a thumbnail made for the old one.
    const std::string key = documents::thumbnailKey(file.filename().string(), size.width, size.height);
    // The first look at a thumbnail takes the spinner away.
    if (spinner_) {
        spinner_->stopAnimating();
        spinner_->removeFromSuperview();
        spinner_.reset();
    }
    // A cached thumbnail is set right here, while the cell is still being built, and no request is
    // made.
    if (auto hit = thumbnails_->cached(key)) {
        setButtonImage({{kOstrelImagePickerViewControllerButtonKey, core::Value(button)},
                        {kOstrelImagePickerViewControllerImageKey, core::Value(core::make<OstrelBoxedImage>(documents::imageOfStraightPixels(*hit)))}});
        return;
    }
    const double scale = ui::Screen::mainScreen().scale();
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    std::weak_ptr<ui::Button> weakButton = button;
    // Sizes are asked for in pixels: a side of 160.3 points at scale 2 is 320.6, rounded to 321.
    // The reply is tied to the button and not to its index, so a list that changes meanwhile
    // cannot put the picture on another file's button.
    thumbnails_->request(file, key, int(std::lround(size.width * scale)), int(std::lround(size.height * scale)),
                         [weak, weakButton](const gfx::codec::RgbaBuffer& thumbnail) {
                             auto s = weak.lock();
                             auto b = weakButton.lock();
                             if (!s || !b) return;
                             s->setButtonImage({{kOstrelImagePickerViewControllerButtonKey, core::Value(b)},
                                                {kOstrelImagePickerViewControllerImageKey,
                                                 core::Value(core::make<OstrelBoxedImage>(documents::imageOfStraightPixels(thumbnail)))}});
                         },
                         [file] { core::log("cant load thumbnail for %s", file.c_str()); });
}

// Takes the button and the boxed image from a dictionary, the form both the cached and the loaded
// path use. If a key is missing or an object is null, the button keeps its present look.
void OstrelImagePickerViewController::setButtonImage(const core::Dictionary& info) {
    auto bit = info.find(kOstrelImagePickerViewControllerButtonKey);
    auto iit = info.find(kOstrelImagePickerViewControllerImageKey);
    if (bit == info.end() || iit == info.end()) return;
    auto button = bit->second.objectAs<ui::Button>();
    auto image = iit->second.objectAs<OstrelBoxedImage>();
    if (button && image && image->image) button->setBackgroundImage_forState(image->image, ui::ControlStateNormal);
}

// --- opening and deleting

std::optional<int64_t> OstrelImagePickerViewController::validIndexOfButton(const core::Value& sender) const {
    auto button = sender.objectAs<ui::View>();
    if (!button || !files_) return std::nullopt;
    const int64_t index = indexOfTag(button->tag());
    if (index < 0 || index >= int64_t(files_->size())) return std::nullopt;
    return index;
}

// Shows the wait, opens the file and closes the library once the operation calls back. If the
// library is gone by then, the callback does nothing.
void OstrelImagePickerViewController::selectImage(const core::Value& sender) {
    auto index = validIndexOfButton(sender);
    if (!index) return;
    showWait();
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    // Copied, because a new listing may replace files_ while the file is still opening.
    const fs::path file = (*files_)[size_t(*index)];
    if (!operations_.loadItemAtURL) {
        core::logTagged("Library", "no store to open %s", file.c_str());
        // No callback will come without an operation, so the wait is taken down here.
        hideWait();
        return;
    }
    operations_.loadItemAtURL(file, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->hideWait();
        s->dismissLibrary();
    });
}

// Follows the same path as selectImage, from tag to index to operation under the wait alert, but
// the library stays open at the end.
void OstrelImagePickerViewController::deleteImage(const core::Value& sender) {
    auto index = validIndexOfButton(sender);
    if (!index) return;
    showWait();
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    const fs::path file = (*files_)[size_t(*index)];
    if (!operations_.deleteItemAtURL) {
        core::logTagged("Library", "no store to delete %s", file.c_str());
        hideWait();
        return;
    }
    operations_.deleteItemAtURL(file, [weak] {
        auto s = weak.lock();
        if (!s) return;
        s->hideWait();
        // A deleted drawing leaves the grid: the local folder is listed again (the cloud
        // scan's next update does the same for the cloud folder).
        if (!s->isQueryRunning()) s->listWorkingFolder();
    });
}

// --- the wait alert

void OstrelImagePickerViewController::showWait() {
    // Made once and then reused for each wait.
    if (!alertView_)
        alertView_ = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
            core::localizedString("Ostrel"), core::localizedString("Please wait"), ui::AlertControllerStyle::Alert);
    // Calls are not counted: a second showWait while the alert is up does nothing, and a single
    // hideWait takes it down.
    if (alertView_->presentingViewController()) return;
    ui::ViewController* presenter = navigationController() ? static_cast<ui::ViewController*>(navigationController()) : this;
    // Climbs to the topmost controller, because one that already presents something cannot present
    // the alert as well. With the file picker open, the alert goes over the picker's screen. The
    // climb stops below the alert itself, so it is never asked to present itself.
    while (presenter->presentedViewController() && presenter->presentedViewController() != alertView_)
        presenter = presenter->presentedViewController().get();
    // A controller whose view is in no window is not on screen, so no alert is presented and the
    // work goes on without one.
    if (presenter->view()->window()) presenter->presentViewController_animated_completion(alertView_, true, nullptr);
}

void OstrelImagePickerViewController::hideWait() {
    if (alertView_ && alertView_->presentingViewController()) alertView_->dismissViewControllerAnimated_completion(true, nullptr);
}

// --- bar actions

ui::ViewController* OstrelImagePickerViewController::dismissalTarget() {
    // When the library sits in a navigation controller, that one was presented, so it is the one
    // to dismiss.
    if (auto* nav = navigationController()) return nav;
    return this;
}

void OstrelImagePickerViewController::dismissLibrary(std::function<void()> completion) {
    // Through the presenter: asked of the navigation controller itself while the wait alert or
    // the file picker is over it, the dismissal would take only those.
    auto* target = dismissalTarget();
    // target is a plain pointer, and the dismissal may release its last owner, so a strong
    // reference holds it until this method returns.
    auto keep = target->shared_from_this();
    if (auto presenter = target->presentingViewController())
        presenter->dismissViewControllerAnimated_completion(true, std::move(completion));
    else
        target->dismissViewControllerAnimated_completion(true, std::move(completion));
}

void OstrelImagePickerViewController::cancel(const core::Value&) { dismissLibrary(); }

// The library closes only after the editor calls back from its save; with no editor there is
// nothing to wait for and it closes at once.
void OstrelImagePickerViewController::createFile(const core::Value&) {
    std::weak_ptr<OstrelImagePickerViewController> weak = selfRef();
    auto after = [weak] {
        if (auto s = weak.lock()) s->dismissLibrary();
    };
    if (auto editor = OstrelEditorServices::currentViewController()) editor->saveStartingNew_withCompletion(true, after);
    else after();
}

void OstrelImagePickerViewController::importFile(const core::Value&) {
    // Passing the library itself makes the picker choose the library host, which closes the
    // library too when the picker ends, whether a file was picked or not.
    OstrelFilePickerViewController::showFilePickerOnViewController(selfRef());
}

// --- presentation

std::shared_ptr<ui::NavigationController> OstrelImagePickerViewController::presentedNavigationController() {
    return presentedNavigation();
}

void OstrelImagePickerViewController::showImagePicker() {
    auto editor = OstrelEditorServices::currentViewController();
    if (!editor) {
        core::logTagged("Library", "no editor to show the library over");
        return;
    }
    // The library is built only in the save's completion, so the listing starts after the save.
    // The editor is looked up again there because it may have changed or gone in the meantime.
    editor->saveStartingNew_withCompletion(false, [] {
        auto editor = OstrelEditorServices::currentViewController();
        auto presenter = editor ? editor->editorViewController() : nullptr;
        if (!presenter) return;
        auto library = core::make<OstrelImagePickerViewController>();
        auto nav = ui::NavigationController::withRootViewController(library);
        nav->setTransitioningDelegate(std::static_pointer_cast<ui::ViewControllerTransitioningDelegate>(library));
        // A custom presentation leaves the editor's view in place underneath. animateTransition
        // counts on that: it moves the editor's view but never adds it to the container.
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
        presentedNavigation() = nav;
        // The canvas goes back to its default frame once the library covers it, so the jump needs
        // no animation.
        presenter->presentViewController_animated_completion(nav, true, [] {
            auto editor = OstrelEditorServices::currentViewController();
            if (!editor) return;
            if (auto canvas = std::dynamic_pointer_cast<OstrelView>(editor->ostrelView()))
                canvas->setBriskoFrame_animated(canvas->defaultFrame(), false);
        });
    });
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
OstrelImagePickerViewController::animationControllerForPresentedController_presentingController_sourceController(
    ui::ViewController& presented, ui::ViewController&, ui::ViewController&) {
    // Only the library's own navigation controller gets the slide; null leaves other controllers
    // to the standard animation.
    if (&presented != navigationController()) return nullptr;
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(selfRef());
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning> OstrelImagePickerViewController::animationControllerForDismissedController(
    ui::ViewController& dismissed) {
    if (&dismissed != navigationController()) return nullptr;
    return std::static_pointer_cast<ui::ViewControllerAnimatedTransitioning>(selfRef());
}

// Slides the library and the editor together as one tall strip, downwards to show the library and
// upwards to leave it. The library's navigation controller being the destination is what marks a
// presentation.
void OstrelImagePickerViewController::animateTransition(ui::ViewControllerContextTransitioning& context) {
    auto container = context.containerView();
    auto from = context.viewControllerForKey(ui::TransitionContextFromViewControllerKey);
    auto to = context.viewControllerForKey(ui::TransitionContextToViewControllerKey);
    if (!container || !from || !to) {
        // Every way out has to complete the transition, or the platform would go on waiting for
        // it.
        context.completeTransition(false);
        return;
    }
    const gfx::Rect full = container->bounds();
    const double height = full.size.height;
    // An unanimated transition takes the same path with a duration of 0, so its completion still
    // does the clean-up.
    const double duration = context.isAnimated() ? transitionDuration(context) : 0;
    // The context lives until it is completed.
    auto* ctx = &context;
    if (to.get() == navigationController()) {
        ui::ViewRef library = to->view();
        ui::ViewRef editor = from->isViewLoaded() ? from->view() : nullptr;
        const gfx::Rect editorFrame = editor ? editor->frame() : gfx::Rect();
        // The start position is set outside any animation. With a container 800 high, the library
        // starts at y -800 and moves to 0 while the editor goes from 0 to 800.
        ui::View::performWithoutAnimation([&] { library->setFrame(full.offsetBy(0, -height)); });
        container->addSubview(library);
        // The animations block runs during this call and may capture by reference; the completion
        // runs after it has returned, so it takes copies of what it needs.
        ui::View::animateWithDuration_animations_completion(
            duration,
            [&] {
                library->setFrame(full);
                if (editor) editor->setFrame(editorFrame.offsetBy(0, height));
            },
            [ctx, editor, editorFrame](bool) {
                // The editor returns to its own frame behind the library, so the dismissal later
                // reads its true position instead of the shifted one.
                if (editor) ui::View::performWithoutAnimation([&] { editor->setFrame(editorFrame); });
                ctx->completeTransition(!ctx->transitionWasCancelled());
            });
    } else {
        ui::ViewRef library = from->view();
        ui::ViewRef editor = to->isViewLoaded() ? to->view() : nullptr;
        const gfx::Rect editorFrame = editor ? editor->frame() : gfx::Rect();
        // Puts the editor one height below its place before the animation, so both views move up
        // together and the editor ends at its own frame.
        if (editor) ui::View::performWithoutAnimation([&] { editor->setFrame(editorFrame.offsetBy(0, height)); });
        ui::View::animateWithDuration_animations_completion(
            duration,
            [&] {
                if (editor) editor->setFrame(editorFrame);
                library->setFrame(library->frame().offsetBy(0, -height));
            },
            [ctx, library](bool) {
                const bool done = !ctx->transitionWasCancelled();
                // After a cancelled dismissal the library's view stays in the container, because
                // the library is still the one presented.
                if (done) library->removeFromSuperview();
                ctx->completeTransition(done);
            });
    }
}

// --- the document picker's delegate

std::shared_ptr<OstrelImagePickerDelegate> OstrelImagePickerDelegate::sharedDelegate() {
    static auto shared = core::make<OstrelImagePickerDelegate>();
    return shared;
}

// Opens the first picked file through the current operations, with no library on screen. The alert
// is local to this call, and the done callback is what dismisses it.
void OstrelImagePickerDelegate::documentPicker_didPickDocumentsAtURLs(const std::vector<fs::path>& urls) {
    if (urls.empty()) return;
    const OstrelLibraryOperations& ops = OstrelLibraryOperations::current();
    if (!ops.loadItemAtURL) {
        core::logTagged("Library", "no store to open %s", urls.front().c_str());
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        core::localizedString("Ostrel"), core::localizedString("Please wait"), ui::AlertControllerStyle::Alert);
    // Finds the topmost presented controller of the key window. Without a window or a root
    // controller no alert appears, but the file is opened all the same.
    ui::ViewController* top = nullptr;
    if (auto w = ui::Application::sharedApplication().keyWindow()) top = w->rootViewController().get();
    while (top && top->presentedViewController()) top = top->presentedViewController().get();
    if (top && top->view()->window()) top->presentViewController_animated_completion(alert, true, nullptr);
    // The callback holds the alert strongly, so it lives until the file is open; an alert that was
    // never presented is left alone.
    ops.loadItemAtURL(urls.front(), [alert] {
        if (alert->presentingViewController()) alert->dismissViewControllerAnimated_completion(true, nullptr);
    });
}
