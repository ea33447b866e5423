/*
 * Smooths the points of a stroke through interchangeable filters that share one table of function
 * pointers. A caller begins a filter, passes it batches of x, y floats and ends it; each batch is
 * consumed from the input list and the result is appended to the output list. The lag and the
 * corner cutter keep state between batches, so begin must run before a new stroke. The composite
 * runs its children one after another, each reading what the one before it wrote. The casts
 * between a filter and its base rely on the base being the first member.
 */
#include "engine/stroke_filter.h"

#include <atomic>
#include <cmath>

#include "engine/renderer_state.h"

namespace {

// Read once by each new PT1 filter; a later change does not reach filters that already exist.
std::atomic<float> gDefaultTimeConstant{0.03f};
std::atomic<int> gFiltersAlive{0};  // strokeFiltersAliveForTest

template <typename Filter>
StrokeFilter* newFilter(const StrokeFilterOps* ops) {
    auto* f = new Filter();
    f->base.ops = ops;
    ++gFiltersAlive;
    return &f->base;
}

template <typename Filter>
void deleteFilter(StrokeFilter* filter) {
    // Null is accepted and leaves the count alone. The delete goes through the concrete type so
    // that its vectors are destroyed too.
    if (!filter) return;
    --gFiltersAlive;
    delete reinterpret_cast<Filter*>(filter);
}

uint64_t pt1Now(const PT1Filter* f) { return f->clock ? f->clock() : inputLastTimestamp(); }

// Marks the next point as the first, so it passes unchanged and the lag starts there instead of at
// the end of the last stroke.
void pt1Begin(StrokeFilter* filter) {
    auto* f = reinterpret_cast<PT1Filter*>(filter);
    f->firstPoint = 1;
    f->lastCallTime = pt1Now(f);
}

void pt1Filter(StrokeFilter* filter, PointList* input, PointList* output) {
    auto* f = reinterpret_cast<PT1Filter*>(filter);
    const size_t n = input->size() / 2;
    const uint64_t now = pt1Now(f);
    // Points of one batch share the time since the last call evenly.
    const double dt = n ? double(int64_t(now - f->lastCallTime)) / 1000.0 / double(n) : 0.0;
    // Advances for an empty batch too, as when a Chaikin filter earlier in a chain has not yet
    // given a point.
    f->lastCallTime = now;
    for (size_t i = 0; i < n; ++i) {
        const float px = (*input)[2 * i], py = (*input)[2 * i + 1];
        if (f->firstPoint) {
            f->stateX = px;
            f->stateY = py;
            f->firstPoint = 0;
        } else {
            // k is the share of the old distance that remains. With a constant of 0.03 s and 60 ms
            // for two points, dt is 0.03 and k about 0.37, so a state at 0 moves to about 6.3 for
            // a point at 10. A constant of 1 ms or less turns the lag off and avoids dividing by
            // zero.
            const double k = f->timeConstant > 0.001f ? std::exp(-dt / f->timeConstant) : 0.0;
            f->stateX = float(px + (f->stateX - px) * k);
            f->stateY = float(py + (f->stateY - py) * k);
        }
        output->push_back(f->stateX);
        output->push_back(f->stateY);
    }
    input->clear();
}

// There is no endFilter, so callers have to test each pointer of the table before calling it.
constexpr StrokeFilterOps kPT1Ops{
    .beginFilter = pt1Begin,
    .filterPoints = pt1Filter,
};

void chaikinBegin(StrokeFilter* filter) {
    auto* f = reinterpret_cast<ChaikinFilter*>(filter);
    f->history.clear();
    f->active = true;
}

void chaikinFilter(StrokeFilter* filter, PointList* input, PointList* output) {
    auto* f = reinterpret_cast<ChaikinFilter*>(filter);
    auto emit = [output](float x, float y) {
        output->push_back(x);
        output->push_back(y);
    };
    for (size_t i = 0; i + 1 < input->size(); i += 2) {
        f->history.push_back((*input)[i]);
        f->history.push_back((*input)[i + 1]);
        // Counts the point just added. A single point emits nothing, since there is no segment to
        // cut yet.
        const size_t n = f->history.size() / 2;
        const float* h = f->history.data();
        // The first segment gives its two inner points: x of 0 and 8 gives 3 and 5.
        if (n == 2) {
            const float x0 = h[0], y0 = h[1], x1 = h[2], y1 = h[3];
            emit(0.625f * x0 + 0.375f * x1, 0.625f * y0 + 0.375f * y1);
            emit(0.375f * x0 + 0.625f * x1, 0.375f * y0 + 0.625f * y1);
        } else if (n >= 3) {
            // Adding c settles the corner at b: two points around b, then the two inner points of
            // the segment b to c. After 0 and 8, a point at 16 gives 7, 9, 11 and 13.
            const float* a = h + 2 * (n - 3);
            const float ax = a[0], ay = a[1], bx = a[2], by = a[3], cx = a[4], cy = a[5];
            emit(0.1875f * ax + 0.75f * bx + 0.0625f * cx, 0.1875f * ay + 0.75f * by + 0.0625f * cy);
            emit(0.0625f * ax + 0.75f * bx + 0.1875f * cx, 0.0625f * ay + 0.75f * by + 0.1875f * cy);
            emit(0.625f * bx + 0.375f * cx, 0.625f * by + 0.375f * cy);
            emit(0.375f * bx + 0.625f * cx, 0.375f * by + 0.625f * cy);
            // Only the last three points are ever read again.
            if (n > 3) f->history.erase(f->history.begin(), f->history.begin() + 2 * (n - 3));
        }
    }
    input->clear();
}

// Emits nothing, so the output stops short of the last raw point; the caller has to add that end
// itself.
void chaikinEnd(StrokeFilter* filter) {
    auto* f = reinterpret_cast<ChaikinFilter*>(filter);
    f->history.clear();
    f->history.shrink_to_fit();
    f->active = false;
}

constexpr StrokeFilterOps kChaikinOps{
    .beginFilter = chaikinBegin,
    .filterPoints = chaikinFilter,
    .endFilter = chaikinEnd,
};

void compositeBegin(StrokeFilter* filter) {
    for (auto& c : reinterpret_cast<CompositeFilter*>(filter)->children)
        if (c.filter && c.filter->ops && c.filter->ops->beginFilter) c.filter->ops->beginFilter(c.filter);
}

void compositeFilterPoints(StrokeFilter* filter, PointList* input, PointList* output) {
    // The output list doubles as the input of the first child, so it must be empty on entry or
    // older points would be filtered again. Without children the points pass through unchanged.
    output->insert(output->end(), input->begin(), input->end());
    input->clear();
    PointList work;
    for (auto& c : reinterpret_cast<CompositeFilter*>(filter)->children) {
        if (!c.filter || !c.filter->ops || !c.filter->ops->filterPoints) continue;
        work.clear();
        c.filter->ops->filterPoints(c.filter, output, &work);
        output->swap(work);
    }
}

void compositeEnd(StrokeFilter* filter) {
    for (auto& c : reinterpret_cast<CompositeFilter*>(filter)->children)
        if (c.filter && c.filter->ops && c.filter->ops->endFilter) c.filter->ops->endFilter(c.filter);
}

constexpr StrokeFilterOps kCompositeOps{
    .beginFilter = compositeBegin,
    .filterPoints = compositeFilterPoints,
    .endFilter = compositeEnd,
};

}  // namespace

StrokeFilter* pt1FilterCreate() {
    StrokeFilter* f = newFilter<PT1Filter>(&kPT1Ops);
    reinterpret_cast<PT1Filter*>(f)->timeConstant = gDefaultTimeConstant.load();
    return f;
}

void pt1FilterFree(StrokeFilter* filter) { deleteFilter<PT1Filter>(filter); }

void pt1SetTimeConstant(StrokeFilter* filter, float seconds) {
    if (filter) reinterpret_cast<PT1Filter*>(filter)->timeConstant = seconds;
}

void pt1SetDefaultTimeConstant(float seconds) { gDefaultTimeConstant.store(seconds); }
float pt1DefaultTimeConstant() { return gDefaultTimeConstant.load(); }

// A null clock goes back to the input timestamp. Change it before the filter begins, because the
// elapsed time is a difference of two readings.
void pt1SetClock(StrokeFilter* filter, InputClock clock) {
    if (filter) reinterpret_cast<PT1Filter*>(filter)->clock = clock;
}

StrokeFilter* chaikinFilterCreate() { return newFilter<ChaikinFilter>(&kChaikinOps); }

void chaikinFilterFree(StrokeFilter* filter) { deleteFilter<ChaikinFilter>(filter); }

StrokeFilter* compositeFilterCreate() { return newFilter<CompositeFilter>(&kCompositeOps); }

void compositeFilterFree(StrokeFilter* filter) {
    auto* f = reinterpret_cast<CompositeFilter*>(filter);
    if (!f) return;
    // Children go before the list that holds them. One appended without a free function is not
    // freed here.
    for (auto& c : f->children)
        if (c.freeFunction) c.freeFunction(c.filter);
    deleteFilter<CompositeFilter>(filter);
}

int strokeFiltersAliveForTest() { return gFiltersAlive.load(); }

StrokeFilter* compositeFilterAppend(StrokeFilter* composite, StrokeFilterCreateFunction create,
                                    StrokeFilterFreeFunction free) {
    if (!composite || !create) return nullptr;
    StrokeFilter* child = create();
    if (!child) return nullptr;
    // From here the composite frees the child through the given function, so the caller must not
    // free the returned pointer as well.
    reinterpret_cast<CompositeFilter*>(composite)->children.push_back({child, free});
    return child;
}
