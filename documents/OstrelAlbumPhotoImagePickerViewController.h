#pragma once
// The album picker: the photos of one named album of the photo library as a grid of
// thumbnails, the album's last photo first; the chosen photo becomes a new drawing. The
// option bar opens it for the album "Ostrel".
//
// Main thread only; photo data is read and decoded on background queues and comes back to
// the main thread before it touches a button, the cache or the document store.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/DrawingLibrary.h"
#include "documents/OstrelImagePickerViewController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"

inline constexpr const char* kOstrelAlbumPhotoImagePickerViewControllerButtonKey =
    "kOstrelAlbumPhotoImagePickerViewControllerButtonKey";
inline constexpr const char* kOstrelAlbumPhotoImagePickerViewControllerImageKey =
    "kOstrelAlbumPhotoImagePickerViewControllerImageKey";

class OstrelAlbumPhotoImagePickerViewController : public ui::TableViewController {
    OSTREL_CLASS(OstrelAlbumPhotoImagePickerViewController, ui::TableViewController)
public:
    static void registerMethods(core::Methods<OstrelAlbumPhotoImagePickerViewController>& m);
    // The library defaults to the shared folder photo library.
    explicit OstrelAlbumPhotoImagePickerViewController(std::string albumName,
                                                       std::shared_ptr<services::PhotoLibrary> library = nullptr);
    ~OstrelAlbumPhotoImagePickerViewController() override;
    void postInit();

    // Saves the open drawing (without starting a new one), then presents a picker for the
    // album in a navigation controller over the editor; once it is shown the canvas frame is
    // the whole drawable.
    static void showImagePickerForAlbumName(const std::string& albumName);

    const std::string& albumName() const { return albumName_; }
    const std::shared_ptr<services::PhotoLibrary>& library() const { return library_; }
    const std::optional<std::vector<services::PhotoAsset>>& assets() const { return assets_; }
    const std::map<int64_t, ui::ButtonRef>& buttons() const { return buttons_; }
    const documents::GridMeasure& measure() const { return measure_; }
    int64_t numberOfImagesPerRow() const { return measure_.perRow; }
    double imageSize() const { return measure_.imageSize; }
    bool needsComputation() const { return needsComputation_; }
    const ui::AlertControllerRef& alertView() const { return alertView_; }
    // Thumbnails made so far, by "<index><{w, h}>".
    const std::map<std::string, gfx::ImageRef>& loadedImages() const { return loadedImages_; }

    void cancel(const core::Value& sender = {});
    static constexpr const char* kSelectImageSelector = "selectImage:";  // answered by the method below
    void selectImage(const core::Value& button);
    void checkButtonImageAtIndex(int64_t index);
    void setButtonImage(const core::Dictionary& info);
    long numberOfRows();
    // A button's tag: the index with bit 31 set.
    static long buttonTag(int64_t index) { return long(index | (int64_t(1) << 31)); }
    static int64_t indexOfTag(long tag) { return int64_t(tag) & ((int64_t(1) << 31) - 1); }

    void orientationDidChange(const core::Value& notification);
    void didReceiveMemoryWarning(const core::Value& notification);

    void viewDidLoad() override;
    long numberOfSectionsInTableView(ui::TableView&) override { return assets_ ? 1 : 0; }
    long tableView_numberOfRowsInSection(ui::TableView&, long section) override;
    std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    ui::TableViewCellRef tableView_cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    void dismissPicker();
    std::string albumName_;
    std::shared_ptr<services::PhotoLibrary> library_;
    std::optional<std::vector<services::PhotoAsset>> assets_;
    std::map<int64_t, ui::ButtonRef> buttons_;
    std::map<std::string, gfx::ImageRef> loadedImages_;
    documents::GridMeasure measure_;
    bool needsComputation_ = true;
    bool choosing_ = false;
    ui::AlertControllerRef alertView_;
};
