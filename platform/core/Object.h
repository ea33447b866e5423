#pragma once
// The root of every object that can be a target, listener, observer or delegate.
//
// Each class has a table of methods by selector name ("onPresetLoaded:", "doneAction:"),
// registered once per class and inherited by subclasses. respondsToSelector, perform,
// target-action, delayed performs, notification observers, key-value setting and the
// engine's host callbacks all go through that one table. A method takes one Value
// (null when the selector has no argument) and returns one Value.
//
//   class Fader : public core::Object {
//       OSTREL_CLASS(Fader, core::Object)
//   public:
//       static void registerMethods(core::Methods<Fader>& m) {
//           m.add("fadeOut:", &Fader::fadeOut);
//       }
//       void fadeOut(const core::Value& seconds);
//   };

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/Value.h"

namespace core {

class Object;
using WeakObjectRef = std::weak_ptr<Object>;
using Method = std::function<Value(Object& self, const Value& arg)>;

struct ClassInfo {
    std::string name;
    const ClassInfo* super = nullptr;
    std::unordered_map<std::string, Method> methods;

    const Method* find(std::string_view selector) const;
    bool isSubclassOf(const ClassInfo& other) const;
};

template <class T>
class Methods {
public:
    explicit Methods(ClassInfo& info) : info_(info) {}
    void add(std::string selector, Value (T::*fn)(const Value&)) {
        info_.methods[std::move(selector)] = [fn](Object& o, const Value& a) { return (static_cast<T&>(o).*fn)(a); };
    }
    void add(std::string selector, void (T::*fn)(const Value&)) {
        info_.methods[std::move(selector)] = [fn](Object& o, const Value& a) { (static_cast<T&>(o).*fn)(a); return Value(); };
    }
    void add(std::string selector, void (T::*fn)()) {
        info_.methods[std::move(selector)] = [fn](Object& o, const Value&) { (static_cast<T&>(o).*fn)(); return Value(); };
    }
    void add(std::string selector, Value (T::*fn)()) {
        info_.methods[std::move(selector)] = [fn](Object& o, const Value&) { return (static_cast<T&>(o).*fn)(); };
    }
    void add(std::string selector, std::function<Value(T&, const Value&)> fn) {
        info_.methods[std::move(selector)] = [fn = std::move(fn)](Object& o, const Value& a) { return fn(static_cast<T&>(o), a); };
    }

private:
    ClassInfo& info_;
};

class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    static const ClassInfo& staticClassInfo();
    virtual const ClassInfo& classInfo() const { return staticClassInfo(); }
    static void registerMethods(Methods<Object>&) {}

    const std::string& className() const { return classInfo().name; }
    bool isKindOf(const ClassInfo& cls) const { return classInfo().isSubclassOf(cls); }

    // Instance methods stand before the class table (blocks used as targets, test doubles).
    void setInstanceMethod(const std::string& selector, std::function<Value(const Value&)> fn);
    void removeInstanceMethod(const std::string& selector);

    bool respondsToSelector(std::string_view selector) const;
    // Calls the method; logs and returns null when there is none.
    Value perform(std::string_view selector, const Value& arg = Value());
    // Calls the method when there is one.
    std::optional<Value> tryPerform(std::string_view selector, const Value& arg = Value());

    // Key-value setting through the selector table: "setFoo:" and "foo".
    // Returns false (and logs) when the class has no such key.
    virtual bool setValueForKey(const std::string& key, const Value& value);
    virtual Value valueForKey(const std::string& key);

    // Associated values: state that a category adds to an object.
    void setAssociatedValue(const std::string& key, Value value);
    Value associatedValue(const std::string& key) const;

    ObjectRef self() { return shared_from_this(); }
    WeakObjectRef weakSelf() { return weak_from_this(); }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::function<Value(const Value&)>> instanceMethods_;
    std::unordered_map<std::string, Value> associated_;
};

std::string setterSelector(const std::string& key);  // "opacity" -> "setOpacity:"

// A hook run right after construction by make<T>, when the class has one.
template <class T>
concept HasPostInit = requires(T& t) { t.postInit(); };

template <class T, class... A>
std::shared_ptr<T> make(A&&... args) {
    auto obj = std::make_shared<T>(std::forward<A>(args)...);
    if constexpr (HasPostInit<T>) obj->postInit();
    return obj;
}

template <class T>
std::shared_ptr<T> as(const ObjectRef& o) { return std::dynamic_pointer_cast<T>(o); }

}  // namespace core

// Declares a class's place in the selector tables. Put it first in the class body.
// The class may define `static void registerMethods(core::Methods<Name>&)`; without one it
// inherits its superclass's methods only.
#define OSTREL_CLASS(Name, Super) OSTREL_CLASS_NAMED(Name, Super, #Name)

// The same under a class name of its own (Text), for a class that must answer a name that is
// not its C++ name.
#define OSTREL_CLASS_NAMED(Name, Super, Text)                                           \
public:                                                                                 \
    using SuperClass = Super;                                                           \
    static const ::core::ClassInfo& staticClassInfo() {                                 \
        static const ::core::ClassInfo info = [] {                                      \
            ::core::ClassInfo i;                                                        \
            i.name = Text;                                                              \
            i.super = &Super::staticClassInfo();                                        \
            ::core::Methods<Name> m(i);                                                 \
            ::core::detail::callRegister<Name>(m);                                      \
            return i;                                                                   \
        }();                                                                            \
        return info;                                                                    \
    }                                                                                   \
    const ::core::ClassInfo& classInfo() const override { return staticClassInfo(); }   \
                                                                                        \
private:

namespace core::detail {
// Calls T::registerMethods only when T declares its own (not an inherited one).
template <class T>
concept OwnRegister = requires(Methods<T>& m) { T::registerMethods(m); };
template <class T>
void callRegister(Methods<T>& m) {
    if constexpr (OwnRegister<T>) T::registerMethods(m);
}
}  // namespace core::detail
