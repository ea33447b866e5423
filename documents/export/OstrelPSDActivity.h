#pragma once
// The "Photoshop" share activity: writes the open drawing as "<its name>.psd" in the
// process's private temporary folder (atomically, on a serial queue of its own, the document
// answering from the main thread) and hands the file to its delegate (the sharing
// delegate), which exports it.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "documents/export/OpenInActivity.h"
#include "platform/core/Dispatch.h"

class OstrelFileManager;

// Whoever exports the file of a "Photoshop" activity.
class OstrelPSDActivityDelegate {
public:
    virtual ~OstrelPSDActivityDelegate() = default;
    // Optional: exports the file. Answers false when not implemented.
    virtual bool shareFileAtURL_type(const fs::path& url, const std::string& type) {
        (void)url;
        (void)type;
        return false;
    }
};

class OstrelPSDActivity : public services::Activity {
    OSTREL_CLASS(OstrelPSDActivity, services::Activity)
public:
    // The file manager's shared instance unless one is given.
    explicit OstrelPSDActivity(std::shared_ptr<OstrelFileManager> fileManager = nullptr);

    std::string activityType() const override { return kExportPSDActivityType; }
    std::string activityTitle() const override { return "Photoshop"; }
    std::string activityImage() const override { return "Save psd file"; }
    bool canPerformWithActivityItems(const std::vector<core::Value>&) override { return true; }
    // Shows "Processing..." and, one second later (main run loop clock), writes the current
    // drawing as PSD to pathURL(); the alert goes once that has ended.
    void prepareWithActivityItems(const std::vector<core::Value>& items) override;
    // Once the save has ended: hands pathURL() to the delegate and finishes with YES, or
    // finishes with NO after a failed save or without a delegate that exports.
    void performActivity() override;

    std::weak_ptr<OstrelPSDActivityDelegate> delegate;
    bool isReady() const { return ready_; }
    bool hasError() const { return error_; }

    // The temporary folder joined with the open drawing's file name, extension "psd".
    std::string path() const;
    fs::path pathURL() const;
    // The temporary folder (core::Paths::temporary() by default).
    void setTemporaryFolder(fs::path folder) { temporary_ = std::move(folder); }
    // The alert shown while the drawing is saved (null when nothing could present it).
    std::shared_ptr<core::Object> processingAlert() const { return alert_; }

private:
    void save();
    void saveEnded(bool ok);
    void share();
    std::shared_ptr<OstrelFileManager> fileManager_;
    core::QueueRef queue_;
    std::optional<fs::path> temporary_;
    std::optional<fs::path> target_;  // where the save went
    std::shared_ptr<core::Object> alert_;
    bool ready_ = false;
    bool error_ = false;
    bool prepared_ = false;
    bool performPending_ = false;
};

// The topmost view controller of the key window, which presents the activities' alerts.
std::shared_ptr<core::Object> topPresentingViewController();
