#pragma once
// What the option bar asks of the editor screen: the tools' editing hooks, the toolbar's
// previous tool, the views it shows its feedback over, the canvas's frames and the screens it
// opens. The editor screen implements it (OstrelViewController); tests give a fake.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

class OstrelEngine;
class OstrelUserDefaults;

class OstrelOptionbarEditor {
public:
    virtual ~OstrelOptionbarEditor() = default;

    // The engine and the settings store the editor works with.
    virtual OstrelEngine& engine() = 0;
    virtual std::shared_ptr<OstrelUserDefaults> store() = 0;

    // The shape, text and resize tools' editing (the editor's tool hooks).
    virtual bool shapeIsEditing() const = 0;
    virtual void shapeToolCancelled() = 0;
    virtual void shapeToolDeselected() = 0;
    virtual void textToolCancelled() = 0;
    virtual void textToolDeselected() = 0;
    virtual void resizeToolCancelled() = 0;
    virtual void resizeToolDeselected() = 0;
    virtual void resizeToolSelected() = 0;
    virtual void resizeToolSetIndex(int64_t layer) = 0;
    // Null: the resize tool transforms the layer itself.
    virtual void resizeToolSetDefaultImage(const gfx::ImageRef& image) = 0;

    // The toolbar's last tool that was not 12, 13 or 14.
    virtual uint64_t previousTool0() const = 0;

    // The editor view controller's view (the refusal image is centred on it) and the view the
    // help and info screens open over (the editor's view on tablets, its container elsewhere).
    virtual ui::ViewRef editorView() = 0;
    virtual ui::ViewRef hostView() = 0;

    // The canvas: draw at the next frame (queued engine events run then), and draw now.
    virtual void setCanvasNeedsDisplay() = 0;
    virtual void displayCanvasNow() = 0;

    // Commands of the editor screen.
    virtual void loadNewDrawing() = 0;
    virtual void show_toolSelectorAnimated(bool show, bool animated) = 0;
    virtual void show_colorSelectorAnimated(bool show, bool animated) = 0;

    // The screens the bar opens.
    virtual void showLayersOnView(const ui::ViewRef& view) = 0;
    virtual void showSavedDrawings() = 0;
    virtual void showAlbumPhotoPicker(const std::string& albumName) = 0;
    virtual void showOnboardingOnView(const ui::ViewRef& view) = 0;
    virtual void showInfoOnView(const ui::ViewRef& view) = 0;

    // ---- Sharing, exports and imports (the defaults: no canvas, nothing to present on) --------
    // The canvas's document size in pixels.
    virtual gfx::Size documentSize() { return {}; }
    // The cutter's lifted selection as an image, or null.
    virtual gfx::ImageRef currentCutterSelection() { return nullptr; }
    // The controller that presents the bar's alerts, pickers and sheets (the editor screen).
    virtual std::shared_ptr<ui::ViewController> presentingController() { return nullptr; }
    // The canvas back at its default frame, animated (before a picker covers it).
    virtual void resetCanvasFrame() {}
    // The resize tool places a pasted picture at its own size (false) or fitted (true).
    virtual void resizeToolSetScaleToFit(bool) {}
    // The text tool starts with this text.
    virtual void textToolSetDefaultText(const std::string&) {}
    // The canvas stops taking the stylus as connected.
    virtual void disconnectPencil() {}
};
