#pragma once
// The keychain password store: strings addressed by (service, account).
//
// The system store is the Secret Service (libsecret, schema "org.ostrel.Password" with the
// attributes "service" and "account"). Where no Secret Service answers, the store keeps the
// passwords in memory for this process only and says so once in the log: credentials are
// never written to a plain file. Calls block (the Secret Service may ask the user to unlock
// the keyring); they are made on the main thread, as the sharers do.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace services {

class Keychain {
public:
    virtual ~Keychain() = default;
    virtual std::optional<std::string> password(const std::string& service, const std::string& account) = 0;
    // Stores or replaces; false when the store refused (nothing else is reported).
    virtual bool setPassword(const std::string& service, const std::string& account, const std::string& password) = 0;
    virtual bool removePassword(const std::string& service, const std::string& account) = 0;
    // "secret-service" or "memory": which store answers.
    virtual std::string backendName() const = 0;
};
using KeychainRef = std::shared_ptr<Keychain>;

// Passwords held by this object only (tests, and the fallback without a Secret Service).
class MemoryKeychain : public Keychain {
public:
    std::optional<std::string> password(const std::string& service, const std::string& account) override;
    bool setPassword(const std::string& service, const std::string& account, const std::string& password) override;
    bool removePassword(const std::string& service, const std::string& account) override;
    std::string backendName() const override { return "memory"; }
    size_t count() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> entries_;
};

// The Secret Service when one answers on the session bus, else a MemoryKeychain (logged).
KeychainRef makeSystemKeychain();

}  // namespace services
