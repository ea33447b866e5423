#pragma once
// Delayed work that belongs to an owner: each request runs once on the main run loop's clock
// unless it is cancelled first, and every request still pending dies with the group (or with
// cancelAll). A named request replaces an earlier pending one of the same name.
//
// The tutorial's controller, each of its states and the scene player's films keep one, so that
// nothing they scheduled fires after they are gone. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/core/RunLoop.h"

class OwnedTimers {
public:
    OwnedTimers() : impl_(std::make_shared<Impl>()) {}
    ~OwnedTimers() { cancelAll(); }
    OwnedTimers(const OwnedTimers&) = delete;
    OwnedTimers& operator=(const OwnedTimers&) = delete;

    // Runs fn after delay seconds (at once on the next turn for 0 or less); an empty name is
    // never replaced by a later request.
    void after(double delay, const std::string& name, std::function<void()> fn) {
        if (!name.empty()) cancel(name);
        const uint64_t id = ++impl_->next;
        std::weak_ptr<Impl> weak = impl_;
        auto timer = core::RunLoop::main().scheduleTimer(delay > 0 ? delay : 0, false,
                                                         [weak, id, fn = std::move(fn)](core::Timer&) {
            auto impl = weak.lock();
            if (!impl) return;
            auto it = impl->pending.find(id);
            if (it == impl->pending.end()) return;
            impl->pending.erase(it);
            auto run = fn;  // the owner may die while it runs
            run();
        });
        impl_->pending[id] = {name, timer};
    }
    void cancel(const std::string& name) {
        for (auto it = impl_->pending.begin(); it != impl_->pending.end();) {
            if (it->second.name == name) {
                it->second.timer->invalidate();
                it = impl_->pending.erase(it);
            } else {
                ++it;
            }
        }
    }
    void cancelAll() {
        for (auto& [id, p] : impl_->pending) p.timer->invalidate();
        impl_->pending.clear();
    }
    bool isPending(const std::string& name) const {
        for (auto& [id, p] : impl_->pending)
            if (p.name == name) return true;
        return false;
    }
    size_t pendingCount() const { return impl_->pending.size(); }

private:
    struct Pending {
        std::string name;
        core::TimerRef timer;
    };
    struct Impl {
        uint64_t next = 0;
        std::map<uint64_t, Pending> pending;
    };
    std::shared_ptr<Impl> impl_;
};
