#include "platform/services/Pasteboard.h"

namespace services {

Pasteboard& Pasteboard::general() {
    static std::shared_ptr<Pasteboard> board = core::make<Pasteboard>();
    return *board;
}

void Pasteboard::setImage(gfx::ImageRef image) {
    image_ = std::move(image);
    ++changeCount_;
}

}  // namespace services
