/*
 * Copies a file into an export folder without replacing anything there. FolderExportSink only
 * picks the folder; copyIntoFolderUniquely reads the source, writes and flushes a temporary copy,
 * then tries numbered names until one can be linked.
 */
#include "platform/services/ExportSink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/core/Paths.h"

namespace services {

bool ExportSink::canExport(const fs::path& file) {
    std::error_code ec;
    // Follows a symlink to its target; an error while looking counts as no.
    return fs::is_regular_file(file, ec);
}

FolderExportSink::FolderExportSink(std::optional<fs::path> folder) {
    if (folder) {
        folder_ = *folder;
    } else {
        folder_ = core::Paths::exports();
    }
}

std::optional<fs::path> FolderExportSink::exportFile(const fs::path& file, std::string* error) {
    return copyIntoFolderUniquely(file, folder_, error);
}

std::optional<fs::path> copyIntoFolderUniquely(const fs::path& file, const fs::path& folder, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<fs::path> {
        if (error) *error = why;
        return std::nullopt;
    };
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return fail("no file at " + file.string());
    // Missing parent folders are made too; a folder that already exists is no error.
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
    auto bytes = core::readFile(file);
    if (!bytes) return fail("cannot read " + file.string());
    // Write the whole copy under a hidden name first, then give it its name with link(),
    // which fails instead of replacing an existing file.
    // The copy gets 0666 less the umask, as any new file.
    fs::path created;
    std::string why;
    // The temporary file lies in the target folder itself, because link() cannot cross file
    // systems.
    int fd = core::createSavingFile(folder / file.filename(), created, &why);
    if (fd < 0) return fail(why);
    const std::string tmpl = created.string();
    const uint8_t* p = bytes->data();
    size_t left = bytes->size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    // Flushed before it gets its final name, so that name does not appear with contents still
    // unwritten.
    if (ok) ok = core::syncDescriptor(fd);
    ::close(fd);
    if (!ok) {
        ::unlink(tmpl.c_str());
        return fail("cannot write the copy");
    }
    const std::string stem = file.stem().string();
    const std::string ext = file.extension().string();
    for (unsigned n = 0; n < 100000; ++n) {
        // For "a.tar.gz" the stem is "a.tar" and the extension ".gz", so n = 0 tries "a.tar.gz"
        // and n = 1 tries "a.tar(1).gz".
        fs::path candidate = folder / (n ? stem + "(" + std::to_string(n) + ")" + ext : file.filename().string());
        if (::link(tmpl.c_str(), candidate.c_str()) == 0) {
            ::unlink(tmpl.c_str());
            return candidate;
        }
        // Only a taken name is worth another try; other errors would come back for the next number
        // as well.
        if (errno != EEXIST) break;
    }
    ::unlink(tmpl.c_str());
    return fail("no free name in " + folder.string());
}

}  // namespace services
