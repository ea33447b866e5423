/*
 * Keeps a list of registrations and delivers each posted notification to the matching ones on the
 * posting thread. The list is guarded by a mutex, but observers are called without it, so they may
 * add, remove or post in turn. Entries are shared pointers, which lets a post in progress go on
 * using one that has just been erased, and their removed flag tells it to skip that one.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace core {

NotificationCenter& NotificationCenter::defaultCenter() {
    static auto* c = new NotificationCenter();  // outlives static destruction
    return *c;
}

void NotificationCenter::addObserver(const ObjectRef& observer, const std::string& selector, const std::string& name,
                                     const ObjectRef& object) {
    if (!observer) return;
    auto e = std::make_shared<Entry>();
    e->observer = observer;
    e->observerKey = observer.get();
    e->selector = selector;
    e->name = name;
    e->object = object;
    // The raw pointer is kept beside the weak one to tell "no sender filter" (null) from "the
    // sender has died" (expired), and to compare addresses without locking the weak pointer.
    // Adding the same observer twice makes two entries, hence two calls.
    e->objectKey = object.get();
    std::lock_guard lock(mutex_);
    e->id = nextId_++;
    entries_.push_back(std::move(e));
}

ObserverTokenRef NotificationCenter::addObserverForName(const std::string& name, const ObjectRef& object,
                                                        std::function<void(const Notification&)> block) {
    auto token = make<ObserverToken>();
    auto e = std::make_shared<Entry>();
    e->observer = token;
    e->observerKey = token.get();
    // The observer reference is weak, so without this strong one the token would expire, and the
    // block with it, as soon as the caller let go of it.
    e->strong = token;
    e->block = std::move(block);
    e->name = name;
    e->object = object;
    e->objectKey = object.get();
    std::lock_guard lock(mutex_);
    e->id = nextId_++;
    entries_.push_back(std::move(e));
    return token;
}

void NotificationCenter::post(const std::string& name, const ObjectRef& object, const Value& userInfo) {
    // A snapshot: an observer added during this post does not receive it.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        std::lock_guard lock(mutex_);
        // Drop observers (and sender filters) that no longer exist.
        std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) {
            return e->observer.expired() || (e->objectKey && e->object.expired());
        });
        for (const auto& e : entries_) {
            if (!e->name.empty() && e->name != name) continue;
            if (e->objectKey && e->objectKey != object.get()) continue;
            matching.push_back(e);
        }
    }
    if (matching.empty()) return;
    auto note = make<Notification>(name, object, userInfo);
    for (const auto& e : matching) {
        ObjectRef observer;
        {
            std::lock_guard lock(mutex_);
            if (e->removed) continue;  // removed by an earlier observer of this post
            // The strong reference keeps the observer alive through its call, even if the last
            // other owner lets go meanwhile. The lock covers only this check, so on another thread
            // a call may still be running when removeObserver returns.
            observer = e->observer.lock();
        }
        if (!observer) continue;
        if (e->block)
            e->block(*note);
        else
            observer->perform(e->selector, Value(note));
    }
}

void NotificationCenter::removeObserver(const Object* observer) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [observer](const std::shared_ptr<Entry>& e) {
        if (e->observerKey != observer) return false;
        e->removed = true;
        return true;
    });
}

void NotificationCenter::removeObserver(const Object* observer, const std::string& name, const Object* object) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->observerKey != observer) return false;
        // An empty name or null object matches any entry here. A given name is compared exactly:
        // passing "Saved" leaves an entry registered for every name in place.
        if (!name.empty() && e->name != name) return false;
        if (object && e->objectKey != object) return false;
        e->removed = true;
        return true;
    });
}

size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    // Counts registrations, not distinct observers, and leaves out dead ones that no post has
    // dropped yet.
    return size_t(std::count_if(entries_.begin(), entries_.end(), [](const std::shared_ptr<Entry>& e) {
        return !e->observer.expired();
    }));
}

}  // namespace core
