/*
 * Carries one file choice from the screen to the opener and then takes the picker's surroundings
 * down. A pick shows the host's wait and starts the opener, whose done callback leads to
 * callDismissOperation; cancelling goes there directly. The host decides what dismissal means, and
 * a flag lets only the first request through.
 */
#include "documents/OstrelFilePickerViewController.h"

#include "documents/FileNaming.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"

namespace {
std::shared_ptr<OstrelFilePickerViewController>& presentedSlot() {
    static std::shared_ptr<OstrelFilePickerViewController> presented;
    return presented;
}
}  // namespace

std::vector<std::string> OstrelFilePickerViewController::allowedTypes() {
    return {"com.velbrook.ostrel", "com.adobe.photoshop-image", "com.velbrook.brisko", "public.image"};
}

std::vector<std::string> OstrelFilePickerViewController::allowedExtensions() {
    return {"oxl", "psd", "bkx", "png", "jpg", "jpeg", "gif"};
}

OstrelFilePickerViewController::OstrelFilePickerViewController(std::shared_ptr<OstrelFilePickerHost> host, Opener opener)
    : presentedOn_(std::move(host)), opener_(std::move(opener)), picker_(allowedExtensions()) {}

std::shared_ptr<OstrelFilePickerViewController> OstrelFilePickerViewController::showFilePickerOn(
    const std::shared_ptr<OstrelFilePickerHost>& host, Opener opener) {
    auto picker = core::make<OstrelFilePickerViewController>(host, std::move(opener));
    presentedSlot() = picker;
    return picker;
}

std::shared_ptr<OstrelFilePickerViewController> OstrelFilePickerViewController::presentedController() {
    return presentedSlot();
}

void OstrelFilePickerViewController::documentPicker_didPickDocumentsAtURLs(const std::vector<std::filesystem::path>& urls) {
    if (urls.empty()) return;
    const std::filesystem::path last = opener_.lastFileUrl ? opener_.lastFileUrl() : std::filesystem::path();
    core::log("%s", urls.front().c_str());
    core::log("%s", last.c_str());
    if (presentedOn_) presentedOn_->showWait();
    // Both paths are normalised first, so two spellings of the same file can match. The wait is
    // already up here, and the dismissal takes it down.
    if (!last.empty() && documents::normalisedPath(urls.front()) == documents::normalisedPath(last)) {
        callDismissOperation();  // the drawing that is already open
        return;
    }
    if (!opener_.loadItemAtURL) {
        callDismissOperation();
        return;
    }
    // The opener may keep its callbacks for long, so they hold the picker and host weakly and do
    // nothing once these are gone.
    std::weak_ptr<OstrelFilePickerViewController> weak =
        std::static_pointer_cast<OstrelFilePickerViewController>(self());
    std::weak_ptr<OstrelFilePickerHost> host = presentedOn_;
    opener_.loadItemAtURL(
        urls.front(),
        [weak] {
            if (auto self = weak.lock()) self->callDismissOperation();
        },
        [host](double fraction) {
            if (auto h = host.lock()) h->showProgress(fraction);
        });
}

void OstrelFilePickerViewController::documentPickerWasCancelled() { callDismissOperation(); }

void OstrelFilePickerViewController::callDismissOperation() {
    if (dismissOperationMade_) return;
    // Set at once, before the queued work runs, so a second call in between is dropped.
    dismissOperationMade_ = true;
    auto host = presentedOn_;
    // Runs after the current call has returned; the captured host stays alive until then even if
    // the picker is released.
    core::mainQueue()->async([host] {
        if (!host) return;
        if (host->isEditor()) {
            host->dismissPresentedPicker();
        } else {
            host->hideWait();
            host->cancel();
        }
    });
}
