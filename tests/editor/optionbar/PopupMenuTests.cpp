// The option bar's popup menus in the editor screen, with the real bars over the real engine:
// a long press on the drawings button opens the command menu (its tap still opens the saved
// drawings), whose rows follow the pasteboard and start their flows; "Import Photo Into…" asks
// "Background" or "Foreground" and opens the photo picker for layer 0 or the current layer; a
// turn of the device closes the popup and brings it back 0.5 s later.

#include <gtest/gtest.h>

#include "canvas/tools/OstrelResizeTool.h"
#include "documents/ImagePickerMaster.h"
#include "platform/gfx/NamedColors.h"
#include "platform/services/Pasteboard.h"
#include "platform/ui/AlertController.h"
#include "tests/editor/toolbar/ToolbarFixture.h"
#include "uikit/KxMenu.h"

using namespace toolbartest;

namespace {

class PopupMenus : public ToolbarInEditor {
protected:
    void SetUp() override {
        ToolbarInEditor::SetUp();
        if (!app || !app->glAvailable()) return;
        editor->loadSavedImages();
        runFor(4);
        OstrelOrientationManager::sharedManager()->setCurrentOrientation(
            int64_t(ui::Application::sharedApplication().statusBarOrientation()));
        OstrelServices::current()->pasteboard().setImage(nullptr);
    }
    void TearDown() override {
        if (app && app->glAvailable()) {
            KxMenu::dismissMenu();
            OstrelServices::current()->pasteboard().setImage(nullptr);
            OstrelServices::current()->pasteboard().setString(std::nullopt);
            OstrelOrientationManager::sharedManager()->setCurrentOrientation(
                int64_t(ui::Application::sharedApplication().statusBarOrientation()));
        }
        ToolbarInEditor::TearDown();
    }
    // A press held on the view's middle for 0.7 s, then lifted.
    void longPress(const ui::ViewRef& v) {
        const gfx::Point c = centreOf(v);
        app->stroke(std::vector<gfx::Point>(42, c));
        runFor(0.3);
    }
    // The rows of the popup on screen (empty when none).
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        if (!KxMenu::isVisible()) return out;
        for (const auto& item : KxMenu::sharedMenu()->menuView()->menuItems()) out.push_back(item->title());
        return out;
    }
    // Taps the popup's row with this title.
    void choose(const std::string& title) {
        ASSERT_TRUE(KxMenu::isVisible());
        std::shared_ptr<ui::Button> row;
        for (const auto& r : KxMenu::sharedMenu()->menuView()->contentView()->subviews())
            for (const auto& v : r->subviews())
                if (auto b = std::dynamic_pointer_cast<ui::Button>(v); b && b->titleForState(ui::ControlStateNormal) == title)
                    row = b;
        ASSERT_TRUE(row) << title;
        tapView(row);
        runFor(0.4);
    }
    std::shared_ptr<ui::ViewController> presented() const { return editor->presentedViewController(); }
    void dismissPresented() {
        if (auto p = presented()) editor->dismissViewControllerAnimated_completion(false, nullptr);
        runFor(0.5);
    }
};

const std::vector<std::string> kCommands = {"New drawing", "Load", "Load (Ostrel 1)", "Import Photo",
                                            "Import Photo Into…", "Take Picture"};

}  // namespace

TEST_F(PopupMenus, ALongPressOnTheDrawingsButtonOpensTheCommandMenuItsRowsFollowingThePasteboard) {
    auto b = optionBar();
    ASSERT_TRUE(b);
    longPress(b->menuButton());
    EXPECT_EQ(rows(), kCommands);
    EXPECT_FALSE(presented()) << "the long press is not also a tap on the button";
    // The rows are the popup's look: dark titles in the light font.
    for (const auto& item : KxMenu::sharedMenu()->menuView()->menuItems()) {
        EXPECT_EQ(item->alignment(), 1);
        EXPECT_EQ(item->foreColor(), gfx::namedColor("optionbar.popup.title"));
    }
    ASSERT_TRUE(KxMenu::titleFont());
    EXPECT_EQ(KxMenu::titleFont()->pointSize(), 16);

    // An outside tap closes it; the button's tap still opens the saved drawings.
    app->tap({5, window->bounds().size.height - 5});
    runFor(0.4);
    EXPECT_FALSE(KxMenu::isVisible());
    tapView(b->menuButton());
    runFor(0.6);
    EXPECT_TRUE(presented()) << "the saved drawings";
    dismissPresented();

    // With a picture and a text on the pasteboard, both paste rows are offered.
    auto& board = OstrelServices::current()->pasteboard();
    std::vector<uint8_t> px(8 * 8 * 4, 255);
    board.setImage(gfx::Image::fromRGBA(px.data(), 8, 8));
    board.setString("hello");
    longPress(b->menuButton());
    std::vector<std::string> withPaste = kCommands;
    withPaste.push_back("Paste Image");
    withPaste.push_back("Paste Text");
    EXPECT_EQ(rows(), withPaste);

    // "Paste Image" places the picture with the resize tool, the edit sub-bar up.
    choose("Paste Image");
    EXPECT_FALSE(KxMenu::isVisible()) << "choosing a row closes the popup";
    drawCanvas();
    runFor(0.6);
    EXPECT_EQ(store->tool0(), uint64_t(OstrelToolIndexCutter));
    EXPECT_TRUE(b->isInEditionMode());
    ASSERT_TRUE(editor->resizeTool()->containerView()) << "the resize tool is placing the picture";
    EXPECT_EQ(editor->resizeTool()->shownImage()->size(), gfx::Size(8, 8));
    tapView(b->cancelButton());
    runFor(0.5);
    drawCanvas();

    // "Paste Text" starts the text tool with the pasteboard's text.
    board.setImage(nullptr);
    longPress(b->menuButton());
    EXPECT_EQ(rows().back(), "Paste Text");
    choose("Paste Text");
    drawCanvas();
    runFor(0.6);
    EXPECT_EQ(store->tool0(), uint64_t(OstrelToolIndexText));
    EXPECT_TRUE(b->isInEditionMode());
}

TEST_F(PopupMenus, ImportPhotoIntoAsksBackgroundOrForegroundAndTakePictureSaysThereIsNoCamera) {
    auto b = optionBar();
    ASSERT_TRUE(b);
    const int64_t current = currentLayer();
    ASSERT_NE(current, 0) << "a drawing layer above the paper";
    struct Case {
        std::string choice;
        int64_t layer;
    };
    for (const Case& c : {Case{"Background", 0}, Case{"Foreground", current}}) {
        SCOPED_TRACE(c.choice);
        b->setIndex(-1);
        longPress(b->menuButton());
        choose("Import Photo Into…");
        EXPECT_EQ(rows(), (std::vector<std::string>{"Background", "Foreground"}));
        choose(c.choice);
        EXPECT_FALSE(KxMenu::isVisible());
        EXPECT_EQ(b->index(), c.layer) << "the photo goes to this layer";
        ASSERT_TRUE(b->imagePickerMaster());
        EXPECT_TRUE(presented()) << "the photo picker";
        dismissPresented();
    }

    // "Take Picture" without a camera: the alert, no picker.
    longPress(b->menuButton());
    choose("Take Picture");
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(presented());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Camera");
    dismissPresented();
}

TEST_F(PopupMenus, ATurnOfTheDeviceClosesThePopupAndShowsItAgainHalfASecondLater) {
    auto b = optionBar();
    ASSERT_TRUE(b);
    auto* orientation = OstrelOrientationManager::sharedManager().get();
    const int64_t start = orientation->currentOrientation();
    const int64_t turned = start == 3 ? 4 : 3;

    longPress(b->menuButton());
    auto first = KxMenu::sharedMenu()->menuView();
    ASSERT_EQ(rows(), kCommands);
    orientation->setCurrentOrientation(turned);
    EXPECT_FALSE(KxMenu::isVisible()) << "closed at once";
    runFor(0.3);
    EXPECT_FALSE(KxMenu::isVisible());
    runFor(0.4);
    EXPECT_EQ(rows(), kCommands) << "back 0.5 s later";
    EXPECT_NE(KxMenu::sharedMenu()->menuView(), first);

    // The choice popup comes back as the same choice.
    KxMenu::dismissMenu();
    b->openChoiceMenuWithBackgroundSelector_foregroundSelector("openLibraryInBackground:", "openLibraryInForeground:");
    runFor(0.3);
    orientation->setCurrentOrientation(start);
    runFor(0.7);
    EXPECT_EQ(rows(), (std::vector<std::string>{"Background", "Foreground"}));

    // No popup: a turn shows none.
    KxMenu::dismissMenu();
    orientation->setCurrentOrientation(turned);
    runFor(0.7);
    EXPECT_FALSE(KxMenu::isVisible());
}
