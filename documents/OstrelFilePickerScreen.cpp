/*
 * Shows a folder's files in a form sheet and sends the one choice made there to the picker object.
 * The presenting functions wrap the presenter in a library or editor host, build the picker around
 * that host and put a screen over the presenter. The screen lists folders through the picker's
 * DocumentPicker; a tapped file or Cancel goes back to the picker, which drives the host's wait
 * alert and dismissal. The presented controller sits in a static slot that the editor host reads
 * at dismissal, so the slot is filled before the presentation starts.
 */
#include "documents/OstrelFilePickerScreen.h"

#include <cstdlib>

#include "canvas/OstrelEditorServices.h"
#include "documents/ImportWaitAlert.h"
#include "documents/OstrelImagePickerViewController.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;

namespace {
// kRow is both the table's row height and the height of each row's button, so a tap anywhere in a
// row lands on its button.
constexpr double kBar = 44, kRow = 44;

// The screen's view: lays out its bar and list whenever it changes size.
class PickerView : public ui::View {
    OSTREL_CLASS(PickerView, ui::View)
public:
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
};

// One strong reference shared by presentPickerScreen, which writes it, and EditorPickerHost, which
// asks it for its presenter when the picker is done.
std::shared_ptr<ui::ViewController>& presentedControllerSlot() {
    static std::shared_ptr<ui::ViewController> presented;
    return presented;
}

// The editor as the picker's host: the wait alert over the picker, with the import's progress
// on its bar, and the dismissal of what was presented for the picker.
class EditorPickerHost : public OstrelFilePickerHost {
public:
    explicit EditorPickerHost(std::weak_ptr<ui::ViewController> editor) : editor_(std::move(editor)) {}
    bool isEditor() const override { return true; }
    // The editor is held weakly, so once it is gone no alert is shown and the import goes on
    // without one.
    void showWait() override {
        if (auto editor = editor_.lock()) wait_.presentOver(*editor);
    }
    void showProgress(double fraction) override { wait_.setProgress(fraction); }
    void hideWait() override { wait_.dismiss(); }
    // Left empty because callDismissOperation ends an editor host through dismissPresentedPicker
    // and calls cancel only on a library host.
    void cancel() override {}
    void dismissPresentedPicker() override {
        auto presented = presentedControllerSlot();
        // Dismissed through its presenter, the picker's controller takes the wait alert over
        // it along (asked of the picker itself, only the alert would go).
        auto presenter = presented ? presented->presentingViewController() : nullptr;
        // With no controller in the slot, or one that is no longer presented, there is no
        // presenter to ask, and only the wait alert is taken down.
        if (presenter) presenter->dismissViewControllerAnimated_completion(true, nullptr);
        else hideWait();
    }

private:
    std::weak_ptr<ui::ViewController> editor_;
    ImportWaitAlert wait_;
};

// The library as the picker's host (held weakly: the library owns nothing of the picker).
class LibraryPickerHost : public OstrelFilePickerHost {
public:
    explicit LibraryPickerHost(std::weak_ptr<OstrelImagePickerViewController> library) : library_(std::move(library)) {}
    bool isEditor() const override { return false; }
    void showWait() override {
        if (auto l = library_.lock()) l->showWait();
    }
    void hideWait() override {
        if (auto l = library_.lock()) l->hideWait();
    }
    void cancel() override {
        if (auto l = library_.lock()) l->cancel();
    }
    // Left empty: a library host answers false to isEditor, so callDismissOperation takes the
    // hideWait and cancel branch instead.
    void dismissPresentedPicker() override {}

private:
    std::weak_ptr<OstrelImagePickerViewController> library_;
};

// Declared ahead because the class methods below call it before its definition.
void presentPickerScreen(const std::shared_ptr<ui::ViewController>& presenter,
                         const std::shared_ptr<OstrelFilePickerViewController>& picker);
}  // namespace

// --- the class methods of the picker

std::shared_ptr<ui::ViewController> OstrelFilePickerViewController::presentedViewController() { return presentedControllerSlot(); }

// The presenter's dynamic type picks the host: an OstrelImagePickerViewController gets the library
// host, and any other controller is treated as the editor. A null presenter gives a null picker
// and presents nothing.
std::shared_ptr<OstrelFilePickerViewController> OstrelFilePickerViewController::showFilePickerOnViewController(
    const std::shared_ptr<ui::ViewController>& presenter) {
    if (!presenter) return nullptr;
    std::shared_ptr<OstrelFilePickerHost> host;
    if (auto library = std::dynamic_pointer_cast<OstrelImagePickerViewController>(presenter))
        host = std::make_shared<LibraryPickerHost>(library);
    else
        host = std::make_shared<EditorPickerHost>(presenter);
    const OstrelLibraryOperations& ops = OstrelLibraryOperations::current();
    // The file manager shows an import's progress over the editor itself.
    Opener opener;
    // Adapts the two-argument library operation to the Opener's three arguments by dropping the
    // progress callback. The function is captured by value, so replacing the current operations
    // later does not change a picker already on screen.
    opener.loadItemAtURL = [load = ops.loadItemAtURL](const fs::path& url, std::function<void()> done,
                                                      std::function<void(double)>) {
        if (load) load(url, std::move(done));
    };
    // The wrapping lambda is never an empty function, so it has to be cleared by hand. Otherwise
    // the picker would see a usable opener, call it, and wait for a done callback that never
    // comes.
    if (!ops.loadItemAtURL) opener.loadItemAtURL = nullptr;
    opener.lastFileUrl = ops.lastFileUrl;
    auto picker = showFilePickerOn(host, std::move(opener));
    presentPickerScreen(presenter, picker);
    return picker;
}

std::shared_ptr<OstrelFilePickerViewController> OstrelFilePickerViewController::showFilePickerOnViewController_extensions_opener(
    const std::shared_ptr<ui::ViewController>& presenter, std::vector<std::string> extensions, Opener opener) {
    if (!presenter) return nullptr;
    auto picker = showFilePickerOn(std::make_shared<EditorPickerHost>(presenter), std::move(opener));
    // Replaces the default extension list before the screen is presented, because loadView lists
    // the first folder through this object.
    picker->picker() = services::DocumentPicker(std::move(extensions));
    presentPickerScreen(presenter, picker);
    return picker;
}

namespace {
void presentPickerScreen(const std::shared_ptr<ui::ViewController>& presenter,
                         const std::shared_ptr<OstrelFilePickerViewController>& picker) {
    auto screen = core::make<OstrelFilePickerScreen>(picker, OstrelFilePickerScreen::startFolder());
    std::shared_ptr<ui::ViewController> presented = screen;
    if (ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad) {
        auto nav = ui::NavigationController::withRootViewController(screen);
        nav->setNavigationBarHidden(true);
        presented = nav;
    }
    // Holds the controller that is really presented, the navigation controller on pads and the
    // screen elsewhere, because dismissPresentedPicker asks it for its presenting controller.
    presentedControllerSlot() = presented;
    // The library presents from its navigation controller, which holds its view.
    ui::ViewController* from = presenter.get();
    if (auto* nav = presenter->navigationController()) from = nav;
    from->presentViewController_animated_completion(presented, true, nullptr);
}
}  // namespace

// --- the screen

OstrelFilePickerScreen::OstrelFilePickerScreen(std::shared_ptr<OstrelFilePickerViewController> picker, fs::path folder)
    : picker_(std::move(picker)), folder_(std::move(folder)) {
    setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
}

fs::path OstrelFilePickerScreen::startFolder() {
    fs::path start = core::Paths::pickerStart();
    return start.empty() ? core::Paths::documents() : start;
}

void OstrelFilePickerScreen::loadView() {
    gfx::Rect frame(0, 0, 540, 620);
    auto view = core::make<PickerView>();
    view->setFrame(frame);
    view->setBackgroundColor(gfx::Color::white());
    // The view, its buttons and the cells belong to the screen, so their closures hold it weakly;
    // a strong reference would form a cycle and keep the screen alive.
    std::weak_ptr<OstrelFilePickerScreen> weak = std::static_pointer_cast<OstrelFilePickerScreen>(shared_from_this());
    view->onLayout = [weak] {
        if (auto s = weak.lock()) s->layout();
    };

    cancelButton_ = ui::Button::buttonWithType(ui::ButtonType::System);
    cancelButton_->setTitle_forState(core::localizedString("Cancel"), ui::ControlStateNormal);
    cancelButton_->addAction_forControlEvents(ui::MenuAction::actionWithHandler([weak](ui::MenuAction&) {
                                                  if (auto s = weak.lock()) s->cancel();
                                              }),
                                              ui::ControlEventTouchUpInside);
    view->addSubview(cancelButton_);
    titleLabel_ = core::make<ui::Label>();
    titleLabel_->setTextAlignment(gfx::TextAlignment::Center);
    titleLabel_->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    view->addSubview(titleLabel_);

    table_ = ui::TableView::withFrame_style(frame, ui::TableViewStyle::Plain);
    table_->setRowHeight(kRow);
    table_->registerCellClass<ui::TableViewCell>("file");
    view->addSubview(table_);
    setView(view);
    auto self = std::static_pointer_cast<OstrelFilePickerScreen>(shared_from_this());
    table_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table_->setTableDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    // Comes last because it fills the title and the table made above. The constructor only stored
    // the folder, so this is also the first listing.
    showFolder(folder_);
}

void OstrelFilePickerScreen::layout() {
    const gfx::Rect b = view()->bounds();
    const double top = view()->safeAreaInsets().top;
    cancelButton_->setFrame({8, top, 88, kBar});
    // The title keeps 104 points free on both sides, which centres it and clears the Cancel button
    // ending at 96. At a width of 540 it is 332 wide. The max calls keep sizes from going negative
    // in a very small view.
    titleLabel_->setFrame({104, top, std::max(0.0, b.size.width - 208), kBar});
    table_->setFrame({0, top + kBar, b.size.width, std::max(0.0, b.size.height - top - kBar)});
}

// Can run before the view is loaded: the folder and rows change, the missing label and table are
// skipped, and loadView lists the folder again.
void OstrelFilePickerScreen::showFolder(const fs::path& folder) {
    folder_ = folder.lexically_normal();
    rows_.clear();
    // The parent of the root is the root itself, so the comparison keeps out a row that would lead
    // back to the same folder.
    if (folder_.has_parent_path() && folder_.parent_path() != folder_) rows_.push_back({folder_.parent_path(), true});
    for (auto& e : picker_->picker().list(folder_)) rows_.push_back(std::move(e));
    if (titleLabel_) titleLabel_->setText(folder_.filename().string());
    if (table_) table_->reloadData();
}

// A row past the end is ignored, and so is every tap after a file was chosen or the screen
// cancelled. Going into a folder leaves chosen_ unset, so browsing can go on.
void OstrelFilePickerScreen::chooseRow(size_t row) {
    if (row >= rows_.size() || chosen_) return;
    // A copy, because showFolder clears rows_ and would leave a reference into it dangling.
    const auto entry = rows_[row];
    if (entry.isFolder) {
        showFolder(entry.path);
        return;
    }
    // Set before the picker is told, so a second tap or Cancel while the file opens or the screen
    // slides away does nothing.
    chosen_ = true;
    picker_->documentPicker_didPickDocumentsAtURLs({entry.path});
}

void OstrelFilePickerScreen::cancel() {
    if (chosen_) return;
    chosen_ = true;
    picker_->documentPickerWasCancelled();
}

ui::TableViewCellRef OstrelFilePickerScreen::tableView_cellForRowAtIndexPath(ui::TableView& table, const ui::IndexPath& ip) {
    auto cell = table.dequeueReusableCellWithIdentifier_forIndexPath("file", ip);
    // A reused cell still has its old button. The loop runs over a copy of the list because each
    // removal changes the original.
    for (const auto& v : std::vector(cell->contentView()->subviews())) v->removeFromSuperview();
    const size_t row = size_t(ip.row());
    if (row >= rows_.size()) return cell;
    const auto& entry = rows_[row];
    // Only the first row can be the way up; it is recognised by its path and titled \"..\" instead
    // of the parent's name.
    const bool up = row == 0 && entry.isFolder && entry.path == folder_.parent_path();
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame({0, 0, table.bounds().size.width, kRow});
    button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 16, 0, 16});
    button->setTitleColor_forState(gfx::Color::black(), ui::ControlStateNormal);
    button->setTitle_forState(up ? std::string("..") : entry.path.filename().string() + (entry.isFolder ? "/" : ""),
                              ui::ControlStateNormal);
    button->setTag(long(row) + 1);
    std::weak_ptr<OstrelFilePickerScreen> weak = std::static_pointer_cast<OstrelFilePickerScreen>(shared_from_this());
    // The row number is fixed when the button is made; if the list has become shorter since,
    // chooseRow's range check drops the tap.
    button->addAction_forControlEvents(ui::MenuAction::actionWithHandler([weak, row](ui::MenuAction&) {
                                           if (auto s = weak.lock()) s->chooseRow(row);
                                       }),
                                       ui::ControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    return cell;
}
