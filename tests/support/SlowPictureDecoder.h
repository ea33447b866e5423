#pragma once
// The standard picture decoder behind a gate the test opens: it says it is halfway, then waits
// (at most 20 s) for release(); so a test sees an import's progress on screen without
// depending on how fast the machine is. Give decoder() to OstrelFileManager::setPictureDecoder.

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "documents/PictureImport.h"

namespace testsupport {

struct SlowPictureDecoder {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false, waiting = false;

    documents::PictureDecoder decoder() {
        return [this](std::span<const uint8_t> bytes, int maxSide, std::string* error,
                      const documents::ImportProgressReport& progress) {
            if (progress) progress(0.5);
            {
                std::unique_lock lock(mutex);
                waiting = true;
                cv.notify_all();
                cv.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
            }
            return documents::decodePictureForImport(bytes, maxSide, error);
        };
    }
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    bool isWaiting() {
        std::lock_guard lock(mutex);
        return waiting && !open;
    }
};

}  // namespace testsupport
