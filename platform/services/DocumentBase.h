#pragma once
// The document base class: a document is read on a background queue and reports on the main
// queue; it is saved on one serial queue of its own (contents made there by the subclass,
// then written atomically: a package goes into a sibling temporary folder that is exchanged
// with the old one, so a failure or a crash at any point leaves the previous package whole),
// and the save reports on the main queue. The main thread never waits for a save.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include "platform/core/Dispatch.h"
#include "platform/services/FileWrapper.h"

namespace services {

enum class SaveOperation { ForCreating, ForOverwriting };

struct DocumentError {
    std::string domain;
    int code = 0;
    std::string description;
};

class DocumentBase : public std::enable_shared_from_this<DocumentBase> {
public:
    explicit DocumentBase(std::filesystem::path fileURL = {});
    virtual ~DocumentBase() = default;
    DocumentBase(const DocumentBase&) = delete;
    DocumentBase& operator=(const DocumentBase&) = delete;

    std::filesystem::path fileURL() const;
    void setFileURL(const std::filesystem::path& url);
    // Nothing here counts changes: a document says it has none unless a subclass knows better.
    virtual bool hasUnsavedChanges() const { return false; }
    bool isClosed() const { return closed_; }

    // Reads fileURL on a background queue (readFromURL), then calls completion(success) on main.
    void openWithCompletion(std::function<void(bool)> completion);
    // On the document's save queue: contentsForType(savingFileType()), then the atomic write;
    // completion(success) on main. A failure at any step is reported as a failure.
    void saveToURL(const std::filesystem::path& url, SaveOperation op, std::function<void(bool)> completion);
    // Waits for nothing; later saves and opens of a closed document still run.
    void close(std::function<void(bool)> completion = {});

    // The error of the last failed open or save.
    DocumentError lastError() const;

    // Observes every entry a save writes; answering false fails the save there (tests).
    void setEntryWriteHook(FileWrapper::EntryHook hook);

    const core::QueueRef& saveQueue() const { return saveQueue_; }

protected:
    // The subclass's steps. contentsForType runs on the save queue and answers the tree to
    // write (a regular file for single-file formats) or null with error set.
    virtual std::string savingFileType() const = 0;
    virtual FileWrapperRef contentsForType(const std::string& type, DocumentError& error) = 0;
    // Runs on a background queue.
    virtual bool readFromURL(const std::filesystem::path& url, const std::string& type, DocumentError& error) = 0;
    void setLastError(DocumentError e);

private:
    mutable std::mutex mutex_;
    std::filesystem::path fileURL_;
    core::QueueRef saveQueue_;
    DocumentError lastError_;
    FileWrapper::EntryHook hook_;
    std::atomic<bool> closed_{false};
};

}  // namespace services
