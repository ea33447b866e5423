/*
 * Builds the share sheet for one picture and sees to it that a single choice is carried out. Each
 * row is an entry with a closure: the first two prepare and run an activity, the others hand the
 * picture back to the dispatcher with a destination code. A tap leads to chooseRow(), which
 * dismisses the sheet, runs the closure and passes its result to finish(); cancel() goes to
 * finish() directly. The flags chosen_ and finished_ keep a second tap or a second callback from
 * having an effect. The owner must hold the sheet until its completion has run, since the closures
 * refer to it weakly.
 */
#include "sharing/OstrelActivitySheet.h"

#include <algorithm>

#include "documents/export/OpenInActivity.h"
#include "documents/export/OstrelPSDActivity.h"
#include "platform/core/Localization.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/ImageView.h"
#include "sharing/OstrelSharingDelegate.h"
#include "sharing/SharingColors.h"

namespace {

constexpr double kPanelWidth = 300, kRow = 52, kTitle = 48, kIcon = 36, kMargin = 14;

std::string L(const std::string& text) { return core::localizedString(text); }

// The full-window view of the sheet: a tap outside the panel cancels.
class SheetView : public ui::View {
    OSTREL_CLASS(SheetView, ui::View)
public:
    // Lets the controller place its views whenever this view is laid out; it is set in loadView().
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) onLayout();
    }
};

// Runs an activity with the picture as its one item and reports its end.
OstrelActivitySheet::Entry activityEntry(const std::shared_ptr<services::Activity>& activity, const gfx::ImageRef& image) {
    return {activity->activityTitle(), activity->activityImage(), [activity, image](std::function<void(bool)> done) {
                // The activity owns its completion handler, so a strong pointer inside that
                // handler would keep the activity alive for good. The entry's own closure is what
                // holds it.
                std::weak_ptr<services::Activity> weakActivity = activity;
                // Set before the activity is prepared and performed, so that one which ends at
                // once is still heard.
                activity->completionHandler = [done, weakActivity](bool completed) {
                    // Where "Open in..." put the picture is said, as for the other exports.
                    if (auto openIn = std::dynamic_pointer_cast<BriskoOpenInActivity>(weakActivity.lock()))
                        if (auto url = openIn->exportedURL(); url && completed)
                            if (auto d = OstrelSharingDelegate::sharedInstance()) d->showSavedFile(*url);
                    if (done) done(completed);
                };
                // The item carries straight alpha while the image's pixels are premultiplied,
                // hence the copy that is converted in place. Without an image the buffer stays
                // empty, and the activity is still run with it.
                gfx::codec::RgbaBuffer straight;
                if (image) {
                    const gfx::PixelBuffer px = image->uprightPixels();
                    straight.width = px.width;
                    straight.height = px.height;
                    // Widened before multiplying: 40000 by 40000 pixels at 4 bytes are 6.4 billion
                    // bytes, more than a 32-bit int holds.
                    straight.pixels.resize(size_t(px.width) * size_t(px.height) * 4);
                    // Copied row by row, so the result is packed whatever spacing the source rows
                    // have.
                    for (int y = 0; y < px.height; ++y)
                        std::copy_n(px.row(y), straight.bytesPerRow(), straight.pixels.data() + straight.bytesPerRow() * size_t(y));
                    gfx::codec::unpremultiply(straight);
                }
                activity->prepareWithActivityItems({core::Value(core::make<ExportImageItem>(std::move(straight)))});
                activity->performActivity();
            }};
}

}  // namespace

std::shared_ptr<OstrelActivitySheet> OstrelActivitySheet::sheetForImage(const gfx::ImageRef& image,
                                                                        std::weak_ptr<OstrelSharingDelegate> dispatcher,
                                                                        bool canSendMail) {
    std::vector<Entry> entries;
    auto psd = core::make<OstrelPSDActivity>();
    psd->delegate = dispatcher;
    entries.push_back(activityEntry(psd, image));
    entries.push_back(activityEntry(core::make<BriskoOpenInActivity>(), image));
    // The others run a destination of the dispatcher with the picture pending again.
    auto run = [dispatcher, image](int64_t code) {
        // Holds the dispatcher weakly, because the dispatcher owns the sheet and the sheet owns
        // this closure.
        return [dispatcher, image, code](std::function<void(bool)> done) {
            auto d = dispatcher.lock();
            if (d) {
                // Must come before runCode(): with no picture pending, that call would only
                // remember the code and wait for a PNG.
                d->setSharedImage(image);
                d->runCode(code);
            }
            // Reports that the destination was started, not how it ended; false means the
            // dispatcher was gone.
            if (done) done(bool(d));
        };
    };
    if (canSendMail) entries.push_back({L("Mail"), "shareMail", run(BriskoSharingButtonMail)});
    entries.push_back({L("Save to Files"), "shareExport", run(BriskoSharingButtonExport)});
    entries.push_back({L("Save to Photos"), "sharePhotos", run(BriskoSharingButtonPhotos)});
    entries.push_back({L("Copy"), "shareCopy", run(BriskoSharingButtonCopy)});
    return core::make<OstrelActivitySheet>(std::move(entries));
}

OstrelActivitySheet::OstrelActivitySheet(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // With this style the editor stays visible under the dimmed background.
    setModalPresentationStyle(ui::ModalPresentationStyle::OverFullScreen);
}

void OstrelActivitySheet::loadView() {
    auto view = core::make<SheetView>();
    // A provisional size; the outside button and the panel are placed again from the real bounds
    // at each layout.
    view->setFrame({{0, 0}, {768, 1024}});
    view->setBackgroundColor(gfx::namedColor("sharing.sheet.dimming"));
    // The sheet owns these views and they own their handlers, so the handlers hold the sheet
    // weakly to avoid a cycle.
    std::weak_ptr<OstrelActivitySheet> weak = std::static_pointer_cast<OstrelActivitySheet>(self());
    view->onLayout = [weak] {
        if (auto s = weak.lock()) s->viewDidLayoutSubviews();
    };
    // Behind the panel: a tap outside it cancels.
    outside_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    outside_->addAction_forControlEvents(ui::MenuAction::actionWithHandler([weak](ui::MenuAction&) {
                                             if (auto s = weak.lock()) s->cancel();
                                         }),
                                         ui::ControlEventTouchUpInside);
    view->addSubview(outside_);

    // One row more than the entries, for Cancel: six entries give 48 + 52 * 7 = 412.
    panel_ = ui::View::withFrame({{0, 0}, {kPanelWidth, kTitle + kRow * double(entries_.size() + 1)}});
    panel_->setBackgroundColor(sharingColor(SharingColor::PageBackground));
    panel_->layer()->setCornerRadius(10);
    panel_->setClipsToBounds(true);
    view->addSubview(panel_);

    title_ = core::make<ui::Label>();
    title_->setText(L("Share"));
    title_->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Semibold));
    title_->setTextColor(sharingColor(SharingColor::Text));
    title_->setTextAlignment(gfx::TextAlignment::Center);
    title_->setFrame({{0, 0}, {kPanelWidth, kTitle}});
    panel_->addSubview(title_);

    // SIZE_MAX as the index marks the Cancel row. The tap handler outlives loadView() and so
    // captures only the weak pointer and the index, by value.
    auto makeRow = [&](size_t index, const std::string& text, const std::string& image, double y) {
        auto row = ui::Button::buttonWithType(ui::ButtonType::Custom);
        row->setFrame({{0, y}, {kPanelWidth, kRow}});
        if (!image.empty()) {
            auto icon = ui::ImageView::withImage(gfx::Image::named(image));
            icon->setFrame({{kMargin, (kRow - kIcon) / 2}, {kIcon, kIcon}});
            // Icon and label take no touches, so a tap on them reaches the row's button.
            icon->setUserInteractionEnabled(false);
            row->addSubview(icon);
        }
        auto label = core::make<ui::Label>();
        label->setText(text);
        label->setFont(gfx::Font::systemFont(16));
        label->setTextColor(sharingColor(SharingColor::Text));
        // The text starts at 14 * 2 + 36 = 64 and is 300 - 42 - 36 = 222 wide, which leaves the
        // margin of 14 at the right. Cancel has no icon but keeps the same indent.
        label->setFrame({{kMargin * 2 + kIcon, 0}, {kPanelWidth - kMargin * 3 - kIcon, kRow}});
        label->setUserInteractionEnabled(false);
        row->addSubview(label);
        row->addAction_forControlEvents(ui::MenuAction::actionWithHandler([weak, index](ui::MenuAction&) {
                                            if (auto s = weak.lock()) index == SIZE_MAX ? s->cancel() : s->chooseRow(index);
                                        }),
                                        ui::ControlEventTouchUpInside);
        panel_->addSubview(row);
        return row;
    };
    double y = kTitle;
    // The loop leaves y just below the last entry, where Cancel goes: 48 + 6 * 52 = 360 for six
    // entries.
    for (size_t i = 0; i < entries_.size(); ++i, y += kRow) rows_.push_back(makeRow(i, L(entries_[i].title), entries_[i].image, y));
    cancel_ = makeRow(SIZE_MAX, L("Cancel"), "", y);
    setView(view);
}

void OstrelActivitySheet::viewDidLayoutSubviews() {
    // A layout pass may come before loadView() has built the panel.
    if (!panel_ || !isViewLoaded()) return;
    const gfx::Rect b = view()->bounds();
    outside_->setFrame(b);
    panel_->setCenter({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
}

void OstrelActivitySheet::chooseRow(size_t index) {
    // A bad index is ignored without using up the one choice.
    if (chosen_ || index >= entries_.size()) return;
    chosen_ = true;
    auto perform = entries_[index].perform;
    std::weak_ptr<OstrelActivitySheet> weak = std::static_pointer_cast<OstrelActivitySheet>(self());
    // Runs after the dismissal when the sheet was presented, otherwise at once. If nobody holds
    // the sheet by then, neither the entry nor the completion runs.
    auto run = [weak, perform] {
        auto s = weak.lock();
        if (!s) return;
        if (!perform) {
            s->finish(false);
            return;
        }
        perform([weak](bool done) {
            if (auto me = weak.lock()) me->finish(done);
        });
    };
    // The sheet goes first: what the row shows (a dialog, an alert) comes over the editor.
    if (presentingViewController()) dismissViewControllerAnimated_completion(true, run);
    else run();
}

// Shares chosen_ with chooseRow(), so whichever comes first wins. The completion is told at once
// here, without waiting for the dismissal to end.
void OstrelActivitySheet::cancel() {
    if (chosen_) return;
    chosen_ = true;
    if (presentingViewController()) dismissViewControllerAnimated_completion(true, nullptr);
    finish(false);
}

void OstrelActivitySheet::finish(bool completed) {
    // Guards against an entry that calls back more than once.
    if (finished_) return;
    finished_ = true;
    if (completion) completion(completed);
}
