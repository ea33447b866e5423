/*
 * Treats a local folder as the cloud drive: finds its "Documents" folder, tells which paths lie in
 * it, moves items and lists them. The other queries start from documentsFolder, which creates the
 * folder when missing, so even isAvailable can write to disk. Without a usable folder they answer
 * false or an empty list. Moves do not consult the root at all.
 */
#include "platform/services/CloudFolder.h"

#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>

#include <fcntl.h>

namespace services {

LocalCloudFolder::LocalCloudFolder(std::optional<fs::path> root) : root_(std::move(root)) {
    if (!root_) root_ = core::Paths::cloud();
}

std::optional<fs::path> LocalCloudFolder::documentsFolder() {
    if (!root_) return std::nullopt;
    fs::path docs = (fs::absolute(*root_) / "Documents").lexically_normal();
    std::error_code ec;
    fs::create_directories(docs, ec);
    // Judges by the result, not by ec, so a path that exists but is no directory also gives
    // nullopt.
    if (!fs::is_directory(docs, ec)) return std::nullopt;
    return docs;
}

bool LocalCloudFolder::isAvailable() { return documentsFolder().has_value(); }

bool LocalCloudFolder::isCloudItem(const fs::path& path) {
    auto docs = documentsFolder();
    if (!docs) return false;
    const fs::path p = fs::absolute(path).lexically_normal();
    auto pi = p.begin();
    // Compares whole path components, so "/c/Documents2/a" is not taken as inside "/c/Documents".
    // The folder itself counts as a cloud item. Paths are normalised as text, without following
    // symlinks.
    for (auto di = docs->begin(); di != docs->end(); ++di, ++pi) {
        if (di->empty()) continue;
        if (pi == p.end() || *pi != *di) return false;
    }
    return true;
}

namespace {
bool copyThenRemove(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return false;
    }
    // The source is deleted only once the whole copy has succeeded.
    fs::remove_all(from, ec);
    return !ec;
}
}  // namespace

bool moveReplacingNothing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    ec.clear();
    std::error_code sec;
    // symlink_status does not follow links, so a dangling symlink at the target also counts as
    // existing.
    if (fs::exists(fs::symlink_status(to, sec))) {
        ec = std::make_error_code(std::errc::file_exists);
        return false;
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return copyThenRemove(from, to, ec);
    // EINVAL and ENOSYS mean the file system or kernel lacks the no-replace flag; only then does
    // the plain rename below run.
    if (errno != EINVAL && errno != ENOSYS) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
#endif
    fs::rename(from, to, ec);
    if (ec == std::errc::cross_device_link) return copyThenRemove(from, to, ec);
    return !ec;
}

bool LocalCloudFolder::moveItem(const fs::path& from, const fs::path& to, std::error_code& ec) {
    return moveReplacingNothing(from, to, ec);
}

std::vector<fs::path> LocalCloudFolder::scan() {
    std::vector<fs::path> out;
    auto docs = documentsFolder();
    if (!docs) return out;
    std::error_code ec;
    fs::recursive_directory_iterator it(*docs, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        std::error_code sec;
        // A symlink to a directory is listed as an item and not entered.
        const bool isDir = it->is_directory(sec) && !it->is_symlink(sec);
        if (isDir && name == ".Trash") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = p.extension().string();
        if (isDir && (ext == ".oxl" || ext == ".bkx")) {
            it.disable_recursion_pending();
            out.push_back(p);
            continue;
        }
        // Plain folders are not listed themselves, only what is found inside them.
        if (!isDir) out.push_back(p);
    }
    return out;
}

}  // namespace services
