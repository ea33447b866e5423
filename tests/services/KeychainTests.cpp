/*
 * Puts the same set of checks to the in-memory store, to the system keychain when no Secret
 * Service can be reached, and to a real Secret Service. OSTREL_TEST_SECRET_SERVICE decides which
 * of the two system tests runs; the other is skipped. The log is captured as well, to see that the
 * fallback is announced and that a stored password is not written there.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/core/Log.h"
#include "platform/services/Keychain.h"

using namespace services;

namespace {

// Runs the same checks against any store.
void exerciseStore(Keychain& k, const std::string& service)
{
    // A store that outlives the process may still hold entries from an earlier run, so both
    // accounts are cleared before the first lookup.
    k.removePassword(service, "accessKey");
    k.removePassword(service, "accessSecret");
    EXPECT_FALSE(k.password(service, "accessKey"));
    EXPECT_TRUE(k.setPassword(service, "accessKey", "key-1"));
    // The space and the two-byte UTF-8 letter must come back byte for byte.
    EXPECT_TRUE(k.setPassword(service, "accessSecret", "s\xC3\xA9 cret"));
    EXPECT_EQ(k.password(service, "accessKey").value_or(""), "key-1");
    EXPECT_EQ(k.password(service, "accessSecret").value_or(""), "s\xC3\xA9 cret");
    EXPECT_TRUE(k.setPassword(service, "accessKey", "key-2"));  // replaces
    EXPECT_EQ(k.password(service, "accessKey").value_or(""), "key-2");
    EXPECT_FALSE(k.password(service + "x", "accessKey"));  // other service
    EXPECT_FALSE(k.password(service, "accesskey"));        // accounts are exact
    k.removePassword(service, "accessKey");
    EXPECT_FALSE(k.password(service, "accessKey"));
    // Removing one account must leave the other account of the same service in place.
    EXPECT_EQ(k.password(service, "accessSecret").value_or(""), "s\xC3\xA9 cret");
    k.removePassword(service, "accessSecret");
}

}  // namespace

TEST(Keychain, MemoryStore)
{
    MemoryKeychain k;
    exerciseStore(k, "Brisko_auth_Test");
    // Zero also shows that replacing key-1 with key-2 left no second entry behind.
    EXPECT_EQ(k.count(), 0u);
}

TEST(Keychain, WithoutSecretServiceKeepsPasswordsInMemoryAndSaysSo)
{
    if (std::getenv("OSTREL_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "a Secret Service runs for this test";
    std::string savedBus = std::getenv("DBUS_SESSION_BUS_ADDRESS") ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : "";
    std::string savedRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A D-Bus client can also find the session bus through XDG_RUNTIME_DIR, so clearing the bus
    // address alone would not hide it.
    setenv("XDG_RUNTIME_DIR", "/nonexistent-ostrel-runtime", 1);
    core::LogCapture capture;
    KeychainRef k = makeSystemKeychain();
    // The backend is already chosen, so the environment is put back before any check runs, for the
    // sake of later tests. A variable that was unset or empty ends up unset.
    if (!savedBus.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
    if (savedRuntime.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    EXPECT_EQ(k->backendName(), "memory");
    EXPECT_TRUE(capture.contains("kept in memory for this session"));
    exerciseStore(*k, "Brisko_auth_Test");
}

// Run by CTest under dbus-run-session with a freshly unlocked gnome-keyring
// (tests/services/run-with-keyring.sh), with OSTREL_TEST_SECRET_SERVICE set.
TEST(Keychain, SecretServiceStoresUnderServiceAndAccount)
{
    if (!std::getenv("OSTREL_TEST_SECRET_SERVICE"))
        GTEST_SKIP() << "needs the keyring wrapper";
    core::LogCapture capture;
    KeychainRef k = makeSystemKeychain();
    // Stops the test here, because the memory fallback would pass exerciseStore just as well.
    ASSERT_EQ(k->backendName(), "secret-service");
    exerciseStore(*k, "Brisko_auth_Test");
    ASSERT_TRUE(k->setPassword("Brisko_auth_Flickr", "accessKey", "visible-through-secret-tool"));
    // Another client of the Secret Service finds it under the same attributes.
    std::string cmd = "secret-tool lookup service Brisko_auth_Flickr account accessKey 2>/dev/null";
    // The tool is optional: the lookup is skipped where the shell cannot find it.
    if (std::system("command -v secret-tool >/dev/null 2>&1") == 0) {
        FILE* p = popen(cmd.c_str(), "r");
        char buf[256] = {};
        // The bytes read are compared by count, so even a trailing newline would fail the check.
        size_t n = fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        EXPECT_EQ(std::string(buf, n), "visible-through-secret-tool");
    }
    // This entry lives in the service and not in the process, so it is removed explicitly.
    k->removePassword("Brisko_auth_Flickr", "accessKey");
    EXPECT_FALSE(k->password("Brisko_auth_Flickr", "accessKey"));
    for (const auto& line : capture.lines())
        EXPECT_EQ(line.find("visible-through"), std::string::npos) << line;
}
