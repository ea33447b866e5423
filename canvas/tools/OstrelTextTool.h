#pragma once
// The text tool: a box of editable text over the canvas, typed in the store's current font and
// size in the active colour, moved, turned and resized from its bottom-right corner handle, and
// painted into the current layer when the tool is left.
//
// The box's position is its top-left corner (anchor (0, 0)); the host covers the canvas and
// holds the box; the text view fills the box. Return ends typing and adds no line.

#include <functional>
#include <memory>
#include <string>

#include "platform/gfx/Color.h"
#include "platform/gfx/Context.h"
#include "platform/gfx/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

class OstrelTextTool;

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

class OstrelTextTool : public ui::TextViewDelegate, public std::enable_shared_from_this<OstrelTextTool> {
public:
    static constexpr double kMinimumSide = 32;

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

    // Opens the box on canvas (re-opening an open box only brings the typing back).
    void beginEditingOnView(const ui::ViewRef& canvas, int orientation, const OstrelTextStyle& style);
    // Applies font, size and colour; the caller decides when the text tool is current.
    void update(const OstrelTextStyle& style);
    void confirm();  // ends typing

    // Paints the box: commit receives the host's bounds size and a routine drawing the box in
    // host points (the same one the screen shows). No box: false, nothing sent.
    using Commit = std::function<void(gfx::Size hostBounds, const std::function<void(gfx::Context&)>& draw)>;
    bool endEditing(const Commit& commit);
    void cancelEditing();

    // Gesture steps: a move by a translation in the host, a turn by radians about a point in
    // the host, a corner drag by a translation.
    void moveBy(gfx::Point translation);
    void rotateBy(double radians, gfx::Point about);
    void cornerPan(gfx::Point translation);

    bool isOpen() const { return box_ != nullptr; }
    const ui::ViewRef& host() const { return host_; }
    const ui::ViewRef& box() const { return box_; }
    const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ui::ImageView>& cornerView() const { return cornerView_; }
    // Draws the box's text, in host points, into ctx.
    void drawBox(gfx::Context& ctx) const;

    // Text view delegate.
    void textViewDidBeginEditing(ui::TextView&) override;
    void textViewDidEndEditing(ui::TextView&) override;
    std::optional<bool> textView_shouldChangeTextInRange_replacementText(ui::TextView&, ui::TextRange,
                                                                          const std::string& text) override;

private:
    void drop();
    void placeCorner();

    std::string defaultText_;
    bool hasDefaultText_ = false;
    std::weak_ptr<OstrelTextToolDelegate> delegate_;
    ui::ViewRef host_;
    ui::ViewRef box_;
    std::shared_ptr<ui::TextView> textView_;
    std::shared_ptr<ui::ImageView> cornerView_;
};
