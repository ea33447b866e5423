#pragma once
// Export activities that work on the drawing's document rather than on bytes: the document
// activity (saves the document when it has unsaved changes, then hands its file over) and
// the PSD export, which writes the drawing as "Ostrel.psd" in the process's private
// temporary folder and hands that file to the export sink.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/export/OpenInActivity.h"
#include "platform/core/Dispatch.h"

class BriskoDocument;

// The document handed to a document activity as an item (what the option bar answers for
// the PSD type).
class ExportDocumentItem : public core::Object {
    OSTREL_CLASS(ExportDocumentItem, core::Object)
public:
    explicit ExportDocumentItem(std::shared_ptr<BriskoDocument> document) : document(std::move(document)) {}
    std::shared_ptr<BriskoDocument> document;
};

class ExportDocumentActivity : public OpenInActivity {
    OSTREL_CLASS(ExportDocumentActivity, OpenInActivity)
public:
    bool shouldPresentOptions() const override { return true; }

    // Keeps the first item when it is a document.
    void prepareWithActivityItems(const std::vector<core::Value>& items) override;
    // Without a document: finishes with NO. A document with unsaved changes is saved to its
    // own location first (a failed save finishes with NO); then finalizeActivity.
    void performActivity() override;
    // Hands the file over: the one set by a subclass, else the document's own file.
    virtual void finalizeActivity();

    std::shared_ptr<BriskoDocument> document() const { return document_; }

protected:
    // The open-in family's hand-over of fileURL().
    void presentFile();
    std::shared_ptr<BriskoDocument> document_;
};

class ExportPSDActivity : public ExportDocumentActivity {
    OSTREL_CLASS(ExportPSDActivity, ExportDocumentActivity)
public:
    ExportPSDActivity();
    std::string activityType() const override { return kExportPSDActivityType; }
    std::string activityTitle() const override { return "PSD"; }
    std::string activityImage() const override { return "PSD"; }
    std::string fileName() const override { return "Ostrel.psd"; }

    // Shows "Processing..." over the presenting controller, makes and writes the PSD on a
    // private serial queue (the document asks the engine on the main thread meanwhile), then
    // dismisses the alert and hands "Ostrel.psd" over, or finishes with NO on an error.
    void finalizeActivity() override;
    void forwardFinalizeActivity();

    // The alert shown while the PSD is made (null once dismissed, or when there is no
    // presenting controller in a window).
    std::shared_ptr<core::Object> processingAlert() const { return alert_; }

private:
    core::QueueRef queue_;
    std::shared_ptr<core::Object> alert_;
};

std::shared_ptr<ExportPSDActivity> exportPSDActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect, const std::shared_ptr<core::Object>& view);

// Alerts of the export activities: a titled alert without buttons presented by the
// controller (when it is a view controller in a window), and its dismissal, after which the
// completion runs (at once when nothing was presented).
std::shared_ptr<core::Object> presentExportAlert(const std::shared_ptr<core::Object>& controller, const std::string& title,
                                                 const std::string& message, bool withProgressBar);
void dismissExportAlert(const std::shared_ptr<core::Object>& alert, std::function<void()> completion);
