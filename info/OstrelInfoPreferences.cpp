// The preferences page of the info panel: each switch bound to its setting of the settings
// store, the page adapted to the device, and the finger-action button, menu and table.
#include <cctype>
#include <cstdlib>

#include "canvas/OstrelUserDefaults.h"
#include "platform/gfx/NamedColors.h"
#include "info/InfoLayouts.h"
#include "info/OstrelInfoEditor.h"
#include "info/OstrelInfoView.h"
#include "platform/core/Localization.h"
#include "platform/core/Log.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Menu.h"

namespace {

std::string L(const std::string& key) { return core::localizedString(key); }

// Callers test the result for null: without a store the switches show off and changes are dropped.
std::shared_ptr<OstrelUserDefaults> store() { return OstrelUserDefaults::sharedUserDefaults(); }

// A sender that is not a switch counts as off.
bool isOn(const core::Value& sender) {
    auto s = std::dynamic_pointer_cast<ui::Switch>(sender.objectValue());
    return s && s->isOn();
}

// Splits "iPad6,11" into its letters and its numbers; false when it is not of that form.
bool parseModel(const std::string& id, std::string& letters, std::vector<long>& numbers) {
    // For "iPad6,11" the letters end at 4, then 6 and 11 are added to numbers. "iPad", "iPad6,"
    // and "iPad,3" are refused. Numbers are appended, so the caller passes an empty list and
    // ignores its contents when the result is false.
    size_t i = 0;
    while (i < id.size() && std::isalpha(static_cast<unsigned char>(id[i]))) ++i;
    letters = id.substr(0, i);
    if (letters.empty() || i == id.size()) return false;
    while (i < id.size()) {
        size_t start = i;
        while (i < id.size() && std::isdigit(static_cast<unsigned char>(id[i]))) ++i;
        // A number needs at least one digit and may have at most six, which keeps the conversion
        // below well inside the range of long.
        if (i == start || i - start > 6) return false;
        numbers.push_back(std::strtol(id.substr(start, i - start).c_str(), nullptr, 10));
        if (i == id.size()) break;
        if (id[i] != ',') return false;
        ++i;
        if (i == id.size()) return false;
    }
    return !numbers.empty();
}

// Shows the finger-action table's three rows in the popover.
class FingerActionTableViewController : public ui::ViewController {
    OSTREL_CLASS(FingerActionTableViewController, ui::ViewController)
public:
    static void registerMethods(core::Methods<FingerActionTableViewController>& m) {
        m.add("rowTapped:", &FingerActionTableViewController::rowTapped);
    }
    // Weak because the panel itself holds this controller in fingerActionTable_; two strong
    // references would keep both alive. The three fields are read in loadView(), so they have to
    // be set before the table is presented.
    std::weak_ptr<OstrelInfoView> panel;
    gfx::FontRef font;
    std::optional<gfx::Color> tint;

    void loadView() override {
        auto v = core::make<ui::View>();
        v->setFrame(gfx::Rect(0, 0, 209, 95));
        v->setBackgroundColor(gfx::namedColor("info.background"));
        auto p = panel.lock();
        // The panel decides the height and number of rows. If it is already gone, three equal rows
        // fill the 95 points, each about 31.7 high.
        const double rowH = p ? p->tableView_heightForRowAtIndexPath(95) : 95.0 / 3;
        const long n = p ? p->tableView_numberOfRowsInSection(0) : 3;
        for (long r = 0; r < n; ++r) {
            auto cell = ui::Button::buttonWithType(ui::ButtonType::Custom);
            cell->setFrame(gfx::Rect(0, r * rowH, 209, rowH));
            // The tag carries the row number to rowTapped(), which passes it to the panel as the
            // choice.
            cell->setTag(r);
            cell->setTitle_forState(OstrelInfoView::fingerActionRowTitle(r), ui::ControlStateNormal);
            cell->setTitleColor_forState(tint.value_or(gfx::namedColor("PreferenceBlue")), ui::ControlStateNormal);
            cell->titleLabel()->setFont(font ? font : gfx::Font::systemFont(17));
            cell->titleLabel()->setAdjustsFontSizeToFitWidth(true);
            cell->titleLabel()->setMinimumScaleFactor(0.5);
            cell->titleLabel()->setTextAlignment(gfx::TextAlignment::Center);
            cell->addTarget_action_forControlEvents(shared_from_this(), "rowTapped:", ui::ControlEventTouchUpInside);
            v->addSubview(cell);
            if (r > 0) {
                auto line = core::make<ui::View>();
                line->setFrame(gfx::Rect(0, r * rowH, 209, 1));
                line->setBackgroundColor(gfx::namedColor("info.row.separator"));
                // The line lies over the top of the row's button, and must let touches there
                // through to it.
                line->setUserInteractionEnabled(false);
                v->addSubview(line);
            }
        }
        setView(v);
    }
    void rowTapped(const core::Value& sender) {
        auto b = std::dynamic_pointer_cast<ui::View>(sender.objectValue());
        if (auto p = panel.lock(); p && b) p->tableView_didSelectRowAtIndexPath(b->tag());
    }
};

}  // namespace

// ---- Outlets ---------------------------------------------------------------------------------

void OstrelInfoView::bindSwitch(std::shared_ptr<ui::Switch>& slot, const core::Value& v, bool on) {
    // A value that is not a switch clears the slot. The switch is set from the store as it
    // arrives, so the page opens with the saved state.
    slot = std::dynamic_pointer_cast<ui::Switch>(v.objectValue());
    if (slot) slot->setOn(on);
}

void OstrelInfoView::setEnableSoundsSwitch(const core::Value& v) {
    // The pattern of the outlet setters below: read the store, then bind the switch to its
    // setting. The null test comes first in the condition, so a missing store gives off.
    auto s = store();
    bindSwitch(enableSoundsSwitch_, v, s && s->soundsEnabled());
}
void OstrelInfoView::setDisplayColorsSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(displayColorsSwitch_, v, s && s->displayColors());
}
void OstrelInfoView::setAutosaveDrawingsSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(autosaveDrawingsSwitch_, v, s && s->autosaveDrawings());
}
void OstrelInfoView::setEnableLongPressSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(enableLongPressSwitch_, v, s && s->longPressEnabled());
}
void OstrelInfoView::setEnable3DTouchSwitch(const core::Value& v) {
    auto s = store();
    // One pressure setting serves both kinds of input; adjustPreferencesToDevice() rewords its
    // labels where it means a stylus.
    bindSwitch(enable3DTouchSwitch_, v, s && s->pressureEnabled());
}
void OstrelInfoView::setEnablePSDasNativeSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(enablePSDasNativeSwitch_, v, s && s->usePSDasNative());
}
void OstrelInfoView::setEnableGridSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(enableGridSwitch_, v, s && s->gridEnabled());
}
void OstrelInfoView::setOpenANewDrawingSwitch(const core::Value& v) {
    auto s = store();
    bindSwitch(openANewDrawingSwitch_, v, s && s->openNewDrawing());
}

void OstrelInfoView::setUseICloudDriveAsDefaultDirectory(const core::Value& v) {
    // Also the setting's notification handler: a notification is not a switch to keep.
    if (auto sw = std::dynamic_pointer_cast<ui::Switch>(v.objectValue())) useICloudSwitch_ = sw;
    // Runs for both kinds of call: a new switch gets its first state, a notification refreshes the
    // switch kept earlier. bindSwitch would not do here, as it would clear the slot on a
    // notification. A notification that comes before the switch does nothing.
    if (useICloudSwitch_) {
        auto s = store();
        useICloudSwitch_->setOn(s && s->useICloudAsDefaultFolder());
    }
}

void OstrelInfoView::setFingerActionButton(const core::Value& v) {
    fingerActionButton_ = std::dynamic_pointer_cast<ui::Button>(v.objectValue());
    // The title button and the arrow button can arrive in either order. Each arrival sets up
    // whichever of them exist by then.
    setupFingerActionButton();
}
void OstrelInfoView::setFingerActionArrowButton(const core::Value& v) {
    fingerActionArrowButton_ = std::dynamic_pointer_cast<ui::Button>(v.objectValue());
    setupFingerActionButton();
}

// ---- Switch actions --------------------------------------------------------------------------

void OstrelInfoView::enableSounds(const core::Value& sender) {
    // The counterpart of the outlet setter: the switch's new state goes straight to the store. The
    // plain switch actions below work the same way.
    if (auto s = store()) s->setSoundsEnabled(isOn(sender));
}
void OstrelInfoView::displayColors(const core::Value& sender) {
    if (auto s = store()) s->setDisplayColors(isOn(sender));
}
void OstrelInfoView::autosaveDrawings(const core::Value& sender) {
    if (auto s = store()) s->setAutosaveDrawings(isOn(sender));
}
void OstrelInfoView::enableLongPress(const core::Value& sender) {
    if (auto s = store()) s->setLongPressEnabled(isOn(sender));
}
void OstrelInfoView::enable3Dtouch(const core::Value& sender) {
    if (auto s = store()) s->setPressureEnabled(isOn(sender));
}
void OstrelInfoView::enablePSDAsNative(const core::Value& sender) {
    if (auto s = store()) s->setUsePSDasNative(isOn(sender));
}
void OstrelInfoView::enableGrid(const core::Value& sender) {
    if (auto s = store()) s->setGridEnabled(isOn(sender));
}
void OstrelInfoView::openANewDrawing(const core::Value& sender) {
    if (auto s = store()) s->setOpenNewDrawing(isOn(sender));
}

void OstrelInfoView::enableICloudDrive(const core::Value& sender) {
    // Only turning the setting on depends on the cloud folder; turning it off is stored whether or
    // not the folder is ready.
    const bool on = isOn(sender);
    // Turning it on needs a ready cloud folder; the switch stays as the user left it until
    // the setting's notification next sets it.
    if (on && !OstrelInfoEditor::current().isICloudReady()) return;
    if (auto s = store()) s->setUseICloudAsDefaultFolder(on);
}

// ---- The device ------------------------------------------------------------------------------

bool OstrelInfoView::isStylusCapableIPad(const std::string& machine) {
    std::string letters, firstLetters;
    std::vector<long> numbers, first;
    if (!parseModel(machine, letters, numbers) || letters != "iPad") return false;
    // The oldest model that passes. The text is fixed and well formed, so the result of parsing it
    // needs no test.
    parseModel("iPad6,3", firstLetters, first);
    // Compares number by number, and the first difference decides. "iPad13,4" passes because 13 is
    // above 6, which a text comparison would get wrong; "iPad5,4" fails on 5. "iPad6,3" itself
    // runs through the loop and passes.
    for (size_t i = 0; i < first.size(); ++i) {
        // A missing number counts as -1, below any real one, so a bare "iPad6" fails.
        long n = i < numbers.size() ? numbers[i] : -1;
        if (n != first[i]) return n > first[i];
    }
    return true;
}

bool OstrelInfoView::isStylusCapableIPad() const { return isStylusCapableIPad(ui::Device::currentDevice().machine()); }

void OstrelInfoView::adjustPreferencesToDevice() {
    // Three cases. With a stylus the pressure rows are reworded and the finger action is offered;
    // with force touch the pressure rows keep their text and the finger action is hidden; with
    // neither, both groups are hidden. The pressure rows are never unhidden here, so they rely on
    // being visible in the layout.
    if (isStylusCapableIPad()) {
        for (const auto& v : enable3DTouchViews_) {
            if (auto label = std::dynamic_pointer_cast<ui::Label>(v)) {
                // The explanation is the label tagged 1; the title the others.
                label->setText(label->tag() == 1 ? L("Enable the use of stylus pressure.") : L("Stylus pressure"));
            }
        }
        for (const auto& v : fingerActionViews_) v->setHidden(false);
    } else if (OstrelInfoEditor::current().forceTouchAvailable()) {
        for (const auto& v : fingerActionViews_) v->setHidden(true);
    } else {
        for (const auto& v : enable3DTouchViews_) v->setHidden(true);
        for (const auto& v : fingerActionViews_) v->setHidden(true);
    }
    for (auto* s : {&enableSoundsSwitch_, &displayColorsSwitch_, &autosaveDrawingsSwitch_, &enableLongPressSwitch_,
                    &enable3DTouchSwitch_, &enablePSDasNativeSwitch_, &useICloudSwitch_, &enableGridSwitch_,
                    &openANewDrawingSwitch_}) {
        // An outlet the layout did not supply is null and is passed over.
        if (!*s) continue;
        (*s)->setEnabled(true);
    }
    // Comes last, so that the page is laid out with the new texts and visible rows.
    preferencesPageDidChange();
}

void OstrelInfoView::preferencesPageDidChange() {
    // On a phone the page's bar sits half the top inset lower (the status bar's room).
    if (auto page = std::dynamic_pointer_cast<OstrelPreferencesPageView>(preferencesView_))
        page->setBarTopInset(preferanceNavigationBarHeight_);
    else if (preferencesView_)
        preferencesView_->setNeedsLayout();
}

// ---- Finger action ---------------------------------------------------------------------------

void OstrelInfoView::setupFingerActionButton() {
    auto s = store();
    // The stored number indexes both the titles and the menu entries: 0 is palm rejection, 1 the
    // tool, 2 the eraser. The two lists must keep that order, and fingerActionRowTitle() uses it
    // as well. Without a store the choice shown is 0.
    const uint64_t action = s ? s->fingerAction() : 0;
    // These are lookup keys for L(), so the leading space in the first one is part of the key.
    static const char* const titles[] = {" None", "Tool", "Eraser"};
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    // The title follows the choice (the button would otherwise keep the old one).
    auto choose = [weak](uint64_t value) {
        return [weak, value](ui::MenuAction&) {
            if (auto st = store()) st->setFingerAction(value);
            if (auto self = weak.lock()) self->setupFingerActionButton();
        };
    };
    std::vector<std::shared_ptr<ui::MenuElement>> actions = {
        ui::MenuAction::actionWithTitle_image_identifier_handler(L("Palm rejection"), nullptr, "", choose(0)),
        ui::MenuAction::actionWithTitle_image_identifier_handler(L("Tool"), nullptr, "", choose(1)),
        ui::MenuAction::actionWithTitle_image_identifier_handler(L("Eraser"), nullptr, "", choose(2)),
    };
    // A stored value of 3 or more has no entry: nothing is marked and the button keeps its title,
    // rather than reading past the end of the lists.
    if (action < 3) std::static_pointer_cast<ui::MenuAction>(actions[action])->setState(ui::MenuElementState::On);
    auto menu = ui::Menu::menuWithChildren(actions);
    for (const auto& b : {fingerActionButton_, fingerActionArrowButton_}) {
        if (!b) continue;
        // Both buttons open the same menu, but only the main one carries the name of the choice.
        if (action < 3 && b == fingerActionButton_) b->setTitle_forState(L(titles[action]), ui::ControlStateNormal);
        b->setMenu(menu);
    }
}

std::string OstrelInfoView::fingerActionRowTitle(long row) {
    // Rows are numbered like the stored values, so a tapped row can be saved unchanged. A row
    // outside 0 to 2 has an empty title.
    switch (row) {
        case 0: return L("None (Palm rejection)");
        case 1: return L("Tool without pressure");
        case 2: return L("Eraser");
        default: return "";
    }
}

void OstrelInfoView::fingerAction(const core::Value& sender) {
    auto button = std::dynamic_pointer_cast<ui::Button>(sender.objectValue());
    auto editor = OstrelInfoEditor::current().editorViewController();
    // The popover is presented by the editor's controller, so without one nothing opens.
    if (!button || !editor) return;
    rowFont_ = button->titleLabel()->font();
    rowTint_ = button->tintColor();
    auto table = core::make<FingerActionTableViewController>();
    // Panel, font and tint are handed over before the table is presented, because its rows are
    // built from them when its view loads.
    table->panel = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    table->font = rowFont_;
    table->tint = rowTint_;
    table->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    table->setPreferredContentSize(gfx::Size(209, 95));
    if (auto popover = table->popoverPresentationController()) {
        popover->setSourceView(editor->view());
        // The source rectangle is read in the coordinates of the source view, so the label's
        // bounds are converted to the editor's view first.
        popover->setSourceRect(button->titleLabel()->convertRect_toView(button->titleLabel()->bounds(), editor->view().get()));
    }
    // Kept so that tableView_didSelectRowAtIndexPath() can dismiss this table.
    fingerActionTable_ = table;
    editor->presentViewController_animated_completion(table, true, nullptr);
}

void OstrelInfoView::tableView_didSelectRowAtIndexPath(long row) {
    // Checked before the conversion to an unsigned value, where -1 would turn into a huge number
    // and be stored.
    if (row < 0 || row > 2) return;
    if (auto s = store()) s->setFingerAction(uint64_t(row));
    // Follows the store call because it reads the new choice back from there for the title and the
    // mark.
    setupFingerActionButton();
    auto table = fingerActionTable_;
    // Without an open table the choice has still been saved; only the dismissal is skipped.
    if (!table) return;
    std::weak_ptr<OstrelInfoView> weak = std::static_pointer_cast<OstrelInfoView>(shared_from_this());
    // The table is let go once the dismissal has finished, not before. The weak reference covers a
    // panel that disappears during the animation.
    table->dismissViewControllerAnimated_completion(true, [weak] {
        if (auto self = weak.lock()) self->fingerActionTable_.reset();
    });
}
