/*
 * Checks the speed animator and the composite animator through their ops tables, with no brush or
 * GL behind them. A test sets time and pressure in the shared brush input, feeds points, and the
 * animator answers by calling the bound setter. That setter is a plain function pointer, so what
 * it receives goes into a global list, which has to be cleared before each use. The tests read
 * either the last entry of that list or the animator's current value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/brushes/animators.h"
#include "engine/brushes/brush_input.h"

namespace {

struct Written {
    std::string key;
    float value;
    float distance;
};
std::vector<Written> gWritten;
// Only the address matters: the animator has to hand it back unchanged to the setter.
int gTarget = 0;

void record(void* object, const char* key, float value, float distance) {
    EXPECT_EQ(object, &gTarget);
    // A std::string can't be built from a null pointer, so a null key is stored as an empty one.
    gWritten.push_back({key ? key : "", value, distance});
}

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        gWritten.clear();
        // The brush input is global, so stylus state and time from an earlier test would otherwise
        // reach this one.
        brushInputForTest() = BrushInput{};
        a = speedAnimatorCreate();
        a->ops->setTarget(a, &gTarget);
        a->ops->setSetter(a, record);
        a->ops->setKey(a, "brushWidth");
    }
    void TearDown() override { speedAnimatorFree(a); }

    // A stroke along x at a constant speed (points per second), one point every 16 ms.
    float strokeAtSpeed(float speed, int points) {
        // The first point is laid at time 1000 without a step; each later one moves time and x
        // together. At 550 points per second a step is 8.8 points in 16 ms.
        brushInputForTest().timestamp = 1000;
        a->ops->begin(a);
        float x = 0;
        for (int i = 0; i < points; ++i) {
            if (i > 0) {
                brushInputForTest().timestamp += 16;
                x += speed * 0.016f;
            }
            a->ops->addPoint(a, x, 0);
        }
        // The segment has no length, so it only makes the animator write its present value. The
        // animator must be bound, or back() would read an empty list.
        a->ops->apply(a, 1, x, 0, x, 0);
        return gWritten.back().value;
    }

    AnimatorObject* a = nullptr;
};

TEST_F(AnimatorTest, SpeedMapsIntoTheValueRangeInverted) {
    // Faster gives fromValue and slower gives toValue. 550 lies halfway between 100 and 1000, so
    // it gives 0.5 + 0.5 * 0.5 = 0.75; speeds outside the range stop at its ends.
    speedAnimatorSetFromSpeed(a, 100);
    speedAnimatorSetToSpeed(a, 1000);
    a->ops->setFromValue(a, 1);
    a->ops->setToValue(a, 0.5f);
    speedAnimatorSetDamping(a, 0);
    const struct {
        float speed;
        float value;
    } cases[] = {{2000, 1}, {1000, 1}, {550, 0.75f}, {100, 0.5f}, {20, 0.5f}};
    for (const auto& c : cases) EXPECT_NEAR(strokeAtSpeed(c.speed, 4), c.value, 1e-3) << "speed " << c.speed;
}

TEST_F(AnimatorTest, DampingApproachesWithoutPassingTheTarget) {
    speedAnimatorSetFromSpeed(a, 0);
    speedAnimatorSetToSpeed(a, 1);  // any motion is at or above toSpeed: target fromValue
    a->ops->setFromValue(a, 1);
    a->ops->setToValue(a, 0);
    // Damping is the change allowed per second: 16 ms at 10 per second moves the value from 0 to
    // 0.16. The next step is a full second, so it could move by 10 while only 0.84 is left.
    speedAnimatorSetDamping(a, 10);
    speedAnimatorSetStartDistance(a, 1000);  // the second point starts the value at 0
    speedAnimatorSetStartValue(a, 0);
    auto* s = speedAnimatorCast(a);
    brushInputForTest().timestamp = 0;
    a->ops->begin(a);
    a->ops->addPoint(a, 0, 0);
    brushInputForTest().timestamp = 16;
    a->ops->addPoint(a, 10, 0);
    EXPECT_NEAR(s->speed.current, 0.16f, 1e-5);
    // A step larger than the distance to the target lands on it.
    brushInputForTest().timestamp = 1016;
    a->ops->addPoint(a, 20, 0);
    EXPECT_FLOAT_EQ(s->speed.current, 1.0f);
}

TEST_F(AnimatorTest, StartDistanceEasesInAlongAQuarterCircle) {
    speedAnimatorSetFromSpeed(a, 0);
    speedAnimatorSetToSpeed(a, 1);
    a->ops->setFromValue(a, 1);
    a->ops->setToValue(a, 1);
    speedAnimatorSetDamping(a, 0);
    speedAnimatorSetStartDistance(a, 50);
    speedAnimatorSetStartValue(a, 0);
    brushInputForTest().timestamp = 0;
    a->ops->begin(a);
    a->ops->addPoint(a, 0, 0);
    brushInputForTest().timestamp = 16;
    a->ops->addPoint(a, 1, 0);  // applies at distance 0
    ASSERT_FALSE(gWritten.empty());
    EXPECT_FLOAT_EQ(gWritten.back().value, 0.0f);
    brushInputForTest().timestamp = 32;
    a->ops->addPoint(a, 2, 0);
    const float steps[] = {10, 15, 25};  // distances 10, 25, 50
    float distance = 0;
    for (float d : steps) {
        a->ops->apply(a, 1, distance, 0, distance + d, 0);
        distance += d;
        // At distance 10, r is 0.8 and the expected value is sqrt(1 - 0.64) = 0.6; at 50, r is 0
        // and the full value is reached.
        const float r = 1 - std::min(distance, 50.0f) / 50;
        EXPECT_NEAR(gWritten.back().value, std::sqrt(1 - r * r), 1e-5) << distance;
        EXPECT_FLOAT_EQ(gWritten.back().distance, distance);
    }
}

TEST_F(AnimatorTest, TapWritesTheMeanOfTheRange) {
    a->ops->setFromValue(a, 0.2f);
    a->ops->setToValue(a, 1.4f);
    a->ops->tap(a);
    ASSERT_EQ(gWritten.size(), 1u);
    EXPECT_EQ(gWritten[0].key, "brushWidth");
    // (0.2 + 1.4) / 2 = 0.8, with no points fed beforehand.
    EXPECT_FLOAT_EQ(gWritten[0].value, 0.8f);
    EXPECT_EQ(gWritten[0].distance, 0.0f);
}

TEST_F(AnimatorTest, UnboundAnimatorWritesNothing) {
    // Has no target, setter or key, and goes through every call of a stroke and a tap. The
    // fixture's own animator stays idle, so an entry in the list could only come from this one.
    AnimatorObject* lone = speedAnimatorCreate();
    lone->ops->begin(lone);
    lone->ops->addPoint(lone, 0, 0);
    brushInputForTest().timestamp = 16;
    lone->ops->addPoint(lone, 5, 0);
    lone->ops->apply(lone, 1, 0, 0, 5, 0);
    lone->ops->tap(lone);
    speedAnimatorFree(lone);
    EXPECT_TRUE(gWritten.empty());
}

TEST_F(AnimatorTest, StylusMixesSpeedAndPressureByRatio) {
    speedAnimatorSetFromSpeed(a, 0);
    speedAnimatorSetToSpeed(a, 1);
    a->ops->setFromValue(a, 1);  // speed mapping -> 1
    a->ops->setToValue(a, 1);
    speedAnimatorSetFromPressureValue(a, 0);
    speedAnimatorSetToPressureValue(a, 1);
    speedAnimatorSetDamping(a, 0);
    speedAnimatorSetPressureDamping(a, 0);
    const struct {
        // The ratio is the share of pressure: 0.5 gives (1 + 0.4) / 2 = 0.7, 1 gives pressure
        // alone and 0 gives speed alone.
        float ratio;
        float expected;
    } cases[] = {{0.5f, (1 + 0.4f) / 2}, {1, 0.4f}, {0, 1}};
    for (const auto& c : cases) {
        speedAnimatorSetPressureRatio(a, c.ratio);
        brushInputForTest().stylusActive = 1;
        brushInputForTest().pressure = 0.4f;
        EXPECT_NEAR(strokeAtSpeed(500, 3), c.expected, 1e-5) << c.ratio;
    }
}

TEST_F(AnimatorTest, EqualTimestampsKeepTheValue) {
    speedAnimatorSetFromSpeed(a, 0);
    speedAnimatorSetToSpeed(a, 100);
    a->ops->setFromValue(a, 0);
    a->ops->setToValue(a, 1);
    speedAnimatorSetDamping(a, 0);
    strokeAtSpeed(50, 3);
    const float before = speedAnimatorCast(a)->speed.current;
    // No time has passed, so a speed worked out as distance over time would divide by zero. The
    // value has to stay finite and unchanged.
    a->ops->addPoint(a, 500, 0);  // same timestamp as the last point
    EXPECT_TRUE(std::isfinite(speedAnimatorCast(a)->speed.current));
    EXPECT_FLOAT_EQ(speedAnimatorCast(a)->speed.current, before);
}

TEST(CompositeAnimatorTest, ForwardsToEveryChildInOrder) {
    // This test has no fixture to empty the list for it.
    gWritten.clear();
    AnimatorObject* c = compositeAnimatorCreate();
    // The composite has no binding of its own; each child is bound separately below.
    EXPECT_EQ(c->ops->setTarget, nullptr);
    const char* keys[] = {"brushWidth", "color.a"};
    for (const char* key : keys) {
        AnimatorObject* child = compositeAnimatorAppend(c, speedAnimatorCreate, speedAnimatorFree);
        ASSERT_NE(child, nullptr);
        child->ops->setTarget(child, &gTarget);
        child->ops->setSetter(child, record);
        child->ops->setKey(child, key);
    }
    EXPECT_EQ(compositeAnimatorChildren(c)->size(), 2u);
    c->ops->tap(c);
    ASSERT_EQ(gWritten.size(), 2u);
    EXPECT_EQ(gWritten[0].key, "brushWidth");
    EXPECT_EQ(gWritten[1].key, "color.a");
    compositeAnimatorFree(c);
}

}  // namespace
