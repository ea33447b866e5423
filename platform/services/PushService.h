#pragma once
// Remote notifications as the app meets them: the permission for alerts, badges and sounds,
// the registration that yields a device token, and the badge. A Linux desktop has no push
// channel: the system one answers every permission request as granted (there is no prompt
// to show) but never yields a token, and messages reach the app only through its own
// hand-over socket (`ostrel --push-message FILE.json`). Tests install one that hands out a
// token they choose.
//
// Main thread only; the callbacks run on the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace services {

// The platform's numbers: badge 1, sound 2, alert 4.
enum PushTypes : unsigned { PushTypeNone = 0, PushTypeBadge = 1, PushTypeSound = 2, PushTypeAlert = 4 };

class PushService {
public:
    virtual ~PushService() = default;
    // Whether the platform offers user-notification settings (permission per type).
    virtual bool hasUserNotificationSettings() const { return true; }
    // The types the user allowed so far.
    virtual unsigned allowedTypes() const = 0;
    // Asks for the types (the system's prompt); the answer arrives in the callback.
    virtual void requestTypes(unsigned types, std::function<void(unsigned allowed)> answered) = 0;
    virtual bool isRegisteredForRemoteNotifications() const = 0;
    // Registers with the push channel: onToken with the device token, or onFailure.
    virtual void registerForRemoteNotifications(std::function<void(std::vector<uint8_t> token)> onToken,
                                                std::function<void(std::string error)> onFailure) = 0;
    virtual void setBadgeNumber(long n) = 0;
    virtual long badgeNumber() const = 0;
};
using PushServiceRef = std::shared_ptr<PushService>;

// The desktop's: permission granted, no token ever (registration fails with a reason).
PushServiceRef makeDesktopPushService();

// A push service with a token of the test's choosing.
class InjectedPushService : public PushService {
public:
    unsigned allowed = PushTypeNone;
    unsigned answerWith = PushTypeBadge | PushTypeSound | PushTypeAlert;
    bool registered = false;
    std::vector<uint8_t> token;
    int requests = 0, registrations = 0;
    long badge = 0;
    unsigned allowedTypes() const override { return allowed; }
    void requestTypes(unsigned types, std::function<void(unsigned)> answered) override {
        ++requests;
        allowed = types & answerWith;
        if (answered) answered(allowed);
    }
    bool isRegisteredForRemoteNotifications() const override { return registered; }
    void registerForRemoteNotifications(std::function<void(std::vector<uint8_t>)> onToken,
                                        std::function<void(std::string)> onFailure) override {
        ++registrations;
        if (token.empty()) {
            if (onFailure) onFailure("no token");
            return;
        }
        registered = true;
        if (onToken) onToken(token);
    }
    void setBadgeNumber(long n) override { badge = n; }
    long badgeNumber() const override { return badge; }
};

}  // namespace services
