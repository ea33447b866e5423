/*
 * Shows a row of template swatches and turns the one tapped into a new custom pattern that becomes
 * the current one. viewDidLoad makes whichever views a layout did not supply and tags each swatch
 * with its template's index; select reads that tag back, copies the template and hands the copy to
 * the store through sources_. A choice and the close button both end in close, which tells the
 * delegate which of the two happened. The settings are reached through Sources, so a caller can
 * pass other functions to the constructor.
 */
#include "canvas/tools/OstrelPatternCreatorViewController.h"

#include <algorithm>

#include "canvas/OstrelUserDefaults.h"
#include "canvas/tools/OstrelPatternScreens.h"
#include "uikit/ViewTreeLocalizer.h"

OstrelPatternCreatorViewController::Sources OstrelPatternCreatorViewController::Sources::shared() {
    Sources s;
    // Answers the index that select then makes current; a negative answer leaves the current
    // pattern as it was.
    s.addCustomPattern = [](const OstrelPatternRef& p) {
        return OstrelUserDefaults::sharedUserDefaults()->addPatternCustomPattern(p);
    };
    s.setCurrentIndex = [](int64_t i) { OstrelUserDefaults::sharedUserDefaults()->setSize(i); };
    s.updatePatternList = [] { OstrelPattern::update(); };
    return s;
}

void OstrelPatternCreatorViewController::registerMethods(core::Methods<OstrelPatternCreatorViewController>& m) {
    m.add(kSelectSelector, &OstrelPatternCreatorViewController::select);
    m.add("close:", &OstrelPatternCreatorViewController::close);
}

OstrelPatternCreatorViewController::OstrelPatternCreatorViewController(Sources sources)
    : sources_(std::move(sources)) {}

// A function-local static, so the patterns are made on the first call and then kept. The order
// matters: a template's position here is its swatch's place in the row and the tag that select
// looks up.
const std::vector<OstrelPatternRef>& OstrelPatternCreatorViewController::templates() {
    static const std::vector<OstrelPatternRef> list = {
        OstrelPattern::patternWithType_opacity_size_orientation_spacing(0, 0.5f, 10, 0, 2),
        OstrelPattern::patternWithType_opacity_size_orientation_spacing(2, 1, 10, 0, 2),
        OstrelPattern::patternWithType_opacity_size_orientation_spacing(4, 1, 10, 0, 2),
        OstrelPattern::patternWithType_opacity_size_orientation_spacing(3, 1, 10, 0, 2),
    };
    return list;
}

void OstrelPatternCreatorViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    if (!backgroundView) {
        backgroundView = ui::View::withFrame(root->bounds());
        root->addSubview(backgroundView);
        // Must be read before the scroll view is made below, or it would be false even when both
        // views are made here.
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

    selectedView = ui::View::withFrame({{-6, -6}, {72, 72}});
    selectedView->layer()->setCornerRadius(36);
    selectedView->layer()->setBorderWidth(6);
    selectedView->layer()->setBorderColor(gfx::Color::rgba(0.145098039215686, 0.650980392156863, 1, 1));
    selectedView->setHidden(true);
    // Added before the swatches so that it lies beneath them and shows only as a ring around the
    // chosen one.
    scrollView->addSubview(selectedView);

    auto target = shared_from_this();
    const auto& list = templates();
    for (size_t i = 0; i < list.size(); ++i) {
        const OstrelPattern& p = *list[i];
        auto swatch = ui::Button::buttonWithType(ui::ButtonType::Custom);
        // Four templates give x = 22, 94, 166 and 238, all in one row, unlike the selector's
        // columns of five.
        swatch->setFrame({{22 + 72.0 * double(i), 22}, {60, 60}});
        swatch->setClipsToBounds(true);
        swatch->layer()->setCornerRadius(30);
        swatch->setTag(long(i));
        // The default spacing is a multiple of the size here: spacing 2 and size 10 give 20. The
        // angle is negated, as in the editor and the selector, so a template is drawn the same way
        // round as there.
        const gfx::Color colour = colorWithPatternType_spacing_thickness_orientation(
            p.type(), int32_t(p.defaultSpacing() * p.defaultSize()), int32_t(p.defaultSize()), -p.defaultOrientation());
        swatch->setImage_forState(imageFromColor_withSize(colour, {60, 60}), ui::ControlStateNormal);
        swatch->setAlpha(p.defaultOpacity());
        swatch->addTarget_action_forControlEvents(target, OstrelPatternCreatorViewController::kSelectSelector, ui::ControlEventTouchUpInside);
        scrollView->addSubview(swatch);
    }
    localizeViewTree(*root);
}

void OstrelPatternCreatorViewController::select(const core::Value& sender) {
    auto button = sender.objectAs<ui::View>();
    // A sender that is not a view, or whose tag is not a template's index, adds nothing and leaves
    // the screen open.
    if (!button || button->tag() < 0 || size_t(button->tag()) >= templates().size()) return;
    const OstrelPattern& t = *templates()[size_t(button->tag())];
    // A copy, so the template itself never becomes a user's pattern that can be edited.
    auto added = OstrelPattern::patternWithType_opacity_size_orientation_spacing(
        t.type(), t.defaultOpacity(), t.defaultSize(), t.defaultOrientation(), t.defaultSpacing());
    const int64_t index = sources_.addCustomPattern ? sources_.addCustomPattern(added) : -1;
    const gfx::Rect f = button->frame();
    if (selectedView) {
        selectedView->setFrame({{f.origin.x - 6, f.origin.y - 6}, {72, 72}});
        selectedView->setHidden(false);
    }
    // Runs after the pattern was added, because the index exists only then, and before the list
    // update, so that the update finds the new current index already set.
    if (index >= 0 && sources_.setCurrentIndex) sources_.setCurrentIndex(index);
    if (sources_.updatePatternList) sources_.updatePatternList();
    close(core::Value());
}

void OstrelPatternCreatorViewController::close(const core::Value& sender) {
    if (auto d = delegate_.lock()) d->PatternCreatorWillDismiss_withNewPattern(*this, sender.isNull());
}

void OstrelPatternCreatorViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    // With a supplied layout ownsLayout_ is false, so the panel and grid keep their frames and
    // just the close button is placed.
    if (!isViewLoaded()) return;
    layoutPatternGridScreen(*view(), ownsLayout_, backgroundView.get(), scrollView.get(), closeButton.get());
}
