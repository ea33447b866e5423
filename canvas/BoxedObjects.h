#pragma once
// Notification objects: a notification's object is an object, so the tool number of the
// tool notifications and the colour of the colour notification travel boxed.

#include <cstdint>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"

class BoxedNumber : public core::Object {
    OSTREL_CLASS(BoxedNumber, core::Object)
public:
    explicit BoxedNumber(int64_t value) : value_(value) {}
    int64_t integerValue() const { return value_; }

private:
    int64_t value_;
};

class BoxedColor : public core::Object {
    OSTREL_CLASS(BoxedColor, core::Object)
public:
    explicit BoxedColor(const gfx::Color& color) : color_(color) {}
    const gfx::Color& color() const { return color_; }

private:
    gfx::Color color_;
};
