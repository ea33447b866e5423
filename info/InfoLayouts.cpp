/*
 * Registers a builder that assembles the info panel in code: a scrolling header, link buttons and
 * a separate preferences page, with the controls wired to the panel through named outlets and
 * action strings. Positions come in two ways: fixed frames for a 320 by 568 panel, and
 * layoutSubviews methods that place children again from the current bounds. Those methods find
 * some children by tag, so the tags set in the builder and the ones looked up during layout must
 * stay in step. A preference row is both a subview of the page's scrolling content and an entry in
 * the page's row list, which stacks it.
 */
#include "info/InfoLayouts.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/NamedColors.h"
#include "info/OstrelInfoView.h"
#include "platform/core/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Slider.h"

namespace {

constexpr double kBar = 50;
// Leaves 10 points above the 32-point title and 10 below it.
constexpr double kRow = 52;
// The title ends at 42 and the explanation runs from 44 to 80, which leaves 4 points at the
// bottom.
constexpr double kExplainedRow = 84;

// Sets no frame, as PreferenceRow places the label. Explanations ask for 2 lines, so longer text
// wraps within their 36 points.
std::shared_ptr<ui::Label> label(ui::LayoutBuilder& b, const std::string& key, double size, const char* color,
                                 long lines = 1) {
    auto l = b.make<ui::Label>();
    l->setFont(gfx::Font::systemFont(size));
    l->setTextColor(gfx::namedColor(color));
    l->setNumberOfLines(lines);
    l->setLineBreakMode(gfx::LineBreakMode::WordWrap);
    b.text(l, key);
    return l;
}

// The label of a row on the left, its control on the right (laid out by the row).
class PreferenceRow : public ui::View {
    OSTREL_CLASS(PreferenceRow, ui::View)
public:
    std::shared_ptr<ui::Label> title, explanation;
    ui::ViewRef control, accessory;
    // Each part is optional and is placed only when set. At a width of 320 a lone control ends at
    // 300 whatever its size; with an accessory the control runs from 166 to 276 and the accessory
    // from 280 to 304.
    void layoutSubviews() override {
        const double w = bounds().size.width;
        if (control) {
            gfx::Size s = control->sizeThatFits(gfx::Size(w, 44));
            // With an accessory the measured size is dropped for a fixed one, so the control keeps
            // its width however long its title is.
            if (accessory) s = gfx::Size(110, 32);
            control->setFrame(gfx::Rect(w - 20 - s.width - (accessory ? 24 : 0), 10, s.width, s.height));
        }
        if (accessory) accessory->setFrame(gfx::Rect(w - 40, 10, 24, 32));
        // Keeps 90 points free on the right for a lone control and 150 with an accessory: at a
        // width of 320 the title gets 210 or 150 points.
        if (title) title->setFrame(gfx::Rect(20, 10, w - 20 - 90 - (accessory ? 60 : 0), 32));
        if (explanation) explanation->setFrame(gfx::Rect(20, 44, w - 40, 36));
        // The separator has no field of its own and is found by the tag the row builder gives it.
        auto line = viewWithTag(-7);
        if (line) line->setFrame(gfx::Rect(0, bounds().size.height - 1, w, 1));
    }
};

// The header's row of small link buttons, centred.
class InfoLinkBar : public ui::View {
    OSTREL_CLASS(InfoLinkBar, ui::View)
public:
    void layoutSubviews() override {
        constexpr double kButton = 36, kGap = 14;
        const auto& all = subviews();
        // Five buttons take 5 * 36 + 4 * 14 = 236 points, so at a width of 320 the first starts at
        // 42. The empty bar is handled apart because size() - 1 is unsigned and would wrap round
        // to a huge number.
        const double total = double(all.size()) * kButton + double(all.empty() ? 0 : all.size() - 1) * kGap;
        double x = (bounds().size.width - total) / 2;
        for (const auto& v : all) {
            v->setFrame(gfx::Rect(x, 0, kButton, kButton));
            x += kButton + kGap;
        }
    }
};

}  // namespace

void OstrelPreferencesPageView::layoutSubviews() {
    const double w = bounds().size.width, h = bounds().size.height;
    // The bar grows by the inset while its children move down by the same amount, so its
    // background also fills the extra room above them.
    if (bar_) bar_->setFrame(gfx::Rect(0, 0, w, kBar + barTopInset_));
    if (bar_)
        for (const auto& v : bar_->subviews()) {
            if (v->tag() == 1) v->setFrame(gfx::Rect(0, barTopInset_, 50, kBar));           // back
            if (v->tag() == 2) v->setFrame(gfx::Rect(50, barTopInset_, w - 100, kBar));     // title
            if (v->tag() == 3) v->setFrame(gfx::Rect(0, kBar + barTopInset_ - 1, w, 1));   // its line
        }
    if (content_) content_->setFrame(gfx::Rect(0, kBar + barTopInset_, w, h - kBar - barTopInset_));
    // Rows are subviews of the content view, so stacking starts at 0 in its coordinates and not
    // below the bar.
    double y = 0;
    for (const auto& r : rows_) {
        // A hidden row keeps its old frame and adds nothing to y, so the rows after it move up.
        if (r.view->isHidden()) continue;
        r.view->setFrame(gfx::Rect(0, y, w, r.height));
        y += r.height;
    }
    // With all ten rows shown the heights add up to 7 * 52 + 3 * 84 = 616, so the content is 636
    // high, with 20 points free under the last row. Content that is not a scroll view is just left
    // without a content size.
    if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(content_)) scroll->setContentSize(gfx::Size(w, y + 20));
}

void registerInfoLayouts() {
    if (ui::LayoutRegistry::hasLayout("OstrelInfoView")) return;
    ui::LayoutRegistry::registerLayout("OstrelInfoView", [](ui::LayoutBuilder& b) {
        auto panel = b.make<OstrelInfoView>();
        panel->setFrame(gfx::Rect(0, 0, 320, 568));
        panel->setBackgroundColor(gfx::namedColor("info.background"));
        // The shadow is a subview of the panel, so it can show beyond the panel's edges only while
        // clipping is off. It is added before the scroll view and therefore lies beneath it.
        panel->setClipsToBounds(false);

        auto shadow = b.make<ui::ImageView>();
        shadow->setImage(gfx::Image::named("info-panel.shadow"));
        shadow->setContentMode(ui::ViewContentMode::ScaleToFill);
        shadow->setUserInteractionEnabled(false);
        panel->addSubview(shadow);
        b.outlet(panel, "shadowView", shadow);

        auto scroll = b.make<OstrelScrollView>();
        scroll->setFrame(panel->bounds());
        scroll->setBackgroundColor(gfx::namedColor("info.background"));
        panel->addSubview(scroll);
        b.outlet(panel, "scrollView", scroll);

        // The header above the rows: the app's name and version.
        auto header = b.make<ui::View>();
        header->setTag(100);
        header->setFrame(gfx::Rect(0, 0, 320, 182));
        header->setUserInteractionEnabled(false);
        auto name = b.make<ui::Label>();
        name->setFont(gfx::Font::boldSystemFont(30));
        name->setTextColor(gfx::namedColor("info.header.title"));
        name->setTextAlignment(gfx::TextAlignment::Center);
        name->setText("Ostrel");
        name->setFrame(gfx::Rect(0, 70, 320, 40));
        header->addSubview(name);
        auto version = b.make<ui::Label>();
        version->setFont(gfx::Font::systemFont(14));
        version->setTextColor(gfx::namedColor("info.header.subtitle"));
        version->setTextAlignment(gfx::TextAlignment::Center);
        version->setText(ui::LayoutBuilder::localized("Version") + " " + core::Bundle::main().shortVersion());
        version->setFrame(gfx::Rect(0, 112, 320, 22));
        header->addSubview(version);
        scroll->addSubview(header);

        // Under the header's name: the maker's site and pages, tell a friend, the credits.
        auto links = b.make<InfoLinkBar>();
        // The bar lies over the header, from 138 to 174 of its 182 points, but is added to the
        // scroll view beside it: the header has user interaction switched off, and these buttons
        // must take taps.
        links->setTag(101);
        links->setFrame(gfx::Rect(0, 138, 320, 36));
        // The order of this list is the order on screen from left to right, since InfoLinkBar
        // places its subviews in turn.
        for (const auto& [icon, action] : std::vector<std::pair<const char*, const char*>>{
                 {"infoWebsite", "ourWebsite:"},
                 {"infoShortMessage", "twitter:"},
                 {"infoFollow", "follow:"},
                 {"infoTellAFriend", "tellAFriend:"},
                 {"infoCredits", "credits:"}}) {
            auto button = b.make<ui::Button>();
            button->setImage_forState(gfx::Image::named(icon), ui::ControlStateNormal);
            b.action(button, panel, action, ui::ControlEventTouchUpInside);
            links->addSubview(button);
        }
        scroll->addSubview(links);

        // The bar and close button of the layout; the panel replaces them when it shows.
        auto navigationBar = b.make<ui::View>();
        navigationBar->setFrame(gfx::Rect(0, 0, 320, 44));
        panel->addSubview(navigationBar);
        b.outlet(panel, "navigationBar", navigationBar);
        auto closeButton = b.make<ui::Button>();
        closeButton->setFrame(gfx::Rect(0, 0, 44, 44));
        navigationBar->addSubview(closeButton);
        b.outlet(panel, "closeButton", closeButton);

        // The preferences page.
        auto page = b.make<OstrelPreferencesPageView>();
        page->setFrame(gfx::Rect(0, 0, 320, 568));
        page->setBackgroundColor(gfx::namedColor("info.background"));
        auto bar = b.make<ui::View>();
        bar->setBackgroundColor(gfx::namedColor("info.preferences.bar"));
        auto back = b.make<ui::Button>();
        // Tags 1, 2 and 3 are how the page's layoutSubviews tells the back button, the title and
        // the line apart. A bar child with another tag gets no frame there.
        back->setTag(1);
        back->setImage_forState(gfx::Image::named("Close parametre"), ui::ControlStateNormal);
        b.action(back, panel, "close:", ui::ControlEventTouchUpInside);
        bar->addSubview(back);
        b.outlet(panel, "preferencesBackButton", back);
        auto title = b.make<ui::Label>();
        title->setTag(2);
        title->setFont(gfx::Font::boldSystemFont(17));
        title->setTextColor(gfx::namedColor("info.header.title"));
        title->setTextAlignment(gfx::TextAlignment::Center);
        b.text(title, "Preferences");
        bar->addSubview(title);
        auto barLine = b.make<ui::View>();
        barLine->setTag(3);
        barLine->setBackgroundColor(gfx::namedColor("info.row.separator"));
        bar->addSubview(barLine);
        page->addSubview(bar);
        // Adding the bar as a subview shows it; handing it over as well lets the page's
        // layoutSubviews reach it. The same holds for the content.
        page->setBar(bar);
        auto content = b.make<OstrelScrollView>();
        page->addSubview(content);
        page->setContent(content);

        // Builds a row with its title, optional explanation and separator. Calls must be made in
        // the order the rows should appear, because the page stacks them in the order they were
        // added.
        auto row = [&](const std::string& key, const std::string& explanation) {
            auto r = b.make<PreferenceRow>();
            r->title = label(b, key, 16, "info.preferences.text");
            r->addSubview(r->title);
            if (!explanation.empty()) {
                r->explanation = label(b, explanation, 13, "info.preferences.explanation", 2);
                r->explanation->setTag(1);
                r->addSubview(r->explanation);
            }
            auto line = b.make<ui::View>();
            line->setTag(-7);
            line->setBackgroundColor(gfx::namedColor("info.row.separator"));
            r->addSubview(line);
            content->addSubview(r);
            // The height is fixed here by whether there is an explanation; it is not measured from
            // the text.
            page->addRow(r, explanation.empty() ? kRow : kExplainedRow);
            return r;
        };
        auto switchRow = [&](const std::string& key, const std::string& explanation, const std::string& outlet,
                             const std::string& action) {
            auto r = row(key, explanation);
            auto sw = b.make<ui::Switch>();
            sw->setOnTintColor(gfx::namedColor("PreferenceBlue"));
            // The field gives the switch its place in the row's layout, while addSubview puts it
            // on screen; both are needed.
            r->control = sw;
            r->addSubview(sw);
            b.action(sw, panel, action, ui::ControlEventValueChanged);
            b.outlet(panel, outlet, sw);
            return r;
        };
        switchRow("Sounds", "", "enableSoundsSwitch", "enableSounds:");
        switchRow("Show the colour bar", "", "displayColorsSwitch", "displayColors:");
        switchRow("Save drawings to Photos", "", "autosaveDrawingsSwitch", "autosaveDrawings:");
        switchRow("Eyedropper on long press", "", "enableLongPressSwitch", "enableLongPress:");
        auto pressure = switchRow("Pressure", "Press harder for wider strokes.", "enable3DTouchSwitch", "enable3Dtouch:");
        // The explanation pointer is set only because this row has an explanation text; with an
        // empty one the list would hold a null.
        panel->setEnable3DTouchViews({pressure, pressure->title, pressure->explanation});

        auto finger = row("Finger with a stylus", "");
        auto fingerButton = b.make<ui::Button>();
        fingerButton->setTintColor(gfx::namedColor("PreferenceBlue"));
        fingerButton->setTitleColor_forState(gfx::namedColor("PreferenceBlue"), ui::ControlStateNormal);
        fingerButton->titleLabel()->setFont(gfx::Font::systemFont(16));
        fingerButton->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::Right);
        // The button and the arrow beside it both open a menu on a plain tap. The menu itself is
        // not set in this builder.
        fingerButton->setShowsMenuAsPrimaryAction(true);
        finger->control = fingerButton;
        finger->addSubview(fingerButton);
        auto arrow = b.make<ui::Button>();
        arrow->setImage_forState(gfx::Image::named("Arrow"), ui::ControlStateNormal);
        arrow->setShowsMenuAsPrimaryAction(true);
        // Setting the accessory is what switches the row to the fixed control size and the
        // narrower title.
        finger->accessory = arrow;
        finger->addSubview(arrow);
        b.outlet(panel, "fingerActionButton", fingerButton);
        b.outlet(panel, "fingerActionArrowButton", arrow);
        panel->setFingerActionViews({finger, finger->title, fingerButton, arrow});

        switchRow("Save as PSD", "Save drawings as Photoshop files.", "enablePSDasNativeSwitch", "enablePSDAsNative:");
        switchRow("Use the cloud folder", "", "useICloudDriveAsDefaultDirectory", "enableICloudDrive:");
        switchRow("Grid", "", "enableGridSwitch", "enableGrid:");
        switchRow("New drawing after a break", "Start a new drawing when you come back after five minutes.",
                  "openANewDrawingSwitch", "openANewDrawing:");
        // The page reaches the panel through this outlet alone; the builder does not add it to the
        // panel's subviews.
        b.outlet(panel, "preferencesView", page);

        b.topLevel(panel);
    });
}
