#pragma once
// Alerts and action sheets. An alert is a centred panel over a dimmed window: title, message,
// text fields, then the buttons (two side by side, else stacked; the cancel action last). An
// action sheet is a popover when it has a source view (a tap outside counts as its cancel
// action), else a panel at the bottom of the window. Choosing an action dismisses the
// controller and then runs the action's handler, once: taps after the first are ignored.

#include <functional>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace ui {

class AlertAction;
using AlertActionRef = std::shared_ptr<AlertAction>;

// The platform's numbers.
enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction : public core::Object {
    OSTREL_CLASS(AlertAction, core::Object)
public:
    using Handler = std::function<void(AlertAction&)>;
    static AlertActionRef actionWithTitle_style_handler(std::string title, AlertActionStyle style, Handler handler);
    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);

    // For the alert.
    void run();
    std::weak_ptr<Button> button;

private:
    std::string title_;
    AlertActionStyle style_ = AlertActionStyle::Default;
    Handler handler_;
    bool enabled_ = true;
};

class AlertController : public ViewController, public PopoverPresentationControllerDelegate {
    OSTREL_CLASS(AlertController, ViewController)
public:
    static std::shared_ptr<AlertController> alertControllerWithTitle_message_preferredStyle(std::string title,
                                                                                          std::string message,
                                                                                          AlertControllerStyle style);
    AlertControllerStyle preferredStyle() const { return style_; }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }

    // A second cancel action is refused (logged), as the platform does.
    void addAction(const AlertActionRef& action);
    const std::vector<AlertActionRef>& actions() const { return actions_; }
    AlertActionRef preferredAction() const { return preferred_; }
    void setPreferredAction(AlertActionRef a) { preferred_ = std::move(a); }
    // Alerts only.
    void addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure);
    const std::vector<TextFieldRef>& textFields() const { return fields_; }

    // Chooses an action as its button would.
    void chooseAction(const AlertActionRef& action);

    void loadView() override;
    void viewDidAppear(bool animated) override;

    // An action sheet shown as a popover: an outside tap is its cancel action.
    std::optional<bool> popoverPresentationControllerShouldDismissPopover(PopoverPresentationController&) override;

private:
    AlertControllerStyle style_ = AlertControllerStyle::Alert;
    std::string message_;
    std::vector<AlertActionRef> actions_;
    std::vector<TextFieldRef> fields_;
    AlertActionRef preferred_;
    bool chosen_ = false;
};
using AlertControllerRef = std::shared_ptr<AlertController>;

}  // namespace ui
