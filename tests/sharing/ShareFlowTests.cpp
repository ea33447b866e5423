/*
 * Drives one share from end to end: a tap on the dialog's Flickr button, the sign-in against a
 * local provider, the queued upload and the progress panel. The dialog reports the button to a
 * delegate, which signs in if needed and then queues the photo. Server handlers record what
 * arrives, while the delegate records progress and the outcome. The test runs the main loop until
 * that outcome is set, and only then checks the request, the stored token and the panel.
 */
#include <gtest/gtest.h>

#include <array>

#include "sharing/BriskoSharingDialog.h"
#include "sharing/BriskoSharingProgressView.h"
#include "sharing/BriskoSharingQueueItems.h"
#include "tests/sharing/FakeOAuthProvider.h"
#include "tests/sharing/JpegQuality.h"
#include "tests/sharing/SharingFixture.h"
#include "tests/ui/UITestSupport.h"

using namespace sharingtest;
using testing_support::waitOnMain;

namespace {

// What the share dispatcher does with the Flickr button: sign in when needed, then queue the
// upload, with the progress panel over the window while it runs.
struct FlickrShare : BriskoSharingDialogDelegate {
    // The test fills in flickr, host and image before the dialog is shown, because the button
    // handler uses them without checking.
    std::shared_ptr<BriskoSharingFlickr> flickr;
    BriskoSharingQueueRef queue = core::make<BriskoSharingQueue>();
    ui::ViewRef host;
    gfx::ImageRef image;
    std::shared_ptr<BriskoSharingProgressView> progress;
    std::vector<double> progressSeen;
    // Two levels: the outer optional is empty until the share has ended, and the inner one is
    // empty on success. A failed sign-in and a finished upload both set it, so waiting for
    // has_value() covers either ending.
    std::optional<SharingErrorOpt> result;

    void sharingDialog_didDismissWithButton(BriskoSharingDialog&, int64_t code) override
    {
        if (code != BriskoSharingButtonFlickr)
            return;
        // Captures this, and may run long after the handler has returned, once sign-in succeeds.
        // The delegate must therefore outlive the whole share.
        auto upload = [this] {
            // The panel and the progress callback are set up before the item is queued, since an
            // empty queue starts its item at once and both callbacks below use the panel.
            progress = BriskoSharingProgressView::showOnView_service(host, "Flickr");
            flickr->onUploadProgress = [this](uint64_t sent, uint64_t total) {
                progress->setSent_total(sent, total);
                progressSeen.push_back(progress->progress());
            };
            queue->enqueueItem(BriskoSharingQueueItemFlickr::itemWithFlickr_image_title_description_tags_public_friend_family_completion(
                flickr, image, "Ostrel 2015-03-01 12-34-56 +0000", "", "Ostrel", false, true, true,
                [this](SharingErrorOpt e) {
                    result = e;
                    progress->finishWithSuccess(!e);
                }));
        };
        if (flickr->isAuthentNeeded())
            flickr->authentWithSuccess_failure(upload, [this](SharingErrorOpt e) { result = e; });
        else
            upload();
    }
};

class ShareFlowTest : public SharingFixture {
protected:
    void SetUp() override
    {
        SharingFixture::SetUp();
        backend = std::make_unique<ui::HeadlessBackend>();
        window = ui::Window::withScreenBounds();
        window->makeKeyAndVisible();
    }
    // Undoes SetUp in reverse: the window goes before the application state is reset, and the
    // backend it was shown on goes after both.
    void TearDown() override
    {
        window.reset();
        ui::Application::sharedApplication().resetForTesting();
        backend.reset();
        SharingFixture::TearDown();
    }
    std::unique_ptr<ui::HeadlessBackend> backend;
    std::shared_ptr<ui::Window> window;
};

}  // namespace

TEST_F(ShareFlowTest, FromTheDialogToAnUploadedPhotoOnFlickr)
{
    FakeOAuthProvider provider("/services/oauth", "flickr-consumer-secret");
    std::vector<testing_support::ReceivedPart> photo;
    // Atomic because the handler sets it on a server thread and the test reads it on its own.
    std::atomic<bool> signatureOK{false};
    provider.server().server().Post("/services/upload/", [&](const httplib::Request& rq, httplib::Response& rs,
                                                             const httplib::ContentReader& reader) {
        photo = testing_support::readMultipart(reader);
        std::vector<std::pair<std::string, std::string>> fields;
        // Parts without a filename are the text fields. The signature covers these and not the
        // photo, so they are form-encoded in the order received and given to the verifier as the
        // body.
        for (const auto& p : photo)
            if (p.filename.empty())
                fields.emplace_back(p.name, p.content);
        // The token secret is the one the provider issues with its access token, so an upload
        // still signed with the request token's secret would fail here.
        signatureOK = testing_support::oauthlibVerify({"POST", provider.base() + rq.path, rq.get_header_value("Authorization"),
                                                       services::formURLEncode(fields), "flickr-consumer-secret",
                                                       "accsecret"})
                          .ok;
        rs.set_content("<?xml version=\"1.0\"?><rsp stat=\"ok\"><photoid>42</photoid></rsp>", "text/xml");
    });
    provider.start();
    defaults->setString(kSharingFlickrWebURL, provider.base());
    defaults->setString(kSharingFlickrUploadURL, provider.base());
    defaults->setString(kSharingFlickrConsumerKey, "flickr-consumer-key");
    defaults->setString(kSharingFlickrConsumerSecret, "flickr-consumer-secret");
    services::WebSignIn::shared().setBrowser(provider.browser());

    auto share = std::make_shared<FlickrShare>();
    share->flickr = core::make<BriskoSharingFlickr>(context);
    // Starts signed out, as the checks below expect exactly one sign-in page and a newly stored
    // access key.
    share->flickr->logout();
    share->host = window;
    std::vector<uint8_t> px(400 * 300 * 4, 200);
    share->image = gfx::Image::fromRGBA(px.data(), 400, 300);

    auto dialog = BriskoSharingDialog::dialogWithDelegate(share);
    dialog->showOnView_animated(window, true);
    // The dialog enters with an animation, so the loop runs before the button's position is taken
    // and the frame is drawn.
    core::RunLoop::main().runFor(0.3);
    auto flickrButton = dialog->buttonForCode(BriskoSharingButtonFlickr);
    gfx::Point tap = flickrButton->superview()->convertPoint_toView(flickrButton->center(), window.get());
    if (backend->glAvailable()) {
        // The Flickr icon is drawn: its pink dot sits 9 points right of the button's centre,
        // over the panel's light background.
        gfx::PixelBuffer frame = backend->renderFrame();
        // Converts window points to frame pixels. With a frame 750 pixels wide over 375 points the
        // scale is 2, so point (100, 50) reads row 100 at byte 800, four bytes a pixel.
        double scale = double(frame.width) / window->bounds().size.width;
        auto pixel = [&](gfx::Point p) {
            const uint8_t* px = frame.row(int(p.y * scale)) + 4 * int(p.x * scale);
            return std::array<int, 3>{px[0], px[1], px[2]};
        };
        auto pink = pixel({tap.x + 9, tap.y});
        EXPECT_GT(pink[0], 200);
        EXPECT_LT(pink[1], 80);
        auto blue = pixel({tap.x - 9, tap.y});
        EXPECT_LT(blue[0], 60);
        EXPECT_GT(blue[2], 180);
        auto panel = pixel({tap.x, tap.y - 40});
        EXPECT_GT(panel[0] + panel[1] + panel[2], 3 * 150);
    }
    // The user's tap, through the window's touch handling.
    ASSERT_TRUE(backend->touchDown(1, tap));
    // The same touch id and point as the press, so the two make one tap.
    ASSERT_TRUE(backend->touchUp(1, tap));

    ASSERT_TRUE(waitOnMain([&] { return share->result.has_value(); }, 15));
    // The error text is read only if the expectation fails, which is when the inner optional holds
    // an error.
    EXPECT_FALSE(*share->result) << (*share->result)->localizedDescription;
    EXPECT_EQ(provider.pagesOpened.load(), 1);  // the sign-in page went to the browser
    EXPECT_EQ(context->keychain->password("Brisko_auth_Flickr", "accessKey").value_or(""), "acctok");
    // The photo is the last part, at index 5, so the count must be asserted before indexing.
    ASSERT_EQ(photo.size(), 6u);
    EXPECT_EQ(photo[0].content, "Ostrel 2015-03-01 12-34-56 +0000");
    EXPECT_EQ(photo[5].filename, "Image.jpg");
    // Accepts 0.48 to 0.52; the -1 for an unreadable JPEG falls outside and fails too.
    EXPECT_NEAR(jpegQuality(photo[5].content), 0.5, 0.02);
    EXPECT_TRUE(signatureOK.load());

    // The progress panel showed the upload going out, then said it was sent, then went.
    ASSERT_TRUE(share->progress);
    ASSERT_FALSE(share->progressSeen.empty());
    // Equal neighbours pass, so repeated reports of the same progress are allowed, but a step back
    // is not.
    EXPECT_TRUE(std::is_sorted(share->progressSeen.begin(), share->progressSeen.end()));
    EXPECT_DOUBLE_EQ(share->progressSeen.back(), 1.0);
    EXPECT_EQ(share->progress->label()->text(), "Sent to Flickr");
    // Checked before the loop runs on, because the panel removes itself during the two seconds
    // that follow.
    EXPECT_EQ(share->progress->superview(), window);
    core::RunLoop::main().runFor(2.0);
    EXPECT_FALSE(share->progress->superview());
    EXPECT_FALSE(dialog->superview());
}
