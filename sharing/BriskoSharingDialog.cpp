/*
 * Builds, shows and dismisses an overlay of share buttons. Two tables drive it: kSlots gives the
 * cells and their order, kActions ties a destination code to the selector its button sends.
 * dialogWithDelegate creates and fills the view, showOnView_animated puts it over a host, and a
 * tap comes back through a registered selector to handleButton, which tells the delegate and then
 * dismisses. initWithFrame must have run before any layout or show, since those use the subviews
 * without null checks. The container view_ carries the scale and fade, while the panel inside it
 * carries the rotation.
 */
#include "sharing/BriskoSharingDialog.h"

#include <algorithm>
#include <numbers>
#include <sstream>

#include "platform/gfx/Font.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Device.h"
#include "platform/ui/VisualEffectView.h"
#include "sharing/SharingColors.h"
#include "uikit/DecorationViews.h"
#include "uikit/OstrelOrientationManager.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

constexpr double kCell = 92;        // a destination's cell: the 60-point button and its label
constexpr double kButton = 60;
constexpr double kPadding = 10;
constexpr double kCancelHeight = 48;

// One row serves both ends of a tap: registerMethods registers the selector and selectorForCode
// hands the same text to the button. A code used in kSlots needs a row here, or its button would
// be given a null selector.
struct Action {
    const char* selector;
    int64_t code;
};
constexpr Action kActions[] = {
    {"handleCancel:", BriskoSharingButtonCancel},   {"handleTrash:", BriskoSharingButtonTrash},
    {"handleMail:", BriskoSharingButtonMail},       {"handlePhotos:", BriskoSharingButtonPhotos},
    {"handleFacebook:", BriskoSharingButtonFacebook}, {"handleTwitter:", BriskoSharingButtonTwitter},
    {"handleDropbox:", BriskoSharingButtonDropbox}, {"handleTumblr:", BriskoSharingButtonTumblr},
    {"handleFlickr:", BriskoSharingButtonFlickr},   {"handlePicasa:", BriskoSharingButtonPicasa},
    {"handleBriskoed:", BriskoSharingButtonBriskoed}, {"handleBehance:", BriskoSharingButtonBehance},
    {"handleExport:", BriskoSharingButtonExport},   {"handleMore:", BriskoSharingButtonMore},
    {"handleCopy:", BriskoSharingButtonCopy},
};

const char* selectorForCode(int64_t code)
{
    for (const auto& a : kActions)
        if (a.code == code)
            return a.selector;
    return nullptr;
}

// The layout: destinations in cell order (the tag is the index).
struct Slot {
    // The cell follows from the position in the table, so inserting a row shifts the ones after
    // it. Export is at index 11, which is column 11 % 3 = 2 and row 11 / 3 = 3.
    int64_t code;
    const char* title;
    const char* image;
};
constexpr Slot kSlots[] = {
    {BriskoSharingButtonMail, "Mail", "shareMail"},         {BriskoSharingButtonPhotos, "Photos", "sharePhotos"},
    {BriskoSharingButtonCopy, "Copy", "shareCopy"},         {BriskoSharingButtonFacebook, "Facebook", "shareFacebook"},
    {BriskoSharingButtonTwitter, "Twitter", "shareTwitter"}, {BriskoSharingButtonMore, "More", "shareMore"},
    {BriskoSharingButtonDropbox, "Dropbox", "shareDropbox"}, {BriskoSharingButtonTumblr, "Tumblr", "shareTumblr"},
    {BriskoSharingButtonFlickr, "Flickr", "shareFlickr"},   {BriskoSharingButtonPicasa, "Picasa", "sharePicasa"},
    {BriskoSharingButtonBriskoed, "Gallery", "shareBriskoed"}, {BriskoSharingButtonExport, "Files", "shareExport"},
    {BriskoSharingButtonTrash, "Trash", "shareTrash"},
};
// Rounds up, so a last row that is not full still gets its height: 13 slots give (13 + 2) / 3 = 5
// rows, with Trash alone in the fifth.
constexpr int kRows = (int(std::size(kSlots)) + 2) / 3;

std::vector<long> versionParts(const std::string& v)
{
    std::vector<long> parts;
    std::stringstream in(v);
    std::string piece;
    // A part is read up to its first character that is not a digit, and a part without leading
    // digits counts as 0: 10.0b2 gives 10 and 0. An empty text gives no parts.
    while (std::getline(in, piece, '.')) {
        long n = 0;
        for (char c : piece) {
            if (c < '0' || c > '9')
                break;
            n = n * 10 + (c - '0');
            // Stopping here keeps n small enough for long however many digits the text has; the
            // largest value it can reach is 10000009.
            if (n > 1000000)
                break;
        }
        parts.push_back(n);
    }
    return parts;
}

}  // namespace

void BriskoSharingDialog::registerMethods(core::Methods<BriskoSharingDialog>& m)
{
    for (const auto& a : kActions) {
        int64_t code = a.code;
        m.add(a.selector, std::function<core::Value(BriskoSharingDialog&, const core::Value&)>(
                              [code](BriskoSharingDialog& d, const core::Value& sender) {
                                  d.handleButton(sender.objectAs<ui::View>(), code);
                                  return core::Value();
                              }));
    }
    m.add("outsideViewTapped:", std::function<core::Value(BriskoSharingDialog&, const core::Value&)>(
                                    [](BriskoSharingDialog& d, const core::Value&) {
                                        d.outsideViewTapped();
                                        return core::Value();
                                    }));
    m.add("buttonHighlighted:", std::function<core::Value(BriskoSharingDialog&, const core::Value&)>(
                                    [](BriskoSharingDialog& d, const core::Value& sender) {
                                        d.buttonHighlighted(sender.objectAs<ui::View>());
                                        return core::Value();
                                    }));
    m.add("buttonNormal:", std::function<core::Value(BriskoSharingDialog&, const core::Value&)>(
                               [](BriskoSharingDialog& d, const core::Value& sender) {
                                   d.buttonNormal(sender.objectAs<ui::View>());
                                   return core::Value();
                               }));
}

int BriskoSharingDialog::compareVersions(const std::string& a, const std::string& b)
{
    auto pa = versionParts(a), pb = versionParts(b);
    size_t n = std::max(pa.size(), pb.size());
    for (size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so 8 equals 8.0. Parts are compared as numbers from the left,
        // and the first difference decides: 8.10 against 8.9 gives 1 because 10 > 9 in the second
        // part, where a text comparison would put 8.10 first.
        long x = i < pa.size() ? pa[i] : 0, y = i < pb.size() ? pb[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool BriskoSharingDialog::isNewLook(const std::string& systemVersion, const std::string& machine)
{
    static const char* early[] = {"iPad1,1", "iPhone1,1", "iPhone1,2", "iPhone2,1", "iPhone3,1", "iPhone3,2",
                                  "iPhone3,3", "iPod1,1", "iPod2,1", "iPod2,2", "iPod3,1", "iPod4,1",
                                  "iPad2,1", "iPad2,2", "iPad2,3", "iPad2,4", "iPad3,1", "iPad3,2", "iPad3,3"};
    // The version is tested first, so a system such as 7.1 gets the plain panel on any model; from
    // 8.0 on, only an exact match in the list does.
    if (compareVersions(systemVersion, "8.0") < 0)
        return false;
    return std::none_of(std::begin(early), std::end(early), [&](const char* m) { return machine == m; });
}

std::shared_ptr<BriskoSharingDialog> BriskoSharingDialog::dialogWithDelegate(
    const std::shared_ptr<BriskoSharingDialogDelegate>& delegate)
{
    // The object has to be owned by a shared_ptr before initWithFrame runs, because loadLayout
    // calls shared_from_this to make the dialog the buttons' target. The frame is provisional:
    // showOnView_animated replaces it with the host's bounds.
    auto d = core::make<BriskoSharingDialog>();
    d->initWithFrame({0, 0, 320, 480});
    // Comes after initWithFrame, which creates the labels and button titles; earlier there would
    // be no texts in the tree to work on.
    localizeViewTree(*d);
    d->delegate = delegate;
    return d;
}

void BriskoSharingDialog::loadLayout()
{
    auto self = std::static_pointer_cast<BriskoSharingDialog>(shared_from_this());
    view_ = core::make<ui::View>();
    dialogView_ = core::make<ui::View>();
    dialogView_->setFrame({0, 0, 3 * kCell + 2 * kPadding, kRows * kCell + 2 * kPadding + kCancelHeight});
    // The outside-tap area: everything of the container around the panel.
    auto outside = ui::Button::buttonWithType(ui::ButtonType::Custom);
    outside->addTarget_action_forControlEvents(self, "outsideViewTapped:", ui::ControlEventTouchUpInside);
    outsideView_ = outside;
    // The tap area is added before the panel and so lies behind it; in the other order it would
    // cover the destination buttons and take their taps.
    view_->addSubview(outsideView_);
    view_->addSubview(dialogView_);

    for (size_t tag = 0; tag < std::size(kSlots); ++tag) {
        const Slot& s = kSlots[tag];
        auto cell = core::make<ui::View>();
        // Tag 11 lands at x = 10 + 2 * 92 = 194 and y = 10 + 3 * 92 = 286. The tag stays on the
        // button, since startRing works out its direction from it.
        cell->setFrame({kPadding + columnOfTag(long(tag)) * kCell, kPadding + rowOfTag(long(tag)) * kCell, kCell, kCell});
        auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
        button->setTag(long(tag));
        button->setFrame({(kCell - kButton) / 2, 6, kButton, kButton});
        button->setImage_forState(gfx::Image::named(s.image), 0);
        button->addTarget_action_forControlEvents(self, selectorForCode(s.code), ui::ControlEventTouchUpInside);
        button->addTarget_action_forControlEvents(self, "buttonHighlighted:", ui::ControlEventTouchDown);
        button->addTarget_action_forControlEvents(
            self, "buttonNormal:", ui::ControlEventTouchUpInside | ui::ControlEventTouchUpOutside | ui::ControlEventTouchCancel);
        auto label = core::make<ui::Label>();
        label->setText(s.title);
        label->setFont(gfx::Font::systemFont(12));
        label->setTextColor(sharingColor(SharingColor::Label));
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setFrame({0, 6 + kButton + 4, kCell, 16});
        cell->addSubview(button);
        cell->addSubview(label);
        dialogView_->addSubview(cell);
        destinations_.push_back({s.code, s.title, s.image, button, label});
        if (s.code == BriskoSharingButtonExport) {
            buttonForExport_ = button;
            labelExport_ = label;
        }
    }
    buttonCancel_ = ui::Button::buttonWithType(ui::ButtonType::System);
    buttonCancel_->setTitle_forState("Cancel", 0);
    buttonCancel_->setFrame({kPadding, kPadding + kRows * kCell + 4, 3 * kCell, kCancelHeight - 8});
    buttonCancel_->addTarget_action_forControlEvents(self, "handleCancel:", ui::ControlEventTouchUpInside);
    dialogView_->addSubview(buttonCancel_);
}

void BriskoSharingDialog::initWithFrame(const gfx::Rect& frame)
{
    setFrame(frame);
    loadLayout();
    backgroundView_ = core::make<ui::View>();
    backgroundView_->setFrame(dialogView_->bounds());
    backgroundView_->setBackgroundColor(sharingColor(SharingColor::Dimming));
    backgroundView_->setOpaque(true);
    backgroundView_->setAlpha(0);
    view_->layer()->setCornerRadius(10);

    auto& device = ui::Device::currentDevice();
    newLook_ = isNewLook(device.systemVersion(), device.machine());
    view_->setAlpha(newLook_ ? 1 : 0);
    view_->setTransform(gfx::AffineTransform::scale(1.2, 1.2));
    addSubview(backgroundView_);
    addSubview(view_);
    if (compareVersions(device.systemVersion(), "8.0") < 0) {
        if (buttonForExport_)
            buttonForExport_->setHidden(true);
        if (labelExport_)
            labelExport_->setHidden(true);
    }
    if (newLook_) {
        auto blur = ui::VisualEffectView::withEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::Light));
        blur->setFrame(dialogView_->bounds());
        blur->setClipsToBounds(true);
        blur->layer()->setCornerRadius(10);
        // The cells are already in the panel, so the blur goes in at index 0 to lie behind them.
        dialogView_->insertSubview_atIndex(blur, 0);
    } else {
        dialogView_->setBackgroundColor(sharingColor(SharingColor::PanelFallback));
    }
    dialogView_->setClipsToBounds(true);
    dialogView_->layer()->setCornerRadius(10);
    setNeedsLayout();
}

void BriskoSharingDialog::layoutSubviews()
{
    ui::View::layoutSubviews();
    gfx::Rect b = bounds();
    backgroundView_->setFrame(b);
    // The container keeps its transform (the show and hide scale); set it through bounds and
    // centre, which a transform leaves alone.
    view_->setBounds({0, 0, b.size.width, b.size.height});
    view_->setCenter({b.size.width / 2, b.size.height / 2});
    outsideView_->setFrame({0, 0, b.size.width, b.size.height});
    gfx::Size panel = dialogView_->bounds().size;
    dialogView_->setCenter({b.size.width / 2, b.size.height / 2});
    (void)panel;
}

void BriskoSharingDialog::showOnView_animated(const ui::ViewRef& host, bool animated)
{
    host_ = host;
    setFrame(host->bounds());
    host->addSubview(std::static_pointer_cast<ui::View>(shared_from_this()));
    // Lays the subviews out for the host's size now, so that the animation below covers only the
    // fade and scale and not a jump from the provisional frame.
    layoutIfNeeded();
    auto shown = [this] {
        backgroundView_->setAlpha(0.3);
        view_->setAlpha(1);
        view_->setTransform(gfx::AffineTransform());
    };
    if (animated)
        ui::View::animateWithDuration_animations(0.25, shown);
    else
        shown();
}

void BriskoSharingDialog::warnDelegateWithButton(int64_t code)
{
    if (auto d = delegate.lock())
        d->sharingDialog_didDismissWithButton(*this, code);
}

void BriskoSharingDialog::handleButton(const ui::ViewRef& sender, int64_t code)
{
    warnDelegateWithButton(code);
    // A sender that is not a button gives null here, and the dialog then goes without a ring. An
    // outside tap does not set it.
    dismissButton_ = std::dynamic_pointer_cast<ui::Button>(sender);
    dismissAnimated(true);
}

void BriskoSharingDialog::outsideViewTapped()
{
    warnDelegateWithButton(BriskoSharingButtonCancel);
    dismissAnimated(true);
}

void BriskoSharingDialog::buttonHighlighted(const ui::ViewRef& button)
{
    if (button)
        button->setAlpha(0.8);
}

void BriskoSharingDialog::buttonNormal(const ui::ViewRef& button)
{
    if (button)
        button->setAlpha(1);
}

void BriskoSharingDialog::rotateWithAnimation(bool animated)
{
    const double pi = std::numbers::pi;
    const bool tablet = ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad;
    gfx::Transform3D target = layer()->transform();
    switch (OstrelOrientationManager::sharedManager()->currentOrientation()) {
    case 1:
        target = gfx::Transform3D::identity();
        break;
    case 2:
        if (tablet)
            target = gfx::Transform3D::rotation(pi, 0, 0, 1);
        break;
    case 3:
        target = gfx::Transform3D::rotation(pi / 2, 0, 0, 1);
        break;
    case 4:
        target = gfx::Transform3D::rotation(-pi / 2, 0, 0, 1);
        break;
    default:
        break;
    }
    auto panel = dialogView_;
    if (panel->layer()->transform() == target)
        return;
    if (animated)
        ui::View::animateWithDuration_animations(0.3, [panel, target] { panel->layer()->setTransform(target); });
    else
        panel->layer()->setTransform(target);
}

ui::ButtonRef BriskoSharingDialog::buttonForCode(int64_t code) const
{
    if (code == BriskoSharingButtonCancel)
        return buttonCancel_;
    for (const auto& d : destinations_)
        if (d.code == code)
            return d.button;
    return nullptr;
}

void BriskoSharingDialog::startRing(const ui::ButtonRef& button)
{
    auto cell = button->superview();
    auto host = host_.lock();
    // The ring needs a place in the view tree to be converted from and a living host to be put
    // into; without them the dismissal goes on without it.
    if (!cell || !cell->superview() || !host)
        return;
    gfx::Rect f = cell->frame();
    double side = std::max(f.size.width, f.size.height);
    gfx::Rect square{f.origin.x + f.size.width / 2 - side / 2, f.origin.y + f.size.height / 2 - side / 2, side, side};
    auto ring = core::make<OstrelCircleView>();
    ring->setBackgroundColor(gfx::Color::clear());
    ring->setColor(sharingColor(SharingColor::Ring));
    // The ring goes into the host, not the dialog, so the dialog's fade and scale do not touch it;
    // its frame is therefore converted to the host's coordinates.
    ring->setFrame(cell->superview()->convertRect_toView(square, host.get()));
    host->addSubview(ring);
    ring_ = ring;
    // The ring drifts toward the cell in column 1, row 1. A button in column 0 gives dx = 8.5,
    // column 1 gives 0 and column 2 gives -8.5; row 3 gives dy = -17. Both steps add the offset,
    // so the whole move is twice that.
    double dx = -8.5 * (columnOfTag(button->tag()) - 1), dy = -8.5 * (rowOfTag(button->tag()) - 1);
    gfx::Rect bounds = ring->bounds();
    ui::View::animateWithDuration_animations_completion(
        0.125,
        [ring, bounds, dx, dy] {
            ring->setBounds({0, 0, bounds.size.width * 1.1, bounds.size.height * 1.1});
            ring->setAlpha(0.5);
            ring->setCenter({ring->center().x + dx, ring->center().y + dy});
        },
        [ring, bounds, dx, dy](bool) {
            // The second step starts from the completion of the first and sizes from the original
            // bounds, so a 92-point ring goes to 101.2 and then to 73.6. The two last 0.25
            // seconds, as long as the hide animation.
            ui::View::animateWithDuration_animations_completion(
                0.125,
                [ring, bounds, dx, dy] {
                    ring->setBounds({0, 0, bounds.size.width * 0.8, bounds.size.height * 0.8});
                    ring->setAlpha(0);
                    ring->setCenter({ring->center().x + dx, ring->center().y + dy});
                },
                [ring](bool) { ring->removeFromSuperview(); });
        });
}

void BriskoSharingDialog::dismissAnimated(bool animated)
{
    auto self = std::static_pointer_cast<BriskoSharingDialog>(shared_from_this());
    // Holding a shared pointer keeps the dialog alive until the completion has removed it, even if
    // the host or the caller lets go earlier.
    auto hidden = [self] {
        self->backgroundView_->setAlpha(0);
        self->view_->setAlpha(0);
        self->view_->setTransform(gfx::AffineTransform::scale(0.85, 0.85));
    };
    if (!animated) {
        hidden();
        removeFromSuperview();
        return;
    }
    // Started before the hide, so the ring's frame is converted while the container has not yet
    // been scaled down.
    if (auto button = dismissButton())
        startRing(button);
    ui::View::animateWithDuration_animations_completion(0.25, hidden, [self](bool) { self->removeFromSuperview(); });
}
