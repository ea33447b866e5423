#pragma once
// The responder chain: views, windows and the application. Touches a responder does not
// handle go to its next responder (a view's is its controller when one claimed it, else its
// superview; a window's is the application).

#include <memory>

#include "platform/core/Object.h"
#include "platform/ui/Touch.h"

namespace ui {

class Responder : public core::Object {
    OSTREL_CLASS(Responder, core::Object)
public:
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // The defaults pass the touches up the chain.
    virtual void touchesBegan_withEvent(const TouchSet& touches, Event* event);
    virtual void touchesMoved_withEvent(const TouchSet& touches, Event* event);
    virtual void touchesEnded_withEvent(const TouchSet& touches, Event* event);
    virtual void touchesCancelled_withEvent(const TouchSet& touches, Event* event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
};
using ResponderRef = std::shared_ptr<Responder>;

}  // namespace ui
