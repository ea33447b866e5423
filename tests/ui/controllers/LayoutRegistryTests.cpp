// The layout registry: outlets, actions, attributes, localised texts and the "made from a
// layout" construction path.
#include "platform/core/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

using namespace uitest;
using gfx::Rect;

namespace {

// A view that records which construction path it went through.
class Panel : public ui::View {
    OSTREL_CLASS(Panel, ui::View)
public:
    // Filled only by the two layout callbacks, so an empty path means the panel was made in code.
    std::vector<std::string> path;
    std::string layoutSeen;
    bool outletSetBeforeAwake = false;
    std::weak_ptr<ui::Button> okButton;  // a weak outlet
    ui::LayoutConstraintRef middle;
    // Makes the setters callable by name. The builder's outlet "okButton" arrives through
    // "setOkButton:" and its attribute "cornerRadius" through "setCornerRadius:", so renaming an
    // entry breaks the layout at run time, not at compile time.
    static void registerMethods(core::Methods<Panel>& m) {
        using F = std::function<core::Value(Panel&, const core::Value&)>;
        m.add("setOkButton:", F([](Panel& p, const core::Value& v) {
                  p.okButton = v.objectAs<ui::Button>();
                  return core::Value();
              }));
        m.add("setCornerRadius:", F([](Panel& p, const core::Value& v) {
                  p.layer()->setCornerRadius(v.realValue());
                  return core::Value();
              }));
    }
    void initWithCoder(ui::Coder& c) override {
        path.push_back("initWithCoder");
        layoutSeen = c.layoutName();
    }
    void awakeFromNib() override {
        path.push_back("awakeFromNib");
        // Records the state at this very moment. Checking the outlet after the build would not
        // show whether it was connected before awakeFromNib.
        outletSetBeforeAwake = okButton.lock() != nullptr;
    }
};

// The owner, with an action and outlets.
class Owner : public core::Object {
    OSTREL_CLASS(Owner, core::Object)
public:
    int taps = 0;
    std::shared_ptr<Panel> panel;
    // Kept so that the test can change the constraint's constant after the layout has been built.
    ui::LayoutConstraintRef separation;
    static void registerMethods(core::Methods<Owner>& m) {
        m.add("buttonTapped:", std::function<core::Value(Owner&, const core::Value&)>([](Owner& o, const core::Value& v) {
                  // The sender arrives as the argument, and a tap counts only if it really is a
                  // button.
                  if (v.objectAs<ui::Button>()) ++o.taps;
                  return core::Value();
              }));
    }
};

class LayoutRegistryTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Needed before the layout is built, because makeNamed looks the class up by the string
        // "Panel".
        ui::LayoutRegistry::registerClass<Panel>();
        // Only stored here; the body runs anew each time the layout is instantiated.
        ui::LayoutRegistry::registerLayout("OstrelDialogView", [](ui::LayoutBuilder& b) {
            auto panel = b.makeNamed<Panel>("Panel");
            // ASSERT_NE returns from the enclosing function on failure, here just this lambda, so
            // the rest of the build is skipped but the test goes on. It also requires the lambda
            // to return void.
            ASSERT_NE(panel, nullptr);
            panel->setFrame(Rect(0, 0, 300, 200));
            auto title = b.make<ui::Label>();
            b.text(title, "Dialog title");
            auto ok = b.make<ui::Button>();
            b.title(ok, "OK");
            ok->setTag(7);
            for (auto& v : std::vector<ui::ViewRef>{title, ok}) {
                // Without this the views' frames would be turned into constraints that compete
                // with the ones below. The panel keeps the default, so its 300 by 200 frame still
                // holds.
                v->setTranslatesAutoresizingMaskIntoConstraints(false);
                // The views join the panel before activation, because constraints between them
                // need a common ancestor.
                panel->addSubview(v);
            }
            // Has its own name because it is used twice: activated with the others and handed to
            // the owner.
            auto sep = ok->topAnchor().constraintEqualToAnchor_constant(title->bottomAnchor(), 20);
            ui::LayoutConstraint::activateConstraints({
                title->topAnchor().constraintEqualToAnchor_constant(panel->topAnchor(), 10),
                title->leadingAnchor().constraintEqualToAnchor(panel->leadingAnchor()),
                title->trailingAnchor().constraintEqualToAnchor(panel->trailingAnchor()),
                sep,
                ok->centerXAnchor().constraintEqualToAnchor(panel->centerXAnchor()),
            });
            b.outlet(panel, "okButton", ok);
            // The cast gives null for no owner or for one of another class. The layout can then
            // still be built, just without these two outlets.
            auto owner = std::dynamic_pointer_cast<Owner>(b.owner());
            if (owner) {
                owner->panel = panel;
                owner->separation = sep;  // an outlet to a constraint
            }
            b.action(ok, b.owner(), "buttonTapped:", ui::ControlEventTouchUpInside);
            b.attribute(panel, "cornerRadius", 12);
            // Top-level objects are what instantiateLayout_withOwner returns, here the panel
            // alone.
            b.topLevel(panel);
        });
    }
    void TearDown() override {
        // The registry is shared by all tests, so layouts and controllers registered by one must
        // not be found by the next.
        ui::LayoutRegistry::resetForTesting();
        UITest::TearDown();
    }
};

}  // namespace

TEST_F(LayoutRegistryTest, BuildsTheTreeWithOutletsActionsAndTheLayoutPath) {
    auto owner = core::make<Owner>();
    auto top = ui::LayoutRegistry::instantiateLayout_withOwner("OstrelDialogView", owner);
    ASSERT_EQ(top.size(), 1u);
    auto panel = std::dynamic_pointer_cast<Panel>(top[0]);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(owner->panel, panel);
    // Each callback runs once, in this order. The outlets are connected between the two.
    EXPECT_EQ(panel->path, (std::vector<std::string>{"initWithCoder", "awakeFromNib"}));
    EXPECT_EQ(panel->layoutSeen, "OstrelDialogView");
    EXPECT_TRUE(panel->outletSetBeforeAwake) << "awakeFromNib runs once everything is connected";
    EXPECT_EQ(panel->layer()->cornerRadius(), 12);
    auto ok = panel->okButton.lock();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(panel->viewWithTag(7), ok);
    EXPECT_EQ(ok->titleForState(ui::ControlStateNormal), "OK");

    // A panel made in code goes the programmatic way.
    auto coded = core::make<Panel>();
    EXPECT_TRUE(coded->path.empty());

    // The action is wired by name; the constraint outlet edits the layout.
    window->addSubview(panel);
    window->layoutIfNeeded();
    // Read after a layout pass, so it is a real position: the button's top with 20 points between
    // it and the title.
    double before = ok->frame().origin.y;
    owner->separation->setConstant(0);
    window->layoutIfNeeded();
    // Lowering the constant from 20 to 0 moves the button up by exactly those 20 points.
    EXPECT_EQ(ok->frame().origin.y, before - 20);
    Rect r = ok->convertRect_toView(ok->bounds(), nullptr);
    backend->touchDown(1, r.center());
    backend->touchUp(1, r.center());
    EXPECT_EQ(owner->taps, 1);

    // The weak outlet reads null once the button is gone.
    ok->removeFromSuperview();
    ok.reset();
    EXPECT_EQ(panel->okButton.lock(), nullptr);
}

// A mistake gives an empty or false result and a log line naming the culprit, and the rest of the
// layout is still built.
TEST_F(LayoutRegistryTest, MistakesAreLoggedNotFatal) {
    core::LogCapture log;
    EXPECT_TRUE(ui::LayoutRegistry::instantiateLayout_withOwner("Missing", nullptr).empty());
    EXPECT_TRUE(log.contains("no layout named \"Missing\""));
    ui::LayoutRegistry::registerLayout("Broken", [](ui::LayoutBuilder& b) {
        EXPECT_EQ(b.makeNamed("NoSuchClass"), nullptr);
        auto v = b.make<ui::View>();
        EXPECT_FALSE(b.outlet(v, "nothing", core::Value(1)));
        auto button = b.make<ui::Button>();
        // The view has no such method. This is reported without any tap on the button.
        b.action(button, v, "missingAction:", ui::ControlEventTouchUpInside);
        b.topLevel(v);
    });
    // Despite three mistakes inside, the one top-level view is still returned.
    EXPECT_EQ(ui::LayoutRegistry::instantiateLayout_withOwner("Broken", nullptr).size(), 1u);
    EXPECT_TRUE(log.contains("unknown class NoSuchClass"));
    EXPECT_TRUE(log.contains("has no outlet nothing"));
    EXPECT_TRUE(log.contains("does not respond to missingAction:"));
}

namespace {
// One path for both the layout callbacks and the view's loading, so that their order can be
// compared.
class MenuController : public ui::ViewController {
    OSTREL_CLASS(MenuController, ui::ViewController)
public:
    std::vector<std::string> path;
    void initWithCoder(ui::Coder&) override { path.push_back("initWithCoder"); }
    void awakeFromNib() override { path.push_back("awakeFromNib"); }
    void viewDidLoad() override { path.push_back("viewDidLoad"); }
};
}  // namespace

TEST_F(LayoutRegistryTest, StoryboardsMakeControllersByIdentifierAndControllersLoadTheirLayout) {
    ui::LayoutRegistry::registerController("Main", "DefaultViewController", [](ui::LayoutBuilder& b) {
        return b.make<ui::ViewController>();
    });
    ui::LayoutRegistry::registerController("Main", "OstrelToolMenuViewController", [](ui::LayoutBuilder& b) {
        auto vc = b.make<MenuController>();
        // Only the name is stored here. The layout is built when the view is first asked for.
        vc->setNibName("OstrelDialogView");
        return vc;
    });
    auto first = ui::LayoutRegistry::instantiateInitialViewController("Main");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->className(), "ViewController");
    auto menu = std::dynamic_pointer_cast<MenuController>(
        ui::LayoutRegistry::instantiateViewControllerWithIdentifier("Main", "OstrelToolMenuViewController"));
    ASSERT_NE(menu, nullptr);
    // The factory above never sets this name, so it is filled in by the registry.
    EXPECT_EQ(menu->storyboardName(), "Main");
    // The controller is awake but its view is not loaded: viewDidLoad is still missing.
    EXPECT_EQ(menu->path, (std::vector<std::string>{"initWithCoder", "awakeFromNib"}));
    // This first view() call builds the dialog layout. No Owner exists in this test, so the
    // layout's owner outlets are skipped and the panel is made all the same.
    EXPECT_NE(std::dynamic_pointer_cast<Panel>(menu->view()), nullptr) << "the view comes from its layout";
    EXPECT_EQ(menu->path.back(), "viewDidLoad");
    core::LogCapture log;
    EXPECT_EQ(ui::LayoutRegistry::instantiateViewControllerWithIdentifier("Main", "Nope"), nullptr);
    EXPECT_TRUE(log.contains("has no controller \"Nope\""));
}

TEST_F(UITest, TextFieldEditingWithTextInput) {
    auto f = core::make<ui::TextField>();
    f->setFrame(Rect(10, 10, 200, 30));
    f->setPlaceholder("Name");
    window->addSubview(f);
    std::vector<std::string> events;
    for (auto [ev, name] : std::vector<std::pair<unsigned, const char*>>{{ui::ControlEventEditingDidBegin, "begin"},
                                                                        {ui::ControlEventEditingChanged, "changed"},
                                                                        {ui::ControlEventEditingDidEnd, "end"},
                                                                        {ui::ControlEventEditingDidEndOnExit, "exit"}}) {
        // The lambda keeps its own copy of the string, because a structured binding cannot
        // portably be captured before C++20.
        std::string n = name;
        f->addAction_forControlEvents(ui::MenuAction::actionWithHandler([&events, n](ui::MenuAction&) { events.push_back(n); }), ev);
    }
    // No field is being edited, so the text goes nowhere and sends no "changed".
    ui::TextInput::deliverText("ignored");
    EXPECT_EQ(f->text(), "");
    // The point is inside the field, which spans x 10 to 210 and y 10 to 40. The tap starts the
    // editing.
    backend->touchDown(1, {50, 25});
    backend->touchUp(1, {50, 25});
    ASSERT_TRUE(f->isEditing());
    EXPECT_TRUE(ui::TextInput::isActive());
    ui::TextInput::deliverText("héllo");
    ui::TextInput::deliverBackspace();  // removes the whole "o"
    ui::TextInput::deliverBackspace();
    ui::TextInput::deliverBackspace();  // and the two-byte "é" after "l", "l"
    EXPECT_EQ(f->text(), "hé");
    ui::TextInput::deliverBackspace();
    EXPECT_EQ(f->text(), "h");
    // A composition shows without being text until it is committed.
    ui::TextInput::deliverComposition("に");
    EXPECT_EQ(f->text(), "h");
    EXPECT_EQ(f->markedText(), "に");
    // Committing replaces the marked text instead of adding to it, so "に" disappears and only "日"
    // joins the "h".
    ui::TextInput::deliverText("日");
    EXPECT_EQ(f->text(), "h日");
    EXPECT_EQ(f->markedText(), "");
    // Selection replaced by typing.
    f->setSelectedRange({0, 1});
    ui::TextInput::deliverText("x");
    EXPECT_EQ(f->text(), "x日");
    // Return is "done".
    ui::TextInput::deliverReturn();
    EXPECT_FALSE(f->isEditing());
    EXPECT_FALSE(ui::TextInput::isActive());
    EXPECT_EQ(events.front(), "begin");
    // One for "héllo", four for the backspaces, one for "日" and one for "x". The ignored text, the
    // composition and the change of selection add none.
    EXPECT_EQ(std::count(events.begin(), events.end(), "changed"), 7);
    // Return sends "exit" first and "end" after it, as the last two events.
    EXPECT_EQ((std::vector<std::string>(events.end() - 2, events.end())), (std::vector<std::string>{"exit", "end"}));
}
