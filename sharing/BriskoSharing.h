#pragma once
// The base of the web sharers: the sign-in contract the share dispatcher relies on and the
// sharer's credentials in the keychain (service "Brisko_auth_" + sharerName(), account = key).
//
// A sharer calls exactly one of the two sign-in blocks when a sign-in ends, on the main
// thread; a failure without error means that the user cancelled.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Object.h"
#include "sharing/SharingContext.h"

class BriskoSharing : public core::Object {
    OSTREL_CLASS(BriskoSharing, core::Object)
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(SharingErrorOpt)>;

    explicit BriskoSharing(SharingContextRef context = SharingContext::current());

    // "" in the base class (no credentials of its own).
    virtual std::string sharerName() const { return ""; }
    virtual bool isAuthentNeeded() { return false; }
    virtual void authentWithSuccess_failure(SuccessBlock success, FailureBlock failure);
    virtual void logout() {}

    std::optional<std::string> getAuthValueForKey(const std::string& key) const;
    void setAuthValue_forKey(const std::string& value, const std::string& key);
    void removeAuthValueForKey(const std::string& key);

    void warnOfAuthentSuccess();
    void warnOfAuthentFailureWithError(SharingErrorOpt error);

    const SharingContextRef& context() const { return context_; }
    const SuccessBlock& authentSuccessBlock() const { return authentSuccessBlock_; }
    const FailureBlock& authentFailureBlock() const { return authentFailureBlock_; }

protected:
    std::string keychainService() const { return "Brisko_auth_" + sharerName(); }
    SharingError errorWithText(const std::string& text) const { return {"Sharing" + sharerName(), 1, text}; }

    SharingContextRef context_;
    SuccessBlock authentSuccessBlock_;
    FailureBlock authentFailureBlock_;
};
using BriskoSharingRef = std::shared_ptr<BriskoSharing>;

// The texts of the sharers' errors.
inline constexpr const char* kSharingCredentialsErrorText = "Name and Password are incorect\nPlease try again.";
