#pragma once
// Export activities of the open-in family: each writes its item to a fixed file in the
// process's private temporary folder and hands that file to the export sink (our stand-in
// for the open-in and options menus). Also the image "Open in..." activity, the export
// encodings and the menu actions made from activities.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/Activity.h"
#include "platform/services/ExportSink.h"

namespace fs = std::filesystem;

inline constexpr const char* kOpenInActivityType = "com.velbrook.ostrel.activity.openin";
inline constexpr const char* kExportPNGActivityType = "com.velbrook.ostrel.activity.png";
inline constexpr const char* kExportJPEGActivityType = "com.velbrook.ostrel.activity.jpeg";
inline constexpr const char* kExportPSDActivityType = "com.velbrook.ostrel.activity.psd";
inline constexpr const char* kBriskoOpenInActivityType = "com.velbrook.brisko.activity.openin";

// The bytes of an export: PNG keeps alpha; JPEG is composited over white first (a JPEG
// has no alpha, and the colour of a transparent pixel means nothing).
gfx::codec::Bytes exportPNGData(const gfx::codec::RgbaBuffer& straightRGBA);
gfx::codec::Bytes exportJPEGData(const gfx::codec::RgbaBuffer& straightRGBA, double quality);

// An activity image redrawn as a white silhouette of the same size: white wherever the
// image covers, with its coverage (alpha) kept. An absent image stays absent. (Our
// activities name their own images; this is for images that come without a tint.)
std::optional<gfx::codec::RgbaBuffer> filledActivityImage(const std::optional<gfx::codec::RgbaBuffer>& image);

// An image handed to an activity as an item.
class ExportImageItem : public core::Object {
    OSTREL_CLASS(ExportImageItem, core::Object)
public:
    explicit ExportImageItem(gfx::codec::RgbaBuffer image) : image(std::move(image)) {}
    gfx::codec::RgbaBuffer image;
};

class OpenInActivity : public services::Activity {
    OSTREL_CLASS(OpenInActivity, services::Activity)
public:
    std::string activityType() const override { return kOpenInActivityType; }
    std::string activityTitle() const override { return "Open in..."; }
    std::string activityImage() const override { return "Open"; }
    virtual std::string fileName() const { return "Ostrel.png"; }
    virtual bool shouldPresentPreview() const { return false; }
    virtual bool shouldPresentOptions() const { return false; }

    // Exactly one item, a byte buffer.
    bool canPerformWithActivityItems(const std::vector<core::Value>& items) override;
    // Writes the item's bytes to fileName() in the temporary folder, replacing an old file.
    void prepareWithActivityItems(const std::vector<core::Value>& items) override;
    // Hands the file to the sink; finishes with whether it was exported.
    void performActivity() override;
    void activityDidFinish(bool completed) override;

    std::optional<fs::path> fileURL() const { return fileURL_; }
    void setFileURL(std::optional<fs::path> p) { fileURL_ = std::move(p); }
    std::optional<fs::path> exportedURL() const { return exportedURL_; }

    std::weak_ptr<core::Object> presentingViewController;
    std::weak_ptr<core::Object> sourceView;
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    } sourceRect;

    // Where the files go (the folder sink by default).
    void setExportSink(std::shared_ptr<services::ExportSink> sink) { sink_ = std::move(sink); }
    // The temporary folder (core::Paths::temporary() by default).
    void setTemporaryFolder(fs::path folder) { temporary_ = std::move(folder); }
    fs::path temporaryFolder() const;

    // The activity that is running, kept until it finishes.
    static std::shared_ptr<OpenInActivity> runningActivity();

protected:
    std::optional<fs::path> fileURL_;
    std::optional<fs::path> exportedURL_;
    std::shared_ptr<services::ExportSink> sink_;
    std::optional<fs::path> temporary_;
};

class ExportPNGActivity : public OpenInActivity {
    OSTREL_CLASS(ExportPNGActivity, OpenInActivity)
public:
    std::string activityType() const override { return kExportPNGActivityType; }
    std::string activityTitle() const override { return "PNG"; }
    std::string activityImage() const override { return "PNG"; }
    std::string fileName() const override { return "Ostrel.png"; }
    bool shouldPresentOptions() const override { return true; }
};

class ExportJPEGActivity : public OpenInActivity {
    OSTREL_CLASS(ExportJPEGActivity, OpenInActivity)
public:
    std::string activityType() const override { return kExportJPEGActivityType; }
    std::string activityTitle() const override { return "JPEG"; }
    std::string activityImage() const override { return "JPEG"; }
    std::string fileName() const override { return "Ostrel.jpeg"; }
    bool shouldPresentOptions() const override { return true; }
};

// Factories of the menus (presenting controller, rectangle, view).
std::shared_ptr<OpenInActivity> openInActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect, const std::shared_ptr<core::Object>& view);
std::shared_ptr<ExportPNGActivity> exportPNGActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect, const std::shared_ptr<core::Object>& view);
std::shared_ptr<ExportJPEGActivity> exportJPEGActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect, const std::shared_ptr<core::Object>& view);

// "Open in..." for an image: writes it as "Ostrel.png" on a background queue, then exports it.
class BriskoOpenInActivity : public services::Activity {
    OSTREL_CLASS(BriskoOpenInActivity, services::Activity)
public:
    std::string activityType() const override { return kBriskoOpenInActivityType; }
    std::string activityTitle() const override { return "Open in..."; }
    std::string activityImage() const override { return "Open"; }
    bool canPerformWithActivityItems(const std::vector<core::Value>&) override { return true; }
    void prepareWithActivityItems(const std::vector<core::Value>& items) override;
    // Exports once the file is written (waits for preparation on the main queue).
    void performActivity() override;
    bool isReady() const { return ready_; }
    fs::path path() const;
    std::optional<fs::path> exportedURL() const { return exportedURL_; }

    void setExportSink(std::shared_ptr<services::ExportSink> sink) { sink_ = std::move(sink); }
    void setTemporaryFolder(fs::path folder) { temporary_ = std::move(folder); }

private:
    void exportNow();
    gfx::codec::RgbaBuffer image_;
    bool ready_ = true;
    bool performPending_ = false;
    bool writeFailed_ = false;
    std::shared_ptr<core::Object> alert_;  // "Preparing..." while the PNG is written
    std::optional<fs::path> exportedURL_;
    std::shared_ptr<services::ExportSink> sink_;
    std::optional<fs::path> temporary_;
};

// An item source given to a menu action: a core::Object that also answers as item source.
class ExportItemSource : public core::Object, public services::ActivityItemSource {
    OSTREL_CLASS(ExportItemSource, core::Object)
};

// A menu action for the activity, or nullopt when the activity cannot work with the items'
// placeholders. Choosing it runs the handler, then prepares the activity with the items for
// its type and performs it.
std::optional<services::MenuAction> actionWithActivity_items_handler(
    const std::shared_ptr<services::Activity>& activity, const core::Array& itemSources,
    std::function<void(const services::MenuAction&)> handler);
std::optional<services::MenuAction> actionWithActivity_items(const std::shared_ptr<services::Activity>& activity,
                                                             const core::Array& itemSources);
