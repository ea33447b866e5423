#pragma once
// What the engine wrapper asks of the objects around it, as small interfaces: the canvas it
// redraws (reached through the editor screen, OstrelEditorServices::ostrelView) and the open
// drawing whose changed layers it marks. Each is implemented where it lives (the canvas view,
// the document object); a missing one means "nothing to redraw", "no drawing open".

#include <cstdint>
#include <memory>
#include <vector>

// The canvas view, as the wrapper redraws it.
class BriskoCanvasDisplay {
public:
    virtual ~BriskoCanvasDisplay() = default;
    // Requests a draw at the next display pass.
    virtual void setNeedsDisplay() = 0;
    // Draws now when a draw was requested: the engine runs a frame before this returns.
    virtual void displayIfNeeded() = 0;
};

// The open drawing.
class BriskoCurrentDocument {
public:
    virtual ~BriskoCurrentDocument() = default;
    virtual int64_t documentWidth() const = 0;   // document pixels
    virtual int64_t documentHeight() const = 0;
    // Indexes of the layers changed since the drawing was last saved, in marking order.
    virtual std::vector<int64_t>& modifiedLayers() = 0;

    // Held weakly: null while no drawing is open.
    static std::shared_ptr<BriskoCurrentDocument> currentDocument();
    static void setCurrentDocument(const std::weak_ptr<BriskoCurrentDocument>& document);
};
