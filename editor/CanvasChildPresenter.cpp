/*
 * Brackets the base presenter's show and hide with the editor's record of the presenter and the
 * notification subscription, dismissal undoing the steps in reverse.
 */
#include "editor/CanvasChildPresenter.h"

#include "editor/OstrelViewController.h"
#include "platform/core/NotificationCenter.h"

const core::ClassInfo& CanvasChildPresenter::parentViewControllerClass() { return OstrelViewController::staticClassInfo(); }

std::shared_ptr<OstrelViewController> CanvasChildPresenter::editor() const {
    // Null without a parent or with one of another class, so callers test it.
    return std::dynamic_pointer_cast<OstrelViewController>(parentViewController());
}

void CanvasChildPresenter::presentAnimated(bool animated) {
    auto self = std::static_pointer_cast<CanvasChildPresenter>(shared_from_this());
    if (auto e = editor()) e->addPresenter(self);
    ChildPresenter::presentAnimated(animated);
    subscribe();
}

void CanvasChildPresenter::dismissAnimated(bool animated) {
    // Keeps the presenter alive to the end, since removePresenter may drop the last other
    // reference while this method still runs.
    auto self = std::static_pointer_cast<CanvasChildPresenter>(shared_from_this());
    unsubscribe();
    ChildPresenter::dismissAnimated(animated);
    if (auto e = editor()) e->removePresenter(self);
}

void CanvasChildPresenter::unsubscribe() { core::NotificationCenter::defaultCenter().removeObserver(this); }
