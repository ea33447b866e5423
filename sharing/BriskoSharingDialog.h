#pragma once
// The share dialog: a full-window overlay with a centred panel of destination buttons, each
// with its label. A tap reports the button's destination code to the delegate, which runs
// the destination at once; the dialog then goes with a short ring from the tapped button.
//
// The panel's layout (this file's loadLayout stands for the layout file): three columns of
// destination buttons, each button's tag giving its cell (column = tag % 3, row = tag / 3),
// and a Cancel button under them. A tap outside the panel cancels.
//
// Main thread only.

#include <memory>
#include <string>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class BriskoSharingDialog;

// The share destination codes.
enum BriskoSharingButton : int64_t {
    BriskoSharingButtonCancel = 0,
    BriskoSharingButtonTrash = 1,
    BriskoSharingButtonMail = 2,
    BriskoSharingButtonPhotos = 3,
    BriskoSharingButtonFacebook = 4,
    BriskoSharingButtonTwitter = 5,
    BriskoSharingButtonDropbox = 6,
    BriskoSharingButtonTumblr = 7,
    BriskoSharingButtonFlickr = 8,
    BriskoSharingButtonPicasa = 9,
    BriskoSharingButtonBriskoed = 10,
    BriskoSharingButtonBehance = 11,
    BriskoSharingButtonExport = 12,
    BriskoSharingButtonMore = 13,
    BriskoSharingButtonCopy = 14,
    BriskoSharingButtonNone = 16,
};

class BriskoSharingDialogDelegate {
public:
    virtual ~BriskoSharingDialogDelegate() = default;
    virtual void sharingDialog_didDismissWithButton(BriskoSharingDialog&, int64_t) {}
};

class BriskoSharingDialog : public ui::View {
    OSTREL_CLASS(BriskoSharingDialog, ui::View)
public:
    static void registerMethods(core::Methods<BriskoSharingDialog>& m);

    static std::shared_ptr<BriskoSharingDialog> dialogWithDelegate(const std::shared_ptr<BriskoSharingDialogDelegate>& delegate);
    void initWithFrame(const gfx::Rect& frame);

    void showOnView_animated(const ui::ViewRef& view, bool animated);
    void dismissAnimated(bool animated);
    void warnDelegateWithButton(int64_t code);
    void outsideViewTapped();
    void buttonHighlighted(const ui::ViewRef& button);
    void buttonNormal(const ui::ViewRef& button);
    // Turns the panel for the orientation manager's orientation (no caller turns it today).
    void rotateWithAnimation(bool animated);
    void animateRotation() { rotateWithAnimation(true); }
    // The action of a destination button (the code is the button's destination).
    void handleButton(const ui::ViewRef& sender, int64_t code);

    // The numeric comparison of dotted versions: -1, 0 or 1 ("10.0" is above "8.0").
    static int compareVersions(const std::string& a, const std::string& b);
    // The blurred panel for system 8.0 and above, on any model but the early ones.
    static bool isNewLook(const std::string& systemVersion, const std::string& machine);

    // Where a button sits: the cell of its tag.
    static int columnOfTag(int64_t tag) { return int(tag % 3); }
    static int rowOfTag(int64_t tag) { return int(tag / 3); }

    // The destination buttons and their codes, in layout order.
    struct Destination {
        int64_t code;
        const char* title;
        const char* image;
        ui::ButtonRef button;
        ui::LabelRef label;
    };
    const std::vector<Destination>& destinations() const { return destinations_; }
    ui::ButtonRef buttonForCode(int64_t code) const;

    std::weak_ptr<BriskoSharingDialogDelegate> delegate;
    ui::ButtonRef dismissButton() const { return dismissButton_.lock(); }
    const ui::ViewRef& backgroundView() const { return backgroundView_; }
    const ui::ViewRef& view() const { return view_; }
    const ui::ViewRef& dialogView() const { return dialogView_; }
    const ui::ButtonRef& buttonCancel() const { return buttonCancel_; }
    const ui::ButtonRef& buttonExport() const { return buttonForExport_; }
    const ui::LabelRef& labelExport() const { return labelExport_; }
    bool newLook() const { return newLook_; }
    // The ring of the last dismissal (the feedback ring, while it runs).
    const ui::ViewRef& ring() const { return ring_; }

    void layoutSubviews() override;

private:
    void loadLayout();
    void startRing(const ui::ButtonRef& button);

    std::weak_ptr<ui::Button> dismissButton_;
    ui::ViewRef backgroundView_, view_, dialogView_, outsideView_, ring_;
    std::vector<Destination> destinations_;
    ui::ButtonRef buttonCancel_, buttonForExport_;
    ui::LabelRef labelExport_;
    std::weak_ptr<ui::View> host_;
    bool newLook_ = false;
};
using BriskoSharingDialogRef = std::shared_ptr<BriskoSharingDialog>;
