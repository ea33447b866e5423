#pragma once
// Path rules of the document store: where a drawing lies relative to a folder, the names of
// new drawings, names free in a folder, and the recorded last-drawing name.
//
// Every test here compares path components of lexically normalised absolute paths: a folder
// "/x/Documents2" is not inside "/x/Documents". Names from settings, defaults and the disk
// are outside input: none of them may lead outside the folder they are joined to.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace documents {

namespace fs = std::filesystem;

// Absolute and lexically normal, without a trailing separator.
fs::path normalisedPath(const fs::path& path);

// True when path is folder itself or lies below it (component by component).
bool pathIsInside(const fs::path& path, const fs::path& folder);
// The path below folder ("a/b.oxl"), or nullopt when path is not inside folder.
std::optional<std::string> pathRelativeTo(const fs::path& path, const fs::path& folder);

// A relative name that stays inside the folder it is joined to: not empty, not absolute, no
// ".." or "." component, no NUL. Used for recorded last-drawing names.
bool isSafeRelativeName(const std::string& name);

// The device name as the stem of file names: separators and control characters become '-',
// leading dots are dropped, an empty result becomes "Ostrel".
std::string sanitisedDeviceName(const std::string& deviceName);

// The first of "<stem>.<ext>", "<stem> 1.<ext>", "<stem> 2.<ext>" ... in folder for which
// isTaken answers false (by default: nothing exists at that path).
fs::path freeNameForPattern(const fs::path& folder, const std::string& stem, const std::string& extension,
                            const std::function<bool(const fs::path&)>& isTaken = {});

// The name an entry gets when it is moved into folder: its own name while free, then
// "<stem>(1).<ext>", "<stem>(2).<ext>" ... ("<name>(n)" for names without extension).
fs::path freeNameForMove(const fs::path& folder, const std::string& name,
                         const std::function<bool(const fs::path&)>& isTaken = {});

// The file name of a placeholder of a cloud item that is not downloaded (".a.oxl.icloud")
// as the item's own name ("a.oxl"); other names are returned unchanged.
std::string nameWithoutCloudPlaceholder(const std::string& name);

}  // namespace documents
