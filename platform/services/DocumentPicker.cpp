/*
 * Lists the openable entries of a folder and keeps a process-wide queue of paths handed in from
 * outside. The queue is shared by all pickers, guarded by its own mutex, and emptied one path per
 * call.
 */
#include "platform/services/DocumentPicker.h"

#include <algorithm>

namespace services {

namespace {
std::mutex handOverMutex;
std::deque<fs::path> handedOver;

// "A.TXT" gives "txt"; a name without an extension gives an empty string.
std::string lowerExtension(const fs::path& p) {
    std::string ext = p.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}
}  // namespace

bool DocumentPicker::offers(const fs::path& path) const {
    const std::string ext = lowerExtension(path);
    return std::find(extensions_.begin(), extensions_.end(), ext) != extensions_.end();
}

std::vector<DocumentPicker::Entry> DocumentPicker::list(const fs::path& folder) const {
    std::vector<Entry> out;
    std::error_code ec;
    // The error-code forms do not throw: a folder that cannot be opened gives an empty list.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code sec;
        const bool dir = it->is_directory(sec);
        // The extension is tested before the kind, so a package folder counts as a file.
        if (offers(it->path())) out.push_back({it->path(), false});
        else if (dir) out.push_back({it->path(), true});
    }
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return out;
}

void DocumentPicker::handOver(const fs::path& path) {
    std::lock_guard<std::mutex> hold(handOverMutex);
    // Made absolute now, so a later change of working directory cannot redirect it.
    handedOver.push_back(fs::absolute(path).lexically_normal());
}

std::optional<fs::path> DocumentPicker::takeHandedOver() {
    std::lock_guard<std::mutex> hold(handOverMutex);
    if (handedOver.empty()) return std::nullopt;
    fs::path p = handedOver.front();
    handedOver.pop_front();
    return p;
}

}  // namespace services
