#pragma once
// The upload progress panel: a small rounded panel at the bottom of a view saying which
// service the drawing goes to, with a bar that fills as the bytes go out. The share flow
// shows it when an upload starts and removes it when the upload ends.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class BriskoSharingProgressBar : public ui::View {
    OSTREL_CLASS(BriskoSharingProgressBar, ui::View)
public:
    double progress() const { return progress_; }
    void setProgress(double p);
    void drawRect(const gfx::Rect& rect) override;

private:
    double progress_ = 0;
};

class BriskoSharingProgressView : public ui::View {
    OSTREL_CLASS(BriskoSharingProgressView, ui::View)
public:
    // A panel for the service ("Flickr"), added at the bottom centre of the host.
    static std::shared_ptr<BriskoSharingProgressView> showOnView_service(const ui::ViewRef& host,
                                                                        const std::string& service);
    // Bytes sent of all; a total of 0 shows nothing yet.
    void setSent_total(uint64_t sent, uint64_t total);
    double progress() const { return bar_->progress(); }
    // The upload ended: the text says how, and the panel fades out after a moment.
    void finishWithSuccess(bool success);

    const ui::LabelRef& label() const { return label_; }
    const std::shared_ptr<BriskoSharingProgressBar>& bar() const { return bar_; }

private:
    std::string service_;
    ui::LabelRef label_;
    std::shared_ptr<BriskoSharingProgressBar> bar_;
};
