/*
 * Calls methods by name at run time. A selector is looked up first among the object's own instance
 * methods, then in its class and on up the superclasses. Key access is built on the same dispatch,
 * by turning a key into a getter or setter selector. Instance methods and associated values belong
 * to one object and share its mutex.
 */
#include "platform/core/Object.h"

#include <cctype>

#include "platform/core/Log.h"

namespace core {

// The nearest class wins, so a subclass entry overrides an inherited one. The pointer returned
// refers into that class's method map.
const Method* ClassInfo::find(std::string_view selector) const {
    std::string key(selector);
    for (const ClassInfo* c = this; c; c = c->super) {
        auto it = c->methods.find(key);
        if (it != c->methods.end()) return &it->second;
    }
    return nullptr;
}

// A class counts as a subclass of itself.
bool ClassInfo::isSubclassOf(const ClassInfo& other) const {
    for (const ClassInfo* c = this; c; c = c->super)
        if (c == &other) return true;
    return false;
}

const ClassInfo& Object::staticClassInfo() {
    static const ClassInfo info = [] {
        ClassInfo i;
        i.name = "Object";
        return i;
    }();
    return info;
}

void Object::setInstanceMethod(const std::string& selector, std::function<Value(const Value&)> fn) {
    std::lock_guard lock(mutex_);
    instanceMethods_[selector] = std::move(fn);
}

void Object::removeInstanceMethod(const std::string& selector) {
    std::lock_guard lock(mutex_);
    instanceMethods_.erase(selector);
}

bool Object::respondsToSelector(std::string_view selector) const {
    {
        std::lock_guard lock(mutex_);
        if (instanceMethods_.count(std::string(selector))) return true;
    }
    return classInfo().find(selector) != nullptr;
}

std::optional<Value> Object::tryPerform(std::string_view selector, const Value& arg) {
    // Copied under the lock and called outside it, so a method may replace or remove itself, or
    // use associated values, without deadlock.
    std::function<Value(const Value&)> instance;
    {
        std::lock_guard lock(mutex_);
        auto it = instanceMethods_.find(std::string(selector));
        if (it != instanceMethods_.end()) instance = it->second;
    }
    if (instance) return instance(arg);
    if (const Method* m = classInfo().find(selector)) return (*m)(*this, arg);
    // nullopt means that no method was found, which callers can tell from a method that returned a
    // null Value.
    return std::nullopt;
}

Value Object::perform(std::string_view selector, const Value& arg) {
    if (auto r = tryPerform(selector, arg)) return std::move(*r);
    // A string_view need not end in a zero, so its length is passed along with %.*s.
    logTagged("OBJECT", "%s does not respond to %.*s", className().c_str(), int(selector.size()), selector.data());
    return Value();
}

std::string setterSelector(const std::string& key) {
    std::string s = "set" + key + ":";
    // Index 3 is the key's first character, just after "set": "title" becomes "setTitle:". An
    // empty key gives "set:", where index 3 is the colon and is left alone.
    if (!key.empty()) s[3] = char(std::toupper(static_cast<unsigned char>(key[0])));
    return s;
}

bool Object::setValueForKey(const std::string& key, const Value& value) {
    // True means that a setter was found and run; what it returned is ignored.
    if (tryPerform(setterSelector(key), value)) return true;
    logTagged("OBJECT", "%s has no settable key %s", className().c_str(), key.c_str());
    return false;
}

Value Object::valueForKey(const std::string& key) {
    // The key itself is the getter's selector, so any method of that name will answer.
    if (auto r = tryPerform(key)) return std::move(*r);
    logTagged("OBJECT", "%s has no key %s", className().c_str(), key.c_str());
    return Value();
}

void Object::setAssociatedValue(const std::string& key, Value value) {
    std::lock_guard lock(mutex_);
    // Null is never stored: setting it erases the key, and associatedValue answers null for a
    // missing key, so the two look the same to a reader.
    if (value.isNull())
        associated_.erase(key);
    else
        associated_[key] = std::move(value);
}

Value Object::associatedValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = associated_.find(key);
    return it == associated_.end() ? Value() : it->second;
}

}  // namespace core
