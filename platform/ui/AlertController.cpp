#include "platform/ui/AlertController.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
constexpr double kAlertWidth = 270, kButtonHeight = 44, kFieldHeight = 30;
const gfx::Color kBlue = gfx::Color::rgba(0, 122 / 255.0, 1);
const gfx::Color kRed = gfx::Color::rgba(1, 59 / 255.0, 48 / 255.0);

// The dimmed backdrop over the whole window: holds the panel centred (a sheet: at the bottom)
// as the window turns, on whole points, since a panel between pixels draws its text blurred.
class AlertBackdrop : public View {
    OSTREL_CLASS(AlertBackdrop, View)
public:
    bool sheet = false;
    void layoutSubviews() override {
        if (subviews().empty()) return;
        const ViewRef& panel = subviews().front();
        const gfx::Rect b = bounds();
        const gfx::Size s = panel->bounds().size;
        const double y = sheet ? b.maxY() - s.height - 8 : b.midY() - s.height / 2;
        panel->setFrame(gfx::Rect(std::round(b.midX() - s.width / 2), std::round(y), s.width, s.height));
    }
};
}  // namespace

AlertActionRef AlertAction::actionWithTitle_style_handler(std::string title, AlertActionStyle style, Handler handler) {
    auto a = core::make<AlertAction>();
    a->title_ = std::move(title);
    a->style_ = style;
    a->handler_ = std::move(handler);
    return a;
}

void AlertAction::setEnabled(bool e) {
    enabled_ = e;
    if (auto b = button.lock()) b->setEnabled(e);
}

void AlertAction::run() {
    auto keep = shared_from_this();
    if (handler_) handler_(*this);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle_message_preferredStyle(std::string title,
                                                                                                std::string message,
                                                                                                AlertControllerStyle style) {
    auto a = core::make<AlertController>();
    a->setTitle(std::move(title));
    a->message_ = std::move(message);
    a->style_ = style;
    a->setModalPresentationStyle(style == AlertControllerStyle::ActionSheet ? ModalPresentationStyle::Popover
                                                                             : ModalPresentationStyle::OverFullScreen);
    a->setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    return a;
}

void AlertController::addAction(const AlertActionRef& action) {
    if (!action) return;
    if (action->style() == AlertActionStyle::Cancel)
        for (const auto& a : actions_)
            if (a->style() == AlertActionStyle::Cancel) {
                core::logTagged("UI", "an alert can have only one cancel action; \"%s\" is left out", action->title().c_str());
                return;
            }
    actions_.push_back(action);
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure) {
    if (style_ != AlertControllerStyle::Alert) {
        core::logTagged("UI", "text fields can only be added to an alert");
        return;
    }
    auto f = core::make<TextField>();
    f->setBorderStyle(TextBorderStyle::Line);
    f->setFont(gfx::Font::systemFont(13));
    if (configure) configure(*f);
    fields_.push_back(f);
}

void AlertController::chooseAction(const AlertActionRef& action) {
    if (chosen_ || !action || !action->isEnabled()) return;
    chosen_ = true;
    for (const auto& f : fields_) f->resignFirstResponder();
    auto keep = std::static_pointer_cast<AlertController>(shared_from_this());
    if (!presentingViewController()) {
        action->run();
        return;
    }
    dismissViewControllerAnimated_completion(true, [keep, action] { action->run(); });
}

std::optional<bool> AlertController::popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) {
    for (const auto& a : actions_)
        if (a->style() == AlertActionStyle::Cancel) {
            chooseAction(a);
            return false;  // the cancel action dismisses
        }
    return true;
}

void AlertController::viewDidAppear(bool) {
    if (!fields_.empty()) fields_.front()->becomeFirstResponder();
}

void AlertController::loadView() {
    auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    bool sheet = style_ == AlertControllerStyle::ActionSheet;
    auto popover = popoverPresentationController();
    if (sheet && popover && !popover->sourceView()) {
        setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
        popover.reset();
    }
    if (sheet && popover) popover->setDelegate(std::static_pointer_cast<PopoverPresentationControllerDelegate>(self));

    gfx::Rect screen(0, 0, 320, 480);
    if (auto w = Application::sharedApplication().keyWindow()) screen = w->bounds();
    double width = sheet ? (popover ? 304 : std::min(screen.size.width - 16, 400.0)) : kAlertWidth;

    auto panel = core::make<View>();
    panel->setBackgroundColor(gfx::Color::white(0.97));
    panel->layer()->setCornerRadius(13);
    panel->setClipsToBounds(true);
    double y = title().empty() && message_.empty() ? 0 : 20;
    auto addLabel = [&](const std::string& text, gfx::FontRef font, gfx::Color color) {
        if (text.empty()) return;
        auto l = core::make<Label>();
        l->setText(text);
        l->setFont(font);
        l->setTextColor(color);
        l->setTextAlignment(gfx::TextAlignment::Center);
        l->setNumberOfLines(0);
        gfx::Size s = l->sizeThatFits({width - 32, 0});
        l->setFrame(gfx::Rect(16, y, width - 32, s.height));
        panel->addSubview(l);
        y += s.height + 4;
    };
    addLabel(title(), gfx::Font::boldSystemFont(sheet ? 13 : 17), sheet ? gfx::Color::gray() : gfx::Color::black());
    addLabel(message_, gfx::Font::systemFont(13), sheet ? gfx::Color::gray() : gfx::Color::black());
    if (y > 0) y += 12;
    for (const auto& f : fields_) {
        f->setFrame(gfx::Rect(16, y, width - 32, kFieldHeight - 6));
        panel->addSubview(f);
        y += kFieldHeight;
    }
    if (!fields_.empty()) y += 8;

    // The cancel action goes last; two actions of an alert share a row.
    std::vector<AlertActionRef> ordered;
    for (const auto& a : actions_)
        if (a->style() != AlertActionStyle::Cancel) ordered.push_back(a);
    for (const auto& a : actions_)
        if (a->style() == AlertActionStyle::Cancel) ordered.push_back(a);
    bool row = !sheet && ordered.size() == 2;
    if (row && actions_.size() == 2 && actions_[0]->style() == AlertActionStyle::Cancel) std::swap(ordered[0], ordered[1]);
    for (size_t i = 0; i < ordered.size(); ++i) {
        const auto& a = ordered[i];
        auto b = Button::buttonWithType(ButtonType::System);
        b->setTitle_forState(a->title(), ControlStateNormal);
        bool bold = a->style() == AlertActionStyle::Cancel || a == preferred_;
        b->titleLabel()->setFont(bold ? gfx::Font::boldSystemFont(17) : gfx::Font::systemFont(17));
        gfx::Color c = a->style() == AlertActionStyle::Destructive ? kRed : kBlue;
        b->setTitleColor_forState(c, ControlStateNormal);
        b->setTitleColor_forState(c.withAlpha(0.4), ControlStateHighlighted);
        b->setEnabled(a->isEnabled());
        if (row)
            b->setFrame(gfx::Rect(i == 0 ? 0 : width / 2, y, width / 2, kButtonHeight));
        else
            b->setFrame(gfx::Rect(0, y + double(i) * kButtonHeight, width, kButtonHeight));
        std::weak_ptr<AlertController> weak = self;
        std::weak_ptr<AlertAction> weakAction = a;
        b->addAction_forControlEvents(MenuAction::actionWithHandler([weak, weakAction](MenuAction&) {
                                          auto s = weak.lock();
                                          auto act = weakAction.lock();
                                          if (s && act) s->chooseAction(act);
                                      }),
                                      ControlEventTouchUpInside);
        a->button = b;
        auto line = core::make<View>();
        line->setBackgroundColor(gfx::Color::white(0.8));
        line->setFrame(gfx::Rect(b->frame().origin.x, b->frame().origin.y, row ? width / 2 : width, 0.5));
        panel->addSubview(line);
        panel->addSubview(b);
    }
    y += row ? kButtonHeight : double(ordered.size()) * kButtonHeight;
    gfx::Size size(width, y);
    setPreferredContentSize(size);

    if (popover) {
        panel->setFrame(gfx::Rect(gfx::Point(), size));
        setView(panel);
        return;
    }
    // Over the whole window, the panel held in place by the backdrop as the window turns.
    auto backdrop = core::make<AlertBackdrop>();
    backdrop->setFrame(screen);
    backdrop->sheet = sheet;
    backdrop->setBackgroundColor(gfx::Color::black().withAlpha(0.4));
    panel->setFrame(gfx::Rect(0, 0, width, y));
    backdrop->addSubview(panel);
    backdrop->layoutSubviews();
    setView(backdrop);
}

}  // namespace ui
