#pragma once
// The text tool: a box of editable text over the canvas, typed in the store's current font and
// size in the active colour, moved, turned and resized from its bottom-right corner handle, and
// painted into the current layer when the tool is left.
//
// The box's position is its top-left corner (anchor (0, 0)) except while a turn is under way,
// when the anchor is under the fingers; the host covers the canvas and holds the box; the text
// view fills the box. Return ends typing and adds no line.
//
// The box carries a pan (move) and a rotation (turn) recogniser, the handle a pan (resize);
// the tool is the target of all three and the delegate of the box's two.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "canvas/tools/OstrelToolCanvas.h"
#include "engine/OstrelEngine.h"
#include "platform/core/Object.h"
#include "platform/core/Value.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class OstrelTextTool;
class OstrelUserDefaults;

class OstrelTextToolDelegate {
public:
    virtual ~OstrelTextToolDelegate() = default;
    virtual void textToolDidBecomeFirstResponder(OstrelTextTool&) {}
    virtual void textToolDidResignFirstResponder(OstrelTextTool&) {}
};

struct OstrelTextStyle {
    gfx::FontRef font;  // the store's current font at the store's size
    gfx::Color color = gfx::Color::black();
};

class OstrelTextTool : public core::Object, public ui::TextViewDelegate, public ui::GestureRecognizerDelegate {
    OSTREL_CLASS(OstrelTextTool, core::Object)
public:
    static constexpr double kMinimumSide = 32;

    // Everything the tool reads from outside; shared() reads the editor screen, the settings
    // store and the orientation manager.
    struct Sources {
        // The canvas the box is painted for (its document size); null while none.
        std::function<std::shared_ptr<OstrelToolCanvas>()> canvas;
        // The store's current font at the store's size, in the active colour.
        std::function<OstrelTextStyle()> style;
        // Whether the drawing slot (not the eraser) holds the text tool.
        std::function<bool()> isCurrentTool;
        // How the device is held (1 portrait, 2 upside down, 3 and 4 landscape).
        std::function<int()> orientation;
        // Dismisses the editor's colour grid when it is shown.
        std::function<void()> dismissColorGrid;
        // The editor screen's, the orientation manager's and this settings store's (the shared
        // one when null).
        static Sources withStore(std::shared_ptr<OstrelUserDefaults> store);
        static Sources shared() { return withStore(nullptr); }
    };
    static void registerMethods(core::Methods<OstrelTextTool>& m);
    explicit OstrelTextTool(std::shared_ptr<OstrelEngine> engine = nullptr, Sources sources = Sources::shared());

    struct Placement {
        double rotation = 0;
        gfx::Point topLeft;
    };
    // The box's start, centred and upright for the orientation, on a canvas of bounds size.
    static Placement placement(int orientation, gfx::Size canvasBounds);
    // The box after a corner drag by (dx, dy): each side at least kMinimumSide.
    static gfx::Size resizedBox(gfx::Size box, double dx, double dy);

    void setDefaultText(const std::string& text) { defaultText_ = text; hasDefaultText_ = true; }
    void setDelegate(std::weak_ptr<OstrelTextToolDelegate> d) { delegate_ = std::move(d); }

    // Opens the box on canvas (re-opening an open box only brings the typing back), held as the
    // orientation source says and styled as the style source says.
    void beginEditingOnView(const ui::ViewRef& canvas);
    void beginEditingOnView(const ui::ViewRef& canvas, int orientation, const OstrelTextStyle& style);
    // Applies the style source's font, size and colour when the text tool is current.
    void update();
    // Applies font, size and colour; the caller decides when the text tool is current.
    void update(const OstrelTextStyle& style);
    void confirm();  // ends typing

    // Paints the box into the current layer (normal mode, the canvas's document size, the host's
    // bounds) and asks the canvas to redraw; drops the box. No box: false, nothing sent.
    bool endEditing();
    // The same with the painting done by commit, which receives the host's bounds size and a
    // routine drawing the box in host points (the same one the screen shows).
    using Commit = std::function<void(gfx::Size hostBounds, const std::function<void(gfx::Context&)>& draw)>;
    bool endEditing(const Commit& commit);
    void cancelEditing();

    // Gesture steps: a move by a translation in the host, a corner drag by a translation.
    void moveBy(gfx::Point translation);
    void cornerPan(gfx::Point translation);

    // Recogniser actions (the argument is the recogniser). While a turn runs, the box's anchor
    // is under the fingers; it goes back to the top-left corner when the turn ends.
    void pan(const core::Value& recognizer);
    void rotate(const core::Value& recognizer);
    void cornerPanAction(const core::Value& recognizer);

    bool isOpen() const { return box_ != nullptr; }
    const ui::ViewRef& host() const { return host_; }
    const ui::ViewRef& box() const { return box_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::ImageView>& cornerView() const { return cornerView_; }
    const ui::GestureRecognizerRef& panRecognizer() const { return pan_; }
    const ui::GestureRecognizerRef& rotationRecognizer() const { return rotation_; }
    const std::shared_ptr<ui::PanGestureRecognizer>& cornerRecognizer() const { return cornerPan_; }
    // Draws the box's text, in host points, into ctx.
    void drawBox(gfx::Context& ctx) const;

    // Text view delegate.
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;
    std::optional<bool> textView_shouldChangeTextInRange_replacementText(ui::TextView&, ui::TextRange,
                                                                          const std::string& text) override;
    // Recogniser delegate (the box's move and turn).
    std::optional<bool> gestureRecognizer_shouldReceiveTouch(ui::GestureRecognizer&, ui::Touch&) override;
    std::optional<bool> gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(ui::GestureRecognizer&,
                                                                                             ui::GestureRecognizer&) override;

private:
    void drop();
    void placeCorner();
    void attachRecognizers();

    std::shared_ptr<OstrelEngine> engine_;
    Sources sources_;
    std::string defaultText_;
    bool hasDefaultText_ = false;
    std::weak_ptr<OstrelTextToolDelegate> delegate_;
    ui::ViewRef host_;
    ui::ViewRef box_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::ImageView> cornerView_;
    ui::GestureRecognizerRef pan_, rotation_;
    std::shared_ptr<ui::PanGestureRecognizer> cornerPan_;
};
