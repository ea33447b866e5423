// View as a layout item: the engine sees a view's untransformed frame (centre and bounds
// size) in its superview's layout space, and sets it back the same way, so a view with a
// transform keeps it and a pass inside an animation animates centre and bounds.

#include "platform/ui/View.h"

namespace ui {

std::shared_ptr<LayoutItem> View::layoutItemRef() { return std::static_pointer_cast<View>(shared_from_this()); }

LayoutItem* View::layoutParentItem() const { return superview_.lock().get(); }

std::vector<LayoutItem*> View::layoutChildItems() const {
    std::vector<LayoutItem*> out;
    out.reserve(subviews_.size());
    for (const auto& s : subviews_) out.push_back(s.get());
    return out;
}

gfx::Rect View::layoutFrame() const {
    gfx::Size s = bounds().size;
    gfx::Point c = center();
    return {c.x - s.width / 2, c.y - s.height / 2, s.width, s.height};
}

void View::setLayoutFrame(const gfx::Rect& f) {
    gfx::Rect b = bounds();
    if (b.size != f.size) setBounds(gfx::Rect(b.origin, f.size));
    setCenter(f.center());
}

std::string View::layoutDebugName() const {
    return tag_ ? className() + "#" + std::to_string(tag_) : className();
}

}  // namespace ui
