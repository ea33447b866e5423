// The library of saved drawings on the screen: its grid on the device's real layout, newest
// first, thumbnails after the background load, opening and deleting through the store, its
// own slide in and out, and the file picker over it.

#include <gtest/gtest.h>

#include "documents/OstrelFilePickerScreen.h"
#include "documents/OstrelImagePickerViewController.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/CloudFolder.h"
#include "platform/ui/NavigationBar.h"
#include "uikit/OstrelOrientationManager.h"
#include "tests/documents/screens/ScreenTestSupport.h"

using namespace screentest;

namespace {

// The top of a view as it shows now (animations applied).
double presentedTop(const ui::View& v) {
    const ui::LayerProperties p = v.layer()->presentationProperties();
    // The position is where the anchor point sits, not the top edge. A layer 200 high at y 100
    // with its anchor at 0.5 has its top at 100 - 200 * 0.5 = 0.
    return p.position.y - p.bounds.size.height * p.anchorPoint.y;
}

// Fixture for the library over a recording store. A test calls start with a device first, then
// showSeven or its own way of opening the library; the store holds back its completions until the
// test runs them, so the waiting state can be checked.
class LibraryScreen : public ScreenTest {
protected:
    // Seven drawings, "D0" oldest to "D6" newest, preview red 30 x index; and the library shown.
    std::shared_ptr<OstrelImagePickerViewController> showSeven() {
        // The last argument sets the order in time: D0 gets 0 and D6 gets 60. The library lists
        // oldest first, so files[i] is also the drawing with index i there.
        for (int i = 0; i < 7; ++i) files.push_back(writePackage(home.documents(), "D" + std::to_string(i) + ".oxl", uint8_t(30 * i), 10 * i));
        // Not listed: a package of the sister product and a picture.
        fs::create_directories(home.documents() / "Old.bkx");
        filetest::touch(home.documents() / "photo.png");
        OstrelImagePickerViewController::showImagePicker();
        runFor(0.6);  // the save, the slide and the listing's delay
        auto nav = OstrelImagePickerViewController::presentedNavigationController();
        // Without a presented library the answer is null, which the tests assert on before going
        // further.
        if (!nav) return nullptr;
        auto library = std::dynamic_pointer_cast<OstrelImagePickerViewController>(nav->topViewController());
        window->layoutIfNeeded();
        return library;
    }
    // The thumbnail buttons of a row, left to right.
    std::vector<ui::ButtonRef> rowButtons(OstrelImagePickerViewController& library, long row) {
        std::vector<ui::ButtonRef> out;
        auto cell = library.tableView()->cellForRowAtIndexPath({0, row});
        // A row without a cell at the moment gives an empty list, so callers check the size before
        // indexing.
        if (!cell) return out;
        for (const auto& v : cell->subviews())
            if (auto b = std::dynamic_pointer_cast<ui::Button>(v)) out.push_back(b);
        // Subviews come in the order they were added, which need not be the order on screen, so
        // they are sorted by their left edge.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->frame().origin.x < b->frame().origin.x; });
        return out;
    }
    // The drawings written so far, oldest first. A test that runs several devices clears it before
    // each, since showSeven appends.
    std::vector<fs::path> files;
};

TEST_F(LibraryScreen, GridOnTheDevicesLayoutNewestFirst) {
    // The rows hold file indexes as seen from left to right. The sizes fill the width: two buttons
    // of 324 and three margins of 40 make 768, three of 288 and four margins make 1024, and on the
    // phone three of 98 and four of 20 make 374 of 375.
    const struct {
        const char* profile;
        ui::DeviceOrientation orientation;
        double width;
        int perRow;
        double side, margin;
        std::vector<std::vector<int64_t>> rows;
    } cases[] = {
        {"phone", ui::DeviceOrientation::Portrait, 375, 3, 98, 20, {{6, 5, 4}, {3, 2, 1}, {0}}},
        {"tablet", ui::DeviceOrientation::Portrait, 768, 2, 324, 40, {{6, 5}, {4, 3}, {2, 1}, {0}}},
        {"tablet", ui::DeviceOrientation::LandscapeLeft, 1024, 3, 288, 40, {{6, 5, 4}, {3, 2, 1}, {0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        files.clear();
        ui::DeviceProfile profile = *ui::DeviceProfile::named(c.profile);
        profile.orientation = c.orientation;
        start(profile);
        auto library = showSeven();
        ASSERT_TRUE(library);
        // The save before the library opened did not start a new drawing.
        EXPECT_EQ(editor->saves, std::vector<bool>{false});
        // One save with false: the drawing was saved and stayed the current one.
        auto table = library->tableView();
        EXPECT_EQ(table->bounds().size.width, c.width);
        ASSERT_EQ(library->files()->size(), 7u);  // the bkx package and the picture are not listed
        EXPECT_EQ(library->numberOfImagesPerRow(), c.perRow);
        EXPECT_EQ(library->imageSize(), c.side);
        ASSERT_EQ(table->numberOfRowsInSection(0), long(c.rows.size()));
        for (size_t r = 0; r < c.rows.size(); ++r) {
            const bool last = r + 1 == c.rows.size();
            // A row carries the margin above its buttons, and the last row has one below as well.
            // On the phone that is 98 + 20 = 118, and 138 for the last.
            EXPECT_EQ(table->rectForRowAtIndexPath({0, long(r)}).size.height, c.side + (last ? 2 : 1) * c.margin);
            // Rows below the screen are made (from reused cells) when scrolled into view.
            table->scrollRectToVisible_animated(table->rectForRowAtIndexPath({0, long(r)}), false);
            window->layoutIfNeeded();
            auto buttons = rowButtons(*library, long(r));
            ASSERT_EQ(buttons.size(), c.rows[r].size()) << "row " << r;
            for (size_t i = 0; i < buttons.size(); ++i) {
                EXPECT_EQ(OstrelImagePickerViewController::indexOfTag(buttons[i]->tag()), c.rows[r][i]);
                // Buttons step by side plus margin, so on the phone they start at 20, 138 and 256.
                EXPECT_EQ(buttons[i]->frame(), gfx::Rect(c.margin + double(i) * (c.side + c.margin), c.margin, c.side, c.side));
                // Cells are reused while scrolling, so the map from index to button has to name
                // the button that shows this drawing now, not one from an earlier row.
                EXPECT_EQ(library->buttons().at(c.rows[r][i]), buttons[i]);
            }
        }
        // The content starts below the bar, which has the cancel, import and new buttons.
        auto bar = library->navigationController()->navigationBar();
        EXPECT_EQ(bar->leftButtons().size(), 1u);
        EXPECT_EQ(bar->rightButtons().size(), 2u);
        EXPECT_EQ(table->contentInset().top, bar->frame().maxY());
        // Ends this device by hand before the next one starts. gtest calls TearDown once more
        // after the body, so it has to bear a repeated call.
        TearDown();
    }
}

TEST_F(LibraryScreen, ThumbnailsArriveFromTheBackgroundForTheirOwnFiles) {
    start(ui::DeviceProfile::phone());
    auto library = showSeven();
    ASSERT_TRUE(library);
    auto row0 = rowButtons(*library, 0);
    ASSERT_EQ(row0.size(), 3u);
    // Waits for the whole row, because thumbnails arrive one by one and the checks below read all
    // three.
    ASSERT_TRUE(runUntil([&] {
        for (auto& b : row0)
            if (!b->backgroundImageForState(ui::ControlStateNormal)) return false;
        return true;
    }));
    // The spinner went at the first thumbnail; each button shows its own drawing's preview,
    // made at the button's pixel size.
    EXPECT_FALSE(library->indicatorSpinner());
    for (size_t i = 0; i < row0.size(); ++i) {
        const int index = int(OstrelImagePickerViewController::indexOfTag(row0[i]->tag()));
        // Neighbouring drawings differ by 30 in red, so a tolerance of 12 allows for inexact
        // colours but still tells a thumbnail from its neighbour's.
        EXPECT_NEAR(centreRed(*row0[i]), 30 * index, 12) << index;
        auto image = row0[i]->backgroundImageForState(ui::ControlStateNormal);
        // The phone has three pixels to a point, so a button of 98 points needs an image 294
        // pixels wide.
        EXPECT_EQ(image->pixels().width, 98 * 3);
    }
    // Asked again (as a reload does), every thumbnail comes from the cache.
    const int made = library->loadedImages().madeCount();
    // Called directly with the window unchanged, so the buttons keep their size and the cached
    // images still fit. The short run afterwards gives a wrongly started load time to show up in
    // the count.
    library->orientationDidChange({});
    window->layoutIfNeeded();
    runFor(0.1);
    EXPECT_EQ(library->loadedImages().madeCount(), made);
    for (auto& b : rowButtons(*library, 0)) EXPECT_TRUE(b->backgroundImageForState(ui::ControlStateNormal));
}

TEST_F(LibraryScreen, TappingAThumbnailOpensItsDrawingAndCloses) {
    start(ui::DeviceProfile::phone());
    auto library = showSeven();
    ASSERT_TRUE(library);
    auto nav = library->navigationController()->presentingViewController();
    ASSERT_EQ(nav, editor->controller);
    auto row1 = rowButtons(*library, 1);
    ASSERT_EQ(row1.size(), 3u);
    // Row 1 reads 3, 2, 1 from the left, so its middle button stands for index 2.
    tap(*row1[1]);  // index 2
    // The tap has reached the store, but the load is not finished until pendingLoad is called,
    // which leaves the wait alert up for the checks below.
    ASSERT_EQ(store.loads.size(), 1u);
    EXPECT_EQ(store.loads[0], files[2]);
    EXPECT_TRUE(store.deletes.empty());
    ASSERT_TRUE(library->alertView());
    EXPECT_EQ(library->alertView()->message(), "Please wait");
    EXPECT_TRUE(library->alertView()->presentingViewController());
    // Done: the alert and the library go; the library slides up out of the window.
    store.pendingLoad();
    runFor(0.5);
    EXPECT_FALSE(library->alertView()->presentingViewController());
    EXPECT_FALSE(editor->controller->presentedViewController());
    // The view has left the window too, so the slide's end took it out and did not merely move it
    // off screen.
    EXPECT_FALSE(library->view()->window());
    EXPECT_EQ(editor->controller->view()->frame(), window->bounds());
}

TEST_F(LibraryScreen, DeleteFromTheMenuWaitsForTheStoreAndListsAgain) {
    start(ui::DeviceProfile::phone());
    auto library = showSeven();
    ASSERT_TRUE(library);
    auto row0 = rowButtons(*library, 0);
    ASSERT_EQ(row0.size(), 3u);
    auto menu = row0[0]->menu();
    ASSERT_TRUE(menu);
    auto actions = menu->allActions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0]->title(), "Load");
    EXPECT_EQ(actions[1]->title(), "Delete");
    EXPECT_TRUE(actions[1]->isDestructive());
    // The button is passed as the sender, as it would be when the menu is opened on it.
    actions[1]->performWithSender(row0[0]);  // the newest, D6
    ASSERT_EQ(store.deletes.size(), 1u);
    EXPECT_EQ(store.deletes[0], files[6]);
    EXPECT_TRUE(store.loads.empty());
    EXPECT_TRUE(library->alertView()->presentingViewController());
    // The store removes it and reports: the alert goes, the library stays and lists again.
    fs::remove_all(files[6]);
    // The package is removed before this call, because the library lists the folder again once the
    // deletion is reported and would otherwise still find seven.
    store.pendingDelete();
    runFor(0.5);
    window->layoutIfNeeded();
    EXPECT_FALSE(library->alertView()->presentingViewController());
    EXPECT_TRUE(library->navigationController()->presentingViewController());
    ASSERT_EQ(library->files()->size(), 6u);
    auto first = rowButtons(*library, 0);
    ASSERT_FALSE(first.empty());
    // With D6 gone the newest is index 5, so the first button has moved on to D5 while the older
    // drawings keep their indexes.
    EXPECT_EQ(OstrelImagePickerViewController::indexOfTag(first[0]->tag()), 5);
    EXPECT_EQ((*library->files())[5], files[5]);
}

TEST_F(LibraryScreen, SlidesDownOverTheEditorAndBackUp) {
    start(ui::DeviceProfile::phone());
    const double h = window->bounds().size.height;
    OstrelImagePickerViewController::showImagePicker();
    runFor(0.01);  // the save's completion
    auto nav = OstrelImagePickerViewController::presentedNavigationController();
    ASSERT_TRUE(nav);
    // The custom style leaves the slide to the library's own animation, which the positions below
    // follow.
    ASSERT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
    auto libraryView = nav->view();
    auto editorView = editor->controller->view();
    // Half way: the library comes down from above while the editor goes down.
    runFor(0.125);
    const double libraryY = presentedTop(*libraryView);
    const double editorY = presentedTop(*editorView);
    // Strict bounds on both sides: at -h the slide would not have begun, and at 0 it would already
    // be over.
    EXPECT_LT(libraryY, 0);
    EXPECT_GT(libraryY, -h);
    EXPECT_GT(editorY, 0);
    runFor(0.2);
    EXPECT_EQ(libraryView->frame(), window->bounds());
    EXPECT_EQ(editorView->frame(), window->bounds());  // back in place, behind the library
    // The library's view is placed directly in the window, beside the editor's view and not inside
    // it.
    EXPECT_EQ(libraryView->superview(), window);
    // Cancel: up and away.
    auto library = std::dynamic_pointer_cast<OstrelImagePickerViewController>(nav->topViewController());
    ASSERT_TRUE(library);
    // The left bar button is the cancel button. Its action starts the slide in the opposite
    // direction, so the top turns negative again.
    library->navigationItem()->leftBarButtonItem()->sendAction();
    runFor(0.125);
    EXPECT_LT(presentedTop(*libraryView), 0);
    runFor(0.2);
    EXPECT_FALSE(libraryView->superview());
    EXPECT_FALSE(editor->controller->presentedViewController());
    EXPECT_EQ(editorView->frame(), window->bounds());
}

TEST_F(LibraryScreen, NewDrawingSavesStartingNewThenCloses) {
    start(ui::DeviceProfile::phone());
    auto library = showSeven();
    ASSERT_TRUE(library);
    auto items = library->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->action(), "importFile:");
    EXPECT_EQ(items[1]->action(), "createFile:");
    items[1]->sendAction();
    runFor(0.5);
    // The first entry is the save made on opening the library, the second the one from the new
    // button, which asks for a new drawing to be started.
    EXPECT_EQ(editor->saves, (std::vector<bool>{false, true}));
    EXPECT_FALSE(editor->controller->presentedViewController());
    // A new drawing comes from the save alone, so the store is not asked to load anything.
    EXPECT_TRUE(store.loads.empty());
}

TEST_F(LibraryScreen, ImportShowsTheFilePickerOverTheLibrary) {
    const fs::path pick = home.root() / "pick";
    fs::create_directories(pick / "sub");
    fs::create_directories(pick / "a.oxl");
    filetest::touch(pick / "b.png");
    filetest::touch(pick / "notes.txt");
    ::setenv("OSTREL_PICKER_DIR", pick.c_str(), 1);
    // The phone case picks a picture that gets loaded. The tablet case picks the drawing that is
    // already open, so the picker closes without a load.
    const struct {
        const char* profile;
        bool wrapped;  // pads: inside a navigation controller with its bar hidden
        const char* chosen;
        bool opened;
    } cases[] = {{"phone", false, "b.png", true}, {"tablet", true, "a.oxl", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        files.clear();
        start(*ui::DeviceProfile::named(c.profile));
        store.openDrawing = pick / "a.oxl";  // picking the open drawing does not reopen it
        auto library = showSeven();
        ASSERT_TRUE(library);
        library->navigationItem()->rightBarButtonItems()[0]->sendAction();
        runFor(0.5);
        auto presented = OstrelFilePickerViewController::presentedViewController();
        ASSERT_TRUE(presented);
        // The picker is presented by the library's navigation controller, so the library stays in
        // place beneath it.
        EXPECT_EQ(presented->presentingViewController().get(), library->navigationController());
        std::shared_ptr<OstrelFilePickerScreen> screen;
        // On the tablet the screen has to be taken out of its navigation controller; on the phone
        // the presented controller is the screen itself.
        if (c.wrapped) {
            auto nav = std::dynamic_pointer_cast<ui::NavigationController>(presented);
            ASSERT_TRUE(nav);
            EXPECT_TRUE(nav->isNavigationBarHidden());
            screen = std::dynamic_pointer_cast<OstrelFilePickerScreen>(nav->topViewController());
        } else {
            screen = std::dynamic_pointer_cast<OstrelFilePickerScreen>(presented);
        }
        ASSERT_TRUE(screen);
        std::vector<std::string> names;
        for (const auto& r : screen->rows()) names.push_back(r.path.filename().string());
        // The first row leads to the parent folder and carries its name. The rest are in name
        // order, and notes.txt is left out because it is neither a drawing nor a picture.
        EXPECT_EQ(names, (std::vector<std::string>{pick.parent_path().filename().string(), "a.oxl", "b.png", "sub"}));
        size_t row = 0;
        while (row < screen->rows().size() && screen->rows()[row].path.filename() != c.chosen) ++row;
        screen->chooseRow(row);
        // The tablet case expects no loads although the phone case made one, so the store has to
        // begin a device with an empty record.
        EXPECT_EQ(store.loads.size(), c.opened ? 1u : 0u);
        if (c.opened) {
            EXPECT_EQ(store.loads[0], pick / c.chosen);
            store.pendingLoad();
        }
        // Opened or not, the picker and the library close once.
        runFor(0.6);
        EXPECT_FALSE(editor->controller->presentedViewController());
        EXPECT_FALSE(presented->presentingViewController());
        TearDown();
    }
    ::unsetenv("OSTREL_PICKER_DIR");
}

TEST_F(LibraryScreen, TurningTheDeviceMeasuresAgainWithNewThumbnails) {
    ui::DeviceProfile tablet = ui::DeviceProfile::tablet();
    tablet.orientation = ui::DeviceOrientation::Portrait;
    start(tablet);
    auto library = showSeven();
    ASSERT_TRUE(library);
    EXPECT_EQ(library->numberOfImagesPerRow(), 2);
    // In portrait row 0 has two buttons. They are replaced after the turn, so the row is fetched
    // again there.
    auto first = rowButtons(*library, 0);
    ASSERT_TRUE(runUntil([&] { return bool(first[0]->backgroundImageForState(ui::ControlStateNormal)); }));
    const int made = library->loadedImages().madeCount();
    // The window gets its new size before the notification goes out, so the library measures the
    // new width when it hears of the turn.
    ui::ViewController::transitionWindowToSize(*window, {1024, 768}, 0);
    core::NotificationCenter::defaultCenter().post(kOstrelOrientationManagerOrientationDidChange);
    runFor(0.05);
    window->layoutIfNeeded();
    EXPECT_EQ(library->tableView()->bounds().size.width, 1024);
    EXPECT_EQ(library->numberOfImagesPerRow(), 3);
    EXPECT_EQ(library->imageSize(), 288);
    auto turned = rowButtons(*library, 0);
    ASSERT_EQ(turned.size(), 3u);
    // The step is 288 + 40 = 328, so the third button starts at 696 and ends at 984, one margin
    // short of 1024.
    EXPECT_EQ(turned[2]->frame(), gfx::Rect(40 + 2 * 328, 40, 288, 288));
    // A new button size: new thumbnails.
    ASSERT_TRUE(runUntil([&] { return bool(turned[2]->backgroundImageForState(ui::ControlStateNormal)); }));
    EXPECT_GT(library->loadedImages().madeCount(), made);
    // The tablet has two pixels to a point, so the new image is 576 wide.
    EXPECT_EQ(turned[2]->backgroundImageForState(ui::ControlStateNormal)->pixels().width, 288 * 2);
}

TEST_F(LibraryScreen, CloudFolderIsWatchedThroughItsScan) {
    start(ui::DeviceProfile::phone());
    auto cloud = std::make_shared<services::LocalCloudFolder>(home.root() / "cloud");
    const fs::path docs = *cloud->documentsFolder();
    // Of the entries made here three are listed: Old.oxl, Sketch.psd and Kept.oxl. Gone.oxl lies
    // in a folder named exactly .Trash, and a name that merely ends that way does not hide its
    // contents.
    writePackage(docs, "Old.oxl", 10, 0);
    filetest::touch(docs / "Sketch.psd");
    writePackage(docs / ".Trash", "Gone.oxl", 20, 5);
    writePackage(docs / "Nested.Trash", "Kept.oxl", 30, 20);  // not a trash folder
    filetest::touch(docs / "notes.txt");
    // A changed copy of the store's operations is made current before the library opens, so its
    // first listing already uses the cloud folder.
    OstrelLibraryOperations ops = store.operations();
    ops.useCloudFolder = [] { return true; };
    ops.cloud = cloud;
    OstrelLibraryOperations::setCurrent(ops);
    OstrelImagePickerViewController::showImagePicker();
    runFor(0.6);
    auto library = std::dynamic_pointer_cast<OstrelImagePickerViewController>(
        OstrelImagePickerViewController::presentedNavigationController()->topViewController());
    ASSERT_TRUE(library);
    ASSERT_TRUE(runUntil([&] { return library->files() && library->files()->size() == 3; }));
    // The query goes on after its first result; without that the drawing added below would not be
    // noticed.
    EXPECT_TRUE(library->isQueryRunning());
    std::vector<std::string> names;
    for (const auto& f : *library->files()) names.push_back(f.filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "Gone.oxl"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Kept.oxl"), 1);
    // A drawing arriving from another device shows at the next update, newest first.
    writePackage(docs, "New.oxl", 40, 7200);  // later than everything
    // Long enough for another scan of the folder to come round.
    runFor(2.1);
    ASSERT_TRUE(runUntil([&] { return library->files()->size() == 4; }));
    // The list runs from oldest to newest, so the arrival is last in it, at index 3, and yet has
    // the first button of the grid.
    EXPECT_EQ(library->files()->back().filename(), "New.oxl");
    window->layoutIfNeeded();
    auto row0 = rowButtons(*library, 0);
    ASSERT_FALSE(row0.empty());
    EXPECT_EQ(OstrelImagePickerViewController::indexOfTag(row0[0]->tag()), 3);
}

TEST_F(LibraryScreen, FilesHandedFromOutsideOpenUnderAWaitAlert) {
    start(ui::DeviceProfile::phone());
    auto delegate = OstrelImagePickerDelegate::sharedDelegate();
    // An empty choice is ignored: nothing is loaded.
    delegate->documentPicker_didPickDocumentsAtURLs({});
    EXPECT_TRUE(store.loads.empty());
    delegate->documentPicker_didPickDocumentsAtURLs({"/x/a.png", "/x/b.png"});
    // Of several files the first is opened and the others are dropped. The paths need not exist,
    // since the store just records them.
    ASSERT_EQ(store.loads, std::vector<fs::path>{"/x/a.png"});
    runFor(0.4);
    // No library is open here, so the alert is presented by the editor's controller.
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(editor->controller->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Please wait");
    store.pendingLoad();
    runFor(0.4);
    EXPECT_FALSE(editor->controller->presentedViewController());
}

TEST_F(LibraryScreen, FilePickerOverTheEditorClosesOnceWhetherPickedOrCancelled) {
    const fs::path pick = home.root() / "pick";
    fs::create_directories(pick / "inner");
    filetest::touch(pick / "inner" / "c.jpg");
    ::setenv("OSTREL_PICKER_DIR", pick.c_str(), 1);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        start(ui::DeviceProfile::phone());
        // The picker is presented by the editor directly, so there is no library to close along
        // with it.
        OstrelFilePickerViewController::showFilePickerOnViewController(editor->controller);
        runFor(0.5);
        auto screen = std::dynamic_pointer_cast<OstrelFilePickerScreen>(editor->controller->presentedViewController());
        ASSERT_TRUE(screen);
        if (cancel) {
            tap(*screen->cancelButton());
            tap(*screen->cancelButton());  // a second tap does nothing more
            EXPECT_TRUE(store.loads.empty());
        } else {
            // Into the folder, then the picture.
            size_t row = 0;
            while (row < screen->rows().size() && screen->rows()[row].path.filename() != "inner") ++row;
            // Choosing a folder moves the screen into it and loads nothing, so the same screen
            // goes on being used.
            screen->chooseRow(row);
            EXPECT_EQ(screen->folder(), pick / "inner");
            ASSERT_EQ(screen->rows().size(), 2u);  // ".." and the picture
            window->layoutIfNeeded();
            // Row 0 leads back to the parent, so the picture is in row 1. The layout pass before
            // this makes the cell, which could otherwise be missing.
            auto cell = screen->table()->cellForRowAtIndexPath({0, 1});
            ASSERT_TRUE(cell);
            ASSERT_FALSE(cell->contentView()->subviews().empty());
            // The tap goes to the view inside the cell, which tries the way a touch takes instead
            // of calling chooseRow.
            tap(*cell->contentView()->subviews()[0]);
            ASSERT_EQ(store.loads, std::vector<fs::path>{pick / "inner" / "c.jpg"});
            runFor(0.4);
            EXPECT_TRUE(screen->presentedViewController());  // the wait alert over the picker
            store.pendingLoad();
        }
        // Leaves time for the wait alert and then the picker beneath it to go. After a cancel just
        // the picker has to close.
        runFor(0.8);
        EXPECT_FALSE(editor->controller->presentedViewController());
        EXPECT_FALSE(screen->presentingViewController());
        TearDown();
    }
    ::unsetenv("OSTREL_PICKER_DIR");
}

}  // namespace
