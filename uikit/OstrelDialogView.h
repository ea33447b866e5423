#pragma once
// The app's own overlays: OstrelDialogView, a modal dialog (title, message, one or two
// buttons) over a dimmed screen that turns its panel with the device and reports which
// button closed it; OstrelMessageView, a transient panel that fades in, and later fades out
// and removes itself. Both are built from layouts ("OstrelDialogView", "OstrelMessageView").
//
// Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

// Posted by the app delegate when the app is about to resign active.
extern const char* const kOstrelAppDelegateWillResignActive;  // "OstrelAppDelegateWillResignActive"

class OstrelDialogView : public ui::View {
    OSTREL_CLASS(OstrelDialogView, ui::View)
public:
    static void registerMethods(core::Methods<OstrelDialogView>& m);
    ~OstrelDialogView() override;

    // Any title may be missing: a missing title or message removes its label; without a
    // cancel title there are no buttons; with only a cancel title the OK button carries it.
    static std::shared_ptr<OstrelDialogView> dialogWithTitle_message_cancelButtonTitle_actionButtonTitle(
        const std::optional<std::string>& title, const std::optional<std::string>& message,
        const std::optional<std::string>& cancelTitle, const std::optional<std::string>& actionTitle);

    // Pins the dialog over the whole view and turns the panel at once.
    void showInView_withCompletionBlock(const ui::ViewRef& view, std::function<void(bool)> dismissed);
    // Removes the dialog; the block hears true exactly when the sender has a non-zero tag.
    void buttonTapped(const std::shared_ptr<ui::Button>& sender);
    void dismissWithAction(bool action);
    // As if cancel was tapped (false, also when there is no cancel button). Also the handler of
    // the resign-active notification, for as long as the dialog lives.
    void dismiss();
    // The panel's turn for the current orientation (the dimmed background stays).
    void rotateWithAnimation(bool animated);

    // Outlets: labels, panel and separation strong; the button bar and buttons weak.
    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<ui::Label> messageLabel() const { return messageLabel_; }
    ui::ViewRef messageView() const { return messageView_; }
    ui::ViewRef buttonsView() const { return buttonsView_.lock(); }
    std::shared_ptr<ui::Button> cancelButton() const { return cancelButton_.lock(); }
    std::shared_ptr<ui::Button> okButton() const { return okButton_.lock(); }
    std::shared_ptr<ui::Button> actionButton() const { return actionButton_.lock(); }
    ui::LayoutConstraintRef middleSeparationConstraint() const { return middleSeparation_; }
    void setTitleLabel(std::shared_ptr<ui::Label> v) { titleLabel_ = std::move(v); }
    void setMessageLabel(std::shared_ptr<ui::Label> v) { messageLabel_ = std::move(v); }
    void setMessageView(ui::ViewRef v) { messageView_ = std::move(v); }
    void setButtonsView(const ui::ViewRef& v) { buttonsView_ = v; }
    void setCancelButton(const std::shared_ptr<ui::Button>& b) { cancelButton_ = b; }
    void setOkButton(const std::shared_ptr<ui::Button>& b) { okButton_ = b; }
    void setActionButton(const std::shared_ptr<ui::Button>& b) { actionButton_ = b; }
    void setMiddleSeparationConstraint(ui::LayoutConstraintRef c) { middleSeparation_ = std::move(c); }

    // Centres the panel and stacks what is left of title, message and buttons.
    void layoutSubviews() override;

private:
    std::function<void(bool)> dismissed_;
    std::shared_ptr<ui::Label> titleLabel_, messageLabel_;
    ui::ViewRef messageView_;
    std::weak_ptr<ui::View> buttonsView_;
    std::weak_ptr<ui::Button> cancelButton_, okButton_, actionButton_;
    ui::LayoutConstraintRef middleSeparation_;
};

class OstrelMessageView : public ui::View {
    OSTREL_CLASS(OstrelMessageView, ui::View)
public:
    // The platform's initInView:withTitle:message:: the panel of the "OstrelMessageView"
    // layout embedded, centred on the view's bounds, transparent. The caller adds it.
    static std::shared_ptr<OstrelMessageView> initInView_withTitle_message(const ui::ViewRef& view,
                                                                           const std::string& title,
                                                                           const std::string& message);
    void showAnimated(bool animated);
    // After 0.7 s, fades out over 0.3 s and removes itself.
    void dismissAnimated();

    std::shared_ptr<ui::Label> titleLabel() const { return titleLabel_.lock(); }
    std::shared_ptr<ui::Label> messageLabel() const { return messageLabel_.lock(); }
    ui::ImageViewRef backgroundImageView() const { return backgroundImageView_.lock(); }
    void setTitleLabel(const std::shared_ptr<ui::Label>& v) { titleLabel_ = v; }
    void setMessageLabel(const std::shared_ptr<ui::Label>& v) { messageLabel_ = v; }
    void setBackgroundImageView(const ui::ImageViewRef& v) { backgroundImageView_ = v; }
    // The embedded panel (null on the panel itself).
    std::shared_ptr<OstrelMessageView> panel() const { return panel_; }

private:
    std::weak_ptr<ui::Label> titleLabel_, messageLabel_;
    std::weak_ptr<ui::ImageView> backgroundImageView_;
    std::shared_ptr<OstrelMessageView> panel_;
};
