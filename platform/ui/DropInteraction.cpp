/*
 * Turns the files of one drop into a DropSession and finds a taker for it. Interactions register
 * in a process-wide list of weak pointers when added to a view; deliverDrop walks that list in
 * order and stops at the first interaction that is shown in the window and whose delegate accepts.
 * If none does, a lone file that is not a picture goes to the application as a URL.
 */
#include "platform/ui/DropInteraction.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

std::vector<std::weak_ptr<DropInteraction>>& installed() {
    static std::vector<std::weak_ptr<DropInteraction>> list;
    return list;
}

// Judged by the extension in lower case, so "A.PNG" counts; the content is not read until loading.
// The unsigned char parameter matters, since tolower is undefined for negative char values.
bool isPictureName(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

// Shown, with every superview shown, up to the window.
bool isShownIn(const std::shared_ptr<View>& view, const Window& window) {
    if (!view || view->window().get() != &window) return false;
    for (const View* v = view.get(); v; v = v->superview().get())
        if (v->isHidden()) return false;
    return true;
}

}  // namespace

DropSession DropSession::withFiles(std::vector<std::filesystem::path> files) {
    DropSession s;
    s.itemCount = files.size();
    // all_of is true for an empty list, hence the separate test.
    s.hasImages = !files.empty() && std::all_of(files.begin(), files.end(), isPictureName);
    s.files = files;
    // The paths are captured by value because loading can happen after the session is gone. Files
    // that cannot be read or decoded are skipped, so three files with one broken give two images,
    // still in drop order.
    s.loadImages = [files](std::function<void(std::vector<gfx::ImageRef>)> completion) {
        core::mainQueue()->async([files, completion = std::move(completion)] {
            std::vector<gfx::ImageRef> images;
            for (const auto& file : files) {
                auto contents = core::readRegularFile(file);
                if (!contents) {
                    core::logWarning("A dropped file is not read: %s", contents.error.c_str());
                    continue;
                }
                auto image = gfx::Image::fromData(*contents.data);
                if (image) images.push_back(std::move(image));
                else core::logWarning("A dropped file is no picture: %s", file.c_str());
            }
            if (completion) completion(std::move(images));
        });
    };
    return s;
}

std::shared_ptr<DropInteraction> DropInteraction::withDelegate(const std::shared_ptr<DropInteractionDelegate>& delegate) {
    auto interaction = core::make<DropInteraction>();
    interaction->delegate_ = delegate;
    return interaction;
}

void DropInteraction::addToView(const std::shared_ptr<View>& view) {
    // Set before the duplicate check: adding an installed interaction again moves it to the new
    // view but keeps its place in the order.
    view_ = view;
    auto& list = installed();
    std::erase_if(list, [](const std::weak_ptr<DropInteraction>& w) { return w.expired(); });
    auto self = std::static_pointer_cast<DropInteraction>(shared_from_this());
    for (const auto& w : list)
        if (w.lock() == self) return;
    list.push_back(self);
}

bool DropInteraction::offer(const DropSession& session) {
    auto d = delegate();
    if (!d || !d->dropInteraction_canHandleSession(session)) return false;
    int operation = d->dropInteraction_sessionDidUpdate(session);
    // Cancel, Forbidden and unknown values leave the session to the next interaction.
    if (operation != DropOperationCopy && operation != DropOperationMove) return false;
    d->dropInteraction_performDrop(session);
    return true;
}

bool deliverDrop(Window& window, const DropSession& session) {
    // A copy: performing a drop may install or drop interactions.
    auto list = installed();
    for (const auto& w : list) {
        auto interaction = w.lock();
        if (interaction && isShownIn(interaction->view(), window) && interaction->offer(session)) return true;
    }
    return false;
}

void dropFilesOnWindow(Application& app, Window* window, std::vector<std::filesystem::path> files) {
    if (files.empty()) return;
    DropSession session = DropSession::withFiles(files);
    if (window && deliverDrop(*window, session)) return;
    // A single ".psd" is opened, while two of them, or one refused ".png", are only logged.
    if (files.size() == 1 && !session.hasImages) {
        app.openURL("file://" + files.front().string());
        return;
    }
    core::log("A drop of %zu items is refused", files.size());
}

}  // namespace ui
