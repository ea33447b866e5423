// The share dispatcher: what each destination code does with what is pending (nothing, a PNG,
// an image), the code that waits for a PNG and runs once, the Tumblr blog chooser, the upload
// and export names in a zone other than UTC, the export's temporary file, Tumblr's sign-out
// forgetting the blog, and the album save of a PNG that does not decode.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/core/Paths.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/AlertController.h"
#include "services/OstrelServices.h"
#include "sharing/BriskoSharingQueue.h"
#include "sharing/BriskoSharingTumblr.h"
#include "sharing/OstrelSharingDelegate.h"
#include "tests/sharing/SharingFixture.h"
#include "tests/ui/UITestSupport.h"
#include "uikit/OstrelOrientationManager.h"

using namespace sharingtest;
namespace fs = std::filesystem;

namespace {

// An opaque test picture whose green follows the byte offset, so neighbouring pixels differ: pixel
// 0 has 0, pixel 1 has 4, and pixel 63 wraps to 252 % 251 = 1.
gfx::ImageRef picture(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 200;
        px[i + 1] = uint8_t(i % 251);
        px[i + 2] = 40;
        px[i + 3] = 255;
    }
    return gfx::Image::fromRGBA(px.data(), w, h);
}

core::Data pngOf(const gfx::ImageRef& image) {
    auto bytes = image->pngData();
    return core::Data(bytes.begin(), bytes.end());
}

// Stands in for the dispatcher's clock, so that names built from the date are known in advance.
std::chrono::system_clock::time_point march1st2015() {
    // 2015-03-01 12:34:56 UTC.
    return std::chrono::system_clock::from_time_t(1425213296);
}

// Gives each test its own services object, sharing context, exports folder and dispatcher, with
// the clock fixed.
class DispatcherTest : public SharingFixture {
protected:
    void SetUp() override {
        SharingFixture::SetUp();
        // The scope must be open before sharedInstance is called, because the dispatcher belongs
        // to the services object that is current at that moment.
        scope = std::make_unique<OstrelServices::Scope>();
        (*scope)->useDefaults(*defaults);
        SharingContext::setCurrent(context);
        exports = home.root() / "Exports";
        // Sends exports into the fixture's own home, where the tests can list them.
        setenv("OSTREL_EXPORT_DIR", exports.c_str(), 1);
        dispatcher = OstrelSharingDelegate::sharedInstance();
        dispatcher->now = march1st2015;
        // Portrait: the upright picture is the PNG as it is.
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(1);
    }
    // Undoes SetUp from the end: the dispatcher is let go before the scope it was made in closes,
    // and the base fixture, which supplies the defaults and the context, goes last.
    void TearDown() override {
        unsetenv("OSTREL_EXPORT_DIR");
        dispatcher.reset();
        SharingContext::setCurrent(nullptr);
        scope.reset();
        SharingFixture::TearDown();
    }
    std::vector<std::string> dialogTitles() const {
        std::vector<std::string> out;
        for (const auto& d : dispatcher->shownDialogs()) out.push_back(d.title);
        return out;
    }
    std::vector<fs::path> exported() const {
        std::vector<fs::path> out;
        // With an error code, a folder that does not exist gives an empty list and not an
        // exception; before the first export there may be none.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(exports, ec)) out.push_back(e.path());
        return out;
    }
    std::unique_ptr<OstrelServices::Scope> scope;
    std::shared_ptr<OstrelSharingDelegate> dispatcher;
    fs::path exports;
};

}  // namespace

TEST_F(DispatcherTest, IsMadeOnceForEachServicesObject) {
    EXPECT_EQ(OstrelSharingDelegate::sharedInstance(), dispatcher);
    EXPECT_EQ(dispatcher->selectedButton(), BriskoSharingButtonNone);
    // The new scope becomes the current services object, so the next call makes a dispatcher of
    // its own.
    OstrelServices::Scope other;
    EXPECT_NE(OstrelSharingDelegate::sharedInstance(), dispatcher);
}

TEST_F(DispatcherTest, EachCodeAgainstWhatIsPending) {
    enum Pending { None, PNG, Image };
    struct Row {
        int64_t code;
        Pending pending;
        bool keepsPending;    // the picture is still there afterwards
        int64_t waiting;      // selectedButton afterwards
        const char* dialog;   // the dialog shown, "" for none
        bool copied;          // the pasteboard took a picture
        bool exportedFile;    // a file reached the exports folder
    };
    // With a picture pending, a code uses it up and leaves 16, the value for no code waiting. With
    // nothing pending, the code itself stays in selectedButton until a PNG comes. Cancel is the
    // exception in both: it keeps the picture and never waits. Codes 11 and 15 use up the picture
    // without a dialog, a copy or a file.
    const Row rows[] = {
        {BriskoSharingButtonCancel, PNG, true, 16, "", false, false},
        {BriskoSharingButtonCancel, None, false, 16, "", false, false},
        {BriskoSharingButtonTrash, PNG, false, 16, "", false, false},
        {BriskoSharingButtonTrash, None, false, BriskoSharingButtonTrash, "", false, false},
        {BriskoSharingButtonFacebook, PNG, false, 16, "Facebook", false, false},
        {BriskoSharingButtonTwitter, Image, false, 16, "Twitter", false, false},
        {BriskoSharingButtonBriskoed, Image, false, 16, "", false, false},
        {BriskoSharingButtonBehance, PNG, false, 16, "", false, false},
        {15, PNG, false, 16, "", false, false},
        {BriskoSharingButtonCopy, PNG, false, 16, "", true, false},
        {BriskoSharingButtonCopy, Image, false, 16, "", true, false},
        {BriskoSharingButtonCopy, None, false, BriskoSharingButtonCopy, "", false, false},
        {BriskoSharingButtonExport, PNG, false, 16, "Export", false, true},
        {BriskoSharingButtonExport, None, false, BriskoSharingButtonExport, "", false, false},
    };
    auto& board = OstrelServices::current()->pasteboard();
    const auto image = picture(30, 20);
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "code " << r.code << " pending " << int(r.pending));
        // A new scope per row gives a new dispatcher, with no picture, waiting code or dialog list
        // left from the row before. It closes at the end of the round.
        OstrelServices::Scope fresh;
        fresh->useDefaults(*defaults);
        auto d = OstrelSharingDelegate::sharedInstance();
        d->now = march1st2015;
        // The fixture's board was fetched before this scope opened and the row's board is fetched
        // after it; both are emptied, so a picture found later was copied by this row.
        board.setImage(nullptr);
        std::error_code ec;
        // Old files are cleared too, so whatever is found afterwards came from this row. The error
        // is ignored because the folder may not exist yet.
        fs::remove_all(exports, ec);
        auto& pb = OstrelServices::current()->pasteboard();
        pb.setImage(nullptr);
        // No code is waiting in the new dispatcher, so the picture stays pending until runCode.
        if (r.pending == PNG) d->setPreviewPNG(pngOf(image));
        if (r.pending == Image) d->setSharedImage(image);
        d->runCode(r.code);
        EXPECT_EQ(bool(d->previewPNG() || d->sharedImage()), r.keepsPending);
        EXPECT_EQ(d->selectedButton(), r.waiting);
        std::vector<std::string> titles;
        for (const auto& s : d->shownDialogs()) titles.push_back(s.title);
        EXPECT_EQ(titles, std::string(r.dialog).empty() ? std::vector<std::string>{} : std::vector<std::string>{r.dialog});
        EXPECT_EQ(pb.hasImages(), r.copied);
        if (r.copied) {
            // The same width is expected whether the copy came from the PNG or from the image.
            EXPECT_EQ(pb.image()->pixelWidth(), 30);
        }
        EXPECT_EQ(!exported().empty(), r.exportedFile);
    }
}

TEST_F(DispatcherTest, ACodeWithNothingPendingRunsOnceWhenThePNGArrives) {
    auto& board = OstrelServices::current()->pasteboard();
    board.setImage(nullptr);
    dispatcher->runCode(BriskoSharingButtonCopy);
    EXPECT_EQ(dispatcher->selectedButton(), BriskoSharingButtonCopy);
    EXPECT_FALSE(board.hasImages()) << "nothing to copy yet";
    // Read after the board was emptied, so the difference below counts only the waiting copy.
    const int64_t before = board.changeCount();
    // The waiting code runs inside this call: the board is checked straight afterwards, with no
    // turn of the run loop.
    dispatcher->setPreviewPNG(pngOf(picture(12, 9)));
    EXPECT_EQ(board.changeCount(), before + 1) << "the waiting code ran";
    ASSERT_TRUE(board.hasImages());
    EXPECT_EQ(board.image()->pixelHeight(), 9);
    EXPECT_EQ(dispatcher->selectedButton(), BriskoSharingButtonNone);
    EXPECT_FALSE(dispatcher->previewPNG()) << "consumed";
    // A second PNG finds no code waiting: it stays pending, nothing runs.
    dispatcher->setPreviewPNG(pngOf(picture(5, 5)));
    EXPECT_EQ(board.changeCount(), before + 1);
    EXPECT_TRUE(dispatcher->previewPNG());
    // Code 0 keeps it for the next code.
    dispatcher->runCode(BriskoSharingButtonCancel);
    EXPECT_TRUE(dispatcher->previewPNG());
    dispatcher->runCode(BriskoSharingButtonCopy);
    // Five pixels wide is the second picture, kept through Cancel; the first was twelve wide.
    EXPECT_EQ(board.image()->pixelWidth(), 5);
}

TEST_F(DispatcherTest, TheExportIsNamedInUTCAndItsTemporaryFileGoes) {
    const char* zone = std::getenv("TZ");
    // The value is copied because setenv may invalidate the pointer from getenv; after this the
    // pointer only tells whether TZ was set at all.
    const std::string saved = zone ? zone : "";
    setenv("TZ", "America/New_York", 1);
    // The C library takes up the changed TZ here.
    tzset();
    // In New York this moment is 07:34:56, so a name made from local time would fail.
    EXPECT_EQ(OstrelSharingDelegate::uploadNameForDate(march1st2015()), "Ostrel 2015-03-01 12-34-56 +0000");
    EXPECT_EQ(dispatcher->uploadName(), "Ostrel 2015-03-01 12-34-56 +0000");
    if (zone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    // The old zone is back before the ASSERT lines below, which could end the test early and leave
    // the wrong one in force.
    tzset();

    dispatcher->setPreviewPNG(pngOf(picture(40, 30)));
    dispatcher->runCode(BriskoSharingButtonExport);
    auto files = exported();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "Ostrel 2015-03-01 12-34-56 +0000.png");
    auto bytes = core::readFile(files[0]);
    ASSERT_TRUE(bytes);
    auto decoded = gfx::codec::decodePNG(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 40);
    // The temporary PNG written for the export is gone once the share has ended.
    std::error_code ec;
    // The temporary file had the same name as the exported one, so that name is looked for in the
    // temporary folder.
    EXPECT_FALSE(fs::exists(core::Paths::temporary() / files[0].filename(), ec));
    EXPECT_FALSE(dispatcher->temporaryExport());
    // A second export on the same second takes the next free name.
    dispatcher->setPreviewPNG(pngOf(picture(40, 30)));
    // The first export used up the PNG, so it was set again. The clock stands still, so both
    // exports ask for the same name and the first file must survive.
    dispatcher->runCode(BriskoSharingButtonExport);
    EXPECT_EQ(exported().size(), 2u);
    // A missing file is not exported.
    EXPECT_TRUE(dispatcher->shareFileAtURL_type(home.root() / "nothing.psd", "com.adobe.photoshop-image"));
    // The call above returns true all the same; the unchanged count is what shows that nothing was
    // written.
    EXPECT_EQ(exported().size(), 2u);
}

TEST_F(DispatcherTest, TheTumblrBlogChooser) {
    // Guards posts, which the server's handler fills while the test reads it on the main thread.
    std::mutex mutex;
    std::vector<std::string> posts;
    testing_support::LoopbackServer api;
    // The blog's name is caught from the path, so each post records which blog it was meant for.
    api.server().Post(R"(/v2/blog/([^/]+)/post)", [&](const httplib::Request& rq, httplib::Response& rs) {
        std::lock_guard<std::mutex> lock(mutex);
        posts.push_back(rq.matches[1]);
        rs.status = 201;
        rs.set_content("{}", "application/json");
    });
    api.start();
    // Points the Tumblr client at the local server. The keys and the stored access tokens are in
    // place before the client is made, so posts go out without a sign-in.
    defaults->setString(kSharingTumblrAPIURL, api.base());
    defaults->setString(kSharingTumblrConsumerKey, "tk");
    defaults->setString(kSharingTumblrConsumerSecret, "tsecret");
    context->keychain->setPassword("Brisko_auth_Tumblr", "accessKey", "acc");
    context->keychain->setPassword("Brisko_auth_Tumblr", "accessSecret", "accsecret");
    dispatcher->setTumblr(core::make<BriskoSharingTumblr>(context));
    auto image = picture(20, 20);

    struct Row {
        std::vector<std::string> blogs;
        int64_t answer;              // the chooser's button (-1: no chooser)
        const char* alertMessage;    // "" for none
        const char* stored;          // the blog stored afterwards
    };
    // With no blogs there is only a message; a single blog is taken without asking; several bring
    // up the chooser. Button 0 is Cancel, so answer 2 means the second blog, "b.tumblr.com", and
    // answer 0 stores nothing.
    const Row rows[] = {
        {{}, -1, "Please create a blog first.", ""},
        {{"only.tumblr.com"}, -1, "", "only.tumblr.com"},
        {{"a.tumblr.com", "b.tumblr.com", "c.tumblr.com"}, 2, "Choose your blog", "b.tumblr.com"},
        {{"a.tumblr.com", "b.tumblr.com"}, 0, "Choose your blog", ""},
    };
    // The list of posts is never cleared, so the expected number runs on through all the rows.
    size_t expectedPosts = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.blogs.size());
        // The blog stored by the row before would otherwise still be there when this row's result
        // is checked.
        defaults->removeObjectForKey(kBriskoSharingTumblrBlog);
        const size_t dialogsBefore = dispatcher->shownDialogs().size();
        dispatcher->chooseTumblrBlogFrom(r.blogs, image);
        if (std::string(r.alertMessage).empty()) {
            // The alert of an earlier row may still be the current one, so this only rules out the
            // chooser and does not ask for no alert.
            EXPECT_FALSE(dispatcher->currentAlert() && dispatcher->currentAlert()->message() == "Choose your blog");
        } else {
            ASSERT_TRUE(dispatcher->currentAlert());
            EXPECT_EQ(dispatcher->currentAlert()->title(), "Tumblr");
            EXPECT_EQ(dispatcher->currentAlert()->message(), r.alertMessage);
        }
        if (r.answer >= 0) {
            // Cancel first, then one button per blog in list order.
            const auto& actions = dispatcher->currentAlert()->actions();
            ASSERT_EQ(actions.size(), r.blogs.size() + 1);
            EXPECT_EQ(actions[0]->title(), "Cancel");
            for (size_t i = 0; i < r.blogs.size(); ++i) EXPECT_EQ(actions[i + 1]->title(), r.blogs[i]);
            // The answer is passed in directly, with the same numbering as the alert's buttons.
            dispatcher->tumblrBlogChosen(r.answer);
        }
        EXPECT_EQ(defaults->stringForKey(kBriskoSharingTumblrBlog), r.stored);
        // Tests the first character: an empty string means that no blog was chosen, so no post is
        // expected.
        if (*r.stored) {
            ++expectedPosts;
            // Queued: "Export finished" at once; the post follows.
            ASSERT_GT(dispatcher->shownDialogs().size(), dialogsBefore);
            EXPECT_EQ(dispatcher->shownDialogs().back().message, "Export finished");
            ASSERT_TRUE(testing_support::waitOnMain([&] {
                std::lock_guard<std::mutex> lock(mutex);
                return posts.size() == expectedPosts;
            }, 10));
            // Taken only after the wait has ended: its condition locks the same mutex, which is
            // not recursive, and would hang if it were already held here.
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(posts.back(), r.stored);
        }
    }
    // A stored blog posts at once, with no chooser.
    defaults->setString(kBriskoSharingTumblrBlog, "kept.tumblr.com");
    // Asks for no list of blogs and gets no answer from a chooser, yet one more post must arrive,
    // for the stored blog.
    dispatcher->checkTumblrBlogsForImage(image);
    ASSERT_TRUE(testing_support::waitOnMain([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return posts.size() == expectedPosts + 1;
    }, 10));
    EXPECT_EQ(posts.back(), "kept.tumblr.com");
    // Signing out forgets it.
    dispatcher->tumblr()->logout();
    EXPECT_EQ(defaults->stringForKey(kBriskoSharingTumblrBlog), "");
}

TEST_F(DispatcherTest, AnAlbumSaveOfAPNGThatDoesNotDecodeSaysSoAndAValidOneLandsInTheAlbum) {
    dispatcher->saveImage(core::Data{});
    dispatcher->saveImage(core::Data{0x89, 'P', 'N', 'G', 0, 0});
    // Empty data and a PNG cut off after its first bytes each give one dialog, and both are there
    // without waiting, so the failure is reported within the call.
    ASSERT_EQ(dialogTitles(), (std::vector<std::string>{"Photos", "Photos"}));
    EXPECT_NE(dispatcher->shownDialogs()[0].message.find("camera roll"), std::string::npos);

    dispatcher->setPreviewPNG(pngOf(picture(24, 16)));
    dispatcher->runCode(BriskoSharingButtonPhotos);
    auto library = OstrelServices::current()->photoLibrary();
    // The save finishes later, so the main loop is turned for up to 10 s. The album may not exist
    // at first, hence the null check before looking inside.
    ASSERT_TRUE(testing_support::waitOnMain([&] { auto a = library->assetsInAlbum(kOstrelSharingAlbum); return a && !a->empty(); }, 10));
    // The two are the failures from above; the good save adds none.
    EXPECT_EQ(dialogTitles().size(), 2u) << "no error this time";
}
