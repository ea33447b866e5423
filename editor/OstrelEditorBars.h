#pragma once
// What the editor screen asks of the two bars in its slots: the option bar at the top and the
// tool bar at the bottom. The bar controllers implement these; the editor finds them in the
// children its layout embedded ("OstrelOptionbarViewController", "OstrelToolbarViewController",
// made by class name when those classes are registered). An empty slot answers with the
// defaults below: no modes, no views, nothing to refresh.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/View.h"

class OstrelShapeTool;
class OstrelTextTool;

class OstrelOptionbarHooks {
public:
    virtual ~OstrelOptionbarHooks() = default;

    // Views the editor fades or hides; null when the bar has none.
    virtual ui::ViewRef ZoomIcon() { return nullptr; }
    virtual ui::ViewRef infoButton() { return nullptr; }
    virtual ui::ViewRef stylusButton() { return nullptr; }
    virtual std::vector<ui::ViewRef> cornersMask() { return {}; }

    // Places a picture in the layer with the resize tool (every import ends here).
    virtual void importImage_inLayer(const gfx::ImageRef& /*image*/, int64_t /*layer*/) {}
    virtual bool isInOptionMode() const { return false; }
    virtual bool isInLayerTransformMode() const { return false; }
    virtual bool isInEditionMode() const { return false; }
    // After every canvas frame.
    virtual void updateRedoButton() {}
    virtual void shapeToolDidBeginEditing(OstrelShapeTool&) {}
    virtual void shapeToolDidEndEditing(OstrelShapeTool&) {}
    virtual void textToolDidBecomeFirstResponder(OstrelTextTool&) {}
    virtual void textToolDidResignFirstResponder(OstrelTextTool&) {}
    // The photo library for an import (the "import" shortcut).
    virtual void openLibrary() {}
};

class OstrelToolbarHooks {
public:
    virtual ~OstrelToolbarHooks() = default;

    // The tool a two-finger move on the cutter goes back to; none without a tool bar.
    virtual std::optional<int64_t> previousTool0() const { return std::nullopt; }
    virtual ui::ViewRef corners1() { return nullptr; }
    virtual ui::ViewRef corners2() { return nullptr; }
    virtual void textToolDidBecomeFirstResponder(OstrelTextTool&) {}
    virtual void textToolDidResignFirstResponder(OstrelTextTool&) {}
    // The cutter made a selection (the bar shows its help tip).
    virtual void resizeToolhasSelected() {}
};
