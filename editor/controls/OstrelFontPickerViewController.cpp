/*
 * Lays out the font list from a set of callbacks and turns a touch into a stored font or a plain
 * dismissal. viewDidLoad reads the count, the frame and the pictures once and wires the controls
 * by action name. A row carries its index as its tag, from which selectFont fetches the font. Both
 * ways out end in close, where closing_ lets one fade run per instance.
 */
#include "editor/controls/OstrelFontPickerViewController.h"

#include <cmath>

#include "canvas/OstrelUserDefaults.h"
#include "editor/OstrelViewController.h"
#include "platform/gfx/NamedColors.h"
#include "platform/ui/Button.h"

// The callbacks capture nothing and look up the store or the editor when called, so a picker
// holding them keeps neither alive.
OstrelFontPickerViewController::Sources OstrelFontPickerViewController::Sources::shared() {
    Sources s;
    s.fontCount = [] { return OstrelUserDefaults::getFontCount(); };
    s.fontAtIndex = [](int64_t i) { return OstrelUserDefaults::getFontAtIndex(i); };
    s.imageAtIndex = [](int64_t i) { return OstrelUserDefaults::getFontImageAtIndex(i); };
    // A null font or a missing store leaves both settings as they were; otherwise font and name
    // are written together so that they agree.
    s.setCurrentFont = [](const gfx::FontRef& f) {
        auto store = OstrelUserDefaults::sharedUserDefaults();
        if (!store || !f) return;
        store->setCurrentFont(f);
        store->setCurrentFontName(f->name());
    };
    // A null parent, or one that is not the editor screen, fails the cast and is skipped.
    s.textToolUpdated = [](ui::ViewController* parent) {
        if (auto editor = dynamic_cast<OstrelViewController*>(parent)) editor->textToolUpdated();
    };
    s.screenFrame = [] {
        auto editor = OstrelViewController::currentViewController();
        return editor && editor->isViewLoaded() ? editor->view()->frame() : gfx::Rect();
    };
    return s;
}

// These names must match the action strings given to addTarget in viewDidLoad.
void OstrelFontPickerViewController::registerMethods(core::Methods<OstrelFontPickerViewController>& m) {
    m.add("selectFont:", &OstrelFontPickerViewController::selectFont);
    m.add("close", &OstrelFontPickerViewController::close);
}

OstrelFontPickerViewController::OstrelFontPickerViewController(Sources sources) : sources_(std::move(sources)) {}

void OstrelFontPickerViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    auto root = view();
    // A missing callback or a negative count becomes 0, which gives a list without rows.
    const int64_t n = sources_.fontCount ? std::max<int64_t>(0, sources_.fontCount()) : 0;
    // The frame comes first because the backdrop and the centring below are both computed from the
    // root's bounds.
    if (sources_.screenFrame) root->setFrame(sources_.screenFrame());
    root->setBackgroundColor(std::nullopt);

    // Anywhere outside the list closes the picker.
    backdrop_ = core::make<ui::Control>();
    backdrop_->setFrame(root->bounds());
    backdrop_->setBackgroundColor(std::nullopt);
    backdrop_->addTarget_action_forControlEvents(shared_from_this(), "close", ui::ControlEventTouchDown);
    root->addSubview(backdrop_);

    // cardHeight(0) is -1, hence the clamp to 0. For n = 3 it is 170, while the rows and
    // separators take 3 * 55 + 2 = 167.
    const gfx::Rect listFrame{0, 0, kWidth, std::max(0.0, cardHeight(n))};
    backgroundBlurView_ = ui::VisualEffectView::withEffect(ui::BlurEffect::effectWithStyle(ui::BlurEffectStyle::ExtraLight));
    backgroundBlurView_->setFrame(listFrame);
    backgroundBlurView_->layer()->setCornerRadius(5);
    backgroundBlurView_->setClipsToBounds(true);
    ui::setPanelEdge(*backgroundBlurView_->layer(), gfx::namedColor("fontpicker.panel.border"),
                     gfx::namedColor("fontpicker.panel.shadow"));
    containerView_ = ui::View::withFrame(listFrame);
    containerView_->setBackgroundColor(std::nullopt);

    double y = 0;
    for (int64_t i = 0; i < n; ++i) {
        auto row = ui::Button::buttonWithType(ui::ButtonType::System);
        row->setFrame({0, y, kWidth, kRowHeight});
        row->setImage_forState(sources_.imageAtIndex ? sources_.imageAtIndex(i) : nullptr, ui::ControlStateNormal);
        row->setTag(long(i));
        row->setTintColor(gfx::namedColor("fontpicker.row.tint"));
        row->setBackgroundColor(std::nullopt);
        row->addTarget_action_forControlEvents(shared_from_this(), "selectFont:", ui::ControlEventTouchUpInside);
        containerView_->addSubview(row);
        y += kRowHeight;
        // No separator follows the last row. With n = 3 the rows start at 0, 56 and 112 and the
        // separators at 55 and 111.
        if (i + 1 < n) {
            auto separator = ui::View::withFrame({10, y, 300, 1});
            separator->setBackgroundColor(gfx::namedColor("fontpicker.separator"));
            containerView_->addSubview(separator);
            y += 1;
        }
    }
    root->addSubview(containerView_);
    // Centred on whole points: a list between pixels would draw its font pictures blurred.
    const gfx::Rect b = root->bounds();
    // In a 1024 x 768 view four fonts give a height of 227, so x is 352 and y is 270.5, rounded to
    // 271.
    containerView_->setFrame({std::round(b.midX() - kWidth / 2), std::round(b.midY() - listFrame.size.height / 2),
                              listFrame.size.width, listFrame.size.height});
    // Index 0 puts the card beneath the rows already added; as a child of the container it moves
    // with the list.
    containerView_->insertSubview_atIndex(backgroundBlurView_, 0);
}

void OstrelFontPickerViewController::selectFont(const core::Value& sender) {
    // Holds the picker until this method returns, whatever the callbacks release.
    auto keep = shared_from_this();
    auto row = sender.objectAs<ui::View>();
    const int64_t index = row ? int64_t(row->tag()) : -1;
    // A tag outside the list gives no font: nothing is stored, the picker still closes.
    if (gfx::FontRef font = sources_.fontAtIndex ? sources_.fontAtIndex(index) : nullptr) {
        // The store is written first because textToolUpdated re-applies whatever font is current
        // there.
        if (sources_.setCurrentFont) sources_.setCurrentFont(font);
        if (sources_.textToolUpdated) sources_.textToolUpdated(parentViewController().get());
    }
    close();
}

void OstrelFontPickerViewController::close() {
    // One close per showing: a second touch while it fades must not run the handler twice.
    if (closing_) return;
    // The flag is not reset, so a new showing needs a new controller.
    closing_ = true;
    auto self = std::static_pointer_cast<OstrelFontPickerViewController>(shared_from_this());
    auto root = view();
    ui::View::animateWithDuration_animations_completion(
        0.25, [root] { root->setAlpha(0); },
        [self](bool) {
            // View and controller are detached before the handler runs, so it finds the picker
            // gone. The captured self keeps the object alive through these steps.
            if (self->isViewLoaded()) self->view()->removeFromSuperview();
            self->removeFromParentViewController();
            // Calls a local copy, so a handler that replaces closeCompletionHandler_ does not
            // destroy the function being run.
            if (auto handler = self->closeCompletionHandler_) handler();
        });
}
