#pragma once
// The addresses the info panel, the push registration and the house ads use. Each is a
// setting (a user-defaults key) with no address built in: a missing one switches its feature
// off (logged, and on screen where the user asked for it).

#include <string>

namespace infosettings {

// Pages opened in the browser.
inline constexpr const char* kPhotoSharingPage = "OstrelInfoPhotoSharingURL";    // the maker on a photo-sharing service
inline constexpr const char* kShortMessagePage = "OstrelInfoShortMessageURL";    // the maker on a short-message service
inline constexpr const char* kWebsite = "OstrelInfoWebsiteURL";                  // the maker's web site
inline constexpr const char* kSocialPage = "OstrelInfoSocialPageURL";            // the maker's page on a social network
inline constexpr const char* kDesktopEditionPage = "OstrelInfoDesktopEditionURL";  // the sister product's desktop edition
// The store's product page of an app: this address followed by the app's store identifier.
inline constexpr const char* kStoreProductPagePrefix = "OstrelInfoStoreProductPagePrefix";
// This product's store identifier.
inline constexpr const char* kStoreIdentifier = "OstrelInfoStoreIdentifier";
inline constexpr const char* kSupportMail = "OstrelInfoSupportMail";

// Servers the app talks to (https; a loopback http address in tests).
inline constexpr const char* kNotificationServer = "OstrelNotificationServerURL";
inline constexpr const char* kAdServer = "OstrelAdServerURL";
inline constexpr const char* kStoreLookupServer = "OstrelStoreLookupURL";
// Host names whose links a pushed message makes tappable besides http://, https:// and www.
// (two link-shortening services and the app store), separated by blanks or commas.
inline constexpr const char* kPushLinkHosts = "OstrelPushLinkHosts";

// The value in the current services object's user defaults, "" when unset.
std::string setting(const char* key);
// The store product page of an app identifier ("" when the prefix is unset or the identifier
// is not made of digits).
std::string storePageForAppId(const std::string& appId);

}  // namespace infosettings
