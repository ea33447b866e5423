/*
 * Builds the layer options dialog in code and turns its control events into handler calls. The
 * build function stacks fixed-height rows in a box, stores the controls, separators and switchable
 * constraints in the dialog's public fields, and binds the controls to action names that must
 * match those in registerMethods. Each action then calls the handler of its kind, if one is
 * installed. The factory registers the layout, instantiates it and fits it to the screen.
 * Constraints for the full and reduced layouts, and for the highlight's three places, exclude one
 * another, so a switch turns the old ones off first.
 */
#include "layers/BriskoLayerOptionsView.h"

#include <algorithm>

#include "layers/LayersLayouts.h"
#include "platform/core/Log.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutRegistry.h"

namespace {

using ui::LayoutConstraint;

// The frames inside the rows are computed from this width, so it has to equal the box's width
// constraint. With 280 the title runs from 16 to 224 and the close button from 232 to 276.
constexpr double kBoxWidth = 280;
// Row heights in points. The rows add up to 48 + 60 + 52 + 48 + 66 + 66 = 340; four separators and
// 10 points at the bottom make the full box 354 high.
constexpr double kHeader = 48, kModes = 60, kOpacity = 52, kToggles = 48, kActions = 66;
// The box's height in the full layout and in the reduced one (no mode row).
constexpr double kFullHeight = kHeader + kModes + 1 + kOpacity + 1 + kToggles + 1 + kActions + 1 + kActions + 10;
// 354 - 60 - 1 = 293. Just one separator is taken off, because separators 2 to 4 still hold their
// point between the rows when they are hidden.
constexpr double kReducedHeight = kFullHeight - kModes - 1;

// A row of the box: full width, a fixed height, below the view given.
ui::ViewRef boxRow(ui::LayoutBuilder& b, const ui::ViewRef& box, double height) {
    auto row = b.make<ui::View>();
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->setBackgroundColor(gfx::Color::clear());
    box->addSubview(row);
    // The top edge is left open on purpose: the caller ties it, and the opacity row needs two
    // alternative ties. A row whose caller adds none has no vertical position.
    LayoutConstraint::activateConstraints({
        row->leadingAnchor().constraintEqualToAnchor(box->leadingAnchor()),
        row->trailingAnchor().constraintEqualToAnchor(box->trailingAnchor()),
        row->heightAnchor().constraintEqualToConstant(height),
    });
    return row;
}

// Buttons side by side filling a row.
void spread(const ui::ViewRef& row, const std::vector<ui::ViewRef>& items, double inset = 8) {
    // Null marks the first item, which hangs from the row's edge; every later one hangs from its
    // neighbour. A raw pointer is enough, as the items vector owns the views throughout the loop.
    ui::View* previous = nullptr;
    for (const auto& v : items) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        row->addSubview(v);
        // Each of the n items gets (row width - 2 * inset) / n, so the last one ends at the inset
        // on the far side. Three items in 280 points with inset 12 are 256 / 3 = 85.3 wide; two
        // with inset 8 are 132.
        std::vector<ui::LayoutConstraintRef> cs = {
            v->topAnchor().constraintEqualToAnchor_constant(row->topAnchor(), 4),
            v->bottomAnchor().constraintEqualToAnchor_constant(row->bottomAnchor(), -4),
            previous ? v->leadingAnchor().constraintEqualToAnchor(previous->trailingAnchor())
                     : v->leadingAnchor().constraintEqualToAnchor_constant(row->leadingAnchor(), inset),
            v->widthAnchor().constraintEqualToAnchor_multiplier_constant(row->widthAnchor(), 1.0 / double(items.size()),
                                                                         -2 * inset / double(items.size())),
        };
        LayoutConstraint::activateConstraints(cs);
        previous = v.get();
    }
}

// Puts a 1-point line directly under the row given and returns it, so that the next row can hang
// from its bottom edge. The height must stay in step with the 1s summed in kFullHeight.
ui::ViewRef stackedSeparator(ui::LayoutBuilder& b, const ui::ViewRef& box, const ui::ViewRef& above) {
    auto s = layersui::separator(b);
    box->addSubview(s);
    LayoutConstraint::activateConstraints({
        s->leadingAnchor().constraintEqualToAnchor_constant(box->leadingAnchor(), 16),
        s->trailingAnchor().constraintEqualToAnchor_constant(box->trailingAnchor(), -16),
        s->heightAnchor().constraintEqualToConstant(1),
        s->topAnchor().constraintEqualToAnchor(above->bottomAnchor()),
    });
    return s;
}

// Makes one dialog and its whole view tree. The rows are chained from top to bottom, so a row can
// be placed only after the one above it and its separator exist. The wiring at the end reads the
// dialog's fields and therefore has to follow all the assignments.
void build(ui::LayoutBuilder& b) {
    auto dialog = b.make<BriskoLayerOptionsView>();
    dialog->setFrame({0, 0, 320, 600});
    dialog->setBackgroundColor(gfx::Color::clear());

    // The box gets a width and a height below but no position in the dialog; whoever shows the
    // dialog has to place it.
    auto box = b.make<ui::View>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setBackgroundColor(gfx::namedColor("layers.dialog.background"));
    dialog->addSubview(box);
    dialog->dialogView = box;

    // Header: the title and the close button.
    auto header = boxRow(b, box, kHeader);
    LayoutConstraint::activateConstraints({header->topAnchor().constraintEqualToAnchor(box->topAnchor())});
    auto title = b.make<ui::Label>();
    b.text(title, "Layer options");
    title->setFont(gfx::Font::boldSystemFont(16));
    title->setTextColor(gfx::namedColor("layers.dialog.title"));
    title->setFrame({16, 0, kBoxWidth - 72, kHeader});
    header->addSubview(title);
    auto close = b.make<ui::Button>();
    close->setImage_forState(gfx::Image::named("cancelOff"), ui::ControlStateNormal);
    close->setImage_forState(gfx::Image::named("cancelOn"), ui::ControlStateHighlighted);
    close->setFrame({kBoxWidth - 48, 2, 44, 44});
    header->addSubview(close);
    dialog->closeButton = close;

    // The compositing modes, with the highlight behind the chosen one.
    auto modes = boxRow(b, box, kModes);
    LayoutConstraint::activateConstraints({modes->topAnchor().constraintEqualToAnchor(header->bottomAnchor())});
    // Subview order decides what covers what: the backdrop goes in first, the highlight second,
    // and spread adds the buttons last, so both stay behind the button images and texts.
    auto background = b.make<ui::View>();
    background->setBackgroundColor(gfx::namedColor("layers.dialog.modes.background"));
    background->setTranslatesAutoresizingMaskIntoConstraints(false);
    modes->addSubview(background);
    LayoutConstraint::activateConstraints({
        background->leadingAnchor().constraintEqualToAnchor_constant(modes->leadingAnchor(), 8),
        background->trailingAnchor().constraintEqualToAnchor_constant(modes->trailingAnchor(), -8),
        background->topAnchor().constraintEqualToAnchor_constant(modes->topAnchor(), 4),
        background->bottomAnchor().constraintEqualToAnchor_constant(modes->bottomAnchor(), -4),
    });
    background->layer()->setCornerRadius(10);
    dialog->selectedBackground = background;
    auto highlight = b.make<ui::View>();
    highlight->setBackgroundColor(gfx::namedColor("layers.dialog.mode.selected"));
    highlight->setTranslatesAutoresizingMaskIntoConstraints(false);
    highlight->layer()->setCornerRadius(8);
    modes->addSubview(highlight);
    dialog->selectedBlendModeView = highlight;
    dialog->normalButton = layersui::dialogButton(b, "Normal", "Opaque", true);
    dialog->multiplyButton = layersui::dialogButton(b, "Multiply", "Darken-1", true);
    dialog->screenButton = layersui::dialogButton(b, "Screen", "Lighten", true);
    spread(modes, {dialog->normalButton, dialog->multiplyButton, dialog->screenButton}, 12);
    // The highlight is 85.3 - 6 = 79.3 points wide and 60 - 16 = 44 high, a little smaller than a
    // button. This needs normalButton to be in the row already. Its horizontal place comes from
    // the constraints that follow.
    LayoutConstraint::activateConstraints({
        highlight->topAnchor().constraintEqualToAnchor_constant(modes->topAnchor(), 8),
        highlight->bottomAnchor().constraintEqualToAnchor_constant(modes->bottomAnchor(), -8),
        highlight->widthAnchor().constraintEqualToAnchor_constant(dialog->normalButton->widthAnchor(), -6),
    });
    // Three alternatives for the highlight's centre, one per mode. Two active together would
    // contradict each other, so just the normal one is switched on here and activateModeConstraint
    // swaps them later.
    dialog->normalConstraint = highlight->centerXAnchor().constraintEqualToAnchor(dialog->normalButton->centerXAnchor());
    dialog->multiplyConstraint = highlight->centerXAnchor().constraintEqualToAnchor(dialog->multiplyButton->centerXAnchor());
    dialog->screenConstraint = highlight->centerXAnchor().constraintEqualToAnchor(dialog->screenButton->centerXAnchor());
    dialog->normalConstraint->setActive(true);
    dialog->separator1 = stackedSeparator(b, box, modes);

    // Opacity: below the modes in the full layout, under the header in the reduced one.
    auto opacityRow = boxRow(b, box, kOpacity);
    // Both ties for the row's top are made now but left inactive. The full one puts the row at 48
    // + 60 + 1 = 109, the reduced one at 48, over the place of the mode row. The rows below
    // follow, since they hang from this one.
    dialog->constraintLarge2 = opacityRow->topAnchor().constraintEqualToAnchor_constant(dialog->separator1->bottomAnchor(), 0);
    dialog->constraintReduce2 = opacityRow->topAnchor().constraintEqualToAnchor(header->bottomAnchor());
    auto icon = b.make<ui::ImageView>();
    icon->setImage(gfx::Image::named("layersOpacity"));
    icon->setContentMode(ui::ViewContentMode::Center);
    icon->setFrame({12, 4, 44, 44});
    opacityRow->addSubview(icon);
    auto slider = b.make<ui::Slider>();
    // Ends at 60 + 204 = 264, which leaves 16 points to the edge of the box, like the separators.
    slider->setFrame({60, 10, kBoxWidth - 76, 31});
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    slider->setMinimumTrackTintColor(gfx::namedColor("layers.slider.track.filled"));
    slider->setMaximumTrackTintColor(gfx::namedColor("layers.slider.track"));
    opacityRow->addSubview(slider);
    dialog->opacitySlider = slider;
    dialog->separator2 = stackedSeparator(b, box, opacityRow);

    // This row hangs from separator2, not from the box, so it moves up by 61 points together with
    // the opacity row in the reduced layout.
    auto toggles = boxRow(b, box, kToggles);
    LayoutConstraint::activateConstraints({toggles->topAnchor().constraintEqualToAnchor(dialog->separator2->bottomAnchor())});
    dialog->hideButton = layersui::dialogButton(b, "Hide", "eye_black");
    dialog->alphaLockButton = layersui::dialogButton(b, "Lock Alpha", "Unlock");
    spread(toggles, {dialog->hideButton, dialog->alphaLockButton});
    dialog->separator3 = stackedSeparator(b, box, toggles);

    auto actions = boxRow(b, box, kActions);
    LayoutConstraint::activateConstraints({actions->topAnchor().constraintEqualToAnchor(dialog->separator3->bottomAnchor())});
    dialog->duplicateButton = layersui::dialogButton(b, "Duplicate", "layersDuplicate", true);
    dialog->transformButton = layersui::dialogButton(b, "Transform", "layersTransform", true);
    dialog->deleteButton = layersui::dialogButton(b, "Delete", "layersDelete", true);
    spread(actions, {dialog->duplicateButton, dialog->transformButton, dialog->deleteButton});
    dialog->separator4 = stackedSeparator(b, box, actions);

    // Flip up-down sits in the middle, and Rename is tied to its trailing edge. When the reduced
    // layout hides it, its third of the row stays empty and Rename keeps its place.
    auto more = boxRow(b, box, kActions);
    LayoutConstraint::activateConstraints({more->topAnchor().constraintEqualToAnchor(dialog->separator4->bottomAnchor())});
    dialog->flipButton = layersui::dialogButton(b, "Flip", "layersFlip", true);
    dialog->flipUpDownButton = layersui::dialogButton(b, "Flip up-down", "layersFlipUpDown", true);
    dialog->renameButton = layersui::dialogButton(b, "Rename", "layersRename", true);
    spread(more, {dialog->flipButton, dialog->flipUpDownButton, dialog->renameButton});

    // The width is shared by both layouts; the height is one of two alternatives. constraintLarge1
    // and constraintLarge2 belong together: the tall box without the lower opacity row, or the
    // other way round, would leave a gap or let the rows run past the box.
    LayoutConstraint::activateConstraints({box->widthAnchor().constraintEqualToConstant(kBoxWidth)});
    dialog->constraintLarge1 = box->heightAnchor().constraintEqualToConstant(kFullHeight);
    dialog->constraintReduce1 = box->heightAnchor().constraintEqualToConstant(kReducedHeight);
    dialog->constraintLarge1->setActive(true);
    dialog->constraintLarge2->setActive(true);

    // Pairs each button field with its action name through a pointer to member. The fields are
    // read when the loop runs, so a button assigned after it would not be wired.
    const struct {
        ui::ButtonRef BriskoLayerOptionsView::*button;
        const char* action;
        unsigned events;
    } wiring[] = {
        {&BriskoLayerOptionsView::closeButton, "close:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::normalButton, "normal:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::multiplyButton, "multiply:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::screenButton, "screen:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::hideButton, "hide:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::alphaLockButton, "alphaLock:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::deleteButton, "delete:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::transformButton, "transform:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::duplicateButton, "duplicate:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::flipButton, "flip:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::flipUpDownButton, "flipUpDown:", ui::ControlEventTouchUpInside},
        {&BriskoLayerOptionsView::renameButton, "renameLayer:", ui::ControlEventTouchUpInside},
    };
    for (const auto& w : wiring) b.action((*dialog).*(w.button), dialog, w.action, w.events);
    // One drag gives three kinds of event: touch down starts it, each value change reports it, and
    // the release ends it. The release counts inside and outside the slider, because a finger
    // often leaves the narrow track, and the dialog would otherwise stay faded out.
    b.action(slider, dialog, "startOpacityEditing:", ui::ControlEventTouchDown);
    b.action(slider, dialog, "opacity:", ui::ControlEventValueChanged);
    b.action(slider, dialog, "notifyOpacity:", ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside);
    // Puts the dialog among the objects that layerOptionsView searches after instantiating the
    // layout.
    b.topLevel(dialog);
}

}  // namespace

// Ties the action names used by build to the member functions. The strings have to match letter
// for letter, colon included; the compiler can't check them.
void BriskoLayerOptionsView::registerMethods(core::Methods<BriskoLayerOptionsView>& m) {
    m.add("close:", &BriskoLayerOptionsView::close);
    m.add("normal:", &BriskoLayerOptionsView::normal);
    m.add("multiply:", &BriskoLayerOptionsView::multiply);
    m.add("screen:", &BriskoLayerOptionsView::screen);
    m.add("opacity:", &BriskoLayerOptionsView::opacity);
    m.add("startOpacityEditing:", &BriskoLayerOptionsView::startOpacityEditing);
    m.add("notifyOpacity:", &BriskoLayerOptionsView::notifyOpacity);
    m.add("hide:", &BriskoLayerOptionsView::hide);
    m.add("alphaLock:", &BriskoLayerOptionsView::alphaLock);
    // The trailing underscore is needed because delete is a C++ keyword; the action name is a
    // plain string and does without it.
    m.add("delete:", &BriskoLayerOptionsView::delete_);
    m.add("transform:", &BriskoLayerOptionsView::transform);
    m.add("duplicate:", &BriskoLayerOptionsView::duplicate);
    m.add("flip:", &BriskoLayerOptionsView::flip);
    m.add("flipUpDown:", &BriskoLayerOptionsView::flipUpDown);
    m.add("renameLayer:", &BriskoLayerOptionsView::renameLayer);
}

// Can be called repeatedly: the check keeps a second call from registering the name again, so the
// factory calls it each time.
void BriskoLayerOptionsView::registerLayout() {
    if (!ui::LayoutRegistry::hasLayout("BriskoLayerOptionsView"))
        ui::LayoutRegistry::registerLayout("BriskoLayerOptionsView", build);
}

std::shared_ptr<BriskoLayerOptionsView> BriskoLayerOptionsView::layerOptionsView() {
    registerLayout();
    std::shared_ptr<BriskoLayerOptionsView> dialog;
    // Stops at the first object of the right type. A failed cast leaves the pointer null, so a
    // layout without a dialog ends in the null return below, which callers must expect.
    for (const auto& o : ui::LayoutRegistry::instantiateLayout_withOwner("BriskoLayerOptionsView", nullptr))
        if ((dialog = std::dynamic_pointer_cast<BriskoLayerOptionsView>(o))) break;
    if (!dialog) return nullptr;
    // The thumb is set for all three states so that it looks the same while it is dragged. Without
    // the image the slider keeps its own thumb.
    if (auto thumb = gfx::Image::named("Opacity icon-selector"))
        for (unsigned state : {ui::ControlStateNormal, ui::ControlStateHighlighted, ui::ControlStateSelected})
            dialog->opacitySlider->setThumbImage_forState(thumb, state);
    // The larger side is used so that the result does not depend on orientation: a 320 by 460
    // screen gives 460 / 475 = 0.97 both ways. The scale goes on the box alone, which leaves the
    // dialog around it at full size.
    if (ui::Device::currentDevice().userInterfaceIdiom() != ui::UserInterfaceIdiom::Pad) {
        const gfx::Size s = ui::Screen::mainScreen().bounds().size;
        const double larger = std::max(s.width, s.height);
        if (larger < 475) dialog->dialogView->setTransform(gfx::AffineTransform::scale(larger / 475, larger / 475));
    }
    return dialog;
}

BriskoLayerOptionsView::~BriskoLayerOptionsView() = default;

void BriskoLayerOptionsView::close(const core::Value&) { run(closeHandler, *this); }
void BriskoLayerOptionsView::normal(const core::Value&) { run(normalHandler, *this); }
void BriskoLayerOptionsView::multiply(const core::Value&) { run(multiplyHandler, *this); }
void BriskoLayerOptionsView::screen(const core::Value&) { run(screenHandler, *this); }
// The value is not passed along; the handler gets the dialog and can read opacitySlider from it.
void BriskoLayerOptionsView::opacity(const core::Value&) { run(opacityHandler, *this); }
void BriskoLayerOptionsView::hide(const core::Value&) { run(hideHandler, *this); }
void BriskoLayerOptionsView::alphaLock(const core::Value&) { run(alphaLockHandler, *this); }
void BriskoLayerOptionsView::delete_(const core::Value&) { run(deleteHandler, *this); }
void BriskoLayerOptionsView::transform(const core::Value&) { run(transformHandler, *this); }
void BriskoLayerOptionsView::duplicate(const core::Value&) { run(duplicateHandler, *this); }
void BriskoLayerOptionsView::flip(const core::Value&) { run(flipHandler, *this); }
void BriskoLayerOptionsView::flipUpDown(const core::Value&) { run(flipUpDownHandler, *this); }
void BriskoLayerOptionsView::renameLayer(const core::Value&) { run(renameHandler, *this); }

// The handler runs before the fade begins, so it still finds the dialog at its old alpha.
void BriskoLayerOptionsView::startOpacityEditing(const core::Value&) {
    run(startOpacityHandler, *this);
    // The closure holds a shared pointer, so the dialog stays alive as long as the animation keeps
    // the closure, even if its owner lets go of it.
    auto me = std::static_pointer_cast<BriskoLayerOptionsView>(self());
    ui::View::animateWithDuration_animations(0.1, [me] { me->setAlpha(0); });
}

// Mirrors startOpacityEditing: the handler first, then the fade back to full alpha, which does not
// depend on a handler being set.
void BriskoLayerOptionsView::notifyOpacity(const core::Value&) {
    run(notifyOpacityHandler, *this);
    auto me = std::static_pointer_cast<BriskoLayerOptionsView>(self());
    ui::View::animateWithDuration_animations(0.1, [me] { me->setAlpha(1); });
}

// Switches between the 354-point and the 293-point layout. Calling it again with the same value
// ends in the same state.
void BriskoLayerOptionsView::changeReduceMode(bool reduce) {
    reduced_ = reduce;
    // Hiding does not remove a view from the layout: separators 2 to 4 still carry the rows below
    // them. The mode row itself is not hidden, but it is clear, and the opacity row, added later,
    // lies over it.
    for (const ui::ViewRef& v : {ui::ViewRef(normalButton), ui::ViewRef(multiplyButton), ui::ViewRef(screenButton),
                                 ui::ViewRef(flipUpDownButton), separator1, separator2, separator3, separator4,
                                 selectedBackground, selectedBlendModeView})
        if (v) v->setHidden(reduce);
    // The old pair is switched off before the new one goes on; otherwise the box would for a
    // moment have to be 354 and 293 points high at once.
    const auto& on = reduce ? std::vector{constraintReduce1, constraintReduce2} : std::vector{constraintLarge1, constraintLarge2};
    const auto& off = reduce ? std::vector{constraintLarge1, constraintLarge2} : std::vector{constraintReduce1, constraintReduce2};
    LayoutConstraint::deactivateConstraints(off);
    LayoutConstraint::activateConstraints(on);
}

// Any value other than 1 or 2 falls back to the normal mode. Only the highlight's constraint
// changes here; no handler is called.
void BriskoLayerOptionsView::activateModeConstraint(int mode) {
    const ui::LayoutConstraintRef chosen = mode == 1 ? multiplyConstraint : mode == 2 ? screenConstraint : normalConstraint;
    // Turns the other two off first, so that the highlight is never tied to two centres. Going
    // from 0 to 2 switches normal off, leaves multiply off and then switches screen on.
    for (const auto& c : {normalConstraint, multiplyConstraint, screenConstraint})
        if (c && c != chosen) c->setActive(false);
    if (chosen) chosen->setActive(true);
}
