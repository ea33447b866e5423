/*
 * Exports an open document by making sure a file is on disk and then handing it to OpenInActivity
 * to present. performActivity saves pending changes and goes on to finalizeActivity, which settles
 * the file URL and calls presentFile. The PSD activity puts its own work at the finalizeActivity
 * step: it writes a temporary file on a serial queue, then rejoins the common path on the main
 * queue. A missing document or a failed save or write ends in activityDidFinish(false).
 */
#include "documents/export/ExportDocumentActivity.h"

#include "documents/BriskoDocument.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/ui/AlertController.h"

// ---- Alerts -----------------------------------------------------------------------------------

std::shared_ptr<core::Object> presentExportAlert(const std::shared_ptr<core::Object>& controller, const std::string& title,
                                                 const std::string& message, bool withProgressBar) {
    auto presenter = std::dynamic_pointer_cast<ui::ViewController>(controller);
    // Null here means no alert is up. Callers can pass it straight to dismissExportAlert, which
    // then runs its completion at once.
    if (!presenter || !presenter->isViewLoaded() || !presenter->view()->window()) return nullptr;
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(title, message,
                                                                                      ui::AlertControllerStyle::Alert);
    presenter->presentViewController_animated_completion(alert, true, nullptr);
    // Presenting may not take effect; null is returned then, so nobody waits on an alert that is
    // not shown.
    if (!alert->presentingViewController()) return nullptr;
    if (withProgressBar && !alert->view()->subviews().empty()) {
        // A bar at 0 along the panel's bottom, never advanced: the work has no measure.
        const ui::ViewRef panel = alert->view()->subviews().front();
        auto bar = core::make<ui::View>();
        bar->setBackgroundColor(gfx::Color::white(0.8));
        // The bar sits higher when the alert has buttons. In a panel 150 high without any, its top
        // is at 150 - 10 - 2 = 138.
        const double inset = alert->actions().empty() ? 10 : 44;
        const gfx::Rect b = panel->bounds();
        bar->setFrame(gfx::Rect(0, b.size.height - inset - 2, b.size.width, 2));
        panel->addSubview(bar);
    }
    return alert;
}

// The completion runs whether or not an alert was up, so the next step of an export can be placed
// in it.
void dismissExportAlert(const std::shared_ptr<core::Object>& alert, std::function<void()> completion) {
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(alert);
    if (!controller || !controller->presentingViewController()) {
        if (completion) completion();
        return;
    }
    controller->dismissViewControllerAnimated_completion(true, std::move(completion));
}

// ---- The document activity ------------------------------------------------------------------

void ExportDocumentActivity::prepareWithActivityItems(const std::vector<core::Value>& items) {
    // Cleared first, so empty or unsuitable items do not leave the document of an earlier run in
    // place.
    document_.reset();
    if (items.empty()) return;
    if (auto item = items[0].objectAs<ExportDocumentItem>()) document_ = item->document;
}

void ExportDocumentActivity::performActivity() {
    if (!document_) {
        activityDidFinish(false);
        return;
    }
    // Without unsaved changes the file on disk is already current and can be presented directly.
    if (!document_->hasUnsavedChanges()) {
        finalizeActivity();
        return;
    }
    const fs::path own = document_->getPreferedSaveURL().value_or(document_->fileURL());
    std::weak_ptr<ExportDocumentActivity> weak = std::static_pointer_cast<ExportDocumentActivity>(self());
    document_->saveToURL(own, services::SaveOperation::ForOverwriting, [weak](bool saved) {
        auto self = weak.lock();
        if (!self) return;
        if (saved)
            self->finalizeActivity();
        else
            self->activityDidFinish(false);
    });
}

void ExportDocumentActivity::finalizeActivity() {
    // A URL set beforehand wins, which is how the PSD file gets presented in place of the
    // document's own.
    if (!fileURL_ && document_) fileURL_ = document_->getPreferedSaveURL().value_or(document_->fileURL());
    presentFile();
}

// Names the base class on purpose: this class's performActivity would save and finalize again, and
// so end up back here.
void ExportDocumentActivity::presentFile() { OpenInActivity::performActivity(); }

// ---- The PSD export ---------------------------------------------------------------------------

ExportPSDActivity::ExportPSDActivity() : queue_(core::makeSerialQueue("com.velbrook.ostrel.export.psd")) {}

// Writes the PSD in the background under a wait alert and finishes only after the alert has gone.
// The document is held strongly for the work, the activity weakly, so the file may be written even
// if the activity goes away.
void ExportPSDActivity::finalizeActivity() {
    if (!document_) {
        activityDidFinish(false);
        return;
    }
    alert_ = presentExportAlert(presentingViewController.lock(), "Processing...", "Please wait", true);
    const fs::path folder = temporaryFolder();
    const fs::path target = folder.empty() ? fs::path() : folder / fileName();  // empty: the save fails
    std::weak_ptr<ExportPSDActivity> weak = std::static_pointer_cast<ExportPSDActivity>(self());
    std::shared_ptr<BriskoDocument> document = document_;
    // Shared by the blocks below: the first one writes it, and it is read on the main queue after
    // that block has ended.
    auto failed = std::make_shared<bool>(false);

    queue_->async([document, target, failed] {
        std::error_code ec;
        // Removes the result of an earlier export, so a failure cannot leave an old file under
        // this name. A missing target is no error.
        fs::remove_all(target, ec);
        services::DocumentError error;
        std::optional<core::Data> bytes = document->psdDataForExport(error);
        if (!bytes || bytes->empty()) {
            core::log("PSD export failed: %s", error.description.c_str());
            *failed = true;
        } else if (!core::writeFileAtomically(target, *bytes)) {
            core::log("PSD export failed: could not write %s", target.c_str());
            *failed = true;
        }
    });
    // The queue is serial, so this block starts after the writing is over, whether it succeeded or
    // not.
    queue_->async([weak, target, failed] {
        core::mainQueue()->async([weak, target, failed] {
            auto self = weak.lock();
            if (!self) return;
            auto alert = std::move(self->alert_);
            dismissExportAlert(alert, [weak, target, failed] {
                auto self = weak.lock();
                if (!self) return;
                if (*failed) {
                    // Forgets the URL of an earlier export, so a failed one leaves no file to
                    // present.
                    self->setFileURL(std::nullopt);
                    self->activityDidFinish(false);
                    return;
                }
                // Has to come before the forward call, which would otherwise fill an empty URL
                // with the document's own file.
                self->setFileURL(target);
                self->forwardFinalizeActivity();
            });
        });
    });
}

// Goes to the base step by name; calling finalizeActivity on the activity itself would start the
// PSD export over.
void ExportPSDActivity::forwardFinalizeActivity() { ExportDocumentActivity::finalizeActivity(); }

std::shared_ptr<ExportPSDActivity> exportPSDActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect, const std::shared_ptr<core::Object>& view) {
    auto a = core::make<ExportPSDActivity>();
    a->presentingViewController = controller;
    a->sourceView = view;
    a->sourceRect = rect;
    return a;
}
