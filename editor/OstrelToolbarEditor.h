#pragma once
// What the toolbar and the tool menu ask of the editor screen: the settings store and the
// engine, the tools' editing hooks, the option bar's modes, the panels and menus they open and
// the canvas. The editor screen implements it (the bridge in OstrelToolbarViewController.cpp);
// tests give a fake.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class OstrelEngine;
class OstrelUserDefaults;
class OstrelViewController;

class OstrelToolbarEditor {
public:
    virtual ~OstrelToolbarEditor() = default;

    virtual OstrelEngine& engine() = 0;
    virtual std::shared_ptr<OstrelUserDefaults> store() = 0;

    // The tools' editing hooks of the editor screen.
    virtual void textToolUpdated() = 0;
    virtual void textToolSelected() = 0;
    virtual void textToolDeselected() = 0;
    virtual void shapeToolUpdated() = 0;
    virtual void shapeToolSelected() = 0;
    virtual void shapeToolDeselected() = 0;
    virtual void resizeToolSelected() = 0;
    virtual void resizeToolDeselected() = 0;
    virtual void fillToolSelected() = 0;
    virtual void fillToolDeselected() = 0;

    // The option bar's modes.
    virtual bool isInLayerTransformMode() const = 0;
    virtual bool isInEditionMode() const = 0;

    // The colour bar, the tool menu, the tool settings, the font picker, the colour editor.
    virtual void show_colorSelectorAnimated(bool show, bool animated) = 0;
    virtual void show_toolSelectorAnimated(bool show, bool animated) = 0;
    virtual bool isPresentingToolSettings() const = 0;
    virtual void presentToolSettings() = 0;
    virtual void dismissToolSettingsAnimated(bool animated) = 0;
    virtual void showFontSelector() = 0;
    virtual void presentColorEditorWithColor(const std::optional<gfx::Color>& color) = 0;

    // The canvas draws again at the next frame.
    virtual void setCanvasNeedsDisplay() = 0;
    // The editor screen's root view, and the view popups open over (the root view on tablets,
    // the turned container elsewhere).
    virtual ui::ViewRef editorView() = 0;
    virtual ui::ViewRef hostView() = 0;
    // The canvas's direction lock (the tool menu's ruler).
    virtual bool isDirectionLocked() const = 0;
    virtual void setDirectionLocked(bool locked) = 0;
};

// The editor screen as the toolbar and the tool menu meet it.
std::shared_ptr<OstrelToolbarEditor> makeToolbarEditor(std::weak_ptr<OstrelViewController> editor);
