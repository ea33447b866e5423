#pragma once
// The general pasteboard: in-process, holding one image (SDL's clipboard holds only text).
// Setting an image replaces what was there; the change count goes up with every change.

#include <cstdint>

#include "platform/core/Object.h"
#include "platform/gfx/Image.h"

namespace services {

class Pasteboard : public core::Object {
    OSTREL_CLASS(Pasteboard, core::Object)
public:
    static Pasteboard& general();

    gfx::ImageRef image() const { return image_; }
    void setImage(gfx::ImageRef image);  // null clears
    bool hasImages() const { return image_ != nullptr; }
    int64_t changeCount() const { return changeCount_; }

private:
    gfx::ImageRef image_;
    int64_t changeCount_ = 0;
};

}  // namespace services
