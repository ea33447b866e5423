/*
 * Builds the view trees of the editor screen and the launch cover in code and registers them by
 * name. registerEditorLayouts only stores factories: a controller factory makes the controller and
 * gives it a layout name, and the layout of that name later builds the view. For the editor, the
 * builder's owner is the controller itself, which receives the canvas, the two bar slots and the
 * constraints it moves, and then the embedded bar controllers. Stacking follows the order of
 * adding, so the canvas comes first, the bars above it and the colour bubble over the whole
 * container.
 */
#include "editor/EditorLayouts.h"

#include "editor/OstrelViewController.h"
#include "editor/controls/OstrelColorPreviewView.h"
#include "editor/controls/OstrelEditorViewController.h"
#include "editor/controls/ToolSettingsViewController.h"
#include "platform/gfx/Font.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"

namespace editorlayouts {
namespace {

using ui::LayoutAttribute;
using ui::LayoutConstraint;

// The colour behind the container where the screen shows more than the canvas (a turned
// interface while it animates), and the launch cover's.
const gfx::Color kEditorBackground = gfx::Color::rgba8(38, 38, 41);
const gfx::Color kLaunchText = gfx::Color::rgba8(235, 235, 240);

// Both views must already share a hierarchy, so callers add inner to outer first. The inner view
// is the first item of each constraint, and the tablet branch of buildEditorView relies on that to
// find the bottom one.
void pin(const ui::ViewRef& inner, const ui::ViewRef& outer) {
    inner->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activateConstraints({
        inner->topAnchor().constraintEqualToAnchor(outer->topAnchor()),
        inner->bottomAnchor().constraintEqualToAnchor(outer->bottomAnchor()),
        inner->leadingAnchor().constraintEqualToAnchor(outer->leadingAnchor()),
        inner->trailingAnchor().constraintEqualToAnchor(outer->trailingAnchor()),
    });
}

// An embed segue: the bar's controller, made by class name when its module registered it,
// goes into the slot; the editor hears prepareForSegue before its own view has loaded.
ui::ViewControllerRef embed(ui::LayoutBuilder& b, OstrelViewController& editor, const char* className,
                            const ui::ViewRef& slot) {
    // An unregistered class gives null: the slot then stays empty, and the caller has to cope
    // without the child.
    auto child = std::dynamic_pointer_cast<ui::ViewController>(ui::LayoutRegistry::makeObjectOfClass(className));
    if (!child) return nullptr;
    b.decoded(child);
    // Comes before child->view(), so the editor can set the child up before its view is asked for.
    editor.prepareForSegue_sender(className, child);
    editor.addChildViewController(child);
    auto v = child->view();
    slot->addSubview(v);
    pin(v, slot);
    // Completes the containment: the child is added to its parent first, then its view goes in,
    // and only then is it told that the move is done.
    child->didMoveToParentViewController(&editor);
    return child;
}

// Both device kinds get the same tree; the pad flag only decides whether the toolbar's bottom
// constraint is replaced at the end.
void buildEditorView(ui::LayoutBuilder& b, bool pad) {
    auto editor = core::as<OstrelViewController>(b.owner());
    // With an owner of another class nothing is built and no top-level view is delivered.
    if (!editor) return;
    gfx::Rect screen = ui::Screen::mainScreen().bounds();
    // Sorting the sides makes the size independent of how the screen is turned: 1024 by 768 and
    // 768 by 1024 both give a short side of 768 and a long side of 1024.
    double shortSide = std::min(screen.size.width, screen.size.height);
    double longSide = std::max(screen.size.width, screen.size.height);

    auto root = b.make<ui::View>();
    root->setFrame(screen);
    root->setBackgroundColor(kEditorBackground);

    auto container = b.make<ui::View>();
    container->setTag(kOstrelContainerTag);
    // Cuts off whatever is moved past the container's edges, such as a bar slid out of it.
    container->setClipsToBounds(true);
    container->setBackgroundColor(gfx::Color::white());
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(container);
    // The container's own size, which the editor keeps at the portrait screen size.
    LayoutConstraint::activateConstraints({
        container->widthAnchor().constraintEqualToConstant(shortSide),
        container->heightAnchor().constraintEqualToConstant(longSide),
        container->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        container->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
    });

    auto canvas = b.make<OstrelView>();
    canvas->setContentScaleFactor(ui::Screen::mainScreen().scale());
    // Gives the canvas its real size at once, before the constraints from pin are first laid out.
    canvas->setFrame(gfx::Rect(0, 0, shortSide, longSide));
    container->addSubview(canvas);
    pin(canvas, container);
    editor->setOstrelView(canvas);

    auto optionBarView = b.make<ui::View>();
    optionBarView->setBackgroundColor(gfx::Color::clear());
    optionBarView->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(optionBarView);
    // Kept in a variable because the editor moves the bar through it. The constant counts
    // downward: 0 rests at the container's top and -44 puts the bar 44 points above it.
    auto optionTop = optionBarView->topAnchor().constraintEqualToAnchor_constant(container->topAnchor(), 0);
    LayoutConstraint::activateConstraints({
        optionTop,
        optionBarView->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        optionBarView->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        optionBarView->heightAnchor().constraintEqualToConstant(kOptionBarHeight),
    });

    auto toolBarView = b.make<ui::View>();
    toolBarView->setBackgroundColor(gfx::Color::clear());
    toolBarView->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(toolBarView);
    // The distance of the bar from the container's bottom edge, positive upward.
    auto toolBottom = container->bottomAnchor().constraintEqualToAnchor_constant(toolBarView->bottomAnchor(), 0);
    LayoutConstraint::activateConstraints({
        toolBottom,
        toolBarView->leadingAnchor().constraintEqualToAnchor(container->leadingAnchor()),
        toolBarView->trailingAnchor().constraintEqualToAnchor(container->trailingAnchor()),
        toolBarView->heightAnchor().constraintEqualToConstant(kToolBarHeight),
    });
    // Handed over before the embed calls below, so the editor already has its slots and their
    // constraints when prepareForSegue reaches it.
    editor->setOptionBarView(optionBarView);
    editor->setToolBarView(toolBarView);
    editor->optionBarTopConstraint = optionTop;
    editor->toolBarBottomConstraint = toolBottom;

    // The colour preview bubble: a dot in the middle of the screen that shows a chosen colour
    // for a moment.
    auto bubble = b.make<OstrelColorPreviewView>();
    bubble->setAlpha(0);
    // The bubble lies over the middle of the canvas, so while it shows it must let touches through
    // to the drawing.
    bubble->setUserInteractionEnabled(false);
    bubble->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added to the root rather than the container, so it stays upright and centred when the
    // container is turned, and is not clipped by it.
    root->addSubview(bubble);
    LayoutConstraint::activateConstraints({
        bubble->widthAnchor().constraintEqualToConstant(96),
        bubble->heightAnchor().constraintEqualToConstant(96),
        bubble->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        bubble->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
    });
    editor->colorPreviewView = bubble;

    embed(b, *editor, kOptionbarSegue, optionBarView);
    auto toolBar = embed(b, *editor, kToolbarSegue, toolBarView);
    // Finds the bottom constraint that pin made, recognised by the bar's view as first item and
    // Bottom as first attribute, and swaps it for one the editor can adjust. A change to the item
    // order in pin would leave toolBarIpadBottomConstraint unset.
    if (pad && toolBar) {
        // On tablets the bar's content can be lifted inside its slot (a home indicator
        // without a top inset).
        for (const auto& c : toolBarView->constraints())
            if (c->firstItem().get() == static_cast<ui::LayoutItem*>(toolBar->view().get()) &&
                c->firstAttribute() == LayoutAttribute::Bottom) {
                // Switched off before its replacement goes on, since two equalities on the same
                // edge would conflict as soon as the lift is not 0.
                c->setActive(false);
                // The slot comes first, so a positive constant lifts: 20 ends the content 20
                // points above the slot's bottom, while its top stays pinned.
                auto lift = toolBarView->bottomAnchor().constraintEqualToAnchor_constant(toolBar->view()->bottomAnchor(), 0);
                lift->setActive(true);
                editor->toolBarIpadBottomConstraint = lift;
            }
    }
    b.topLevel(root);
}

// The launch cover: the app's logo and name on the editor's background.
void buildLaunchScreen(ui::LayoutBuilder& b) {
    auto root = b.make<ui::View>();
    root->setFrame(ui::Screen::mainScreen().bounds());
    root->setBackgroundColor(kEditorBackground);
    auto logo = b.make<ui::ImageView>();
    logo->setTag(kLaunchLogoTag);
    logo->setImage(gfx::Image::named("Ostrel.logo.crop_60"));
    logo->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(logo);
    auto name = b.make<ui::Label>();
    name->setFont(gfx::Font::systemFont(44, gfx::FontWeight::Light));
    name->setTextColor(kLaunchText);
    name->setTextAlignment(gfx::TextAlignment::Center);
    b.text(name, "Ostrel");
    name->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(name);
    // The name alone is centred and the logo hangs above it. On a screen 800 points high, a name
    // 52 points high spans 374 to 426 and the logo 266 to 362, leaving the gap of 12.
    LayoutConstraint::activateConstraints({
        name->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        name->centerYAnchor().constraintEqualToAnchor(root->centerYAnchor()),
        logo->widthAnchor().constraintEqualToConstant(96),
        logo->heightAnchor().constraintEqualToConstant(96),
        logo->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor()),
        name->topAnchor().constraintEqualToAnchor_constant(logo->bottomAnchor(), 12),
    });
    b.topLevel(root);
}

// Adds no behaviour to the base controller; what it shows comes from the layout named when it is
// made.
class LaunchScreenController : public ui::ViewController {
    OSTREL_CLASS(LaunchScreenController, ui::ViewController)
};

}  // namespace

void registerEditorLayouts() {
    ui::LayoutRegistry::registerClass<OstrelViewController>();
    ui::LayoutRegistry::registerLayout("OstrelViewController~Main", [](ui::LayoutBuilder& b) { buildEditorView(b, true); });
    ui::LayoutRegistry::registerLayout("OstrelViewController~Main-iPhone",
                                       [](ui::LayoutBuilder& b) { buildEditorView(b, false); });
    for (const char* storyboard : {"Main", "Main-iPhone"}) {
        // Must equal the layout names registered above: "Main" gives "OstrelViewController~Main"
        // and "Main-iPhone" gives "OstrelViewController~Main-iPhone".
        std::string layout = std::string("OstrelViewController~") + storyboard;
        // The name is captured by value, because the local string ends with each turn of the loop
        // while the factory is kept for later.
        ui::LayoutRegistry::registerController(storyboard, "OstrelViewController", [layout](ui::LayoutBuilder& b) {
            auto editor = b.make<OstrelViewController>();
            editor->setNibName(layout);
            return std::static_pointer_cast<ui::ViewController>(editor);
        });
        // Other screens of these storyboards (the tool menu) may register first.
        ui::LayoutRegistry::setInitialController(storyboard, "OstrelViewController");
    }
    registerToolSettingsLayouts();
    registerBrushEditorLayouts();
    ui::LayoutRegistry::registerLayout("DefaultViewController~view", buildLaunchScreen);
    // The storyboard comes first and the controller's name second, as in the loop above, so
    // "LaunchScreen" is the controller within "DefaultViewController".
    ui::LayoutRegistry::registerController("DefaultViewController", "LaunchScreen", [](ui::LayoutBuilder& b) {
        auto launch = b.make<LaunchScreenController>();
        launch->setNibName("DefaultViewController~view");
        return std::static_pointer_cast<ui::ViewController>(launch);
    });
}

}  // namespace editorlayouts
