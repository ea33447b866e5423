#pragma once
// The paper chooser: eight papers (plain and seven ruled or patterned ones) and the opacity of
// the pattern. A paper is not a setting apart from the drawing: choosing one rebuilds layer 0
// from its tiled pattern (the engine wrapper's changePaperTo), so it is stored with the drawing.
// Passive like the options dialog: the owner installs the handlers. Made from the layout
// "BriskoLayerPaperView"; its tag is 0. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"

class BriskoLayerPaperView : public ui::View {
    OSTREL_CLASS(BriskoLayerPaperView, ui::View)
public:
    static void registerMethods(core::Methods<BriskoLayerPaperView>& m);
    static void registerLayout();

    // One paper: the name the wrapper gets (the pattern image's name), its button's action and
    // its thumbnail image ("" for none).
    struct Paper {
        const char* name;
        const char* action;
        const char* thumbnail;
    };
    static const std::vector<Paper>& papers();

    // A new chooser; on a screen less than 475 points high it is scaled by height / 475.
    static std::shared_ptr<BriskoLayerPaperView> layerPaperView();
    // The thumbnail of a paper; null for "Plain" and for a name outside the table.
    static gfx::ImageRef getImageFor(const std::string& name);
    // The marker position of a paper; null for a name outside the table.
    ui::LayoutConstraintRef getConstraintFor(const std::string& name) const;
    // Exactly the given position active; null hides the marker.
    void activateConstraint(const ui::LayoutConstraintRef& c);

    std::function<void(BriskoLayerPaperView&)> closeHandler, opacityHandler;
    std::function<void(BriskoLayerPaperView&, const std::string& name, const ui::LayoutConstraintRef& position)>
        changePaperHandler;

    void close(const core::Value& sender);
    void opacityValueChanged(const core::Value& sender);
    void selectWhite(const core::Value& sender);
    void selectDots(const core::Value& sender);
    void selectLines(const core::Value& sender);
    void selectLines2(const core::Value& sender);
    void selectSquare(const core::Value& sender);
    void selectSquares2(const core::Value& sender);
    void selectObliques(const core::Value& sender);
    void selectCubes(const core::Value& sender);

    // ---- Outlets (buttons and constraints in the table's order) --------------------------------
    ui::ViewRef dialogView, selectedPaperView, selectedBackground;
    ui::ButtonRef closeButton;
    std::vector<ui::ButtonRef> paperButtons;
    std::vector<ui::LayoutConstraintRef> paperConstraints;
    // The vertical half of each position, switched with it.
    std::vector<ui::LayoutConstraintRef> paperVertical;
    ui::SliderRef PaperOpacitySlider;

private:
    void choose(size_t paper);
};
using BriskoLayerPaperViewRef = std::shared_ptr<BriskoLayerPaperView>;
