#pragma once
// The cloud folder: a folder that a sync client keeps in step with the user's cloud drive.
// On Linux it is a configured folder (OSTREL_CLOUD_DIR, or the path given to the
// constructor); there is no cloud drive when neither names an existing or creatable folder.
// Every item below the folder counts as a cloud item and is always downloaded.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace services {

namespace fs = std::filesystem;

class CloudFolder {
public:
    virtual ~CloudFolder() = default;
    // The "Documents" folder of the cloud drive, created when missing; nullopt without one.
    virtual std::optional<fs::path> documentsFolder() = 0;
    virtual bool isAvailable() = 0;
    virtual bool isCloudItem(const fs::path& path) = 0;
    virtual bool isDownloaded(const fs::path&) { return true; }
    // Moves an item into or out of the cloud folder (rename; copy and delete across file
    // systems). Fails when something already exists at the target.
    virtual bool moveItem(const fs::path& from, const fs::path& to, std::error_code& ec) = 0;
    // The files the metadata query would find: every entry below the folder, not descending
    // into document packages (".oxl", ".bkx" folders are listed as items) nor into ".Trash".
    virtual std::vector<fs::path> scan() = 0;
};

// The Linux backend: root/"Documents" for a given root, else $OSTREL_CLOUD_DIR/"Documents".
class LocalCloudFolder : public CloudFolder {
public:
    explicit LocalCloudFolder(std::optional<fs::path> root = std::nullopt);
    std::optional<fs::path> documentsFolder() override;
    bool isAvailable() override;
    bool isCloudItem(const fs::path& path) override;
    bool moveItem(const fs::path& from, const fs::path& to, std::error_code& ec) override;
    std::vector<fs::path> scan() override;

private:
    std::optional<fs::path> root_;
};

// Rename, or copy then delete when the two paths are on different file systems. Never
// replaces an existing target.
bool moveReplacingNothing(const fs::path& from, const fs::path& to, std::error_code& ec);

}  // namespace services
