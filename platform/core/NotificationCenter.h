#pragma once
// Named notifications, posted synchronously to observers in registration order.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Object.h"

namespace core {

class Notification : public Object {
    OSTREL_CLASS(Notification, Object)
public:
    Notification(std::string name, ObjectRef object, Value userInfo)
        : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}
    const std::string& name() const { return name_; }
    const ObjectRef& object() const { return object_; }
    const Value& userInfo() const { return userInfo_; }

private:
    std::string name_;
    ObjectRef object_;
    Value userInfo_;
};
using NotificationRef = std::shared_ptr<Notification>;

// Returned by block observers. The centre keeps it (and the block) until removeObserver(token).
class ObserverToken : public Object {
    OSTREL_CLASS(ObserverToken, Object)
};
using ObserverTokenRef = std::shared_ptr<ObserverToken>;

class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();
    NotificationCenter() = default;

    // An empty name observes every name; a non-null object observes only that sender.
    // The observer and the sender filter are held weakly: an observer that dies is dropped.
    // The selector's method receives the Notification as an object Value.
    void addObserver(const ObjectRef& observer, const std::string& selector, const std::string& name,
                     const ObjectRef& object = nullptr);
    ObserverTokenRef addObserverForName(const std::string& name, const ObjectRef& object,
                                        std::function<void(const Notification&)> block);

    void post(const std::string& name, const ObjectRef& object = nullptr, const Value& userInfo = Value());

    void removeObserver(const Object* observer);  // from everything (a token too)
    void removeObserver(const Object* observer, const std::string& name, const Object* object = nullptr);
    size_t observerCount() const;

private:
    struct Entry {
        uint64_t id;
        std::weak_ptr<Object> observer;
        const Object* observerKey;
        std::string selector;
        std::function<void(const Notification&)> block;
        std::string name;
        std::weak_ptr<Object> object;
        const Object* objectKey;
        ObjectRef strong;  // block observers: the centre keeps the token until it is removed
        bool removed = false;
    };
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Entry>> entries_;
    uint64_t nextId_ = 1;
};

}  // namespace core
