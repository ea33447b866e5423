// The toolbar's three tip-size buttons and its blend toggle: how they are dressed after every
// size or tool change, and what a tap on them does for each tool.
#include <cmath>

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "colors/ColorButtons.h"
#include "editor/OstrelToolbarViewController.h"
#include "uikit/DecorationViews.h"

namespace {

// The tools whose tip-size buttons or blend toggle behave differently from a brush's; any other
// number takes the default paths below.
constexpr int64_t kBucket = OstrelToolIndexBucket, kFill = OstrelToolIndexFill, kCutter = OstrelToolIndexCutter,
                  kText = OstrelToolIndexText, kShape = OstrelToolIndexShape;
// The compositing mode the blend toggle switches to and from normal (0).
constexpr int32_t kDarken = 5;

// Highlighted and selected share one image, so a pressed button already looks the way it will once
// chosen.
void dress(const std::shared_ptr<OstrelAnimatingButton>& b, const std::string& normal, const std::string& on) {
    b->setImage_forState(gfx::Image::named(normal), ui::ControlStateNormal);
    b->setImage_forState(gfx::Image::named(on), ui::ControlStateHighlighted);
    b->setImage_forState(gfx::Image::named(on), ui::ControlStateSelected);
}

// Normal state: what the mode is now; highlighted and selected: what a tap makes of it.
void dressBlend(const std::shared_ptr<OstrelAnimatingButton>& b, int32_t mode) {
    if (mode == kDarken) dress(b, "Darken-1", "opaque");
    else dress(b, "opaque", "Darken-1");
}

}  // namespace

// The image names are built from the tool's name, the button's number and the state: "eraser"
// gives "eraser0Off" up to "eraser2On". The buttons are shown again here because the cutter hides
// them.
void OstrelToolbarViewController::dressTipSizes(const std::string& name) {
    const std::shared_ptr<OstrelAnimatingButton> buttons[3] = {tipSize0Button_, tipSize1Button_, tipSize2Button_};
    for (int k = 0; k < 3; ++k) {
        buttons[k]->setHidden(false);
        dress(buttons[k], name + std::to_string(k) + "Off", name + std::to_string(k) + "On");
    }
}

// Dresses the row from the store's current tool and size. Fill, cutter and text return early,
// since their buttons are not three sizes; the eraser, brushes, bucket and shape go on to the
// common part at the end.
void OstrelToolbarViewController::sizeDidChange() {
    if (!isViewLoaded()) return;
    auto s = store();
    if (!s) return;
    const std::shared_ptr<OstrelAnimatingButton> buttons[3] = {tipSize0Button_, tipSize1Button_, tipSize2Button_};
    // Hidden first for every tool; updateFillToolBlendButton shows it again for the tools that use
    // it.
    blendModeButton_->setHidden(true);
    const bool eraser = s->currentTool();
    if (!eraser) {
        switch (int64_t(s->tool0())) {
            case kFill:
                for (const auto& b : buttons) {
                    b->setHidden(false);
                    b->setSelected(false);
                }
                dress(tipSize0Button_, "Pattern", "Pattern");
                dress(tipSize1Button_, "Editor off", "Editor on");
                textToolUpdated();
                return;
            case kCutter:
                for (const auto& b : buttons) {
                    b->setHidden(true);
                    b->setSelected(false);
                }
                return;
            case kText:
                for (const auto& b : buttons) {
                    b->setHidden(false);
                    b->setSelected(false);
                }
                // Here the buttons are commands: smaller, larger and the font picker, in the order
                // selectSize handles them.
                dress(tipSize0Button_, "text0Off", "text0On");
                dress(tipSize1Button_, "text1Off", "text1On");
                dress(tipSize2Button_, "Fonts", "Fonts");
                textToolUpdated();
                return;
            case kShape: shapeToolUpdated(); break;
            default: break;
        }
        updateFillToolBlendButton();
    }
    // The eraser's images also stand in when the store has no tool at the current index.
    std::string name = "eraser";
    if (!eraser)
        if (auto t = toolAt(s->tool0())) name = t->name();
    dressTipSizes(name);
    const int64_t size = s->size();
    // A size outside 0 to 2 matches no button, so the selection is left as it was.
    if (size >= 0 && size <= 2)
        for (int k = 0; k < 3; ++k) buttons[k]->setSelected(k == size);
}

void OstrelToolbarViewController::selectSize(const core::Value& sender) {
    auto button = sender.objectAs<OstrelAnimatingButton>();
    auto s = store();
    if (!s) return;
    // A sender that is neither the second nor the third button counts as the first.
    const int64_t k = button == tipSize1Button_ ? 1 : button == tipSize2Button_ ? 2 : 0;
    const bool eraser = s->currentTool();
    auto cur = currentTool();
    const int64_t tool = cur ? cur->index() : -1;
    // The pattern fill and the text tool first: their buttons are commands, not sizes, and
    // their size (a pattern index, a font size) may well equal k.
    if (!eraser && tool == kFill) {
        ring(sender, true);
        if (k == 2) {
            s->setPatternCompositingMode(s->patternCompositingMode() == kDarken ? 0 : kDarken);
            updateFillToolBlendButton();
        } else if (popups_) {
            if (k == 1) popups_->showPatternEditor();
            else popups_->showPatternSelector();
        }
        return;
    }
    if (!eraser && tool == kText) {
        ring(sender, true);
        const int64_t size = s->size();
        if (k == 2) {
            if (auto ed = editor()) ed->showFontSelector();
        } else if (k == 1) {
            // Undoes a step of the smaller button, cut to a whole number: 20 / 0.9 = 22.2 gives
            // 22.
            s->setSize(int64_t(std::trunc(double(size) / 0.9)));
        } else {
            int64_t smaller = int64_t(std::trunc(double(size) * 0.9));
            // 20 becomes 18, but 11 gives 9.9, cut to 9 and raised to 10. The floor also keeps the
            // larger button working: from 5 it would compute 5.5 and stay at 5.
            if (smaller <= 10) smaller = 10;
            s->setSize(smaller);
        }
        return;
    }
    // A tap on the size already in use opens its editor, provided the tool has an editable tip and
    // there are popups.
    if (k == s->size()) {
        if (isEditable() && popups_ && button) popups_->editSize(button);
        return;
    }
    ring(sender, false);
    s->setSize(k);
}

void OstrelToolbarViewController::toggleBlendMode(const core::Value&) {
    auto s = store();
    if (!s) return;
    const int32_t was = s->blendMode();
    s->setBlendMode(was == kDarken ? 0 : kDarken);
    // The images go by the old mode, because the store has just been switched to the other one.
    if (was == kDarken) dress(blendModeButton_, "opaque", "Darken-1");
    else dress(blendModeButton_, "Darken-1", "opaque");
}

void OstrelToolbarViewController::updateFillToolBlendButton() {
    if (!isViewLoaded()) return;
    auto s = store();
    if (!s) return;
    const int64_t t = int64_t(s->tool0());
    if (t == kBucket || t == kCutter || t == kText || t == kShape) return;
    // The fill tool's third tip button serves as its blend toggle and shows the pattern's own
    // mode, kept apart from the brushes' mode.
    const auto& button = t == kFill ? tipSize2Button_ : blendModeButton_;
    button->setHidden(false);
    dressBlend(button, t == kFill ? s->patternCompositingMode() : s->blendMode());
}

void OstrelToolbarViewController::blendModeDidChange() {
    if (!isViewLoaded()) return;
    // Hidden before the tool is looked at, so it stays hidden for the eraser and for tools that
    // updateFillToolBlendButton skips.
    blendModeButton_->setHidden(true);
    if (!eraserIsCurrent()) updateFillToolBlendButton();
}
