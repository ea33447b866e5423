#pragma once
// The house-ad manager: the list of the maker's other apps that the app advertises. At every
// launch checkAds installs the shipped ad file into the Caches folder when the ad data version
// changed or the cached copy is gone, builds the lists from the cached file, and once a day
// fetches a newer file from the ad server (a setting) with the store data and iPad pictures of
// the advertised apps.
//
// A refresh downloads everything into a folder of its own first; only when every download has
// finished are the files moved into the cache and the new ad file written, which the next
// launch reads. A refresh that fails or is cut short leaves the cache as it was, and the next
// launch tries again. Requests are https only, with time-outs and caps (ad file 1 MiB, store
// data 256 KiB, pictures 4 MiB, at most 64 files); a status other than 2xx is a failure.
// Downloaded pictures are only decoded, with the safe decoders, never run or opened.
//
// Main thread only; the requests run on the HTTP client's network thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "info/AdVelbrookAppAds.h"
#include "platform/core/Object.h"
#include "platform/services/HttpClient.h"

inline constexpr const char* kAdManagerVersionKey = "AdManagerVersion";
inline constexpr const char* kAdManagerNextCheckKey = "AdManagerNextCheck";
inline constexpr const char* kAdManagerRatedKey = "AdManagerRated";
inline constexpr int64_t kAdDataVersion = 200170530;
inline constexpr const char* kAdFileName = "addata-v4.xml";

class AdManager;

class AdManagerDelegate {
public:
    virtual ~AdManagerDelegate() = default;
    virtual void managerDidStartDownloadingImages(AdManager&) {}
    virtual void managerDidFinishDownloadingImages(AdManager&) {}
};

enum AdManagerState : unsigned {
    AdManagerStateIdle = 0,
    AdManagerStateCheckScheduled = 1,
    AdManagerStateLoadingAdFile = 2,
    AdManagerStateDownloading = 3,
    AdManagerStateUpToDate = 4,
    AdManagerStateParseError = 5,
};

class AdManager : public core::Object {
    OSTREL_CLASS(AdManager, core::Object)
public:
    static void registerMethods(core::Methods<AdManager>& m);
    static std::shared_ptr<AdManager> sharedManager();
    // A fresh manager and empty record dictionaries (tests).
    static void resetForTesting();

    // What the manager asks of the world; tests set their own.
    struct Environment {
        std::function<services::HttpClientRef()> http;
        // A random number below n (the start app's pick).
        std::function<unsigned(unsigned n)> random;
        std::function<std::string()> country;  // the locale's country code
    };
    Environment& environment() { return env_; }

    std::weak_ptr<AdManagerDelegate> delegate;
    bool isPortrait() const { return portrait_; }
    void setPortrait(bool p) { portrait_ = p; }
    unsigned state() const { return state_; }
    const std::string& imagesURL() const { return settings_.imagesURL; }
    const std::string& landscapeFolder() const { return settings_.landscapeFolder; }
    const std::string& portraitFolder() const { return settings_.portraitFolder; }

    void checkAds(const core::Value& = {}) { checkAds(false); }
    void checkAds(bool force);
    void checkServer(const core::Value& = {});
    // The desktop has answered which apps are installed: the lists are built again from the
    // file read at launch.
    void schemesAnswered();

    // ---- The other-apps list (indexes are checked: past the end gives the empty answers) ------
    unsigned appsToDisplayOnOtherAppsCount() const { return unsigned(otherApps_.size()); }
    gfx::ImageRef imageToDisplayOnOtherAppsAtIndex(unsigned i) const;
    bool isFreeAppOnOtherAppsAtIndex(unsigned i) const;
    bool isNewAppOnOtherAppsAtIndex(unsigned i) const;
    std::string nameOnOtherAppsAtIndex(unsigned i) const;
    std::string appIdOnOtherAppsAtIndex(unsigned i) const;
    std::string appTitleOnOtherAppsAtIndex(unsigned i) const;
    std::string appDescriptionOnOtherAppsAtIndex(unsigned i) const;
    std::string priceOnOtherAppsAtIndex(unsigned i) const;
    unsigned ratingOnOtherAppsAtIndex(unsigned i) const;
    // ---- The start list ---------------------------------------------------------------------
    unsigned appsToDisplayOnStartCount() const { return unsigned(start_.size()); }
    gfx::ImageRef imageToDisplayOnStartAtIndex(unsigned i) const;
    bool isFreeAppOnStartAtIndex(unsigned i) const;
    bool isNewAppOnStartAtIndex(unsigned i) const;
    bool isIPadAppOnStartAtIndex(unsigned i) const;
    bool isIPhone5ReadyAppOnStartAtIndex(unsigned i) const;
    std::string appIdOnStartAtIndex(unsigned i) const;
    // ---- The banner list (nothing fills it) -------------------------------------------------
    unsigned appsToDisplayOnBannerCount() const { return unsigned(banner_.size()); }
    gfx::ImageRef imageToDisplayOnBannerAtIndex(unsigned i) const;
    bool isFreeAppOnBannerAtIndex(unsigned i) const;
    bool isNewAppOnBannerAtIndex(unsigned i) const;
    std::string appIdOnBannerAtIndex(unsigned i) const;
    // ---- The iPad ad ------------------------------------------------------------------------
    gfx::ImageRef imageForIPadAd() const;
    std::string appIdForIPadAd() const;
    std::string priceForIPadAd() const;
    unsigned ratingForIPadAd() const;

    bool isCampaignAvailable() const;
    // The answer of a rate prompt: 0 opens the store page, 0 and 2 remember this version.
    void alertView_didDismissWithButtonIndex(long button);

    // The lists' records (tests and screens).
    const std::vector<AdVelbrookAppAdsRef>& otherApps() const { return otherApps_; }
    const std::vector<AdVelbrookAppAdsRef>& startApps() const { return start_; }
    const AdVelbrookAppAdsRef& appToDisplayForIPad() const { return iPadApp_; }
    // The files still to fetch, fetched from the end.
    const std::vector<std::string>& filesToDownload() const { return files_; }
    // Where a refresh keeps its downloads until it is complete.
    static std::filesystem::path stagingFolder();
    // The address of a file to download ("" when it cannot be formed).
    std::string addressOfFile(const std::string& name) const;

    static constexpr size_t kMaxAdFileBytes = size_t(1) << 20;
    static constexpr size_t kMaxJSONBytes = size_t(256) << 10;
    static constexpr size_t kMaxImageBytes = size_t(4) << 20;
    static constexpr size_t kMaxFiles = 64;

private:
    void localAdDataReceived(const std::string& bytes);
    // Logs once when no program takes this app's own scheme.
    void warnIfNotBound();
    void currentAdDataReceived(const std::string& bytes);
    void downloadLastFile();
    void fileReceived(const std::string& bytes);
    void refreshFailed(const std::string& why);
    void finishRefresh();
    AdVelbrookAppAdsRef at(const std::vector<AdVelbrookAppAdsRef>& list, unsigned i) const {
        return i < list.size() ? list[i] : nullptr;
    }

    Environment env_;
    bool portrait_ = true;
    unsigned state_ = AdManagerStateIdle;
    AdDataSettings settings_;
    std::string adData_;
    std::vector<std::string> files_;
    std::vector<AdVelbrookAppAdsRef> start_, banner_, otherApps_;
    AdVelbrookAppAdsRef iPadApp_;
    int64_t storeNextCheck_ = 0;
    bool iPadChosen_ = false;
    bool warnedScheme_ = false;
    // The cached file as read at launch (a refresh is used from the next launch only).
    std::string launchData_;
    uint64_t generation_ = 0;
};
