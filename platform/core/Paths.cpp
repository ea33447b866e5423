#include "platform/core/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/core/Log.h"

namespace fs = std::filesystem;

namespace core {

namespace {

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

fs::path xdg(const char* var, const char* fallback) {
    std::string v = env(var);
    if (!v.empty() && fs::path(v).is_absolute()) return fs::path(v);
    return homeFolder() / fallback;
}

fs::path ensure(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec) logTagged("PATHS", "cannot create %s: %s", p.c_str(), ec.message().c_str());
    return p;
}

fs::path root() { return fs::path(env("OSTREL_HOME")); }

void removeTemporary() {
    auto& r = resolved();
    std::lock_guard lock(r.mutex);  // a worker thread may still be resolving it
    if (r.temporary) {
        std::error_code ec;
        fs::remove_all(*r.temporary, ec);
    }
}

fs::path makeTemporary() {
    fs::path base = root().empty() ? fs::path(env("TMPDIR").empty() ? "/tmp" : env("TMPDIR")) : ensure(root() / "tmp");
    std::string templ = (base / "ostrel-XXXXXX").string();
    if (!mkdtemp(templ.data())) {
        logTagged("PATHS", "mkdtemp in %s failed", base.c_str());
        return base;
    }
    chmod(templ.c_str(), 0700);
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
        fs::path installed = exe.parent_path().parent_path() / "share" / "ostrel";
        if (fs::is_directory(installed, ec)) return installed;
    }
#ifdef OSTREL_SOURCE_RESOURCES
    return fs::path(OSTREL_SOURCE_RESOURCES);
#else
    return fs::current_path() / "resources";
#endif
}

fs::path get(std::optional<fs::path>& slot, const std::function<fs::path()>& make) {
    std::lock_guard lock(resolved().mutex);
    if (!slot) slot = make();
    return *slot;
}

}  // namespace

fs::path Paths::documents() {
    return get(resolved().documents, [] {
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

fs::path Paths::temporary() { return get(resolved().temporary, makeTemporary); }

fs::path Paths::resources() { return get(resolved().resources, findResources); }

void Paths::reset() {
    auto& r = resolved();
    std::lock_guard lock(r.mutex);
    if (r.temporary) {
        std::error_code ec;
        fs::remove_all(*r.temporary, ec);
    }
    r.documents.reset();
    r.caches.reset();
    r.config.reset();
    r.temporary.reset();
    r.resources.reset();
}

std::optional<Data> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Data d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return d;
}

bool writeFileAtomically(const fs::path& path, const Data& data) {
    fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string templ = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    int fd = mkstemp(templ.data());
    if (fd < 0) {
        logTagged("FILES", "cannot create a temporary file beside %s", path.c_str());
        return false;
    }
    fchmod(fd, 0644);
    size_t off = 0;
    bool ok = true;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        off += size_t(n);
    }
    if (ok && fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(templ.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        logTagged("FILES", "writing %s failed", path.c_str());
        ::unlink(templ.c_str());
        return false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool writeFileAtomically(const fs::path& path, const std::string& text) {
    return writeFileAtomically(path, Data(text.begin(), text.end()));
}

}  // namespace core
