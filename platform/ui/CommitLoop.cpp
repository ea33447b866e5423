/*
 * Runs the commit step and keeps the lists of windows, animating layers and deferred calls.
 * Requests set needsCommit_ and wake the main loop; the hook from ensureInstalled then calls
 * commit, which lays out the windows, ends finished animations, presents, and queues the deferred
 * calls, in that order. Windows and layers are held weakly, so being listed here does not keep
 * them alive.
 */
#include "platform/ui/CommitLoop.h"

#include <algorithm>

#include "platform/core/RunLoop.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace ui {

CommitLoop& CommitLoop::shared() {
    // Never destroyed: run-loop hooks and late destructors may still reach it at exit.
    static CommitLoop* loop = new CommitLoop();
    return *loop;
}

void CommitLoop::ensureInstalled() {
    if (installed_) return;
    installed_ = true;
    core::RunLoop::main().addCommitHook([this] {
        ++turn_;
        commit();
    });
}

void CommitLoop::defer(std::function<void()> fn) {
    deferred_.push_back(std::move(fn));
    setNeedsCommit();
}

void CommitLoop::addAnimatingLayer(const std::shared_ptr<Layer>& layer, double endTime) {
    bool known = std::any_of(animating_.begin(), animating_.end(), [&](const std::weak_ptr<Layer>& w) {
        return w.lock() == layer;
    });
    if (!known) animating_.push_back(layer);
    // A timer at the end, so that a manual clock stops exactly there.
    auto& loop = core::RunLoop::main();
    // An end time already past gives a delay of 0. The callback is empty because the timer only
    // has to make the loop turn.
    double delay = endTime - loop.now();
    loop.scheduleTimer(delay > 0 ? delay : 0, false, [](core::Timer&) {});
    updateDisplayTick();
    setNeedsCommit();
}

void CommitLoop::addWindow(const std::shared_ptr<Window>& w) {
    // Removing first keeps a window listed once; the same pass drops windows that have died.
    removeWindow(w.get());
    windows_.push_back(w);
    setNeedsCommit();
}

void CommitLoop::removeWindow(const Window* w) {
    std::erase_if(windows_, [w](const std::weak_ptr<Window>& x) {
        auto s = x.lock();
        return !s || s.get() == w;
    });
}

std::vector<std::shared_ptr<Window>> CommitLoop::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    return out;
}

void CommitLoop::setNeedsCommit() {
    if (needsCommit_) return;
    needsCommit_ = true;
    core::RunLoop::main().wakeUp();
}

void CommitLoop::updateDisplayTick() {
    if (!animating_.empty() && !displayTick_) {
        // The display link: keeps the loop turning (and the screen updating) while animations run.
        auto timer = core::RunLoop::main().scheduleTimer(1.0 / 60.0, true, [](core::Timer&) {});
        // The deleter invalidates the timer, so resetting displayTick_ is what stops the tick.
        displayTick_ = std::shared_ptr<void>(new core::TimerRef(timer), [](void* p) {
            auto* t = static_cast<core::TimerRef*>(p);
            (*t)->invalidate();
            delete t;
        });
    } else if (animating_.empty() && displayTick_) {
        displayTick_.reset();
    }
}

void CommitLoop::commit() {
    if (committing_) return;
    bool work = needsCommit_ || !animating_.empty() || !deferred_.empty();
    if (!work) return;
    committing_ = true;
    // Cleared before layout, so a request made during this commit stays set for the next one.
    needsCommit_ = false;
    for (const auto& w : windows()) w->layoutAndDisplayIfNeeded();

    double now = core::RunLoop::main().now();
    auto layers = animating_;
    // Emptied before the loop, so a layer registered from inside finishAnimations lands in the new
    // list and leaves the one being walked alone.
    animating_.clear();
    for (const auto& weak : layers) {
        auto l = weak.lock();
        if (!l) continue;
        if (l->finishAnimations(now)) animating_.push_back(l);
    }
    // Layers that gained animations during the pass above are kept too.
    updateDisplayTick();

    if (presenter_) presenter_();

    // Taken after layout and presenting, so calls those steps defer are queued at this commit too.
    auto deferred = std::move(deferred_);
    deferred_.clear();
    for (auto& fn : deferred) core::RunLoop::main().enqueue(std::move(fn));
    committing_ = false;
}

}  // namespace ui
