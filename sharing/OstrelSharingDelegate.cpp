#include "sharing/OstrelSharingDelegate.h"

#include <mutex>

namespace {
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<OstrelSharingDelegate>& sharedSlot() {
    static std::shared_ptr<OstrelSharingDelegate> shared;
    return shared;
}
}  // namespace

std::shared_ptr<OstrelSharingDelegate> OstrelSharingDelegate::sharedInstance() {
    std::lock_guard lock(sharedMutex());
    return sharedSlot();
}

void OstrelSharingDelegate::setSharedInstance(std::shared_ptr<OstrelSharingDelegate> delegate) {
    std::lock_guard lock(sharedMutex());
    sharedSlot() = std::move(delegate);
}
