#pragma once
// A presenter of a side panel (colour panel, colour comparison, colour bar, tool settings)
// inside the editor screen. Presenting announces it to the editor first; dismissing, by
// whatever path, clears the editor's slot that holds it, so presenting again makes a new one.

#include "uikit/ChildPresenter.h"

class OstrelViewController;

class CanvasChildPresenter : public ChildPresenter {
    OSTREL_CLASS(CanvasChildPresenter, ChildPresenter)
public:
    static const core::ClassInfo& parentViewControllerClass();

    // addPresenter, the presentation, then subscribe.
    void presentAnimated(bool animated);
    // unsubscribe, the dismissal, then removePresenter.
    void dismissAnimated(bool animated);

    // Subclasses observe their notifications here; the base observes nothing.
    virtual void subscribe() {}
    // Removes the presenter from the notification centre altogether.
    virtual void unsubscribe();

protected:
    std::shared_ptr<OstrelViewController> editor() const;
};
