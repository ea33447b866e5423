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
    : fileManager_(fileManager ? std::move(fileManager) : OstrelFileManager::sharedFileManager()) {}

std::string OstrelPSDActivity::path() const { return pathURL().string(); }

fs::path OstrelPSDActivity::pathURL() const {
    fs::path name = fs::path(fileManager_->currentFileName()).filename();
    name.replace_extension("psd");
    return (temporary_ ? *temporary_ : core::Paths::temporary()) / name;
}

void OstrelPSDActivity::prepareWithActivityItems(const std::vector<core::Value>&) {
    ready_ = false;
    prepared_ = true;
    alert_ = presentExportAlert(topPresentingViewController(), "Processing...", "", false);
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
    target_ = target;
    // A file left by an earlier export must not pass for this one.
    std::error_code ec;
    fs::remove_all(target, ec);
    fileManager_->preparePSDExportToPath(target);
    if (document->psdOriginalPath() != std::optional<fs::path>(target) || document->currentFormat() != 1) {
        // Another PSD export holds the document.
        core::log("PSD export: another export is under way");
        saveEnded(false);
        return;
    }
    // The document itself is saved, not through the file manager's save: that one writes
    // nothing for a drawing with nothing to undo (a drawing just reopened) and may move the
    // target out of the temporary folder after a change of the working folder.
    // A save moves the document to where it wrote: the drawing's own location comes back
    // with the rest, or its next saves would go into the temporary folder.
    auto self = std::static_pointer_cast<OstrelPSDActivity>(this->self());
    const fs::path own = document->fileURL();
    document->saveToURL(target, services::SaveOperation::ForOverwriting, [self, document, own, target](bool saved) {
        document->setFileURL(own);
        self->fileManager_->completePSDExport();
        std::error_code ec;
        const bool written = saved && fs::is_regular_file(target, ec);
        if (!written) core::log("PSD export: the drawing could not be saved to %s", target.c_str());
        self->saveEnded(written);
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
    if (!error_ && d && target_ && d->shareFileAtURL_type(*target_, activityType())) {
        activityDidFinish(true);
        return;
    }
    activityDidFinish(false);
}
