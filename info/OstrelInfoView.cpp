/*
 * Slides a panel of rows over a host view, from the left on the pad and from the right on the
 * phone, and carries out what the rows ask for. showInfoOnView() builds the panel from its layout,
 * puts it in a transparent overlay and stores it in the onScreen() slot, which allows one panel at
 * a time. Row taps arrive as action names that registerMethods() maps to methods; these open the
 * preferences page, an alert, another screen, a mail draft or a web page. close() first puts away
 * an open preferences page, then slides the panel out, and finishClose() empties the slot. Most
 * deferred blocks hold the panel weakly and do nothing to it once it is gone.
 */
#include "info/OstrelInfoView.h"

#include "canvas/OstrelUserDefaults.h"
#include "canvas/SettingsKeys.h"
#include "editor/model/OstrelColorModel.h"
#include "platform/gfx/NamedColors.h"
#include "info/InfoLayouts.h"
#include "info/InfoSettings.h"
#include "info/OstrelInfoEditor.h"
#include "info/OstrelOtherApps.h"
#include "info/OstrelPrompts.h"
#include "platform/core/Bundle.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/core/NotificationCenter.h"
#include "platform/services/DesktopHandOff.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/Window.h"
#include "services/OstrelServices.h"
#include "tutorial/OstrelHelp.h"
#include "tutorial/OstrelOnboardingView.h"
#include "uikit/ColorUtilities.h"
#include "uikit/ViewTreeLocalizer.h"

namespace {

constexpr double kSlide = 0.25;
constexpr double kRowHeight = 44;
// One row of 44 points plus its 1 point separator. Changing the row height without this value
// opens gaps between rows or makes them overlap.
constexpr double kRowPitch = 45;
// Also the height that layoutSubviews() gives the header, so the header ends exactly where the
// first separator is drawn.
constexpr double kFirstSeparator = 182;
// addRow() puts this tag on the bar in each row, and the preferences code finds the bar again by
// it. It has to differ from the tag of any other view inside a row.
constexpr long kSelectionBarTag = 12;

// Holds a strong reference, so the panel stays alive from showInfoOnView() until finishClose() or
// resetForTesting() empties it. It is returned by reference because callers assign and reset it in
// place.
OstrelInfoViewRef& onScreen() {
    static OstrelInfoViewRef v;
    return v;
}

bool isPad() { return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::Pad; }

std::string L(const std::string& key) { return core::localizedString(key); }

// An empty name gives null without a lookup. addRow() relies on this to tell rows with a picture
// from rows without one.
gfx::ImageRef image(const std::string& name) { return name.empty() ? nullptr : gfx::Image::named(name); }

void presentAlert(const std::string& title, const std::string& message) {
    // An alert needs a view controller to present it. When the editor has none, the text goes to
    // the log instead and nothing appears on screen.
    auto vc = OstrelInfoEditor::current().editorViewController();
    if (!vc) {
        core::logWarning("%s: %s", title.c_str(), message.c_str());
        return;
    }
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(title, message,
                                                                                      ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("OK"), ui::AlertActionStyle::Default, nullptr));
    vc->presentViewController_animated_completion(alert, true, nullptr);
}

}  // namespace

// ---- Row button ------------------------------------------------------------------------------

void OstrelInfoRowButton::setBlock(Block block, bool pad) {
    // Stored before updateColors() runs at the end, since that picks the background by block. In
    // the lower block only the pad gives a pressed title its own colour; on the phone the title
    // looks the same in all three states.
    block_ = block;
    if (block == Block::Upper) {
        setTitleColor_forState(gfx::namedColor("info.row.title"), ui::ControlStateNormal);
        setTitleColor_forState(gfx::namedColor("info.row.title.selected"), ui::ControlStateHighlighted);
        setTitleColor_forState(gfx::namedColor("info.row.title.selected"), ui::ControlStateSelected);
    } else {
        setTitleColor_forState(gfx::namedColor("info.lower.title"), ui::ControlStateNormal);
        setTitleColor_forState(gfx::namedColor("info.lower.title"), ui::ControlStateSelected);
        setTitleColor_forState(pad ? gfx::namedColor("info.lower.title.highlighted") : gfx::namedColor("info.lower.title"),
                               ui::ControlStateHighlighted);
    }
    updateColors();
}

void OstrelInfoRowButton::layoutSubviews() {
    // The base class lays out first and the frames below then replace its result. In the other
    // order the base layout would overwrite them.
    ui::Button::layoutSubviews();
    // The image 60 points from the right edge, the title 20 points from the left edge.
    const double w = bounds().size.width, h = bounds().size.height;
    if (auto iv = imageView(); iv && currentImage()) {
        gfx::Size s = currentImage()->size();
        iv->setFrame(gfx::Rect(w - 60, (h - s.height) / 2, s.width, s.height));
    }
    if (auto t = titleLabel()) {
        gfx::Size s = t->sizeThatFits(gfx::Size(w, h));
        // The 90 points kept free are the 20 on the left, the 60 from the image to the right edge
        // and a gap of 10. In a row 320 wide a long title is cut to 230 points and ends at 250,
        // while the image starts at 260. The outer max keeps the width from going negative in a
        // very narrow row.
        t->setFrame(gfx::Rect(20, (h - s.height) / 2, std::max(0.0, std::min(s.width, w - 90)), s.height));
    }
}

void OstrelInfoRowButton::setHighlighted(bool h) {
    // The base call has to come first, because updateColors() reads the state back through
    // isHighlighted() and isSelected().
    OstrelButton::setHighlighted(h);
    updateColors();
}

void OstrelInfoRowButton::setSelected(bool s) {
    OstrelButton::setSelected(s);
    updateColors();
}

// An upper row is lit while pressed or selected. A lower row reacts to pressing alone and is
// otherwise clear, so that the blue view addButtons() lays behind the lower block shows through.
void OstrelInfoRowButton::updateColors() {
    const bool lit = isHighlighted() || isSelected();
    if (block_ == Block::Upper)
        setBackgroundColor(lit ? gfx::namedColor("PreferenceBlue") : gfx::namedColor("info.background"));
    else
        setBackgroundColor(isHighlighted() ? gfx::namedColor("info.lower.row.highlighted") : gfx::Color::clear());
}

// ---- The panel -------------------------------------------------------------------------------

void OstrelInfoView::registerMethods(core::Methods<OstrelInfoView>& m) {
    // These strings are the link between names and code: the row tables in addButtons(), the close
    // button, the overlay and the notification observer all refer to methods by them. Rename one
    // here and its users must change too. The entries starting with "set" take a value and store
    // it, the others react to an event.
    m.add("close:", &OstrelInfoView::close);
    m.add("preferences:", &OstrelInfoView::preferences);
    m.add("tutorial:", &OstrelInfoView::tutorial);
    m.add("helpAndTips:", &OstrelInfoView::helpAndTips);
    m.add("resetColors:", &OstrelInfoView::resetColors);
    m.add("otherApps:", &OstrelInfoView::otherApps);
    m.add("instagram:", &OstrelInfoView::instagram);
    m.add("rateThisApp:", &OstrelInfoView::rateThisApp);
    m.add("writeUs:", &OstrelInfoView::writeUs);
    m.add("tellAFriend:", &OstrelInfoView::tellAFriend);
    m.add("ourWebsite:", &OstrelInfoView::ourWebsite);
    m.add("credits:", &OstrelInfoView::credits);
    m.add("twitter:", &OstrelInfoView::twitter);
    m.add("follow:", &OstrelInfoView::follow);
    m.add("setShadowView:", &OstrelInfoView::setShadowView);
    m.add("setScrollView:", &OstrelInfoView::setScrollView);
    m.add("setNavigationBar:", &OstrelInfoView::setNavigationBar);
    m.add("setCloseButton:", &OstrelInfoView::setCloseButton);
    m.add("setPreferencesView:", &OstrelInfoView::setPreferencesView);
    m.add("setPreferencesBackButton:", &OstrelInfoView::setPreferencesBackButton);
    m.add("setEnableSoundsSwitch:", &OstrelInfoView::setEnableSoundsSwitch);
    m.add("setDisplayColorsSwitch:", &OstrelInfoView::setDisplayColorsSwitch);
    m.add("setAutosaveDrawingsSwitch:", &OstrelInfoView::setAutosaveDrawingsSwitch);
    m.add("setEnableLongPressSwitch:", &OstrelInfoView::setEnableLongPressSwitch);
    m.add("setEnable3DTouchSwitch:", &OstrelInfoView::setEnable3DTouchSwitch);
    m.add("setEnablePSDasNativeSwitch:", &OstrelInfoView::setEnablePSDasNativeSwitch);
    m.add("setUseICloudDriveAsDefaultDirectory:", &OstrelInfoView::setUseICloudDriveAsDefaultDirectory);
    m.add("setEnableGridSwitch:", &OstrelInfoView::setEnableGridSwitch);
    m.add("setOpenANewDrawingSwitch:", &OstrelInfoView::setOpenANewDrawingSwitch);
    m.add("setFingerActionButton:", &OstrelInfoView::setFingerActionButton);
    m.add("setFingerActionArrowButton:", &OstrelInfoView::setFingerActionArrowButton);
    m.add("enableSounds:", &OstrelInfoView::enableSounds);
    m.add("displayColors:", &OstrelInfoView::displayColors);
    m.add("autosaveDrawings:", &OstrelInfoView::autosaveDrawings);
    m.add("enableLongPress:", &OstrelInfoView::enableLongPress);
    m.add("enable3Dtouch:", &OstrelInfoView::enable3Dtouch);
    m.add("enablePSDAsNative:", &OstrelInfoView::enablePSDAsNative);
    m.add("enableICloudDrive:", &OstrelInfoView::enableICloudDrive);
    m.add("enableGrid:", &OstrelInfoView::enableGrid);
    m.add("openANewDrawing:", &OstrelInfoView::openANewDrawing);
    m.add("fingerAction:", &OstrelInfoView::fingerAction);
}

OstrelInfoView::OstrelInfoView() = default;

OstrelInfoView::~OstrelInfoView() = default;

OstrelInfoViewRef OstrelInfoView::currentInfoView() { return onScreen(); }

// Takes the panel down at once, without the slide or the closing of a preferences page that
// close() goes through. The observer and the overlay are dealt with while the panel is still held;
// the slot is emptied last, and also when no panel was up.
void OstrelInfoView::resetForTesting() {
    if (auto v = onScreen()) {
        core::NotificationCenter::defaultCenter().removeObserver(v.get());
        if (auto o = v->overlay_.lock()) o->removeFromSuperview();
    }
    onScreen().reset();
}

bool OstrelInfoView::pad() const { return isPad(); }

// As in the setters that follow, the cast leaves the member null when the value holds no object or
// one of another type. That is why the code tests these members before using them.
void OstrelInfoView::setShadowView(const core::Value& v) { shadowView_ = std::dynamic_pointer_cast<ui::View>(v.objectValue()); }
void OstrelInfoView::setScrollView(const core::Value& v) {
    scrollView_ = std::dynamic_pointer_cast<OstrelScrollView>(v.objectValue());
}
void OstrelInfoView::setNavigationBar(const core::Value& v) {
    navigationBar_ = std::dynamic_pointer_cast<ui::View>(v.objectValue());
}
void OstrelInfoView::setCloseButton(const core::Value& v) { closeButton_ = std::dynamic_pointer_cast<ui::View>(v.objectValue()); }
void OstrelInfoView::setPreferencesView(const core::Value& v) {
    preferencesView_ = std::dynamic_pointer_cast<ui::View>(v.objectValue());
}
void OstrelInfoView::setPreferencesBackButton(const core::Value& v) {
    preferencesBackButton_ = std::dynamic_pointer_cast<ui::View>(v.objectValue());
}

void OstrelInfoView::showInfoOnView(const ui::ViewRef& host) {
    // A second call while a panel is up does nothing, and that includes the time it is still
    // sliding out, since the slot is emptied only in finishClose().
    if (onScreen() || !host) return;
    registerInfoLayouts();
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner("OstrelInfoView", nullptr);
    OstrelInfoViewRef panel;
    for (const auto& o : objects)
        if ((panel = std::dynamic_pointer_cast<OstrelInfoView>(o))) break;
    // The slot has not been filled yet at this point, so a layout without a panel leaves it empty
    // and a later call can try again.
    if (!panel) {
        core::logError("The info panel's layout has no panel");
        return;
    }
    onScreen() = panel;
    panel->host_ = host;
    const bool padIdiom = isPad();

    // The overlay takes every touch outside the panel.
    auto overlay = core::make<ui::Control>();
    // The frame gives the overlay its size right away, and the constraints below then tie it to
    // all four edges of the host. It has to be a subview of the host before they are made, because
    // the bars in the format strings stand for its superview.
    overlay->setFrame(host->bounds());
    overlay->setBackgroundColor(gfx::Color::clear());
    host->addSubview(overlay);
    overlay->setTranslatesAutoresizingMaskIntoConstraints(false);
    {
        std::map<std::string, std::shared_ptr<ui::LayoutItem>> named = {{"superview", overlay}};
        auto cs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|[superview]|", 0, {}, named);
        auto vs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[superview]|", 0, {}, named);
        cs.insert(cs.end(), vs.begin(), vs.end());
        ui::LayoutConstraint::activateConstraints(cs);
    }
    panel->overlay_ = overlay;

    // The insets stay zero on the pad and when the host is not in a window. addButtons() uses the
    // top inset to place the lower block and the bottom one, through blueMaskConstant_, to size
    // the blue behind it, so both are set before it is called.
    panel->insets_ = gfx::EdgeInsets();
    if (!padIdiom)
        if (auto w = host->window()) panel->insets_ = w->safeAreaInsets();
    panel->blueMaskConstant_ = panel->insets_.bottom + 1;

    const double width = padIdiom ? 320 : host->bounds().size.width;
    const double height = host->bounds().size.height;
    panel->width_ = width;
    // The starting place is just outside the host: on the pad x is -320, on a phone 390 points
    // wide x is 390. The animation further down brings x to 0 in both cases.
    panel->setFrame(gfx::Rect(padIdiom ? -width : width, 0, width, height));
    if (panel->scrollView_) panel->scrollView_->setFrame(panel->bounds());
    // layoutSubviews() uses 320 - scrollTrailing_ as the width of the header and the links. On a
    // phone 390 points wide this takes 70 off the value, which makes both 70 points wider.
    if (width > 320) panel->scrollTrailing_ -= (width - 320);

    // The layout's own close button and navigation bar are taken out in favour of the button built
    // here. It is added to the scroll view, so it moves along with the rows.
    if (panel->closeButton_) panel->closeButton_->removeFromSuperview();
    if (panel->navigationBar_) panel->navigationBar_->removeFromSuperview();
    auto closeButton = ui::Button::buttonWithType(ui::ButtonType::System);
    closeButton->setImage_forState(image("Close parametre"), ui::ControlStateNormal);
    closeButton->setFrame(gfx::Rect(0, 0, 50, 50));
    closeButton->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    // Its ring clear of the window's edge.
    closeButton->setContentEdgeInsets(gfx::EdgeInsets(0, 12, 0, 0));
    closeButton->addTarget_action_forControlEvents(panel, "close:", ui::ControlEventTouchUpInside);
    panel->navigationBarCloseButton_ = closeButton;
    if (panel->scrollView_) panel->scrollView_->addSubview(closeButton);

    // Needs width_, the insets and the scroll view's frame from the steps above, because the rows
    // are placed by numbers and not by constraints.
    panel->addButtons();

    overlay->addSubview(panel);
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    {
        std::map<std::string, std::shared_ptr<ui::LayoutItem>> named = {{"infoView", panel}};
        // Pins the panel to the overlay's left edge at its fixed width, the same place where the
        // slide ends. A later layout pass therefore leaves it where the animation put it.
        auto cs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views(
            "H:|[infoView(" + std::to_string(int(width)) + ")]", 0, {}, named);
        auto vs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[infoView]|", 0, {}, named);
        cs.insert(cs.end(), vs.begin(), vs.end());
        ui::LayoutConstraint::activateConstraints(cs);
    }
    if (panel->shadowView_) panel->shadowView_->setAlpha(0);
    std::weak_ptr<OstrelInfoView> weak = panel;
    ui::View::animateWithDuration_animations(kSlide, [weak, width, height] {
        auto p = weak.lock();
        if (!p) return;
        p->setFrame(gfx::Rect(0, 0, width, height));
        if (p->shadowView_) p->shadowView_->setAlpha(1);
    });
    // A touch on the overlay closes the panel as soon as the finger goes down. This matters on the
    // pad, where the overlay shows beside the 320 point panel; on the phone the panel covers it.
    overlay->addTarget_action_forControlEvents(panel, "close:", ui::ControlEventTouchDown);
    // Calls the registered setter when the iCloud folder setting changes elsewhere, so the panel
    // hears of it while open. finishClose() and resetForTesting() undo this registration.
    core::NotificationCenter::defaultCenter().addObserver(panel, "setUseICloudDriveAsDefaultDirectory:",
                                                          settings::kUseICloudAsDefaultFolderDidChange);
    OstrelOnboardingView::setDisable(false);
    OstrelHelp::setDisable(false);
}

ui::ViewRef OstrelInfoView::addSeparator(double y, OstrelInfoRowButton::Block block) {
    auto line = core::make<ui::View>();
    line->setFrame(gfx::Rect(0, y, std::max(320.0, width_), 1));
    line->setBackgroundColor(block == OstrelInfoRowButton::Block::Upper ? gfx::namedColor("info.row.separator")
                                                                        : gfx::namedColor("info.lower.separator"));
    // The line is decoration and must not take touches meant for the list.
    line->setUserInteractionEnabled(false);
    if (scrollView_) scrollView_->addSubview(line);
    separators_.push_back(line);
    return line;
}

std::shared_ptr<OstrelInfoRowButton> OstrelInfoView::addRow(const std::string& title, const std::string& img,
                                                            const std::string& secondImage, const std::string& action,
                                                            double y, OstrelInfoRowButton::Block block) {
    // Empty arguments are allowed: no title gives a blank row, no image leaves out the picture and
    // its insets, and no action leaves the row without a target. The phone's filler row uses all
    // of these.
    auto b = core::make<OstrelInfoRowButton>();
    b->setFrame(gfx::Rect(0, y, width_, kRowHeight));
    b->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Left);
    b->setTitle_forState(title.empty() ? std::string() : L(title), ui::ControlStateNormal);
    b->titleLabel()->setFont(gfx::Font::systemFont(17));
    if (auto i = image(img)) {
        b->setImage_forState(i, ui::ControlStateNormal);
        b->setImageEdgeInsets(gfx::EdgeInsets(0, width_ - 60, 0, 0));
        // In a left-aligned button the title follows the image, so the inset takes the image's
        // width off again. With an image 24 points wide the inset is -4, which moves the title
        // from 24 back to 20. layoutSubviews() sets the same positions directly.
        b->setTitleEdgeInsets(gfx::EdgeInsets(0, 20 - i->size().width, 0, 0));
    } else {
        b->setTitleEdgeInsets(gfx::EdgeInsets(0, 20, 0, 0));
    }
    // The second picture replaces the first while the row is selected on the pad, but while it is
    // pressed on the phone. Rows with an empty second name keep one picture throughout.
    if (auto second = image(secondImage)) b->setImage_forState(second, pad() ? ui::ControlStateSelected : ui::ControlStateHighlighted);
    b->setBlock(block, pad());
    // shared_from_this() needs the panel to be owned by a shared pointer already, so rows can't be
    // added from the constructor.
    if (!action.empty()) b->addTarget_action_forControlEvents(shared_from_this(), action, ui::ControlEventTouchUpInside);
    b->setEnabled(true);
    auto bar = core::make<ui::View>();
    // A marker over the last 10 points of a row 320 wide. It starts hidden; preferences() shows it
    // on the row that was tapped, and closeCurrentViewWithCompletion() hides it again.
    bar->setFrame(gfx::Rect(310, 0, 10, kRowHeight));
    bar->setBackgroundColor(gfx::namedColor("PreferenceBlue"));
    bar->setTag(kSelectionBarTag);
    bar->setHidden(true);
    bar->setUserInteractionEnabled(false);
    b->addSubview(bar);
    if (scrollView_) scrollView_->addSubview(b);
    rows_.push_back(b);
    return b;
}

void OstrelInfoView::addButtons() {
    // On the pad the page opens beside the list, which stays in reach, so it needs no way back. On
    // the phone the page covers the list.
    if (preferencesBackButton_) preferencesBackButton_->setHidden(pad());
    // Runs before the rows exist, since addRow() looks up their titles itself. The preferences
    // page is handled separately because it is attached to a view only when it is opened.
    localizeViewTree(*this);
    if (preferencesView_) localizeViewTree(*preferencesView_);
    adjustPreferencesToDevice();

    struct Row {
        const char *title, *image, *second, *action;
    };
    static constexpr Row upper[] = {
        {"Preferences", "Arrow", "brisko.info-panel.no-arrow", "preferences:"},
        {"Onboarding", "Arrow", "brisko.info-panel.no-arrow", "tutorial:"},
        {"Help & tips", "Arrow", "brisko.info-panel.no-arrow", "helpAndTips:"},
        {"Reset colors", "Reset_color", "", "resetColors:"},
        {"Other Apps", "Arrow", "brisko.info-panel.no-arrow", "otherApps:"},
    };
    // Row 0 has its separator at 182 and fills 183 to 227, where the separator of row 1 follows.
    // The fifth row ends at 407.
    for (int i = 0; i < 5; ++i) {
        addSeparator(kFirstSeparator + kRowPitch * i, OstrelInfoRowButton::Block::Upper);
        addRow(upper[i].title, upper[i].image, upper[i].second, upper[i].action, kFirstSeparator + 1 + kRowPitch * i,
               OstrelInfoRowButton::Block::Upper);
    }

    const double scrollHeight = scrollView_ ? scrollView_->bounds().size.height : bounds().size.height;
    // The lower block is measured from v, chosen so that it sits at the bottom. On a pad with a
    // list 1024 points high v is 575, and the third row runs from 980 to 1024. On a phone 844
    // points high with a top inset of 47, v is 302, the block starts at 616 and the filler row
    // ends at 796, one point plus the top inset above the bottom.
    const double v = pad() ? scrollHeight - 449 : bounds().size.height - 495 - insets_.top;
    // The blue of the lower block, from its first separator to below the content's end.
    lowerBackground_ = core::make<ui::View>();
    // Made much taller than the block so that blue, not the panel's background, appears when the
    // list is pulled past its end. In the phone example, with a bottom inset of 34, it runs from
    // 616 to 1393 while the content ends at 845.
    lowerBackground_->setFrame(gfx::Rect(0, v + 314, std::max(320.0, width_), 495 + insets_.top + blueMaskConstant_ + 200));
    lowerBackground_->setBackgroundColor(gfx::namedColor("PreferenceBlue"));
    lowerBackground_->setUserInteractionEnabled(false);
    // Index 0 puts it behind everything else in the list; the clear lower rows added next are
    // drawn over it.
    if (scrollView_) scrollView_->insertSubview_atIndex(lowerBackground_, 0);

    static constexpr Row lower[] = {
        {"Instagram", "Instagram", "", "instagram:"},
        {"Rate this app", "Rate", "", "rateThisApp:"},
        {"Write us", "Write", "", "writeUs:"},
    };
    for (int i = 0; i < 3; ++i) {
        const double y = v + 315 + 45 * i;
        addSeparator(y - 1, OstrelInfoRowButton::Block::Lower);
        addRow(lower[i].title, lower[i].image, "", lower[i].action, y, OstrelInfoRowButton::Block::Lower);
    }
    // The phone gets a fourth row without title, image or action, which carries the block further
    // down. Its place, v + 450, is where the loop above would put a row with index 3.
    if (!pad()) {
        const double y = v + 450;
        addSeparator(y - 1, OstrelInfoRowButton::Block::Lower);
        addSeparator(y - 1, OstrelInfoRowButton::Block::Lower);
        addRow("", "", "", "", y, OstrelInfoRowButton::Block::Lower);
    }
    // The height works out just above the visible height: one point more on the phone, two on the
    // pad. In the phone example that is 302 + 1 + 495 + 47 = 845 for a panel of 844.
    if (scrollView_)
        scrollView_->setContentSize(gfx::Size(width_, v + 1 + (pad() ? 450 : 495) + insets_.top));
}

void OstrelInfoView::layoutSubviews() {
    const gfx::Rect b = bounds();
    // On the phone an open page is a subview of the panel, and the list then stays where the
    // page's animation put it. On the pad the page belongs to the overlay, so the list goes on
    // following the panel's bounds.
    if (scrollView_ && !(preferencesView_ && preferencesView_->superview().get() == this)) {
        // The row list fills the panel unless the phone's page has slid it aside.
        if (scrollView_->frame().origin.x == 0) scrollView_->setFrame(b);
    }
    if (auto header = scrollView_ ? scrollView_->viewWithTag(100) : nullptr)
        header->setFrame(gfx::Rect(0, 0, 320 - scrollTrailing_, kFirstSeparator));
    if (auto links = scrollView_ ? scrollView_->viewWithTag(101) : nullptr)
        links->setFrame(gfx::Rect(0, 138, 320 - scrollTrailing_, 36));
    // The strip lies outside the panel's own bounds, on the side facing the host's content: the
    // right on the pad, the left on the phone.
    if (shadowView_) {
        const double w = 14;
        shadowView_->setFrame(pad() ? gfx::Rect(b.size.width, 0, w, b.size.height) : gfx::Rect(-w, 0, w, b.size.height));
    }
}

// ---- Closing ---------------------------------------------------------------------------------

void OstrelInfoView::close(const core::Value& sender) {
    // With the preferences page open, this closes the page first. On the pad the completion then
    // calls close() again; the page is detached by that time, so the second call slides the panel
    // out. On the phone the first call ends with the list in view, and another one is needed to
    // close the panel.
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    const bool padIdiom = pad();
    bool pageOpen = closeCurrentViewWithCompletion([weak, sender, padIdiom] {
        if (!padIdiom) return;
        if (auto self = weak.lock()) self->close(sender);
    });
    // closing_ keeps a second tap during the slide from starting another one. It is not cleared
    // afterwards, as each opening builds a new panel from the layout.
    if (pageOpen || closing_) return;
    closing_ = true;
    const double w = frame().size.width, h = frame().size.height;
    ui::View::animateWithDuration_animations_completion(
        kSlide,
        [weak, padIdiom, w, h] {
            auto self = weak.lock();
            if (!self) return;
            self->setFrame(gfx::Rect(padIdiom ? -w : w, 0, w, h));
            if (self->shadowView_) self->shadowView_->setAlpha(0);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->finishClose();
        });
}

void OstrelInfoView::finishClose() {
    // Keeps the panel alive to the end of this method. Removing the overlay and emptying the slot
    // may drop the last other references, and the observer is still to be removed after that.
    auto self = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    if (auto o = overlay_.lock()) o->removeFromSuperview();
    // The slot is emptied only if it still holds this panel, so a late completion can't drop a
    // newer one.
    if (onScreen() == self) onScreen().reset();
    core::NotificationCenter::defaultCenter().removeObserver(this);
}

bool OstrelInfoView::closeCurrentViewWithCompletion(std::function<void()> completion) {
    // Happens even when no page is open, so the marker is cleared on every call.
    if (preferenceButton_)
        if (auto bar = preferenceButton_->viewWithTag(kSelectionBarTag)) bar->setHidden(true);
    auto page = preferencesView_;
    // False means there was nothing to close, and the completion is then not called. Callers go on
    // by themselves in that case; after true they leave the rest to the completion.
    if (!page || !page->superview()) return false;
    gfx::Rect f = page->frame();
    double targetX = 0;
    const bool padIdiom = pad();
    if (!padIdiom) {
        // Puts the list at its shifted place, a quarter of the width to the left, so that the
        // animation below has a start from which to bring it back. The page meanwhile leaves to
        // the right by its own width, for example from 0 to 390.
        if (scrollView_) scrollView_->setFrame(gfx::Rect(-0.25 * f.size.width, 0, f.size.width, f.size.height));
        targetX = f.origin.x + f.size.width;
    }
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    // On the pad targetX stays 0, so the page slides back underneath the panel. The blocks hold
    // the page strongly, which lets the completion detach it even if the panel has gone.
    ui::View::animateWithDuration_animations_completion(
        kSlide,
        [weak, page, padIdiom, targetX, f] {
            auto self = weak.lock();
            if (!self) return;
            if (!padIdiom && self->scrollView_) self->scrollView_->setFrame(self->bounds());
            page->setFrame(gfx::Rect(targetX, f.origin.y, f.size.width, f.size.height));
        },
        [weak, page, completion](bool) {
            page->removeFromSuperview();
            if (auto self = weak.lock())
                if (auto s = self->superview()) s->layoutIfNeeded();
            // Called after the page has been detached. If it ran earlier, the close() started from
            // it would find the page still open and try to close it again.
            if (completion) completion();
        });
    return true;
}

// ---- Preferences page ------------------------------------------------------------------------

void OstrelInfoView::preferences(const core::Value& sender) {
    auto page = preferencesView_;
    // Tapping the row again while the page is open does nothing.
    if (!page || page->superview()) return;
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    if (closeCurrentViewWithCompletion([weak, sender] {
            if (auto self = weak.lock()) self->preferences(sender);
        }))
        return;
    // Remembered so that the marker can be hidden on closing. If the sender is not a button this
    // is null and no marker is shown.
    preferenceButton_ = std::dynamic_pointer_cast<ui::Button>(sender.objectValue());
    if (preferenceButton_)
        if (auto bar = preferenceButton_->viewWithTag(kSelectionBarTag)) bar->setHidden(false);
    const gfx::Rect pf = frame();
    if (pad()) {
        auto container = superview();
        if (!container) return;
        // The page starts exactly behind the panel and is inserted below it, so it seems to come
        // out from under its right edge. The constraints fix it at x 320 with a width of 320, the
        // same place where the slide ends.
        page->setFrame(pf);
        container->insertSubview_belowSubview(page, this);
        page->setTranslatesAutoresizingMaskIntoConstraints(false);
        std::map<std::string, std::shared_ptr<ui::LayoutItem>> named = {{"view", page}};
        auto cs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("H:|-320-[view(320)]", 0, {}, named);
        auto vs = ui::LayoutConstraint::constraintsWithVisualFormat_options_metrics_views("V:|[view]|", 0, {}, named);
        cs.insert(cs.end(), vs.begin(), vs.end());
        ui::LayoutConstraint::activateConstraints(cs);
        ui::View::animateWithDuration_animations(kSlide, [page, pf] {
            page->setFrame(gfx::Rect(pf.size.width, pf.origin.y, pf.size.width, pf.size.height));
        });
    } else {
        const double w = pf.size.width, h = pf.size.height, y = 0;
        // Here the page is moved by its frame alone, without constraints as on the pad, so the
        // mask has to be translated for the frame to hold.
        page->setTranslatesAutoresizingMaskIntoConstraints(true);
        page->setFrame(gfx::Rect(w, y, w, h));
        addSubview(page);
        preferanceNavigationBarHeight_ = insets_.top * 0.5;
        preferencesPageDidChange();
        if (scrollView_) scrollView_->setFrame(bounds());
        // The page comes in from the right while the list moves a quarter of the width to the
        // left: at 390 points the list ends at -97.5. Closing the page runs the same movement
        // backwards.
        ui::View::animateWithDuration_animations(kSlide, [weak, page, w, h, y] {
            page->setFrame(gfx::Rect(0, y, w, h));
            if (auto self = weak.lock())
                if (self->scrollView_) self->scrollView_->setFrame(gfx::Rect(-0.25 * w, 0, w, h));
        });
    }
}

// ---- Row actions -----------------------------------------------------------------------------

void OstrelInfoView::tutorial(const core::Value& sender) {
    close(sender);
    // The request goes to the editor right after close() has started the slide; it does not wait
    // for the panel to be gone.
    OstrelInfoEditor::current().infoViewControllerRequiresTutorial();
}

void OstrelInfoView::helpAndTips(const core::Value&) {
    close(core::Value());
    // The pages go on the editor's host, or failing that on the view the panel was opened over.
    // The panel itself would not do, since it is on its way out.
    auto host = OstrelInfoEditor::current().pageHost();
    if (!host) host = host_.lock();
    OstrelOnboardingView::showOnBoardingOnView_type_firstPage_completion_contextual(host, "Basic", 0, nullptr, true);
}

void OstrelInfoView::otherApps(const core::Value&) {
    if (otherapps::appsToDisplayOnOtherAppsCount() == 0) return;
    auto host = OstrelInfoEditor::current().pageHost();
    if (!host) host = host_.lock();
    if (otherapps::showOtherApps(host)) return;
    // The row still leads to the apps once the promotion pages are switched off: their list.
    if (otherapps::promotionPagesSwitchedOff()) showOtherAppsScreen();
}

void OstrelInfoView::showOtherAppsScreen() {
    // otherAppsScreen_ keeps the screen and also marks it as open, so a second tap can't present
    // it twice. The dismissal callback below clears it.
    if (otherAppsScreen_) return;
    auto vc = OstrelInfoEditor::current().editorViewController();
    if (!vc) return;
    auto screen = core::make<AdOtherAppsViewController>();
    screen->delegate = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    screen->setup();
    auto nav = ui::NavigationController::withRootViewController(screen);
    if (pad()) {
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
        nav->setPreferredContentSize(gfx::Size(320, 620));
    } else {
        nav->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    }
    otherAppsScreen_ = nav;
    vc->presentViewController_animated_completion(nav, true, nullptr);
}

void OstrelInfoView::otherAppsViewControllerWillDismiss(AdOtherAppsViewController&) {
    // The member is emptied before the dismissal starts, so a repeated callback finds nothing and
    // returns. The local reference keeps the screen alive until then.
    auto screen = std::move(otherAppsScreen_);
    otherAppsScreen_.reset();
    if (!screen) return;
    if (auto from = screen->presentingViewController()) from->dismissViewControllerAnimated_completion(true, nullptr);
}

void OstrelInfoView::resetColors(const core::Value&) {
    auto vc = OstrelInfoEditor::current().editorViewController();
    if (!vc) return;
    auto alert = ui::AlertController::alertControllerWithTitle_message_preferredStyle(
        L("Ostrel"), L("Reset all colors to default?"), ui::AlertControllerStyle::Alert);
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Cancel"), ui::AlertActionStyle::Cancel, nullptr));
    // Nothing is reset before the user confirms. If the panel has gone by then, the weak reference
    // is empty and the colours stay as they are.
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    alert->addAction(ui::AlertAction::actionWithTitle_style_handler(L("Reset"), ui::AlertActionStyle::Default,
                                                                    [weak](ui::AlertAction&) {
                                                                        if (auto self = weak.lock())
                                                                            self->resetColorsToDefault();
                                                                    }));
    vc->presentViewController_animated_completion(alert, true, nullptr);
}

void OstrelInfoView::resetColorsToDefault() {
    // Resets the stored colours first, then hands the editor the built-in palette so that what it
    // shows changes too. Entries that can't be read as a colour are left out, so the list may be
    // shorter than the palette.
    if (auto store = OstrelUserDefaults::sharedUserDefaults()) store->resetColors();
    std::vector<gfx::Color> colors;
    for (const auto& hex : OstrelColorModel::resourcePalette()())
        if (auto c = uikit::colorWithHexString(hex)) colors.push_back(*c);
    OstrelInfoEditor::current().setColors(colors);
}

void OstrelInfoView::openSetting(const char* key, const std::string& url) {
    // An address that is not set is reported in the log and, while the host still exists, on
    // screen. An address that is set but fails to open is only logged. The key serves the log
    // messages and has no part in opening the page.
    if (url.empty()) {
        core::logWarning("No address is set for %s", key);
        if (auto host = host_.lock())
            OstrelServices::current()->feedback()->showFeedback(host, L("Not available"),
                                                                L("This address is not set up on this computer."),
                                                                nullptr, 2.0);
        return;
    }
    if (!services::desktopHandOff().openURL(url)) core::logWarning("Could not open the page for %s", key);
}

void OstrelInfoView::instagram(const core::Value&) {
    openSetting(infosettings::kPhotoSharingPage, infosettings::setting(infosettings::kPhotoSharingPage));
}
void OstrelInfoView::twitter(const core::Value&) {
    openSetting(infosettings::kShortMessagePage, infosettings::setting(infosettings::kShortMessagePage));
}
void OstrelInfoView::ourWebsite(const core::Value&) {
    openSetting(infosettings::kWebsite, infosettings::setting(infosettings::kWebsite));
}
void OstrelInfoView::follow(const core::Value&) {
    const std::string page = infosettings::setting(infosettings::kSocialPage);
    // The follow page when there is a page to follow and it is not switched off.
    if (!page.empty() && prompts::showFacebook()) return;
    openSetting(infosettings::kSocialPage, page);
}
void OstrelInfoView::rateThisApp(const core::Value&) {
    const std::string page = infosettings::storePageForAppId(infosettings::setting(infosettings::kStoreIdentifier));
    // The rating page first (its upper stars lead to the store page); the store page itself
    // once that page is switched off.
    if (!page.empty() && prompts::showRate()) return;
    openSetting(infosettings::kStoreIdentifier, page);
}

// Used in two cases: when mail can't be sent at all, and when a draft could not be handed over.
void OstrelInfoView::showMailUnavailable() { presentAlert(L("Email"), L("Configure your Email account in the Settings App.")); }

void OstrelInfoView::writeUs(const core::Value&) {
    auto& desktop = services::desktopHandOff();
    if (!desktop.canSendMail()) {
        showMailUnavailable();
        return;
    }
    services::MailDraft draft;
    draft.subject = "Ostrel " + core::Bundle::main().shortVersion();
    // The recipient is optional. Without a support address the draft still opens, with an empty
    // address field.
    if (auto to = infosettings::setting(infosettings::kSupportMail); !to.empty()) draft.to.push_back(to);
    if (!desktop.composeMail(draft)) showMailUnavailable();
}

void OstrelInfoView::tellAFriend(const core::Value&) {
    auto& desktop = services::desktopHandOff();
    if (!desktop.canSendMail()) {
        showMailUnavailable();
        return;
    }
    services::MailDraft draft;
    draft.subject = L("Ostrel");
    std::string page = infosettings::storePageForAppId(infosettings::setting(infosettings::kStoreIdentifier));
    draft.body = L("Have a look at Ostrel, a drawing app for iPhone and iPad.");
    // The link goes on a line of its own, and only if there is one; otherwise the text stands
    // alone. No recipient is filled in, as the user picks the friend.
    if (!page.empty()) draft.body += "\n" + page;
    if (!desktop.composeMail(draft)) showMailUnavailable();
}

void OstrelInfoView::credits(const core::Value&) {
    presentAlert(L("Credits"), L("Design: the Ostrel team\nCode: the Ostrel team\nGraphic design: the Ostrel team"));
}

std::optional<bool> OstrelInfoView::otherAppsViewController_willGoToAppstore(AdOtherAppsViewController&,
                                                                          const std::string& appId) {
    // The store page is opened here, and the answer is false in every case, even if opening
    // failed. The address comes from appId; the setting's key only names the entry in the log.
    openSetting(infosettings::kStoreProductPagePrefix, infosettings::storePageForAppId(appId));
    return false;
}
