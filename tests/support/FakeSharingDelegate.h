#pragma once
// A sharing delegate for tests: it records every file it is asked to export with the bytes
// the file held at that moment, and can act as a delegate without the export method.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "sharing/OstrelSharingDelegate.h"

namespace sharingtest {

class FakeSharingDelegate : public OstrelSharingDelegate {
    OSTREL_CLASS(FakeSharingDelegate, OstrelSharingDelegate)
public:
    struct Share {
        std::filesystem::path url;
        std::string type;
        std::optional<core::Data> bytes;  // none when no file was there
    };
    std::vector<Share> shares;
    bool implementsShare = true;
    std::shared_ptr<services::PhotoLibrary> library;

    std::shared_ptr<services::PhotoLibrary> photoLibrary() override { return library; }
    bool shareFileAtURL_type(const std::filesystem::path& url, const std::string& type) override {
        if (!implementsShare) return false;
        shares.push_back({url, type, core::readFile(url)});
        return true;
    }
};

}  // namespace sharingtest
