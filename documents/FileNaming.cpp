/*
 * Works out drawing paths and file names, asking the disk only for the working directory and
 * whether a name exists. The folder tests normalise both sides, then walk their components side by
 * side. The two name searches count upwards until the predicate, or existsAt by default, reports a
 * free name; they create nothing.
 */
#include "documents/FileNaming.h"

#include <system_error>

namespace documents {

fs::path normalisedPath(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    fs::path normal = absolute.lexically_normal();
    // "/a/b/" normalises to "/a/b/" (an empty last component): drop it.
    if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path())
        normal = normal.parent_path();
    return normal;
}

bool pathIsInside(const fs::path& path, const fs::path& folder) {
    // The folder itself gives an empty string rather than nullopt, so it counts as inside.
    return pathRelativeTo(path, folder).has_value();
}

std::optional<std::string> pathRelativeTo(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return std::nullopt;
    const fs::path p = normalisedPath(path);
    const fs::path f = normalisedPath(folder);
    // For /x/Docs/a/b.oxl in /x/Docs the loop uses up the shared components and leaves a and
    // b.oxl, joined to a/b.oxl. A path that ends early or differs in one component is outside.
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // a trailing separator
        if (pi == p.end() || *pi != *fi) return std::nullopt;
    }
    fs::path rest;
    for (; pi != p.end(); ++pi)
        if (!pi->empty()) rest /= *pi;
    return rest.generic_string();
}

bool isSafeRelativeName(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    const fs::path p(name);
    if (p.is_absolute() || p.has_root_path()) return false;
    for (const auto& part : p) {
        const std::string s = part.string();
        if (s == ".." || s == ".") return false;
    }
    return true;
}

std::string sanitisedDeviceName(const std::string& deviceName) {
    std::string out;
    out.reserve(deviceName.size());
    // Read as unsigned char, bytes from 0x80 up stay clear of the 0x20 test, so UTF-8 letters pass
    // unchanged.
    for (unsigned char c : deviceName) out.push_back((c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? '-' : char(c));
    // Dots go first, then trailing spaces: "..My/Pad " becomes "My-Pad", while "... " ends up
    // empty and takes the fallback.
    size_t start = out.find_first_not_of('.');
    out = start == std::string::npos ? std::string() : out.substr(start);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out.empty() ? std::string("Ostrel") : out;
}

namespace {
bool existsAt(const fs::path& p) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    return fs::exists(fs::symlink_status(p, ec));
}
}  // namespace

fs::path freeNameForPattern(const fs::path& folder, const std::string& stem, const std::string& extension,
                            const std::function<bool(const fs::path&)>& isTaken) {
    const auto taken = isTaken ? isTaken : existsAt;
    for (unsigned long n = 0;; ++n) {
        std::string name = stem;
        if (n > 0) name += " " + std::to_string(n);
        name += "." + extension;
        fs::path candidate = folder / name;
        if (!taken(candidate)) return candidate;
    }
}

fs::path freeNameForMove(const fs::path& folder, const std::string& name,
                         const std::function<bool(const fs::path&)>& isTaken) {
    const auto taken = isTaken ? isTaken : existsAt;
    fs::path candidate = folder / name;
    if (!taken(candidate)) return candidate;
    const fs::path n(name);
    // Only the last extension is split off: a.b.oxl becomes a.b(1).oxl, and .hidden, which is all
    // stem, becomes .hidden(1).
    const std::string stem = n.stem().string();
    const std::string ext = n.extension().string();  // ".oxl" or empty
    for (unsigned long i = 1;; ++i) {
        candidate = folder / (stem + "(" + std::to_string(i) + ")" + ext);
        if (!taken(candidate)) return candidate;
    }
}

std::string nameWithoutCloudPlaceholder(const std::string& name) {
    const std::string suffix = ".icloud";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return name;
    // ".a.oxl.icloud" loses its seven last characters, then the leading dot. A name with nothing
    // but a dot before the suffix comes back whole.
    std::string out = name.substr(0, name.size() - suffix.size());
    if (!out.empty() && out.front() == '.') out.erase(0, 1);
    return out.empty() ? name : out;
}

}  // namespace documents
