/*
 * Decides when to ask the system for a push token, stores that token and hands it to the server
 * until it is confirmed for the running app version. Control starts in registerForNotifications,
 * which waits for an idle canvas, then goes through the permission and token callbacks to
 * sendDeviceToken. The steps share their state through the user defaults: a stored token means a
 * delivery is still owed, and a recorded version equal to the current one stops further attempts.
 * Callbacks and the request thread hold the object weakly, so an answer that comes after it is
 * gone is dropped.
 */
#include "info/OstrelPushRegistration.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "canvas/OstrelView.h"
#include "info/InfoSettings.h"
#include "info/OstrelInfoEditor.h"
#include "platform/core/Bundle.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "services/OstrelServices.h"

namespace {

constexpr double kPostpone = 5.0;
// The server answers with a short text.
constexpr size_t kMaxAnswer = 4096;

// Returned by reference, so shared() fills and resetForTesting() empties the same pointer.
std::shared_ptr<OstrelPushRegistration>& instance() {
    static std::shared_ptr<OstrelPushRegistration> r;
    return r;
}

core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }

std::string currentVersion() { return core::Bundle::main().version(); }

}  // namespace

// performAfter finds its target by name, so these names must match the two strings in
// registerForNotifications. Each name stands for one value of the flag, which lets a postponed
// call keep it without an argument.
void OstrelPushRegistration::registerMethods(core::Methods<OstrelPushRegistration>& m) {
    m.add("registerForNotifications", [](OstrelPushRegistration& self, const core::Value&) {
        self.registerForNotifications(true);
        return core::Value();
    });
    m.add("registerForNotificationsNO", [](OstrelPushRegistration& self, const core::Value&) {
        self.registerForNotifications(false);
        return core::Value();
    });
}

std::shared_ptr<OstrelPushRegistration> OstrelPushRegistration::shared() {
    auto& r = instance();
    if (!r) r = core::make<OstrelPushRegistration>();
    return r;
}

void OstrelPushRegistration::resetForTesting() {
    // A postponed retry may still be queued for the old object; it is cancelled before the pointer
    // is dropped.
    if (auto& r = instance()) core::RunLoop::main().cancelPerforms(r.get());
    instance().reset();
}

services::PushService& OstrelPushRegistration::pushService() {
    if (!push_) push_ = services::makeDesktopPushService();
    return *push_;
}

int OstrelPushRegistration::registrationType(bool flag) const {
    return defaults().integerForKey(kPushSessionCountKey) >= 4 && flag && !isRegisteredForNotifications() ? 1 : 0;
}

// An app update changes the current version, so the comparison fails again and the new version
// registers once more.
bool OstrelPushRegistration::isRegisteredForNotifications() const {
    return defaults().stringForKey(kPushVersionSentKey) == currentVersion();
}

// While the canvas is touched, the call queues itself again every 5 seconds under the name that
// carries the same flag. The session count and version are checked only when the canvas is idle,
// so they are current at that moment.
void OstrelPushRegistration::registerForNotifications(bool flag) {
    if (!OstrelInfoEditor::current().isCanvasTouchIdle()) {
        // A finger is on the canvas: ask again later, as often as needed.
        core::RunLoop::main().performAfter(shared_from_this(),
                                           flag ? "registerForNotifications" : "registerForNotificationsNO",
                                           core::Value(), kPostpone);
        return;
    }
    if (registrationType(flag) == 1) registerForRemoteNotifications();
}

void OstrelPushRegistration::registerForRemoteNotifications() {
    if (isRegisteredForNotifications()) return;
    // A token still in the defaults was never confirmed, so it is sent again without going back to
    // the push service.
    if (!defaults().dataForKey(kPushDeviceTokenKey).empty()) {
        sendDeviceToken();
        return;
    }
    auto& push = pushService();
    std::weak_ptr<OstrelPushRegistration> weak = std::static_pointer_cast<OstrelPushRegistration>(shared_from_this());
    auto onToken = [weak](std::vector<uint8_t> token) {
        if (auto self = weak.lock()) self->didRegisterForRemoteNotificationsWithDeviceToken(token);
    };
    auto onFailure = [](std::string error) { core::log("Push registration failed: %s", error.c_str()); };
    constexpr unsigned all = services::PushTypeBadge | services::PushTypeSound | services::PushTypeAlert;
    // With permission settings, a token is requested only once some type is allowed; otherwise the
    // user is asked first and didRegisterUserNotificationSettings carries on. A service without
    // such settings is asked for the token directly.
    if (push.hasUserNotificationSettings()) {
        if (push.allowedTypes() != services::PushTypeNone) {
            if (!push.isRegisteredForRemoteNotifications()) push.registerForRemoteNotifications(onToken, onFailure);
        } else {
            push.requestTypes(all, [weak](unsigned) {
                if (auto self = weak.lock()) self->didRegisterUserNotificationSettings();
            });
        }
    } else {
        push.registerForRemoteNotifications(onToken, onFailure);
    }
}

void OstrelPushRegistration::didRegisterUserNotificationSettings() {
    auto& push = pushService();
    if (push.isRegisteredForRemoteNotifications()) return;
    std::weak_ptr<OstrelPushRegistration> weak = std::static_pointer_cast<OstrelPushRegistration>(shared_from_this());
    push.registerForRemoteNotifications(
        [weak](std::vector<uint8_t> token) {
            if (auto self = weak.lock()) self->didRegisterForRemoteNotificationsWithDeviceToken(token);
        },
        [](std::string error) { core::log("Push registration failed: %s", error.c_str()); });
}

void OstrelPushRegistration::didRegisterForRemoteNotificationsWithDeviceToken(const std::vector<uint8_t>& token) {
    // Stored before sending, because sendDeviceToken reads the token back from the defaults and a
    // failed request must leave it there.
    defaults().setObject(kPushDeviceTokenKey, core::Value(core::Data(token)));
    defaults().synchronize();
    sendDeviceToken();
}

std::string OstrelPushRegistration::tokenDescription(const std::vector<uint8_t>& token) {
    // The data's text form: hex in groups of four bytes between angle brackets.
    std::string s = "<";
    for (size_t i = 0; i < token.size(); ++i) {
        // The space goes before bytes 4, 8 and so on, never first or last: 8 bytes give two groups
        // and one space.
        if (i && i % 4 == 0) s += ' ';
        char b[3];
        std::snprintf(b, sizeof b, "%02x", token[i]);
        s += b;
    }
    return s + ">";
}

// "<abcd1234 ef>" becomes "abcd1234ef". Angle brackets are removed at the ends only, blanks
// everywhere.
std::string OstrelPushRegistration::tokenHex(const std::string& description) {
    std::string s = description;
    while (!s.empty() && (s.front() == '<' || s.front() == '>')) s.erase(s.begin());
    while (!s.empty() && (s.back() == '<' || s.back() == '>')) s.pop_back();
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string OstrelPushRegistration::registrationURL(const std::string& server, const std::string& token,
                                                    const std::string& version) {
    if (server.empty()) return "";
    // Trailing slashes are dropped so that the path, which begins with one, does not follow a
    // second.
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/notifications/add_device.php?" +
           services::formURLEncode({{"app", "ostrel"}, {"token", token}, {"version", version}});
}

void OstrelPushRegistration::sendDeviceToken() {
    const core::Data token = defaults().dataForKey(kPushDeviceTokenKey);
    if (token.empty()) return;
    // Read once, so the version recorded after the answer is the one that was sent.
    const std::string version = currentVersion();
    const std::string url = registrationURL(infosettings::setting(infosettings::kNotificationServer),
                                            tokenHex(tokenDescription(token)), version);
    if (url.empty()) {
        core::log("No notification server is set: the device token is kept");
        return;
    }
    auto http = http_ ? http_ : OstrelServices::current()->httpClient();
    if (!http) return;
    services::HttpRequest request;
    request.url = url;
    request.connectTimeout = 15;
    request.totalTimeout = 30;
    request.maxResponseBytes = kMaxAnswer;
    // Counted after the last early return, so each increment belongs to a started request; the
    // main queue block takes it back.
    ++pending_;
    std::weak_ptr<OstrelPushRegistration> weak = std::static_pointer_cast<OstrelPushRegistration>(shared_from_this());
    std::thread([weak, http, request, version] {
        services::HttpResponse response = http->sendSync(request);
        // The body must match exactly: status 200 with "ok" and a line break after it does not
        // confirm, nor does a 204 with an empty body.
        const bool confirmed = response.completed() && response.status >= 200 && response.status < 300 &&
                               response.body == kPushConfirmation;
        // Both the counter and the defaults belong to the main thread, so the worker passes on
        // just the result and the version.
        core::mainQueue()->async([weak, confirmed, version] {
            auto self = weak.lock();
            if (!self) return;
            --self->pending_;
            if (!confirmed) {
                core::log("The notification server did not confirm the device token; it is kept for next time");
                return;
            }
            defaults().setString(kPushVersionSentKey, version);
            defaults().removeObjectForKey(kPushDeviceTokenKey);
            defaults().synchronize();
        });
    }).detach();
}
