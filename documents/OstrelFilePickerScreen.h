#pragma once
// The file picker's screen: the in-app list of a folder's files that can be opened (the
// document picker's entries: folders to descend into, drawings, PSD files and pictures), a
// row to go up, and a Cancel button. Choosing a file hands it to the picker, which opens it
// and dismisses the screen once.

#include <filesystem>
#include <memory>
#include <vector>

#include "documents/OstrelFilePickerViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class OstrelFilePickerScreen : public ui::ViewController, public ui::TableViewDataSource, public ui::TableViewDelegate {
    OSTREL_CLASS(OstrelFilePickerScreen, ui::ViewController)
public:
    OstrelFilePickerScreen(std::shared_ptr<OstrelFilePickerViewController> picker, std::filesystem::path folder);
    // Where the list starts: $OSTREL_PICKER_DIR, else the user's home folder, else the
    // documents folder.
    static std::filesystem::path startFolder();

    const std::filesystem::path& folder() const { return folder_; }
    // The rows: the parent folder first (except at the top), then the picker's entries.
    const std::vector<services::DocumentPicker::Entry>& rows() const { return rows_; }
    void showFolder(const std::filesystem::path& folder);
    // A folder row descends into it; a file row is picked.
    void chooseRow(size_t row);
    void cancel();
    const ui::ButtonRef& cancelButton() const { return cancelButton_; }
    const ui::TableViewRef& table() const { return table_; }

    void loadView() override;
    long tableView_numberOfRowsInSection(ui::TableView&, long) override { return long(rows_.size()); }
    ui::TableViewCellRef tableView_cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

private:
    void layout();
    std::shared_ptr<OstrelFilePickerViewController> picker_;
    std::filesystem::path folder_;
    std::vector<services::DocumentPicker::Entry> rows_;
    ui::ButtonRef cancelButton_;
    ui::LabelRef titleLabel_;
    ui::TableViewRef table_;
    bool chosen_ = false;
};
