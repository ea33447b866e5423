/*
 * Sends pictures through the Flickr, Tumblr, Dropbox and Picasa sharers and checks the bytes that
 * reach a loopback server or a fake Dropbox client. UploaderTest points the service hosts at one
 * RecordingServer, so the request path tells the services apart. A typical test scripts an answer,
 * gets a sharer from signedIn, starts the upload inside wait, which pumps the main loop until the
 * completion runs, and then reads the recorded requests. Signatures are verified independently by
 * oauthlibVerify. Other tests cover sign-in by URL for Dropbox, the login dialog for Picasa, the
 * upload queue, and which answers sign the user out.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/core/Paths.h"
#include "sharing/BriskoSharingDropbox.h"
#include "sharing/BriskoSharingFlickr.h"
#include "sharing/BriskoSharingPicasa.h"
#include "sharing/BriskoSharingQueueItems.h"
#include "sharing/BriskoSharingTumblr.h"
#include "tests/services/OAuthOracle.h"
#include "tests/sharing/JpegQuality.h"
#include "tests/sharing/SharingFixture.h"

using namespace sharingtest;
using testing_support::LoopbackServer;
using testing_support::ReceivedPart;
using testing_support::waitOnMain;

namespace {

// Fills an opaque picture with a pattern that varies from pixel to pixel, so that the JPEG has
// detail to compress. The values wrap at 256: at x = 40, y = 0 red is 280, stored as 24.
gfx::ImageRef testImage(int w, int h, double scale = 1)
{
    // The cast comes first so that the product is computed in size_t and can't overflow int for a
    // large picture.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x ^ y) * 3);
            p[3] = 255;
        }
    return gfx::Image::fromRGBA(px.data(), w, h, 0, scale);
}

// One request as the server saw it. A multipart body fills parts and leaves body empty; other
// bodies go to body. Headers are a plain map, so of a repeated header one value remains.
struct Received {
    std::string path, method, authorization, contentType, body;
    std::vector<ReceivedPart> parts;
    std::map<std::string, std::string> headers;
};

// A loopback server that records every request and answers with a scripted status and body.
class RecordingServer {
public:
    RecordingServer()
    {
        // Serves POST and PUT. Taking a ContentReader means the body is not read in advance: the
        // handler has to pull it in itself before it can record or answer.
        auto handler = [this](const httplib::Request& rq, httplib::Response& rs, const httplib::ContentReader& reader) {
            Received r{rq.path, rq.method, rq.get_header_value("Authorization"), rq.get_header_value("Content-Type"), "", {}, {}};
            for (const auto& [k, v] : rq.headers)
                r.headers[k] = v;
            // A multipart body needs the reader's form that splits it into parts; the plain form
            // below delivers raw chunks, which are joined.
            if (rq.is_multipart_form_data()) {
                r.parts = testing_support::readMultipart(reader);
            } else {
                reader([&](const char* d, size_t n) {
                    r.body.append(d, n);
                    return true;
                });
            }
            // Taken only once the body is in, so a slow upload doesn't block all() on the test's
            // thread.
            std::lock_guard<std::mutex> lock(mutex);
            // Only the first parameter in key order is added, enough to see "?overwrite=false"
            // after a Dropbox path.
            if (!rq.params.empty())
                r.path += "?" + rq.params.begin()->first + "=" + rq.params.begin()->second;
            received.push_back(r);
            // Looked up by the bare path, so scripted answers are keyed without the query although
            // the recorded path shows it. An unscripted path answers 200 "ok".
            auto answer = answers.count(rq.path) ? answers[rq.path] : std::make_pair(200, std::string("ok"));
            rs.status = answer.first;
            // Sent with each POST and PUT answer whatever the path; GET answers don't get them.
            for (const auto& [k, v] : extraHeaders)
                rs.set_header(k.c_str(), v.c_str());
            rs.set_content(answer.second, "text/plain");
        };
        server.server().Post(R"(/.*)", handler);
        server.server().Put(R"(/.*)", handler);
        // GET has no body to read, so it has a handler of its own. It records path and
        // authorization only, and an unscripted path answers with an empty JSON object.
        server.server().Get(R"(/.*)", [this](const httplib::Request& rq, httplib::Response& rs) {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back({rq.path, "GET", rq.get_header_value("Authorization"), "", "", {}, {}});
            auto answer = answers.count(rq.path) ? answers[rq.path] : std::make_pair(200, std::string("{}"));
            rs.status = answer.first;
            rs.set_content(answer.second, "application/json");
        });
        server.start();
    }
    // Returns a copy made under the lock, because the server's threads append while the test
    // reads. A test that sends again must call this again to see the new request.
    std::vector<Received> all()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
    LoopbackServer server;
    std::mutex mutex;
    std::vector<Received> received;
    std::map<std::string, std::pair<int, std::string>> answers;
    std::map<std::string, std::string> extraHeaders;
};

// Rebuilds the form body that the OAuth signature covers: the text parts in the order sent,
// without the file. A part counts as a file when it has a filename, so the picture's bytes stay
// out of the signature.
std::string textFieldsForm(const std::vector<ReceivedPart>& parts)
{
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& p : parts)
        if (p.filename.empty())
            fields.emplace_back(p.name, p.content);
    return services::formURLEncode(fields);
}

// Keeps the order in which the parts were sent, so comparing the result checks the order as well
// as the names.
std::vector<std::string> partNames(const std::vector<ReceivedPart>& parts)
{
    std::vector<std::string> names;
    for (const auto& p : parts)
        names.push_back(p.name);
    return names;
}

class UploaderTest : public SharingFixture {
protected:
    void SetUp() override
    {
        SharingFixture::SetUp();
        defaults->setString(kSharingFlickrUploadURL, api.server.base());
        defaults->setString(kSharingFlickrWebURL, api.server.base());
        defaults->setString(kSharingFlickrConsumerKey, "fk");
        defaults->setString(kSharingFlickrConsumerSecret, "fsecret");
        defaults->setString(kSharingTumblrAPIURL, api.server.base());
        defaults->setString(kSharingTumblrWebURL, api.server.base());
        defaults->setString(kSharingTumblrConsumerKey, "tk");
        defaults->setString(kSharingTumblrConsumerSecret, "tsecret");
        defaults->setString(kSharingPicasaURL, api.server.base());
        defaults->setString(kSharingPicasaLoginURL, api.server.base());
        defaults->setString(kSharingDropboxContentURL, api.server.base());
        // This key also forms the URL scheme of Dropbox's callbacks, "db-" followed by the key,
        // which the Dropbox tests spell out.
        defaults->setString(kSharingDropboxAppKey, "abcdefghijklmno");
        defaults->setString(kSharingDropboxAppSecret, "dsecret");
    }

    // Gives a sharer that is already signed in. The entries are written on each call, so a test
    // can ask again after a 401 has removed them; the token values match the "accsecret" that the
    // signature checks use.
    template <class Sharer>
    std::shared_ptr<Sharer> signedIn(const std::string& service)
    {
        context->keychain->setPassword("Brisko_auth_" + service, "accessKey", "acc");
        context->keychain->setPassword("Brisko_auth_" + service, "accessSecret", "accsecret");
        auto s = core::make<Sharer>(context);
        // Confirms the sign-in and also makes the sharer read its token from the keychain now.
        EXPECT_FALSE(s->isAuthentNeeded());
        return s;
    }

    // Turns an upload with a completion into a blocking call: start receives the completion to
    // pass on, and the result is the error, or nullopt on success. It also works when the
    // completion runs before start returns, as with FakeDropboxClient, because done is then set
    // before the wait begins.
    SharingErrorOpt wait(std::function<void(std::function<void(SharingErrorOpt)>)> start)
    {
        bool done = false;
        SharingErrorOpt error;
        start([&](SharingErrorOpt e) {
            done = true;
            error = e;
        });
        EXPECT_TRUE(waitOnMain([&] { return done; }, 10));
        return error;
    }

    RecordingServer api;
};

}  // namespace

TEST_F(UploaderTest, FlickrPostsTheSignedMultipartUpload)
{
    auto flickr = signedIn<BriskoSharingFlickr>("Flickr");
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    // Set before the upload starts, so that no early report is lost.
    flickr->onUploadProgress = [&](uint64_t s, uint64_t t) { progress.emplace_back(s, t); };
    auto error = wait([&](auto done) {
        flickr->postImage_title_description_tags_public_friend_family_completion(
            testImage(300, 200), "Ostrel 2015-03-01 12-34-56 +0000", "", "Ostrel", false, true, true, done);
    });
    EXPECT_FALSE(error);
    auto all = api.all();
    ASSERT_EQ(all.size(), 1u);
    const auto& r = all[0];
    EXPECT_EQ(r.path, "/services/upload/");
    // The description was empty and is left out as a part; the picture comes last, after the text
    // fields.
    EXPECT_EQ(partNames(r.parts), (std::vector<std::string>{"title", "tags", "is_public", "is_friend", "is_family", "photo"}));
    EXPECT_EQ(r.parts[0].content, "Ostrel 2015-03-01 12-34-56 +0000");
    EXPECT_EQ(r.parts[1].content, "Ostrel");
    EXPECT_EQ(r.parts[2].content, "0");
    EXPECT_EQ(r.parts[3].content, "1");
    EXPECT_EQ(r.parts[4].content, "1");
    EXPECT_EQ(r.parts[5].filename, "Image.jpg");
    EXPECT_EQ(r.parts[5].contentType, "image/jpeg");
    // The quality is estimated from the JPEG itself, hence the tolerance around 0.5.
    EXPECT_NEAR(jpegQuality(r.parts[5].content), 0.5, 0.02);
    // The verifier gets the address, the header as received, the text fields and both secrets, and
    // computes the signature anew. A field sent but not signed, or the photo signed by mistake,
    // would fail here.
    auto verdict = testing_support::oauthlibVerify(
        {"POST", api.server.url("/services/upload/"), r.authorization, textFieldsForm(r.parts), "fsecret", "accsecret"});
    EXPECT_TRUE(verdict.ok) << verdict.baseString;
    ASSERT_FALSE(progress.empty());
    // The final report must have sent equal to total, which is how a progress bar reaches its end.
    EXPECT_EQ(progress.back().first, progress.back().second);

    // No title: an empty "title"; a description when there is one.
    wait([&](auto done) {
        flickr->postImage_title_description_tags_public_friend_family_completion(testImage(8, 8), std::nullopt, "d", "",
                                                                                 true, false, false, done);
    });
    all = api.all();
    ASSERT_EQ(all.size(), 2u);
    // Empty tags vanish as the empty description did before, while a missing title still sends its
    // part. is_public is at index 2 in both uploads.
    EXPECT_EQ(partNames(all[1].parts), (std::vector<std::string>{"title", "description", "is_public", "is_friend",
                                                                 "is_family", "photo"}));
    EXPECT_EQ(all[1].parts[0].content, "");
    EXPECT_EQ(all[1].parts[2].content, "1");
}

TEST_F(UploaderTest, FlickrAnswersDecideTheOutcome)
{
    // Statuses below 400 pass, shown by 399, unless the body says stat="fail", which turns even a
    // 200 into a failure. Of the failing rows only 401 signs the user out; a 400 or 500 leaves the
    // token in place.
    struct Case {
        int status;
        std::string body;
        bool fails, signsOut;
    } cases[] = {
        {200, "<?xml version=\"1.0\"?><rsp stat=\"ok\"><photoid>1</photoid></rsp>", false, false},
        {399, "", false, false},
        {200, "<?xml version=\"1.0\"?><rsp stat=\"fail\"><err code=\"5\" msg=\"Filetype was not recognised\"/></rsp>",
         true, false},
        {400, "", true, false},
        {500, "", true, false},
        {401, "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        api.answers["/services/upload/"] = {c.status, c.body};
        auto flickr = signedIn<BriskoSharingFlickr>("Flickr");
        // Planted for each row, so its absence afterwards shows that the sign-out removed the user
        // information, and its presence that a plain failure did not.
        defaults->setString("kSHKFlickrUserInfo", "info");
        auto error = wait([&](auto done) {
            flickr->postImage_title_description_tags_public_friend_family_completion(testImage(8, 8), "t", "", "Ostrel",
                                                                                     false, true, true, done);
        });
        ASSERT_EQ(error.has_value(), c.fails);
        if (error) {
            // The caller gets the same text for each refusal; neither the status nor Flickr's own
            // message is passed on.
            EXPECT_EQ(*error, (SharingError{"SharingFlickr", 1, "The upload to Flickr failed\nPlease try again later"}));
        }
        EXPECT_EQ(flickr->isAuthentNeeded(), c.signsOut);
        EXPECT_EQ(defaults->objectForKey("kSHKFlickrUserInfo").isNull(), c.signsOut);
    }
}

TEST_F(UploaderTest, TumblrUserInfoGivesTheBlogsAndLosesItsNulls)
{
    // Mixes usable blogs with entries that must be dropped, and puts nulls in a nested object, an
    // array and an object inside an array.
    api.answers["/v2/user/info"] = {200, R"({"meta":{"status":200,"msg":null},"response":{"user":{"name":"me",
        "likes":[null,{"x":null}],"blogs":[{"url":"https://one.tumblr.com/","title":null},{"title":"no url"},
        {"url":"http://two.example.com:8080/x"},{"url":"https://ev%2Fil.com/"},{"url":"https://a/b/../"},
        {"url":42},{"url":"nohost"}]}}})"};
    auto tumblr = signedIn<BriskoSharingTumblr>("Tumblr");
    std::optional<std::vector<std::string>> got;
    bool done = false;
    tumblr->retrieveBlogs([&](auto blogs) {
        got = blogs;
        done = true;
    });
    ASSERT_TRUE(waitOnMain([&] { return done; }));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<std::string>{"one.tumblr.com", "two.example.com"}));
    // The sharer's own list gives the same hosts as the callback did, this time without a request.
    EXPECT_EQ(tumblr->blogs(), *got);
    auto r = api.all().at(0);
    EXPECT_EQ(r.method, "GET");
    // A GET has no form fields, so the signature is checked against an empty body.
    EXPECT_TRUE(testing_support::oauthlibVerify({"GET", api.server.url("/v2/user/info"), r.authorization, "", "tsecret",
                                                 "accsecret"})
                    .ok);
    // Nulls are empty strings now, in objects and arrays alike.
    core::Value info = defaults->objectForKey(kSHKTumblrUserInfo);
    // Walks the stored copy down to the user. The .at() calls throw if a key is missing, so a null
    // that was removed instead of replaced would fail the test.
    auto user = info.dictionaryValue().at("response").dictionaryValue().at("user").dictionaryValue();
    EXPECT_EQ(user.at("blogs").arrayValue()[0].dictionaryValue().at("title").stringValue(), "");
    EXPECT_EQ(user.at("likes").arrayValue()[0].stringValue(), "");
    EXPECT_EQ(user.at("likes").arrayValue()[1].dictionaryValue().at("x").stringValue(), "");
    EXPECT_EQ(info.dictionaryValue().at("meta").dictionaryValue().at("msg").stringValue(), "");

    // Refused: nil, and a 401 signs out; a body that is no JSON object forgets the stored info.
    struct Case {
        // nil means the callback gets no list at all, as opposed to an empty one. A 200 with an
        // unusable body is the second kind: the request worked, there are just no blogs.
        int status;
        std::string body;
        bool nil, signsOut;
    } cases[] = {{500, "{}", true, false}, {401, "{}", true, true}, {200, "not json", false, false},
                 {200, "[1,2]", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        api.answers["/v2/user/info"] = {c.status, c.body};
        auto t = signedIn<BriskoSharingTumblr>("Tumblr");
        // The flag still holds true from the request before; without the reset the wait would end
        // at once with the old result.
        done = false;
        t->retrieveBlogs([&](auto blogs) {
            got = blogs;
            done = true;
        });
        ASSERT_TRUE(waitOnMain([&] { return done; }));
        EXPECT_EQ(!got.has_value(), c.nil);
        if (got) {
            EXPECT_TRUE(got->empty());
        }
        EXPECT_EQ(t->isAuthentNeeded(), c.signsOut);
    }
}

TEST_F(UploaderTest, TumblrPostsSignedOverTheFourFields)
{
    // Indexed by the state number the caller passes, so 2 must be sent as "queue".
    const char* states[] = {"published", "draft", "queue", "private"};
    for (int state = 0; state < 4; ++state) {
        auto tumblr = signedIn<BriskoSharingTumblr>("Tumblr");
        auto error = wait([&](auto done) {
            // State 1 doubles as the case without a caption, which must still send the part, with
            // empty content.
            tumblr->postImage_caption_blog_tags_state_completion(testImage(64, 48), state == 1 ? std::nullopt : std::optional<std::string>("Ostrel"),
                                                                 "me.tumblr.com", "Ostrel", state, done);
        });
        EXPECT_FALSE(error);
        auto r = api.all().back();
        EXPECT_EQ(r.path, "/v2/blog/me.tumblr.com/post");
        // Fatal, because the checks below index into the parts. The first four are the signed text
        // fields and the fifth is the picture.
        ASSERT_EQ(partNames(r.parts), (std::vector<std::string>{"type", "caption", "tags", "state", "data"}));
        EXPECT_EQ(r.parts[0].content, "photo");
        EXPECT_EQ(r.parts[1].content, state == 1 ? "" : "Ostrel");
        EXPECT_EQ(r.parts[3].content, states[state]);
        EXPECT_EQ(r.parts[4].filename, "Image.jpg");
        EXPECT_EQ(r.parts[4].contentType, "image/jpeg");
        EXPECT_NEAR(jpegQuality(r.parts[4].content), 0.7, 0.02);
        auto verdict = testing_support::oauthlibVerify({"POST", api.server.url(r.path), r.authorization,
                                                        textFieldsForm(r.parts), "tsecret", "accsecret"});
        EXPECT_TRUE(verdict.ok) << verdict.baseString;
    }
    // Refused before any request: a state outside 0-3, a blog host that is no DNS name.
    size_t before = api.all().size();
    SharingError postError{"SharingTumblr", 1, "The upload to Tumblr failed\nPlease try again later."};
    // The blog host becomes part of the request path, "/v2/blog/<host>/post". "../../v2/user"
    // would climb out of it, "a.com/post?x=" would turn the rest into a query, and an empty host
    // would leave a gap, so these are refused along with the states 4 and -1.
    for (auto [blog, state] : std::vector<std::pair<std::string, int>>{
             {"me.tumblr.com", 4}, {"me.tumblr.com", -1}, {"../../v2/user", 0}, {"a.com/post?x=", 0}, {"", 0}}) {
        auto tumblr = signedIn<BriskoSharingTumblr>("Tumblr");
        auto error = wait([&](auto done) {
            tumblr->postImage_caption_blog_tags_state_completion(testImage(8, 8), "c", blog, "t", state, done);
        });
        EXPECT_EQ(error, postError) << blog << " " << state;
    }
    EXPECT_EQ(api.all().size(), before);
    // 401: the post error and a sign-out.
    api.answers["/v2/blog/me.tumblr.com/post"] = {401, ""};
    auto tumblr = signedIn<BriskoSharingTumblr>("Tumblr");
    auto error = wait([&](auto done) {
        tumblr->postImage_caption_blog_tags_state_completion(testImage(8, 8), "c", "me.tumblr.com", "t", 0, done);
    });
    EXPECT_EQ(error, postError);
    EXPECT_TRUE(tumblr->isAuthentNeeded());
}

namespace {

// Stands in for the Dropbox client so that a test can set the link state and the answer directly.
// link() only counts the call and doesn't change linked, since a real link comes about later,
// through a URL.
class FakeDropboxClient : public DropboxClient {
public:
    bool linked = false;
    bool handles = true;
    int links = 0, unlinks = 0;
    std::vector<std::tuple<std::string, std::string, std::string>> uploads;
    // Reported for each upload until it is changed; empty means the upload worked.
    std::optional<DropboxClientError> answer;
    bool isLinked() override { return linked; }
    void link() override { ++links; }
    bool handleOpenURL(const std::string&) override { return handles; }
    void unlinkAll() override
    {
        ++unlinks;
        linked = false;
    }
    void uploadFile_toPath_fromPath(const std::string& name, const std::string& folder, const std::string& path,
                                    UploadCompletion completion) override
    {
        uploads.emplace_back(name, folder, path);
        completion(answer);  // synchronously, on the calling thread, as a client may
    }
};

}  // namespace

TEST_F(UploaderTest, DropboxCheckURLDecidesInOrder)
{
    // The rows fix the order of the checks. A client that isn't linked fails whatever the URL
    // says, even a cancel. Next comes a cancel for this app's key, then an error in the URL, and
    // anything else is a success. A cancel under another key, "db-otherkey", therefore counts as
    // success when the client is linked.
    struct Case {
        const char* name;
        bool linked;
        const char* url;
        const char* outcome;  // "success", "cancel", "credentials"
        bool signsOut;
    } cases[] = {
        {"not linked", false, "db-abcdefghijklmno://1/cancel", "credentials", false},
        {"linked, cancelled", true, "db-abcdefghijklmno://1/cancel", "cancel", false},
        {"cancel for another app key", true, "db-otherkey://1/cancel", "success", false},
        {"client error", true, "db-abcdefghijklmno://1/connect?dropbox.com error", "credentials", true},
        {"cancel wins over the error", true, "db-abcdefghijklmno://cancel?dropbox.com error", "cancel", false},
        {"linked", true, "db-abcdefghijklmno://1/connect?oauth_token=t", "success", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto client = std::make_shared<FakeDropboxClient>();
        client->linked = c.linked;
        auto dropbox = core::make<BriskoSharingDropbox>(context, client);
        EXPECT_EQ(dropbox->isAuthentNeeded(), !c.linked);
        std::string outcome;
        dropbox->authentWithSuccess_failure([&] { outcome = "success"; },
                                            [&](SharingErrorOpt e) { outcome = e ? "credentials" : "cancel"; });
        EXPECT_EQ(client->links, 1);
        // Returns at once that the URL was taken; the outcome is still empty on the next line
        // because the decision comes on a later turn of the main loop.
        EXPECT_TRUE(dropbox->handleOpenURL(c.url));
        EXPECT_EQ(outcome, "");  // decided on a later turn
        ASSERT_TRUE(waitOnMain([&] { return !outcome.empty(); }));
        EXPECT_EQ(outcome, c.outcome);
        // Of these endings only the client error drops the link. The unlinked and cancelled cases
        // leave the client alone.
        EXPECT_EQ(client->unlinks, c.signsOut ? 1 : 0);
    }
    auto client = std::make_shared<FakeDropboxClient>();
    // When the client doesn't recognise the URL, the sharer says so too, leaving it to others to
    // handle.
    client->handles = false;
    auto dropbox = core::make<BriskoSharingDropbox>(context, client);
    EXPECT_FALSE(dropbox->handleOpenURL("https://example.com/"));
}

TEST_F(UploaderTest, DropboxUploadsAJpegNamedAfterThePicture)
{
    auto client = std::make_shared<FakeDropboxClient>();
    client->linked = true;
    auto dropbox = core::make<BriskoSharingDropbox>(context, client);
    // The extension is replaced only at the end of the name: "pngs of a png.png" keeps its first
    // two "png" and becomes "pngs of a png.jpg". A name that already ends in .jpg stays as it is.
    struct {
        const char* name;
        const char* file;
    } names[] = {
        {"Ostrel 2015-03-01 12-34-56 +0000.png", "Ostrel 2015-03-01 12-34-56 +0000.jpg"},
        {"pngs of a png.png", "pngs of a png.jpg"},  // only the extension changes
        {"drawing.jpg", "drawing.jpg"},
    };
    for (const auto& n : names) {
        auto error = wait([&](auto done) { dropbox->uploadImage_name_completion(testImage(40, 30), n.name, done); });
        EXPECT_FALSE(error);
        auto [file, folder, path] = client->uploads.back();
        EXPECT_EQ(file, n.file);
        EXPECT_EQ(folder, "/");
        // The JPEG is written to the temporary folder under the name it will have in Dropbox, and
        // the client is given that path.
        EXPECT_EQ(std::filesystem::path(path), core::Paths::temporary() / n.file);
        // The file is still there after the completion has run, so the test can read what was
        // handed over.
        auto bytes = core::readFile(path);
        ASSERT_TRUE(bytes);
        EXPECT_NEAR(jpegQuality(std::string(bytes->begin(), bytes->end())), 1.0, 0.02);
    }
    // A name that would leave the temporary folder is refused.
    SharingError uploadError{"SharingDropbox", 1, "The upload to Dropbox failed\nPlease try again later."};
    // "../x.png" would put the temporary file one folder up. The sharer reports the ordinary
    // upload error for it.
    EXPECT_EQ(wait([&](auto done) { dropbox->uploadImage_name_completion(testImage(4, 4), "../x.png", done); }), uploadError);

    // Refusals: the upload error; 401 and 403 of the API also unlink.
    struct {
        // Domain and code count together: 401 from the Dropbox domain unlinks, the same 401 from
        // "network" doesn't, nor does a 500 from Dropbox.
        DropboxClientError error;
        bool unlinks;
    } refusals[] = {{{kDropboxErrorDomain, 401}, true}, {{kDropboxErrorDomain, 403}, true},
                    {{kDropboxErrorDomain, 500}, false}, {{"network", 401}, false}};
    for (const auto& r : refusals) {
        // Set again for each row, because a row that unlinks would otherwise leave the next one
        // starting unlinked.
        client->linked = true;
        client->answer = r.error;
        auto error = wait([&](auto done) { dropbox->uploadImage_name_completion(testImage(4, 4), "a.png", done); });
        EXPECT_EQ(error, uploadError);
        EXPECT_EQ(dropbox->isAuthentNeeded(), r.unlinks) << r.error.code;
    }

    // Through the queue: a Dropbox item with both an image and data uploads the image.
    client->answer.reset();
    client->linked = true;
    auto queue = core::make<BriskoSharingQueue>();
    auto item = BriskoSharingQueueItemDropbox::itemWithDropbox_image_name_completion(dropbox, testImage(4, 4), "q.png");
    // With data present as well, the item could upload either. The "q.jpg" checked below shows
    // that the image was chosen, since it is the image upload that renames "q.png".
    item->data = {1, 2, 3};
    queue->enqueueItem(item);
    // The queue drops an item once it is finished, so an empty queue means the upload is over.
    ASSERT_TRUE(waitOnMain([&] { return queue->queue().empty(); }));
    EXPECT_EQ(std::get<0>(client->uploads.back()), "q.jpg");
}

TEST_F(UploaderTest, DropboxCoreClientLinksAndPutsTheFile)
{
    DropboxCoreClient client(context, "abcdefghijklmno", "dsecret");
    EXPECT_FALSE(client.isLinked());
    // A callback for another app's key is left alone even though it carries a complete token.
    EXPECT_FALSE(client.handleOpenURL("db-otherkey://1/connect?oauth_token=t&oauth_token_secret=s&uid=1"));
    // The secret is percent-encoded in the URL: "s%2F1" stands for "s/1", and the decoded form
    // must be kept for signing.
    EXPECT_TRUE(client.handleOpenURL("db-abcdefghijklmno://1/connect?oauth_token=t1&oauth_token_secret=s%2F1&uid=7"));
    EXPECT_TRUE(client.isLinked());
    auto file = core::Paths::temporary() / "up.jpg";
    ASSERT_TRUE(core::writeFileAtomically(file, std::string("JPEGBYTES")));
    // The outer optional tells whether the completion has run, the inner one whether it brought an
    // error. A single optional couldn't tell a success from an upload that is still going on.
    std::optional<std::optional<DropboxClientError>> got;
    client.uploadFile_toPath_fromPath("Ostrel 1.jpg", "/", file.string(), [&](auto e) { got = e; });
    ASSERT_TRUE(waitOnMain([&] { return got.has_value(); }));
    EXPECT_FALSE(got->has_value());
    auto r = api.all().back();
    EXPECT_EQ(r.method, "PUT");
    // The recorded path is already percent-decoded, so the space in the name shows as a space.
    EXPECT_EQ(r.path, "/1/files_put/sandbox/Ostrel 1.jpg?overwrite=false");  // a file already there is kept
    EXPECT_EQ(r.body, "JPEGBYTES");
    // Sent as "dsecret%26s%252F1"; cpp-httplib hands header values over percent-decoded once.
    EXPECT_NE(r.authorization.find("oauth_signature=\"dsecret&s%2F1\""), std::string::npos) << r.authorization;
    EXPECT_NE(r.authorization.find("oauth_token=\"t1\""), std::string::npos) << r.authorization;
    api.answers["/1/files_put/sandbox/Ostrel 1.jpg"] = {401, ""};
    // Empties the outer optional, or the wait would end at once on the first upload's result.
    got.reset();
    client.uploadFile_toPath_fromPath("Ostrel 1.jpg", "/", file.string(), [&](auto e) { got = e; });
    ASSERT_TRUE(waitOnMain([&] { return got.has_value(); }));
    ASSERT_TRUE(got->has_value());
    EXPECT_EQ((*got)->code, 401);
    client.unlinkAll();
    EXPECT_FALSE(client.isLinked());
}

TEST(PicasaUploadSize, ReducesTheLongerSideTo1024UnlessSquare)
{
    // Whether to reduce is decided in pixels, that is points times scale, with 1024 itself still
    // allowed. 3000 x 2000 becomes 1024 x 682.67. 600 x 400 at scale 2 is 1200 pixels wide, so it
    // is reduced too, although 600 points would fit.
    struct {
        gfx::Size points;
        double scale;
        gfx::Size sent;
        bool reduced;
    } cases[] = {
        {{3000, 2000}, 1, {1024, 2000.0 * 1024 / 3000}, true},
        {{2000, 3000}, 1, {2000.0 * 1024 / 3000, 1024}, true},
        {{600, 400}, 2, {1024, 400.0 * 1024 / 600}, true},  // 1200 pixels wide
        {{1024, 500}, 1, {1024, 500}, false},
        {{1000, 10}, 1, {1000, 10}, false},
        // Kept as the uploader has always done: a square image is never reduced, however large.
        {{1500, 1500}, 1, {1500, 1500}, false},
        {{4000, 4000}, 2, {4000, 4000}, false},
    };
    for (const auto& c : cases) {
        // Starts with the opposite of what is expected, so the check fails if uploadSize doesn't
        // write the flag in both cases.
        bool reduced = !c.reduced;
        gfx::Size s = BriskoSharingPicasa::uploadSize(c.points, c.scale, &reduced);
        EXPECT_NEAR(s.width, c.sent.width, 0.01) << c.points.width << "x" << c.points.height;
        EXPECT_NEAR(s.height, c.sent.height, 0.01);
        EXPECT_EQ(reduced, c.reduced);
    }
}

namespace {

// Google's side: ClientLogin, a two-page album feed, the resumable upload.
void installPicasaServer(RecordingServer& api, const std::string& base)
{
    // ClientLogin answers in lines of key=value; the Auth line holds the token that the feed
    // requests must carry, here tok123.
    api.answers["/accounts/ClientLogin"] = {200, "SID=x\nLSID=y\nAuth=tok123\n"};
    // Two "next" links: the one inside the entry points to another host and must be ignored, the
    // feed's own leads to the second page.
    api.answers["/data/feed/api/user/default"] = {
        200, "<feed xmlns=\"http://www.w3.org/2005/Atom\"><entry><link rel=\"next\" href=\"https://elsewhere/\"/></entry>"
             "<link rel=\"next\" href=\"" + base + "/feed/page2\"/></feed>"};
    // Has a "self" link but no "next", so the walk through the feed ends here.
    api.answers["/feed/page2"] = {200, "<feed xmlns=\"http://www.w3.org/2005/Atom\"><link rel=\"self\" href=\"x\"/></feed>"};
    api.answers["/data/upload/resumable/media/create-session/feed/api/user/default/albumid/default"] = {200, ""};
    // The address to which the picture must be put. It is an extra header, so it goes out with
    // each POST and PUT answer, not just the session's.
    api.extraHeaders["Location"] = base + "/upload/session1";
    api.answers["/upload/session1"] = {201, "<entry/>"};
}

}  // namespace

TEST_F(UploaderTest, PicasaSignsInWithTheFeedAndUploadsResumably)
{
    installPicasaServer(api, api.server.base());
    // Uses the real Picasa service object, so the requests below go over HTTP to the recording
    // server.
    auto picasa = core::make<BriskoSharingPicasa>(context, std::make_shared<GDataPicasaService>(context));
    picasa->logout();
    EXPECT_TRUE(picasa->isAuthentNeeded());

    // Cancel, an empty password, then a good sign-in.
    std::string outcome;
    // Opens the login dialog and checks its two fields, name and a masked password. The outcome is
    // cleared first so that the waits afterwards see only the new attempt.
    auto start = [&] {
        outcome.clear();
        picasa->authentWithSuccess_failure([&] { outcome = "success"; },
                                           [&](SharingErrorOpt e) { outcome = e ? e->localizedDescription : "cancel"; });
        ASSERT_TRUE(picasa->alert());
        ASSERT_EQ(picasa->alert()->textFields().size(), 2u);
        EXPECT_TRUE(picasa->alert()->textFields()[1]->isSecureTextEntry());
    };
    start();
    picasa->alert()->chooseAction(picasa->alert()->actions()[0]);
    ASSERT_TRUE(waitOnMain([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "cancel");
    start();
    // Button 1 signs in. An empty password is refused on the spot: the outcome is there without
    // waiting, and the next check shows that no request was made.
    picasa->alertView_didDismissWithButtonIndex(1, "me@example.com", "");
    EXPECT_EQ(outcome, kSharingCredentialsErrorText);
    EXPECT_TRUE(api.all().empty());
    start();
    EXPECT_EQ(picasa->alert()->textFields()[0]->text(), "me@example.com");  // the name typed last
    picasa->alertView_didDismissWithButtonIndex(1, "me@example.com", "pw");
    ASSERT_TRUE(waitOnMain([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, "success");
    auto all = api.all();
    // The login and two pages of the album feed. Nothing was sent for the cancelled attempt or the
    // empty password, so these are all from the good sign-in.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].path, "/accounts/ClientLogin");
    EXPECT_NE(all[0].body.find("Passwd=pw"), std::string::npos);
    EXPECT_EQ(all[1].path, "/data/feed/api/user/default");
    EXPECT_EQ(all[1].authorization, "GoogleLogin auth=tok123");
    EXPECT_EQ(all[2].path, "/feed/page2");  // the feed's own next link, not the entry's
    EXPECT_EQ(context->keychain->password("Brisko_auth_Picasa", "login").value_or(""), "me@example.com");
    EXPECT_EQ(context->keychain->password("Brisko_auth_Picasa", "pass").value_or(""), "pw");
    // The remembered name is only needed after a failed attempt; a success stores the login in the
    // keychain and removes it from the defaults.
    EXPECT_TRUE(defaults->objectForKey(kBriskoSharingPicasaLoginPrefilled).isNull());

    // The upload: a session opened with the entry, then the JPEG put to its Location.
    picasa->nowMillis = [] { return int64_t(1425213296000); };
    std::vector<uint64_t> delivered;
    picasa->onUploadProgress = [&](uint64_t d, uint64_t) { delivered.push_back(d); };
    auto error = wait([&](auto done) {
        picasa->uploadImage_name_completion(testImage(3000, 2000), "Ostrel 2015-03-01 12-34-56 +0000", done);
    });
    EXPECT_FALSE(error);
    all = api.all();
    // Three requests from the sign-in and two from the upload: opening the session and putting the
    // picture.
    ASSERT_EQ(all.size(), 5u);
    auto session = all[3];
    EXPECT_EQ(session.path, "/data/upload/resumable/media/create-session/feed/api/user/default/albumid/default");
    // The Slug header is the file name and gets the extension; title and summary in the entry
    // below carry the name without it.
    EXPECT_EQ(session.headers["Slug"], "Ostrel 2015-03-01 12-34-56 +0000.jpg");
    EXPECT_EQ(session.headers["X-Upload-Content-Type"], "image/jpg");
    EXPECT_NE(session.body.find("<title>Ostrel 2015-03-01 12-34-56 +0000</title>"), std::string::npos);
    EXPECT_NE(session.body.find("<summary>Ostrel 2015-03-01 12-34-56 +0000</summary>"), std::string::npos);
    EXPECT_NE(session.body.find("<gphoto:timestamp>1425213296000</gphoto:timestamp>"), std::string::npos);
    const auto& put = all[4];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, "/upload/session1");
    EXPECT_EQ(put.contentType, "image/jpg");
    // The length announced when the session was opened must be that of the bytes sent later, so
    // the JPEG has to be encoded before the session starts.
    EXPECT_EQ(session.headers["X-Upload-Content-Length"], std::to_string(put.body.size()));
    EXPECT_NEAR(jpegQuality(put.body), 0.5, 0.02);
    auto sent = gfx::Image::fromData(std::span(reinterpret_cast<const uint8_t*>(put.body.data()), put.body.size()));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), 1024);
    // 2000 * 1024 / 3000 is 682.67; the tolerance of one pixel leaves the rounding open.
    EXPECT_NEAR(sent->pixelHeight(), 683, 1);
    EXPECT_FALSE(delivered.empty());
}

TEST_F(UploaderTest, PicasaRefusalsSignOutAndKeepTheTypedName)
{
    installPicasaServer(api, api.server.base());
    api.answers["/accounts/ClientLogin"] = {403, "Error=BadAuthentication"};
    auto picasa = core::make<BriskoSharingPicasa>(context, std::make_shared<GDataPicasaService>(context));
    std::string outcome;
    picasa->authentWithSuccess_failure([&] { outcome = "success"; },
                                       [&](SharingErrorOpt e) { outcome = e ? e->localizedDescription : "cancel"; });
    picasa->alertView_didDismissWithButtonIndex(1, "me@example.com", "wrong");
    ASSERT_TRUE(waitOnMain([&] { return !outcome.empty(); }));
    EXPECT_EQ(outcome, kSharingCredentialsErrorText);
    // The refused password is not kept, so the user will be asked again, but the name typed is
    // left in the defaults to fill in the next dialog.
    EXPECT_TRUE(picasa->isAuthentNeeded());
    EXPECT_EQ(defaults->stringForKey(kBriskoSharingPicasaLoginPrefilled), "me@example.com");

    // A refused upload session: the upload error, and the queue goes on.
    api.answers["/accounts/ClientLogin"] = {200, "Auth=tok\n"};
    // Stores the login without the dialog. With the good ClientLogin answer set just before, the
    // refused session is the one step that can fail the upload.
    picasa->storeLogin_pass("me@example.com", "pw");
    api.answers["/data/upload/resumable/media/create-session/feed/api/user/default/albumid/default"] = {500, ""};
    auto error = wait([&](auto done) { picasa->uploadImage_name_completion(testImage(20, 20), "n", done); });
    EXPECT_EQ(error, (SharingError{"SharingPicasa", 1, "The upload to Picasa failed\nPlease try again later."}));
}

TEST_F(UploaderTest, FlickrQueueItemsSendTheirOwnAudienceFlags)
{
    auto flickr = signedIn<BriskoSharingFlickr>("Flickr");
    auto queue = core::make<BriskoSharingQueue>();
    // Each row sets a single flag, so that passing two of them in the wrong order would show. The
    // direct upload tests send friend and family with equal values and can't tell them apart.
    struct Case {
        bool isPublic, isFriend, isFamily;
        const char* flags;  // is_public, is_friend, is_family as sent
    };
    const Case cases[] = {{false, true, false, "010"}, {false, false, true, "001"}, {true, false, false, "100"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        const size_t before = api.all().size();
        // The queue item is given no completion, so the test has to learn from the queue and the
        // server when the upload is done.
        queue->enqueueItem(BriskoSharingQueueItemFlickr::itemWithFlickr_image_title_description_tags_public_friend_family_completion(
            flickr, testImage(8, 8), "t", "", "Ostrel", c.isPublic, c.isFriend, c.isFamily, nullptr));
        // Waits for both: the item has left the queue and exactly one more request than before has
        // been recorded.
        ASSERT_TRUE(waitOnMain([&] { return queue->queue().empty() && api.all().size() == before + 1; }, 10));
        const auto parts = api.all().back().parts;
        // Joins the three values in the order sent, public, friend, family, so a picture for
        // friends alone reads "010".
        std::string sent;
        for (const auto& p : parts)
            if (p.name == "is_public" || p.name == "is_friend" || p.name == "is_family")
                sent += p.content;
        EXPECT_EQ(sent, c.flags);
    }
}

TEST_F(UploaderTest, DropboxCoreClientTakesOnlyA2xxAnswerAsAnUpload)
{
    DropboxCoreClient client(context, "abcdefghijklmno", "dsecret");
    // Links the client first; the token comes from the URL, as after a real authorization.
    ASSERT_TRUE(client.handleOpenURL("db-abcdefghijklmno://1/connect?oauth_token=t1&oauth_token_secret=s1&uid=7"));
    auto file = core::Paths::temporary() / "up.jpg";
    ASSERT_TRUE(core::writeFileAtomically(file, std::string("JPEGBYTES")));
    // A redirect that is not followed has stored nothing.
    for (int status : {201, 302, 304, 404, 507}) {
        SCOPED_TRACE(status);
        api.answers["/1/files_put/sandbox/Ostrel 2.jpg"] = {status, ""};
        // Declared inside the loop, so each status starts with no result and the wait can't end on
        // the previous one.
        std::optional<std::optional<DropboxClientError>> got;
        client.uploadFile_toPath_fromPath("Ostrel 2.jpg", "/", file.string(), [&](auto e) { got = e; });
        ASSERT_TRUE(waitOnMain([&] { return got.has_value(); }));
        if (status < 300) {
            EXPECT_FALSE(got->has_value());
        } else {
            ASSERT_TRUE(got->has_value());
            // The HTTP status is passed on as the error code, which is what lets the sharer
            // recognise 401 and 403 and unlink.
            EXPECT_EQ((*got)->code, status);
        }
    }
}
