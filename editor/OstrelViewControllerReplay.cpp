// Replays of recorded drawings (the tutorial's movies) and the tutorial's modes.
#include <cmath>

#include "canvas/OstrelView.h"
#include "editor/EditorReplay.h"
#include "editor/OstrelViewController.h"
#include "editor/model/OstrelTutorialHost.h"
#include "platform/core/Bundle.h"
#include "platform/core/Files.h"
#include "platform/core/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"

namespace editorreplay {

// The side of the square replay target, growing as the document's shorter side shrinks. A 768 by
// 1024 document gives 1000 / 768 * 1000 = 1302.08, cut to 1302, and a shorter side of 1000 gives
// 1000. An empty size gives 0 instead of a division by zero.
int targetSize(gfx::Size documentSize) {
    const double m = std::min(documentSize.width, documentSize.height);
    if (!(m > 0)) return 0;
    return int(1000 / m * 1000);
}

// An empty result tells the caller to leave the engine's orientation alone, which happens for 2 on
// a device that is not a pad. Value 3 also depends on the device: 3 on a pad, 1 elsewhere.
std::optional<int> replayOrientation(int interfaceOrientation, bool pad) {
    switch (interfaceOrientation) {
        case 1: return 0;
        case 2: return pad ? std::optional<int>(2) : std::nullopt;
        case 3: return pad ? 3 : 1;
        case 4: return 1;
        default: return 0;
    }
}

gfx::Point offset(int mode, gfx::Point given, gfx::Size drawable, gfx::Rect visibleFrame, double boundsWidth,
                  gfx::Size documentSize, double screenScale) {
    switch (mode) {
        case 2: {
            // Centred on the visible canvas.
            const double W = drawable.width, H = drawable.height;
            // Drawable pixels per unit of the view's width: 1536 pixels over a width of 768 give
            // 2. The fallback of 1 avoids dividing by a zero width.
            const float k = boundsWidth > 0 ? float(W / boundsWidth) : 1.0f;
            const double fw = visibleFrame.size.width, fh = visibleFrame.size.height;
            // Each of these values is a divisor below, so an empty frame or a zero factor gives no
            // offset.
            if (!(fw > 0) || !(fh > 0) || k == 0) return {0, 0};
            // The drawable's middle is measured from the frame's origin, scaled from frame to
            // drawable, then divided by k. With a 1536 by 2048 drawable, k = 2 and a 768 by 1024
            // frame at (0, 0), this gives (768, 1024).
            return {(W / 2 - visibleFrame.origin.x) * (W / fw) / k, (H / 2 - visibleFrame.origin.y) * (H / fh) / k};
        }
        case 1: {
            // Centred on the document.
            const double m = std::min(documentSize.width, documentSize.height);
            if (!(m > 0) || !(screenScale > 0)) return given;
            // Half the side that targetSize computes, but without its rounding, so the two
            // formulas have to change together.
            const double h = 1000 / m * 1000 * 0.5;
            // For a 768 by 1024 document h is 651.04. The differences 267.04 and 139.04 are cut to
            // 267 and 139, and at a screen scale of 2 the given point moves by 133.5 and 69.5.
            return {given.x - std::trunc(h - documentSize.width / 2) / screenScale,
                    given.y - std::trunc(h - documentSize.height / 2) / screenScale};
        }
        case 0: return given;
        default: return {0, 0};
    }
}

}  // namespace editorreplay

namespace {
bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }
}  // namespace

void OstrelViewController::eraseLayer() {
    const int layer = engine().getCurrentLayerIndex();
    // A negative index, meaning no current layer, falls back to layer 0 because the engine takes
    // an unsigned one.
    engine().eraseLayer(unsigned(layer < 0 ? 0 : layer), 1);
    if (auto c = canvas()) {
        c->setNeedsDisplay();
        c->displayIfNeeded();
    }
}

void OstrelViewController::replayFile_offset_eraseLayer(const std::string& file, gfx::Point offset, bool erase) {
    auto root = viewIfLoaded();
    // Touches stay off for the whole replay. viewDidFinishReplay turns them on again.
    if (root) root->setUserInteractionEnabled(false);
    // Kept so that viewDidFinishReplay can tell the tutorial which recording has ended.
    lastReplay = file;
    if (erase) eraseLayer();
    // Fractions are cut towards zero, so -3.7 becomes -3. Offset, target size and orientation are
    // all handed over before the replay starts at the end of this method.
    engine().setReplayOffset(int(std::trunc(offset.x)), int(std::trunc(offset.y)));
    auto c = canvas();
    const int target = editorreplay::targetSize(c ? c->documentSize() : gfx::Size{});
    engine().setReplayTargetSize(target, target);
    const int orientation = int(ui::Application::sharedApplication().statusBarOrientation());
    if (auto o = editorreplay::replayOrientation(orientation, isPad()))
        engine().setReplayOrientation(*o);
    // The recording, read whole from the app's resources; none leaves the canvas without data
    // (touches come back when the canvas reports the replay's end).
    std::optional<core::Data> bytes;
    if (auto path = core::Bundle::main().pathForResource(file, "")) bytes = core::readFile(*path);
    if (!bytes) core::logTagged("EDITOR", "no replay resource \"%s\"", file.c_str());
    if (c) c->replay(bytes ? std::make_shared<core::Data>(std::move(*bytes)) : nullptr);
}

void OstrelViewController::movieRequiresReplayFile_centered_eraseLayer_withOffSet(const std::string& file, int64_t mode,
                                                                                   bool erase, gfx::Point given) {
    auto c = canvas();
    gfx::Point o = given;
    if (c) {
        // A scale of zero or less is read as 1, so the drawable size does not collapse to nothing.
        const double scale = c->contentScaleFactor() > 0 ? c->contentScaleFactor() : 1;
        const gfx::Size drawable{c->bounds().size.width * scale, c->bounds().size.height * scale};
        o = editorreplay::offset(int(mode), given, drawable, c->briskoFrame(), c->bounds().size.width, c->documentSize(),
                                 ui::Screen::mainScreen().scale());
    } else if (mode != 0) {
        // Without a canvas there is nothing to centre on, so only mode 0 keeps the point it was
        // given.
        o = {0, 0};
    }
    replayFile_offset_eraseLayer(file, o, erase);
}

void OstrelViewController::viewDidFinishReplay(OstrelView&) {
    // Touches come back before the tutorial is told. If its answer starts another replay, that
    // one's lock on touches is then not undone here.
    if (auto root = viewIfLoaded()) root->setUserInteractionEnabled(true);
    if (!tutorialController) return;
    // A controller that implements the hooks is told directly. The callback is used only when it
    // does not.
    if (auto t = tutorialHooks()) t->viewDidFinishReplay(lastReplay);
    else if (tutorialDidFinishReplay) tutorialDidFinishReplay(lastReplay);
}

void OstrelViewController::setCurrentTutorialMode(int64_t mode) {
    // With no tutorial running a requested mode counts as 0, the mode in which both bars take
    // touches.
    if (!tutorialController) mode = 0;
    if (mode == currentTutorialMode_) return;
    currentTutorialMode_ = mode;
    // An out-of-range mode is stored, but the bars keep the touch state they had.
    if (mode < 0 || mode > 6) return;
    // What the user may touch while the tutorial shows a step.
    const bool toolBar = mode == 0 || mode == 3;
    const bool optionBar = mode == 0;
    // Mode 0 opens both bars, mode 3 only the tool bar, and modes 1, 2, 4, 5 and 6 close both.
    if (auto v = toolBarView()) v->setUserInteractionEnabled(toolBar);
    if (auto v = optionBarView()) v->setUserInteractionEnabled(optionBar);
    if (mode == 4 && toolMenu)
        if (auto v = toolMenu->viewIfLoaded()) v->setUserInteractionEnabled(true);
}
