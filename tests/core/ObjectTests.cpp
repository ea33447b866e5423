/*
 * Checks calling methods by selector name on core objects: lookup through the class chain,
 * per-object overrides, key-value access and weak references. Three small classes in a line,
 * Animal, Dog and Puppy, register methods in their class tables, and perform() searches from the
 * object's own class upwards. Objects are built with core::make, which also runs postInit.
 */
#include <gtest/gtest.h>

#include "platform/core/Log.h"
#include "platform/core/Object.h"

namespace {

class Animal : public core::Object {
    OSTREL_CLASS(Animal, core::Object)
public:
    // Shows the accepted shapes: a member with no argument, a member taking a Value, and lambdas
    // that get the object first. "setLegs:" and "legs" together make `legs` a key that can be set
    // and read.
    static void registerMethods(core::Methods<Animal>& m) {
        m.add("speak", &Animal::speak);
        m.add("eat:", &Animal::eat);
        m.add("setLegs:", [](Animal& a, const core::Value& v) {
            a.legs = v.intValue();
            return core::Value();
        });
        m.add("legs", [](Animal& a, const core::Value&) { return core::Value(a.legs); });
    }
    core::Value speak() { return core::Value("..."); }
    core::Value eat(const core::Value& food) { return core::Value("ate " + food.stringValue()); }
    int legs = 4;
};

class Dog : public Animal {
    OSTREL_CLASS(Dog, Animal)
public:
    // Registers just the override, under the selector "speak" and not under the C++ name bark.
    // "eat:" is still found in Animal's table.
    static void registerMethods(core::Methods<Dog>& m) { m.add("speak", &Dog::bark); }
    core::Value bark() { return core::Value("woof"); }
};

class Puppy : public Dog {  // no methods of its own
    OSTREL_CLASS(Puppy, Dog)
public:
    bool initialised = false;
    void postInit() { initialised = true; }
};

TEST(Object, SelectorTableInheritsAndOverrides) {
    auto animal = core::make<Animal>();
    auto dog = core::make<Dog>();
    auto puppy = core::make<Puppy>();

    EXPECT_EQ(animal->perform("speak").stringValue(), "...");
    EXPECT_EQ(dog->perform("speak").stringValue(), "woof");
    EXPECT_EQ(puppy->perform("speak").stringValue(), "woof");
    EXPECT_EQ(puppy->perform("eat:", "bone").stringValue(), "ate bone");
    EXPECT_TRUE(puppy->respondsToSelector("eat:"));
    EXPECT_FALSE(puppy->respondsToSelector("eat"));  // the colon is part of the name
    // bark is a C++ name that was never registered as a selector, here or in Dog.
    EXPECT_FALSE(animal->respondsToSelector("bark"));

    EXPECT_EQ(puppy->className(), "Puppy");
    EXPECT_TRUE(puppy->isKindOf(Animal::staticClassInfo()));
    EXPECT_FALSE(animal->isKindOf(Dog::staticClassInfo()));
    EXPECT_TRUE(puppy->initialised);
}

TEST(Object, MissingSelectorIsLoggedAndReturnsNull) {
    core::LogCapture log;
    auto dog = core::make<Dog>();
    // perform() logs the miss and gives null, which a method could also return. tryPerform() gives
    // an empty optional, so a caller can tell the two apart.
    EXPECT_TRUE(dog->perform("fly:", 3).isNull());
    EXPECT_FALSE(dog->tryPerform("fly:").has_value());
    EXPECT_TRUE(log.contains("Dog does not respond to fly:"));
}

TEST(Object, InstanceMethodsStandBeforeTheClassTable) {
    auto dog = core::make<Dog>();
    int calls = 0;
    // The override belongs to this one object and hides the class entry without replacing it, so
    // removing it brings "woof" back. `calls` stays at 1 because the second perform no longer
    // reaches it.
    dog->setInstanceMethod("speak", [&](const core::Value&) {
        ++calls;
        return core::Value("hello");
    });
    EXPECT_EQ(dog->perform("speak").stringValue(), "hello");
    dog->removeInstanceMethod("speak");
    EXPECT_EQ(dog->perform("speak").stringValue(), "woof");
    EXPECT_EQ(calls, 1);
}

TEST(Object, KeyValueSettingGoesThroughSelectors) {
    core::LogCapture log;
    auto dog = core::make<Dog>();
    // The key "legs" becomes the selector "setLegs:": first letter raised, "set" in front, colon
    // behind. "wings" leads to "setWings:", which no class here registers, so setting it fails and
    // is logged.
    EXPECT_TRUE(dog->setValueForKey("legs", 3));
    EXPECT_EQ(dog->legs, 3);
    EXPECT_EQ(dog->valueForKey("legs").intValue(), 3);
    EXPECT_FALSE(dog->setValueForKey("wings", 2));
    EXPECT_TRUE(log.contains("no settable key wings"));
    EXPECT_EQ(core::setterSelector("opacity"), "setOpacity:");
}

TEST(Object, AssociatedValuesAndWeakSelf) {
    auto dog = core::make<Dog>();
    dog->setAssociatedValue("highlight", true);
    EXPECT_TRUE(dog->associatedValue("highlight").boolValue());
    // Storing null makes the key read as null again.
    dog->setAssociatedValue("highlight", core::Value());
    EXPECT_TRUE(dog->associatedValue("highlight").isNull());

    // The weak reference does not own the dog: releasing the one shared pointer ends it.
    core::WeakObjectRef weak = dog->weakSelf();
    EXPECT_FALSE(weak.expired());
    dog.reset();
    EXPECT_TRUE(weak.expired());
}

}  // namespace
