// The library of saved drawings and the album picker without a screen: grid measures,
// listing, thumbnails; and saving into albums of the folder photo library.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "documents/DrawingLibrary.h"
#include "documents/PhotoAlbum.h"
#include "documents/PictureImport.h"
#include "documents/psd/PSDWriter.h"
#include "platform/services/PhotoLibrary.h"
#include "tests/documents/files/TempHome.h"

using namespace documents;
using filetest::TempHome;
using filetest::touch;

// Checks the drawing library and album code against worked numbers and against files made in a
// temporary home folder. The grid, rectangle, key and orientation tests call plain functions with
// tables of cases. The listing and thumbnail tests first lay out packages and PSD files on disk
// and then read them back. Album saves and thumbnail requests answer through callbacks, so those
// tests turn the main run loop until a counter or flag captured by reference changes. The last
// test works on its own thread, because the files it reads could block.
TEST(LibraryGrid, MeasureByWidthAndDevice) {
    // The image size is what remains after the gaps, shared out and rounded down. At 375 with
    // three per row, four gaps of 20 leave 295, and a third of that is 98. On the pad the gaps
    // come to 40: 768 less three gaps is 648, or two images of 324, and 1024 less four gaps is
    // 864, or three of 288.
    const struct {
        double width;
        bool pad;
        int64_t perRow;
        double imageSize;
    } cases[] = {{375, false, 3, 98}, {768, true, 2, 324}, {1024, true, 3, 288}, {99, false, 0, 0}};
    for (const auto& c : cases) {
        const GridMeasure g = libraryGridMeasure(c.width, c.pad, 7);
        EXPECT_EQ(g.perRow, c.perRow) << c.width;
        EXPECT_EQ(g.imageSize, c.imageSize) << c.width;
    }
    // With a width too small for one image, the row count must be 0 even though there are seven
    // drawings, so nothing may divide by the zero perRow.
    EXPECT_EQ(libraryGridMeasure(99, false, 7).rows, 0);
}

// Indexes run backwards through a list that is sorted oldest first, so the newest drawing, index
// 6, takes the first place and index 0 sits alone in the last row.
TEST(LibraryGrid, SevenDrawingsNewestFirst) {
    const GridMeasure g = libraryGridMeasure(375, false, 7);
    ASSERT_EQ(g.rows, 3);
    EXPECT_EQ(g.indexesInRow(0), (std::vector<int64_t>{6, 5, 4}));
    EXPECT_EQ(g.indexesInRow(2), (std::vector<int64_t>{0}));
    // Each row carries one gap of 20 with its images, and the last row carries a second one below:
    // 118 for row 0, 138 for row 2.
    EXPECT_EQ(g.rowHeight(0), 98 + 20);
    EXPECT_EQ(g.rowHeight(2), 98 + 40);
    EXPECT_EQ(g.xOfPlace(0), 20);
    // A place starts one gap in and moves by image plus gap, so place 2 is at 20 + 2 * 118 = 256.
    EXPECT_EQ(g.xOfPlace(2), 20 + 2 * 118);
}

// The same measure as the library grid but with gaps of 2: 320 less four gaps is 312, or three
// images of 104. Row heights follow as 106, and 108 for the last row with its closing gap.
TEST(AlbumGrid, SevenAssetsOnAPhone) {
    const GridMeasure g = albumGridMeasure(320, false, 7);
    EXPECT_EQ(g.perRow, 3);
    EXPECT_EQ(g.imageSize, 104);
    ASSERT_EQ(g.rows, 3);
    EXPECT_EQ(g.rowHeight(0), 106);
    EXPECT_EQ(g.rowHeight(1), 106);
    EXPECT_EQ(g.rowHeight(2), 108);
    EXPECT_EQ(g.indexesInRow(0), (std::vector<int64_t>{6, 5, 4}));
    EXPECT_EQ(g.indexesInRow(2), (std::vector<int64_t>{0}));
    EXPECT_EQ(g.xOfPlace(1), 2 + 106);
    EXPECT_EQ(albumGridMeasure(768, true, 7).perRow, 2);
    EXPECT_EQ(albumGridMeasure(50, false, 7).rows, 0);
}

// The order comes from the modification time of Properties.plist for a package and of the file
// itself for a PSD. The .bkx folder and the PNG must not appear at all.
TEST(LibraryListing, AcceptedKindsOldestFirstByTheirProperties) {
    TempHome t;
    const fs::path d = t.documents();
    using namespace std::chrono_literals;
    // One hour back keeps the times set below in the past, and the minutes between them are far
    // wider than any file system's time resolution.
    const auto base = fs::file_time_type::clock::now() - 1h;
    touch(d / "B.oxl" / "Properties.plist");
    touch(d / "A.oxl" / "Properties.plist");
    touch(d / "C.psd");
    touch(d / "Sister.bkx" / "Properties.plist");
    touch(d / "picture.png");
    fs::last_write_time(d / "A.oxl" / "Properties.plist", base + 1min);
    fs::last_write_time(d / "C.psd", base + 2min);
    fs::last_write_time(d / "B.oxl" / "Properties.plist", base + 3min);
    // The folder's own time says nothing: B's folder is the oldest, its properties the newest.
    fs::last_write_time(d / "B.oxl", base);
    // Expected times are base plus 1, 2 and 3 minutes for A, C and B. Sorting by the folders' own
    // times would put B first, since its folder is set to base.
    EXPECT_EQ(listDrawings(d), (std::vector<fs::path>{d / "A.oxl", d / "C.psd", d / "B.oxl"}));
    // The filter also works on a plain list of paths: the repeated C.psd is kept once, and the
    // entry under .Trash is dropped although its extension is accepted.
    EXPECT_EQ(filterAndSortDrawings({d / "C.psd", d / ".Trash" / "x.psd", d / "C.psd", d / "picture.png"}),
              (std::vector<fs::path>{d / "C.psd"}));
}

// The key joins file name and size, so one drawing shown at two sizes gets two cache entries. The
// cover rectangle fills the target and lets the longer side run over equally at both ends.
TEST(LibraryThumbnails, KeysAndCoverRects) {
    EXPECT_EQ(thumbnailKey("A.oxl", 98, 98), "<A.oxl><{98, 98}>");
    EXPECT_NE(thumbnailKey("A.oxl", 98, 98), thumbnailKey("A.oxl", 104, 104));
    const struct {
        double iw, ih, tw, th, x, y, w, h;
    } cases[] = {
        {200, 100, 100, 100, -50, 0, 200, 100},   // wide: to the height, centred across
        {100, 200, 100, 100, 0, -50, 100, 200},   // tall: to the width, centred up and down
        {50, 50, 100, 100, 0, 0, 100, 100},
    };
    for (const auto& c : cases) {
        // For 200 x 100 into 100 x 100 the larger of the two scales, 1, wins; the width stays 200
        // and x is (100 - 200) / 2 = -50. The 50 x 50 case shows that small images are scaled up.
        const DrawRect r = aspectFillRect(c.iw, c.ih, c.tw, c.th);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.w);
        EXPECT_EQ(r.height, c.h);
    }
}

// Goes through both sources of a thumbnail, the preview JPEG inside a package and the merged image
// of a PSD, and then the inputs that give no image.
TEST(LibraryThumbnails, FromPreviewJpegAndFromThePsdMergedImage) {
    TempHome t;
    // A package: left half red, right half blue, 40 x 20.
    gfx::codec::RgbaBuffer img{40, 20, {}};
    // Rows are the outer loop because pixels are appended in row order, four bytes each as red,
    // green, blue, alpha.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool left = x < 20;
            img.pixels.insert(img.pixels.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
        }
    const auto jpeg = gfx::codec::encodeJPEG(img, 0.95);
    const fs::path pkg = t.documents() / "A.oxl";
    fs::create_directories(pkg / "QuickLook");
    ASSERT_TRUE(core::writeFileAtomically(pkg / "QuickLook" / "Preview.jpg", core::Data(jpeg.begin(), jpeg.end())));
    auto source = thumbnailSourceImage(pkg);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->width, 40);
    // Covering 10 x 10 halves the 40 x 20 source to 20 x 10 and cuts 5 columns from each side.
    // Thumbnail columns 0 to 4 are then red and 5 to 9 blue, so columns 1 and 8 lie clear of the
    // blurred edge.
    const auto thumb = makeThumbnail(*source, 10, 10);
    // Covered and centred: the middle 20 columns of the source, half red and half blue.
    EXPECT_GT(thumb.pixels[(5 * 10 + 1) * 4 + 0], 200);
    // Row 5, column 8, byte 2 is blue. The bound is 200 and not 255 because JPEG coding and
    // scaling both shift the values a little.
    EXPECT_GT(thumb.pixels[(5 * 10 + 8) * 4 + 2], 200);

    // A PSD file: its merged image.
    PSDWriter writer(PSDSize{8, 6});
    std::vector<uint8_t> green(8 * 6 * 4);
    // The buffer starts as zeros; setting bytes 1 and 3 of each pixel gives opaque green.
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    writer.addLayerWithCGImage_andName_andOpacity_andVisible_andBlendMode_andOffset(PSDImage{8, 6, green.data()},
                                                                                   "Green", 1.0f, true, 0, {});
    const fs::path psd = t.documents() / "G.psd";
    ASSERT_TRUE(writer.createPSDFile(psd.string()));
    auto merged = thumbnailSourceImage(psd);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->width, 8);
    EXPECT_EQ(merged->height, 6);
    // Byte 1 is green and byte 0 red, so a swapped channel order in the PSD path would show here.
    EXPECT_EQ(merged->pixels[1], 255);
    EXPECT_EQ(merged->pixels[0], 0);

    // Nothing to make it from yet: bounded retries.
    EXPECT_FALSE(thumbnailSourceImage(t.documents() / "Empty.oxl"));
    touch(t.documents() / "broken.psd", "not a psd");
    EXPECT_FALSE(thumbnailSourceImage(t.documents() / "broken.psd"));
    // A default retry must count itself out: nextTry() says yes maxTries times and then no.
    // Without that end the loop below would never stop.
    ThumbnailRetry retry;
    int tries = 0;
    while (retry.nextTry()) ++tries;
    EXPECT_EQ(tries, retry.maxTries);
}

// Follows a save from the call to the PNG in the album folder. The completion must run on the main
// thread and exactly once for each save, whether it succeeds or fails.
TEST(PhotoAlbum, SavingToAMissingAlbumCreatesItAndCallsOnce) {
    TempHome t;
    auto library = std::make_shared<services::FolderPhotoLibrary>(t.root() / "Pictures");
    // A missing album gives no value, which differs from an album that exists and is empty.
    EXPECT_FALSE(library->assetsInAlbum("Ostrel 2"));
    gfx::codec::RgbaBuffer img{3, 2, std::vector<uint8_t>(3 * 2 * 4, 200)};
    int calls = 0;
    // Starts as a text that no success reports, so the later comparison with an empty string
    // proves that the callback set it.
    std::string error = "unset";
    saveImage_orientation_toAlbum_withCompletionBlock(library, img, 0, "Ostrel 2", [&](const std::string& e) {
        EXPECT_TRUE(core::RunLoop::main().isMainThread());
        ++calls;
        error = e;
    });
    // The completion arrives through the main run loop, so the test has to turn it; simply waiting
    // would never see the call.
    ASSERT_TRUE(filetest::runUntil([&] { return calls > 0; }));
    // One more turn of the loop gives a wrongly repeated completion the chance to show up before
    // the count is checked.
    core::RunLoop::main().runOnce(0.05);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "");
    auto assets = library->assetsInAlbum("Ostrel 2");
    ASSERT_TRUE(assets);
    ASSERT_EQ(assets->size(), 1u);
    auto decoded = gfx::codec::decodePNG(*library->imageData(assets->front()));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 3);

    // A second image lands in the same album; a name that is no folder name fails once.
    saveImage_orientation_toAlbum_withCompletionBlock(library, img, 3, "Ostrel 2", [&](const std::string&) { ++calls; });
    ASSERT_TRUE(filetest::runUntil([&] { return calls == 2; }));
    EXPECT_EQ(library->assetsInAlbum("Ostrel 2")->size(), 2u);
    // Joined to the library folder, this name would point beside Pictures, to the "escape" folder
    // under the temporary root. It must be refused with an error text and leave nothing there.
    saveImage_orientation_toAlbum_withCompletionBlock(library, img, 0, "../escape", [&](const std::string& e) {
        ++calls;
        error = e;
    });
    ASSERT_TRUE(filetest::runUntil([&] { return calls == 3; }));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(t.root() / "escape"));
}

TEST(PhotoAlbum, OrientationsTurnThePixels) {
    // 2 x 1: A then B.
    gfx::codec::RgbaBuffer img{2, 1, {1, 1, 1, 1, 2, 2, 2, 2}};
    // Orientations 2 and 3 are quarter turns and swap width and height: 2 turns counterclockwise
    // and puts B on top, 3 turns clockwise and puts A on top. Orientation 1 reverses the row.
    const struct {
        int orientation, w, h;
        std::vector<uint8_t> firstChannel;  // the first channel of each pixel, rows from the top
    } cases[] = {{0, 2, 1, {1, 2}}, {1, 2, 1, {2, 1}}, {2, 1, 2, {2, 1}}, {3, 1, 2, {1, 2}}};
    for (const auto& c : cases) {
        const auto out = imageDisplayedWithOrientation(img, c.orientation);
        EXPECT_EQ(out.width, c.w);
        EXPECT_EQ(out.height, c.h);
        std::vector<uint8_t> first;
        for (size_t i = 0; i < out.pixels.size(); i += 4) first.push_back(out.pixels[i]);
        EXPECT_EQ(first, c.firstChannel) << c.orientation;
    }
}

// Orientations are kept per identifier in the defaults. An identifier without an entry reads as 0,
// the unturned orientation, and storing one leaves others untouched.
TEST(PhotoAlbum, OrientationStore) {
    TempHome t;
    EXPECT_EQ(orientationForLocalIdentifier(t.defaults(), "never"), 0);
    setOrientation_forLocalIdentifier(t.defaults(), 3, "Ostrel/IMG_1.png");
    EXPECT_EQ(orientationForLocalIdentifier(t.defaults(), "Ostrel/IMG_1.png"), 3);
    EXPECT_EQ(orientationForLocalIdentifier(t.defaults(), "never"), 0);
}

// Covers all eight EXIF orientations and then the size limit of an import.
TEST(PictureImport, UprightAndWithinTheTextureLimit) {
    // 3 x 2 stored: A B C / D E F (first channel 1..6).
    gfx::codec::RgbaBuffer img{3, 2, {}};
    for (uint8_t v = 1; v <= 6; ++v) img.pixels.insert(img.pixels.end(), {v, 0, 0, 255});
    // Six different values make every orientation give a different list. Orientation 6, a
    // clockwise quarter turn, reads the columns from the bottom up: D A / E B / F C, or 4 1 5 2 6
    // 3. From 5 on, width and height change places.
    const struct {
        int orientation, w, h;
        std::vector<uint8_t> shown;
    } cases[] = {
        {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}}, {3, 3, 2, {6, 5, 4, 3, 2, 1}},
        {4, 3, 2, {4, 5, 6, 1, 2, 3}}, {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
        {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}},
    };
    for (const auto& c : cases) {
        const auto out = applyExifOrientation(img, c.orientation);
        // Width and height are checked before the pixels, since 3 x 2 and 2 x 3 hold equally many
        // bytes.
        ASSERT_EQ(out.width, c.w) << c.orientation;
        ASSERT_EQ(out.height, c.h);
        std::vector<uint8_t> shown;
        for (size_t i = 0; i < out.pixels.size(); i += 4) shown.push_back(out.pixels[i]);
        EXPECT_EQ(shown, c.shown) << c.orientation;
    }

    gfx::codec::RgbaBuffer big{1000, 700, std::vector<uint8_t>(1000 * 700 * 4, 255)};
    const auto png = gfx::codec::encodePNG(big);
    // Within the default limit the picture keeps its size.
    auto same = decodePictureForImport(png);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->width, 1000);
    EXPECT_EQ(same->height, 700);
    // The limit applies to the longer side and the other follows in proportion: 1000 becomes 500
    // and 700 becomes 350.
    auto fitted = decodePictureForImport(png, 500);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, 500);
    EXPECT_EQ(fitted->height, 350);
    EXPECT_EQ(fitted->pixels[0], 255);
    std::string error;
    const std::vector<uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_FALSE(decodePictureForImport(junk, 4096, &error));
    EXPECT_FALSE(error.empty());
}

// Covers the asynchronous path: a first request makes the thumbnail, a second is served from the
// cache, and a drawing without a preview ends in the give-up callback.
TEST(LibraryThumbnails, MadeOnceThenCachedAndRetriesEnd) {
    TempHome t;
    gfx::codec::RgbaBuffer img{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
    const auto jpeg = gfx::codec::encodeJPEG(img, 0.9);
    const fs::path pkg = t.documents() / "A.oxl";
    fs::create_directories(pkg / "QuickLook");
    ASSERT_TRUE(core::writeFileAtomically(pkg / "QuickLook" / "Preview.jpg", core::Data(jpeg.begin(), jpeg.end())));
    auto thumbs = std::make_shared<LibraryThumbnails>(ThumbnailRetry{0, 3, 0.01});
    const std::string key = thumbnailKey("A.oxl", 98, 98);
    int ready = 0;
    // The cache goes by the key as passed in. Here the key names 98 while 196 pixels are
    // requested, and the picture handed over has the requested 196.
    thumbs->request(pkg, key, 196, 196, [&](const gfx::codec::RgbaBuffer& b) {
        EXPECT_EQ(b.width, 196);
        ++ready;
    });
    ASSERT_TRUE(filetest::runUntil([&] { return ready == 1; }));
    // No run loop turn follows this request, so the count of 2 below holds only if the callback
    // runs inside the call.
    thumbs->request(pkg, key, 196, 196, [&](const gfx::codec::RgbaBuffer&) { ++ready; });
    EXPECT_EQ(ready, 2);  // from the cache, at once
    EXPECT_EQ(thumbs->madeCount(), 1);
    thumbs->clear();
    EXPECT_FALSE(thumbs->cached(key));

    // No preview: three tries, then it gives up, and nothing is handed over.
    const fs::path empty = t.documents() / "Empty.oxl";
    fs::create_directories(empty);
    bool gaveUp = false;
    thumbs->request(empty, thumbnailKey("Empty.oxl", 98, 98), 196, 196, [&](const gfx::codec::RgbaBuffer&) { ++ready; },
                    [&] { gaveUp = true; });
    // Waits for the give-up callback, after which the count must still be 2: a failed drawing
    // never reaches the ready callback.
    ASSERT_TRUE(filetest::runUntil([&] { return gaveUp; }));
    EXPECT_EQ(ready, 2);
}

// Each entry has an accepted name but something other than a regular file behind it. All five must
// be listed, and none may give a thumbnail.
TEST(LibraryThumbnails, FoldersFifosAndDevicesWhereFilesBelongNeitherBlockNorThrow) {
    TempHome t;
    const fs::path docs = t.documents();
    // Opening a FIFO for reading normally waits until someone opens it for writing, which nobody
    // does here.
    ASSERT_EQ(::mkfifo((docs / "x.psd").c_str(), 0600), 0);
    fs::create_directories(docs / "Folder.psd");
    fs::copy(OSTREL_SOURCE_DIR "/tests/fixtures/packages/preview-is-a-folder.oxl", docs / "FolderPreview.oxl",
             fs::copy_options::recursive);
    fs::create_directories(docs / "FifoPreview.oxl" / "QuickLook");
    ASSERT_EQ(::mkfifo((docs / "FifoPreview.oxl" / "QuickLook" / "Preview.jpg").c_str(), 0600), 0);
    fs::create_directories(docs / "DevicePreview.oxl" / "QuickLook");
    // /dev/zero opens at once but never reaches an end, so reading it whole would not finish.
    fs::create_symlink("/dev/zero", docs / "DevicePreview.oxl" / "QuickLook" / "Preview.jpg");

    // On a thread of its own, so that a read that blocks fails the test instead of hanging it.
    auto listed = std::make_shared<std::vector<fs::path>>();
    auto made = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // An exception that leaves a thread's function ends the whole program, so a throw from the
    // lister or the thumbnailer cannot pass unnoticed.
    std::thread([=] {
        *listed = listDrawings(docs);
        for (const fs::path& p : *listed)
            if (thumbnailSourceImage(p)) ++*made;
        *done = true;
    }).detach();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!*done && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!*done) {
        ADD_FAILURE() << "the thumbnailer blocked";
        std::_Exit(1);  // the blocked thread cannot be stopped
    }
    // The list may be read here because the thread fills it before setting the atomic flag that
    // the loop above saw.
    EXPECT_EQ(listed->size(), 5u);
    EXPECT_EQ(made->load(), 0);
}
