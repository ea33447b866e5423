#pragma once
// The editor screen as a bar meets it: the part of the option bar's and the toolbar's bridges
// that is the same for both (the engine and the settings store the editor works with, the
// views popups and feedback open over, the canvas's redraw, the editor's tool menu and colour
// bar). `Interface` is the bar's own view of the editor (OstrelOptionbarEditor,
// OstrelToolbarEditor); each bar's bridge derives from this and adds the rest.
//
// The editor is held weakly: a bar outlives its editor screen in a few tests and during the
// window's teardown, and every call then does nothing (the engine falls back to the process's
// renderer, the store to none).

#include <memory>

#include "canvas/OstrelView.h"
#include "editor/OstrelViewController.h"
#include "engine/OstrelEngine.h"
#include "platform/ui/Device.h"

template <class Interface>
class OstrelEditorBridge : public Interface {
public:
    explicit OstrelEditorBridge(std::weak_ptr<OstrelViewController> editor) : editor_(std::move(editor)) {}

    OstrelEngine& engine() override {
        auto e = editor_.lock();
        if (e && e->services().engine) return e->engine();
        return *OstrelEngine::renderer();
    }
    std::shared_ptr<OstrelUserDefaults> store() override {
        auto e = editor_.lock();
        return e ? e->services().store : nullptr;
    }
    ui::ViewRef editorView() override {
        auto e = editor_.lock();
        return e ? e->view() : nullptr;
    }
    // The editor's root view on tablets, its turned container elsewhere.
    ui::ViewRef hostView() override {
        auto e = editor_.lock();
        if (!e) return nullptr;
        return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad ? e->view()
                                                                                              : e->containerView();
    }
    void setCanvasNeedsDisplay() override {
        if (auto c = canvas()) c->setNeedsDisplay();
    }
    void show_toolSelectorAnimated(bool show, bool animated) override {
        if (auto e = editor_.lock()) e->show_toolSelectorAnimated(show, animated);
    }
    void show_colorSelectorAnimated(bool show, bool animated) override {
        if (auto e = editor_.lock()) e->show_colorSelectorAnimated(show, animated);
    }

protected:
    std::shared_ptr<OstrelViewController> editor() const { return editor_.lock(); }
    std::shared_ptr<OstrelView> canvas() const {
        auto e = editor_.lock();
        return e ? e->canvas() : nullptr;
    }
    // One of the editor's commands without arguments, when the editor is still there.
    void call(void (OstrelViewController::*method)()) {
        if (auto e = editor_.lock()) ((*e).*method)();
    }

private:
    std::weak_ptr<OstrelViewController> editor_;
};
