/*
 * Works out the app's folders from environment variables and hands them out as paths. Documents,
 * caches, config and resources go through get(), which resolves each one once and keeps it in a
 * shared struct under one mutex. The temporary folder is kept there too, but has its own route
 * because its creation can fail and because it is paired with an open, locked descriptor. That
 * lock is the signal between processes: the owner holds it, and the sweep removes only folders
 * whose lock it can take. The remaining folders are worked out again on each call.
 */
#include "platform/core/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace core {

namespace {

// A slot is empty until its folder is first asked for. The mutex guards the slots and also the
// descriptor in temporaryLockFd(), which is changed only by code that runs with it held.
struct Resolved {
    std::mutex mutex;
    std::optional<fs::path> documents, caches, config, temporary, resources;
};

Resolved& resolved() {
    static auto* r = new Resolved;  // never destroyed: worker threads may ask for paths at exit
    return *r;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

fs::path homeFolder() {
    std::string h = env("HOME");
    return h.empty() ? fs::path("/tmp") : fs::path(h);
}

// A relative value counts as unset: with HOME=/home/u, XDG_CACHE_HOME=cache gives /home/u/.cache.
fs::path xdg(const char* var, const char* fallback) {
    std::string v = env(var);
    if (!v.empty() && fs::path(v).is_absolute()) return fs::path(v);
    return homeFolder() / fallback;
}

// A failure is logged but the path is still returned, so the caller meets the error when it first
// uses the folder.
fs::path ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) logTagged("PATHS", "cannot create %s: %s", p.c_str(), ec.message().c_str());
    return p;
}

fs::path root() { return fs::path(env("OSTREL_HOME")); }

constexpr const char* kTemporaryPrefix = "ostrel-tmp-";
constexpr int kStaleAfterSeconds = 10;  // a folder younger than this may be one being set up

// The open folder of this process's temporary folder, holding a lock that tells other
// processes it is in use (-1 when there is none).
int& temporaryLockFd() {
    static int fd = -1;
    return fd;
}

// The caller holds r.mutex. The folder is deleted before the lock is let go, so a sweep in another
// process cannot take it halfway through. The slot stays set; reset() clears it afterwards.
void dropTemporary(Resolved& r) {
    if (r.temporary) {
        std::error_code ec;
        fs::remove_all(*r.temporary, ec);
    }
    if (temporaryLockFd() >= 0) {
        ::close(temporaryLockFd());
        temporaryLockFd() = -1;
    }
}

void removeTemporary() {
    auto& r = resolved();
    std::lock_guard lock(r.mutex);  // a worker thread may still be resolving it
    dropTemporary(r);
}

// mkdtemp swaps its six X characters for letters and digits, so a match has 11 + 6 = 17
// characters: "ostrel-tmp-a1B2c3" passes, "ostrel-tmp-a1B2c" does not.
bool isTemporaryName(const std::string& name) {
    const std::string prefix = kTemporaryPrefix;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

fs::path temporaryBase() {
    if (!root().empty()) return ensure(root() / "tmp");
    const std::string t = env("TMPDIR");
    return fs::path(!t.empty() && fs::path(t).is_absolute() ? t : "/tmp");
}

}  // namespace

size_t Paths::sweepStaleTemporaryFolders() {
    const fs::path base = temporaryBase();
    size_t removed = 0;
    DIR* d = ::opendir(base.c_str());
    if (!d) return 0;
    // The names are gathered first, so that no entry is removed while readdir is still walking the
    // folder.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (isTemporaryName(e->d_name)) names.emplace_back(e->d_name);
    const time_t now = ::time(nullptr);
    for (const std::string& name : names) {
        struct stat sb;
        // Only our own folders, never a symlink planted in a shared /tmp.
        if (::fstatat(dirfd(d), name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(sb.st_mode) ||
            sb.st_uid != ::geteuid() || now - sb.st_mtime < kStaleAfterSeconds)
            continue;
        const int fd = ::openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A live process holds the lock on its folder; a killed one has let it go.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The lock just taken is held until the close below, so another process sweeping at
            // the same time skips this folder.
            std::error_code ec;
            fs::remove_all(base / name, ec);
            if (!ec) {
                ++removed;
                logTagged("PATHS", "removed the stale temporary folder %s", (base / name).c_str());
            }
        }
        ::close(fd);
    }
    ::closedir(d);
    return removed;
}

namespace {

// The caller holds the mutex, which also guards the two statics changed here: the lock descriptor
// and the registered flag.
std::optional<fs::path> makeTemporary() {
    const fs::path base = temporaryBase();
    // mkdtemp writes the final name into this buffer, so templ is the real path from then on.
    std::string templ = (base / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    if (!mkdtemp(templ.data())) {
        // Never fall back to a shared folder with predictable names: the caller fails instead.
        logTagged("PATHS", "cannot make a private temporary folder in %s: %s", base.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    ::chmod(templ.c_str(), 0700);
    // A flock belongs to the open file, which child processes share. O_CLOEXEC closes the child's
    // copy when it starts another program; otherwise that program could keep the folder looking in
    // use after this process ends.
    const int fd = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) temporaryLockFd() = fd;
    else if (fd >= 0) ::close(fd);
    // One exit handler is enough even when reset() leads to a second folder, since the handler
    // looks up the current one when it runs.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(removeTemporary);
    }
    return fs::path(templ);
}

fs::path findResources() {
    std::string v = env("OSTREL_RESOURCES");
    if (!v.empty()) return fs::path(v);
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Goes up from the binary's folder to its prefix: /opt/app/bin/ostrel gives
        // /opt/app/share/ostrel.
        fs::path installed = exe.parent_path().parent_path() / "share" / "ostrel";
        if (fs::is_directory(installed, ec)) return installed;
    }
#ifdef OSTREL_SOURCE_RESOURCES
    return fs::path(OSTREL_SOURCE_RESOURCES);
#else
    return fs::current_path() / "resources";
#endif
}

// The mutex is not recursive and is held while make runs, so make must not call a Paths method
// that locks it. The path is copied out under the lock, so a later reset() does not change what a
// caller already has.
fs::path get(std::optional<fs::path>& slot, const std::function<fs::path()>& make) {
    std::lock_guard lock(resolved().mutex);
    if (!slot) slot = make();
    return *slot;
}

}  // namespace

fs::path Paths::documents() {
    return get(resolved().documents, [] {
        // With HOME=/home/u and neither OSTREL_HOME nor XDG_DATA_HOME set, this gives
        // /home/u/.local/share/ostrel/Documents.
        return ensure(root().empty() ? xdg("XDG_DATA_HOME", ".local/share") / "ostrel" / "Documents" : root() / "Documents");
    });
}

fs::path Paths::caches() {
    return get(resolved().caches, [] {
        return ensure(root().empty() ? xdg("XDG_CACHE_HOME", ".cache") / "ostrel" : root() / "Caches");
    });
}

fs::path Paths::config() {
    return get(resolved().config, [] {
        return ensure(root().empty() ? xdg("XDG_CONFIG_HOME", ".config") / "ostrel" : root() / "config");
    });
}

fs::path Paths::temporary() {
    auto& r = resolved();
    std::lock_guard lock(r.mutex);
    if (!r.temporary) {
        r.temporary = makeTemporary();  // a failure is not kept: the next call tries again
        if (!r.temporary) return {};
    }
    return *r.temporary;
}

fs::path Paths::resources() { return get(resolved().resources, findResources); }

// The folder is only named here, not created. The last resort calls temporary(), which takes the
// mutex, so this must not be called with it held.
fs::path Paths::pictures() {
    if (std::string v = env("OSTREL_PHOTOS_DIR"); !v.empty()) return fs::path(v);
    if (!root().empty()) return root() / "Pictures";
    if (std::string v = env("XDG_PICTURES_DIR"); !v.empty()) return fs::path(v) / "Ostrel";
    if (std::string h = env("HOME"); !h.empty()) return fs::path(h) / "Pictures" / "Ostrel";
    // No home: a folder of this process's own, never a fixed name in the shared /tmp.
    const fs::path t = temporary();
    return t.empty() ? fs::path() : t / "Pictures";
}

std::optional<fs::path> Paths::cloud() {
    if (std::string v = env("OSTREL_CLOUD_DIR"); !v.empty()) return fs::path(v);
    return std::nullopt;
}

fs::path Paths::exports() {
    if (std::string v = env("OSTREL_EXPORT_DIR"); !v.empty()) return fs::path(v);
    // documents() creates its own folder, but Exports inside it is left for the caller to create.
    return documents() / "Exports";
}

fs::path Paths::videos() {
    if (std::string v = env("OSTREL_VIDEOS_DIR"); !v.empty()) return fs::path(v);
    if (!root().empty()) return root() / "Videos";
    if (std::string v = env("XDG_VIDEOS_DIR"); !v.empty()) return fs::path(v) / "Ostrel";
    if (std::string h = env("HOME"); !h.empty()) return fs::path(h) / "Videos" / "Ostrel";
    const fs::path t = temporary();
    return t.empty() ? fs::path() : t / "Videos";
}

fs::path Paths::pickerStart() {
    std::error_code ec;
    if (std::string v = env("OSTREL_PICKER_DIR"); !v.empty() && fs::is_directory(v, ec)) return fs::path(v);
    if (std::string h = env("HOME"); !h.empty() && fs::is_directory(h, ec)) return fs::path(h);
    return {};
}

// This deletes the temporary folder with its contents, so paths into it that were handed out
// earlier stop working.
void Paths::reset() {
    auto& r = resolved();
    std::lock_guard lock(r.mutex);
    dropTemporary(r);
    r.documents.reset();
    r.caches.reset();
    r.config.reset();
    r.temporary.reset();
    r.resources.reset();
}

}  // namespace core
