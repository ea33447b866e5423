/*
 * Builds the paper chooser, a box with a grid of paper tiles, a marker around the chosen one and
 * an opacity slider, and reports choices through handlers. The table in papers() drives it: the
 * index of an entry gives the tile's place, its marker constraints and the number its select
 * action passes to choose. A tap only calls the handler with the paper's name and constraint; the
 * marker moves when activateConstraint is given that constraint.
 */
#include "layers/BriskoLayerPaperView.h"

#include <algorithm>

#include "layers/LayersLayouts.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/DrawingGorvyButton.h"
#include "uikit/ViewCategories.h"

namespace {

using ui::LayoutConstraint;

// The height covers two rows of tiles, which end at 58 + 2 * 56 + 12 = 182, and the opacity
// controls, which start at 268 - 64 = 204.
constexpr double kBoxWidth = 300, kBoxHeight = 268;
// The marker stands out 5 points on each side of a tile, (66 - 56) / 2. That is less than half the
// gap, so it does not reach a neighbouring tile.
constexpr double kTile = 56, kGap = 12, kMarker = 66;

// The vertical half of each marker position, activated with the horizontal one the table names.
const char* const kVerticalKey = "layersPaperMarkerY";

// Makes one chooser with its view tree. The marker has a size but no position when this is done,
// since all the paper constraints are created inactive; activateConstraint has to be called once
// to place or hide it.
void build(ui::LayoutBuilder& b) {
    auto chooser = b.make<BriskoLayerPaperView>();
    chooser->setFrame({0, 0, 320, 600});
    chooser->setTag(0);
    chooser->setBackgroundColor(gfx::Color::clear());

    auto box = b.make<ui::View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setBackgroundColor(gfx::namedColor("layers.dialog.background"));
    chooser->addSubview(box);
    chooser->dialogView = box;
    LayoutConstraint::activateConstraints({
        box->widthAnchor().constraintEqualToConstant(kBoxWidth),
        box->heightAnchor().constraintEqualToConstant(kBoxHeight),
    });

    auto title = b.make<ui::Label>();
    b.text(title, "Paper");
    title->setFont(gfx::Font::boldSystemFont(16));
    title->setTextColor(gfx::namedColor("layers.dialog.title"));
    title->setFrame({16, 0, kBoxWidth - 72, 48});
    box->addSubview(title);
    auto close = b.make<ui::Button>();
    close->setImage_forState(gfx::Image::named("cancelOff"), ui::ControlStateNormal);
    close->setImage_forState(gfx::Image::named("cancelOn"), ui::ControlStateHighlighted);
    close->setFrame({kBoxWidth - 48, 2, 44, 44});
    box->addSubview(close);
    chooser->closeButton = close;
    b.action(close, chooser, "close:", ui::ControlEventTouchUpInside);

    // The marker behind the chosen paper.
    auto marker = b.make<ui::View>();
    marker->setTranslatesAutoresizingMaskIntoConstraints(false);
    marker->setBackgroundColor(gfx::Color::clear());
    marker->layer()->setCornerRadius(12);
    uikit::setBorderWidth(*marker, 3);
    uikit::setBorderColor(*marker, gfx::namedColor("layers.paper.marker"));
    box->addSubview(marker);
    // A separate view, so that the fill can lie under the tiles while the marker's border lies
    // over them. It is centred on the marker and moves with it, so only the marker needs
    // constraints per paper.
    auto backing = b.make<ui::View>();
    backing->setTranslatesAutoresizingMaskIntoConstraints(false);
    backing->setBackgroundColor(gfx::namedColor("layers.paper.marker.background"));
    backing->layer()->setCornerRadius(12);
    box->insertSubview_belowSubview(backing, marker.get());
    chooser->selectedPaperView = marker;
    chooser->selectedBackground = backing;
    LayoutConstraint::activateConstraints({
        marker->widthAnchor().constraintEqualToConstant(kMarker),
        marker->heightAnchor().constraintEqualToConstant(kMarker),
        backing->widthAnchor().constraintEqualToConstant(kMarker),
        backing->heightAnchor().constraintEqualToConstant(kMarker),
        backing->centerXAnchor().constraintEqualToAnchor(marker->centerXAnchor()),
        backing->centerYAnchor().constraintEqualToAnchor(marker->centerYAnchor()),
    });

    const auto& papers = BriskoLayerPaperView::papers();
    // Centres four columns: (300 - 224 - 36) / 2 = 20, which puts the tiles at x 20, 88, 156 and
    // 224.
    const double left = (kBoxWidth - 4 * kTile - 3 * kGap) / 2;
    for (size_t i = 0; i < papers.size(); ++i) {
        auto button = b.make<DrawingGorvyButton>();
        // Four tiles to a row. Entry 5 falls in column 1 of row 1, at x 88 and y 126. A ninth
        // entry would start a third row at y 194 and run into the opacity controls, so the box
        // would have to grow with the table.
        const double x = left + double(i % 4) * (kTile + kGap), y = 58 + double(i / 4) * (kTile + kGap);
        button->setFrame({x, y, kTile, kTile});
        button->setBackgroundColor(gfx::namedColor("layers.paper.tile"));
        button->layer()->setCornerRadius(8);
        // Keeps the image, which is scaled to fill the tile, inside the rounded corners.
        button->setClipsToBounds(true);
        uikit::setBorderWidth(*button, 1);
        uikit::setBorderColor(*button, gfx::namedColor("layers.paper.tile.border"));
        // A paper without an image keeps the plain tile colour.
        if (auto image = BriskoLayerPaperView::getImageFor(papers[i].name)) {
            button->setImage_forState(image, ui::ControlStateNormal);
            button->imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFill);
        }
        box->addSubview(button);
        b.action(button, chooser, papers[i].action, ui::ControlEventTouchUpInside);
        chooser->paperButtons.push_back(button);
        // The marker's centre for this tile, measured from the box's edges; for entry 5 it is 88 +
        // 28 = 116 and 126 + 28 = 154. The pair is stored at the same index in two lists, and
        // activateConstraint relies on that.
        auto cx = marker->centerXAnchor().constraintEqualToAnchor_constant(box->leadingAnchor(), x + kTile / 2);
        auto cy = marker->centerYAnchor().constraintEqualToAnchor_constant(box->topAnchor(), y + kTile / 2);
        cx->setIdentifier(papers[i].name);
        cy->setIdentifier(kVerticalKey);
        chooser->paperConstraints.push_back(cx);
        chooser->paperVertical.push_back(cy);
    }
    // The tiles were added after the marker and would cover its border. Once in front, the marker
    // lies over the chosen tile, so it must not take touches, or that tile could not be tapped.
    box->bringSubviewToFront(marker.get());
    marker->setUserInteractionEnabled(false);

    auto icon = b.make<ui::ImageView>();
    icon->setImage(gfx::Image::named("layersOpacity"));
    icon->setContentMode(ui::ViewContentMode::Center);
    icon->setFrame({12, kBoxHeight - 64, 44, 44});
    box->addSubview(icon);
    auto slider = b.make<ui::Slider>();
    slider->setFrame({60, kBoxHeight - 58, kBoxWidth - 80, 31});
    slider->setMinimumTrackTintColor(gfx::namedColor("layers.slider.track.filled"));
    slider->setMaximumTrackTintColor(gfx::namedColor("layers.slider.track"));
    box->addSubview(slider);
    chooser->PaperOpacitySlider = slider;
    b.action(slider, chooser, "opacityValueChanged:", ui::ControlEventValueChanged);
    b.topLevel(chooser);
}

}  // namespace

// The order is part of the contract: tiles, constraint lists and the numbers in the select methods
// all use these indexes, so moving an entry means changing those methods too. The first string is
// the key handed to changePaperHandler and looked up by name; the second must be registered in
// registerMethods. The table is built on the first call and lives until the program ends.
const std::vector<BriskoLayerPaperView::Paper>& BriskoLayerPaperView::papers() {
    static const std::vector<Paper> table = {
        {"Plain", "selectWhite:", ""},
        {"Dots 2", "selectDots:", "Asset Dots"},
        {"Line.paper", "selectLines:", "Asset Lines"},
        {"Line2.paper", "selectLines2:", "Asset lines 2"},
        {"Square.paper", "selectSquare:", "Asset Squares"},
        {"Square2.paper", "selectSquares2:", "Asset Squares 2"},
        {"Oblique_til", "selectObliques:", "Asset Obliques"},
        {"Cube_til", "selectCubes:", "Asset Cubes"},
    };
    return table;
}

// Every action named in papers() or in build needs its entry here, spelled the same.
void BriskoLayerPaperView::registerMethods(core::Methods<BriskoLayerPaperView>& m) {
    m.add("close:", &BriskoLayerPaperView::close);
    m.add("opacityValueChanged:", &BriskoLayerPaperView::opacityValueChanged);
    m.add("selectWhite:", &BriskoLayerPaperView::selectWhite);
    m.add("selectDots:", &BriskoLayerPaperView::selectDots);
    m.add("selectLines:", &BriskoLayerPaperView::selectLines);
    m.add("selectLines2:", &BriskoLayerPaperView::selectLines2);
    m.add("selectSquare:", &BriskoLayerPaperView::selectSquare);
    m.add("selectSquares2:", &BriskoLayerPaperView::selectSquares2);
    m.add("selectObliques:", &BriskoLayerPaperView::selectObliques);
    m.add("selectCubes:", &BriskoLayerPaperView::selectCubes);
}

void BriskoLayerPaperView::registerLayout() {
    if (!ui::LayoutRegistry::hasLayout("BriskoLayerPaperView")) ui::LayoutRegistry::registerLayout("BriskoLayerPaperView", build);
}

// Returns null if the layout yields no chooser. The caller still has to install the handlers and
// place the marker.
std::shared_ptr<BriskoLayerPaperView> BriskoLayerPaperView::layerPaperView() {
    registerLayout();
    std::shared_ptr<BriskoLayerPaperView> chooser;
    for (const auto& o : ui::LayoutRegistry::instantiateLayout_withOwner("BriskoLayerPaperView", nullptr))
        if ((chooser = std::dynamic_pointer_cast<BriskoLayerPaperView>(o))) break;
    if (!chooser) return nullptr;
    if (auto thumb = gfx::Image::named("Opacity icon-selector"))
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            chooser->PaperOpacitySlider->setThumbImage_forState(thumb, state);
    // Here the current height counts, not the larger side, and the whole chooser is scaled. A
    // screen 568 wide and 320 high gives 320 / 475 = 0.67.
    const double height = ui::Screen::mainScreen().bounds().size.height;
    if (height < 475) chooser->setTransform(gfx::AffineTransform::scale(height / 475, height / 475));
    return chooser;
}

// Null means either an unknown name or an entry with an empty thumbnail name, for which no image
// is looked up. Callers can't tell the two apart.
gfx::ImageRef BriskoLayerPaperView::getImageFor(const std::string& name) {
    for (const Paper& p : papers())
        if (name == p.name) return *p.thumbnail ? gfx::Image::named(p.thumbnail) : nullptr;
    return nullptr;
}

// Looks the name up in the table and returns the horizontal constraint at that index, ready for
// activateConstraint. An unknown name gives null, which hides the marker there.
ui::LayoutConstraintRef BriskoLayerPaperView::getConstraintFor(const std::string& name) const {
    const auto& table = papers();
    for (size_t i = 0; i < table.size() && i < paperConstraints.size(); ++i)
        if (name == table[i].name) return paperConstraints[i];
    return nullptr;
}

// Moves the marker to the paper whose horizontal constraint is given; null takes it away. The
// match is by pointer, so the argument has to come from paperConstraints, as getConstraintFor and
// choose supply it.
void BriskoLayerPaperView::activateConstraint(const ui::LayoutConstraintRef& c) {
    for (size_t i = 0; i < paperConstraints.size(); ++i) {
        const bool on = paperConstraints[i] == c && c;
        if (!on) {
            paperConstraints[i]->setActive(false);
            if (i < paperVertical.size()) paperVertical[i]->setActive(false);
        }
    }
    // A second pass, so that every other pair is off before the chosen one goes on; in a single
    // pass the marker could be tied to two tiles at once.
    for (size_t i = 0; i < paperConstraints.size(); ++i)
        if (c && paperConstraints[i] == c) {
            paperConstraints[i]->setActive(true);
            if (i < paperVertical.size()) paperVertical[i]->setActive(true);
        }
    // Without an active pair the marker has no position, so it and its backing are hidden
    // together.
    if (selectedPaperView) selectedPaperView->setHidden(!c);
    if (selectedBackground) selectedBackground->setHidden(!c);
}

void BriskoLayerPaperView::close(const core::Value&) {
    if (closeHandler) closeHandler(*this);
}

void BriskoLayerPaperView::opacityValueChanged(const core::Value&) {
    if (opacityHandler) opacityHandler(*this);
}

// Leaves the marker alone: the handler gets the constraint and can pass it to activateConstraint
// once the change is accepted. Without a handler, or with an index past the table, nothing
// happens.
void BriskoLayerPaperView::choose(size_t paper) {
    if (!changePaperHandler || paper >= papers().size()) return;
    changePaperHandler(*this, papers()[paper].name, paper < paperConstraints.size() ? paperConstraints[paper] : nullptr);
}

// The numbers are indexes into papers().
void BriskoLayerPaperView::selectWhite(const core::Value&) { choose(0); }
void BriskoLayerPaperView::selectDots(const core::Value&) { choose(1); }
void BriskoLayerPaperView::selectLines(const core::Value&) { choose(2); }
void BriskoLayerPaperView::selectLines2(const core::Value&) { choose(3); }
void BriskoLayerPaperView::selectSquare(const core::Value&) { choose(4); }
void BriskoLayerPaperView::selectSquares2(const core::Value&) { choose(5); }
void BriskoLayerPaperView::selectObliques(const core::Value&) { choose(6); }
void BriskoLayerPaperView::selectCubes(const core::Value&) { choose(7); }
