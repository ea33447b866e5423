#pragma once
// The house-ad records: one per app of the ad file, in two process-wide dictionaries (the
// local one, from the cached file, and the server one, from the file just fetched), with the
// names of their cached files in the Caches folder, their prices, ratings and campaigns.
//
// Record names come from element names of the ad file and become parts of file names: only
// names of letters, digits, "_" and "-" are taken (nothing can name a path outside the
// cache). Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Image.h"

class AdVelbrookAppAds;
using AdVelbrookAppAdsRef = std::shared_ptr<AdVelbrookAppAds>;

// The store lookup answer of an app, as far as the records read it.
struct AdStoreData {
    bool hasResult = false;
    std::optional<double> price;
    std::string currency;
    double averageUserRating = 0, averageUserRatingForCurrentVersion = 0;
};

class AdVelbrookAppAds {
public:
    // What the records ask of the world (tests replace it).
    struct Environment {
        std::function<int64_t()> now;                      // seconds since 1970
        std::function<bool()> isPad;                       // the interface idiom is not phone
        std::function<double()> screenHeight;              // points
        std::function<bool(const std::string&)> canOpenScheme;  // "ostrel" (no "://")
        std::function<std::filesystem::path()> caches;     // the Caches folder
        // A resource image by name (the app's own pictures of its sister apps); null when none.
        std::function<gfx::ImageRef(const std::string&)> resourceImage;
    };
    static Environment& environment();
    static void resetEnvironment();
    // The desktop's answer whether a program handles the scheme (the default canOpenScheme).
    // xdg-mime takes from a tenth of a second to seconds on a busy machine, so it is asked on
    // a background thread, one scheme after another, and the answers are kept for the run.
    // Until its answer is in a scheme counts as handled (an app that may be installed is not
    // advertised); the ad manager builds its lists again once the answers are in.
    static bool desktopCanOpenScheme(const std::string& scheme);
    // Forgets the answers (tests; questions under way still answer).
    static void forgetSchemeAnswers();

    // The record of that name in the chosen dictionary, made with the defaults on first use;
    // null for a name that is not of letters, digits, "_" and "-".
    static AdVelbrookAppAdsRef velbrookAppAdsWithName_Local(const std::string& name, bool local);
    static const std::map<std::string, AdVelbrookAppAdsRef>& dictionary(bool local);
    static void clearDictionary(bool local);
    static bool isValidName(const std::string& name);

    AdVelbrookAppAds(std::string name, bool local) : name_(std::move(name)), isLocal_(local) {}

    const std::string& name() const { return name_; }
    const std::string& appId() const { return appId_; }
    void setAppId(std::string v) { appId_ = std::move(v); }
    const std::string& appTitle() const { return appTitle_; }
    void setAppTitle(std::string v) { appTitle_ = std::move(v); }
    const std::string& appDescription() const { return appDescription_; }
    void setAppDescription(std::string v) { appDescription_ = std::move(v); }
    bool isLocal() const { return isLocal_; }
    bool isFree() const { return isFree_; }
    void setIsFree(bool v) { isFree_ = v; }
    bool isNew() const { return isNew_; }
    void setIsNew(bool v) { isNew_ = v; }
    bool isIPad() const { return isIPad_; }
    bool isIPhone5Ready() const { return isIPhone5Ready_; }
    void setIsIPhone5Ready(bool v) { isIPhone5Ready_ = v; }
    int32_t version() const { return version_; }
    void setVersion(int32_t v) { version_ = v; }
    // MM/DD/YYYY. A text that is not a valid date of that form is refused (false, logged) and
    // the date stays.
    std::string date() const;
    bool setDate(const std::string& text);
    int32_t dateValue() const { return date_; }  // YYYYMMDD
    // On a device that is not a phone: the iPad edition's identifier becomes appId.
    void setIPadAppId(const std::string& id);

    // ---- The ad list ------------------------------------------------------------------------
    void addAd_withType(const std::string& name, unsigned type);  // 1 regular, 0 fullscreen
    size_t adsCount() const { return ads_.size(); }
    // Bounds-checked: "" and 0 past the end.
    std::string adAtIndex(size_t i) const { return i < ads_.size() ? ads_[i].first : std::string(); }
    unsigned adTypeAtIndex(size_t i) const { return i < ads_.size() ? ads_[i].second : 0; }
    uint32_t indexOfAd(const std::string& name) const;
    bool isFullscreen(const std::string& name) const;
    bool isRegular(const std::string& name) const;
    bool isBanner(const std::string& name) const;

    // ---- Cached files -----------------------------------------------------------------------
    std::string startImageName() const;
    std::string inAppImageName() const;
    std::string iPadImageName() const { return name_ + "_ipad"; }
    std::string bannerImageName() const { return name_ + "_banner"; }
    std::string iTunesDataName() const { return name_ + "_itunes"; }
    std::filesystem::path startImagePath() const;
    std::filesystem::path inAppImagePath() const;
    std::filesystem::path iPadImagePath() const;
    std::filesystem::path bannerImagePath() const;
    std::filesystem::path iTunesDataPath() const;

    gfx::ImageRef startImage();
    gfx::ImageRef inAppImage();
    gfx::ImageRef iPadImage();
    gfx::ImageRef bannerImage();
    const std::optional<AdStoreData>& iTunesData();
    bool startImageExists() const;
    bool inAppImageExists() const;
    bool iPadImageExists() const;
    bool bannerImageExists() const;
    bool iTunesDataExists() const;
    // The image when it has the size of a promotion page's picture, else the resource image
    // named after the record.
    gfx::ImageRef resizedImage(const gfx::ImageRef& image) const;

    // ---- Derived ----------------------------------------------------------------------------
    std::string price();
    unsigned rating();
    bool isAppInstalled() const;
    bool hasAppCampaignBegun() const;
    bool isAppCampaignActive() const;
    // The campaign's start: local midnight of the date, in seconds since 1970.
    int64_t campaignStart() const;
    // The URL scheme of the app: the name without "_free" and "_", lower case.
    std::string urlScheme() const;

    std::vector<std::string> filesToDownloadFrom(const std::string& listing);
    std::string description() const;

    // The store lookup answer parsed (keys results[0].price, currency, averageUserRating,
    // averageUserRatingForCurrentVersion); none when it is no JSON object.
    static std::optional<AdStoreData> parseStoreData(const std::string& json);
    // The price text of a price and currency code ("$2.99", "€2.99", "2.99 CHF").
    static std::string formatPrice(double price, const std::string& currency);

private:
    gfx::ImageRef loadImage(const std::filesystem::path& path) const;
    std::string name_;
    std::string appId_, appTitle_, appDescription_;
    bool isLocal_ = false, isFree_ = false, isNew_ = false, isIPad_ = false, isIPhone5Ready_ = false;
    int32_t version_ = -1;
    int32_t date_ = 19700101;
    std::vector<std::pair<std::string, unsigned>> ads_;
    bool startLoaded_ = false, inAppLoaded_ = false, iPadLoaded_ = false, bannerLoaded_ = false, jsonLoaded_ = false;
    gfx::ImageRef startImage_, inAppImage_, iPadImage_, bannerImage_;
    std::optional<AdStoreData> jsonData_;
};

// The ad file parsed into the chosen dictionary; the settings (images-url, folders) go to the
// given callback. False with an error text and line on malformed XML.
struct AdDataSettings {
    std::string imagesURL, portraitFolder, landscapeFolder;
};
bool parseAdData(const std::string& xml, bool local, AdDataSettings& settings, std::string* error, int* line);
