/*
 * Shows the stored patterns as a grid of swatches, with a ring around the current one and an add
 * button in the next free place. viewDidLoad builds the grid once from the count and values that
 * sources_ gives at that moment, and tags each swatch with its pattern's index. Tapping a swatch
 * stores that index as the current one and closes, while the add button only asks the delegate to
 * open the creator. The positions come from the shared grid functions, so ring, swatches and add
 * button stay aligned.
 */
#include "canvas/tools/OstrelPatternSelectorViewController.h"

#include <algorithm>

#include "canvas/OstrelPattern.h"
#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelPatternScreens.h"
#include "uikit/ViewTreeLocalizer.h"

OstrelPatternSelectorViewController::Sources OstrelPatternSelectorViewController::Sources::shared() {
    Sources s;
    s.numberOfPatterns = [] { return OstrelPattern::numberOfPatterns(); };
    // Gathers one pattern's five values from separate lookups, so that the grid can be drawn
    // without touching the current pattern.
    s.valuesForIndex = [](int64_t i) {
        auto store = OstrelUserDefaults::sharedUserDefaults();
        OstrelPatternValues v;
        v.type = store->patternTypeForSize(i);
        v.opacity = store->patternOpacityForSize(i);
        v.width = store->patternWidthForSize(i);
        v.orientation = store->patternOrientationForSize(i);
        v.spacing = store->patternSpacingForSize(i);
        return v;
    };
    // The current pattern's index is what the store calls its size; the setter below writes the
    // same value.
    s.currentIndex = [] { return OstrelUserDefaults::sharedUserDefaults()->size(); };
    s.setCurrentIndex = [](int64_t i) { OstrelUserDefaults::sharedUserDefaults()->setSize(i); };
    return s;
}

void OstrelPatternSelectorViewController::registerMethods(core::Methods<OstrelPatternSelectorViewController>& m) {
    m.add(kSelectSelector, &OstrelPatternSelectorViewController::select);
    m.add(kAddPatternSelector, &OstrelPatternSelectorViewController::addPattern);
    m.add("close:", &OstrelPatternSelectorViewController::close);
}

OstrelPatternSelectorViewController::OstrelPatternSelectorViewController(Sources sources)
    : sources_(std::move(sources)) {}

void OstrelPatternSelectorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    if (!backgroundView) {
        backgroundView = ui::View::withFrame(root->bounds());
        root->addSubview(backgroundView);
        // Has to be decided before the scroll view is made below. It stays false when a layout
        // supplied the panel, and later layout passes then leave the panel and grid alone.
        ownsLayout_ = !scrollView;
    }
    const gfx::Rect panel = backgroundView->bounds();
    if (!scrollView) {
        scrollView = core::make<ui::ScrollView>();
        scrollView->setFrame({{0, kPatternScreenHeaderHeight},
                              {panel.size.width, std::max(0.0, panel.size.height - kPatternScreenHeaderHeight)}});
        backgroundView->addSubview(scrollView);
    }
    if (!closeButton) {
        closeButton = makePatternCloseButton(shared_from_this(), patternCloseFrame(panel.size, false));
        backgroundView->addSubview(closeButton);
    }
    stylePatternPanel(*backgroundView);

    // Without a source the ring falls on pattern 0. For k = 7 it is at column 1, row 2: origin
    // (88, 160), 6 points outside the swatch at (94, 166) on every side.
    const int64_t k = sources_.currentIndex ? sources_.currentIndex() : 0;
    selectedView = ui::View::withFrame(patternRingFrame(k));
    selectedView->layer()->setCornerRadius(36);
    selectedView->layer()->setBorderWidth(6);
    selectedView->layer()->setBorderColor(gfx::Color::rgba(0.145098039215686, 0.650980392156863, 1, 1));
    // Lies beneath the swatches because it is added first.
    scrollView->addSubview(selectedView);

    const int64_t count = sources_.numberOfPatterns ? sources_.numberOfPatterns() : 0;
    auto target = shared_from_this();
    for (int64_t i = 0; i < count; ++i) {
        const OstrelPatternValues v = sources_.valuesForIndex ? sources_.valuesForIndex(i) : OstrelPatternValues{};
        auto swatch = ui::Button::buttonWithType(ui::ButtonType::Custom);
        swatch->setFrame(patternSwatchFrame(i));
        swatch->setClipsToBounds(true);
        swatch->layer()->setCornerRadius(30);
        swatch->setTag(long(i));
        // Stored spacing is the gap between marks, so the width is added to get the distance from
        // start to start: width 10 and spacing 5 give 15. Both numbers are cut to whole points.
        const gfx::Color colour = colorWithPatternType_spacing_thickness_orientation(
            v.type, int32_t(v.width + float(v.spacing)), int32_t(v.width), -v.orientation);
        swatch->setImage_forState(imageFromColor_withSize(colour, {60, 60}), ui::ControlStateNormal);
        swatch->setAlpha(v.opacity);
        swatch->addTarget_action_forControlEvents(target, OstrelPatternSelectorViewController::kSelectSelector, ui::ControlEventTouchUpInside);
        scrollView->addSubview(swatch);
    }
    // Wide enough for the add button's column too: 7 patterns need two columns, 72 * 2 + 32 = 176,
    // and 10 patterns need a third for the button alone, 248. The height equals the visible
    // height, so the grid scrolls sideways only.
    const double contentWidth = patternSelectorContentWidth(count);
    scrollView->setContentSize({contentWidth, scrollView->bounds().size.height});

    addButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    addButton->setFrame(patternAddButtonFrame(count));
    const gfx::ImageRef plus = gfx::Image::named("colorPlusOff");
    for (unsigned state : {unsigned(ui::ControlStateNormal), unsigned(ui::ControlStateSelected),
                           unsigned(ui::ControlStateHighlighted)})
        addButton->setImage_forState(plus, state);
    // Until the image is in the resources the button still shows what it does.
    if (!plus) {
        addButton->setTitle_forState("+", ui::ControlStateNormal);
        addButton->setTitleColor_forState(gfx::Color::rgba(0.145098039215686, 0.650980392156863, 1, 1),
                                          ui::ControlStateNormal);
    }
    addButton->addTarget_action_forControlEvents(target, OstrelPatternSelectorViewController::kAddPatternSelector, ui::ControlEventTouchUpInside);
    scrollView->addSubview(addButton);

    // Brings the current pattern's column to the left edge without scrolling past the end. With 23
    // patterns the content is 392 wide; in a 320-point view a ring at x = 304 gives an offset of
    // 72. Content narrower than the view gives a negative number, which becomes 0.
    const double x = std::min(selectedView->frame().origin.x, contentWidth - scrollView->bounds().size.width);
    scrollView->setContentOffset_animated({std::max(0.0, x), 0}, true);
    localizeViewTree(*root);
}

void OstrelPatternSelectorViewController::select(const core::Value& sender) {
    auto button = sender.objectAs<ui::View>();
    if (!button) return;
    const gfx::Rect f = button->frame();
    // Grows the swatch's frame by 6 points on each side, which matches the ring frame used at
    // load.
    if (selectedView) selectedView->setFrame({{f.origin.x - 6, f.origin.y - 6}, {72, 72}});
    // The tag is the pattern's index. It is stored before close, so the delegate can already read
    // the new choice when it is told of the dismissal.
    if (sources_.setCurrentIndex) sources_.setCurrentIndex(int64_t(button->tag()));
    close(sender);
}

void OstrelPatternSelectorViewController::addPattern(const core::Value&) {
    // Does not close this screen; what happens to it is left to the delegate. The weak pointer is
    // locked for the call, and nothing happens if the delegate is gone.
    if (auto d = delegate_.lock()) d->patternSelectorCallCreator(*this);
}

// Reached both from a choice and from the close button, and the delegate gets the same call for
// either.
void OstrelPatternSelectorViewController::close(const core::Value&) {
    if (auto d = delegate_.lock()) d->patternSelectorWillDismiss(*this);
}

void OstrelPatternSelectorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    if (!isViewLoaded()) return;
    // Keeps the content width set at load and adjusts just the height when the grid's frame
    // changes.
    layoutPatternGridScreen(*view(), ownsLayout_, backgroundView.get(), scrollView.get(), closeButton.get());
}
