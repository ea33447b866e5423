/*
 * Builds the set of store operations as closures over a function that answers the file manager, so
 * that each call asks for the manager anew instead of holding one.
 */
#include "documents/OstrelFileManager.h"
#include "documents/OstrelImagePickerViewController.h"

OstrelLibraryOperations OstrelLibraryOperations::standard() {
    return forFileManager([] { return OstrelFileManager::sharedFileManager(); });
}

OstrelLibraryOperations OstrelLibraryOperations::forFileManager(std::function<std::shared_ptr<OstrelFileManager>()> manager) {
    OstrelLibraryOperations ops;
    // Failures are reported by the store itself (log and feedback); the screens only go on.
    ops.loadItemAtURL = [manager](const std::filesystem::path& url, std::function<void()> done) {
        manager()->loadItemAtURL_withCompletion(
            url, [done = std::move(done)](const std::optional<services::DocumentError>&) {
                if (done) done();
            });
    };
    ops.deleteItemAtURL = [manager](const std::filesystem::path& url, std::function<void()> done) {
        manager()->deleteItemAtURL_withCompletion(
            url, [done = std::move(done)](const std::optional<services::DocumentError>&) {
                if (done) done();
            });
    };
    ops.workingFolder = [manager] { return manager()->getCurrentWorkingFolder(); };
    ops.useCloudFolder = [manager] {
        auto fm = manager();
        const auto& env = fm->environment();
        // An empty setting function counts as no, since calling an empty std::function throws; the
        // cloud must also be ready.
        return env.useICloudAsDefaultFolder && env.useICloudAsDefaultFolder() && fm->isICloudReady();
    };
    // Read once, while the operations are built, so the manager must already exist here and a
    // later change of its cloud is not followed.
    ops.cloud = manager()->environment().cloud;
    ops.lastFileUrl = [manager] { return manager()->lastFileUrl(); };
    return ops;
}
