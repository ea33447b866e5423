/*
 * Turns an item into a file in the temporary folder, hands that file to an export sink and reports
 * whether the sink took it. OpenInActivity does this in two blocking steps: preparing writes the
 * file and leaves its path in fileURL_, and performing exports from that path.
 * BriskoOpenInActivity encodes and writes on a background queue instead, so its two steps meet
 * through flags. A menu action checks the activity against placeholders when it is built, and
 * fetches the real items, prepares and performs when it is chosen.
 */
#include "documents/export/OpenInActivity.h"

#include "documents/export/ExportDocumentActivity.h"
#include "documents/export/OstrelPSDActivity.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "uikit/CollectionUtilities.h"

gfx::codec::Bytes exportPNGData(const gfx::codec::RgbaBuffer& image) { return gfx::codec::encodePNG(image); }

gfx::codec::Bytes exportJPEGData(const gfx::codec::RgbaBuffer& image, double quality) {
    gfx::codec::RgbaBuffer flat = image;
    for (size_t i = 0; i + 3 < flat.pixels.size(); i += 4) {
        // The input is straight RGBA, so each colour is weighted by alpha here, and the added 127
        // makes the division round to nearest. Black at alpha 128 gives (0 + 255 * 127 + 127) /
        // 255 = 127, and alpha 0 gives 255 whatever the colour was.
        const unsigned a = flat.pixels[i + 3];
        for (int c = 0; c < 3; ++c) flat.pixels[i + c] = uint8_t((flat.pixels[i + c] * a + 255 * (255 - a) + 127) / 255);
        flat.pixels[i + 3] = 255;
    }
    return gfx::codec::encodeJPEG(flat, quality);
}

std::optional<gfx::codec::RgbaBuffer> filledActivityImage(const std::optional<gfx::codec::RgbaBuffer>& image) {
    if (!image) return std::nullopt;
    gfx::codec::RgbaBuffer out = *image;
    for (size_t i = 0; i + 3 < out.pixels.size(); i += 4) out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = 255;
    return out;
}

namespace {
// One slot for the whole process: performing a second activity replaces the reference to the
// first, which then lives only as long as others hold it.
std::shared_ptr<OpenInActivity>& runningSlot() {
    static std::shared_ptr<OpenInActivity> running;
    return running;
}

// Clears whatever is at the target first, a folder included. Errors of the removal are ignored,
// because the result of the write alone decides.
bool writeReplacing(const fs::path& target, const core::Data& bytes) {
    std::error_code ec;
    fs::remove_all(target, ec);
    return core::writeFileAtomically(target, bytes);
}
}  // namespace

std::shared_ptr<OpenInActivity> OpenInActivity::runningActivity() { return runningSlot(); }

fs::path OpenInActivity::temporaryFolder() const { return temporary_ ? *temporary_ : core::Paths::temporary(); }

namespace {
// Empty when there is no private temporary folder, so the write fails instead of landing in
// the working directory.
fs::path inFolder(const fs::path& folder, const char* name) { return folder.empty() ? fs::path() : folder / name; }
}  // namespace

bool OpenInActivity::canPerformWithActivityItems(const std::vector<core::Value>& items) {
    return items.size() == 1 && items[0].isData();
}

void OpenInActivity::prepareWithActivityItems(const std::vector<core::Value>& items) {
    fileURL_ = inFolder(temporaryFolder(), fileName().c_str());
    if (items.empty() || !items[0].isData() || !writeReplacing(*fileURL_, items[0].dataValue())) {
        core::log("Could not write %s", fileURL_->c_str());
        std::error_code ec;
        // Without usable bytes nothing has been removed yet, so a file from an earlier export goes
        // here. The empty fileURL_ then makes performActivity finish with NO.
        fs::remove(*fileURL_, ec);
        fileURL_.reset();
    }
}

void OpenInActivity::performActivity() {
    // Holds the activity while it runs, since the caller may drop its own reference.
    // activityDidFinish releases it, so both ways out of this method go through that call.
    runningSlot() = std::static_pointer_cast<OpenInActivity>(self());
    if (!sink_) sink_ = std::make_shared<services::FolderExportSink>();
    std::error_code ec;
    if (!fileURL_ || !fs::exists(*fileURL_, ec) || !sink_->canExport(*fileURL_)) {
        activityDidFinish(false);
        return;
    }
    std::string error;
    exportedURL_ = sink_->exportFile(*fileURL_, &error);
    if (!exportedURL_) core::log("Export failed: %s", error.c_str());
    activityDidFinish(exportedURL_.has_value());
}

void OpenInActivity::activityDidFinish(bool completed) {
    auto keep = runningSlot();  // the activity stays alive until its report is done
    services::Activity::activityDidFinish(completed);
    // Cleared only if the slot still holds this activity: the report may have started another one,
    // which must stay registered. The local copy above keeps this object alive past the reset.
    if (runningSlot().get() == this) runningSlot().reset();
}

namespace {
template <class T>
std::shared_ptr<T> makeActivity(const std::shared_ptr<core::Object>& controller, OpenInActivity::Rect rect,
                                const std::shared_ptr<core::Object>& view) {
    auto a = core::make<T>();
    a->presentingViewController = controller;
    a->sourceView = view;
    a->sourceRect = rect;
    return a;
}
}  // namespace

std::shared_ptr<OpenInActivity> openInActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& c, OpenInActivity::Rect r, const std::shared_ptr<core::Object>& v) {
    return makeActivity<OpenInActivity>(c, r, v);
}
std::shared_ptr<ExportPNGActivity> exportPNGActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& c, OpenInActivity::Rect r, const std::shared_ptr<core::Object>& v) {
    return makeActivity<ExportPNGActivity>(c, r, v);
}
std::shared_ptr<ExportJPEGActivity> exportJPEGActivityWithPresentingViewController_fromRect_fromView(
    const std::shared_ptr<core::Object>& c, OpenInActivity::Rect r, const std::shared_ptr<core::Object>& v) {
    return makeActivity<ExportJPEGActivity>(c, r, v);
}

// ---- BriskoOpenInActivity -------------------------------------------------------------------

fs::path BriskoOpenInActivity::path() const {
    return inFolder(temporary_ ? *temporary_ : core::Paths::temporary(), "Ostrel.png");
}

void BriskoOpenInActivity::prepareWithActivityItems(const std::vector<core::Value>& items) {
    ready_ = false;
    writeFailed_ = false;
    image_ = {};
    if (!items.empty())
        if (auto item = items[0].objectAs<ExportImageItem>()) image_ = item->image;
    alert_ = presentExportAlert(topPresentingViewController(), "Preparing...", "", false);
    // The blocks hold the activity weakly and work on copies of the path and image, so it may go
    // away during the write without the background queue touching it.
    std::weak_ptr<BriskoOpenInActivity> weak = std::static_pointer_cast<BriskoOpenInActivity>(self());
    const fs::path target = path();
    auto image = image_;
    core::globalQueue(-2)->async([weak, target, image] {
        const auto png = exportPNGData(image);
        const bool ok = !png.empty() && writeReplacing(target, core::Data(png.begin(), png.end()));
        core::mainQueue()->async([weak, ok] {
            auto self = weak.lock();
            if (!self) return;
            self->writeFailed_ = !ok;
            self->ready_ = true;
            // Moved out so alert_ is already null when the dismissal begins. The export below does
            // not wait for the dismissal to end.
            auto alert = std::move(self->alert_);
            dismissExportAlert(alert, nullptr);
            if (self->performPending_) {
                self->performPending_ = false;
                self->exportNow();
            }
        });
    });
}

void BriskoOpenInActivity::performActivity() {
    // If performing comes first, it only leaves a note and the main-queue block above exports; if
    // the write ends first, the export happens right here. Either way one perform leads to one
    // exportNow.
    if (!ready_) {
        performPending_ = true;  // the file is still being written
        return;
    }
    exportNow();
}

void BriskoOpenInActivity::exportNow() {
    if (!sink_) sink_ = std::make_shared<services::FolderExportSink>();
    std::error_code ec;
    if (writeFailed_ || !fs::exists(path(), ec) || !sink_->canExport(path())) {
        activityDidFinish(false);
        return;
    }
    exportedURL_ = sink_->exportFile(path());
    activityDidFinish(exportedURL_.has_value());
}

// ---- Menu actions ---------------------------------------------------------------------------

std::optional<services::MenuAction> actionWithActivity_items_handler(
    const std::shared_ptr<services::Activity>& activity, const core::Array& itemSources,
    std::function<void(const services::MenuAction&)> handler) {
    if (!activity) return std::nullopt;
    // Sources of another class and null placeholders are dropped, so the activity judges the
    // shorter list: two sources with one null placeholder count as one item.
    const core::Array placeholders = uikit::compactMap(itemSources, [](const core::Value& v) -> std::optional<core::Value> {
        auto source = v.objectAs<ExportItemSource>();
        if (!source) return std::nullopt;
        core::Value p = source->placeholderItem();
        if (p.isNull()) return std::nullopt;
        return p;
    });
    if (!activity->canPerformWithActivityItems(placeholders)) return std::nullopt;
    services::MenuAction action;
    action.title = activity->activityTitle();
    action.image = activity->activityImage();
    // The closure owns the activity and the sources for as long as the action is kept. The handler
    // gets a copy with an empty perform, so the closure does not have to hold itself.
    action.perform = [activity, itemSources, handler, title = action.title, image = action.image] {
        services::MenuAction self{title, image, {}};
        if (handler) handler(self);
        const std::string type = activity->activityType();
        const core::Array items = uikit::compactMap(itemSources, [&type](const core::Value& v) -> std::optional<core::Value> {
            auto source = v.objectAs<ExportItemSource>();
            if (!source) return std::nullopt;
            core::Value item = source->itemForActivityType(type);
            if (item.isNull()) return std::nullopt;
            return item;
        });
        activity->prepareWithActivityItems(items);
        activity->performActivity();
    };
    return action;
}

std::optional<services::MenuAction> actionWithActivity_items(const std::shared_ptr<services::Activity>& activity,
                                                             const core::Array& itemSources) {
    return actionWithActivity_items_handler(activity, itemSources, nullptr);
}
