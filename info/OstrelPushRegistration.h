#pragma once
// Push registration: once the app has been used for a while (four launches) and the user has
// just shared a drawing, the app asks for notification permission, and registers the device
// token it gets with the maker's notification server, once per app version:
//
//   GET <server>/notifications/add_device.php?app=ostrel&token=<hex>&version=<build>
//
// A body of exactly "ok" confirms: the token is dropped and the version recorded. Anything else
// (or no answer) keeps the token for the next attempt. The server is a setting
// (infosettings::kNotificationServer); without one nothing is sent.
//
// The request runs on a background thread; the defaults are read and written on the main
// thread only (the thread hands its answer back through the main queue).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/services/HttpClient.h"
#include "platform/services/PushService.h"

inline constexpr const char* kPushDeviceTokenKey = "remoteNotificationsDeviceToken";
inline constexpr const char* kPushVersionSentKey = "remoteNotificationsDeviceTokenVersionSent";
inline constexpr const char* kPushSessionCountKey = "sessionCount";
// The registration request's answer that confirms it.
inline constexpr const char* kPushConfirmation = "ok";

class OstrelPushRegistration : public core::Object {
    OSTREL_CLASS(OstrelPushRegistration, core::Object)
public:
    static void registerMethods(core::Methods<OstrelPushRegistration>& m);
    static std::shared_ptr<OstrelPushRegistration> shared();
    // A fresh one (tests): the system push service and the services' HTTP client.
    static void resetForTesting();

    void setPushService(services::PushServiceRef s) { push_ = std::move(s); }
    services::PushService& pushService();
    // The client the request goes through; the services object's when unset.
    void setHttpClient(services::HttpClientRef client) { http_ = std::move(client); }

    void registerForNotifications(const core::Value& = {}) { registerForNotifications(true); }
    void registerForNotificationsNO(const core::Value& = {}) { registerForNotifications(false); }
    void registerForNotifications(bool flag);
    // 1 when "sessionCount" >= 4, the flag is set and this version is not registered; else 0.
    int registrationType(bool flag) const;
    void registerForRemoteNotifications();
    bool isRegisteredForNotifications() const;
    void didRegisterUserNotificationSettings();
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token);
    // Sends the stored token on a background thread; the answer is applied on the main thread.
    void sendDeviceToken();
    // Requests sent and not answered yet.
    int pendingRequests() const { return pending_; }

    // The token data's text form ("<abcd1234 ef>"), and the hex the server gets: "<" and ">"
    // trimmed from the ends and every blank removed.
    static std::string tokenDescription(const std::vector<uint8_t>& token);
    static std::string tokenHex(const std::string& description);
    // The registration address for a server, token and version, each value escaped; "" when
    // the server is not set.
    static std::string registrationURL(const std::string& server, const std::string& tokenHex,
                                       const std::string& version);

private:
    services::PushServiceRef push_;
    services::HttpClientRef http_;
    int pending_ = 0;
};
