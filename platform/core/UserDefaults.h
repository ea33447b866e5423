#pragma once
// Persistent settings: one XML property list, config()/<domain>.plist.
// Changes are kept in memory and written (atomically) by synchronize(), which a change also
// schedules on the main queue. A file that cannot be read as a dictionary is logged, moved
// aside to "<name>.corrupt-<time>" and the store starts empty.

#include <filesystem>
#include <mutex>
#include <string>

#include "platform/core/Value.h"

namespace core {

class UserDefaults {
public:
    static UserDefaults& standard();  // config()/ostrel.plist
    explicit UserDefaults(std::filesystem::path file);
    ~UserDefaults();

    Value objectForKey(const std::string& key) const;  // user value, else registered default
    bool boolForKey(const std::string& key) const;
    int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    float floatForKey(const std::string& key) const { return float(doubleForKey(key)); }
    std::string stringForKey(const std::string& key) const;
    Data dataForKey(const std::string& key) const;
    Array arrayForKey(const std::string& key) const;
    Dictionary dictionaryForKey(const std::string& key) const;

    void setObject(const std::string& key, const Value& value);  // null removes
    void setBool(const std::string& key, bool v) { setObject(key, Value(v)); }
    void setInteger(const std::string& key, int64_t v) { setObject(key, Value(v)); }
    void setDouble(const std::string& key, double v) { setObject(key, Value(v)); }
    void setFloat(const std::string& key, float v) { setObject(key, Value(double(v))); }
    void setString(const std::string& key, const std::string& v) { setObject(key, Value(v)); }
    void removeObjectForKey(const std::string& key);

    // Values used when the user has set none (not written to the file).
    void registerDefaults(const Dictionary& defaults);
    Dictionary dictionaryRepresentation() const;

    bool synchronize();
    const std::filesystem::path& file() const { return file_; }
    // Drops the shared instance so the next standard() reads the file again (tests).
    static void resetStandard();

private:
    void load();
    void scheduleSave();
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Dictionary values_, defaults_;
    bool dirty_ = false;
    bool saveScheduled_ = false;
    std::shared_ptr<bool> alive_;
};

}  // namespace core
