#pragma once
// Where the app keeps its files, resolved in one place.
//
// With OSTREL_HOME set, everything lives under that folder (tests point it at a temporary
// directory): Documents/, Caches/, config/, tmp/. Otherwise the XDG folders are used:
// $XDG_DATA_HOME/ostrel/Documents, $XDG_CACHE_HOME/ostrel, $XDG_CONFIG_HOME/ostrel.
// The temporary folder is private to the process ("ostrel-tmp-XXXXXX" made by mkdtemp, mode
// 0700, under $TMPDIR or /tmp, or OSTREL_HOME/tmp), created empty on first use, locked (flock)
// while the process lives and removed at exit. When it cannot be made, temporary() answers an
// empty path and the caller fails its operation: there is no fallback to a shared folder.
// Resources: $OSTREL_RESOURCES, else share/ostrel next to the installed binary, else the
// source tree's resources/ folder of the build.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Files.h"  // readFile, writeFileAtomically
#include "platform/core/Value.h"

namespace core {

class Paths {
public:
    static std::filesystem::path documents();
    static std::filesystem::path caches();
    static std::filesystem::path config();
    static std::filesystem::path temporary();  // empty when it cannot be made
    // Removes the temporary folders of processes that are gone (folders of our naming, owned
    // by this user, not locked, untouched for 10 s). Run once at start; answers how many.
    static size_t sweepStaleTemporaryFolders();
    static std::filesystem::path resources();
    // The other folders the app writes or starts in, resolved here too (no other module reads
    // the environment for a folder):
    // saved pictures (the photo library): $OSTREL_PHOTOS_DIR, else OSTREL_HOME/Pictures, else
    // $XDG_PICTURES_DIR/Ostrel, else ~/Pictures/Ostrel, else a folder in temporary();
    static std::filesystem::path pictures();
    // the cloud drive's folder: $OSTREL_CLOUD_DIR; none without it;
    static std::optional<std::filesystem::path> cloud();
    // exported files: $OSTREL_EXPORT_DIR, else Documents/Exports;
    static std::filesystem::path exports();
    // saved screen recordings: $OSTREL_VIDEOS_DIR, else OSTREL_HOME/Videos, else
    // $XDG_VIDEOS_DIR/Ostrel, else ~/Videos/Ostrel, else a folder in temporary();
    static std::filesystem::path videos();
    // where the file picker opens: $OSTREL_PICKER_DIR when it is a folder, else the home
    // folder when it is one, else empty.
    static std::filesystem::path pickerStart();
    // Forgets every resolved folder so the next call reads the environment again (tests).
    static void reset();
};

}  // namespace core
