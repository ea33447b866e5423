// The album picker and the image picker on the screen: the album grid on a phone table, the
// album's last photo first, thumbnails, choosing a photo, and an image saved into a missing
// album showing up in its picker.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "documents/ImagePickerMaster.h"
#include "documents/OstrelAlbumPhotoImagePickerViewController.h"
#include "documents/PhotoAlbum.h"
#include "documents/VOImagePickerController.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Label.h"
#include "tests/documents/screens/ScreenTestSupport.h"

using namespace screentest;

namespace {

// Drives the two photo pickers on a headless screen, from picture files on disk to the pixels on
// their buttons. Each fixture test calls start() first, which makes the window, fake editor and
// recording store, then puts pictures in the library's folder where it needs them, presents a
// picker and reads back its table and effects. Presenting, closing and thumbnail loading need
// run-loop time, so runFor or runUntil stands between an action and its check. Photos from
// addPhotos differ only in red and age, so the red tells which file arrived. PickerHint needs no
// screen.
class PickerScreen : public ScreenTest {
protected:
    // Writes no pictures, so a test that adds none begins with an empty library. start() is left
    // to the tests, since each picks its device profile.
    void SetUp() override {
        library = std::make_shared<services::FolderPhotoLibrary>(home.root() / "Pictures");
    }
    // A phone whose portrait table is 320 points wide.
    static ui::DeviceProfile narrowPhone() {
        ui::DeviceProfile p = ui::DeviceProfile::phone();
        p.portraitPoints = {320, 568};
        return p;
    }
    // Photos "P0" (oldest) to "P<n-1>" in the album, red 30 x index.
    void addPhotos(const std::string& album, int n) {
        const fs::path folder = library->root() / album;
        fs::create_directories(folder);
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(1);
        for (int i = 0; i < n; ++i) {
            // The red fits a byte up to index 8, which gives 240; index 9 would be 270 and wrap to
            // 14.
            const auto png = gfx::codec::encodePNG(solid(40, 30, uint8_t(30 * i), 0, 0));
            const fs::path p = folder / ("P" + std::to_string(i) + ".png");
            core::writeFileAtomically(p, core::Data(png.begin(), png.end()));
            // Files written in one burst may share a time, so each gets its own second, which
            // makes the age order certain.
            fs::last_write_time(p, base + std::chrono::seconds(i));
        }
    }
    // Presents the picker inside a navigation controller and returns once the animation has had
    // its time and layout has given the table its cells. Needs the window and editor from start().
    std::shared_ptr<OstrelAlbumPhotoImagePickerViewController> present(const std::string& album) {
        auto picker = core::make<OstrelAlbumPhotoImagePickerViewController>(album, library);
        auto nav = ui::NavigationController::withRootViewController(picker);
        editor->controller->presentViewController_animated_completion(nav, true, nullptr);
        runFor(0.5);
        window->layoutIfNeeded();
        return picker;
    }
    // Buttons of one row from left to right. Sorting by x frees the checks from subview order; a
    // row without a cell gives an empty list.
    static std::vector<ui::ButtonRef> rowButtons(ui::TableView& table, long row) {
        std::vector<ui::ButtonRef> out;
        auto cell = table.cellForRowAtIndexPath({0, row});
        if (!cell) return out;
        for (const auto& v : cell->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->frame().origin.x < b->frame().origin.x; });
        return out;
    }
    std::shared_ptr<services::FolderPhotoLibrary> library;
};

TEST_F(PickerScreen, AlbumGridOfSevenOnANarrowPhone) {
    start(narrowPhone());
    addPhotos("Ostrel", 7);
    auto picker = present("Ostrel");
    auto table = picker->tableView();
    EXPECT_EQ(table->bounds().size.width, 320);
    ASSERT_TRUE(picker->assets());
    EXPECT_EQ(picker->numberOfImagesPerRow(), 3);
    // Three tiles with a gap of 2 before each and one after the last fill the width: 3 x 106 + 2 =
    // 320.
    EXPECT_EQ(picker->imageSize(), 104);
    EXPECT_EQ(picker->navigationItem()->title(), "Ostrel");
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    // A row is a 2-point gap and a 104-point tile; the last row also carries the gap below the
    // grid.
    const double heights[] = {106, 106, 108};
    // Indices count from the oldest photo while the grid runs from the newest, so index 0 ends up
    // alone in the last row.
    const std::vector<std::vector<int64_t>> rows = {{6, 5, 4}, {3, 2, 1}, {0}};
    for (long r = 0; r < 3; ++r) {
        EXPECT_EQ(table->rectForRowAtIndexPath({0, r}).size.height, heights[r]);
        auto buttons = rowButtons(*table, r);
        ASSERT_EQ(buttons.size(), rows[size_t(r)].size());
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(OstrelAlbumPhotoImagePickerViewController::indexOfTag(buttons[i]->tag()), rows[size_t(r)][i]);
            EXPECT_NE(buttons[i]->tag(), 0);  // index 0 too
            EXPECT_EQ(buttons[i]->frame(), gfx::Rect(2 + double(i) * 106, 2, 104, 104));
        }
    }
    // Thumbnails arrive for their own photos.
    auto row0 = rowButtons(*table, 0);
    // Thumbnails arrive from background work; centreRed would give -1 for a button still without
    // one.
    ASSERT_TRUE(runUntil([&] {
        for (auto& b : row0)
            if (!b->backgroundImageForState(ui::ControlStateNormal)) return false;
        return true;
    }));
    for (auto& b : row0) {
        const int index = int(OstrelAlbumPhotoImagePickerViewController::indexOfTag(b->tag()));
        // Photos 6, 5 and 4 have reds 180, 150 and 120. With 30 between neighbours, a tolerance of
        // 3 still exposes a thumbnail on the wrong button.
        EXPECT_NEAR(centreRed(*b), 30 * index, 3) << index;
    }
    // No album of that name: no section.
    picker->navigationController()->presentingViewController()->dismissViewControllerAnimated_completion(false, nullptr);
    runFor(0.1);
    auto none = present("Missing");
    EXPECT_FALSE(none->assets());
    EXPECT_EQ(none->tableView()->numberOfSections(), 0);
}

TEST_F(PickerScreen, ChoosingAPhotoOpensItsFileAndCloses) {
    start(narrowPhone());
    addPhotos("Ostrel", 4);
    auto picker = present("Ostrel");
    auto buttons = rowButtons(*picker->tableView(), 1);  // asset 0 alone
    ASSERT_EQ(buttons.size(), 1u);
    tap(*buttons[0]);
    // The store only records the load and keeps its completion, so the picker stays waiting until
    // the test runs pendingLoad.
    ASSERT_EQ(store.loads.size(), 1u);
    EXPECT_EQ(store.loads[0], library->root() / "Ostrel" / "P0.png");
    ASSERT_TRUE(picker->alertView());
    EXPECT_EQ(picker->alertView()->message(), "Please wait");
    // A second tap while it loads does nothing.
    tap(*rowButtons(*picker->tableView(), 0)[0]);
    EXPECT_EQ(store.loads.size(), 1u);
    store.pendingLoad();
    runFor(0.5);
    EXPECT_FALSE(editor->controller->presentedViewController());
    EXPECT_FALSE(picker->view()->window());
}

TEST_F(PickerScreen, AnImageSavedIntoAMissingAlbumShowsInItsPicker) {
    start(narrowPhone());
    ASSERT_FALSE(library->assetsInAlbum("Ostrel 2"));
    int calls = 0;
    // Starts non-empty, so the empty string expected below can only come from the block.
    std::string error = "unset";
    saveImage_orientation_toAlbum_withCompletionBlock(library, solid(40, 30, 240, 0, 0), 0, "Ostrel 2",
                                                      [&](const std::string& e) {
                                                          ++calls;
                                                          error = e;
                                                      });
    ASSERT_TRUE(runUntil([&] { return calls > 0; }));
    // Keeps the loop going after the first call so that a second one would be counted.
    runFor(0.2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(error, "");
    auto picker = present("Ostrel 2");
    ASSERT_TRUE(picker->assets());
    ASSERT_EQ(picker->assets()->size(), 1u);
    auto buttons = rowButtons(*picker->tableView(), 0);
    ASSERT_EQ(buttons.size(), 1u);
    ASSERT_TRUE(runUntil([&] { return bool(buttons[0]->backgroundImageForState(ui::ControlStateNormal)); }));
    EXPECT_NEAR(centreRed(*buttons[0]), 240, 3);
}

struct Photos : VOImagePickerMasterDelegate {
    int got = 0, failed = 0;
    gfx::codec::RgbaBuffer last;
    void imagePickerMaster_gotPhoto(VOImagePickerMaster&, const gfx::codec::RgbaBuffer& photo) override {
        ++got;
        last = photo;
    }
    void imagePickerMasterFailedToGetPhoto(VOImagePickerMaster&) override { ++failed; }
};

TEST_F(PickerScreen, ImagePickerHandsThePhotoToTheMasterAfterItCloses) {
    start(ui::DeviceProfile::phone());
    addPhotos("Holidays", 2);
    addPhotos("Ostrel", 1);
    auto master = core::make<VOImagePickerMaster>();
    auto photos = std::make_shared<Photos>();
    master->delegate = photos;
    master->activeViewController = editor->controller;
    VOImagePickerController::connectToMaster(master, library);
    master->getPhotoWithSourceType(int64_t(VOImagePickerSourceType::PhotoLibrary));
    runFor(0.5);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(editor->controller->presentedViewController());
    ASSERT_TRUE(nav);
    auto picker = std::dynamic_pointer_cast<VOImagePickerController>(nav->topViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->supportedInterfaceOrientations(), unsigned(ui::InterfaceOrientationMaskPortrait));
    // Cancelled: closed, the delegate hears nothing.
    picker->cancel({});
    runFor(0.5);
    EXPECT_FALSE(editor->controller->presentedViewController());
    // The sum is 0 only if the cancel was reported neither as a photo nor as a failure.
    EXPECT_EQ(photos->got + photos->failed, 0);
    // The same picker again; every album's photos, album by album.
    master->getPhotoWithSourceType(int64_t(VOImagePickerSourceType::PhotoLibrary));
    runFor(0.5);
    EXPECT_EQ(nav->topViewController(), picker);
    // Two from Holidays and one from Ostrel. Index 0 is the oldest of its album here, unlike the
    // album grid, which begins with the newest.
    ASSERT_EQ(picker->assets().size(), 3u);
    EXPECT_EQ(picker->assets()[0].localIdentifier, "Holidays/P0.png");
    picker->choose(1);
    ASSERT_TRUE(runUntil([&] { return photos->got > 0; }));
    EXPECT_EQ(photos->got, 1);
    EXPECT_EQ(photos->last.width, 40);
    // Red 30 is Holidays/P1.png, index 1 of the list; both P0 files have red 0.
    EXPECT_EQ(photos->last.pixels[0], 30);
    // Checked with no further wait, so the picker must be gone by the time the photo has come.
    EXPECT_FALSE(editor->controller->presentedViewController());
}

// An empty photo library: the picker's body says so, and where pictures come from, in the
// message's colours in the middle of the screen; once there is a picture the message goes.
TEST_F(PickerScreen, AnEmptyPhotoLibrarySaysSoAndWherePicturesComeFrom) {
    start(ui::DeviceProfile::phone());
    // The ink checks read a rendered frame, which needs GL. This has to follow start(), which
    // creates the backend.
    if (!backend->glAvailable()) GTEST_SKIP() << backend->error();
    auto master = core::make<VOImagePickerMaster>();
    master->delegate = std::make_shared<Photos>();
    master->activeViewController = editor->controller;
    VOImagePickerController::connectToMaster(master, library);
    master->getPhotoWithSourceType(int64_t(VOImagePickerSourceType::PhotoLibrary));
    runFor(0.5);
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(editor->controller->presentedViewController());
    ASSERT_TRUE(nav);
    auto picker = std::dynamic_pointer_cast<VOImagePickerController>(nav->topViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->assets().empty());

    // Pixels of a named colour in a band of the table, in window points.
    auto inkIn = [&](double top, double bottom, const char* colour) {
        window->layoutIfNeeded();
        runFor(0.05);
        gfx::PixelBuffer frame = backend->renderFrame();
        // Frame pixels per window point: at a scale of 2, a 60-point band covers 120 pixel rows.
        const double scale = double(frame.width) / window->bounds().size.width;
        const gfx::RGBA c = gfx::namedColor(colour).rgbaComponents().value_or(gfx::RGBA{});
        const int want[3] = {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255))};
        int n = 0;
        for (int y = int(top * scale); y < int(bottom * scale) && y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                const uint8_t* px = frame.pixel(x, y);
                // A match adds 1, a miss 0. Each channel may be off by up to 11, which leaves room
                // for rounding in the render.
                n += std::abs(px[0] - want[0]) < 12 && std::abs(px[1] - want[1]) < 12 && std::abs(px[2] - want[2]) < 12;
            }
        return n;
    };
    const gfx::Rect table = picker->tableView()->convertRect_toView(picker->tableView()->bounds(), nullptr);
    const double middle = table.origin.y + table.size.height / 2;
    EXPECT_GT(inkIn(middle - 60, middle, "import.empty.title"), 40) << "the title above the middle";
    EXPECT_GT(inkIn(middle, middle + 80, "import.empty.text"), 40) << "the hint below it";
    // The hint names the library's folder, where the albums are read from.
    std::string shown;
    // A std::function because the lambda calls itself by name. A hidden view ends the walk for its
    // whole subtree, and the newline keeps two labels' texts from joining into a false match.
    std::function<void(ui::View&)> collect = [&](ui::View& v) {
        if (v.isHidden()) return;
        if (auto* l = dynamic_cast<ui::Label*>(&v)) shown += l->text() + "\n";
        for (const auto& s : v.subviews()) collect(*s);
    };
    collect(*picker->tableView());
    EXPECT_NE(shown.find("No Photos"), std::string::npos) << shown;
    EXPECT_NE(shown.find(library->root().filename().string()), std::string::npos) << shown;

    // With a picture in an album the grid shows it and the message is gone.
    picker->cancel({});
    runFor(0.5);
    addPhotos("Holidays", 1);
    // picker still points at the controller from the first showing, so the single asset below
    // proves that the library is read again.
    master->getPhotoWithSourceType(int64_t(VOImagePickerSourceType::PhotoLibrary));
    runFor(0.5);
    ASSERT_EQ(picker->assets().size(), 1u);
    EXPECT_EQ(inkIn(middle - 60, middle + 80, "import.empty.title"), 0);
}

// The hint shows the folder under the home folder as "~", and any other folder whole.
TEST(PickerHint, NamesTheLibrarysFolderWithTheHomeAsTilde) {
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home && *home);
    const fs::path h(home);
    struct Case {
        fs::path root;
        std::string shown;
    };
    // With a home of /home/u the last case is /home/ux/Pictures: it starts with the same
    // characters but is not under the home, so a plain prefix comparison would give ~x/Pictures.
    const Case cases[] = {{h / "Pictures" / "Ostrel", "~/Pictures/Ostrel"},
                          {"/srv/photos", "/srv/photos"},
                          {fs::path(std::string(home) + "x") / "Pictures", std::string(home) + "x/Pictures"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root.string());
        const std::string hint = VOImagePickerController::emptyLibraryHint(c.root);
        // The spaces bind the match to the whole path: /srv/photos would not be found in
        // /srv/photos/old.
        EXPECT_NE(hint.find(" " + c.shown + " "), std::string::npos) << hint;
    }
}

}  // namespace
