/*
 * Looks up display texts in a per-language table that is read from disk on first use. The language
 * comes from the environment or setLanguage, and both it and the table are kept in one State
 * behind a mutex. Changing the language drops the table, so the next lookup loads the matching
 * one.
 */
#include "platform/core/Localization.h"

#include <cstdlib>
#include <sstream>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/core/Paths.h"

namespace core {

namespace {
struct State {
    std::mutex mutex;
    std::optional<std::string> language;
    // Unset means not loaded yet; an empty map means loaded with nothing found, which is not tried
    // again until setLanguage resets it.
    std::optional<std::unordered_map<std::string, std::string>> table;
};
State& state() {
    static State s;
    return s;
}

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            // Any other escaped character stands for itself, so a doubled backslash gives one. A
            // lone backslash at the end of the string is kept.
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string languageFromEnvironment() {
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        // Keeps only the leading language code: "fr_CA.UTF-8" gives "fr", and the list "de:en"
        // gives "de".
        s = s.substr(0, s.find_first_of(":_.@"));
        if (s == "C" || s == "POSIX" || s.empty()) return "en";
        return s;
    }
    return "en";
}

std::unordered_map<std::string, std::string> loadTable(const std::string& language) {
    std::unordered_map<std::string, std::string> t;
    // The language becomes part of a file name, so anything that could lead out of the l10n folder
    // gets an empty table.
    if (language.empty() || language.find('/') != std::string::npos || language.find("..") != std::string::npos)
        return t;
    auto bytes = readFile(Paths::resources() / "l10n" / (language + ".strings"));
    if (!bytes) return t;
    std::istringstream in(std::string(bytes->begin(), bytes->end()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first tab separates key from text, so a key holding a tab must write it as \t. When
        // a key occurs twice, the later line wins.
        auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        t[unescape(line.substr(0, tab))] = unescape(line.substr(tab + 1));
    }
    return t;
}
}  // namespace

std::string currentLanguage() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.language) s.language = languageFromEnvironment();
    return *s.language;
}

void setLanguage(const std::string& language) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.language = language;
    s.table.reset();
}

std::string localizedString(const std::string& key) {
    // Must come before the lock below: currentLanguage takes the same non-recursive mutex.
    std::string lang = currentLanguage();
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.table) s.table = loadTable(lang);
    auto it = s.table->find(key);
    return it == s.table->end() ? key : it->second;
}

}  // namespace core
