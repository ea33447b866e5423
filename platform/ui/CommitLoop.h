#pragma once
// The UI's share of each run-loop turn: the commit step at the end of every turn lays out the
// windows, displays views that asked for it, ends animations whose time is over, and hands
// the tree to the backend to present. It also keeps the loop turning while animations run
// (a 60 Hz display tick, plus a timer at each animation's end so a manual clock stops there).
//
// Notices that must not run inside the call that caused them (animation stops, view
// animation completions) are deferred here: whatever is deferred during a turn is queued on
// the main queue at that turn's commit, so it runs during the next turn.
//
// Main thread only.

#include <functional>
#include <memory>
#include <vector>

namespace ui {

class Layer;
class Window;

class CommitLoop {
public:
    static CommitLoop& shared();

    // Installs the commit hook on the main run loop (done on first use of a view or layer).
    void ensureInstalled();

    // Runs fn during the next turn.
    void defer(std::function<void()> fn);

    void addAnimatingLayer(const std::shared_ptr<Layer>& layer, double endTime);
    void addWindow(const std::shared_ptr<Window>& w);
    void removeWindow(const Window* w);
    std::vector<std::shared_ptr<Window>> windows() const;

    // Something changed that needs a commit (wakes the loop on a real clock).
    void setNeedsCommit();
    bool needsCommit() const { return needsCommit_; }

    // The backend's present step, run at the end of each commit.
    void setPresenter(std::function<void()> present) { presenter_ = std::move(present); }

    // Runs one commit now (tests that do not turn the loop, and forced displays).
    void commit();
    // Whether any layer still animates.
    bool animating() const { return !animating_.empty(); }
    // Turns counted by the commit hook.
    uint64_t turn() const { return turn_; }

private:
    CommitLoop() = default;
    void updateDisplayTick();

    bool installed_ = false;
    bool needsCommit_ = true;
    bool committing_ = false;
    uint64_t turn_ = 0;
    std::vector<std::function<void()>> deferred_;
    std::vector<std::weak_ptr<Layer>> animating_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::function<void()> presenter_;
    std::shared_ptr<void> displayTick_;
};

}  // namespace ui
