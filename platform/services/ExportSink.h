#pragma once
// Where exported files go: a copy into a chosen folder, or the configured exports folder
// ($OSTREL_EXPORT_DIR, else the Documents folder's "Exports"). The copy is written to a
// temporary name and linked to its final name, which never replaces a file: a taken name
// becomes "<stem>(1).<ext>", "<stem>(2).<ext>" and so on.

#include <filesystem>
#include <optional>
#include <string>

namespace services {

namespace fs = std::filesystem;

class ExportSink {
public:
    virtual ~ExportSink() = default;
    // The path of the copy, or nullopt (error set) when nothing was written.
    virtual std::optional<fs::path> exportFile(const fs::path& file, std::string* error = nullptr) = 0;
    // Whether a file can be exported at all ("no app can take it" otherwise).
    virtual bool canExport(const fs::path& file);
};

class FolderExportSink : public ExportSink {
public:
    explicit FolderExportSink(std::optional<fs::path> folder = std::nullopt);
    std::optional<fs::path> exportFile(const fs::path& file, std::string* error = nullptr) override;
    const fs::path& folder() const { return folder_; }

private:
    fs::path folder_;
};

// Copies file into folder under its own name or the first free "<stem>(n)<ext>".
std::optional<fs::path> copyIntoFolderUniquely(const fs::path& file, const fs::path& folder, std::string* error);

}  // namespace services
