#pragma once
// The image picker the photo sources open: on this platform the photo library's pictures
// (every album of the folder photo library, album by album, each album's last photo first)
// as a grid of thumbnails with a Cancel button. Choosing one hands the picker's delegate (the
// VOImagePickerMaster) an info dictionary with the image media type and the original image;
// Cancel tells it the pick was cancelled. There is no camera here. With no pictures at all it
// says so in its body, and where pictures come from (the library's folder).
//
// Portrait only on phones, every orientation elsewhere.

#include <map>
#include <memory>
#include <string>
#include <optional>
#include <vector>

#include "documents/DrawingLibrary.h"
#include "documents/ImportWaitAlert.h"
#include "documents/ImagePickerMaster.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class VOImagePickerController : public ui::TableViewController {
    OSTREL_CLASS(VOImagePickerController, ui::TableViewController)
public:
    static void registerMethods(core::Methods<VOImagePickerController>& m);
    // The library defaults to the shared folder photo library.
    explicit VOImagePickerController(std::shared_ptr<services::FolderPhotoLibrary> library = nullptr);

    // Lets the master present this picker type on its activeViewController: one picker, made
    // on first use and reused, presented for each getPhotoWithSourceType and dismissed by it.
    static void connectToMaster(const std::shared_ptr<VOImagePickerMaster>& master,
                                std::shared_ptr<services::FolderPhotoLibrary> library = nullptr);

    std::weak_ptr<VOImagePickerMaster> delegate;
    int64_t sourceType() const { return sourceType_; }
    // Lists the source's pictures again.
    void setSourceType(int64_t type);
    bool allowsEditing() const { return false; }
    const std::vector<services::PhotoAsset>& assets() const { return assets_; }
    const documents::GridMeasure& measure() const { return measure_; }
    // The wait alert of the photo being decoded (null when none).
    const std::shared_ptr<ImportWaitAlert>& waitAlert() const { return waitAlert_; }

    // Chooses the picture at index (as its thumbnail does); the picture is decoded on a
    // background queue (the file manager's picture decoder), the wait alert over the picker
    // filling its bar meanwhile, and handed over on the main queue once the alert has gone.
    void choose(int64_t index);
    void cancel(const core::Value& sender = {});
    static constexpr const char* kSelectImageSelector = "selectImage:";  // answered by the method below
    void selectImage(const core::Value& button);

    // The "No Photos" message over the empty grid (hidden while there are pictures).
    const ui::ViewRef& emptyMessage() const { return emptyMessage_; }
    // Where the message says pictures come from: the library's folder, the home folder as "~".
    static std::string emptyLibraryHint(const std::filesystem::path& root);

    unsigned supportedInterfaceOrientations() const override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    long tableView_numberOfRowsInSection(ui::TableView&, long) override;
    std::optional<double> tableView_heightForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
    ui::TableViewCellRef tableView_cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    void reloadAssets();
    void placeEmptyMessage();
    ui::ViewRef emptyMessage_;
    std::shared_ptr<ui::Label> emptyTitle_, emptyText_;
    std::shared_ptr<services::FolderPhotoLibrary> library_;
    int64_t sourceType_ = int64_t(VOImagePickerSourceType::PhotoLibrary);
    std::vector<services::PhotoAsset> assets_;
    documents::GridMeasure measure_;
    std::map<std::string, gfx::ImageRef> thumbnails_;
    std::shared_ptr<ImportWaitAlert> waitAlert_;
    bool needsComputation_ = true;
    bool chosen_ = false;
};
