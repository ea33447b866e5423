/*
 * Shows the palette as a horizontal row of square cells that ends with a cell for adding a colour.
 * The bar keeps no list of its own: it reads the colours, the active colour and the current key
 * from the host's colour model whenever it needs them. A tap goes from a button to its cell's
 * handler, then through a weak reference to the bar, which passes it on to the host. From
 * appearing to disappearing, the bar observes the host's colour notifications, which reach it as
 * "reloadData:".
 */
#include "colors/ColorBarViewController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "colors/VuvColorViewController.h"
#include "platform/core/NotificationCenter.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ImageUtilities.h"

namespace {
// The swatch inside its 54-point cell.
constexpr double kSwatchInset = 8;

// A square centred in the bounds, kSwatchInset inside their smaller side.
void placeSwatch(ui::View& v, const gfx::Rect& b) {
    // A cell of 54 by 54 gives a side of 38 at (8, 8); one of 70 by 54 keeps the side of 38 and
    // centres it at (16, 8). Bounds of 16 or less in either direction leave the old frame in
    // place.
    const double side = std::min(b.size.width, b.size.height) - 2 * kSwatchInset;
    if (side > 0) v.setFrame({b.origin.x + (b.size.width - side) / 2, b.origin.y + (b.size.height - side) / 2, side, side});
}
}  // namespace

// ---- Cells ---------------------------------------------------------------------------------

void ColorBarCell::registerMethods(core::Methods<ColorBarCell>& m) { m.add("selectColor:", &ColorBarCell::selectColor); }

// The button is made here, once for the life of the cell, and layoutSubviews relies on it being
// there. Reuse of the cell changes only the button's look and the handler.
void ColorBarCell::postInit() {
    ui::CollectionViewCell::postInit();
    colorButton_ = core::make<ColorButton>();
    placeSwatch(*colorButton_, {0, 0, ColorBarViewController::kHeight, ColorBarViewController::kHeight});
    colorButton_->setStyle("rounded");
    contentView()->addSubview(colorButton_);
    colorButton_->addTarget_action_forControlEvents(self(), "selectColor:", ui::ControlEventTouchUpInside);
}

void ColorBarCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    placeSwatch(*colorButton_, contentView()->bounds());
}

// The handler runs from a copy: what it starts reloads the bar, which hands this cell a new one.
void ColorBarCell::selectColor(const core::Value&) {
    if (auto h = handler_) h();
}

void ColorBarAddCell::registerMethods(core::Methods<ColorBarAddCell>& m) { m.add("addColor:", &ColorBarAddCell::addColor); }

void ColorBarAddCell::postInit() {
    ui::CollectionViewCell::postInit();
    button_ = core::make<ui::Button>();
    // If the content view has no size yet this leaves the frame alone, and layoutSubviews places
    // the button later.
    placeSwatch(*button_, contentView()->bounds());
    button_->setImage_forState(uikit::imageNamed("colorPlusOff"), ui::ControlStateNormal);
    button_->setImage_forState(uikit::imageNamed("colorPlusOn"), ui::ControlStateHighlighted);
    contentView()->addSubview(button_);
    button_->addTarget_action_forControlEvents(self(), "addColor:", ui::ControlEventTouchUpInside);
}

void ColorBarAddCell::layoutSubviews() {
    ui::CollectionViewCell::layoutSubviews();
    placeSwatch(*button_, contentView()->bounds());
}

void ColorBarAddCell::addColor(const core::Value&) {
    if (auto h = handler_) h();
}

// ---- The bar -------------------------------------------------------------------------------

void ColorBarViewController::registerMethods(core::Methods<ColorBarViewController>& m) {
    m.add("reloadData:", &ColorBarViewController::reloadDataFor);
}

std::shared_ptr<ColorBarViewController> ColorBarViewController::colorBarViewController() {
    auto bar = core::make<ColorBarViewController>();
    // Only the height is a definite wish; the infinite width sets no upper bound.
    bar->setPreferredContentSize({std::numeric_limits<double>::infinity(), kHeight});
    return bar;
}

void ColorBarViewController::loadView() {
    auto root = ui::View::withFrame({0, 0, 320, kHeight});
    root->setBackgroundColor(gfx::Color::clear());
    auto layout = core::make<ui::CollectionViewFlowLayout>();
    layout->setScrollDirection(ui::CollectionViewScrollDirection::Horizontal);
    layout->setMinimumLineSpacing(0);
    layout->setMinimumInteritemSpacing(0);
    layout->setItemSize({kHeight, kHeight});
    collectionView_ = ui::CollectionView::withFrame_collectionViewLayout(root->bounds(), layout);
    collectionView_->setBackgroundColor(gfx::Color::clear());
    // Taps belong to the buttons inside the cells, so the collection view's own selection is
    // turned off.
    collectionView_->setAllowsSelection(false);
    collectionView_->setShowsHorizontalScrollIndicator(false);
    collectionView_->setShowsVerticalScrollIndicator(false);
    // A button reacts as soon as it is touched, without waiting to see whether the touch becomes a
    // scroll.
    collectionView_->setDelaysContentTouches(false);
    collectionView_->setDataSource(std::dynamic_pointer_cast<ui::CollectionViewDataSource>(self()));
    collectionView_->setCollectionDelegate(std::dynamic_pointer_cast<ui::CollectionViewDelegate>(self()));
    collectionView_->registerCellClass<ColorBarCell>(ColorBarCell::kReuseIdentifier);
    collectionView_->registerCellClass<ColorBarAddCell>(ColorBarAddCell::kReuseIdentifier);
    collectionView_->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(collectionView_);
    ui::LayoutConstraint::activateConstraints({
        collectionView_->topAnchor().constraintEqualToAnchor(root->topAnchor()),
        collectionView_->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor()),
        collectionView_->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor()),
        collectionView_->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor()),
    });
    setView(root);
}

void ColorBarViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    auto* host = canvasViewController();
    // Observing just this sender keeps out colour changes from any other source. With no host or
    // no sender nothing is observed, and the bar is still filled below.
    if (auto sender = host ? host->colorSender() : nullptr) {
        auto& center = core::NotificationCenter::defaultCenter();
        for (const char* name : {kOstrelColorKeyDidUpdate, kOstrelColor0DidUpdate, kOstrelColor1DidUpdate,
                                 kOstrelColorsDidChange, kOstrelColorsDidUpdate})
            center.addObserver(self(), "reloadData:", name, sender);
    }
    // Picks up changes made while the bar was off screen and not observing.
    collectionView_->reloadData();
    scrollToSelectedColor();
}

void ColorBarViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // Drops all of this bar's observations at once. It pairs with viewWillAppear, which adds them
    // again.
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

void ColorBarViewController::reloadData() {
    // The collection view exists only after loadView, so an earlier call has nothing to refresh.
    if (!collectionView_) return;
    collectionView_->reloadData();
    scrollToSelectedColor();
}

void ColorBarViewController::scrollToSelectedColor() {
    auto* host = canvasViewController();
    if (!host || !collectionView_) return;
    // Colours are compared as hex strings, the same test that marks the active cell. When the
    // palette holds a colour twice, the first one is scrolled to; when it does not hold the active
    // colour, the bar stays where it is.
    const std::string active = uikit::hexString(host->colorModel().activeColor());
    const auto& colors = host->colorModel().colors();
    for (size_t i = 0; i < colors.size(); ++i) {
        if (uikit::hexString(colors[i]) != active) continue;
        // After a reload the cells must be laid out before the scroll, or the target position
        // would come from the old layout.
        collectionView_->layoutIfNeeded();
        collectionView_->scrollToItemAtIndexPath_atScrollPosition_animated(
            ui::IndexPath::indexPathForItem_inSection(long(i), 0),
            ui::CollectionViewScrollPositionCenteredHorizontally | ui::CollectionViewScrollPositionCenteredVertically, true);
        return;
    }
}

void ColorBarViewController::selectColor(gfx::Color c) {
    // The host takes the colour under the key being edited before the notification goes out, so
    // observers run after the change. The notification is posted even without a host.
    if (auto* host = canvasViewController()) host->setColorValueForKey(host->colorModel().colorKey(), c);
    core::NotificationCenter::defaultCenter().post(kColorBarColorDidChange, self(),
                                                   core::Value(core::Dictionary{{kColor, colorValue(c)}}));
}

void ColorBarViewController::addColor() {
    if (auto* host = canvasViewController()) host->presentVuvColorWithKey(host->colorModel().colorKey());
}

long ColorBarViewController::collectionView_numberOfItemsInSection(ui::CollectionView&, long) {
    auto* host = canvasViewController();
    // The extra item is the add cell. Five colours give six items, with the add cell at index 5;
    // without a host it is the only item.
    return long(host ? host->colorModel().colors().size() : 0) + 1;
}

ui::CollectionViewCellRef ColorBarViewController::collectionView_cellForItemAtIndexPath(ui::CollectionView& cv,
                                                                                         const ui::IndexPath& ip) {
    auto* host = canvasViewController();
    const std::vector<gfx::Color> none;
    const auto& colors = host ? host->colorModel().colors() : none;
    // The collection view keeps the cells and the bar keeps the collection view, so a strong
    // reference in a handler would keep the bar alive for ever.
    std::weak_ptr<ColorBarViewController> weak = std::static_pointer_cast<ColorBarViewController>(self());
    // Any index past the colours gets the add cell. Without a host the list is empty and this
    // branch always returns, which is why the code below can use host unchecked.
    if (ip.item() < 0 || size_t(ip.item()) >= colors.size()) {
        auto cell = std::dynamic_pointer_cast<ColorBarAddCell>(
            cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(ColorBarAddCell::kReuseIdentifier, ip));
        if (cell)
            cell->setColorAddHandler([weak] {
                if (auto bar = weak.lock()) bar->addColor();
            });
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<ColorBarCell>(
        cv.dequeueReusableCellWithReuseIdentifier_forIndexPath(ColorBarCell::kReuseIdentifier, ip));
    if (!cell) return cell;
    const gfx::Color c = colors[size_t(ip.item())];
    auto& button = *cell->colorButton();
    button.setLightBorderColor(gfx::Color::clear());
    button.setDrawable(uikit::Drawable(c));
    if (uikit::hexString(host->colorModel().activeColor()) == uikit::hexString(c)) button.setBorderColor(uikit::accentColor());
    // The handler carries its own copy of the colour, so a tap gives the colour the cell was
    // filled with, even if the palette has changed since.
    cell->setColorSelectionHandler([weak, c] {
        if (auto bar = weak.lock()) bar->selectColor(c);
    });
    return cell;
}
