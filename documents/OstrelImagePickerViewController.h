#pragma once
// The library of saved drawings: a full-screen grid of rounded thumbnail buttons, newest
// first, over the drawings of the working folder (the local folder listed directly, the cloud
// folder watched through its scan). Tapping a thumbnail opens its drawing; its menu offers
// "Load" and "Delete"; the bar closes the library, imports a file (the file picker over the
// library) and starts a new drawing. The library presents itself: its navigation controller
// slides down from above while the editor slides out below, and back up when it closes.
//
// Main thread only; thumbnails are made on background queues (LibraryThumbnails) and set on
// the main thread.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/DrawingLibrary.h"
#include "documents/OstrelFilePickerViewController.h"
#include "platform/core/RunLoop.h"
#include "platform/services/CloudFolder.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/VisualEffectView.h"

inline constexpr const char* kOstrelImagePickerViewControllerButtonKey = "kOstrelImagePickerViewControllerButtonKey";
inline constexpr const char* kOstrelImagePickerViewControllerImageKey = "kOstrelImagePickerViewControllerImageKey";

class OstrelFileManager;

// An image as an object (the value of the image key of setButtonImage's dictionary).
class OstrelBoxedImage : public core::Object {
    OSTREL_CLASS(OstrelBoxedImage, core::Object)
public:
    explicit OstrelBoxedImage(gfx::ImageRef image) : image(std::move(image)) {}
    gfx::ImageRef image;
};

// A table whose touches that began on a control may always be cancelled for scrolling.
class OstrelTableView : public ui::TableView {
    OSTREL_CLASS(OstrelTableView, ui::TableView)
public:
    static std::shared_ptr<OstrelTableView> withFrame(const gfx::Rect& frame);
    bool touchesShouldCancelInContentView(ui::View*) override { return true; }
};

// What the library and its pickers ask of the document store. standard() is the file
// manager's; tests give their own.
struct OstrelLibraryOperations {
    // Opens a package, a PSD file or a picture; done runs on the main thread when it is over
    // (failures are reported by the store itself).
    std::function<void(const std::filesystem::path&, std::function<void()> done)> loadItemAtURL;
    std::function<void(const std::filesystem::path&, std::function<void()> done)> deleteItemAtURL;
    // The folder listed, whether the cloud folder is in use, and the cloud folder.
    std::function<std::filesystem::path()> workingFolder;
    std::function<bool()> useCloudFolder;
    std::shared_ptr<services::CloudFolder> cloud;
    // The drawing that is open (the file picker does not reopen it).
    std::function<std::filesystem::path()> lastFileUrl;

    static OstrelLibraryOperations standard();
    // The same over the file manager the function answers.
    static OstrelLibraryOperations forFileManager(std::function<std::shared_ptr<OstrelFileManager>()> manager);
    // What the library and the pickers use (standard() unless a test set its own).
    static OstrelLibraryOperations& current();
    static void setCurrent(std::optional<OstrelLibraryOperations> operations);
};

class OstrelImagePickerViewController : public ui::TableViewController,
                                        public ui::ViewControllerTransitioningDelegate,
                                        public ui::ViewControllerAnimatedTransitioning,
                                        public OstrelFilePickerHost {
    OSTREL_CLASS(OstrelImagePickerViewController, ui::TableViewController)
public:
    static void registerMethods(core::Methods<OstrelImagePickerViewController>& m);
    OstrelImagePickerViewController();
    ~OstrelImagePickerViewController() override;
    void postInit();

    // Saves the open drawing (without starting a new one), then presents a library in its
    // own navigation controller over the editor; the canvas goes back to its default frame
    // once it is shown.
    static void showImagePicker();
    // The navigation controller presenting the library (kept until the next one).
    static std::shared_ptr<ui::NavigationController> presentedNavigationController();
    // ["oxl", "psd"].
    static const std::vector<std::string>& acceptedExtensions();

    // --- bar actions
    void cancel(const core::Value& sender);
    void createFile(const core::Value& sender = {});
    void importFile(const core::Value& sender = {});
    // --- thumbnail buttons (the button as sender)
    static constexpr const char* kSelectImageSelector = "selectImage:";  // answered by the method below
    void selectImage(const core::Value& button);
    void deleteImage(const core::Value& button);

    // --- the wait alert ("Please wait")
    void showWait() override;
    void hideWait() override;
    const ui::AlertControllerRef& alertView() const { return alertView_; }

    // --- the grid
    long numberOfRows();
    const documents::GridMeasure& measure() const { return measure_; }
    bool needsComputation() const { return needsComputation_; }
    double imageSize() const { return measure_.imageSize; }
    int64_t numberOfImagesPerRow() const { return measure_.perRow; }
    // The drawings listed, oldest first; none until the first listing.
    const std::optional<std::vector<std::filesystem::path>>& files() const { return files_; }
    // The thumbnail button shown for each file index.
    const std::map<int64_t, ui::ButtonRef>& buttons() const { return buttons_; }
    const std::string& folder() const { return folder_; }
    void setFolder(std::string f) { folder_ = std::move(f); }
    const std::shared_ptr<ui::ActivityIndicatorView>& indicatorSpinner() const { return spinner_; }
    documents::LibraryThumbnails& loadedImages() { return *thumbnails_; }

    // --- thumbnails
    void checkButtonImageAtIndex(int64_t index);
    void setButtonImage(const core::Dictionary& info);
    // Tags: a card is tagged index | 1 << 30, a button index | every bit from 31 up.
    static long cardTag(int64_t index);
    static long buttonTag(int64_t index);
    static int64_t indexOfTag(long tag);

    // --- listing
    void listWorkingFolder();
    void startQuery();
    void stopQuery();
    bool isQueryRunning() const { return queryTimer_ != nullptr; }
    void processiCloudFiles();

    // --- the table
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    long numberOfSectionsInTableView(ui::TableView&) override;
    long tableView_numberOfRowsInSection(ui::TableView&, long section) override;
    std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    ui::TableViewCellRef tableView_cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

    // --- presentation
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForPresentedController_presentingController_sourceController(
        ui::ViewController& presented, ui::ViewController& presenting, ui::ViewController& source) override;
    std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
        ui::ViewController& dismissed) override;
    double transitionDuration(ui::ViewControllerContextTransitioning&) override { return 0.25; }
    void animateTransition(ui::ViewControllerContextTransitioning& context) override;

    // --- OstrelFilePickerHost
    bool isEditor() const override { return false; }
    void cancel() override { cancel(core::Value()); }
    void dismissPresentedPicker() override {}

    void orientationDidChange(const core::Value& notification);
    void didReceiveMemoryWarning(const core::Value& notification);

private:
    std::shared_ptr<OstrelImagePickerViewController> selfRef();
    ui::ViewController* dismissalTarget();
    void dismissLibrary(std::function<void()> completion = {});
    void applyFiles(std::vector<std::filesystem::path> files);
    std::optional<int64_t> validIndexOfButton(const core::Value& button) const;

    OstrelLibraryOperations operations_;
    std::string folder_;
    std::optional<std::vector<std::filesystem::path>> files_;
    ui::AlertControllerRef alertView_;
    std::map<int64_t, ui::ButtonRef> buttons_;
    std::shared_ptr<documents::LibraryThumbnails> thumbnails_;
    std::shared_ptr<ui::ActivityIndicatorView> spinner_;
    bool needsComputation_ = true;
    documents::GridMeasure measure_;
    core::TimerRef queryTimer_;
    bool queryUpdatesEnabled_ = false;
    bool iCloudURLsReady_ = false;
    std::vector<std::filesystem::path> iCloudURLs_;
};

// The delegate of the document picker for files handed to the app from outside: the first
// file is opened through the store under a "Please wait" alert.
class OstrelImagePickerDelegate : public core::Object {
    OSTREL_CLASS(OstrelImagePickerDelegate, core::Object)
public:
    static std::shared_ptr<OstrelImagePickerDelegate> sharedDelegate();
    void documentPicker_didPickDocumentsAtURLs(const std::vector<std::filesystem::path>& urls);
};
