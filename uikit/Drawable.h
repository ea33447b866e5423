#pragma once
// What an image view or a cell can show: a colour or an image. Both answer the same six
// questions (see ColorUtilities.h and ImageUtilities.h for the answers).

#include <memory>
#include <optional>
#include <variant>

#include "platform/gfx/Color.h"
#include "platform/gfx/Image.h"

namespace uikit {

class Drawable {
public:
    Drawable(gfx::Color c) : v_(std::move(c)) {}
    // A null image is not a drawable: callers hold std::optional<Drawable> for "none".
    Drawable(gfx::ImageRef i) : v_(std::move(i)) {}

    bool isColor() const { return std::holds_alternative<gfx::Color>(v_); }
    bool isImage() const { return !isColor(); }
    const gfx::Color* color() const { return std::get_if<gfx::Color>(&v_); }
    gfx::ImageRef imageValue() const {
        auto p = std::get_if<gfx::ImageRef>(&v_);
        return p ? *p : nullptr;
    }

    gfx::Color averageColor() const;
    gfx::Color suggestedContrastColor() const;
    Drawable highlightedDrawable() const;
    // A colour gives its one-colour image; an image gives itself.
    gfx::ImageRef image() const;
    bool isDark() const;
    bool isLight() const;

    // Colours by value, images by identity.
    bool operator==(const Drawable& o) const { return v_ == o.v_; }

private:
    std::variant<gfx::Color, gfx::ImageRef> v_;
};

}  // namespace uikit
