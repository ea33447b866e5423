/*
 * Builds the view trees of the layers panel's rows in code and lends the dialogs their shared
 * pieces. registerLayersLayouts puts the builders into the layout registry under the row's name,
 * so it has to run before a row is loaded by that name. Both builders create the row, add its
 * subviews from back to front, hand them over through the row's setters and end by passing the row
 * to topLevel. Row buttons are bound to the row by action name, so those strings must match what
 * the row class registers.
 */
#include "layers/LayersLayouts.h"

#include <algorithm>
#include <cmath>

#include "layers/BriskoLayerButton.h"
#include "layers/BriskoLayerOptionsView.h"
#include "layers/BriskoLayerPaperView.h"
#include "layers/BriskoLayersViewController.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "uikit/ViewCategories.h"

namespace layersui {

namespace {

// The dialog's button: picture and title side by side, the picture no taller than the
// button; or, in the rows of three, the picture above the title, made smaller to leave the
// title its line, so that the longer titles keep the dialog's one text size.
class DialogButton : public ui::Button {
    OSTREL_CLASS(DialogButton, ui::Button)
public:
    bool stacked = false;
    // Lets the base class lay out first and then overrides the frames of picture and title. With
    // either of them missing it returns early and the base layout stands.
    void layoutSubviews() override {
        ui::Button::layoutSubviews();
        const auto& image = imageView()->image();
        const auto& label = titleLabel();
        if (!image || label->text().empty()) return;
        const gfx::Rect box = bounds();
        const gfx::Size title = label->sizeThatFits({0, 0});
        const double lineHeight = std::ceil(title.height);
        imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        if (!stacked) {
            // Side by side, the picture takes a square and the title what is left. In a 140 x 44
            // box with a 44-point picture, a 60-point title gets its full width and the pair
            // starts at x = 18; a 120-point title is held to 96 and the pair starts at 0.
            const double side = std::min(image->size().height, box.size.height);
            const double width = std::min(std::ceil(title.width), std::max(0.0, box.size.width - side));
            const double x = std::round((box.size.width - side - width) / 2);
            imageView()->setFrame({x, std::round((box.size.height - side) / 2), side, side});
            label->setFrame({x + side, std::round((box.size.height - lineHeight) / 2), width, lineHeight});
            return;
        }
        // Stacked, the title's line is reserved first and the picture shrinks into the rest. A 90
        // x 60 box with a 16-point line and a 48-point picture gives a side of 44, the title
        // starting at y = 44. The outer max keeps the side from going negative in a box lower than
        // the line.
        const double side = std::max(0.0, std::min({image->size().height, box.size.height - lineHeight, box.size.width}));
        const double top = std::round((box.size.height - side - lineHeight) / 2);
        imageView()->setFrame({std::round((box.size.width - side) / 2), top, side, side});
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setFrame({0, top + side, box.size.width, lineHeight});
    }
};

}  // namespace

ui::ButtonRef dialogButton(ui::LayoutBuilder& b, const std::string& title, const std::string& image, bool stacked) {
    auto button = b.make<DialogButton>();
    button->stacked = stacked;
    b.title(button, title);
    button->setTitleColor_forState(gfx::namedColor("layers.dialog.text"), ui::ControlStateNormal);
    button->setTitleColor_forState(gfx::namedColor("layers.dialog.text.pressed"), ui::ControlStateHighlighted);
    button->titleLabel()->setFont(gfx::Font::systemFont(13));
    button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button->titleLabel()->setMinimumScaleFactor(0.6);
    if (auto img = gfx::Image::named(image)) button->setImage_forState(img, ui::ControlStateNormal);
    return button;
}

ui::ViewRef separator(ui::LayoutBuilder& b) {
    auto line = b.make<ui::View>();
    line->setTranslatesAutoresizingMaskIntoConstraints(false);
    line->setBackgroundColor(gfx::namedColor("layers.separator"));
    line->setUserInteractionEnabled(false);
    return line;
}

void styleBox(ui::View& box, double cornerRadius) {
    box.layer()->setCornerRadius(cornerRadius);
    box.setClipsToBounds(true);
    uikit::setBorderWidth(box, 1);
    uikit::setBorderColor(box, gfx::namedColor("layers.dialog.border"));
}

// view alone gives up its autoresizing mask; placing to is up to the caller. Both must already
// share a view tree, since constraints between unrelated views cannot be activated.
void pin(const ui::ViewRef& view, const ui::ViewRef& to) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    ui::LayoutConstraint::activateConstraints({
        view->leadingAnchor().constraintEqualToAnchor(to->leadingAnchor()),
        view->trailingAnchor().constraintEqualToAnchor(to->trailingAnchor()),
        view->topAnchor().constraintEqualToAnchor(to->topAnchor()),
        view->bottomAnchor().constraintEqualToAnchor(to->bottomAnchor()),
    });
}

}  // namespace layersui

namespace {

constexpr double kRowWidth = BriskoLayersViewController::kWidth;

ui::ButtonRef rowButton(ui::LayoutBuilder& b, const ui::ViewRef& into, double x, const std::shared_ptr<BriskoLayerButton>& row,
                        const char* action) {
    auto button = b.make<ui::Button>();
    // Centred in the container: 18 points above and below a 44-point button make up its 80-point
    // height.
    button->setFrame({x, 18, 44, 44});
    into->addSubview(button);
    b.action(button, row, action, ui::ControlEventTouchUpInside);
    return button;
}

// The row of one layer: 86 points; the thumbnail at the left, the visibility button beside it,
// then the name (other rows) or the mode, alpha-lock and settings buttons (the current row).
void buildLayerRow(ui::LayoutBuilder& b) {
    auto row = b.make<BriskoLayerButton>();
    row->setFrame({0, 0, kRowWidth, BriskoLayerButton::kHeight});
    row->setBackgroundColor(gfx::Color::clear());

    // Added first, so it lies beneath the container, and fully transparent, so a new row does not
    // look current until its alpha is raised.
    auto selected = b.make<ui::View>();
    selected->setFrame(row->bounds());
    selected->setBackgroundColor(gfx::namedColor("layers.row.selected"));
    selected->setUserInteractionEnabled(false);
    selected->setAlpha(0);
    row->addSubview(selected);
    row->setSelectedView(selected);

    auto container = b.make<ui::View>();
    container->setFrame({4, 3, kRowWidth - 8, BriskoLayerButton::kHeight - 6});
    container->setBackgroundColor(gfx::Color::clear());
    container->layer()->setCornerRadius(8);
    row->addSubview(container);
    row->setContainerView(container);

    auto thumb = b.make<ui::ImageView>();
    thumb->setFrame({8, 5, 88, 70});
    thumb->setContentMode(ui::ViewContentMode::ScaleAspectFit);
    thumb->setBackgroundColor(gfx::namedColor("layers.thumbnail.background"));
    thumb->setUserInteractionEnabled(false);
    uikit::setBorderWidth(*thumb, 1);
    uikit::setBorderColor(*thumb, gfx::namedColor("layers.thumbnail.border"));
    container->addSubview(thumb);
    row->setImageView(thumb);

    row->setHiddenButton(rowButton(b, container, 102, row, "hidden:"));
    auto name = b.make<ui::Label>();
    // The name starts at 150 and the mode button at 152, so the name shares one area with the
    // three buttons after it and the row must show one or the other. The width leaves 8 points
    // free at the container's right edge.
    name->setFrame({150, 0, kRowWidth - 8 - 158, BriskoLayerButton::kHeight - 6});
    name->setFont(gfx::Font::systemFont(15));
    name->setTextColor(gfx::namedColor("layers.row.text"));
    name->setUserInteractionEnabled(false);
    container->addSubview(name);
    row->setLayerName(name);
    row->setBlendModeButton(rowButton(b, container, 152, row, "blendMode:"));
    row->setAlphaLockButton(rowButton(b, container, 204, row, "alphaLock:"));
    auto settings = rowButton(b, container, 256, row, "settings:");
    // This pair of images does not depend on the layer, so it is set here; the other three buttons
    // leave this builder without an image.
    settings->setImage_forState(gfx::Image::named("settingsOff"), ui::ControlStateNormal);
    settings->setImage_forState(gfx::Image::named("settingsOn"), ui::ControlStateHighlighted);
    row->setSettingsButton(settings);

    auto line = b.make<ui::View>();
    // The line belongs to the row, not to the container, so its x of 12 is the container's 4 plus
    // the thumbnail's 8 and lines up with the picture.
    line->setFrame({12, BriskoLayerButton::kHeight - 1, kRowWidth - 12, 1});
    line->setBackgroundColor(gfx::namedColor("layers.separator"));
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    row->setSeparatorView(line);
    b.topLevel(row);
}

void buildAddRow(ui::LayoutBuilder& b) {
    auto row = b.make<BriskoAddLayerButton>();
    row->setFrame({0, 0, kRowWidth, BriskoAddLayerButton::kHeight});
    // The row itself has the pressed colour and the view on top of it the normal one, so hiding or
    // fading that view is enough to show a press.
    row->setBackgroundColor(gfx::namedColor("layers.addrow.pressed"));
    auto background = b.make<ui::View>();
    background->setFrame(row->bounds());
    background->setBackgroundColor(gfx::namedColor("layers.addrow.background"));
    background->setUserInteractionEnabled(false);
    row->addSubview(background);
    row->setBackgroundView(background);
    auto icon = b.make<ui::ImageView>();
    icon->setImage(gfx::Image::named("layersAdd"));
    icon->setContentMode(ui::ViewContentMode::Center);
    icon->setFrame({14, 5, 44, 44});
    icon->setUserInteractionEnabled(false);
    row->addSubview(icon);
    auto label = b.make<ui::Label>();
    b.text(label, "Add layer");
    label->setFont(gfx::Font::systemFont(15, gfx::FontWeight::Semibold));
    label->setTextColor(gfx::namedColor("layers.addrow.text"));
    label->setFrame({66, 0, kRowWidth - 80, BriskoAddLayerButton::kHeight});
    label->setUserInteractionEnabled(false);
    row->addSubview(label);
    auto line = b.make<ui::View>();
    line->setFrame({0, BriskoAddLayerButton::kHeight - 1, kRowWidth, 1});
    line->setBackgroundColor(gfx::namedColor("layers.separator"));
    line->setUserInteractionEnabled(false);
    row->addSubview(line);
    b.topLevel(row);
}

}  // namespace

void registerLayersLayouts() {
    // Calling this again changes nothing for these two names: a layout that is already registered
    // is kept.
    if (!ui::LayoutRegistry::hasLayout("BriskoLayerButton")) ui::LayoutRegistry::registerLayout("BriskoLayerButton", buildLayerRow);
    if (!ui::LayoutRegistry::hasLayout("BriskoAddLayerButton"))
        ui::LayoutRegistry::registerLayout("BriskoAddLayerButton", buildAddRow);
    BriskoLayerOptionsView::registerLayout();
    BriskoLayerPaperView::registerLayout();
}
