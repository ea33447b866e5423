/*
 * Runs a document's reads on a global background queue and its saves one after another on a serial
 * queue, with completions posted to the main queue. Each queued block holds a shared pointer to
 * the document, so the object stays alive until its work ends and must already be owned by a
 * shared_ptr when an open or save starts. One mutex guards the URL, the last error and the write
 * hook, which are touched from several threads; it is held only for the copy or assignment.
 */
#include "platform/services/DocumentBase.h"

#include "platform/core/Log.h"
#include "platform/core/RunLoop.h"

namespace services {

DocumentBase::DocumentBase(std::filesystem::path fileURL)
    : fileURL_(std::move(fileURL)), saveQueue_(core::makeSerialQueue("document.save")) {
    // Documents are made on the main thread: bind the main run loop to it now, before a
    // background read or save asks which thread is the main one.
    core::RunLoop::main();
}

std::filesystem::path DocumentBase::fileURL() const {
    std::lock_guard lock(mutex_);
    return fileURL_;
}

void DocumentBase::setFileURL(const std::filesystem::path& url) {
    std::lock_guard lock(mutex_);
    fileURL_ = url;
}

DocumentError DocumentBase::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void DocumentBase::setLastError(DocumentError e) {
    std::lock_guard lock(mutex_);
    lastError_ = std::move(e);
}

void DocumentBase::setEntryWriteHook(FileWrapper::EntryHook hook) {
    std::lock_guard lock(mutex_);
    hook_ = std::move(hook);
}

void DocumentBase::openWithCompletion(std::function<void(bool)> completion) {
    auto self = shared_from_this();
    core::globalQueue()->async([self, completion = std::move(completion)] {
        DocumentError error;
        // One copy of the URL serves both arguments, so path and type agree even if setFileURL
        // runs meanwhile. The type keeps its dot: "a.txt" gives ".txt".
        const std::filesystem::path url = self->fileURL();
        const bool ok = self->readFromURL(url, url.extension().string(), error);
        if (!ok) self->setLastError(error);
        core::mainQueue()->async([completion, ok] {
            if (completion) completion(ok);
        });
    });
}

void DocumentBase::saveToURL(const std::filesystem::path& url, SaveOperation, std::function<void(bool)> completion) {
    auto self = shared_from_this();
    saveQueue_->async([self, url, completion = std::move(completion)] {
        DocumentError error;
        bool ok = false;
        FileWrapperRef contents = self->contentsForType(self->savingFileType(), error);
        if (contents) {
            // The hook is copied out and called with the mutex free; a hook that asked for
            // fileURL() under the lock would deadlock.
            FileWrapper::EntryHook hook;
            {
                std::lock_guard lock(self->mutex_);
                hook = self->hook_;
            }
            std::string message;
            ok = contents->writeAtomically(url, &message, hook);
            if (!ok) {
                core::log("There was an error when writing file: %s", message.c_str());
                error = {"DocumentBase", 2, message};
            }
        }
        if (ok) {
            // The document moves to the new URL only after a successful write, so a failed save
            // leaves fileURL as it was.
            self->setFileURL(url);
        } else {
            if (error.description.empty()) error = {"DocumentBase", 1, "the document has no contents to save"};
            // Stored before the completion is queued, so a completion that got false can read
            // lastError. A later success does not clear it.
            self->setLastError(error);
        }
        core::mainQueue()->async([completion, ok] {
            if (completion) completion(ok);
        });
    });
}

void DocumentBase::close(std::function<void(bool)> completion) {
    closed_ = true;
    if (completion) core::mainQueue()->async([completion] { completion(true); });
}

}  // namespace services
