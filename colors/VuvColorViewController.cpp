/*
 * Builds the colour panel's view in code and runs the controller behind it: two slot buttons, a
 * hue strip, a saturation and brightness square and a grid of saved colours. The colour being
 * edited is color_; setColor spreads a new one to the pickers and the selected slot and posts it
 * as continuous, and colorDidChange then writes it to the host and rebuilds the grid. Changes in
 * the model come back as notifications, and updating_ keeps the panel's own writes from echoing.
 * The grid reads colorSet_, so the set is rebuilt before a reload and the selection is restored
 * after it.
 */
#include "colors/VuvColorViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Localization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Application.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ImageUtilities.h"

namespace {

constexpr const char* kViewLayout = "VuvColorViewController~view";
constexpr double kSlotSide = 44;
constexpr double kHueHeight = 44;
constexpr double kSquareHeight = 200;

// Two colours count as the same when their hex strings match, so component differences too small
// to change the string are ignored. ColorItem equality follows the same rule, which keeps
// selection, filtering and grid differences in agreement.
bool sameHex(const gfx::Color& a, const gfx::Color& b) { return uikit::hexString(a) == uikit::hexString(b); }

// Hue, saturation and brightness (of the average colour for a pattern); an achromatic colour
// has hue 0.
gfx::HSBA hsbOf(const gfx::Color& c) {
    auto hsb = c.hsbaComponents();
    // A colour without components of its own, such as a pattern, is represented by its average. If
    // that has none either, the next line falls back to opaque black.
    if (!hsb) hsb = uikit::averageColor(c).hsbaComponents();
    if (!hsb) return {0, 0, 0, 1};
    // Hue has no meaning at zero saturation and may come back as NaN or infinity; 0 gives the hue
    // strip a finite position in both cases.
    if (hsb->s <= 0 || !std::isfinite(hsb->h)) hsb->h = 0;
    return *hsb;
}

// The panel's card: the slot buttons and the eyedropper in a row, the OK button at its end,
// the hue strip, the square and the grid below, 16 points from the edges.
void buildPanel(ui::LayoutBuilder& b) {
    // The owner is null when the layout is built for something other than this controller. The
    // view is then still made, but without actions or outlets.
    auto owner = core::as<VuvColorViewController>(b.owner());
    auto root = b.make<ui::View>();
    // The non-compact size is only a starting frame; viewDidLoad replaces it with the controller's
    // preferred size.
    gfx::Size size = VuvColorViewController::preferredContentSizeForCompactWidth(false);
    root->setFrame({0, 0, size.width, size.height});
    root->setBackgroundColor(gfx::namedColor("colors.panel.background"));
    root->layer()->setCornerRadius(12);
    ui::setPanelEdge(*root->layer(), gfx::namedColor("colors.panel.border"), gfx::namedColor("colors.panel.shadow"));
    root->setClipsToBounds(true);  // the square's knob may overhang the square, not the card

    // Makes one slot button, adds it to the card and wires its tap. The action string has to match
    // a name added in registerMethods.
    auto slot = [&](const char* action) {
        auto button = b.make<ColorButton>();
        button->setFrame({0, 0, kSlotSide, kSlotSide});
        button->setStyle("rounded");
        button->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(button);
        if (owner) b.action(button, owner, action, ui::ControlEventTouchUpInside);
        return button;
    };
    auto color0 = slot("color0:");
    auto color1 = slot("color1:");

    auto dropper = b.make<ui::Button>();
    dropper->setImage_forState(uikit::imageNamed("colorEyedropperOff"), ui::ControlStateNormal);
    dropper->setImage_forState(uikit::imageNamed("colorEyedropperOn"), ui::ControlStateHighlighted);
    dropper->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(dropper);

    auto ok = b.make<ui::Button>();
    b.title(ok, "OK");
    ok->setTitleColor_forState(gfx::namedColor("colors.panel.action"), ui::ControlStateNormal);
    ok->setTitleColor_forState(gfx::namedColor("colors.panel.action.pressed"), ui::ControlStateHighlighted);
    if (auto label = ok->titleLabel()) label->setFont(gfx::Font::systemFont(17, gfx::FontWeight::Bold));
    ok->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(ok);

    auto hue = b.make<ColorHuePicker>();
    hue->setTranslatesAutoresizingMaskIntoConstraints(false);
    hue->layer()->setCornerRadius(6);
    hue->setClipsToBounds(true);
    root->addSubview(hue);

    auto square = b.make<ColorSaturationLightnessPicker>();
    square->setTranslatesAutoresizingMaskIntoConstraints(false);
    square->layer()->setCornerRadius(6);  // drawn by the square: its knob overhangs its edges
    square->layer()->setZPosition(1);     // the knob over the grid's first row, too
    root->addSubview(square);

    // A collection view takes its layout at creation, so it is made by its own factory and then
    // handed to the builder. The width is the card's less 16 points on both sides, 320 - 32 = 288,
    // which gives eight cells of 36, and 72 is two rows of them.
    auto grid = ui::CollectionView::withFrame_collectionViewLayout({0, 0, size.width - 32, 72}, core::make<VuvColorGridLayout>());
    b.decoded(grid);
    grid->setBackgroundColor(gfx::Color::clear());
    grid->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(grid);

    const double m = VuvColorViewController::kCollectionViewMargin;
    // Kept in a variable because updateCollectionViewSize later changes its constant to suit the
    // number of items; 72 holds only until then.
    auto height = grid->heightAnchor().constraintEqualToConstant(72);
    // Read from top to bottom, with m at 16 and a grid of 72, the constraints add up to 16 + 44 +
    // 16 + 44 + 12 + 200 + 16 + 72 + 16 = 436 points. A grid of four rows, 144 points, makes 508,
    // still within the preferred height of 568.
    ui::LayoutConstraint::activateConstraints({
        color0->topAnchor().constraintEqualToAnchor_constant(root->topAnchor(), m),
        color0->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), m),
        color0->widthAnchor().constraintEqualToConstant(kSlotSide),
        color0->heightAnchor().constraintEqualToConstant(kSlotSide),
        color1->topAnchor().constraintEqualToAnchor(color0->topAnchor()),
        color1->leadingAnchor().constraintEqualToAnchor_constant(color0->trailingAnchor(), 12),
        color1->widthAnchor().constraintEqualToConstant(kSlotSide),
        color1->heightAnchor().constraintEqualToConstant(kSlotSide),
        dropper->topAnchor().constraintEqualToAnchor(color0->topAnchor()),
        dropper->leadingAnchor().constraintEqualToAnchor_constant(color1->trailingAnchor(), 12),
        dropper->widthAnchor().constraintEqualToConstant(kSlotSide),
        dropper->heightAnchor().constraintEqualToConstant(kSlotSide),
        ok->topAnchor().constraintEqualToAnchor(color0->topAnchor()),
        root->trailingAnchor().constraintEqualToAnchor_constant(ok->trailingAnchor(), m),
        ok->widthAnchor().constraintEqualToConstant(64),
        ok->heightAnchor().constraintEqualToConstant(kSlotSide),
        hue->topAnchor().constraintEqualToAnchor_constant(color0->bottomAnchor(), m),
        hue->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), m),
        root->trailingAnchor().constraintEqualToAnchor_constant(hue->trailingAnchor(), m),
        hue->heightAnchor().constraintEqualToConstant(kHueHeight),
        square->topAnchor().constraintEqualToAnchor_constant(hue->bottomAnchor(), 12),
        square->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), m),
        root->trailingAnchor().constraintEqualToAnchor_constant(square->trailingAnchor(), m),
        square->heightAnchor().constraintEqualToConstant(kSquareHeight),
        grid->topAnchor().constraintEqualToAnchor_constant(square->bottomAnchor(), m),
        grid->leadingAnchor().constraintEqualToAnchor_constant(root->leadingAnchor(), m),
        root->trailingAnchor().constraintEqualToAnchor_constant(grid->trailingAnchor(), m),
        height,
        root->bottomAnchor().constraintGreaterThanOrEqualToAnchor_constant(grid->bottomAnchor(), m),
    });
    // The card's height follows the grid, unless a frame is given to it.
    auto fit = root->bottomAnchor().constraintEqualToAnchor_constant(grid->bottomAnchor(), m);
    // One below the required priority, so a height imposed from outside wins without a conflict.
    // The required bottom constraint above still keeps the grid and its margin inside the card.
    fit->setPriority(999);
    fit->setActive(true);

    // The outlets filled here are what the controller works through. Its methods test them for
    // null, since a view built without this block leaves them empty.
    if (owner) {
        b.action(dropper, owner, "eyedropper:", ui::ControlEventTouchUpInside);
        b.action(ok, owner, "dismiss:", ui::ControlEventTouchUpInside);
        b.action(hue, owner, "hueDidChange:", ui::ControlEventValueChanged);
        b.action(square, owner, "saturationLightnessDidChange:", ui::ControlEventValueChanged);
        owner->color0Button = color0;
        owner->color1Button = color1;
        owner->eyedropperButton = dropper;
        owner->okButton = ok;
        owner->colorHuePicker = hue;
        owner->colorSaturationLightnessPicker = square;
        owner->colorsCollectionView = grid;
        owner->heightConstraint = height;
    }
    b.topLevel(root);
}

}  // namespace

// ---- Making ---------------------------------------------------------------------------------

void VuvColorViewController::registerMethods(core::Methods<VuvColorViewController>& m) {
    // These names are looked up as strings by the layout's actions and by the notification
    // observers in viewWillAppear. Renaming one here means renaming it there too.
    m.add("color0:", &VuvColorViewController::color0);
    m.add("color1:", &VuvColorViewController::color1);
    m.add("eyedropper:", &VuvColorViewController::eyedropper);
    m.add("dismiss:", &VuvColorViewController::dismiss);
    m.add("hueDidChange:", &VuvColorViewController::hueDidChange);
    m.add("saturationLightnessDidChange:", &VuvColorViewController::saturationLightnessDidChange);
    m.add("color0DidUpdate:", &VuvColorViewController::color0DidUpdate);
    m.add("color1DidUpdate:", &VuvColorViewController::color1DidUpdate);
    m.add("documentColorsDidUpdate:", &VuvColorViewController::documentColorsDidUpdate);
}

void VuvColorViewController::registerLayout() {
    // Makes repeated calls harmless, so the factory can call this each time it makes a panel.
    if (ui::LayoutRegistry::hasLayout(kViewLayout)) return;
    ui::LayoutRegistry::registerLayout(kViewLayout, buildPanel);
    // The controller is registered under the same storyboard name that the factory instantiates,
    // and its nib name leads to buildPanel when the view is loaded.
    ui::LayoutRegistry::registerController(kStoryboard, "VuvColorViewController", [](ui::LayoutBuilder& b) {
        auto panel = b.make<VuvColorViewController>();
        panel->setNibName(kViewLayout);
        return std::static_pointer_cast<ui::ViewController>(panel);
    });
}

// Registers the layout first, because the instantiation depends on it. A key other than kColor1
// selects slot 0, and the result is null if the storyboard yields another controller type. The
// preferred size is set here because viewDidLoad and the grid's height calculation read it.
std::shared_ptr<VuvColorViewController> VuvColorViewController::vuvColorViewControllerWithColorKey(const std::string& key) {
    registerLayout();
    auto panel = std::dynamic_pointer_cast<VuvColorViewController>(ui::LayoutRegistry::instantiateInitialViewController(kStoryboard));
    if (!panel) return nullptr;
    panel->colorKey_ = key == kColor1 ? kColor1 : kColor0;
    panel->setPreferredContentSize(preferredContentSizeForCompactWidth(panel->isCompactWidth()));
    return panel;
}

// A regular width gets a fixed 320 points. A compact one takes the key window's full width, or 320
// while there is no key window; the height is 568 in both cases.
gfx::Size VuvColorViewController::preferredContentSizeForCompactWidth(bool compact) {
    if (!compact) return {320, 568};
    double width = 320;
    if (auto w = ui::Application::sharedApplication().keyWindow()) width = w->bounds().size.width;
    return {width, 568};
}

// Judged by the key window and not by the panel's own traits, so it can be asked before the panel
// is on screen. Without a key window the default traits decide.
bool VuvColorViewController::isCompactWidth() const {
    ui::TraitCollection traits;
    if (auto w = ui::Application::sharedApplication().keyWindow()) traits = w->traitCollection();
    return traits.horizontalSizeClass == ui::UserInterfaceSizeClass::Compact;
}

// ---- Life cycle -----------------------------------------------------------------------------

gfx::Color VuvColorViewController::slotColor(const std::string& key) {
    // Without a host the slots fall back to black for slot 0 and white for slot 1. With a host, a
    // key that has no colour gives black for either slot.
    auto* host = canvasViewController();
    if (!host) return key == kColor1 ? gfx::Color::white() : gfx::Color::black();
    return host->colorModel().colorForKey(key).value_or(gfx::Color::black());
}

// The order matters: the selected button is set before setColor, which paints it, and color_ is
// set before updateColorSet, which uses it to decide on the add item. The grid is reloaded from
// the finished set, and only then can the selection be placed.
void VuvColorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    for (const auto& button : {color0Button, color1Button})
        if (button) button->setLightBorderColor(gfx::Color::clear());
    if (color0Button) color0Button->setDrawable(uikit::Drawable(slotColor(kColor0)));
    if (color1Button) color1Button->setDrawable(uikit::Drawable(slotColor(kColor1)));
    selectedButton_ = colorKey_ == kColor1 ? color1Button : color0Button;
    setColor(slotColor(colorKey_));
    // The OK button shows only at compact width.
    if (okButton) okButton->setHidden(!isCompactWidth());
    if (colorsCollectionView) {
        colorsCollectionView->registerCellClass<VuvColorCell>(kCellIdentifier);
        colorsCollectionView->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(self()));
        colorsCollectionView->setCollectionDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(self()));
    }
    // The grid's width follows the preferred width before the first layout pass.
    if (auto v = viewIfLoaded()) {
        gfx::Size size = preferredContentSize();
        if (size.width > 0) v->setFrame({0, 0, size.width, size.height});
        v->layoutIfNeeded();
    }
    updateColorSet();
    reloadGrid();
    updateItemSelectionAnimated_scroll(false, true);
    setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::Light);
}

void VuvColorViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto* host = canvasViewController();
    auto sender = host ? host->colorSender() : nullptr;
    // Observing only the host's sender keeps out notifications of the same name from other colour
    // models. Without a host or sender, nothing is observed.
    if (sender) {
        auto& center = core::NotificationCenter::defaultCenter();
        center.addObserver(self(), "color0DidUpdate:", kOstrelColor0DidUpdate, sender);
        center.addObserver(self(), "color1DidUpdate:", kOstrelColor1DidUpdate, sender);
        center.addObserver(self(), "documentColorsDidUpdate:", kOstrelColorsDidUpdate, sender);
    }
    // Sets the grid's height for the set built in viewDidLoad, without animation because the panel
    // is only now appearing.
    updateCollectionViewSize(false);
}

// Undoes the registrations of viewWillAppear, so model changes do not reach a panel that is off
// screen. Removing by name needs no sender, so it works even if the host is gone by now.
void VuvColorViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    auto& center = core::NotificationCenter::defaultCenter();
    center.removeObserver(this, kOstrelColor0DidUpdate);
    center.removeObserver(this, kOstrelColor1DidUpdate);
    center.removeObserver(this, kOstrelColorsDidUpdate);
}

// ---- The colour -----------------------------------------------------------------------------

void VuvColorViewController::post(const core::Dictionary& userInfo) {
    core::NotificationCenter::defaultCenter().post(kVuvColorDidChangeColor, self(), core::Value(userInfo));
}

// Takes a new current colour and brings the pickers and the selected button into line with it. It
// does not write to the model; callers that want the colour kept follow it with colorDidChange.
void VuvColorViewController::setColor(const gfx::Color& c) {
    color_ = c;
    const gfx::HSBA hsb = hsbOf(c);
    if (colorHuePicker) colorHuePicker->setHue(hsb.h);
    if (colorSaturationLightnessPicker) {
        colorSaturationLightnessPicker->setSaturation(hsb.s);
        colorSaturationLightnessPicker->setLightness(hsb.b);
        colorSaturationLightnessPicker->setHue(hsb.h);
    }
    if (selectedButton_) {
        selectedButton_->setDrawable(uikit::Drawable(c));
        selectedButton_->setBorderColor(uikit::accentColor());
    }
    // Marked as continuous, meaning a value still in motion; updateDocumentColor posts the settled
    // one with 0. While updating_ is set nothing is posted, so a change the panel caused itself is
    // not announced again.
    if (!updating_) post({{kContinuous, core::Value(int64_t(1))}, {kColor, colorValue(c)}});
}

// Turns a picker's stream of value changes into the start and end of a drag. In a drag of three
// events, the first sets the flag and calls colorWillChange, the second leaves it set, and the
// third, sent once the picker has stopped tracking, clears it. The callers read a cleared flag as
// the moment to commit.
void VuvColorViewController::updateTracking(bool& flag, const ui::Control& picker) {
    if (!flag) {
        flag = true;
        colorWillChange();
    } else if (!picker.isTracking()) {
        flag = false;
    }
}

void VuvColorViewController::hueDidChange(const core::Value&) {
    if (!colorHuePicker) return;
    // Runs before setColor so that the comparison opened by colorWillChange gets the colour from
    // before the drag.
    updateTracking(hueTracking_, *colorHuePicker);
    // Saturation and brightness come from the current colour and only the hue from the strip. The
    // result is opaque, whatever alpha color_ had.
    const gfx::HSBA hsb = hsbOf(color_);
    setColor(gfx::Color::hsba(colorHuePicker->hue(), hsb.s, hsb.b, 1));
    if (!hueTracking_) colorDidChange();
}

// The counterpart of hueDidChange: the hue is kept from the current colour while the square
// supplies the other two components. It has its own tracking flag, so the two pickers' drags are
// followed separately.
void VuvColorViewController::saturationLightnessDidChange(const core::Value&) {
    if (!colorSaturationLightnessPicker) return;
    updateTracking(saturationLightnessTracking_, *colorSaturationLightnessPicker);
    const gfx::HSBA hsb = hsbOf(color_);
    setColor(gfx::Color::hsba(hsb.h, colorSaturationLightnessPicker->saturation(), colorSaturationLightnessPicker->lightness(), 1));
    if (!saturationLightnessTracking_) colorDidChange();
}

// Shows the colour as it was before the drag, for comparison. Compact width goes without it.
void VuvColorViewController::colorWillChange() {
    if (isCompactWidth()) return;
    if (auto* host = canvasViewController()) host->presentColorComparisonWithReferenceColor(color_);
}

// Commits the current colour. The model is written first because updateColorSet reads the model's
// list and asks whether color_ is already in it, and the grid is reloaded last from the new set.
void VuvColorViewController::colorDidChange() {
    if (auto* host = canvasViewController()) host->dismissColorComparisonAnimated(true);
    updateDocumentColor();
    updateColorSet();
    reloadGrid();
}

void VuvColorViewController::updateDocumentColor() {
    // The slot is derived from the selected button. The null test matters when both pointers are
    // empty: they would compare equal and pick slot 1, whereas no selection is meant to give slot
    // 0.
    const std::string key = selectedButton_ && selectedButton_ == color1Button ? kColor1 : kColor0;
    if (auto* host = canvasViewController()) {
        // If the write makes the model notify during the call, slotDidUpdate sees the flag and
        // stops after repainting the button. Without it the panel would set the same colour again
        // and post it as continuous.
        updating_ = true;
        host->setColorValueForKey(key, color_);
        updating_ = false;
    }
    // Posted after the flag is cleared and without regard to it, so listeners get one final value,
    // marked 0, for each commit.
    post({{kContinuous, core::Value(int64_t(0))}, {kColor, colorValue(color_)}});
}

// ---- Slot buttons, eyedropper, OK -------------------------------------------------------------

void VuvColorViewController::slotTapped(const std::shared_ptr<ColorButton>& button, const std::string& key) {
    if (selectedButton_) selectedButton_->setDrawable(selectedButton_->drawable());
    // Has to change before the next two calls: setColor paints the selected button, and
    // updateDocumentColor derives the slot to write from it. With the old button still in place,
    // the new slot's colour would land in the old slot.
    selectedButton_ = button;
    setColor(slotColor(key));
    colorDidChange();
    // Comes last because colorDidChange reloads the grid, and the selection has to be found in the
    // rebuilt set.
    updateItemSelectionAnimated_scroll(true, true);
}

void VuvColorViewController::color0(const core::Value&) { slotTapped(color0Button, kColor0); }
void VuvColorViewController::color1(const core::Value&) { slotTapped(color1Button, kColor1); }

// Closes the panel before the on-screen picker is presented. Both calls go to the host, so nothing
// happens without one.
void VuvColorViewController::eyedropper(const core::Value&) {
    auto* host = canvasViewController();
    if (!host) return;
    host->dismissVuvColorAnimated(true);
    host->presentColorPicker();
}

void VuvColorViewController::dismiss(const core::Value&) {
    if (auto* host = canvasViewController()) host->dismissVuvColorAnimated(true);
}

// ---- The grid -------------------------------------------------------------------------------

bool VuvColorViewController::canAddColor() const {
    // Without a host there is no list to add to, so the answer is no, and updateColorSet then
    // leaves out the add item.
    auto* host = canvasViewController();
    return host && !host->colorModel().containsColor(color_);
}

// Rebuilds the grid's items: black and white first, then the model's other colours in their stored
// order, with an add item placed among them when the current colour is not yet saved. It changes
// only colorSet_; callers bring the grid up to date.
void VuvColorViewController::updateColorSet() {
    const gfx::Color black = gfx::Color::black(), white = gfx::Color::white();
    std::vector<VuvColorItemRef> set = {ColorItem::colorItemWithColor(black), ColorItem::colorItemWithColor(white)};
    auto* host = canvasViewController();
    std::vector<gfx::Color> list = host ? host->colorModel().colors() : std::vector<gfx::Color>{};
    for (const auto& c : list)
        if (!sameHex(c, black) && !sameHex(c, white)) set.push_back(ColorItem::colorItemWithColor(c));
    if (canAddColor()) {
        // Searches a copy without black and white, as those two already stand at the head of the
        // set. The index found then counts places after them.
        auto copy = list;
        for (const gfx::Color& fixed : {black, white}) {
            auto it = std::find_if(copy.begin(), copy.end(), [&](const gfx::Color& c) { return uikit::compare(c, fixed) == 0; });
            if (it != copy.end()) copy.erase(it);
        }
        // A bisection over [0, n]: in a list still in its stored (unsorted) order it lands
        // somewhere inside, never outside.
        size_t lo = 0, hi = copy.size();
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (uikit::compare(copy[mid], color_) < 0) lo = mid + 1;
            else hi = mid;
        }
        // The 2 steps over the fixed black and white: if the search ends at 1, the add item goes
        // to index 3, after the first saved colour. The upper bound is needed because the set
        // drops colours by hex string and the copy by compare, so the copy can be the longer of
        // the two.
        const size_t at = std::min(lo + 2, set.size());
        set.insert(set.begin() + long(at), AddColorItem::addColorItemWithColor(color_));
    }
    colorSet_ = std::move(set);
}

// A row is as high as a cell is wide, since the cells are square. At a width of 320, a margin of
// 16 and eight colours a row, a cell is 288 / 8 = 36 points, so 10 items take 2 rows and 72
// points. From the fifth row on the height stays at four rows, 144 points, and no items give 0.
double VuvColorViewController::collectionViewHeightForItemCount(size_t count) const {
    const double rows = std::ceil(double(count) / kColorsPerRow);
    const double width = preferredContentSize().width > 0 ? preferredContentSize().width : 320;
    return std::round((width - 2 * kCollectionViewMargin) / kColorsPerRow * std::min(rows, 4.0));
}

void VuvColorViewController::updateCollectionViewSize(bool animated) {
    if (!heightConstraint) return;
    // Only marks the layout as out of date; the relayout below applies it, and when that runs
    // inside the animation block the change of height is animated.
    heightConstraint->setConstant(collectionViewHeightForItemCount(colorSet_.size()));
    auto root = viewIfLoaded();
    if (!root) return;
    // The panel's own size follows the grid: lay out from its parent when it has one.
    auto relayout = [root] {
        if (auto parent = root->superview()) parent->layoutIfNeeded();
        else root->layoutIfNeeded();
    };
    if (animated) ui::View::animateWithDuration_animations(0.25, relayout);
    else relayout();
}

void VuvColorViewController::reloadGrid() {
    if (colorsCollectionView) colorsCollectionView->reloadData();
}

// Selects the first colour item with the current colour's hex string. The add item is passed over
// although it carries the same colour, because only ColorItem is considered.
void VuvColorViewController::updateItemSelectionAnimated_scroll(bool animated, bool scroll) {
    if (!colorsCollectionView) return;
    std::optional<long> found;
    for (size_t i = 0; i < colorSet_.size(); ++i) {
        auto item = std::dynamic_pointer_cast<ColorItem>(colorSet_[i]);
        if (item && sameHex(item->color(), color_)) {
            found = long(i);
            break;
        }
    }
    // The current colour is not in the grid, so a selection left over from an earlier colour is
    // cleared.
    if (!found) {
        for (const auto& ip : colorsCollectionView->indexPathsForSelectedItems())
            colorsCollectionView->deselectItemAtIndexPath_animated(ip, animated);
        return;
    }
    // Finishes a pending reload or resize first, so the selection and the scroll position are
    // worked out on the current cells.
    colorsCollectionView->layoutIfNeeded();
    colorsCollectionView->selectItemAtIndexPath_animated_scrollPosition(
        ui::IndexPath::indexPathForItem_inSection(*found, 0), animated,
        scroll ? ui::CollectionViewScrollPositionCenteredVertically : ui::CollectionViewScrollPositionNone);
}

long VuvColorViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) { return long(colorSet_.size()); }

// Fills a recycled cell from its item. Drawable, background, removable state, handler and menu are
// all set each time, since a reused cell still holds those of its previous item.
ui::CollectionViewCellRef VuvColorViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                         const ui::IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<VuvColorCell>(cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(kCellIdentifier, ip));
    // An index outside the current set returns the cell unfilled, before colorSet_ is read.
    if (!cell || ip.item() < 0 || size_t(ip.item()) >= colorSet_.size()) return cell;
    const auto& item = colorSet_[size_t(ip.item())];
    auto swatch = cell->color();
    swatch->setDrawable(item->drawable());
    swatch->setBackgroundColor(item->backgroundColor());
    swatch->setRemovable(false);
    swatch->setModifyHandler(nullptr);
    ui::MenuRef menu;
    auto colorItem = std::dynamic_pointer_cast<ColorItem>(item);
    // Black and white are fixed entries that updateColorSet puts back each time, so they get no
    // menu for updating or deleting. The add item gets none either.
    if (colorItem && !sameHex(colorItem->color(), gfx::Color::black()) && !sameHex(colorItem->color(), gfx::Color::white())) {
        // The menu is held by a cell of the grid that the controller owns; a strong reference in
        // its handlers would form a cycle and keep the panel alive.
        std::weak_ptr<VuvColorViewController> weak = std::static_pointer_cast<VuvColorViewController>(self());
        const gfx::Color c = colorItem->color();
        auto update = ui::MenuAction::actionWithTitle_image_identifier_handler(
            core::localizedString("Update color"), nullptr, {}, [weak, c](ui::MenuAction&) {
                // Copies first: the grid's reload replaces this menu while the model posts.
                const gfx::Color old = c;
                auto panel = weak.lock();
                auto* host = panel ? panel->canvasViewController() : nullptr;
                if (host) host->colorModel().replaceColor_withColor(old, gfx::Color(panel->color()));
            });
        auto remove = ui::MenuAction::actionWithTitle_image_identifier_handler(
            core::localizedString("Delete color"), nullptr, {}, [weak, c](ui::MenuAction&) {
                const gfx::Color old = c;
                auto panel = weak.lock();
                auto* host = panel ? panel->canvasViewController() : nullptr;
                if (host) host->colorModel().removeColor(old);
            });
        remove->setAttributes(ui::MenuElementAttributesDestructive);
        menu = ui::Menu::menuWithChildren({update, remove});
    }
    // Set even when null, which removes the menu a reused cell may have had from a saved colour.
    swatch->setMenu(menu);
    return cell;
}

std::optional<bool> VuvColorViewController::collectionView_shouldHighlightItemAtIndexPath(ui::CollectionView&,
                                                                                          const ui::IndexPath& ip) {
    if (ip.item() < 0 || size_t(ip.item()) >= colorSet_.size()) return false;
    // The add item can still be on show after its colour has been saved. The touch is then
    // refused, and the selection is put back without scrolling so the grid stays where the user
    // left it.
    if (std::dynamic_pointer_cast<AddColorItem>(colorSet_[size_t(ip.item())]) && !canAddColor()) {
        updateItemSelectionAnimated_scroll(false, false);
        return false;
    }
    return true;
}

void VuvColorViewController::collectionView_didSelectItemAtIndexPath(ui::CollectionView& cv, const ui::IndexPath& ip) {
    if (ip.item() < 0 || size_t(ip.item()) >= colorSet_.size()) return;
    // Copies the shared pointer and takes no reference: the branches below rebuild colorSet_,
    // which would leave a reference dangling.
    auto item = colorSet_[size_t(ip.item())];
    if (std::dynamic_pointer_cast<AddColorItem>(item)) {
        // The add item is a command and not a choice, so it does not stay selected. This is done
        // while the index path still refers to it, before the set changes.
        cv.deselectItemAtIndexPath_animated(ip, false);
        if (auto* host = canvasViewController()) host->colorModel().addColor(color_);
        updateColorSet();
        updateItemSelectionAnimated_scroll(true, true);
    } else if (std::dynamic_pointer_cast<EraserItem>(item)) {
        post({{kContinuous, core::Value(int64_t(0))}, {kErasing, core::Value(true)}});
    } else if (auto d = item->drawable(); d.color()) {
        // A saved colour is applied like a finished drag: setColor shows it, colorDidChange
        // commits it to the selected slot, and the selection is restored after the reload.
        setColor(*d.color());
        colorDidChange();
        updateItemSelectionAnimated_scroll(true, true);
    }
}

// ---- The model's notifications ------------------------------------------------------------------

void VuvColorViewController::slotDidUpdate(const std::shared_ptr<ColorButton>& button, const core::Value& notification) {
    auto n = notification.objectAs<core::Notification>();
    // A notification without a readable colour is ignored altogether, and the slot keeps what it
    // shows.
    auto updated = n ? colorFromValue(n->userInfo()[kUpdatedColor]) : std::nullopt;
    if (!updated) return;
    // Done before the updating_ test, so the button follows the model even when the panel itself
    // caused the change.
    if (button) button->setDrawable(uikit::Drawable(*updated));
    if (selectedButton_) selectedButton_->setBorderColor(uikit::accentColor());
    // From here on only changes that came from elsewhere are handled; for its own writes the panel
    // rebuilds the grid in colorDidChange.
    if (updating_) return;
    setColor(*updated);
    updateColorSet();
    reloadGrid();
    updateItemSelectionAnimated_scroll(true, true);
}

void VuvColorViewController::color0DidUpdate(const core::Value& n) { slotDidUpdate(color0Button, n); }
void VuvColorViewController::color1DidUpdate(const core::Value& n) { slotDidUpdate(color1Button, n); }

// Applies a change in the saved colours as insertions and deletions, not as a reload. The old set
// is copied first, and colorSet_ is replaced before the batch starts, because the grid asks for
// the new item count during it.
void VuvColorViewController::documentColorsDidUpdate(const core::Value&) {
    const auto before = colorSet_;
    updateColorSet();
    const auto& after = colorSet_;
    // Compares by value, since updateColorSet makes new item objects each time and comparing
    // pointers would report every cell as changed. Add items equal one another whatever their
    // colour, so one present in both sets is neither inserted nor deleted.
    auto contains = [](const std::vector<VuvColorItemRef>& set, const VuvColorItem& item) {
        return std::any_of(set.begin(), set.end(), [&](const VuvColorItemRef& o) { return o->isEqual(item); });
    };
    // Insertions are numbered in the new set and deletions in the old one, as a batch update
    // expects. If black, white, add becomes black, white, red, index 2 is both deleted and
    // inserted, and the count stays at 3 - 1 + 1 = 3.
    std::vector<ui::IndexPath> inserted, deleted;
    for (size_t i = 0; i < after.size(); ++i)
        if (!contains(before, *after[i])) inserted.push_back(ui::IndexPath::indexPathForItem_inSection(long(i), 0));
    for (size_t i = 0; i < before.size(); ++i)
        if (!contains(after, *before[i])) deleted.push_back(ui::IndexPath::indexPathForItem_inSection(long(i), 0));
    if (colorsCollectionView) {
        // Set for the length of the batch and cleared by its completion. In between, setColor
        // posts nothing and slotDidUpdate goes no further than the buttons.
        updating_ = true;
        std::weak_ptr<VuvColorViewController> weak = std::static_pointer_cast<VuvColorViewController>(self());
        auto grid = colorsCollectionView;
        grid->performBatchUpdates_completion(
            [grid, inserted, deleted] {
                grid->deleteItemsAtIndexPaths(deleted);
                grid->insertItemsAtIndexPaths(inserted);
            },
            [weak](bool) {
                // The completion may run after the panel has gone, hence the weak reference; the
                // grid is held strongly by the update block.
                if (auto panel = weak.lock()) panel->updating_ = false;
            });
    }
    // Follows the rebuilt set, so the card grows or shrinks with animation when the number of rows
    // changes.
    updateCollectionViewSize(true);
}
