#pragma once
// Reading and writing whole files: the one way the app reads a file it did not just write.
//
// readRegularFile looks at the item first (stat, following a symlink) and refuses anything but
// a regular file: a folder, a FIFO, a device or a socket never reaches open(). The open itself
// is non-blocking (a FIFO swapped in between the check and the open cannot stall the caller)
// and the opened file is checked again. Files past the caller's cap are refused before any
// byte is read, and a file that grows while it is read past the cap is refused too.
//
// Atomic writes keep the mode of the file they replace; a new file gets 0666 less the umask.
// Their temporary files and the package writer's temporary folders share one naming,
// ".<name>.saving-XXXXXX", so removeSaveLeftovers can sweep what a killed save left behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/core/Value.h"

namespace core {

// Default cap of readRegularFile / readFile: 256 MiB.
inline constexpr uint64_t kMaxReadBytes = uint64_t(256) << 20;

enum class FileError { None, Unreadable, NotRegular, TooLarge };

struct FileContents {
    std::optional<Data> data;
    FileError reason = FileError::None;
    std::string error;  // set when data is empty: "<path>: is a folder, not a file", ...
    explicit operator bool() const { return data.has_value(); }
};

FileContents readRegularFile(const std::filesystem::path& path, uint64_t maxBytes = kMaxReadBytes);
// The same, for callers that only need to know whether it worked.
std::optional<Data> readFile(const std::filesystem::path& path, uint64_t maxBytes = kMaxReadBytes);

// Writes to a temporary name in the same folder, flushes it to disk, renames it over the
// target and flushes the folder, so a reader sees the old file or the new one, never half of
// one. False (with error) when any step fails, the folder's flush included.
bool writeFileAtomically(const std::filesystem::path& path, const Data& data, std::string* error = nullptr);
bool writeFileAtomically(const std::filesystem::path& path, const std::string& text, std::string* error = nullptr);

// The name of a temporary sibling of `name` for a save: ".<name>.saving-" + 6 random characters.
std::string savingName(const std::string& name);
// Creates that temporary sibling of target for writing (O_EXCL) and answers its descriptor,
// or -1 with error. It gets the mode of the file it will replace, or 0666 less the umask.
int createSavingFile(const std::filesystem::path& target, std::filesystem::path& created, std::string* error = nullptr);
// Is entry (a file name) such a temporary name, of any target or of `target` when given?
bool isSavingName(const std::string& entry, const std::string& target = {});
// Removes every leftover of our own naming directly inside folder (of one target when given).
// Returns how many were removed.
size_t removeSaveLeftovers(const std::filesystem::path& folder, const std::string& target = {});

// fsync of a folder (or file) by path; false with errno kept when it fails. A folder that
// cannot be flushed because the file system does not support it (EINVAL) counts as flushed.
bool syncPath(const std::filesystem::path& path, bool folder);
bool syncDescriptor(int fd);

// Tests: replaces fsync for every flush above (answer -1 with errno set to fail it).
void setSyncHookForTests(std::function<int(int fd)> hook);

}  // namespace core
