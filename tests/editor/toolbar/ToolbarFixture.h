/*
 * Two fixtures share the editor set-up: one puts a single toolbar over recording fakes, the other
 * runs the editor with its real bars. In the first, the toolbar's requests go to the fake editor
 * and its popups, which append them as strings to a log that tests count or compare, while the
 * settings store and engine underneath are the real ones. In the second, tests tap real views and
 * judge the outcome by reading a layer's pixels back from the engine. Help, the popups factory and
 * the help switch are process-wide, so each fixture puts back in TearDown what it changed in
 * SetUp.
 */
#pragma once
// The toolbar as the tests meet it: alone over a fake editor that writes down what it is asked
// (the editor screen with fake bars underneath, so the engine and the settings store are the
// app's), or in the editor screen itself with the real option bar, over the real engine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/OstrelOptionbarViewController.h"
#include "editor/OstrelToolMenuViewController.h"
#include "editor/OstrelToolbarViewController.h"
#include "editor/model/OstrelEditorHelp.h"
#include "engine/renderer.h"
#include "tests/editor/EditorFixture.h"

namespace toolbartest {

using namespace editortest;

// The same picture: the same size and pixels.
inline bool sameImage(const gfx::ImageRef& a, const gfx::ImageRef& b) {
    // Two null images count as different, so a picture that could not be found never passes for a
    // match.
    return a && b && a->pixelWidth() == b->pixelWidth() && a->pixelHeight() == b->pixelHeight() &&
           a->pixels().bytes == b->pixels().bytes;
}
inline bool showsImage(const std::shared_ptr<ui::Button>& button, unsigned state, const std::string& name) {
    return sameImage(button->imageForState(state), gfx::Image::named(name));
}

// The editor as the toolbar meets it, writing down what it is asked.
class FakeToolbarEditor : public OstrelToolbarEditor {
public:
    // Requests in the order they arrived; a test may clear the log midway to count from a fresh
    // start.
    std::vector<std::string> calls;
    std::shared_ptr<OstrelUserDefaults> storeRef;
    // Not owned, and dereferenced without a check by engine(), so it must be set before the
    // toolbar gets this editor.
    OstrelEngine* engineRef = nullptr;
    // Answers a test sets by hand to put the editor in a given mode; of these the fake itself
    // changes only locked.
    bool layerTransform = false, edition = false, toolSettings = false, locked = false;
    ui::ViewRef root = ui::View::withFrame({{0, 0}, {768, 1024}});

    OstrelEngine& engine() override { return *engineRef; }
    std::shared_ptr<OstrelUserDefaults> store() override { return storeRef; }
    void textToolUpdated() override { calls.push_back("textToolUpdated"); }
    void textToolSelected() override { calls.push_back("textToolSelected"); }
    void textToolDeselected() override { calls.push_back("textToolDeselected"); }
    void shapeToolUpdated() override { calls.push_back("shapeToolUpdated"); }
    void shapeToolSelected() override { calls.push_back("shapeToolSelected"); }
    void shapeToolDeselected() override { calls.push_back("shapeToolDeselected"); }
    void resizeToolSelected() override { calls.push_back("resizeToolSelected"); }
    void resizeToolDeselected() override { calls.push_back("resizeToolDeselected"); }
    void fillToolSelected() override { calls.push_back("fillToolSelected"); }
    void fillToolDeselected() override { calls.push_back("fillToolDeselected"); }
    bool isInLayerTransformMode() const override { return layerTransform; }
    bool isInEditionMode() const override { return edition; }
    void show_colorSelectorAnimated(bool show, bool) override { calls.push_back(show ? "colorBar on" : "colorBar off"); }
    // The request is logged and nothing more happens: a menu that asks to be hidden stays up until
    // the test calls its close().
    void show_toolSelectorAnimated(bool show, bool) override { calls.push_back(show ? "toolMenu on" : "toolMenu off"); }
    bool isPresentingToolSettings() const override { return toolSettings; }
    void presentToolSettings() override { calls.push_back("presentToolSettings"); }
    void dismissToolSettingsAnimated(bool) override { calls.push_back("dismissToolSettings"); }
    void showFontSelector() override { calls.push_back("showFontSelector"); }
    void presentColorEditorWithColor(const std::optional<gfx::Color>&) override { calls.push_back("colorEditor"); }
    void setCanvasNeedsDisplay() override { calls.push_back("setNeedsDisplay"); }
    ui::ViewRef editorView() override { return root; }
    ui::ViewRef hostView() override { return root; }
    bool isDirectionLocked() const override { return locked; }
    // The new state is kept as well as logged, so a menu opened later reads it back through
    // isDirectionLocked().
    void setDirectionLocked(bool l) override {
        locked = l;
        calls.push_back(l ? "lock" : "unlock");
    }
    // Whole strings are compared, so "toolMenu" alone would count nothing.
    size_t count(const std::string& call) const {
        size_t n = 0;
        for (const auto& c : calls) n += c == call;
        return n;
    }
};

// The popups' module as the toolbar meets it.
class FakePopups : public OstrelToolbarPopups {
public:
    std::vector<std::string> calls;
    // Filled in by the factory in ToolbarAlone::SetUp; editSize reads the tip buttons through it
    // and needs it non-null.
    OstrelToolbarViewController* bar = nullptr;
    void addEditorIfNeeded() override { calls.push_back("addEditorIfNeeded"); }
    void editSize(const std::shared_ptr<OstrelAnimatingButton>& b) override {
        // Buttons are told apart by identity, not by tag: the second tip button logs "editSize 1",
        // and a button that is none of the three logs "editSize -1".
        const int k = b == bar->tipSize0Button() ? 0 : b == bar->tipSize1Button() ? 1 : b == bar->tipSize2Button() ? 2 : -1;
        calls.push_back("editSize " + std::to_string(k));
    }
    void showPatternSelector() override { calls.push_back("patternSelector"); }
    void showPatternEditor() override { calls.push_back("patternEditor"); }
    void toolSettingsDidBeginUpdating() override { calls.push_back("settingsBegin"); }
    void toolSettingsDidEndUpdating() override { calls.push_back("settingsEnd"); }
};

// The help tips asked for, as "key from view".
class RecordingHelp : public OstrelEditorHelp {
public:
    std::vector<std::string> tips;
    void showHelpForKey_message_fromView_maxCount(const std::string& key, const std::string&, const ui::ViewRef& v,
                                                  int maxCount) override {
        // The message text is dropped. A key "k" with no view and a maximum of 3 is logged as "k
        // centred 3"; with a view it is "k 3".
        tips.push_back(key + (v ? "" : " centred") + " " + std::to_string(maxCount));
    }
    void dismissCurrentHelp() override { tips.push_back("dismiss"); }
};

// The toolbar alone, over the fake editor, in the editor screen's window.
class ToolbarAlone : public EditorTest {
protected:
    void SetUp() override {
        makeEditor();
        // Without GL the set-up stops here and fake, popups and bar stay null, so tests and
        // derived fixtures repeat this check before using them.
        if (!app || !app->glAvailable()) return;
        help = std::make_shared<RecordingHelp>();
        // Installed before the toolbar exists, so tips asked for while its view loads are recorded
        // too.
        OstrelEditorHelp::install(help);
        fake = std::make_shared<FakeToolbarEditor>();
        fake->storeRef = store;
        fake->engineRef = engine.get();
        popups = std::make_shared<FakePopups>();
        // The factory hands out the fixture's own popups object, so a test reads the same log the
        // toolbar writes to. It captures this, which is why TearDown must clear it.
        OstrelToolbarViewController::setPopupsFactory([this](OstrelToolbarViewController& b) {
            popups->bar = &b;
            return std::static_pointer_cast<OstrelToolbarPopups>(popups);
        });
        bar = core::make<OstrelToolbarViewController>();
        // The editor is set before the view loads, so loading already finds the store and engine
        // in place.
        bar->setEditor(fake);
        bar->loadViewIfNeeded();
        const gfx::Size w = window->bounds().size;
        // The bar sits on the bottom edge, as wide as the window's shorter side: in a 1024 by 768
        // window it is 768 wide and starts at y 704.
        bar->view()->setFrame({{0, w.height - 64}, {std::min(w.width, w.height), 64}});
        window->addSubview(bar->view());
        bar->view()->layoutIfNeeded();
    }
    void TearDown() override {
        OstrelToolbarViewController::setPopupsFactory(nullptr);
        OstrelEditorHelp::install(nullptr);
        // This also runs after a set-up that stopped early, when bar is null.
        if (bar && bar->isViewLoaded()) bar->view()->removeFromSuperview();
        bar.reset();
        EditorTest::TearDown();
    }
    // The store's drawing slot on tool t, its preset loaded (the store then announces it).
    void choose(uint64_t t) {
        store->setTool0(t);
        drawCanvas();
    }
    // The same two steps as choose, for the store's other slot.
    void chooseEraser() {
        store->setTool1(0);
        drawCanvas();
    }
    gfx::Point centreOf(const ui::ViewRef& v) const {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    }
    std::vector<std::string> hooks() const {
        std::vector<std::string> out;
        // Both searches are needed, because "Deselected" has a small s and does not contain
        // "Selected". "textToolUpdated" and "colorBar on" are left out.
        for (const auto& c : fake->calls)
            if (c.find("Selected") != std::string::npos || c.find("Deselected") != std::string::npos) out.push_back(c);
        return out;
    }

    std::shared_ptr<FakeToolbarEditor> fake;
    std::shared_ptr<FakePopups> popups;
    std::shared_ptr<RecordingHelp> help;
    std::shared_ptr<OstrelToolbarViewController> bar;
};

// The editor screen with the real option bar and toolbar.
class ToolbarInEditor : public EditorTest {
protected:
    void SetUp() override {
        // Must come before makeEditor, as must the two layout registrations, since the editor is
        // built there.
        fakeBars = false;
        editorlayouts::registerOptionbar();
        editorlayouts::registerToolbar();
        makeEditor();
        // The tools' help tips would take the next tap.
        OstrelEditorHelp::current().setHelpDisabled(true);
    }
    void TearDown() override {
        OstrelEditorHelp::current().setHelpDisabled(false);
        EditorTest::TearDown();
    }
    std::shared_ptr<OstrelToolbarViewController> bar() const {
        // Null when the editor holds another kind of controller, so callers check the result
        // first.
        return std::dynamic_pointer_cast<OstrelToolbarViewController>(editor->toolBarViewController());
    }
    std::shared_ptr<OstrelOptionbarViewController> optionBar() const {
        return std::dynamic_pointer_cast<OstrelOptionbarViewController>(editor->optionBarViewController());
    }
    gfx::Point centreOf(const ui::ViewRef& v) const {
        return v->convertPoint_toView({v->bounds().size.width / 2, v->bounds().size.height / 2}, nullptr);
    }
    void tapView(const ui::ViewRef& v) { app->tap(centreOf(v)); }

    // A layer's pixels (document size, top row first) as the engine gives them out.
    std::vector<uint8_t> layerPixels(int index) {
        auto listener = core::make<core::Object>();
        std::vector<uint8_t> out;
        // The pixels come as the second argument of the engine's message and are copied into out.
        listener->setInstanceMethod("onLayerRawDataReady:", [&out](const core::Value& a) {
            out = a[1].dataValue();
            return core::Value();
        });
        auto c = editor->canvas();
        const gfx::Size d = c->documentSize();
        rendererGetLayerCurrentRawData(index, listener, int(d.width), int(d.height), 0);
        // The answer arrives while the canvas draws, so drawing goes on until there is data, for
        // 30 draws at most; an empty result means none came.
        for (int i = 0; i < 30 && out.empty(); ++i) drawCanvas();
        return out;
    }
    static size_t paintedCount(const std::vector<uint8_t>& px) {
        size_t n = 0;
        // Starts at the fourth byte and steps by four, so only alpha counts: eight bytes with
        // alphas 0 and 128 give 1.
        for (size_t i = 3; i < px.size(); i += 4) n += px[i] != 0;
        return n;
    }
    int currentLayer() { return editor->engine().getCurrentLayerIndex(); }
};

}  // namespace toolbartest
