// PT1 lag and Chaikin corner cutting against hand-computed tables.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/stroke_filter.h"

namespace {

// Drives the PT1, Chaikin and composite stroke filters through their ops table and compares the
// flat x, y lists they return with values worked out by hand, to within 1e-4. Time is a global
// that the tests move themselves, so the lag is the same on every run. A filter keeps its history
// from one feed to the next, and beginning a stroke clears it.
uint64_t gNow = 0;
uint64_t testClock() { return gNow; }

// Owns the filter and frees it with the function paired with its create call. A copy would free
// the same filter twice.
struct Filter {
    StrokeFilter* f;
    StrokeFilterFreeFunction free;
    ~Filter() { free(f); }
    void begin() { f->ops->beginFilter(f); }
    PointList feed(std::initializer_list<float> xy) {
        PointList in(xy), out;
        f->ops->filterPoints(f, &in, &out);
        EXPECT_TRUE(in.empty()) << "input points must be consumed";
        return out;
    }
    void end() {
        // The end hook is optional, so a null entry is skipped.
        if (f->ops->endFilter) f->ops->endFilter(f);
    }
};

void expectPoints(const PointList& got, std::initializer_list<float> want, const char* what) {
    // Stops this helper before the loop could index past a shorter result; the calling test
    // carries on.
    ASSERT_EQ(got.size(), want.size()) << what;
    size_t i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, 1e-4f) << what << " value " << i;
        ++i;
    }
}

TEST(PT1Filter, LagsByTheTimeConstantTable) {
    struct Case {
        const char* name;
        float timeConstant;
        uint64_t dtMs;
        float expectedSecondX;
    };
    // The old offset shrinks by exp(-dt / constant). With 0.03 s and 10 ms that is 0.7165, so a
    // jump from 0 to 10 lands on 2.835. The last two rows pin the pass-through limit from both
    // sides.
    const Case cases[] = {
        {"0.03 s, 10 ms", 0.03f, 10, float(10 * (1 - std::exp(-1.0 / 3.0)))},
        {"0.1 s, 50 ms", 0.1f, 50, float(10 * (1 - std::exp(-0.5)))},
        {"0 passes points", 0.0f, 10, 10.0f},
        {"0.001 passes points", 0.001f, 10, 10.0f},
        {"just above 0.001 lags", 0.002f, 1, float(10 * (1 - std::exp(-0.5)))},
    };
    for (const Case& c : cases) {
        Filter filter{pt1FilterCreate(), pt1FilterFree};
        pt1SetTimeConstant(filter.f, c.timeConstant);
        pt1SetClock(filter.f, testClock);
        gNow = 1000;
        filter.begin();
        expectPoints(filter.feed({0, 0}), {0, 0}, c.name);  // the first point passes unchanged
        gNow += c.dtMs;
        expectPoints(filter.feed({10, 0}), {c.expectedSecondX, 0}, c.name);
    }
}

TEST(PT1Filter, SplitsTheTimeStepOverABatchAndRestartsPerStroke) {
    Filter filter{pt1FilterCreate(), pt1FilterFree};
    pt1SetTimeConstant(filter.f, 0.03f);
    pt1SetClock(filter.f, testClock);
    gNow = 0;
    filter.begin();
    filter.feed({0, 0});
    gNow = 20;  // two points share 20 ms: 10 ms each
    const PointList out = filter.feed({10, 0, 10, 0});
    const float k = float(std::exp(-1.0 / 3.0));
    const float first = 10 * (1 - k);
    // The second point moves on from the first one's filtered place: 2.835, then 10 - 7.165 *
    // 0.7165 = 4.866, the same as one 20 ms step.
    expectPoints(out, {first, 0, 10 + (first - 10) * k, 0}, "batch");
    filter.end();
    filter.begin();
    expectPoints(filter.feed({50, 60}), {50, 60}, "a new stroke starts at its first point");
}

TEST(PT1Filter, DefaultTimeConstantAppliesToFiltersCreatedLater) {
    const float saved = pt1DefaultTimeConstant();
    pt1SetDefaultTimeConstant(0.25f);
    Filter made{pt1FilterCreate(), pt1FilterFree};
    pt1SetDefaultTimeConstant(0.5f);
    EXPECT_FLOAT_EQ(reinterpret_cast<PT1Filter*>(made.f)->timeConstant, 0.25f);
    Filter later{pt1FilterCreate(), pt1FilterFree};
    EXPECT_FLOAT_EQ(reinterpret_cast<PT1Filter*>(later.f)->timeConstant, 0.5f);
    // The default is shared by the whole process, so later tests need the old value back.
    pt1SetDefaultTimeConstant(saved);
}

// Each new point after the second settles the corner before it and adds two points on the newest
// segment. The corner weights are 3/16, 3/4 and 1/16, then mirrored, so A (4, 0), B (8, 0), C (8,
// 4) gives (7.25, 0.25), (7.75, 0.75), (8, 1.5), (8, 2.5).
TEST(ChaikinFilter, CutsCornersIncrementally) {
    Filter filter{chaikinFilterCreate(), chaikinFilterFree};
    filter.begin();
    expectPoints(filter.feed({0, 0}), {}, "one point");
    expectPoints(filter.feed({4, 0}), {1.5f, 0, 2.5f, 0}, "two points");
    expectPoints(filter.feed({8, 0}), {3.5f, 0, 4.5f, 0, 5.5f, 0, 6.5f, 0}, "three collinear points");
    // A corner: A (4, 0), B (8, 0), C (8, 4).
    expectPoints(filter.feed({8, 4}),
                 {0.1875f * 4 + 0.75f * 8 + 0.0625f * 8, 0.0625f * 4, 0.0625f * 4 + 0.75f * 8 + 0.1875f * 8,
                  0.1875f * 4, 8, 1.5f, 8, 2.5f},
                 "corner");
    filter.end();
    filter.begin();
    expectPoints(filter.feed({1, 1}), {}, "history starts empty for each stroke");
}

TEST(ChaikinFilter, SeveralPointsInOneBatchEqualOneAtATime) {
    Filter batch{chaikinFilterCreate(), chaikinFilterFree};
    Filter single{chaikinFilterCreate(), chaikinFilterFree};
    batch.begin();
    single.begin();
    const PointList all = batch.feed({0, 0, 3, 1, 5, 7, 2, 2});
    PointList one;
    for (auto p : {std::pair{0.f, 0.f}, {3.f, 1.f}, {5.f, 7.f}, {2.f, 2.f}}) {
        PointList o = single.feed({p.first, p.second});
        one.insert(one.end(), o.begin(), o.end());
    }
    ASSERT_EQ(all.size(), one.size());
    // The four inputs yield 0, 2, 4 and 4 points of two floats each, 20 values.
    EXPECT_EQ(all.size(), size_t(2 * (0 + 2 + 4 + 4)));
    for (size_t i = 0; i < all.size(); ++i) EXPECT_FLOAT_EQ(all[i], one[i]);
}

TEST(CompositeFilter, ChainsChildrenInOrder) {
    Filter composite{compositeFilterCreate(), compositeFilterFree};
    StrokeFilter* pt1 = compositeFilterAppend(composite.f, pt1FilterCreate, pt1FilterFree);
    ASSERT_NE(pt1, nullptr);
    pt1SetTimeConstant(pt1, 0);  // passes points through unchanged
    ASSERT_NE(compositeFilterAppend(composite.f, chaikinFilterCreate, chaikinFilterFree), nullptr);
    composite.begin();
    expectPoints(composite.feed({0, 0}), {}, "Chaikin holds the first point");
    expectPoints(composite.feed({4, 0}), {1.5f, 0, 2.5f, 0}, "PT1 then Chaikin");
    composite.end();
}

}  // namespace
