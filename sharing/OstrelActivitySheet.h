#pragma once
// The share sheet: a panel over the editor listing what can be done with one picture: the
// app's activities ("Photoshop", "Open in..."), then Mail (where mail can be sent), Save to
// Files, Save to Photos and Copy. Choosing a row closes the sheet and runs it; Cancel or a tap
// outside the panel closes it without running anything. The completion hears, once, whether
// something was done.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

class OstrelSharingDelegate;

class OstrelActivitySheet : public ui::ViewController {
    OSTREL_CLASS(OstrelActivitySheet, ui::ViewController)
public:
    struct Entry {
        std::string title;
        std::string image;  // an image resource
        // Runs the entry; calls back once with whether it was done.
        std::function<void(std::function<void(bool)> done)> perform;
    };

    // The sheet for a picture, its rows running through the dispatcher.
    static std::shared_ptr<OstrelActivitySheet> sheetForImage(const gfx::ImageRef& image,
                                                              std::weak_ptr<OstrelSharingDelegate> dispatcher,
                                                              bool canSendMail);
    explicit OstrelActivitySheet(std::vector<Entry> entries);

    const std::vector<Entry>& entries() const { return entries_; }
    const std::vector<ui::ButtonRef>& rows() const { return rows_; }
    const ui::ButtonRef& cancelButton() const { return cancel_; }
    const ui::ViewRef& panel() const { return panel_; }
    // Chooses a row as a tap does.
    void chooseRow(size_t index);
    void cancel();

    std::function<void(bool completed)> completion;

    void loadView() override;
    void viewDidLayoutSubviews() override;

private:
    void finish(bool completed);
    std::vector<Entry> entries_;
    std::vector<ui::ButtonRef> rows_;
    ui::ButtonRef cancel_, outside_;
    ui::ViewRef panel_;
    ui::LabelRef title_;
    bool chosen_ = false, finished_ = false;
};
