#pragma once
// The document picker: an in-app list of the files of a folder that can be opened (document
// packages show as files), and the files handed to the app from outside (`ostrel --open
// PATH`, files dropped on the window), kept until the app asks for them.

#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace services {

namespace fs = std::filesystem;

class DocumentPicker {
public:
    // Extensions (without dot, lower case) the picker offers.
    explicit DocumentPicker(std::vector<std::string> extensions) : extensions_(std::move(extensions)) {}
    // The entries of folder the picker offers, sorted by name: folders to descend into and
    // files (or packages) with an offered extension. Hidden entries are left out.
    struct Entry {
        fs::path path;
        bool isFolder = false;
    };
    std::vector<Entry> list(const fs::path& folder) const;
    bool offers(const fs::path& path) const;

    // Files handed over from outside, oldest first.
    static void handOver(const fs::path& path);
    static std::optional<fs::path> takeHandedOver();

private:
    std::vector<std::string> extensions_;
};

}  // namespace services
