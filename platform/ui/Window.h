#pragma once
// A window: the root view of one screen's tree. It turns touch input from the backend into
// touch objects and events, hit-tests them and delivers them through the gesture
// recognisers to the views (see GestureRecognizer.h for the arbitration).

#include <map>
#include <memory>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

class Window : public View {
    OSTREL_CLASS(Window, View)
public:
    Window();
    ~Window() override;
    // A window over the whole screen (the usual case).
    static std::shared_ptr<Window> withScreenBounds();
    void postInit();

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Insets of the device profile in the current orientation (zero for a window that does not
    // cover the screen's edges).
    gfx::EdgeInsets windowSafeAreaInsets() const;

    std::shared_ptr<Responder> nextResponder() const override;

    // The controller whose view fills the window (ViewController.cpp).
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> vc);

    // --- input from the backend (window points, seconds on the run loop's clock)
    // Each input is a change of one touch; touches not named stay stationary. Timestamps must
    // strictly increase from one call to the next; an out-of-order batch is refused (false).
    bool handleTouchInputs(const std::vector<Touch::Input>& inputs);
    void handleScroll(gfx::Point location, gfx::Point delta, ScrollType type, ScrollPhase phase, double timestamp);
    // Ends every touch as cancelled (focus lost, window hidden).
    void cancelAllTouches(double timestamp);
    size_t activeTouchCount() const { return active_.size(); }

    // The commit step's layout and display of this window's tree.
    void layoutAndDisplayIfNeeded();
    GestureArena& arena() { return arena_; }
    const TouchSet& activeTouches() const { return active_; }

private:
    void sendTouchEvent(const EventRef& event, const TouchSet& changed);
    GestureArena arena_;
    std::shared_ptr<ViewController> rootViewController_;
    TouchSet active_;
    double lastTimestamp_ = -1;
    // For tap counts: where and when the last touch ended.
    gfx::Point lastTapLocation_;
    double lastTapTime_ = -1;
    int lastTapCount_ = 0;
};
using WindowRef = std::shared_ptr<Window>;

}  // namespace ui
