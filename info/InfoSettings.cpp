/*
 * Reads settings from the current services object's defaults and builds store page addresses from
 * them.
 */
#include "info/InfoSettings.h"

#include <algorithm>
#include <cctype>

#include "platform/core/UserDefaults.h"
#include "services/OstrelServices.h"

namespace infosettings {

std::string setting(const char* key) {
    auto& defaults = OstrelServices::current()->defaults();
    return defaults.stringForKey(key);
}

std::string storePageForAppId(const std::string& appId) {
    std::string prefix = setting(kStoreProductPagePrefix);
    // Identifiers longer than 20 characters are refused too; otherwise "123" gives the prefix
    // followed by 123.
    if (prefix.empty() || appId.empty() || appId.size() > 20) return "";
    if (!std::all_of(appId.begin(), appId.end(), [](unsigned char c) { return std::isdigit(c); })) return "";
    return prefix + appId;
}

}  // namespace infosettings
