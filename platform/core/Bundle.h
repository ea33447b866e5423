#pragma once
// The app's resources and version, as the rest of the program asks for them.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace core {

class Bundle {
public:
    static Bundle& main();

    // resources/<subdir>/<name>.<ext>; ext may be empty or already part of name.
    std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& ext,
                                                         const std::string& subdir = "") const;
    std::filesystem::path resourcePath() const;

    // "CFBundleShortVersionString" (e.g. "0.1.0"), "CFBundleVersion" (build number),
    // "CFBundleIdentifier", "CFBundleName".
    const Dictionary& infoDictionary() const { return info_; }
    Value objectForInfoDictionaryKey(const std::string& key) const;
    std::string shortVersion() const;
    std::string version() const;

private:
    Bundle();
    Dictionary info_;
};

}  // namespace core
