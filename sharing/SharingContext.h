#pragma once
// What the sharers use of the outside world, in one object: the keychain, the HTTP client,
// the user defaults (also the provider hosts and the app's service keys, which are
// settings), the browser sign-in and the presenter of the sign-in page. The app makes one
// (standardContext()); tests make their own with a memory keychain, a loopback-capable HTTP
// client and hosts pointed at in-process servers.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/core/UserDefaults.h"
#include "platform/services/HttpClient.h"
#include "platform/services/Keychain.h"
#include "platform/services/OAuth1.h"
#include "platform/services/WebSignIn.h"
#include "platform/ui/ViewController.h"

// Settings (user-defaults keys) and their defaults.
inline constexpr const char* kSharingFlickrWebURL = "OstrelSharingFlickrWebURL";        // https://www.flickr.com
inline constexpr const char* kSharingFlickrUploadURL = "OstrelSharingFlickrUploadURL";  // https://up.flickr.com
inline constexpr const char* kSharingFlickrConsumerKey = "OstrelSharingFlickrConsumerKey";
inline constexpr const char* kSharingFlickrConsumerSecret = "OstrelSharingFlickrConsumerSecret";
// Empty: a loopback listener takes the callback; else a URL of the app's scheme.
inline constexpr const char* kSharingFlickrCallbackURL = "OstrelSharingFlickrCallbackURL";
inline constexpr const char* kSharingTumblrWebURL = "OstrelSharingTumblrWebURL";  // https://www.tumblr.com
inline constexpr const char* kSharingTumblrAPIURL = "OstrelSharingTumblrAPIURL";  // https://api.tumblr.com
inline constexpr const char* kSharingTumblrConsumerKey = "OstrelSharingTumblrConsumerKey";
inline constexpr const char* kSharingTumblrConsumerSecret = "OstrelSharingTumblrConsumerSecret";
// The callback registered with Tumblr for the app (the app's URL scheme).
inline constexpr const char* kSharingTumblrCallbackURL = "OstrelSharingTumblrCallbackURL";
inline constexpr const char* kSharingDropboxAPIURL = "OstrelSharingDropboxAPIURL";  // https://api.dropbox.com
inline constexpr const char* kSharingDropboxContentURL = "OstrelSharingDropboxContentURL";
inline constexpr const char* kSharingDropboxWebURL = "OstrelSharingDropboxWebURL";
inline constexpr const char* kSharingDropboxAppKey = "OstrelSharingDropboxAppKey";
inline constexpr const char* kSharingDropboxAppSecret = "OstrelSharingDropboxAppSecret";
inline constexpr const char* kSharingPicasaURL = "OstrelSharingPicasaURL";  // https://picasaweb.google.com

class SharingContext {
public:
    services::KeychainRef keychain;
    services::HttpClientRef http;
    core::UserDefaults* defaults = nullptr;
    services::WebSignIn* webSignIn = nullptr;
    // Shows and removes the sign-in page; by default the key window's root view controller
    // presents it as a form sheet.
    std::function<void(const ui::ViewControllerRef&)> presentPage;
    std::function<void(const ui::ViewControllerRef&)> dismissPage;
    // OAuth clock and nonces (tests fix them); empty: the signer's own.
    services::oauth::Signer::ClockFn oauthClock;
    services::oauth::Signer::NonceFn oauthNonce;

    // A setting: the user-defaults value when set, else the built-in default.
    std::string setting(const std::string& key) const;

    // The app's context, from the installed services object: its keychain, HTTP client and
    // user defaults.
    static std::shared_ptr<SharingContext> standardContext();
    // The context new sharers take: the services object's, made on first use.
    static std::shared_ptr<SharingContext> current();
    static void setCurrent(std::shared_ptr<SharingContext> context);
};
using SharingContextRef = std::shared_ptr<SharingContext>;

// The error a sharer reports: a domain ("SharingFlickr"), a code and the text shown.
struct SharingError {
    std::string domain;
    long code = 1;
    std::string localizedDescription;
    bool operator==(const SharingError&) const = default;
};
// Completion blocks take an optional error: none on success, and for a sign-in, none also
// when the user cancelled.
using SharingErrorOpt = std::optional<SharingError>;
