// The house ads: the ad file read into records (fields, prices, ratings, the campaign window,
// hostile files refused), and the ad manager's daily refresh against loopback ad and store
// servers: the new file used from the next launch, an interrupted refresh leaving the cache
// whole, nothing written outside the cache.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "info/AdManager.h"
#include "info/AdVelbrookAppAds.h"
#include "info/InfoSettings.h"
#include "platform/core/Files.h"
#include "platform/core/Paths.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/gfx/codec/Codec.h"
#include "platform/services/DesktopHandOff.h"
#include "services/OstrelServices.h"
#include "tests/services/LoopbackServer.h"
#include "tests/support/TempHome.h"

namespace fs = std::filesystem;

namespace {

// A fixture that cannot be read gives an empty string, not an error, so a wrong file name shows
// only later, in the parse or the comparison that uses the text.
std::string fixture(const std::string& name) {
    auto data = core::readFile(fs::path(OSTREL_FIXTURES_DIR) / "ads" / name);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

// An absent file reads as "<missing>" and an empty one as "", so a failed comparison tells the two
// apart.
std::string fileText(const fs::path& p) {
    auto data = core::readFile(p);
    return data ? std::string(data->begin(), data->end()) : std::string("<missing>");
}

// Local midnight of a day, in seconds since 1970.
int64_t midnight(int y, int m, int d) {
    // mktime wants years since 1900 and months from 0, so 3 February 2024 goes in as 124, 1 and 3.
    // The -1 in tm_isdst lets the library decide whether summer time applies on that day; a fixed
    // 0 could put the result an hour off midnight.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
}

// Two by two pixels of four bytes make the 16 bytes filled here. The tests only need picture data
// that decodes, not what it shows.
std::string tinyPNG() {
    gfx::codec::RgbaBuffer img;
    img.width = img.height = 2;
    img.pixels.assign(16, 200);
    auto bytes = gfx::codec::encodePNG(img);
    return std::string(bytes.begin(), bytes.end());
}

class AdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The scope comes first because the defaults and the HTTP client are set on the services
        // it installs. The client is built with loopback HTTP allowed, since the test server
        // answers on plain HTTP at the local machine.
        scope_ = std::make_unique<OstrelServices::Scope>();
        (*scope_)->setDefaults(std::make_unique<core::UserDefaults>(home_.config() / "ostrel.plist"));
        (*scope_)->setHttpClient(services::makeHttpClient({.allowLoopbackHttp = true}));
        clock_ = std::make_shared<core::ManualClock>();
        core::RunLoop::main().setClock(clock_);
        // The environment is shared by all records and outlives the test. These functions hold the
        // fixture and read its members when called, so a test can change now, installed or
        // pictures halfway and the next question gets the new answer. TearDown has to take them
        // out again.
        auto& e = AdVelbrookAppAds::environment();
        e.now = [this] { return now; };
        e.isPad = [this] { return pad; };
        e.screenHeight = [] { return 812.0; };
        e.canOpenScheme = [this](const std::string& s) { return installed.count(s) > 0; };
        e.caches = [] { return core::Paths::caches(); };
        // A name missing from pictures gives a null image. That is how only_listed drops out of
        // the lists although the ad file names it.
        e.resourceImage = [this](const std::string& name) -> gfx::ImageRef {
            return pictures.count(name) ? gfx::Image::fromData(std::span<const uint8_t>(
                                                  reinterpret_cast<const uint8_t*>(png_.data()), png_.size()))
                                        : nullptr;
        };
        fs::create_directories(core::Paths::caches());
        resources_ = home_.root() / "resources";
        // An output stream does not create folders, so the directory must exist before the shipped
        // ad file is written into it. The stream is a temporary: it is flushed and closed at the
        // end of its statement, before the folder is made the resource folder.
        fs::create_directories(resources_);
        std::ofstream(resources_ / "addata-v4.xml") << fixture("ads-local.xml");
        home_.setResources(resources_);
    }
    void TearDown() override {
        // The manager goes while the services it uses are still there, and the scope goes last.
        // The server must be stopped here: its handlers use the mutex and the request list, which
        // are declared after server_ and would therefore be destroyed before it.
        AdManager::resetForTesting();
        AdVelbrookAppAds::resetEnvironment();
        core::RunLoop::main().setClock(nullptr);
        server_.stop();
        scope_.reset();
    }
    core::UserDefaults& defaults() { return OstrelServices::current()->defaults(); }
    // Every simulated launch has to fetch the manager through here, because after resetForTesting
    // the replaced functions must be set again. A random number fixed at 0 and a fixed country
    // make the choices and the lookup requests repeatable.
    std::shared_ptr<AdManager> manager() {
        auto m = AdManager::sharedManager();
        m->environment().random = [](unsigned) { return 0u; };
        m->environment().country = [] { return std::string("US"); };
        return m;
    }
    // The ad server and the store lookup on one loopback server.
    void serve() {
        // The handlers read adBody, adStatus and failLookup at each request, so a test may change
        // them after serve() as long as no refresh is running.
        server_.server().Get("/Ads/addata-v4.xml", [this](const httplib::Request&, httplib::Response& res) {
            log("/Ads/addata-v4.xml");
            // A failing status still carries the ad body, so a client that looked only at the body
            // would accept the file.
            if (adStatus != 200) res.status = adStatus;
            res.set_content(adBody, "text/xml");
        });
        server_.server().Get("/lookup", [this](const httplib::Request& req, httplib::Response& res) {
            std::string id = req.has_param("id") ? req.get_param_value("id") : "";
            // The line is put together from the decoded parameters, not copied from the raw
            // address. A value that holds an escaped "&" therefore appears here whole, which the
            // escaping test relies on.
            log("/lookup?id=" + id + "&country=" + (req.has_param("country") ? req.get_param_value("country") : ""));
            if (failLookup == id) {
                res.status = 500;
                return;
            }
            // Each identifier gets the same answer, which the records later show as the price
            // "$1.99" and the rating 3.
            res.set_content(R"({"results": [{"price": 1.99, "currency": "USD", "averageUserRating": 4.8}]})",
                            "application/json");
        });
        server_.start();
        // The ad file and the store lookup each have their own address setting; both are pointed
        // at this one server, so a single list records the order of all requests.
        defaults().setString(infosettings::kAdServer, server_.base());
        defaults().setString(infosettings::kStoreLookupServer, server_.base());
    }
    void log(const std::string& s) {
        // Requests arrive on the server's threads while the test reads the list on its own, so
        // both sides take the lock.
        std::lock_guard lock(mutex_);
        requests_.push_back(s);
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        // The result is a copy made under the lock; the caller can compare it while the server
        // goes on adding to the original.
        return requests_;
    }
    std::vector<std::string> names(const std::vector<AdVelbrookAppAdsRef>& list) {
        std::vector<std::string> v;
        for (const auto& r : list) v.push_back(r->name());
        return v;
    }
    // Turns the main run loop in real time until the manager's refresh has ended.
    bool refreshEnded() {
        // A check that is only scheduled counts as ended here, because just the loading and
        // downloading states are waited for. A test must first run the loop past the delay, or
        // start the refresh with checkAds(true); otherwise this returns at once.
        return testing_support::waitOnMain([&] {
            auto s = AdManager::sharedManager()->state();
            return s != AdManagerStateLoadingAdFile && s != AdManagerStateDownloading;
        });
    }

    testsupport::TempHome home_;
    std::unique_ptr<OstrelServices::Scope> scope_;
    std::shared_ptr<core::ManualClock> clock_;
    fs::path resources_;
    testing_support::LoopbackServer server_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::string png_ = tinyPNG();

    // One in the morning of 3 February 2024, local time. This lies inside the campaign that starts
    // on 02/01 and runs five days, and after the one of 01/15, which ended on 01/20.
    int64_t now = midnight(2024, 2, 3) + 3600;
    bool pad = false;
    std::set<std::string> installed;
    std::set<std::string> pictures = {"app_one", "app_two", "app_three", "app_four"};
    std::string adBody = fixture("ads-server.xml");
    int adStatus = 200;
    std::string failLookup;
};

}  // namespace

// ---- Records ---------------------------------------------------------------------------------

TEST_F(AdTest, TheFixtureFileGivesItsRecords) {
    AdDataSettings settings;
    std::string error;
    // Parsing fills the settings passed in and, as a side effect, the shared set of records, which
    // the lines below then look up by name. The flag true selects the local set; false selects the
    // one for the server's file.
    ASSERT_TRUE(parseAdData(fixture("ads-local.xml"), true, settings, &error, nullptr)) << error;
    EXPECT_EQ(settings.imagesURL, "IMAGES/");
    EXPECT_EQ(settings.portraitFolder, "portrait/");
    auto one = AdVelbrookAppAds::velbrookAppAdsWithName_Local("app_one", true);
    EXPECT_EQ(one->appId(), "111");
    EXPECT_EQ(one->appTitle(), "Tom & Jerry\n Paint") << "text kept whole across the entity and the line break";
    EXPECT_EQ(one->appDescription(), "First line\nsecond line");
    EXPECT_TRUE(one->isFree());
    EXPECT_TRUE(one->isNew());
    EXPECT_EQ(one->version(), 3);
    EXPECT_EQ(one->date(), "01/15/2024");
    auto two = AdVelbrookAppAds::velbrookAppAdsWithName_Local("app_two", true);
    EXPECT_FALSE(two->isFree()) << "\"TRUE\" is not \"true\"";
    EXPECT_EQ(two->version(), 2) << "the leading digits";
    auto global = AdVelbrookAppAds::velbrookAppAdsWithName_Local("velbrook_global", true);
    EXPECT_EQ(global->adsCount(), 5u) << "app_two listed twice counts once";
    EXPECT_TRUE(global->isFullscreen("app_three"));
    EXPECT_TRUE(global->isRegular("app_one"));
    // UINT32_MAX stands for "not in the list", so a caller has to test for it before using the
    // result as an index.
    EXPECT_EQ(global->indexOfAd("nothing"), UINT32_MAX);
    EXPECT_EQ(global->adAtIndex(99), "") << "past the end: empty";
    auto listed = AdVelbrookAppAds::velbrookAppAdsWithName_Local("only_listed", true);
    EXPECT_EQ(listed->version(), -1) << "named in a list only";
    auto serverListed = AdVelbrookAppAds::velbrookAppAdsWithName_Local("only_listed", false);
    EXPECT_TRUE(serverListed->filesToDownloadFrom("ostrel").empty());
    // The scheme is the record name without its underscores, and a trailing "_free" is dropped
    // too: app_one gives appone, brisko_paint_free gives briskopaint.
    EXPECT_EQ(one->urlScheme(), "appone");
    EXPECT_EQ(AdVelbrookAppAds("brisko_paint_free", true).urlScheme(), "briskopaint");
}

TEST_F(AdTest, PricesAndRatingsFromTheStoreData) {
    AdDataSettings settings;
    ASSERT_TRUE(parseAdData(fixture("ads-local.xml"), true, settings, nullptr, nullptr));
    EXPECT_EQ(AdVelbrookAppAds::velbrookAppAdsWithName_Local("app_one", true)->price(), "Get") << "free";
    auto three = AdVelbrookAppAds::velbrookAppAdsWithName_Local("app_three", true);
    EXPECT_EQ(three->price(), "$0.99") << "no store data";
    EXPECT_EQ(three->rating(), 0u);

    struct Case {
        const char* json;
        const char* price;
        unsigned rating;
    };
    // The rating is a step from 0 to 3, not the store's average: 4.6 gives 3, 4.5 gives 2, a 4.0
    // known only for the current version gives 1, and 3.5 gives 0. A price of 0 reads "Get" and
    // 1.5 is written with two decimals. Where the answer holds no usable price, of whatever shape
    // it is, the price falls back to $0.99.
    const Case cases[] = {
        {R"({"results":[{"price":2.99,"currency":"EUR","averageUserRating":4.6}]})", "€2.99", 3},
        {R"({"results":[{"price":0,"averageUserRating":4.5,"averageUserRatingForCurrentVersion":4.0}]})", "Get", 2},
        {R"({"results":[{"price":1.5,"currency":"USD","averageUserRatingForCurrentVersion":4.0}]})", "$1.50", 1},
        {R"({"results":[{"price":0.99,"currency":"USD","averageUserRating":3.5}]})", "$0.99", 0},
        {R"({"results":[]})", "$0.99", 0},
        {R"({"results":[{"currency":"USD","averageUserRating":"high"}]})", "$0.99", 0},
        {R"([1, 2])", "$0.99", 0},
        {R"(not json)", "$0.99", 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Each case gets a record name of its own, so neither a file nor a value kept from the
        // case before can answer for it.
        const std::string name = "priced_" + std::to_string(n++);
        auto r = AdVelbrookAppAds::velbrookAppAdsWithName_Local(name, true);
        // The file is closed at the end of this statement, so its text is complete on disk before
        // price() and rating() look for it.
        std::ofstream(r->iTunesDataPath()) << c.json;
        EXPECT_EQ(r->price(), c.price);
        EXPECT_EQ(r->rating(), c.rating);
    }
}

TEST_F(AdTest, TheCampaignRunsFromMidnightForFiveDaysAndASecond) {
    auto r = AdVelbrookAppAds::velbrookAppAdsWithName_Local("campaign", true);
    ASSERT_TRUE(r->setDate("03/10/2024"));
    // The expected start is computed in local time, as the campaign's is. Dates are written month
    // first, so "03/10/2024" is 10 March.
    const int64_t start = midnight(2024, 3, 10);
    EXPECT_EQ(r->campaignStart(), start);
    struct Case {
        int64_t at;
        bool begun, active;
    };
    // Five days are 5 x 86400 = 432000 seconds, and that last second still belongs to the
    // campaign; at 432001 it is over. Having begun stays true for good. The window is counted in
    // seconds, not calendar days: where clocks go forward on 10 March 2024, it ends at 01:00 on
    // the 15th.
    const Case cases[] = {{start - 1, false, false}, {start, true, true}, {start + 432000, true, true},
                          {start + 432001, true, false}, {start + 86400 * 30, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at - start);
        // The record asks the environment for the time at each call, so setting this member is
        // enough to move it; no new record is needed.
        now = c.at;
        EXPECT_EQ(r->hasAppCampaignBegun(), c.begun);
        EXPECT_EQ(r->isAppCampaignActive(), c.active);
    }
}

TEST_F(AdTest, HostileAdFilesAreRefusedAndNothingLeavesTheCache) {
    struct Case {
        const char* name;
        std::string xml;
        bool parses;
    };
    // The last field tells whether the text as a whole parses. Bad names, paths and dates are
    // dropped one by one and the rest of the file is still read; only the unclosed element makes
    // the parse fail. Of the dates, 13/45 has no such month, 1/2/2020 lacks the leading zeros, and
    // 02/30 must not be rolled over into 1 March.
    const Case cases[] = {
        {"a record name with a dot", "<ad-manager><ads><a.b><id>1</id></a.b></ads></ad-manager>", true},
        {"a path in an ad list",
         "<ad-manager><ads><velbrook_global><regular-ad>../../evil</regular-ad><regular-ad>a/b</regular-ad>"
         "</velbrook_global></ads></ad-manager>",
         true},
        {"bad dates",
         "<ad-manager><ads><dated><date>13/45/2020</date></dated><short><date>1/2/2020</date></short>"
         "<feb><date>02/30/2024</date></feb></ads></ad-manager>",
         true},
        {"not XML", "<ad-manager><ads><unclosed></ads>", false},
        {"an external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><ad-manager><ads><x><title>&e;</title></x></ads></ad-manager>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The set of records outlives a parse, so it is emptied first; otherwise the checks below
        // would also meet the records of the previous case.
        AdVelbrookAppAds::clearDictionary(true);
        AdDataSettings settings;
        std::string error;
        int line = 0;
        EXPECT_EQ(parseAdData(c.xml, true, settings, &error, &line), c.parses) << error;
        for (const auto& [name, record] : AdVelbrookAppAds::dictionary(true)) {
            EXPECT_TRUE(AdVelbrookAppAds::isValidName(name)) << name;
            for (size_t i = 0; i < record->adsCount(); ++i) EXPECT_TRUE(AdVelbrookAppAds::isValidName(record->adAtIndex(i)));
            EXPECT_EQ(record->date(), "01/01/1970") << "a bad date leaves the default";
            // The system's password file has an entry for root, so that word in a title would mean
            // the entity had been replaced by the file's text.
            EXPECT_EQ(record->appTitle().find("root"), std::string::npos) << "no outside file is read";
        }
        if (!c.parses) {
            // Lines are counted from 1, so the 0 set above would show that the failed parse never
            // reported where it stopped.
            EXPECT_GT(line, 0);
        }
    }
    // A name that is not valid gives no record at all, in either set, so a caller with a name from
    // outside must check for null.
    EXPECT_FALSE(AdVelbrookAppAds::velbrookAppAdsWithName_Local("../x", true));
    EXPECT_FALSE(AdVelbrookAppAds::velbrookAppAdsWithName_Local("", false));
}

// ---- The manager -----------------------------------------------------------------------------

TEST_F(AdTest, TheListsComeFromTheCachedFileActiveCampaignsFirst) {
    auto m = manager();
    // This first check has no cached file yet: it copies the shipped one to the cache, notes the
    // data version in the defaults, and builds the lists from the copy.
    m->checkAds();
    EXPECT_EQ(defaults().integerForKey(kAdManagerVersionKey), kAdDataVersion);
    EXPECT_EQ(fileText(core::Paths::caches() / "addata-v4.xml"), fixture("ads-local.xml")) << "the shipped file copied";
    // app_two's campaign (02/01) is on, app_one's (01/15) is over, app_three's (03/01) has not
    // begun, only_listed has no picture, ostrel is this app.
    EXPECT_EQ(names(m->otherApps()), (std::vector<std::string>{"app_two", "app_one"}));
    EXPECT_TRUE(m->isCampaignAvailable());
    EXPECT_EQ(m->appsToDisplayOnOtherAppsCount(), 2u);
    EXPECT_EQ(m->appIdOnOtherAppsAtIndex(1), "111");
    EXPECT_EQ(m->appIdOnOtherAppsAtIndex(7), "") << "checked index";
    EXPECT_EQ(names(m->startApps()), std::vector<std::string>{"app_two"});
    EXPECT_EQ(m->appsToDisplayOnBannerCount(), 0u);

    // An installed app is never advertised.
    AdManager::resetForTesting();
    // resetForTesting drops the manager but leaves the defaults and the cache folder, so what
    // follows acts like a second launch. The entry is app_two's scheme; without app_two no
    // campaign is left, since app_one's is over.
    installed = {"apptwo"};
    auto again = manager();
    again->checkAds();
    EXPECT_EQ(names(again->otherApps()), std::vector<std::string>{"app_one"});
    EXPECT_FALSE(again->isCampaignAvailable());

    // The desktop cleared its cache folder: the next launch copies the shipped file again.
    AdManager::resetForTesting();
    installed.clear();
    // The defaults still hold the current data version from the first launch, so the copy has to
    // depend on the file being there and not on the version alone.
    fs::remove(core::Paths::caches() / "addata-v4.xml");
    auto afterCleanup = manager();
    afterCleanup->checkAds();
    EXPECT_EQ(fileText(core::Paths::caches() / "addata-v4.xml"), fixture("ads-local.xml")) << "copied again";
    EXPECT_EQ(names(afterCleanup->otherApps()), (std::vector<std::string>{"app_two", "app_one"}));
}

TEST_F(AdTest, ARefreshOnceADayUsedFromTheNextLaunch) {
    serve();
    auto m = manager();
    m->checkAds();
    EXPECT_EQ(m->state(), AdManagerStateCheckScheduled);
    m->checkAds();  // a second check while one is scheduled returns at once
    // Together 9.9 and 0.2 seconds step over the 10 second delay. The loop runs on the manual
    // clock, while the campaign and next-check times come from the fixture's now, which does not
    // move here.
    core::RunLoop::main().runFor(9.9);
    EXPECT_TRUE(requests().empty()) << "the server is asked 10 s after the launch";
    core::RunLoop::main().runFor(0.2);
    ASSERT_TRUE(refreshEnded());
    EXPECT_EQ(m->state(), AdManagerStateUpToDate);
    // app_two's newer version and the new app_four need store data; app_one is free.
    EXPECT_EQ(requests(), (std::vector<std::string>{"/Ads/addata-v4.xml", "/lookup?id=444&country=US",
                                                    "/lookup?id=222&country=US"}));
    // The next check is one day, 86400 seconds, after the refresh, taken from the environment's
    // time. It is kept in the defaults, so it still holds after a restart.
    EXPECT_EQ(defaults().integerForKey(kAdManagerNextCheckKey), now + 86400);
    EXPECT_EQ(fileText(core::Paths::caches() / "addata-v4.xml"), adBody);
    EXPECT_TRUE(fs::exists(core::Paths::caches() / "app_four_itunes.json"));
    // Downloads are gathered in a folder apart from the cached files; it must be gone once the
    // refresh has ended, whether it succeeded or gave up.
    EXPECT_FALSE(fs::exists(AdManager::stagingFolder()));
    EXPECT_EQ(names(m->otherApps()), (std::vector<std::string>{"app_two", "app_one"})) << "this run keeps its lists";

    // The next launch, within the day: the new file, and nothing asked of the server.
    AdManager::resetForTesting();
    auto next = manager();
    next->checkAds();
    EXPECT_EQ(next->state(), AdManagerStateIdle);
    // Eleven seconds would be enough for a scheduled check to fire, so the unchanged count of
    // three requests shows that none was waiting.
    core::RunLoop::main().runFor(11);
    EXPECT_EQ(requests().size(), 3u);
    EXPECT_EQ(names(next->otherApps()), (std::vector<std::string>{"app_two", "app_four", "app_one"}));
    // Index 1 is app_four, whose store data the previous run fetched: 1.99 in USD gives "$1.99"
    // and an average of 4.8 gives the rating 3.
    EXPECT_EQ(next->priceOnOtherAppsAtIndex(1), "$1.99") << "the fetched store data";
    EXPECT_EQ(next->ratingOnOtherAppsAtIndex(1), 3u);

    // A day later the server is asked again.
    AdManager::resetForTesting();
    // The stored time was now + 86400, so this is one second past it.
    now += 86400 + 1;
    auto dayLater = manager();
    dayLater->checkAds();
    EXPECT_EQ(dayLater->state(), AdManagerStateCheckScheduled);
}

TEST_F(AdTest, AnInterruptedRefreshLeavesTheCacheWhole) {
    serve();
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    // Each entry only sets one fault. It runs after the loop has put the good answers back, so no
    // fault carries over from the case before.
    const Case cases[] = {
        {"a lookup answers 500", [&] { failLookup = "222"; }},
        {"the ad file answers 404", [&] { adStatus = 404; }},
        {"the ad file is too large", [&] { adBody = std::string(AdManager::kMaxAdFileBytes + 10, ' '); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdManager::resetForTesting();
        // Without the version and the next-check time, each pass starts like a first launch, with
        // nothing left from an earlier refresh to hold it back.
        defaults().removeObjectForKey(kAdManagerVersionKey);
        defaults().removeObjectForKey(kAdManagerNextCheckKey);
        fs::remove(core::Paths::caches() / "app_four_itunes.json");
        adBody = fixture("ads-server.xml");
        adStatus = 200;
        failLookup.clear();
        c.arrange();
        auto m = manager();
        // The argument true starts the refresh at once, without the 10 second wait, so
        // refreshEnded() can follow directly.
        m->checkAds(true);
        ASSERT_TRUE(refreshEnded());
        EXPECT_EQ(m->state(), AdManagerStateIdle) << "the refresh gave up";
        EXPECT_EQ(fileText(core::Paths::caches() / "addata-v4.xml"), fixture("ads-local.xml")) << "the old file stays";
        // In the first case this matters most: app_four's lookup (444) is asked before app_two's
        // (222), so its data has already arrived when 222 fails, and it must be thrown away with
        // the rest.
        EXPECT_FALSE(fs::exists(core::Paths::caches() / "app_four_itunes.json")) << "nothing of the refresh is kept";
        EXPECT_FALSE(fs::exists(AdManager::stagingFolder()));
        // The key was removed before the check, and a missing integer reads as 0, so a refresh
        // that gives up must not have stored a time.
        EXPECT_EQ(defaults().integerForKey(kAdManagerNextCheckKey), 0) << "the next launch tries again";
    }
}

// The store lookup's values are escaped: an identifier or a country with "&", "=" or a space
// reaches the store whole and adds no parameter.
TEST_F(AdTest, TheStoreLookupEscapesItsValues) {
    // The parser turns "&amp;" into "&", so the identifier the manager holds is "9&country=XX".
    adBody = R"(<ad-manager><settings><images-url>IMAGES/</images-url></settings><ads>
        <ostrel><regular-ad>good_app</regular-ad></ostrel>
        <good_app><id>9&amp;country=XX</id><free>false</free><version>1</version></good_app></ads></ad-manager>)";
    serve();
    auto m = manager();
    m->environment().country = [] { return std::string("U S"); };
    m->checkAds(true);
    ASSERT_TRUE(refreshEnded());
    // The whole identifier comes back as one value. Without escaping, the store would read the
    // identifier 9 and the country XX, and the logged line would end there.
    EXPECT_EQ(requests(), (std::vector<std::string>{"/Ads/addata-v4.xml", "/lookup?id=9&country=XX&country=U S"}));
}

TEST_F(AdTest, AServerFileNamingPathsWritesNothingOutsideTheCache) {
    // Both kinds of bad name are well-formed XML, so the file is accepted and the refresh
    // succeeds; the path in the list and the dotted record are left out, and only good_app is
    // looked up.
    adBody = R"(<ad-manager><settings><images-url>IMAGES/</images-url></settings><ads>
        <ostrel><regular-ad>../../outside</regular-ad><regular-ad>good_app</regular-ad></ostrel>
        <good_app><id>9</id><free>false</free><version>1</version></good_app>
        <bad.app><id>10</id></bad.app></ads></ad-manager>)";
    serve();
    // The snapshot is taken after the server has started and before the manager exists, so what is
    // new afterwards comes from the refresh.
    const auto before = [&] {
        std::set<std::string> s;
        for (const auto& e : fs::recursive_directory_iterator(home_.root())) s.insert(e.path().string());
        return s;
    }();
    auto m = manager();
    m->checkAds(true);
    ASSERT_TRUE(refreshEnded());
    EXPECT_EQ(m->state(), AdManagerStateUpToDate);
    EXPECT_EQ(requests(), (std::vector<std::string>{"/Ads/addata-v4.xml", "/lookup?id=9&country=US"}));
    for (const auto& e : fs::recursive_directory_iterator(home_.root())) {
        if (before.count(e.path().string())) continue;
        if (e.path().parent_path() == home_.config()) continue;  // the settings
        // Seen from the cache folder, a file inside it has a path such as "app.json", while one
        // elsewhere under the home begins with "..". An empty result means no relative path could
        // be formed, and counts as outside too.
        auto rel = e.path().lexically_relative(core::Paths::caches());
        EXPECT_FALSE(rel.empty() || *rel.begin() == "..") << "written outside the cache: " << e.path();
    }
}

namespace {

// A desktop that says which thread asked it.
class ThreadNotingDesktop : public services::RecordingDesktopHandOff {
public:
    bool canOpenScheme(const std::string& scheme) override {
        // The call comes from another thread than the test's, so the set is changed under the
        // lock. The base class gives the answer while the lock is still held.
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        return RecordingDesktopHandOff::canOpenScheme(scheme);
    }
    std::mutex mutex;
    std::set<std::thread::id> threads;
};

}  // namespace

TEST_F(AdTest, TheDesktopIsAskedAboutInstalledAppsOffTheMainThread) {
    auto desktop = std::make_shared<ThreadNotingDesktop>();
    desktop->installedSchemes = {"apptwo"};
    services::setDesktopHandOff(desktop);
    // Answers about schemes are kept for the whole process, so earlier ones are forgotten before
    // the real question function replaces the fixture's stub. Otherwise the new desktop might not
    // be asked at all.
    AdVelbrookAppAds::forgetSchemeAnswers();
    AdVelbrookAppAds::environment().canOpenScheme = AdVelbrookAppAds::desktopCanOpenScheme;
    auto m = manager();
    m->checkAds();
    // Until the answers are in, every app may be installed: none is advertised.
    EXPECT_EQ(m->appsToDisplayOnOtherAppsCount(), 0u);
    ASSERT_TRUE(testing_support::waitOnMain([&] { return m->appsToDisplayOnOtherAppsCount() > 0; }))
        << "the lists are built again once the desktop has answered";
    EXPECT_EQ(names(m->otherApps()), std::vector<std::string>{"app_one"}) << "the installed app_two left out";
    {
        // The desktop may still be asked on its own thread, so its lock is held while the recorded
        // threads and schemes are read.
        std::lock_guard lock(desktop->mutex);
        EXPECT_FALSE(desktop->threads.empty());
        EXPECT_EQ(desktop->threads.count(std::this_thread::get_id()), 0u) << "never asked on the main thread";
        EXPECT_NE(std::find(desktop->asked.begin(), desktop->asked.end(), "ostrel"), desktop->asked.end());
    }
    // Answers are kept: the next build of the lists asks nothing.
    const size_t asked = desktop->asked.size();
    AdManager::resetForTesting();
    auto again = manager();
    again->checkAds();
    EXPECT_EQ(names(again->otherApps()), std::vector<std::string>{"app_one"}) << "at once";
    EXPECT_EQ(desktop->asked.size(), asked);
    // TearDown resets neither the kept answers nor the desktop. Left in place, they would tell
    // later tests that app_two is installed.
    AdVelbrookAppAds::forgetSchemeAnswers();
    services::setDesktopHandOff(nullptr);
}
