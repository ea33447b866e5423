/*
 * Chooses which other apps to advertise from a cached XML file and refreshes that file and its
 * pictures from a server, at most about once a day unless forced. checkAds fills the cache from
 * the shipped file when needed, builds the lists from it and starts or schedules checkServer. The
 * reply lists the files to fetch; they are downloaded one at a time into a staging folder and
 * moved into the cache only when the queue is empty. state_ guards each step, and replies that
 * arrive in another state are dropped. A refresh does not rebuild the lists on show: the new file
 * is read by the next checkAds.
 */
#include "info/AdManager.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <random>

#include "info/InfoSettings.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DesktopHandOff.h"
#include "services/OstrelServices.h"

namespace {

// In seconds, like kDay and the times compared in checkAds.
constexpr double kServerCheckDelay = 10;
constexpr int64_t kDay = 86400;

std::shared_ptr<AdManager>& instance() {
    static std::shared_ptr<AdManager> m;
    return m;
}

core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }

std::filesystem::path caches() { return AdVelbrookAppAds::environment().caches(); }

int64_t now() { return AdVelbrookAppAds::environment().now(); }

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Takes the two letters after the underscore: "de_DE.UTF-8" gives "DE". Values without a country,
// such as "C" or "C.UTF-8", fall through to the next variable and in the end to "US". The case is
// kept as found.
std::string localeCountry() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        auto us = s.find('_');
        if (us == std::string::npos || us + 3 > s.size()) continue;
        std::string c = s.substr(us + 1, 2);
        if (std::isalpha(static_cast<unsigned char>(c[0])) && std::isalpha(static_cast<unsigned char>(c[1]))) return c;
    }
    return "US";
}

AdManager::Environment defaultEnvironment() {
    AdManager::Environment e;
    e.http = [] { return OstrelServices::current()->httpClient(); };
    // Gives a number below n, and 0 when n is 0, where the modulo would be undefined. The
    // generator is seeded once, at the first draw.
    e.random = [](unsigned n) {
        static std::mt19937 g(unsigned(std::time(nullptr)));
        return n ? unsigned(g() % n) : 0u;
    };
    e.country = localeCountry;
    return e;
}

// Failure is logged and returned but ends nothing by itself; the callers here carry on without the
// file.
bool writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::string error;
    if (core::writeFileAtomically(path, bytes, &error)) return true;
    core::logWarning("Ads: cannot write %s: %s", path.filename().c_str(), error.c_str());
    return false;
}

}  // namespace

void AdManager::registerMethods(core::Methods<AdManager>& m) {
    // This name must match the one that checkAds hands to performAfter and cancelPerforms, which
    // find the method by its text.
    m.add("checkServer", [](AdManager& self, const core::Value&) {
        self.checkServer();
        return core::Value();
    });
}

// Made at first use and kept until resetForTesting. It must live in a shared_ptr, since the
// requests call shared_from_this.
std::shared_ptr<AdManager> AdManager::sharedManager() {
    auto& m = instance();
    if (!m) {
        m = core::make<AdManager>();
        m->env_ = defaultEnvironment();
    }
    return m;
}

void AdManager::resetForTesting() {
    if (auto& m = instance()) {
        // The scheduled check is cancelled and the generation raised before the instance goes, so
        // neither a timer nor a late reply can act on the old manager if someone else still holds
        // it.
        core::RunLoop::main().cancelPerforms(m.get());
        ++m->generation_;
    }
    instance().reset();
    AdVelbrookAppAds::clearDictionary(true);
    AdVelbrookAppAds::clearDictionary(false);
}

// Lies inside the cache folder, so that finishRefresh can move files out of it by renaming and
// need not copy them between volumes.
std::filesystem::path AdManager::stagingFolder() { return caches() / "ad-refresh.partial"; }

// ---- The launch refresh ----------------------------------------------------------------------

void AdManager::checkAds(bool force) {
    // A finished or unreadable earlier round may start again. A scheduled check gives way only to
    // force, and a refresh that is loading or downloading is never interrupted, even by force.
    if (state_ == AdManagerStateUpToDate || state_ == AdManagerStateParseError) {
        state_ = AdManagerStateIdle;
    } else if (state_ == AdManagerStateCheckScheduled && force) {
        core::RunLoop::main().cancelPerforms(this, "checkServer");
        state_ = AdManagerStateIdle;
    } else if (state_ != AdManagerStateIdle) {
        return;
    }
    // Allows one warning about the URL scheme per round; schemesAnswered may ask again in the same
    // round without repeating it.
    warnedScheme_ = false;
    warnIfNotBound();

    const int64_t t = now();
    std::error_code ec;
    std::filesystem::create_directories(caches(), ec);
    const auto cached = caches() / kAdFileName;
    // The shipped file goes into the cache when the ad data version changes, and again when the
    // desktop has cleared the cache folder (which it may do at any time).
    if (defaults().integerForKey(kAdManagerVersionKey) != kAdDataVersion || !std::filesystem::exists(cached, ec)) {
        // The version is stored before the copy is made. Should the copy fail, the missing cache
        // file makes the next call try again, whatever the stored version says.
        defaults().setInteger(kAdManagerVersionKey, kAdDataVersion);
        defaults().synchronize();
        core::log("Copying default files");
        if (std::filesystem::exists(cached, ec)) {
            core::log("Removing item %s", cached.filename().c_str());
            std::filesystem::remove(cached, ec);
        }
        auto resources = core::Paths::resources();
        std::filesystem::path source = resources / kAdFileName;
        // The tablet list replaces the general one only if it is really among the resources;
        // otherwise the general file is used there too.
        if (AdVelbrookAppAds::environment().isPad()) {
            auto pad = resources / "addata-v4-ipad.xml";
            if (std::filesystem::is_regular_file(pad, ec)) {
                core::log("Found this file in resources: %s", pad.c_str());
                source = pad;
            }
        }
        if (auto bytes = core::readFile(source, kMaxAdFileBytes)) writeBytes(cached, std::string(bytes->begin(), bytes->end()));
    }
    if (auto bytes = core::readFile(cached, kMaxAdFileBytes)) {
        // Kept for the whole run, because schemesAnswered builds the lists from these bytes a
        // second time.
        launchData_.assign(bytes->begin(), bytes->end());
        localAdDataReceived(launchData_);
    } else
        core::logWarning("Ads: no readable ad file in the cache");

    if (force) {
        // The next check time is only remembered here; finishRefresh writes it to the defaults
        // once the refresh has succeeded. At t = 1000000 it becomes 1086400.
        storeNextCheck_ = t + kDay;
        state_ = AdManagerStateCheckScheduled;
        checkServer();
        return;
    }
    const int64_t next = defaults().integerForKey(kAdManagerNextCheckKey);
    // An unreadable cached file does not prevent this: the state is set to scheduled over the
    // parse error, so a server copy can still replace the broken file.
    if (next < t) {
        core::log("AdManager will check XML on server (#%lld > #%lld)", (long long)t, (long long)next);
        storeNextCheck_ = t + kDay;
        state_ = AdManagerStateCheckScheduled;
        core::RunLoop::main().performAfter(shared_from_this(), "checkServer", core::Value(), kServerCheckDelay);
    } else {
        core::log("Local XML is recent (#%lld > #%lld)", (long long)next, (long long)t);
    }
}

void AdManager::warnIfNotBound() {
    if (warnedScheme_) return;
    auto own = AdVelbrookAppAds("ostrel", true);
    if (AdVelbrookAppAds::environment().canOpenScheme(own.urlScheme())) return;
    warnedScheme_ = true;
    core::logWarning("This application seems not bound to the URL %s://", own.urlScheme().c_str());
}

// Builds the lists again from the launch data, since checks such as isAppInstalled may give
// another answer now. It does nothing before checkAds has read a file or after that file failed to
// parse.
void AdManager::schemesAnswered() {
    warnIfNotBound();
    if (!launchData_.empty() && state_ != AdManagerStateParseError) localAdDataReceived(launchData_);
}

// ---- The lists -------------------------------------------------------------------------------

void AdManager::localAdDataReceived(const std::string& bytes) {
    std::string error;
    int line = 0;
    AdDataSettings settings;
    // The flag true files the entries under the launch data, false under the data just fetched;
    // the two sets are looked up separately. On failure the lists from an earlier call stay as
    // they are.
    if (!parseAdData(bytes, true, settings, &error, &line)) {
        core::logWarning("XML parsing error: %s (line #%d)", error.c_str(), line);
        state_ = AdManagerStateParseError;
        return;
    }
    settings_ = settings;
    core::log("XML parsing ok");
    start_.clear();
    banner_.clear();
    otherApps_.clear();
    auto global = AdVelbrookAppAds::velbrookAppAdsWithName_Local("velbrook_global", true);
    std::vector<std::string> seen;
    for (size_t i = 0; global && i < global->adsCount(); ++i) {
        std::string name = global->adAtIndex(i);
        // The app does not advertise itself, and a name listed twice counts once.
        if (name == "ostrel" || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        auto r = AdVelbrookAppAds::velbrookAppAdsWithName_Local(name, true);
        // Leaves out apps the user already has, campaigns that have not begun and apps without a
        // start picture in reach.
        if (!r || r->isAppInstalled() || !r->hasAppCampaignBegun() || !r->startImageExists()) continue;
        // Active campaigns go to the front, so the later one in the file comes first among them: A
        // active, B not, C active gives C, A, B. isCampaignAvailable relies on this order.
        if (r->isAppCampaignActive())
            otherApps_.insert(otherApps_.begin(), r);
        else
            otherApps_.push_back(r);
    }
    if (AdVelbrookAppAds::environment().isPad()) {
        // Chosen once per run: a second pass from schemesAnswered keeps the choice, even if the
        // first pass found no app with a tablet picture.
        if (!iPadChosen_) {
            for (const auto& r : otherApps_)
                if (r->iPadImageExists()) {
                    iPadApp_ = r;
                    break;
                }
            iPadChosen_ = true;
        }
        // The app shown in the tablet ad is taken out, so it does not appear a second time among
        // the other apps.
        if (iPadApp_) otherApps_.erase(std::remove(otherApps_.begin(), otherApps_.end(), iPadApp_), otherApps_.end());
    }
    if (!start_.empty() || otherApps_.empty()) return;
    // The start app: indices drawn at random, each tried once, until one has its start image.
    std::vector<bool> tried(otherApps_.size(), false);
    // Counts the apps not yet drawn. An index drawn again is skipped without lowering it, so the
    // loop ends only after a hit or once each app has been looked at.
    size_t left = otherApps_.size();
    while (left > 0) {
        unsigned i = env_.random ? env_.random(unsigned(otherApps_.size())) % unsigned(otherApps_.size()) : 0;
        if (tried[i]) continue;
        tried[i] = true;
        --left;
        if (otherApps_[i]->startImageExists()) {
            start_.push_back(otherApps_[i]);
            break;
        }
    }
}

// ---- The server refresh ----------------------------------------------------------------------

std::string AdManager::addressOfFile(const std::string& name) const {
    if (endsWith(name, "_itunes")) {
        std::string lookup = infosettings::setting(infosettings::kStoreLookupServer);
        // The app's identifier from the file being fetched: an app new to it has none in the
        // cached file yet.
        const std::string appName = name.substr(0, name.size() - 7);
        auto app = AdVelbrookAppAds::velbrookAppAdsWithName_Local(appName, false);
        if (!app || app->appId().empty()) app = AdVelbrookAppAds::velbrookAppAdsWithName_Local(appName, true);
        if (lookup.empty() || !app) return "";
        while (!lookup.empty() && lookup.back() == '/') lookup.pop_back();
        return lookup + "/lookup?" +
               services::formURLEncode({{"id", app->appId()}, {"country", env_.country ? env_.country() : "US"}});
    }
    if (settings_.imagesURL.empty()) return "";
    std::string url = settings_.imagesURL;
    if (name.find("start") != std::string::npos || endsWith(name, "banner")) {
        const std::string& folder = portrait_ ? settings_.portraitFolder : settings_.landscapeFolder;
        url += folder;
    }
    return url + name + (name.find("start") != std::string::npos ? ".png" : ".jpg");
}

// Runs from the timer or directly from a forced checkAds. Without a server setting the state
// returns to idle, and the ads come from the cache alone.
void AdManager::checkServer(const core::Value&) {
    core::log("Checking server");
    std::string server = infosettings::setting(infosettings::kAdServer);
    if (server.empty()) {
        core::log("No ad server is set: the ads come from the cached file");
        state_ = AdManagerStateIdle;
        return;
    }
    auto http = env_.http ? env_.http() : nullptr;
    if (!http) return;
    state_ = AdManagerStateLoadingAdFile;
    while (!server.empty() && server.back() == '/') server.pop_back();
    services::HttpRequest request;
    request.url = server + "/Ads/" + kAdFileName;
    request.connectTimeout = 15;
    request.totalTimeout = 60;
    request.maxResponseBytes = kMaxAdFileBytes;
    std::weak_ptr<AdManager> weak = std::static_pointer_cast<AdManager>(shared_from_this());
    // The reply may come after a reset or in another state, so the handler holds the manager
    // weakly and compares generation and state before it touches anything.
    const uint64_t generation = generation_;
    http->send(request, [weak, generation](services::HttpResponse r) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || self->state_ != AdManagerStateLoadingAdFile) return;
        // A reply counts only if the transfer completed with a 2xx status; the body of an error
        // page must not reach the parser.
        if (!r.completed() || r.status < 200 || r.status > 299) {
            self->refreshFailed(r.completed() ? "status " + std::to_string(r.status) : r.errorText);
            return;
        }
        self->currentAdDataReceived(r.body);
    });
}

// One exit for a refresh that breaks off. The queue and the staging folder are emptied together,
// so a partial set of downloads never reaches the cache.
void AdManager::refreshFailed(const std::string& why) {
    core::logWarning("Ads: the refresh failed (%s); the cached ads stay", why.c_str());
    files_.clear();
    adData_.clear();
    std::error_code ec;
    std::filesystem::remove_all(stagingFolder(), ec);
    // Nothing is stored: the next launch checks again.
    state_ = AdManagerStateIdle;
}

void AdManager::currentAdDataReceived(const std::string& bytes) {
    std::string error;
    int line = 0;
    AdDataSettings settings;
    // Only the fetched entries are dropped, so that apps from an earlier refresh do not mix with
    // the new ones. The launch entries behind the current lists stay.
    AdVelbrookAppAds::clearDictionary(false);
    if (!parseAdData(bytes, false, settings, &error, &line)) {
        core::logWarning("XML parsing error: %s (line #%d)", error.c_str(), line);
        state_ = AdManagerStateParseError;
        return;
    }
    core::log("XML parsing ok");
    // Held in memory until finishRefresh writes it. Writing it now could leave a cached list that
    // names pictures which never arrived.
    adData_ = bytes;
    // The server's settings name where its pictures are.
    settings_ = settings;
    files_.clear();
    const bool pad = AdVelbrookAppAds::environment().isPad();
    // The app's own entry in the fetched data lists the apps to show; each of those then names the
    // files it needs.
    auto listing = AdVelbrookAppAds::velbrookAppAdsWithName_Local(pad ? "ostrel_ipad" : "ostrel", false);
    std::vector<std::string> seen;
    for (size_t i = 0; listing && i < listing->adsCount(); ++i) {
        std::string name = listing->adAtIndex(i);
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
        seen.push_back(name);
        auto r = AdVelbrookAppAds::velbrookAppAdsWithName_Local(name, false);
        if (!r) continue;
        for (auto& f : r->filesToDownloadFrom(listing->name())) files_.push_back(f);
    }
    if (files_.size() > kMaxFiles) {
        core::logWarning("Ads: %zu files to fetch, only the first %zu are fetched", files_.size(), kMaxFiles);
        // Bounds the number of requests that one server file can cause. Files beyond the limit are
        // simply not fetched in this round.
        files_.resize(kMaxFiles);
    }
    std::error_code ec;
    // Clears leftovers of a run that was cut short, which finishRefresh would otherwise move into
    // the cache with the new files.
    std::filesystem::remove_all(stagingFolder(), ec);
    std::filesystem::create_directories(stagingFolder(), ec);
    // Set before the delegate is told, so a checkAds call from inside the delegate finds the
    // refresh running and returns.
    state_ = AdManagerStateDownloading;
    if (auto d = delegate.lock()) d->managerDidStartDownloadingImages(*this);
    downloadLastFile();
}

// Starts the request for the last name in the queue but leaves the name there; fileReceived needs
// it to know what arrived and then removes it. The two call each other until the queue is empty,
// so one request is open at a time.
void AdManager::downloadLastFile() {
    if (files_.empty()) {
        finishRefresh();
        return;
    }
    const std::string name = files_.back();
    std::string url = addressOfFile(name);
    auto http = env_.http ? env_.http() : nullptr;
    // A single file without an address ends the whole refresh, unlike a file with bad contents,
    // which fileReceived just skips.
    if (url.empty() || !http) {
        refreshFailed("no address for " + name);
        return;
    }
    core::log("URL: %s", services::urlForLog(url).c_str());
    services::HttpRequest request;
    request.url = url;
    request.connectTimeout = 15;
    request.totalTimeout = 60;
    request.maxResponseBytes = endsWith(name, "itunes") ? kMaxJSONBytes : kMaxImageBytes;
    std::weak_ptr<AdManager> weak = std::static_pointer_cast<AdManager>(shared_from_this());
    const uint64_t generation = generation_;
    http->send(request, [weak, generation](services::HttpResponse r) {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || self->state_ != AdManagerStateDownloading) return;
        if (!r.completed() || r.status < 200 || r.status > 299) {
            self->refreshFailed(r.completed() ? "status " + std::to_string(r.status) : r.errorText);
            return;
        }
        self->fileReceived(r.body);
    });
}

// Checks the contents before keeping them: store data must parse and a picture must decode. A file
// that fails is logged and left out, and the queue goes on, so the refresh can still succeed with
// an older cached copy in its place.
void AdManager::fileReceived(const std::string& bytes) {
    if (files_.empty()) return;
    const std::string name = files_.back();
    if (endsWith(name, "itunes")) {
        if (AdVelbrookAppAds::parseStoreData(bytes))
            writeBytes(stagingFolder() / (name + ".json"), bytes);
        else
            core::logWarning("Downloading error: Bad json format!");
    } else {
        std::string error;
        std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        // Only a picture the safe decoders read whole is kept.
        if (gfx::codec::decode(data, &error))
            writeBytes(stagingFolder() / (name + (name.find("start") != std::string::npos ? ".png" : ".jpg")), bytes);
        else
            core::logWarning("Downloading error: Bad image format!");
    }
    // Must come after the checks above and before the next request; without it the same file would
    // be fetched forever.
    files_.pop_back();
    downloadLastFile();
}

void AdManager::finishRefresh() {
    // Everything has arrived: the downloads move into the cache, the ad file last.
    std::error_code ec;
    // Each rename replaces a cached file of the same name. A failure is logged and the rest still
    // move.
    for (const auto& entry : std::filesystem::directory_iterator(stagingFolder(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        std::filesystem::rename(entry.path(), caches() / entry.path().filename(), ec);
        if (ec) core::logWarning("Ads: cannot keep %s", entry.path().filename().c_str());
    }
    std::filesystem::remove_all(stagingFolder(), ec);
    if (auto d = delegate.lock()) d->managerDidFinishDownloadingImages(*this);
    core::log("Up to date");
    state_ = AdManagerStateUpToDate;
    // Only now does the planned time count, so a refresh that failed earlier is tried again at the
    // next launch.
    defaults().setInteger(kAdManagerNextCheckKey, storeNextCheck_);
    defaults().synchronize();
    writeBytes(caches() / kAdFileName, adData_);
    adData_.clear();
}

// ---- Accessors -------------------------------------------------------------------------------

gfx::ImageRef AdManager::imageToDisplayOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->inAppImage() : nullptr;
}
bool AdManager::isFreeAppOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r && r->isFree();
}
bool AdManager::isNewAppOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r && r->isNew();
}
std::string AdManager::nameOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->name() : "";
}
std::string AdManager::appIdOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->appId() : "";
}
std::string AdManager::appTitleOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->appTitle() : "";
}
std::string AdManager::appDescriptionOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->appDescription() : "";
}
std::string AdManager::priceOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->price() : "";
}
unsigned AdManager::ratingOnOtherAppsAtIndex(unsigned i) const {
    auto r = at(otherApps_, i);
    return r ? r->rating() : 0;
}
// localAdDataReceived puts at most one app into this list, so only index 0 can have an entry.
gfx::ImageRef AdManager::imageToDisplayOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r ? r->startImage() : nullptr;
}
bool AdManager::isFreeAppOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r && r->isFree();
}
bool AdManager::isNewAppOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r && r->isNew();
}
bool AdManager::isIPadAppOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r && r->isIPad();
}
bool AdManager::isIPhone5ReadyAppOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r && r->isIPhone5Ready();
}
std::string AdManager::appIdOnStartAtIndex(unsigned i) const {
    auto r = at(start_, i);
    return r ? r->appId() : "";
}
gfx::ImageRef AdManager::imageToDisplayOnBannerAtIndex(unsigned i) const {
    auto r = at(banner_, i);
    return r ? r->bannerImage() : nullptr;
}
bool AdManager::isFreeAppOnBannerAtIndex(unsigned i) const {
    auto r = at(banner_, i);
    return r && r->isFree();
}
bool AdManager::isNewAppOnBannerAtIndex(unsigned i) const {
    auto r = at(banner_, i);
    return r && r->isNew();
}
std::string AdManager::appIdOnBannerAtIndex(unsigned i) const {
    auto r = at(banner_, i);
    return r ? r->appId() : "";
}
// These read the app that was taken out of the other apps, so its data cannot be reached through
// the getters by index above.
gfx::ImageRef AdManager::imageForIPadAd() const { return iPadApp_ ? iPadApp_->iPadImage() : nullptr; }
std::string AdManager::appIdForIPadAd() const { return iPadApp_ ? iPadApp_->appId() : ""; }
std::string AdManager::priceForIPadAd() const { return iPadApp_ ? iPadApp_->price() : ""; }
unsigned AdManager::ratingForIPadAd() const { return iPadApp_ ? iPadApp_->rating() : 0; }

// Looking at the first app is enough, because active campaigns are inserted at the front.
bool AdManager::isCampaignAvailable() const { return !otherApps_.empty() && otherApps_.front()->isAppCampaignActive(); }

// Button 0 opens the store page and records the rating, button 2 only records it, and any other
// button leaves the defaults unchanged. The record holds the app's version and not a mere flag,
// and is made even when no page address is known.
void AdManager::alertView_didDismissWithButtonIndex(long button) {
    if (button == 0) {
        std::string page = infosettings::storePageForAppId(infosettings::setting(infosettings::kStoreIdentifier));
        if (!page.empty()) services::desktopHandOff().openURL(page);
    }
    if (button == 0 || button == 2) {
        defaults().setString(kAdManagerRatedKey, core::Bundle::main().version());
        defaults().synchronize();
    }
}
