#pragma once
// The "Please wait" alert of a picture import that reports how far it has come: titled
// "Ostrel" (localised), the message "Please wait" and no buttons, with a bar along the panel's
// bottom that fills as the import goes on and never goes back. Shown over the picker the
// picture was chosen in; the picker's dismissal takes it along. Main thread only.

#include <functional>
#include <memory>

#include "platform/ui/AlertController.h"

class ImportWaitAlert {
public:
    ImportWaitAlert();

    const ui::AlertControllerRef& alert() const { return alert_; }
    // Presents it, animated, over what the controller presents topmost; nothing when that is
    // not in a window or the alert is up already.
    void presentOver(ui::ViewController& controller);
    bool isPresented() const { return alert_->presentingViewController() != nullptr; }
    // 0 to 1; a smaller fraction than the one shown is ignored.
    void setProgress(double fraction);
    double progress() const { return progress_; }
    // The bar's track (its one subview is the filled part); null until the alert was presented.
    const ui::ViewRef& bar() const { return bar_; }
    // Dismisses it, animated; the completion runs then (at once when it is not up).
    void dismiss(std::function<void()> completion = nullptr);

    static constexpr double kBarHeight = 4, kBarInset = 16, kBarBottom = 10;

private:
    void layoutBar();
    ui::AlertControllerRef alert_;
    ui::ViewRef bar_, fill_;
    double progress_ = 0;
};
