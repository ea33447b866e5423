/*
 * Keeps user settings and registered defaults in two maps and saves only the first to a property
 * list. Reads look in the user map, then in the defaults, and leave conversion to Value. A change
 * marks the store dirty and queues one save on the main queue; synchronize() writes a snapshot.
 * The mutex covers the maps and flags but is not held during file writing.
 */
#include "platform/core/UserDefaults.h"

#include <ctime>
#include <memory>

#include "platform/core/Dispatch.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/PropertyList.h"

namespace fs = std::filesystem;

namespace core {

namespace {
// Function-local statics are built on first use, so standard() also works during another file's
// static initialisation.
std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> s;
    return s;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    auto& s = standardSlot();
    if (!s) s = std::make_unique<UserDefaults>(Paths::config() / "ostrel.plist");
    return *s;
}

// The old instance is destroyed after the lock is released, and its destructor tries to write
// unsaved changes. References obtained from standard() earlier are dangling afterwards.
void UserDefaults::resetStandard() {
    std::unique_ptr<UserDefaults> old;
    {
        std::lock_guard lock(standardMutex());
        old = std::move(standardSlot());
    }
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)), alive_(std::make_shared<bool>(true)) { load(); }

// Clears the flag after the last save, so a save block still queued finds it false or gone and
// leaves the object alone.
UserDefaults::~UserDefaults() {
    synchronize();
    *alive_ = false;
}

void UserDefaults::load() {
    removeSaveLeftovers(file_.parent_path(), file_.filename().string());
    std::error_code ec;
    // A missing file is the normal first run: nothing is logged and the maps stay empty.
    if (!fs::exists(file_, ec)) return;
    auto r = plist::readFile(file_);
    if (r && r.value->isDictionary()) {
        values_ = r.value->dictionaryValue();
        return;
    }
    // Keep the unreadable file for the user; start from the defaults.
    std::string aside = file_.string() + ".corrupt-" + std::to_string(std::time(nullptr));
    // Moved before any save can happen, since synchronize() writes to the same path.
    fs::rename(file_, aside, ec);
    logTagged("DEFAULTS", "settings file %s is unreadable (%s); moved to %s, starting with defaults", file_.c_str(),
              r ? "not a dictionary" : r.error.c_str(), aside.c_str());
}

// Presence decides, not content: a stored false or 0 still hides the default. The copy stays good
// after the lock is released.
Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it != values_.end()) return it->second;
    auto d = defaults_.find(key);
    return d == defaults_.end() ? Value() : d->second;
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).boolValue(); }
int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).integerValue(); }
double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).realValue(); }
// Strings are returned directly because describe() would put quotes around them. Types other than
// strings and numbers give an empty string.
std::string UserDefaults::stringForKey(const std::string& key) const {
    Value v = objectForKey(key);
    if (v.isString()) return v.stringValue();
    if (v.isInteger() || v.isReal()) return v.describe();
    return {};
}
// The accessor refers into a temporary Value, so returning by value here is essential.
Data UserDefaults::dataForKey(const std::string& key) const { return objectForKey(key).dataValue(); }
Array UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).arrayValue(); }
Dictionary UserDefaults::dictionaryForKey(const std::string& key) const { return objectForKey(key).dictionaryValue(); }

void UserDefaults::setObject(const std::string& key, const Value& value) {
    // Refused because the XML writer fails on objects, which would block saving every other
    // setting as well.
    if (value.isObject()) {
        logTagged("DEFAULTS", "cannot store an object for key %s", key.c_str());
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Erasing lets the registered default show through again.
        if (value.isNull())
            values_.erase(key);
        else
            values_[key] = value;
        dirty_ = true;
    }
    // Called outside the block above because it locks the same mutex.
    scheduleSave();
}

void UserDefaults::removeObjectForKey(const std::string& key) { setObject(key, Value()); }

// A later registration replaces an earlier one for the same key.
void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [k, v] : defaults) defaults_[k] = v;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Dictionary d = defaults_;
    for (const auto& [k, v] : values_) d[k] = v;
    return d;
}

// Merges bursts: a hundred changes before the main queue runs cause one write.
void UserDefaults::scheduleSave() {
    {
        std::lock_guard lock(mutex_);
        if (saveScheduled_) return;
        saveScheduled_ = true;
    }
    std::weak_ptr<bool> alive = alive_;
    mainQueue()->async([this, alive] {
        auto a = alive.lock();
        if (a && *a) synchronize();
    });
}

bool UserDefaults::synchronize() {
    Dictionary snapshot;
    {
        std::lock_guard lock(mutex_);
        saveScheduled_ = false;
        if (!dirty_) return true;
        snapshot = values_;
        // Lowered before writing, so a change made during the write raises it again and is not
        // lost.
        dirty_ = false;
    }
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    if (!plist::writeFile(file_, Value(std::move(snapshot)))) {
        logTagged("DEFAULTS", "cannot write settings to %s", file_.c_str());
        std::lock_guard lock(mutex_);
        // Keeps the changes marked as unsaved, so the next synchronize() tries again.
        dirty_ = true;
        return false;
    }
    return true;
}

}  // namespace core
