#include "documents/OstrelFileManager.h"
#include "documents/OstrelImagePickerViewController.h"

OstrelLibraryOperations OstrelLibraryOperations::standard() {
    OstrelLibraryOperations ops;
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
