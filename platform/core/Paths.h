#pragma once
// Where the app keeps its files, resolved in one place.
//
// With OSTREL_HOME set, everything lives under that folder (tests point it at a temporary
// directory): Documents/, Caches/, config/, tmp/. Otherwise the XDG folders are used:
// $XDG_DATA_HOME/ostrel/Documents, $XDG_CACHE_HOME/ostrel, $XDG_CONFIG_HOME/ostrel.
// The temporary folder is private to the process (mkdtemp, mode 0700), created empty on
// first use and removed at exit.
// Resources: $OSTREL_RESOURCES, else share/ostrel next to the installed binary, else the
// source tree's resources/ folder of the build.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace core {

class Paths {
public:
    static std::filesystem::path documents();
    static std::filesystem::path caches();
    static std::filesystem::path config();
    static std::filesystem::path temporary();
    static std::filesystem::path resources();
    // Forgets every resolved folder so the next call reads the environment again (tests).
    static void reset();
};

// Reads a whole file; nullopt when it cannot be read.
std::optional<Data> readFile(const std::filesystem::path& path);
// Writes to a temporary name in the same folder, flushes it to disk and renames it over
// the target, so a reader sees the old file or the new one, never half of one.
bool writeFileAtomically(const std::filesystem::path& path, const Data& data);
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text);

}  // namespace core
