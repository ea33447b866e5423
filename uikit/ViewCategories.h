#pragma once
// What the app adds to the platform's views, buttons, scroll views and collection views:
// the styling properties interface files set (corner radius, border, shadow, rounded
// corners, mask image, rotation), corner names, view searches, side pinning, a coalesced
// animated layout pass, and small button helpers. Receiver first.
//
// Border and shadow colours are kept with the view (the platform view's layer colours), so
// they are resolved again after every appearance change.
//
// What the platform's classes do for this kit, since C++ cannot exchange methods at load
// time, is built into platform/ui instead: a shadow path set while the bounds animate
// animates along (View::actionForLayer_forKey, ShadowPathAction), the layer colours follow
// the appearance (View::setLayerBorderColor), views announce window changes
// (View::addWindowObserver), and scroll views cancel content touches exactly when they do not
// delay them (ScrollView::ContentTouchCancelling::UnlessDelayed, switched on for the process
// by this file).
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace uikit {

// --- corner names: bit 1 "top-left", 2 "top-right", 4 "bottom-left", 8 "bottom-right"
std::string encodeCornerMask(unsigned mask);
std::string encodeRectCorner(long corners);
// Spaces removed, split at "|", unknown names ignored; no text decodes to every corner
// (15 for the mask, -1 for the rectangle-corner set).
unsigned decodeCornerMask(const std::optional<std::string>& names);
long decodeRectCorner(const std::optional<std::string>& names);

// --- styling properties (the view's layer unless said otherwise)
double cornerRadius(const ui::View& v);
void setCornerRadius(ui::View& v, double r);
std::optional<gfx::Color> borderColor(const ui::View& v);  // the stored colour
void setBorderColor(ui::View& v, std::optional<gfx::Color> c);
double borderWidth(const ui::View& v);
void setBorderWidth(ui::View& v, double w);
std::optional<gfx::Color> shadowColor(const ui::View& v);  // the stored colour
void setShadowColor(ui::View& v, std::optional<gfx::Color> c);
double shadowOpacity(const ui::View& v);  // percent, 0-100
void setShadowOpacity(ui::View& v, double percent);
gfx::Size shadowOffset(const ui::View& v);
void setShadowOffset(ui::View& v, gfx::Size s);
double shadowRadius(const ui::View& v);
void setShadowRadius(ui::View& v, double r);
std::string maskedCorners(const ui::View& v);
void setMaskedCorners(ui::View& v, const std::optional<std::string>& names);
// The image of the mask view when that is an image view; setting makes a scale-to-fill
// image view over the bounds the mask view, null removes it.
gfx::ImageRef mask(const ui::View& v);
void setMask(ui::View& v, const gfx::ImageRef& image);
double rotation(const ui::View& v);  // degrees, from "transform.rotation.z"
void setRotation(ui::View& v, double degrees);
bool allowsEdgeAntialiasing(const ui::View& v);
void setAllowsEdgeAntialiasing(ui::View& v, bool a);
// Sets the stored border and shadow colours on the layer again (the view does this itself
// after an appearance change).
void reapplyStoredColors(ui::View& v);
// The first recogniser of exactly the platform's drag-lift class ("_UIDragLiftGestureRecognizer").
std::shared_ptr<ui::LongPressGestureRecognizer> dragLiftGestureRecognizer(const ui::View& v);
// Its minimum press duration (0 without one; setting does nothing then).
double dragMinimumPressDuration(const ui::View& v);
void setDragMinimumPressDuration(ui::View& v, double seconds);

// --- searches and layout
// The receiver's direct subview that contains `view`, when `view` is a proper descendant.
ui::ViewRef firstAncestorOfView(const ui::View& receiver, const ui::View* view);
// Breadth-first (level by level, each level in subview order); the receiver first.
ui::ViewRef viewOfClass(const ui::ViewRef& receiver, const core::ClassInfo& cls);
std::vector<ui::ViewRef> viewsOfClass(const ui::ViewRef& receiver, const core::ClassInfo& cls);
template <class T>
std::shared_ptr<T> viewOfClass(const ui::ViewRef& receiver) {
    return std::static_pointer_cast<T>(viewOfClass(receiver, T::staticClassInfo()));
}
// Adds `child` and pins its top, leading, bottom and trailing edges to the receiver's plus
// the insets (top, left, bottom, right, each added as given). Returns the four constraints.
std::vector<ui::LayoutConstraintRef> addSubview_withSidesConstrainsInsets(ui::View& receiver, const ui::ViewRef& child,
                                                                          gfx::EdgeInsets insets);
// One animated layout pass (0.25 s, allow-user-interaction) at the start of the next
// run-loop turn, however often it is asked for in this turn.
void animateIfNeeded(const ui::ViewRef& v);
// The interface file named after the class, without an owner: its first object.
core::ObjectRef fromNib(const std::string& className);

// --- buttons
std::string identifier(const ui::Button& b);
void setIdentifier(ui::Button& b, const std::string& id);
std::string imageContentMode(const ui::Button& b);
// "scale-to-fill" 0 ... "bottom-right" 12 set the image view's content mode; other names are
// stored only.
void setImageContentMode(ui::Button& b, const std::string& mode);
std::string preferredPointerEffect(const ui::Button& b);
// "hover" or "lift": a pointer style provider answering that effect on the button; anything
// else removes the provider. The text is kept either way.
void setPreferredPointerEffect(ui::Button& b, const std::string& effect);
// A menu kept with the button that touches do not open; presentInteractiveMenu makes it the
// button's primary-action menu and opens it at once (through the button's touch-down
// recogniser). When it closes, the button lets go of it again.
ui::MenuRef interactiveMenu(const ui::Button& b);
void setInteractiveMenu(ui::Button& b, const ui::MenuRef& menu);
void presentInteractiveMenu(ui::Button& b);
// Unhides first when showing; alpha to 0 or 1 over 0.25 s (or at once); hidden at the end of
// a hide.
void setHidden_animated(const std::shared_ptr<ui::Button>& b, bool hidden, bool animated);
void fitContentWithInsets(ui::Button& b, gfx::EdgeInsets i);
void fitTitleWithInsets(ui::Button& b, gfx::EdgeInsets i);
void fitImageWithInsets(ui::Button& b, gfx::EdgeInsets i);
// With a normal-state image the title insets become (0, image left + image right, 0, 0).
void fitTitleWithImage(ui::Button& b);

// --- scroll and collection views
// Stops a running deceleration and keeps the offset where it is.
void stopAnimating(ui::ScrollView& s);
// The first visible cell with the same item number (the section is not compared).
ui::CollectionViewCellRef cellAtIndexPath(const ui::CollectionView& c, const ui::IndexPath& path);

}  // namespace uikit
