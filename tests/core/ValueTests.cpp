/*
 * Pins down how a property-list value converts, copies, compares and is looked into, so that code
 * reading a foreign file can ask for a type or a path without checking first. Conversions and
 * lookups that cannot succeed give a fallback or null instead of failing.
 */
#include <gtest/gtest.h>

#include "platform/core/Object.h"
#include "platform/core/Value.h"

using core::Value;

TEST(Value, NumbersConvertTheWayForeignPropertyListsNeed) {
    struct Case {
        Value v;
        bool b;
        int64_t i;
        double r;
    };
    // Reals are cut toward zero, so -2.9 gives -2. Text is read as a number where it can be: "0.5"
    // is true and 0.5 but 0 as an integer, while "YES" is true and still 0.
    const Case cases[] = {
        {Value(true), true, 1, 1.0},          {Value(false), false, 0, 0.0},
        {Value(7), true, 7, 7.0},             {Value(0), false, 0, 0.0},
        {Value(2.9), true, 2, 2.9},           {Value(-2.9), true, -2, -2.9},
        {Value("12"), true, 12, 12.0},        {Value("0.5"), true, 0, 0.5},
        {Value("YES"), true, 0, 0.0},         {Value("NO"), false, 0, 0.0},
        {Value(int64_t(1) << 40), true, int64_t(1) << 40, double(int64_t(1) << 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.describe());
        EXPECT_EQ(c.v.boolValue(), c.b);
        EXPECT_EQ(c.v.integerValue(), c.i);
        EXPECT_DOUBLE_EQ(c.v.realValue(), c.r);
    }
    // Non-numbers give the fallback.
    EXPECT_EQ(Value("abc").integerValue(-1), -1);
    EXPECT_EQ(Value(core::Array{}).realValue(3.5), 3.5);
    EXPECT_TRUE(Value().boolValue(true));
}

TEST(Value, CopiesAreDeepAndEqualityIsStructural) {
    core::Dictionary inner{{"a", Value(1)}, {"list", Value(core::Array{Value(1.0), Value("x")})}};
    Value original{core::Dictionary{{"inner", Value(inner)}}};
    Value copy = original;
    // Two levels down on purpose: a copy that shared its inner dictionary would turn the
    // original's 1 into 2 as well.
    copy.mutableDictionary()["inner"].mutableDictionary()["a"] = Value(2);
    EXPECT_EQ(original["inner"]["a"].intValue(), 1);
    EXPECT_NE(original, copy);

    Value again = original.deepCopy();
    EXPECT_EQ(again, original);
    EXPECT_EQ(Value(1), Value(1.0));   // integer and real compare by number
    EXPECT_NE(Value(1), Value(true));  // but a bool is not a number here
    EXPECT_NE(Value("1"), Value(1));

    auto obj = core::make<core::Object>();
    // Objects are equal by identity, so two fresh ones differ.
    EXPECT_EQ(Value(obj), Value(obj));
    EXPECT_NE(Value(obj), Value(core::make<core::Object>()));
}

TEST(Value, MissingElementsAreNull) {
    Value d{core::Dictionary{{"k", Value(core::Array{Value(5)})}}};
    EXPECT_EQ(d["k"][0].intValue(), 5);
    EXPECT_TRUE(d["k"][1].isNull());
    EXPECT_TRUE(d["missing"]["deeper"].isNull());
    // A negative index is a missing element; it does not count from the end.
    EXPECT_TRUE(d["k"][-1].isNull());
    EXPECT_EQ(d.count(), 1u);
    EXPECT_TRUE(Value(5)["k"].isNull());
}
