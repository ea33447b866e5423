/*
 * Looks up resource files under the resource folder and answers questions about the app's name and
 * version from a small dictionary filled once, when main() is first called.
 */
#include "platform/core/Bundle.h"

#include "platform/core/Paths.h"

#ifndef OSTREL_VERSION
// Used only when the build does not define the version itself.
#define OSTREL_VERSION "0.0.0"
#endif
#ifndef OSTREL_BUILD_NUMBER
#define OSTREL_BUILD_NUMBER "1"
#endif

namespace fs = std::filesystem;

namespace core {

Bundle& Bundle::main() {
    static Bundle b;
    return b;
}

Bundle::Bundle() {
    info_["CFBundleShortVersionString"] = Value(OSTREL_VERSION);
    info_["CFBundleVersion"] = Value(OSTREL_BUILD_NUMBER);
    info_["CFBundleIdentifier"] = Value("com.velbrook.ostrel");
    info_["CFBundleName"] = Value("Ostrel");
}

fs::path Bundle::resourcePath() const { return Paths::resources(); }

std::optional<fs::path> Bundle::pathForResource(const std::string& name, const std::string& ext,
                                                const std::string& subdir) const {
    if (name.empty()) return std::nullopt;
    // Names are looked up inside the resource folder only.
    fs::path rel = subdir.empty() ? fs::path(name) : fs::path(subdir) / name;
    // Tested after the join, because joining an absolute name to subdir throws subdir away: "img"
    // / "/a" is "/a".
    if (rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel)
        if (part == "..") return std::nullopt;
    std::string file = rel.string();
    if (!ext.empty()) file += "." + ext;
    fs::path p = resourcePath() / file;
    std::error_code ec;
    // The error_code overload does not throw, so a path that cannot be examined counts as not
    // found.
    if (fs::exists(p, ec)) return p;
    return std::nullopt;
}

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const {
    auto it = info_.find(key);
    // An unknown key gives a default Value, not an error.
    return it == info_.end() ? Value() : it->second;
}

std::string Bundle::shortVersion() const { return objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue(); }
std::string Bundle::version() const { return objectForInfoDictionaryKey("CFBundleVersion").stringValue(); }

}  // namespace core
