#pragma once
// Animators: make a brush parameter follow the speed of the stroke and, with a stylus, its
// pressure. A SpeedAnimator maps speed (canvas points per second) and pressure into a value
// range with damping and writes the value through a bound-parameter setter (object, key,
// value, stroke distance); a CompositeAnimator runs its children side by side.
//
// Time comes from brushInputCurrent().timestamp (milliseconds of the latest touch), the
// stylus state and pressure from the same place. Drawing thread only.

#include "engine/engine_types.h"

struct SpeedMapping {
    float fromValue = 0, toValue = 1;
    float damping = 1;  // approach rate per second; 0 or less is immediate
    float previous = 0, current = 0;
};

struct SpeedAnimator {
    AnimatorObject base;  // first: its ops point to this animator's own table
    void* target = nullptr;
    BoundSetter setter = nullptr;
    char* key = nullptr;
    float startValue = 0;
    float startDistance = 0;
    float pressureRatio = 1;
    SpeedMapping speed;
    float fromSpeed = 0, toSpeed = 1;
    SpeedMapping pressure;
    float fromPressure = 0, toPressure = 1;  // kept; they do not enter the mapping
    float lastSegmentLength = 0;
    float strokeDistance = 0;
    int pointCount = 0;
    float lastX = 0, lastY = 0;
    uint64_t lastTime = 0;
};

struct CompositeAnimatorChild {
    AnimatorObject* animator;
    AnimatorFreeFunction freeFunction;
};

struct CompositeAnimator {
    AnimatorObject base;
    std::vector<CompositeAnimatorChild> children;
};

using AnimatorCreateFunction = AnimatorObject* (*)();

AnimatorObject* speedAnimatorCreate();
void speedAnimatorFree(AnimatorObject* animator);
// The animator behind an object, or null when it is not a SpeedAnimator.
SpeedAnimator* speedAnimatorCast(AnimatorObject* animator);

void speedAnimatorSetStartValue(AnimatorObject* a, float v);
void speedAnimatorSetStartDistance(AnimatorObject* a, float v);
void speedAnimatorSetPressureRatio(AnimatorObject* a, float v);
void speedAnimatorSetFromSpeed(AnimatorObject* a, float v);
void speedAnimatorSetToSpeed(AnimatorObject* a, float v);
void speedAnimatorSetDamping(AnimatorObject* a, float v);
void speedAnimatorSetFromPressureValue(AnimatorObject* a, float v);
void speedAnimatorSetToPressureValue(AnimatorObject* a, float v);
void speedAnimatorSetFromPressure(AnimatorObject* a, float v);
void speedAnimatorSetToPressure(AnimatorObject* a, float v);
void speedAnimatorSetPressureDamping(AnimatorObject* a, float v);

void* speedAnimatorTarget(AnimatorObject* a);
const char* speedAnimatorKey(AnimatorObject* a);  // null when none
float speedAnimatorFromValue(AnimatorObject* a);
float speedAnimatorToValue(AnimatorObject* a);
float speedAnimatorStartValue(AnimatorObject* a);
float speedAnimatorFromPressureValue(AnimatorObject* a);
float speedAnimatorToPressureValue(AnimatorObject* a);
// The slider setters rescale the ranges of the bound animators through these.
void speedAnimatorGetRange(AnimatorObject* a, float* fromValue, float* toValue);
void speedAnimatorSetRanges(AnimatorObject* a, float fromValue, float toValue, float fromPressureValue,
                            float toPressureValue, float startValue);

AnimatorObject* compositeAnimatorCreate();
void compositeAnimatorFree(AnimatorObject* animator);
CompositeAnimator* compositeAnimatorCast(AnimatorObject* animator);
// Creates a child with the create function, appends it and returns it (null when the
// composite is null or the child cannot be made).
AnimatorObject* compositeAnimatorAppend(AnimatorObject* composite, AnimatorCreateFunction create,
                                        AnimatorFreeFunction freeFunction);
const std::vector<CompositeAnimatorChild>* compositeAnimatorChildren(AnimatorObject* composite);
