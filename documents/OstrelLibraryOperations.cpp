#include "documents/OstrelFileManager.h"
#include "documents/OstrelImagePickerViewController.h"

OstrelLibraryOperations OstrelLibraryOperations::standard() {
    OstrelLibraryOperations ops;
    // Failures are reported by the store itself (log and feedback); the screens only go on.
    ops.loadItemAtURL = [](const std::filesystem::path& url, std::function<void()> done) {
        OstrelFileManager::sharedFileManager()->loadItemAtURL_withCompletion(
            url, [done = std::move(done)](const std::optional<services::DocumentError>&) {
                if (done) done();
            });
    };
    ops.deleteItemAtURL = [](const std::filesystem::path& url, std::function<void()> done) {
        OstrelFileManager::sharedFileManager()->deleteItemAtURL_withCompletion(
            url, [done = std::move(done)](const std::optional<services::DocumentError>&) {
                if (done) done();
            });
    };
    ops.workingFolder = [] { return OstrelFileManager::sharedFileManager()->getCurrentWorkingFolder(); };
    ops.useCloudFolder = [] {
        auto fm = OstrelFileManager::sharedFileManager();
        const auto& env = fm->environment();
        return env.useICloudAsDefaultFolder && env.useICloudAsDefaultFolder() && fm->isICloudReady();
    };
    ops.cloud = OstrelFileManager::sharedFileManager()->environment().cloud;
    ops.lastFileUrl = [] { return OstrelFileManager::sharedFileManager()->lastFileUrl(); };
    return ops;
}
