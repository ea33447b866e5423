/*
 * Saves the open drawing as a PSD in the temporary folder and lets a delegate export the file.
 * Control goes from prepareWithActivityItems through a delayed save() to a serial queue and back
 * to saveEnded() on the main queue. performActivity may arrive before or after that end; flags
 * record which, and share() makes the finish report for a prepared activity.
 */
#include "documents/export/OstrelPSDActivity.h"

#include "documents/BriskoDocument.h"
#include "documents/OstrelFileManager.h"
#include "documents/export/ExportDocumentActivity.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

std::shared_ptr<core::Object> topPresentingViewController() {
    auto app = ui::Application::shared();
    if (!app) return nullptr;
    auto window = app->keyWindow();
    if (!window) return nullptr;
    std::shared_ptr<ui::ViewController> top = window->rootViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    return top;
}

OstrelPSDActivity::OstrelPSDActivity(std::shared_ptr<OstrelFileManager> fileManager)
    : fileManager_(fileManager ? std::move(fileManager) : OstrelFileManager::sharedFileManager()),
      queue_(core::makeSerialQueue("com.velbrook.ostrel.activity.photoshop")) {}

std::string OstrelPSDActivity::path() const { return pathURL().string(); }

fs::path OstrelPSDActivity::pathURL() const {
    // Only the last extension is swapped, so "a.b.c" becomes "a.b.psd". An empty current name
    // would give ".psd", which save() rules out before it calls this.
    fs::path name = fs::path(fileManager_->currentFileName()).filename();
    name.replace_extension("psd");
    const fs::path folder = temporary_ ? *temporary_ : core::Paths::temporary();
    return folder.empty() ? fs::path() : folder / name;  // no private folder: the write fails
}

void OstrelPSDActivity::prepareWithActivityItems(const std::vector<core::Value>&) {
    ready_ = false;
    prepared_ = true;
    alert_ = presentExportAlert(topPresentingViewController(), "Processing...", "", false);
    // A strong reference is passed from block to block, so the activity lives until saveEnded()
    // has run.
    auto self = std::static_pointer_cast<OstrelPSDActivity>(this->self());
    core::after(1.0, core::mainQueue(), [self] { self->save(); });
}

void OstrelPSDActivity::save() {
    auto document = fileManager_->currentDocument();
    if (!document || fileManager_->currentFileName().empty()) {
        core::log("PSD export: there is no open drawing");
        saveEnded(false);
        return;
    }
    const fs::path target = pathURL();
    // Remembered because the current file may change before share() runs, and pathURL() would then
    // name a file that was not written.
    target_ = target;
    // The PSD is asked of the document without switching it to PSD output: a save of the
    // drawing running meanwhile still writes its own package to its own place, and the
    // document keeps its location and format.
    auto self = std::static_pointer_cast<OstrelPSDActivity>(this->self());
    queue_->async([self, document, target] {
        // A file left by an earlier export must not pass for this one.
        std::error_code ec;
        fs::remove_all(target, ec);
        services::DocumentError error;
        std::optional<core::Data> bytes = document->psdDataForExport(error);
        // Empty bytes count as a failure too, so no zero-length file is handed on.
        bool ok = bytes && !bytes->empty();
        if (!ok)
            core::log("PSD export failed: %s", error.description.c_str());
        else if (!(ok = core::writeFileAtomically(target, *bytes)))
            core::log("PSD export failed: could not write %s", target.c_str());
        // Back to the main queue, so the flags and the alert are not touched from the serial
        // queue.
        core::mainQueue()->async([self, ok] { self->saveEnded(ok); });
    });
}

void OstrelPSDActivity::saveEnded(bool ok) {
    if (!ok) error_ = true;
    ready_ = true;
    auto alert = std::move(alert_);
    dismissExportAlert(alert, nullptr);
    if (performPending_) {
        performPending_ = false;
        share();
    }
}

void OstrelPSDActivity::performActivity() {
    if (!prepared_) {
        activityDidFinish(false);
        return;
    }
    if (!ready_) {
        performPending_ = true;  // runs when the save has ended
        return;
    }
    share();
}

void OstrelPSDActivity::share() {
    auto d = delegate.lock();
    // The delegate is asked last, because asking it is what exports the file; a missing delegate,
    // a failed save or an answer of false all end in NO.
    if (!error_ && d && target_ && d->shareFileAtURL_type(*target_, activityType())) {
        activityDidFinish(true);
        return;
    }
    activityDidFinish(false);
}
