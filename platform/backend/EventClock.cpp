#include "platform/backend/EventClock.h"

namespace ui {

double EventClock::map(uint32_t deviceMs, double now) {
    const double device = deviceMs / 1000.0;
    const double bound = now - device;
    // A device clock that went back by more than a moment wrapped or belongs to a new server.
    const bool jumpedBack = offset_ && deviceMs < last_ && double(last_ - deviceMs) / 1000.0 > kStale;
    if (!offset_ || jumpedBack || bound < *offset_ || now - (device + *offset_) > kStale) offset_ = bound;
    last_ = deviceMs;
    return device + *offset_;
}

}  // namespace ui
