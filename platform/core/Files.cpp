/*
 * Reads whole files under a size cap and replaces files through a temporary sibling that is
 * renamed over the target. Reading goes stat, open, fstat, then a loop that copes with a size
 * changing underneath it; each failure leaves a message in the result instead of throwing. Writing
 * goes createSavingFile, write, flush, close, rename, folder flush, and that order is what makes
 * the replacement atomic. The flushes go through syncDescriptor, whose replaceable hook, guarded
 * by a mutex, is the only shared state. Temporary names are built by savingName and recognised
 * again by isSavingName, so the two must change together.
 */
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// savingName writes this infix and isSavingName looks for it; changing it leaves leftovers with
// the old spelling unrecognised.
constexpr const char* kSavingInfix = ".saving-";
constexpr size_t kRandomLength = 6;

std::string describe(const fs::path& path, const std::string& why) { return path.string() + ": " + why; }

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a file";
    if (S_ISFIFO(mode)) return "is a pipe, not a file";
    if (S_ISSOCK(mode)) return "is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
    return "is not a regular file";
}

// Allocated once and never freed, so a flush during process exit still finds a live mutex; the
// hook below is kept the same way.
std::mutex& hookMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::function<int(int)>& syncHook() {
    static auto* h = new std::function<int(int)>;
    return *h;
}

// sizeof counts the terminating zero, hence the - 1: 62 usable characters. Uniqueness does not
// rest on the randomness, since createSavingFile opens with O_EXCL and draws again on a clash.
std::string randomSuffix() {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::string s;
    for (size_t i = 0; i < kRandomLength; ++i) s += kChars[device() % (sizeof kChars - 1)];
    return s;
}

bool isRandomChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

FileContents readChecked(const fs::path& path, uint64_t maxBytes);

}  // namespace

FileContents readRegularFile(const fs::path& path, uint64_t maxBytes) {
    FileContents out = readChecked(path, maxBytes);
    // readChecked names a reason only for NotRegular and TooLarge; every other failure arrives
    // here as None and becomes Unreadable, so an empty result always carries a reason.
    if (!out.data && out.reason == FileError::None) out.reason = FileError::Unreadable;
    return out;
}

std::optional<Data> readFile(const fs::path& path, uint64_t maxBytes) { return readRegularFile(path, maxBytes).data; }

namespace {

FileContents readChecked(const fs::path& path, uint64_t maxBytes) {
    FileContents out;
    struct stat before;
    if (::stat(path.c_str(), &before) != 0) {
        out.error = describe(path, std::strerror(errno));
        return out;
    }
    if (!S_ISREG(before.st_mode)) {
        out.reason = FileError::NotRegular;
        out.error = describe(path, kindOf(before.st_mode));
        return out;
    }
    if (uint64_t(before.st_size) > maxBytes) {
        out.reason = FileError::TooLarge;
        out.error = describe(path, "is larger than " + std::to_string(maxBytes) + " bytes");
        return out;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        out.error = describe(path, std::strerror(errno));
        return out;
    }
    struct stat opened;
    // Comparing inode and device proves that the descriptor is the very item stat approved, not
    // another one renamed into its place in between.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino ||
        opened.st_dev != before.st_dev) {
        ::close(fd);
        out.error = describe(path, "changed while it was opened");
        return out;
    }
    Data bytes;
    try {
        // The size reported by fstat is only a first guess; the loop below extends or trims the
        // buffer to what read really delivers.
        bytes.resize(size_t(opened.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        out.error = describe(path, "not enough memory to read it");
        return out;
    }
    size_t done = 0;
    for (;;) {
        // The buffer is full, which is also the starting state for a file reporting size 0. With a
        // 10-byte file and a cap of 12, the first read fills 10 bytes and the probe then returns
        // 0, which ends the loop; had the probe returned 3, 13 would exceed 12 and the file is
        // refused.
        if (done == bytes.size()) {
            // The file may have grown since fstat: look for more, within the cap.
            if (bytes.size() >= maxBytes + 1) break;
            uint8_t probe[4096];
            ssize_t n = ::read(fd, probe, sizeof probe);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                out.error = describe(path, std::strerror(errno));
                return out;
            }
            if (n == 0) break;
            if (bytes.size() + size_t(n) > maxBytes) {
                ::close(fd);
                out.reason = FileError::TooLarge;
        out.error = describe(path, "is larger than " + std::to_string(maxBytes) + " bytes");
                return out;
            }
            bytes.insert(bytes.end(), probe, probe + n);
            done = bytes.size();
            continue;
        }
        // read may deliver fewer bytes than asked for, so done advances by what came and the loop
        // goes round again.
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            out.error = describe(path, std::strerror(errno));
            return out;
        }
        if (n == 0) {  // shrank while it was read
            bytes.resize(done);
            break;
        }
        done += size_t(n);
    }
    ::close(fd);
    out.data = std::move(bytes);
    return out;
}

}  // namespace

// ---- Flushing -----------------------------------------------------------------------------

void setSyncHookForTests(std::function<int(int fd)> hook) {
    std::lock_guard lock(hookMutex());
    syncHook() = std::move(hook);
}

bool syncDescriptor(int fd) {
    // The hook is copied out under the lock and called after it is released, so a slow flush does
    // not block other threads and a hook may itself call setSyncHookForTests.
    std::function<int(int)> hook;
    {
        std::lock_guard lock(hookMutex());
        hook = syncHook();
    }
    return (hook ? hook(fd) : ::fsync(fd)) == 0;
}

bool syncPath(const fs::path& path, bool folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
    if (fd < 0) return false;
    bool ok = syncDescriptor(fd);
    if (!ok && folder && errno == EINVAL) ok = true;  // the file system cannot flush folders
    // close may overwrite errno, and callers build their message from the flush's value.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

// ---- Temporary siblings -------------------------------------------------------------------

std::string savingName(const std::string& name) { return "." + name + kSavingInfix + randomSuffix(); }

// Works backwards from the end, because the target's name may itself contain dots or the infix.
// For ".a.txt.saving-Ab12Cd" (20 characters) the infix starts at 20 - 6 - 8 = 6, which leaves the
// 5 characters from index 1, "a.txt", to compare with target.
bool isSavingName(const std::string& entry, const std::string& target) {
    const size_t infix = std::strlen(kSavingInfix);
    if (entry.size() < 1 + infix + kRandomLength + 1 || entry[0] != '.') return false;
    const size_t at = entry.size() - kRandomLength - infix;
    if (entry.compare(at, infix, kSavingInfix) != 0) return false;
    for (size_t i = entry.size() - kRandomLength; i < entry.size(); ++i)
        if (!isRandomChar(entry[i])) return false;
    if (at < 2) return false;  // the target's own name is not empty
    return target.empty() || (at - 1 == target.size() && entry.compare(1, at - 1, target) == 0);
}

size_t removeSaveLeftovers(const fs::path& folder, const std::string& target) {
    size_t removed = 0;
    std::error_code ec;
    // Paths are gathered first and removed afterwards, since deleting entries while a
    // directory_iterator walks the folder leaves it unspecified what the iterator still reports. A
    // folder that cannot be opened sets ec, and the answer is 0.
    std::vector<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isSavingName(it->path().filename().string(), target)) found.push_back(it->path());
    for (const fs::path& p : found) {
        std::error_code rec;
        // On error remove_all returns the largest uintmax_t, which is also above 0, so rec has to
        // be checked as well. A count of 0 means that the item was already gone.
        if (fs::remove_all(p, rec) > 0 && !rec) {
            ++removed;
            logTagged("FILES", "removed the leftover of an unfinished save: %s", p.c_str());
        }
    }
    return removed;
}

int createSavingFile(const fs::path& target, fs::path& created, std::string* error) {
    // The sibling must be in the target's own folder: rename cannot cross file systems. A bare
    // file name has an empty parent path, which stands for the current folder.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    struct stat existing;
    const bool replaces = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = dir / savingName(target.filename().string());
        // 0666: the kernel takes the umask off a new file.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            // Only a name clash is worth another attempt; any other error would most likely
            // repeat, so it ends the search at once.
            if (errno == EEXIST) continue;
            if (error) *error = describe(candidate, std::strerror(errno));
            return -1;
        }
        // The mode given to open is reduced by the umask, so the old file's bits, set-id and
        // sticky bits included, are put on explicitly. This happens before any data is written.
        if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            if (error) *error = describe(candidate, std::strerror(errno));
            ::close(fd);
            ::unlink(candidate.c_str());
            return -1;
        }
        created = std::move(candidate);
        return fd;
    }
    if (error) *error = describe(target, "no free temporary name beside it");
    return -1;
}

// ---- Atomic writes ------------------------------------------------------------------------

bool writeFileAtomically(const fs::path& path, const Data& data, std::string* error) {
    std::string why;
    auto fail = [&](const std::string& text) {
        why = text;
        logTagged("FILES", "writing %s failed: %s", path.c_str(), why.c_str());
        if (error) *error = why;
        return false;
    };
    fs::path temp;
    const int fd = createSavingFile(path, temp, &why);
    if (fd < 0) return fail(why);
    size_t off = 0;
    bool ok = true;
    // write may accept only part of the data, so off moves by the count returned. Empty data skips
    // the loop and yields an empty file.
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        off += size_t(n);
    }
    if (!ok) why = std::strerror(errno);
    // The contents must reach the disk before the rename; otherwise a crash could leave the
    // target's name on a file whose data was never stored.
    if (ok && !syncDescriptor(fd)) {
        ok = false;
        why = std::string("cannot be flushed: ") + std::strerror(errno);
    }
    // Some file systems report a write error only at close, so its result counts too. The
    // descriptor is closed even after an earlier failure, whose message is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return fail(why);
    }
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The rename has already happened here, so false means that the new contents are in place but
    // the folder's change is not confirmed on disk.
    if (!syncPath(dir, true)) return fail("its folder cannot be flushed: " + std::string(std::strerror(errno)));
    return true;
}

bool writeFileAtomically(const fs::path& path, const std::string& text, std::string* error) {
    return writeFileAtomically(path, Data(text.begin(), text.end()), error);
}

}  // namespace core
