/*
 * Keeps passwords under a (service, account) pair, either in a mutex-guarded map or in the
 * desktop's Secret Service through libsecret's blocking calls. makeSystemKeychain() looks for a
 * session bus, tries to connect, and picks the store once, so the object it returns never switches
 * stores later. In the libsecret store a failure is logged and reaches the caller only as nullopt
 * or false.
 */
#include "platform/services/Keychain.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>

#include "platform/core/Log.h"

namespace services {

std::optional<std::string> MemoryKeychain::password(const std::string& service, const std::string& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find({service, account});
    if (it == entries_.end())
        return std::nullopt;
    return it->second;
}

bool MemoryKeychain::setPassword(const std::string& service, const std::string& account, const std::string& password)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] creates the entry or overwrites the old password, so storing twice leaves one
    // entry.
    entries_[{service, account}] = password;
    return true;
}

bool MemoryKeychain::removePassword(const std::string& service, const std::string& account)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.erase({service, account}) > 0;
}

size_t MemoryKeychain::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

namespace {

const SecretSchema* passwordSchema()
{
    // Static because libsecret gets a pointer to it on each call. With SECRET_SCHEMA_NONE the
    // schema name takes part in matching, so changing it or an attribute name would leave
    // passwords already stored unfindable.
    static const SecretSchema schema = {
        "org.ostrel.Password",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

class SecretServiceKeychain : public Keychain {
public:
    std::optional<std::string> password(const std::string& service, const std::string& account) override
    {
        GError* error = nullptr;
        // The attributes are variadic name and value pairs; the closing nullptr is what ends the
        // list.
        gchar* value = secret_password_lookup_sync(passwordSchema(), nullptr, &error, "service", service.c_str(),
                                                   "account", account.c_str(), nullptr);
        if (error) {
            core::logTagged("KEYCHAIN", "lookup failed: %s", error->message);
            g_error_free(error);
        }
        // A null value means either no match or a failed lookup; only the log tells them apart.
        if (!value)
            return std::nullopt;
        std::string out = value;
        // libsecret allocated the value, so it goes back through its own free function, which also
        // wipes it. The copy above has to come first.
        secret_password_free(value);
        return out;
    }

    bool setPassword(const std::string& service, const std::string& account, const std::string& password) override
    {
        GError* error = nullptr;
        // The label is what keyring programs display; lookups go by the two attributes and ignore
        // it.
        std::string label = service + " " + account;
        gboolean ok = secret_password_store_sync(passwordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                 password.c_str(), nullptr, &error, "service", service.c_str(),
                                                 "account", account.c_str(), nullptr);
        if (error) {
            core::logTagged("KEYCHAIN", "store failed: %s", error->message);
            g_error_free(error);
        }
        return ok;
    }

    bool removePassword(const std::string& service, const std::string& account) override
    {
        GError* error = nullptr;
        // False also when nothing matched, in which case no error is set and nothing is logged.
        gboolean ok = secret_password_clear_sync(passwordSchema(), nullptr, &error, "service", service.c_str(),
                                                 "account", account.c_str(), nullptr);
        if (error) {
            core::logTagged("KEYCHAIN", "remove failed: %s", error->message);
            g_error_free(error);
        }
        return ok;
    }

    std::string backendName() const override { return "secret-service"; }
};

// Without a session bus address GLib may try to autolaunch a bus through X11; a keyring
// that cannot be reached is no reason to start one.
bool sessionBusReachable()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code ec;
        // The error_code overload does not throw; a path that cannot be examined counts as no bus.
        return std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
    }
    return false;
}

}  // namespace

KeychainRef makeSystemKeychain()
{
    std::string why = "no session bus";
    if (sessionBusReachable()) {
        GError* error = nullptr;
        // Connecting is the test itself: the proxy is dropped at once, since the password calls
        // take no service argument.
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
        if (service) {
            g_object_unref(service);
            return std::make_shared<SecretServiceKeychain>();
        }
        // Copies the message into a string before g_error_free() releases it.
        why = error ? error->message : "no Secret Service";
        if (error)
            g_error_free(error);
    }
    core::logTagged("KEYCHAIN", "no Secret Service (%s): credentials are kept in memory for this session only",
                    why.c_str());
    return std::make_shared<MemoryKeychain>();
}

}  // namespace services
