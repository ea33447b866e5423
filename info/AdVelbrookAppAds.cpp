/*
 * Keeps one record per advertised app in two name-keyed dictionaries, picked by a local flag, and
 * fills them from an XML ad file. parseAdData drives expat, whose handlers track their position in
 * a ParseState and pass finished app fields to applyField, which finds or creates the record. The
 * records then answer from those fields and from cached files, with pictures and store data read
 * on first request and remembered. Clock, device, cache folder and scheme check go through a
 * replaceable environment. Whether an app is installed is asked on a background queue, with a
 * provisional yes until the answer arrives.
 */
#include "info/AdVelbrookAppAds.h"

#include <expat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <nlohmann/json.hpp>

#include "info/AdManager.h"
#include "platform/core/Dispatch.h"
#include "platform/core/Files.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/Paths.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/ui/Device.h"

namespace {

// Caps of what is read back from the cache (the downloads have the same ones).
constexpr uint64_t kMaxImageBytes = uint64_t(4) << 20;
constexpr uint64_t kMaxJSONBytes = uint64_t(256) << 10;

// Function-local statics, so both maps exist from the first call on, whichever caller comes first.
// Callers get the live map, not a copy.
std::map<std::string, AdVelbrookAppAdsRef>& dict(bool local) {
    static std::map<std::string, AdVelbrookAppAdsRef> l, s;
    return local ? l : s;
}

// The desktop's answers about URL schemes, asked off the main thread.
struct SchemeAnswers {
    // Guards the three members below, which the asking thread and the callers of
    // desktopCanOpenScheme share.
    std::mutex mutex;
    std::map<std::string, bool> known;
    std::vector<std::string> waiting;
    // True from the moment ask() is queued until it finds nothing waiting, so at most one ask()
    // runs at a time.
    bool asking = false;

    static SchemeAnswers& shared() {
        static SchemeAnswers a;
        return a;
    }
    // On the pool: the waiting schemes one after another, then the manager on the main thread.
    void ask() {
        while (true) {
            std::string scheme;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) {
                    // Cleared under the same lock that saw the empty list. A scheme added earlier
                    // is therefore picked up by this loop, and one added later finds the flag
                    // false and starts a new run.
                    asking = false;
                    break;
                }
                // Copied but left in the list while the desktop is asked, so a repeated request
                // for the same scheme finds it waiting and does not queue it twice.
                scheme = waiting.front();
            }
            // Asked without the lock, since holding it would block callers of desktopCanOpenScheme
            // for as long as the desktop takes to answer.
            const bool handled = services::desktopHandOff().canOpenScheme(scheme);
            std::lock_guard lock(mutex);
            known[scheme] = handled;
            // Still the scheme just asked: other code only appends to the list, and only this loop
            // removes from it.
            waiting.erase(waiting.begin());
        }
        core::mainQueue()->async([] { AdManager::sharedManager()->schemesAnswered(); });
    }
};

AdVelbrookAppAds::Environment defaultEnvironment() {
    AdVelbrookAppAds::Environment e;
    e.now = [] { return int64_t(std::time(nullptr)); };
    // Every idiom other than Phone counts as a pad, so a desktop idiom gets the pad pictures and
    // ids too.
    e.isPad = [] { return ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Phone; };
    e.screenHeight = [] { return ui::Screen::mainScreen().bounds().size.height; };
    e.canOpenScheme = AdVelbrookAppAds::desktopCanOpenScheme;
    e.caches = [] { return core::Paths::caches(); };
    e.resourceImage = [](const std::string& name) { return gfx::Image::named(name); };
    return e;
}

// The error_code overload turns a failed lookup into false instead of an exception. A directory of
// that name also gives false.
bool fileExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty one is found at every
// position.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// Returns the live object: a hook changed through it applies to all records until resetEnvironment
// puts the defaults back.
AdVelbrookAppAds::Environment& AdVelbrookAppAds::environment() {
    static Environment e = defaultEnvironment();
    return e;
}

void AdVelbrookAppAds::resetEnvironment() { environment() = defaultEnvironment(); }

// Never waits for the desktop. An unknown scheme is queued and reported as openable for now; once
// the waiting schemes are answered, ask() calls the manager's schemesAnswered on the main thread,
// and later calls return the stored answer.
bool AdVelbrookAppAds::desktopCanOpenScheme(const std::string& scheme) {
    auto& a = SchemeAnswers::shared();
    std::lock_guard lock(a.mutex);
    if (auto it = a.known.find(scheme); it != a.known.end()) return it->second;
    if (std::find(a.waiting.begin(), a.waiting.end(), scheme) == a.waiting.end()) a.waiting.push_back(scheme);
    if (!a.asking) {
        a.asking = true;
        core::globalQueue()->async([] { SchemeAnswers::shared().ask(); });
    }
    return true;
}

// Drops only the stored answers. A query under way still stores its result, and schemes asked for
// again go back through the queue with the provisional true.
void AdVelbrookAppAds::forgetSchemeAnswers() {
    auto& a = SchemeAnswers::shared();
    std::lock_guard lock(a.mutex);
    a.known.clear();
}

// Names become parts of cache file names, so slashes, dots and spaces are refused, as are empty
// names and those over 64 characters. The unsigned char parameter matters: isalnum is undefined
// for negative char values.
bool AdVelbrookAppAds::isValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
}

// Finds or creates: asking for a valid name that is not there yet adds a fresh record to the
// dictionary, so even a plain lookup can make it grow. Null comes back only for an invalid name.
AdVelbrookAppAdsRef AdVelbrookAppAds::velbrookAppAdsWithName_Local(const std::string& name, bool local) {
    if (!isValidName(name)) return nullptr;
    auto& d = dict(local);
    auto& r = d[name];
    if (!r) r = std::make_shared<AdVelbrookAppAds>(name, local);
    return r;
}

const std::map<std::string, AdVelbrookAppAdsRef>& AdVelbrookAppAds::dictionary(bool local) { return dict(local); }
void AdVelbrookAppAds::clearDictionary(bool local) { dict(local).clear(); }

// ---- Fields ----------------------------------------------------------------------------------

std::string AdVelbrookAppAds::date() const {
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", (date_ / 100) % 100, date_ % 100, date_ / 10000);
    return b;
}

// Takes exactly MM/DD/YYYY and stores it as one number, year * 10000 + month * 100 + day:
// 02/29/2024 becomes 20240229, which date() splits up again. 02/29/2023 is refused because that
// February has 28 days. A refused date leaves the earlier one in place.
bool AdVelbrookAppAds::setDate(const std::string& t) {
    auto digits = [&](size_t from, size_t n) {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            // The -1 for a non-digit fails the range checks below, whichever of the three parts it
            // came from.
            if (!std::isdigit(static_cast<unsigned char>(t[i]))) return -1;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    if (t.size() != 10 || t[2] != '/' || t[5] != '/') return false;
    int m = digits(0, 2), d = digits(3, 2), y = digits(6, 4);
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || y < 1970 || d < 1) return false;
    int maxDay = days[m - 1] + (m == 2 && leapYear(y) ? 1 : 0);
    if (d > maxDay) return false;
    date_ = y * 10000 + m * 100 + d;
    return true;
}

// Ignored on a phone. On a pad it replaces the app id and sets the flag that makes
// filesToDownloadFrom consider the iPad picture.
void AdVelbrookAppAds::setIPadAppId(const std::string& id) {
    if (!environment().isPad()) return;
    appId_ = id;
    isIPad_ = true;
}

void AdVelbrookAppAds::addAd_withType(const std::string& name, unsigned type) {
    if (!isValidName(name)) {
        core::logWarning("Ad list entry refused (not a plain name)");
        return;
    }
    // A name listed twice keeps its first place and its first type.
    if (indexOfAd(name) != UINT32_MAX) return;
    ads_.push_back({name, type});
}

// UINT32_MAX means not found; callers must test for it before using the result as an index.
uint32_t AdVelbrookAppAds::indexOfAd(const std::string& name) const {
    for (size_t i = 0; i < ads_.size(); ++i)
        if (ads_[i].first == name) return uint32_t(i);
    return UINT32_MAX;
}

bool AdVelbrookAppAds::isFullscreen(const std::string& name) const {
    auto i = indexOfAd(name);
    return i != UINT32_MAX && ads_[i].second == 0;
}
bool AdVelbrookAppAds::isRegular(const std::string& name) const {
    auto i = indexOfAd(name);
    return i != UINT32_MAX && ads_[i].second == 1;
}
// Needs both a free app and a fullscreen entry (type 0); a regular entry (type 1) never counts as
// a banner.
bool AdVelbrookAppAds::isBanner(const std::string& name) const { return isFree_ && isFullscreen(name); }

// ---- Files -----------------------------------------------------------------------------------

std::string AdVelbrookAppAds::startImageName() const {
    // The pad name wins over the screen-height variants. On a phone with the iphone5-ready flag, a
    // height of exactly 480 still gives _start_4v and anything above it _start_5v.
    auto& e = environment();
    if (e.isPad() || isIPad_) return name_ + "_start_ipad";
    if (isIPhone5Ready_) return name_ + (e.screenHeight() > 480 ? "_start_5v" : "_start_4v");
    return name_ + "_start";
}

std::string AdVelbrookAppAds::inAppImageName() const { return environment().isPad() ? name_ + "_ipad" : name_; }

std::filesystem::path AdVelbrookAppAds::startImagePath() const { return environment().caches() / (startImageName() + ".png"); }
std::filesystem::path AdVelbrookAppAds::inAppImagePath() const { return environment().caches() / (inAppImageName() + ".jpg"); }
std::filesystem::path AdVelbrookAppAds::iPadImagePath() const { return environment().caches() / (iPadImageName() + ".jpg"); }
std::filesystem::path AdVelbrookAppAds::bannerImagePath() const { return environment().caches() / (bannerImageName() + ".jpg"); }
std::filesystem::path AdVelbrookAppAds::iTunesDataPath() const { return environment().caches() / (iTunesDataName() + ".json"); }

gfx::ImageRef AdVelbrookAppAds::loadImage(const std::filesystem::path& path) const {
    auto data = core::readFile(path, kMaxImageBytes);
    if (!data) return nullptr;
    // Cached pictures are drawn at twice their points.
    return gfx::Image::fromData(*data, 2);
}

gfx::ImageRef AdVelbrookAppAds::startImage() {
    if (!startLoaded_) {
        // Set before the read, so a missing or unreadable file is remembered as null and not read
        // again on each call. While the flag stays set, a file that arrives later goes unnoticed.
        // The other cached pictures and the store data work the same way.
        startLoaded_ = true;
        startImage_ = loadImage(startImagePath());
    }
    return startImage_;
}

gfx::ImageRef AdVelbrookAppAds::bannerImage() {
    if (!bannerLoaded_) {
        bannerLoaded_ = true;
        bannerImage_ = loadImage(bannerImagePath());
    }
    return bannerImage_;
}

gfx::ImageRef AdVelbrookAppAds::iPadImage() {
    // Returns before touching the loaded flag, so a call on a phone does not use up the single
    // read.
    if (!environment().isPad()) return nullptr;
    if (!iPadLoaded_) {
        iPadLoaded_ = true;
        iPadImage_ = loadImage(iPadImagePath());
    }
    return iPadImage_;
}

gfx::ImageRef AdVelbrookAppAds::inAppImage() {
    if (!inAppLoaded_) {
        inAppLoaded_ = true;
        inAppImage_ = resizedImage(loadImage(inAppImagePath()));
    }
    return inAppImage_;
}

// Scales nothing: it passes on a picture of one of the two sizes expected for the device, the
// second being double the first, and otherwise, or for null, falls back to the bundled picture
// named after the app.
gfx::ImageRef AdVelbrookAppAds::resizedImage(const gfx::ImageRef& image) const {
    if (image) {
        gfx::Size s = image->size();
        const bool pad = environment().isPad();
        auto is = [&](double w, double h) { return s.width == w && s.height == h; };
        if (pad ? (is(700, 652) || is(1400, 1304)) : (is(440, 564) || is(880, 1128))) return image;
    }
    return environment().resourceImage(name_);
}

bool AdVelbrookAppAds::startImageExists() const { return environment().resourceImage(name_) != nullptr; }
bool AdVelbrookAppAds::inAppImageExists() const { return fileExists(inAppImagePath()); }
bool AdVelbrookAppAds::iPadImageExists() const { return environment().isPad() && fileExists(iPadImagePath()); }
bool AdVelbrookAppAds::bannerImageExists() const { return fileExists(bannerImagePath()); }
bool AdVelbrookAppAds::iTunesDataExists() const { return fileExists(iTunesDataPath()); }

const std::optional<AdStoreData>& AdVelbrookAppAds::iTunesData() {
    if (!jsonLoaded_) {
        jsonLoaded_ = true;
        if (auto data = core::readFile(iTunesDataPath(), kMaxJSONBytes))
            jsonData_ = parseStoreData(std::string(data->begin(), data->end()));
    }
    return jsonData_;
}

// Tells two failures apart: nullopt when the text is not a JSON object, and data with hasResult
// unset when the object has no usable first result. Only the first result is read.
std::optional<AdStoreData> AdVelbrookAppAds::parseStoreData(const std::string& json) {
    // The false turns exceptions off, so malformed text yields a discarded value. The type checks
    // below serve the same end, as get would throw on a mismatched type.
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    AdStoreData d;
    auto results = j.find("results");
    if (results == j.end() || !results->is_array() || results->empty() || !(*results)[0].is_object()) return d;
    const auto& r = (*results)[0];
    d.hasResult = true;
    if (auto p = r.find("price"); p != r.end() && p->is_number()) d.price = p->get<double>();
    if (auto c = r.find("currency"); c != r.end() && c->is_string()) d.currency = c->get<std::string>();
    if (auto a = r.find("averageUserRating"); a != r.end() && a->is_number()) d.averageUserRating = a->get<double>();
    if (auto a = r.find("averageUserRatingForCurrentVersion"); a != r.end() && a->is_number())
        d.averageUserRatingForCurrentVersion = a->get<double>();
    return d;
}

// Puts a symbol in front for four currencies and up to three letters behind for others: 1.99 EUR
// gives €1.99, 120 JPY gives ¥120 without decimals, and 2.5 with "chf" gives 2.50 CHF. An empty
// currency is shown as dollars, and one without letters leaves the bare amount.
std::string AdVelbrookAppAds::formatPrice(double price, const std::string& currency) {
    char amount[32];
    std::snprintf(amount, sizeof amount, "%.2f", price);
    if (currency.empty() || currency == "USD") return std::string("$") + amount;
    if (currency == "EUR") return std::string("€") + amount;
    if (currency == "GBP") return std::string("£") + amount;
    if (currency == "JPY") {
        std::snprintf(amount, sizeof amount, "%.0f", price);
        return std::string("¥") + amount;
    }
    std::string code;
    for (char c : currency)
        if (std::isalpha(static_cast<unsigned char>(c)) && code.size() < 3) code += char(std::toupper(static_cast<unsigned char>(c)));
    return std::string(amount) + (code.empty() ? "" : " " + code);
}

// The ad file's free flag decides before any store data is read. Missing store data or a missing
// price shows $0.99, while a price of zero or less shows the same word as a free app.
std::string AdVelbrookAppAds::price() {
    if (isFree_) return core::localizedString("Get");
    const auto& data = iTunesData();
    if (!data || !data->hasResult || !data->price) return "$0.99";
    if (*data->price > 0) return formatPrice(*data->price, data->currency);
    return core::localizedString("Get");
}

unsigned AdVelbrookAppAds::rating() {
    const auto& data = iTunesData();
    if (!data || !data->hasResult) return 0;
    // The better of the all-versions and current-version averages counts. The limits are
    // exclusive: 4.5 gives 2, 4.0 gives 1 and 3.5 gives 0.
    double r = std::max(data->averageUserRating, data->averageUserRatingForCurrentVersion);
    if (r > 4.5) return 3;
    if (r > 4) return 2;
    if (r > 3.5) return 1;
    return 0;
}

std::string AdVelbrookAppAds::urlScheme() const {
    // "_free" has to go before the single underscores; the other way round, the word "free" would
    // stay in the scheme. Foo_Bar_free becomes foobar. Hyphens are kept.
    std::string s = replaceAll(replaceAll(name_, "_free", ""), "_", "");
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool AdVelbrookAppAds::isAppInstalled() const { return environment().canOpenScheme(urlScheme()); }

// Midnight local time at the start of the stored day. tm counts years from 1900 and months from 0,
// so 20240229 gives 124, 1 and 29; the -1 lets mktime work out whether daylight saving applies.
int64_t AdVelbrookAppAds::campaignStart() const {
    std::tm t{};
    t.tm_year = date_ / 10000 - 1900;
    t.tm_mon = (date_ / 100) % 100 - 1;
    t.tm_mday = date_ % 100;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
}

bool AdVelbrookAppAds::hasAppCampaignBegun() const { return environment().now() >= campaignStart(); }

bool AdVelbrookAppAds::isAppCampaignActive() const {
    int64_t d = environment().now() - campaignStart();
    // Five days are 432000 seconds, and that last second still counts as active.
    return d >= 0 && d < 432001;
}

// Lists names without extension; the path methods add it. A negative version, a local record or
// the name "ostrel" yields nothing. With version 3 here against 2 in the local record, the files
// are listed even if cached, to replace the old ones; otherwise only those missing from the cache
// are.
std::vector<std::string> AdVelbrookAppAds::filesToDownloadFrom(const std::string&) {
    std::vector<std::string> files;
    if (name_ == "ostrel" || isLocal_ || version_ < 0) return files;
    auto local = velbrookAppAdsWithName_Local(name_, true);
    if (local && version_ > local->version()) {
        if (!isFree_) files.push_back(iTunesDataName());
        if (isIPad_) files.push_back(iPadImageName());
    } else {
        if (!isFree_ && !iTunesDataExists()) files.push_back(iTunesDataName());
        if (isIPad_ && !fileExists(iPadImagePath())) files.push_back(iPadImageName());
    }
    return files;
}

std::string AdVelbrookAppAds::description() const {
    std::string ads = "(";
    for (size_t i = 0; i < ads_.size(); ++i) ads += (i ? ", " : "") + ads_[i].first;
    ads += ")";
    char b[64];
    std::snprintf(b, sizeof b, " isFree:%d isNew:%d version:%d date:", isFree_, isNew_, version_);
    return "[AdVelbrookAppAds name:" + name_ + " appId:" + appId_ + " appTitle:" + appTitle_ +
           " appDescription:" + appDescription_ + b + date() + " ads:" + ads + "]";
}

// ---- The ad file -----------------------------------------------------------------------------

namespace {

// What the expat handlers carry from one call to the next. An empty lastApp means that the next
// element inside ads opens a record; a set lastTag means that a field is open and its text is
// being collected.
struct ParseState {
    bool local = true;
    AdDataSettings* settings = nullptr;
    int currentItem = 0;  // 0 none, 1 settings, 2 ads
    std::string lastApp, lastTag, text;
    bool refusedApp = false;
};

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Reads digits up to the first other character: "12b" gives 12, while an empty text or "-3" gives
// 0. The loop stops once the value reaches INT32_MAX, so the 64-bit sum cannot overflow and the
// result is capped. It is never negative, so a version tag cannot bring back the negative version
// that filesToDownloadFrom skips.
int32_t leadingInt(const std::string& s) {
    int64_t v = 0;
    size_t i = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && v < INT32_MAX) v = v * 10 + (s[i++] - '0');
    return int32_t(std::min<int64_t>(v, INT32_MAX));
}

void applyField(ParseState& st) {
    auto r = AdVelbrookAppAds::velbrookAppAdsWithName_Local(st.lastApp, st.local);
    if (!r) return;
    // The first field lifts a negative version to 0, so a record that the file describes without a
    // version tag is not passed over by filesToDownloadFrom.
    if (r->version() < 0) r->setVersion(0);
    const std::string& tag = st.lastTag;
    const std::string text = trimmed(st.text);
    if (tag == "id") r->setAppId(text);
    else if (tag == "ipad-id") r->setIPadAppId(text);
    else if (tag == "title") r->setAppTitle(text);
    else if (tag == "description") r->setAppDescription(text);
    else if (tag == "free") r->setIsFree(text == "true");
    else if (tag == "new") r->setIsNew(text == "true");
    else if (tag == "iphone5-ready") r->setIsIPhone5Ready(text == "true");
    else if (tag == "version") r->setVersion(leadingInt(text));
    else if (tag == "date") {
        if (!r->setDate(text)) core::logWarning("Ad file: a date that is not MM/DD/YYYY for %s", r->name().c_str());
    } else if (tag == "regular-ad") r->addAd_withType(text, 1);
    else if (tag == "fullscreen-ad") r->addAd_withType(text, 0);
    else core::logWarning("Unknown attribute: %s", tag.c_str());
}

// Inside ads, the first element names the app and the elements within it are its fields. The three
// section names are matched first and at any depth, so they cannot serve as app or field names.
void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char**) {
    auto& st = *static_cast<ParseState*>(data);
    std::string n = name;
    st.text.clear();
    if (n == "ad-manager") st.currentItem = 0;
    else if (n == "ads") st.currentItem = 2;
    else if (n == "settings") st.currentItem = 1;
    else if (st.currentItem == 2) {
        if (st.lastApp.empty()) {
            st.lastApp = n;
            // A refused record is still followed to its end tag, so its fields are skipped and the
            // next record starts cleanly.
            st.refusedApp = !AdVelbrookAppAds::isValidName(n);
            if (st.refusedApp) core::logWarning("Ad file: a record whose name is not a plain name is refused");
        } else {
            st.lastTag = n;
        }
    } else if (st.currentItem == 1) {
        st.lastTag = n;
    }
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    auto& st = *static_cast<ParseState*>(data);
    std::string n = name;
    if (n == "ad-manager") return;
    if (n == "ads" || n == "settings") {
        st.currentItem = 0;
        return;
    }
    if (st.currentItem == 2) {
        // The empty lastTag tells the record's end from that of a field with the same name: in a
        // record foo that holds a field foo, the first closing foo ends the field and the second
        // ends the record.
        if (n == st.lastApp && st.lastTag.empty()) {
            st.lastApp.clear();
            st.refusedApp = false;
        } else if (!st.lastTag.empty()) {
            if (!st.refusedApp) applyField(st);
            // Cleared so that the whitespace between fields is not collected and the record's own
            // end tag is recognised.
            st.lastTag.clear();
        }
    } else if (st.currentItem == 1 && !st.lastTag.empty()) {
        std::string v = trimmed(st.text);
        if (st.lastTag == "images-url") st.settings->imagesURL = v;
        else if (st.lastTag == "landscape-folder") st.settings->landscapeFolder = v;
        else if (st.lastTag == "portrait-folder") st.settings->portraitFolder = v;
        st.lastTag.clear();
    }
    st.text.clear();
}

void XMLCALL characters(void* data, const XML_Char* s, int len) {
    // The bound is checked before appending, so the text can pass 64 KiB by the length of one
    // piece; later pieces are then dropped.
    auto& st = *static_cast<ParseState*>(data);
    // Text arrives in pieces (at entities and line breaks): kept whole per element, bounded.
    if (!st.lastTag.empty() && st.text.size() < 64 * 1024) st.text.append(s, size_t(len));
}

}  // namespace

// Fields are applied while the parser runs, so on false the records and settings read before the
// error keep their new values. The error text and line are optional and are filled in only when
// parsing itself fails, not when no parser could be created.
bool parseAdData(const std::string& xml, bool local, AdDataSettings& settings, std::string* error, int* line) {
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) return false;
    ParseState st;
    st.local = local;
    st.settings = &settings;
    XML_SetUserData(p, &st);
    XML_SetElementHandler(p, startElement, endElement);
    XML_SetCharacterDataHandler(p, characters);
    // The whole text goes in as one final piece, so an unfinished document is reported as an error
    // here.
    bool ok = XML_Parse(p, xml.data(), int(xml.size()), 1) == XML_STATUS_OK;
    if (!ok) {
        // Error text and line must be fetched before the parser is freed.
        if (error) *error = XML_ErrorString(XML_GetErrorCode(p));
        if (line) *line = int(XML_GetCurrentLineNumber(p));
    }
    XML_ParserFree(p);
    return ok;
}
