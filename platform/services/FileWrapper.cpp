/*
 * Loads a file or folder tree into memory and writes it back as one unit. Reading walks down
 * through open folder descriptors, with one ReadState carrying the caps and the first fatal error
 * through the recursion. Writing builds the whole tree in a temporary folder beside the target,
 * flushing files and folders on the way, and only then renames or exchanges it into place.
 * Failures before that step leave the target untouched.
 */
#include "platform/services/FileWrapper.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/core/Files.h"

namespace services {

namespace fs = std::filesystem;

// Names become path components in writeTree, where a slash or ".." would lead out of the folder
// and a NUL would cut the name short at the system call.
bool isPlainEntryName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

FileWrapperRef FileWrapper::regularFile(core::Data contents) {
    auto w = std::make_shared<FileWrapper>();
    w->contents_ = std::move(contents);
    return w;
}

FileWrapperRef FileWrapper::directory() {
    auto w = std::make_shared<FileWrapper>();
    w->directory_ = true;
    return w;
}

// Null for an unknown name, and also for a regular file, whose map stays empty.
FileWrapperRef FileWrapper::entry(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

bool FileWrapper::addFileWrapper(const std::string& name, FileWrapperRef wrapper) {
    // A regular file takes no entries, and a null child is refused because writeTree dereferences
    // each child.
    if (!directory_ || !wrapper || !isPlainEntryName(name)) return false;
    entries_[name] = std::move(wrapper);
    return true;
}

bool FileWrapper::addRegularFile(const std::string& name, core::Data contents) {
    return addFileWrapper(name, regularFile(std::move(contents)));
}

// ---- Reading ------------------------------------------------------------------------------

namespace {

// One instance serves the whole recursion, so the caps count the tree and not each folder.
struct ReadState {
    const FileWrapperLimits& limits;
    size_t entries = 0;
    uint64_t bytes = 0;
    std::string error;
};

bool readFileAt(int dirfd, const char* name, uint64_t size, ReadState& st, core::Data& out) {
    // Checked before the buffer is allocated. A total exactly at the cap passes; one byte more
    // fails.
    if (st.bytes + size > st.limits.maxTotalBytes) {
        st.error = "the package is larger than allowed";
        return false;
    }
    // Non-blocking: a FIFO swapped in after the type check cannot stall the read.
    int fd = openat(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        st.error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat sb;
    // The size came from a stat by name, before the open. Checking the opened descriptor catches a
    // file replaced or resized in between.
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode) || uint64_t(sb.st_size) != size) {
        close(fd);
        st.error = std::string(name) + " changed while it was read";
        return false;
    }
    out.resize(size_t(size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file ended early, so it shrank after the check; a short buffer is not
        // passed off as the contents.
        if (n <= 0) {
            close(fd);
            st.error = std::string("cannot read ") + name;
            return false;
        }
        done += size_t(n);
    }
    close(fd);
    st.bytes += size;
    return true;
}

// Takes ownership of fd: after fdopendir the descriptor belongs to the DIR and closedir closes it,
// so only the failure branch closes it directly. A null result ends the whole read, with the
// reason in st.error.
FileWrapperRef readDirectoryAt(int fd, int depth, ReadState& st) {
    auto dir = FileWrapper::directory();
    DIR* d = fdopendir(fd);
    if (!d) {
        close(fd);
        st.error = "cannot list a folder";
        return nullptr;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        names.push_back(std::move(name));
    }
    for (const std::string& name : names) {
        struct stat sb;
        if (fstatat(dirfd(d), name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode)) continue;  // symlinks, devices, sockets
        // Counted before the comparison: with a cap of 4096 the 4096th entry passes and the next
        // one fails. Skipped kinds do not reach the count, and neither does the root.
        if (++st.entries > st.limits.maxEntries) {
            st.error = "the package has too many entries";
            closedir(d);
            return nullptr;
        }
        if (S_ISREG(sb.st_mode)) {
            core::Data bytes;
            if (!readFileAt(dirfd(d), name.c_str(), uint64_t(sb.st_size), st, bytes)) {
                closedir(d);
                return nullptr;
            }
            dir->addRegularFile(name, std::move(bytes));
        } else {
            // The root has depth 0. With maxDepth 8 a folder at depth 8 is read, and one inside it
            // is refused.
            if (depth + 1 > st.limits.maxDepth) {
                st.error = "the package's folders nest too deep";
                closedir(d);
                return nullptr;
            }
            int sub = openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            // The child call closes sub itself. Each level keeps its own folder open meanwhile, so
            // maxDepth also bounds the open descriptors.
            FileWrapperRef child = readDirectoryAt(sub, depth + 1, st);
            if (!child) {
                closedir(d);
                return nullptr;
            }
            dir->addFileWrapper(name, child);
        }
    }
    closedir(d);
    return dir;
}

}  // namespace

FileWrapperRef FileWrapper::read(const fs::path& path, std::string* error, const FileWrapperLimits& limits) {
    ReadState st{limits, 0, 0, {}};
    struct stat sb;
    FileWrapperRef out;
    if (lstat(path.c_str(), &sb) != 0) {
        st.error = path.string() + ": " + std::strerror(errno);
    } else if (S_ISDIR(sb.st_mode)) {
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            st.error = path.string() + ": " + std::strerror(errno);
        else
            out = readDirectoryAt(fd, 0, st);
    } else if (S_ISREG(sb.st_mode)) {
        core::Data bytes;
        // A plain path relative to the working directory goes through the same checks as an entry
        // inside a folder.
        if (readFileAt(AT_FDCWD, path.c_str(), uint64_t(sb.st_size), st, bytes)) out = regularFile(std::move(bytes));
    } else {
        st.error = path.string() + " is neither a file nor a folder";
    }
    if (!out && error) *error = st.error;
    return out;
}

// ---- Writing ------------------------------------------------------------------------------

namespace {

bool syncFolder(const fs::path& p, std::string* error) {
    if (core::syncPath(p, true)) return true;
    if (error) *error = p.string() + ": the folder cannot be flushed: " + std::strerror(errno);
    return false;
}

// A re-save keeps the modes of what it replaces: the item at the same place in the old tree,
// when it is of the same kind. New items get 0666 / 0777 less the umask.
void keepMode(const fs::path& written, const fs::path& old, bool folder) {
    struct stat sb;
    // No old path, nothing at that path or a change of kind leaves the new item's mode alone.
    // lstat keeps a symlink's target from lending its mode.
    if (old.empty() || lstat(old.c_str(), &sb) != 0 || S_ISDIR(sb.st_mode) != folder) return;
    if (!folder && !S_ISREG(sb.st_mode)) return;
    chmod(written.c_str(), sb.st_mode & 07777);
}

bool writeBytes(const fs::path& p, const core::Data& bytes, std::string* error) {
    // O_EXCL makes an existing name an error, so a file is not overwritten or followed through a
    // link.
    int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error) *error = p.string() + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (error) *error = p.string() + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        done += size_t(n);
    }
    bool ok = core::syncDescriptor(fd);
    // close stands first in the condition so the descriptor is released even when the flush
    // failed.
    ok = close(fd) == 0 && ok;
    if (!ok && error) *error = p.string() + ": cannot be flushed";
    return ok;
}

// Writes w at p, children before the folder is finished. old runs in parallel through the tree
// being replaced, so entry "a/b" of the new tree takes its mode from "a/b" of the old one.
bool writeTree(const FileWrapper& w, const fs::path& p, const fs::path& old, std::string* error,
               const FileWrapper::EntryHook& hook) {
    if (w.isRegularFile()) {
        if (!writeBytes(p, w.regularFileContents(), error)) return false;
        keepMode(p, old, false);
    } else {
        if (mkdir(p.c_str(), 0777) != 0 && errno != EEXIST) {
            if (error) *error = p.string() + ": " + std::strerror(errno);
            return false;
        }
        for (const auto& [name, child] : w.fileWrappers())
            if (!writeTree(*child, p / name, old.empty() ? fs::path() : old / name, error, hook)) return false;
        keepMode(p, old, true);  // after the entries: the old mode may not allow writing them
        // Flushing the files does not record their names; the folder holding them needs a flush of
        // its own.
        if (!syncFolder(p, error)) return false;
    }
    // Runs for a folder only after its entries were written, so the root is reported last.
    if (hook && !hook(p)) {
        if (error) *error = "the write was stopped at " + p.string();
        return false;
    }
    return true;
}

// Errors are dropped here so that cleaning up cannot change the outcome of the save.
void removeQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

}  // namespace

bool FileWrapper::writeAtomically(const fs::path& path, std::string* error, const EntryHook& hook) const {
    // A bare name such as "a.txt" has no parent path; its folder is the working directory.
    const fs::path parent = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const std::string stem = path.filename().string();
    // For "a.pkg" this is ".a.pkg.saving-XXXXXX"; mkdtemp replaces the X's in this buffer. Lying
    // beside the target keeps both on one file system, which rename needs.
    std::string templ = (parent / ("." + stem + ".saving-XXXXXX")).string();
    if (!mkdtemp(templ.data())) {
        if (error) *error = parent.string() + ": " + std::strerror(errno);
        return false;
    }
    const fs::path holder = templ;  // a private folder; the new tree is written inside it
    const fs::path fresh = holder / "new";
    // A failed save removes its own temporary folder and those that earlier, killed saves of
    // the same target left behind.
    auto failed = [&] {
        removeQuietly(holder);
        core::removeSaveLeftovers(parent, stem);
        return false;
    };
    if (!writeTree(*this, fresh, path, error, hook)) return failed();
    struct stat sb;
    const bool exists = lstat(path.c_str(), &sb) == 0;
    bool ok = false;
    if (!exists) {
        ok = ::rename(fresh.c_str(), path.c_str()) == 0;
    } else if (isRegularFile() && !S_ISDIR(sb.st_mode)) {
        ok = ::rename(fresh.c_str(), path.c_str()) == 0;  // atomic over a file
    } else {
        // A plain rename cannot put a folder over a non-empty folder or swap a file for a folder.
        // The exchange takes either kind on either side and leaves the target name present
        // throughout.
        ok = renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
        if (!ok && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
            // No exchange on this file system: old -> backup, new -> target, drop the backup.
            const fs::path backup = holder / "old";
            ok = ::rename(path.c_str(), backup.c_str()) == 0;
            // If the new tree cannot take the freed name, the old one is moved back.
            if (ok && ::rename(fresh.c_str(), path.c_str()) != 0) {
                ::rename(backup.c_str(), path.c_str());
                ok = false;
            }
        }
    }
    if (!ok && error) *error = path.string() + ": " + std::strerror(errno);
    if (!ok) return failed();
    // The new tree is in place; a folder that cannot be flushed still fails the save, which
    // may then not survive a crash.
    ok = syncFolder(parent, error);
    removeQuietly(holder);  // after an exchange it holds the old tree
    return ok;
}

}  // namespace services
