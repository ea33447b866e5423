/*
 * Builds button bars from named layouts, feeds a collection view with the tools of the user
 * defaults, and draws a bubble that shows a tip size and fades. A bar is loaded by index: the
 * index gives a layout name, the registry builds that layout with the loading view as owner, and
 * the result is pinned inside the loading view. The data source marks the current tool when it
 * fills a cell and passes selections to its delegate without changing the store itself. The
 * layouts have to be registered before a bar can be loaded from them.
 */
#include "editor/OstrelToolAccessoryViews.h"

#include "canvas/OstrelTool.h"
#include "canvas/OstrelUserDefaults.h"
#include "platform/gfx/NamedColors.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Path.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutRegistry.h"
#include "uikit/ViewCategories.h"

namespace {

using ui::LayoutConstraint;

// The order matters: layoutNameForIndex and registerLayouts both pick names by position, so a name
// moved here must move in both.
constexpr const char* kLayouts[] = {"OLControlsPortraitView", "OLControlsLandscapeView", "OLDrawingsPortraitView",
                                    "OLDrawingsLandscapeView"};

// A row (portrait) or column (landscape) of 44-point buttons, each sending
// toolbarButtonTapped: to the layout's owner.
void buildToolbarLayout(ui::LayoutBuilder& b, const std::vector<std::string>& images, bool landscape) {
    auto bar = b.make<OLCustomToolbarView>();
    bar->setBackgroundColor(gfx::Color::clear());
    ui::View* previous = nullptr;
    for (const auto& name : images) {
        auto button = b.make<ui::Button>();
        button->setImage_forState(gfx::Image::named(name + "Off"), ui::ControlStateNormal);
        button->setImage_forState(gfx::Image::named(name + "On"), ui::ControlStateHighlighted);
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        bar->addSubview(button);
        // The owner is the view that loads the layout, not the bar being built. Without an owner
        // that is a core::Object the buttons are still made, but send nothing.
        if (auto owner = std::dynamic_pointer_cast<core::Object>(b.owner()))
            b.action(button, owner, "toolbarButtonTapped:", ui::ControlEventTouchUpInside);
        std::vector<ui::LayoutConstraintRef> cs = {
            button->widthAnchor().constraintEqualToConstant(44),
            button->heightAnchor().constraintEqualToConstant(44),
        };
        // The first button starts 10 points from the bar's edge and each later one 6 points after
        // the one before. With 44-point buttons the starts are 10, 60, 110 and so on. Nothing ties
        // the last button to the far edge, so a longer bar does not stretch the row.
        if (landscape) {
            cs.push_back(button->centerXAnchor().constraintEqualToAnchor(bar->centerXAnchor()));
            cs.push_back(previous ? button->topAnchor().constraintEqualToAnchor_constant(previous->bottomAnchor(), 6)
                                  : button->topAnchor().constraintEqualToAnchor_constant(bar->topAnchor(), 10));
        } else {
            cs.push_back(button->centerYAnchor().constraintEqualToAnchor(bar->centerYAnchor()));
            cs.push_back(previous ? button->leadingAnchor().constraintEqualToAnchor_constant(previous->trailingAnchor(), 6)
                                  : button->leadingAnchor().constraintEqualToAnchor_constant(bar->leadingAnchor(), 10));
        }
        LayoutConstraint::activateConstraints(cs);
        previous = button.get();
    }
    b.topLevel(bar);
}

}  // namespace

// ---- OLCustomToolbarView -------------------------------------------------------------------------

void OLCustomToolbarView::registerMethods(core::Methods<OLCustomToolbarView>& m) {
    // The name must stay the same as the action string that buildToolbarLayout attaches to its
    // buttons.
    m.add("toolbarButtonTapped:", &OLCustomToolbarView::toolbarButtonTapped);
}

// Index 0 and any index above 3 fall to the default, so the result is never null.
const char* OLCustomToolbarView::layoutNameForIndex(unsigned index) {
    switch (index) {
        case 1: return kLayouts[1];
        case 2: return kLayouts[2];
        case 3: return kLayouts[3];
        default: return kLayouts[0];
    }
}

void OLCustomToolbarView::registerLayouts() {
    ui::LayoutRegistry::registerClass<OLCustomToolbarView>();
    const std::vector<std::string> controls = {"undo", "redo", "layers", "settings"};
    const std::vector<std::string> drawings = {"pencil", "pen", "marker", "watercolor", "eraser"};
    // The builders run later, when a layout is instantiated, so each holds its own copy of the
    // image names instead of a reference to these local lists.
    ui::LayoutRegistry::registerLayout(kLayouts[0], [controls](ui::LayoutBuilder& b) { buildToolbarLayout(b, controls, false); });
    ui::LayoutRegistry::registerLayout(kLayouts[1], [controls](ui::LayoutBuilder& b) { buildToolbarLayout(b, controls, true); });
    ui::LayoutRegistry::registerLayout(kLayouts[2], [drawings](ui::LayoutBuilder& b) { buildToolbarLayout(b, drawings, false); });
    ui::LayoutRegistry::registerLayout(kLayouts[3], [drawings](ui::LayoutBuilder& b) { buildToolbarLayout(b, drawings, true); });
}

void OLCustomToolbarView::loadToolbarView_withDelegate(unsigned index, std::weak_ptr<OLCustomToolbarViewDelegate> delegate) {
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
    // Cleared before loading, so that a layout that yields nothing leaves no pointer to the bar
    // just removed. In that case this view stays empty.
    currentToolbarView_ = nullptr;
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(layoutNameForIndex(index), self());
    if (objects.empty()) return;
    auto view = std::dynamic_pointer_cast<OLCustomToolbarView>(objects.front());
    if (!view) return;
    // The delegate goes to the loaded bar; this view's own delegate is left as it was.
    view->setDelegate(std::move(delegate));
    currentToolbarView_ = view;
    uikit::addSubview_withSidesConstrainsInsets(*this, view, {0, 0, 0, 0});
}

// ---- The tool list ---------------------------------------------------------------------------------

const std::shared_ptr<ui::Button>& OstrelToolsCollectionViewCell::toolButton() {
    // The button is made on first use, so a cell that never gets an image has none.
    if (!button_) {
        button_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button_->setUserInteractionEnabled(false);  // the cell is what is selected
        contentView()->addSubview(button_);
        button_->setFrame(contentView()->bounds());
    }
    return button_;
}

void OstrelToolsCollectionViewCell::setToolWithImage(const gfx::ImageRef& image) {
    toolButton()->setImage_forState(image, ui::ControlStateNormal);
}

void OstrelToolsCollectionViewCell::setIsHighlited(bool h) {
    // An unchanged value returns early and saves a redraw.
    if (h == highlited_) return;
    highlited_ = h;
    setNeedsDisplay();
}

void OstrelToolsCollectionViewCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    // Tests the field instead of calling toolButton(), so that a layout pass does not create the
    // button.
    if (button_) button_->setFrame(contentView()->bounds());
}

void OstrelToolsCollectionViewCell::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    if (!ctx || !highlited_) return;
    const gfx::Rect b = bounds();
    ctx->setStrokeColor(gfx::namedColor("toolcell.highlight"));
    ctx->setLineWidth(1);
    // The oval is inset by 1 point, so its 1-point line runs from 0.5 to 1.5 points inside the
    // edge and is not cut off. A cell 50 points wide gets an oval 48 wide.
    ctx->strokePath(gfx::Path::ellipse(gfx::Rect(1, 1, b.size.width - 2, b.size.height - 2)));
}

std::shared_ptr<OstrelToolSelectorDataSource> OstrelToolSelectorDataSource::initWithCollectionView(
    const std::shared_ptr<ui::CollectionView>& collectionView) {
    auto source = core::make<OstrelToolSelectorDataSource>();
    source->collectionView_ = collectionView;
    // The list is copied once. A tool added to or removed from the store later does not show up in
    // this source.
    if (auto store = OstrelUserDefaults::sharedUserDefaults()) source->tools_ = store->tools();
    if (collectionView) {
        // The cell class is registered before the source is attached, because filling a cell
        // dequeues by this identifier.
        collectionView->registerCellClass<OstrelToolsCollectionViewCell>(kReuseIdentifier);
        collectionView->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(source));
        collectionView->setCollectionDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(source));
    }
    return source;
}

long OstrelToolSelectorDataSource::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
    // The section is ignored: whichever one is asked about reports the whole list.
    return long(tools_.size());
}

ui::CollectionViewCellRef OstrelToolSelectorDataSource::collectionView_cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                          const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<OstrelToolsCollectionViewCell>(
        cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(kReuseIdentifier, ip));
    if (!cell) return nullptr;
    const long i = ip.item();
    if (i >= 0 && size_t(i) < tools_.size()) cell->setToolWithImage(gfx::Image::named(tools_[size_t(i)]->name() + "ToolOn"));
    auto store = OstrelUserDefaults::sharedUserDefaults();
    // Set to true or false for each cell handed out, so a reused cell loses the ring of its former
    // tool. The store is read at this moment only; after the current tool changes, cells already
    // shown keep their ring until they are asked for again.
    cell->setIsHighlited(store && uint64_t(i) == store->tool0());
    return cell;
}

void OstrelToolSelectorDataSource::collectionView_didSelectItemAtIndexPath(ui::CollectionView&, const ui::IndexPath& ip) {
    if (auto d = delegate()) d->toolIndexSelected(ip.item());
}

// ---- The tip-size bubble ---------------------------------------------------------------------------

void OstrelSizePreviewView::registerMethods(core::Methods<OstrelSizePreviewView>&) {}

void OstrelSizePreviewView::showWithTipSize(double size) {
    size_ = size;
    // A fade still running from an earlier call is dropped first, and alpha goes back to 1 so that
    // the new fade starts from a fully visible bubble.
    layer()->removeAllAnimations();
    setAlpha(1);
    setNeedsDisplay();
    dismisAnimated(true);
}

void OstrelSizePreviewView::dismisAnimated(bool animated) {
    if (!animated) {
        layer()->removeAllAnimations();
        setAlpha(0);
        return;
    }
    // The animation holds the view weakly and so does not keep it alive.
    std::weak_ptr<OstrelSizePreviewView> weak = std::static_pointer_cast<OstrelSizePreviewView>(self());
    ui::View::animateWithDuration_delay_options_animations_completion(
        0.5, 0.2, 1,
        [weak] {
            if (auto me = weak.lock()) me->setAlpha(0);
        },
        nullptr);
}

void OstrelSizePreviewView::drawRect(const gfx::Rect&) {
    gfx::Context* ctx = gfx::currentContext();
    backgroundImage_ = gfx::Image::named("tipsizeBackground");
    if (backgroundImage_) {
        const gfx::Rect b = bounds();
        // The view takes the size of the background image, which is why the bounds are read again
        // below before the disc is placed.
        if (b.size != backgroundImage_->size()) setBounds({b.origin, backgroundImage_->size()});
        setBackgroundColor(gfx::Color::pattern(backgroundImage_));
    } else if (ctx) {
        // The clip stays in force for the disc too, so a disc larger than the panel is cut at the
        // rounded edge.
        ctx->clip(gfx::Path::roundedRect(bounds(), 15));
        ctx->setFillColor(gfx::namedColor("tipsize.background"));
        ctx->fillPath(gfx::Path::rect(bounds()));
    }
    if (!ctx) return;
    const gfx::Rect b = bounds();
    ctx->setFillColor(gfx::namedColor("tipsize.disc"));
    // size_ is a radius: with size_ 10 in bounds 80 wide at origin 0, the disc starts at x = 40 -
    // 10 = 30 and is 20 wide.
    ctx->fillEllipseInRect(gfx::Rect(b.origin.x + b.size.width / 2 - size_, b.origin.y + b.size.height / 2 - size_,
                                     2 * size_, 2 * size_));
}
