/*
 * Answers the push interface on a desktop without contacting any service: requested types are
 * recorded as allowed, registration ends in onFailure, and the badge is merely remembered. Answers
 * are queued on the main queue, so a caller's callback does not run inside its own request.
 */
#include "platform/services/PushService.h"

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"

namespace services {

namespace {

class DesktopPushService : public PushService {
public:
    unsigned allowedTypes() const override { return allowed_; }
    void requestTypes(unsigned types, std::function<void(unsigned)> answered) override {
        // Nothing to ask: the desktop shows the app's own alert.
        allowed_ = types;
        // allowed_ is set before this is queued, so the callback already sees the new types
        // through allowedTypes().
        if (answered) core::mainQueue()->async([answered, types] { answered(types); });
    }
    bool isRegisteredForRemoteNotifications() const override { return false; }
    void registerForRemoteNotifications(std::function<void(std::vector<uint8_t>)>,
                                        std::function<void(std::string)> onFailure) override {
        core::log("No push channel on this desktop: no device token");
        if (onFailure) core::mainQueue()->async([onFailure] { onFailure("no push channel on this desktop"); });
    }
    void setBadgeNumber(long n) override { badge_ = n; }
    long badgeNumber() const override { return badge_; }

private:
    unsigned allowed_ = PushTypeNone;
    long badge_ = 0;
};

}  // namespace

PushServiceRef makeDesktopPushService() { return std::make_shared<DesktopPushService>(); }

}  // namespace services
