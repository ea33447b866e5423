#pragma once
// A file or folder as a tree of named entries held in memory: how a document package is read
// and written as one unit.
//
// Reading takes regular files and folders only (symlinks and special files are skipped) and
// refuses trees past the caps. Writing a folder puts it in place atomically: the tree is
// written into a sibling temporary folder, flushed, and exchanged with the target, so the
// target holds the old tree or the new one, whole, whatever fails on the way.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include "platform/core/Value.h"

namespace services {

class FileWrapper;
using FileWrapperRef = std::shared_ptr<FileWrapper>;

struct FileWrapperLimits {
    size_t maxEntries = 4096;             // files and folders in the whole tree
    uint64_t maxTotalBytes = 2ull << 30;  // bytes of all files together
    int maxDepth = 8;                     // folder nesting below the root
};

class FileWrapper {
public:
    static FileWrapperRef regularFile(core::Data contents);
    static FileWrapperRef directory();

    bool isDirectory() const { return directory_; }
    bool isRegularFile() const { return !directory_; }
    const core::Data& regularFileContents() const { return contents_; }

    // Entries of a folder by name, in name order.
    const std::map<std::string, FileWrapperRef>& fileWrappers() const { return entries_; }
    FileWrapperRef entry(const std::string& name) const;
    // Adds or replaces an entry. Names holding '/', empty, "." or ".." are refused (false).
    bool addFileWrapper(const std::string& name, FileWrapperRef wrapper);
    bool addRegularFile(const std::string& name, core::Data contents);
    void removeAllEntries() { entries_.clear(); }

    // Reads the item at path (lstat: a symlink at the root is refused). Null with an error text
    // when it cannot be read or is past the caps.
    static FileWrapperRef read(const std::filesystem::path& path, std::string* error = nullptr,
                               const FileWrapperLimits& limits = {});

    // Called after each file or folder is written into the temporary copy; answering false
    // aborts the write (diagnostics and tests of failure paths).
    using EntryHook = std::function<bool(const std::filesystem::path& written)>;
    // Writes the tree at path atomically, replacing what is there (a folder or a file).
    bool writeAtomically(const std::filesystem::path& path, std::string* error = nullptr,
                         const EntryHook& hook = {}) const;

private:
    bool directory_ = false;
    core::Data contents_;
    std::map<std::string, FileWrapperRef> entries_;
};

// Is name usable as one entry of a folder (no '/', not empty, ".", "..", no NUL)?
bool isPlainEntryName(const std::string& name);

}  // namespace services
