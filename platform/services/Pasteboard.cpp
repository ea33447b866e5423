/*
 * Keeps one picture and one text for the process and exchanges them with the desktop by running
 * xclip. Copies go to the board first and then to the system clipboard, while refreshFromSystem
 * carries a picture the other way. Both directions leave the encoded bytes in lastSystemImage_,
 * which lets the board recognise its own picture when it reads it back. Setters end in changed(),
 * so observers find the new value and the raised count already in place.
 */
#include "platform/services/Pasteboard.h"

#include <cstdlib>

#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/Process.h"

namespace services {

namespace {
// A clipboard picture larger than this is not read (a cap on outside input).
constexpr size_t kClipboardImageCap = size_t(64) << 20;
constexpr double kClipboardTimeLimit = 3;

// Matches whole lines only. Looking for "image/png" in "x-image/png\nimage/png\n", the hit at 2
// fails because '-' precedes it, the search resumes at 11, and the hit at 12 succeeds.
bool hasTarget(const std::string& targets, const std::string& type) {
    size_t at = 0;
    while ((at = targets.find(type, at)) != std::string::npos) {
        const bool startOk = at == 0 || targets[at - 1] == '\n';
        const size_t end = at + type.size();
        const bool endOk = end == targets.size() || targets[end] == '\n' || targets[end] == '\r';
        if (startOk && endOk) return true;
        at = end;
    }
    return false;
}
}  // namespace

bool XClipboard::available() {
    const char* display = std::getenv("DISPLAY");
    return display && *display && programOnPath("xclip");
}

bool XClipboard::writeImagePNG(const std::vector<uint8_t>& png) {
    if (png.empty()) return false;
    // xclip keeps serving the selection from a child of its own once its input has ended.
    auto r = runProcess({"xclip", "-selection", "clipboard", "-t", "image/png", "-i"}, png, 0, kClipboardTimeLimit);
    return r.status == 0;
}

std::optional<std::vector<uint8_t>> XClipboard::readImage() {
    auto targets = runProcess({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}, {}, 1 << 16, kClipboardTimeLimit);
    if (targets.status != 0) return std::nullopt;
    const std::string list(targets.out.begin(), targets.out.end());
    // PNG is tried before JPEG. The first type on offer decides: if reading it fails, the other
    // one is not tried.
    for (const char* type : {"image/png", "image/jpeg"}) {
        if (!hasTarget(list, type)) continue;
        auto r = runProcess({"xclip", "-selection", "clipboard", "-t", type, "-o"}, {}, kClipboardImageCap, kClipboardTimeLimit);
        if (r.status == 0 && !r.truncated && !r.out.empty()) return r.out;
        if (r.truncated) core::logWarning("The picture on the clipboard is too large to paste");
        return std::nullopt;
    }
    return std::nullopt;
}

bool XClipboard::writeText(const std::string& text) {
    auto r = runProcess({"xclip", "-selection", "clipboard", "-i"},
                        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0,
                        kClipboardTimeLimit);
    return r.status == 0;
}

std::optional<std::string> XClipboard::readText() {
    auto r = runProcess({"xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-o"}, {}, 1 << 20, kClipboardTimeLimit);
    // Text beyond 1 MiB is refused whole rather than returned cut off.
    if (r.status != 0 || r.truncated) return std::nullopt;
    return std::string(r.out.begin(), r.out.end());
}

Pasteboard& Pasteboard::general() {
    static std::shared_ptr<Pasteboard> board = core::make<Pasteboard>();
    return *board;
}

void Pasteboard::changed() {
    ++changeCount_;
    core::NotificationCenter::defaultCenter().post(kPasteboardChangedNotification, self());
}

void Pasteboard::setImage(gfx::ImageRef image) {
    image_ = std::move(image);
    changed();
}

void Pasteboard::copyImage(gfx::ImageRef image) {
    image_ = std::move(image);
    if (system_ && image_) {
        auto png = image_->pngData();
        // The bytes are remembered only once the clipboard took them; after a failed write the
        // earlier ones stay as the reference.
        if (system_->writeImagePNG(png)) lastSystemImage_ = std::move(png);
        else core::logWarning("The picture could not be put on the system clipboard");
    }
    changed();
}

void Pasteboard::setString(std::optional<std::string> text) {
    string_ = std::move(text);
    // Clearing the text leaves the system clipboard as it was.
    if (system_ && string_) system_->writeText(*string_);
    changed();
}

bool Pasteboard::refreshFromSystem() {
    if (!system_) return false;
    auto bytes = system_->readImage();
    if (!bytes || *bytes == lastSystemImage_) return false;
    auto image = gfx::Image::fromData(*bytes);
    // Stored even when decoding failed, so the same unreadable bytes are not decoded again at the
    // next refresh. The move must come after fromData has used them.
    lastSystemImage_ = std::move(*bytes);
    if (!image) return false;
    image_ = std::move(image);
    changed();
    return true;
}

}  // namespace services
