#pragma once
// Items dragged onto a window from outside (files from the desktop), and the interaction a view
// installs to take them.
//
// One drop is one session: the files that arrive together. The backend hands it to
// dropFilesOnWindow, which offers it to the window's drop interactions (each one's view must be
// in that window and shown): the delegate is asked whether it can handle the session, then what
// it proposes (DropOperationCopy or DropOperationMove to take it), then performs the drop. A
// drop no interaction takes, when it is one file that is not a picture (a drawing, a PSD file),
// is handed to the application as a file URL, as a file opened from the desktop is; any other
// refused drop does nothing. Main thread only.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"

namespace ui {

class Application;
class View;
class Window;

enum DropOperation : int { DropOperationCancel = 0, DropOperationForbidden = 1, DropOperationCopy = 2, DropOperationMove = 3 };

struct DropSession {
    size_t itemCount = 0;
    // Every item can be loaded as a picture.
    bool hasImages = false;
    // Loads the dropped pictures (those that decode); the completion runs on the main thread.
    std::function<void(std::function<void(std::vector<gfx::ImageRef>)>)> loadImages;
    // The dropped files, in the order they came.
    std::vector<std::filesystem::path> files;

    // A session of dropped files: pictures are the PNG, JPEG and GIF files (by their names);
    // loading reads each with the safe file reader, on the main queue's next turn.
    static DropSession withFiles(std::vector<std::filesystem::path> files);
};

class DropInteractionDelegate {
public:
    virtual ~DropInteractionDelegate() = default;
    virtual bool dropInteraction_canHandleSession(const DropSession& session) const = 0;
    virtual int dropInteraction_sessionDidUpdate(const DropSession&) const { return DropOperationCopy; }
    virtual void dropInteraction_performDrop(const DropSession& session) = 0;
};

class DropInteraction : public core::Object {
    OSTREL_CLASS(DropInteraction, core::Object)
public:
    // The delegate is held weakly.
    static std::shared_ptr<DropInteraction> withDelegate(const std::shared_ptr<DropInteractionDelegate>& delegate);
    std::shared_ptr<DropInteractionDelegate> delegate() const { return delegate_.lock(); }
    // Installs it on the view (held weakly); the interaction lives as long as its owner keeps it.
    void addToView(const std::shared_ptr<View>& view);
    std::shared_ptr<View> view() const { return view_.lock(); }

    // Offers the session to this interaction: whether it was taken.
    bool offer(const DropSession& session);

private:
    std::weak_ptr<DropInteractionDelegate> delegate_;
    std::weak_ptr<View> view_;
};

// Offers the session to the window's interactions, in the order they were installed; whether
// one took it.
bool deliverDrop(Window& window, const DropSession& session);
// What the backend calls for the files of one drop on a window (see above).
void dropFilesOnWindow(Application& app, Window* window, std::vector<std::filesystem::path> files);

}  // namespace ui
