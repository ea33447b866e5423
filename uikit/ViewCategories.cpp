/*
 * Gives views, buttons and scroll views extra properties and helpers as free functions. Simple
 * properties go straight to the layer; those with no home there are kept on the view as associated
 * values under the string keys below, so they live and die with the view. Two of those keys are
 * flags that keep animateIfNeeded and setInteractiveMenu from registering the same work twice. The
 * rest searches the view tree, pins subviews with constraints and drives button menus and fades.
 */
#include "uikit/ViewCategories.h"

#include <algorithm>
#include <array>
#include <deque>
#include <numbers>

#include "platform/core/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutRegistry.h"

namespace uikit {
namespace {

// Scroll views of this app cancel content touches exactly when they do not delay them.
const bool kScrollViewsSetUp = [] {
    // Runs during static initialisation and sets the rule for the ScrollView class as a whole, not
    // for one view.
    ui::ScrollView::setContentTouchCancelling(ui::ScrollView::ContentTouchCancelling::UnlessDelayed);
    return true;
}();

const char* const kLayoutObserverKey = "uikit.animateIfNeeded";
const char* const kIdentifierKey = "uikit.identifier";
const char* const kImageContentModeKey = "uikit.imageContentMode";
const char* const kPointerEffectKey = "uikit.preferredPointerEffect";
const char* const kInteractiveMenuKey = "uikit.interactiveMenu";
const char* const kMenuEndObserverKey = "uikit.interactiveMenuObserver";

// The position is the bit number: top-left 1, top-right 2, bottom-left 4, bottom-right 8. Changing
// the order changes the meaning of masks in both directions.
const std::array<const char*, 4> kCornerNames = {"top-left", "top-right", "bottom-left", "bottom-right"};

// Writes the names in bit order, so 5 gives "top-left|bottom-left". Bits above the fourth are
// dropped and 0 gives an empty string.
std::string encodeBits(unsigned long bits) {
    std::string out;
    for (size_t i = 0; i < kCornerNames.size(); ++i) {
        if (!(bits & (1ul << i))) continue;
        if (!out.empty()) out += "|";
        out += kCornerNames[i];
    }
    return out;
}

// Spaces are dropped first, so "top-left | bottom-right" gives 1 + 8 = 9. Unknown names add
// nothing, and a repeated name sets the same bit again.
unsigned decodeBits(const std::string& names) {
    std::string text;
    for (char c : names)
        if (c != ' ') text += c;
    unsigned bits = 0;
    size_t start = 0;
    // Start may equal the length, after a closing bar or for empty text; the last piece is then
    // empty, matches no corner, and the loop breaks.
    while (start <= text.size()) {
        size_t bar = text.find('|', start);
        std::string name = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        for (size_t i = 0; i < kCornerNames.size(); ++i)
            if (name == kCornerNames[i]) bits |= 1u << i;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return bits;
}

// A key that was not set and a value that is not a string both read as an empty string.
std::string storedString(const ui::View& v, const char* key) {
    const core::Value value = v.associatedValue(key);
    return value.isString() ? value.stringValue() : std::string();
}

}  // namespace

std::string encodeCornerMask(unsigned mask) { return encodeBits(mask); }
std::string encodeRectCorner(long corners) { return encodeBits(static_cast<unsigned long>(corners)); }
// Missing names mean all four corners (1 + 2 + 4 + 8 = 15), whereas an empty string means none.
unsigned decodeCornerMask(const std::optional<std::string>& names) { return names ? decodeBits(*names) : 15u; }
// Missing names give -1, which has all bits set and encodes back to the four names; naming the
// four corners gives 15 instead.
long decodeRectCorner(const std::optional<std::string>& names) { return names ? long(decodeBits(*names)) : -1; }

double cornerRadius(const ui::View& v) { return v.layer()->cornerRadius(); }
void setCornerRadius(ui::View& v, double r) { v.layer()->setCornerRadius(r); }

std::optional<gfx::Color> borderColor(const ui::View& v) { return v.layerBorderColor(); }
// The colour is kept in two places, on the layer and on the view. Clearing it puts the layer back
// to black, so a border with a width still draws; it does not become transparent.
void setBorderColor(ui::View& v, std::optional<gfx::Color> c) {
    (void)kScrollViewsSetUp;
    if (!c) v.layer()->setBorderColor(gfx::Color::black());
    v.setLayerBorderColor(std::move(c));
}
double borderWidth(const ui::View& v) { return v.layer()->borderWidth(); }
void setBorderWidth(ui::View& v, double w) { v.layer()->setBorderWidth(w); }

std::optional<gfx::Color> shadowColor(const ui::View& v) { return v.layerShadowColor(); }
// Clearing works as for the border: the layer goes to black and the view's stored colour is
// emptied.
void setShadowColor(ui::View& v, std::optional<gfx::Color> c) {
    if (!c) v.layer()->setShadowColor(gfx::Color::black());
    v.setLayerShadowColor(std::move(c));
}
// Callers work in percent while the layer holds a fraction: 25 here is 0.25 there.
double shadowOpacity(const ui::View& v) { return v.layer()->shadowOpacity() * 100; }
void setShadowOpacity(ui::View& v, double percent) { v.layer()->setShadowOpacity(percent / 100); }
gfx::Size shadowOffset(const ui::View& v) { return v.layer()->shadowOffset(); }
void setShadowOffset(ui::View& v, gfx::Size s) { v.layer()->setShadowOffset(s); }
double shadowRadius(const ui::View& v) { return v.layer()->shadowRadius(); }
void setShadowRadius(ui::View& v, double r) { v.layer()->setShadowRadius(r); }

std::string maskedCorners(const ui::View& v) { return encodeCornerMask(v.layer()->maskedCorners()); }
void setMaskedCorners(ui::View& v, const std::optional<std::string>& names) {
    v.layer()->setMaskedCorners(decodeCornerMask(names));
}

// A mask view that is not an image view reads as no mask.
gfx::ImageRef mask(const ui::View& v) {
    auto iv = std::dynamic_pointer_cast<ui::ImageView>(v.maskView());
    return iv ? iv->image() : nullptr;
}
// The image is stretched over the bounds as they are now. Nothing here follows a later resize, so
// set the mask again after one.
void setMask(ui::View& v, const gfx::ImageRef& image) {
    if (!image) {
        v.setMaskView(nullptr);
        return;
    }
    auto iv = ui::ImageView::withImage(image);
    iv->setContentMode(ui::ViewContentMode::ScaleToFill);
    iv->setFrame(v.bounds());
    v.setMaskView(iv);
}

// Degrees outside, radians in the layer: pi / 2 reads as 90. A value that is not a double reads as
// 0.
double rotation(const ui::View& v) {
    auto value = ui::Layer::valueForKeyPath(v.layer()->model(), "transform.rotation.z");
    const double* r = std::get_if<double>(&value);
    return r ? *r * 180 / std::numbers::pi : 0;
}
void setRotation(ui::View& v, double degrees) {
    v.layer()->setValueForKey("transform.rotation.z", core::Value(degrees * std::numbers::pi / 180));
}
bool allowsEdgeAntialiasing(const ui::View& v) { return v.layer()->allowsEdgeAntialiasing(); }
void setAllowsEdgeAntialiasing(ui::View& v, bool a) { v.layer()->setAllowsEdgeAntialiasing(a); }

void reapplyStoredColors(ui::View& v) { v.reapplyLayerColors(); }

// The recogniser is found by its class name, since the platform has no public type for it. If the
// name is not found, the duration getter below returns 0 and the setter does nothing.
std::shared_ptr<ui::LongPressGestureRecognizer> dragLiftGestureRecognizer(const ui::View& v) {
    for (const auto& g : v.gestureRecognizers())
        if (g->classInfo().name == "_UIDragLiftGestureRecognizer")
            return std::dynamic_pointer_cast<ui::LongPressGestureRecognizer>(g);
    return nullptr;
}
double dragMinimumPressDuration(const ui::View& v) {
    auto g = dragLiftGestureRecognizer(v);
    return g ? g->minimumPressDuration() : 0;
}
void setDragMinimumPressDuration(ui::View& v, double seconds) {
    if (auto g = dragLiftGestureRecognizer(v)) g->setMinimumPressDuration(seconds);
}

// Finds the direct subview of the receiver that holds the view. With A containing B, B containing
// C, asking A about C gives B, and asking about B gives B itself. The receiver itself, null, or a
// view outside the receiver's tree gives null.
ui::ViewRef firstAncestorOfView(const ui::View& receiver, const ui::View* view) {
    if (!view || view == &receiver) return nullptr;
    // Climb until the next superview is the receiver.
    const ui::View* v = view;
    // A raw pointer is enough while climbing, because each parent is kept alive by the tree. The
    // loop over the subviews then finds the owning reference to return.
    while (true) {
        ui::ViewRef parent = v->superview();
        if (!parent) return nullptr;
        if (parent.get() == &receiver) break;
        v = parent.get();
    }
    for (const auto& s : receiver.subviews())
        if (s.get() == v) return s;
    return nullptr;
}

// Searches level by level with the receiver first: for children B and C, with D inside B, the
// order is receiver, B, C, D.
std::vector<ui::ViewRef> viewsOfClass(const ui::ViewRef& receiver, const core::ClassInfo& cls) {
    std::vector<ui::ViewRef> out;
    if (!receiver) return out;
    if (receiver->isKindOf(cls)) out.push_back(receiver);
    std::deque<ui::ViewRef> queue(receiver->subviews().begin(), receiver->subviews().end());
    while (!queue.empty()) {
        ui::ViewRef v = queue.front();
        queue.pop_front();
        if (v->isKindOf(cls)) out.push_back(v);
        queue.insert(queue.end(), v->subviews().begin(), v->subviews().end());
    }
    return out;
}

// Walks in the same order as viewsOfClass but stops at the first match, so a shallow match wins
// over a deeper one.
ui::ViewRef viewOfClass(const ui::ViewRef& receiver, const core::ClassInfo& cls) {
    if (!receiver) return nullptr;
    if (receiver->isKindOf(cls)) return receiver;
    std::deque<ui::ViewRef> queue(receiver->subviews().begin(), receiver->subviews().end());
    while (!queue.empty()) {
        ui::ViewRef v = queue.front();
        queue.pop_front();
        if (v->isKindOf(cls)) return v;
        queue.insert(queue.end(), v->subviews().begin(), v->subviews().end());
    }
    return nullptr;
}

std::vector<ui::LayoutConstraintRef> addSubview_withSidesConstrainsInsets(ui::View& receiver, const ui::ViewRef& child,
                                                                          gfx::EdgeInsets insets) {
    // The child must be in the tree before the constraints are added, since they tie it to the
    // receiver. Its autoresizing mask is switched off so that it makes no competing constraints.
    receiver.addSubview(child);
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The bottom and right insets are added as given (every caller passes zero).
    std::vector<ui::LayoutConstraintRef> cs = {
        child->topAnchor().constraintEqualToAnchor_constant(receiver.topAnchor(), insets.top),
        child->leadingAnchor().constraintEqualToAnchor_constant(receiver.leadingAnchor(), insets.left),
        child->bottomAnchor().constraintEqualToAnchor_constant(receiver.bottomAnchor(), insets.bottom),
        child->trailingAnchor().constraintEqualToAnchor_constant(receiver.trailingAnchor(), insets.right),
    };
    receiver.addConstraints(cs);
    return cs;
}

// Gathers several layout changes into one animation: the first call leaves a flag on the view, and
// further calls return at once until the observer has run. Change the constraints, then call this.
void animateIfNeeded(const ui::ViewRef& v) {
    if (!v || !v->associatedValue(kLayoutObserverKey).isNull()) return;
    std::weak_ptr<ui::View> weak = v;
    // The observer needs its own id to remove itself, but the id is known only once registration
    // returns, hence the shared box.
    auto hook = std::make_shared<core::RunLoop::HookId>(0);
    *hook = core::RunLoop::main().addBeforeTimersObserver([weak, hook] {
        // Removed before the view is checked, so the observer goes away even if the view has died
        // meanwhile.
        core::RunLoop::main().removeHook(*hook);
        auto view = weak.lock();
        if (!view) return;
        // The flag is cleared before the layout pass, so changes made during it can ask for
        // another animation.
        view->setAssociatedValue(kLayoutObserverKey, core::Value());
        ui::View::animateWithDuration_delay_options_animations_completion(
            0.25, 0, ui::ViewAnimationOptionAllowUserInteraction, [&] { view->layoutIfNeeded(); }, nullptr);
    });
    v->setAssociatedValue(kLayoutObserverKey, core::Value(true));
}

// Layouts are not registered here, as the dialog factories do for themselves; the result is the
// layout's first object, or null if there is none.
core::ObjectRef fromNib(const std::string& className) {
    auto objects = ui::LayoutRegistry::instantiateLayout_withOwner(className, nullptr);
    return objects.empty() ? nullptr : objects.front();
}

std::string identifier(const ui::Button& b) { return storedString(b, kIdentifierKey); }
void setIdentifier(ui::Button& b, const std::string& id) { b.setAssociatedValue(kIdentifierKey, core::Value(id)); }

std::string imageContentMode(const ui::Button& b) { return storedString(b, kImageContentModeKey); }
void setImageContentMode(ui::Button& b, const std::string& mode) {
    static const std::array<const char*, 13> names = {"scale-to-fill", "aspect-fit",  "aspect-fill", "redraw",
                                                      "center",        "top",         "bottom",      "left",
                                                      "right",         "top-left",    "top-right",   "bottom-left",
                                                      "bottom-right"};
    // The mode is stored even if it is unknown or the button has no image view; the image view is
    // then left as it was. A known name's position is used as the enum value ("aspect-fill" is 2),
    // so the list must keep the enum's order.
    b.setAssociatedValue(kImageContentModeKey, core::Value(mode));
    auto it = std::find(names.begin(), names.end(), mode);
    if (it != names.end() && b.imageView()) b.imageView()->setContentMode(ui::ViewContentMode(it - names.begin()));
}

std::string preferredPointerEffect(const ui::Button& b) { return storedString(b, kPointerEffectKey); }
// Any text other than "hover" and "lift" removes the pointer style, though the getter still
// returns that text.
void setPreferredPointerEffect(ui::Button& b, const std::string& effect) {
    b.setAssociatedValue(kPointerEffectKey, core::Value(effect));
    std::optional<ui::PointerEffect> e;
    if (effect == "hover") e = ui::PointerEffect::Hover;
    if (effect == "lift") e = ui::PointerEffect::Lift;
    if (!e) {
        b.setPointerStyleProvider(nullptr);
        return;
    }
    // The provider uses the button it is handed instead of capturing one, so the button does not
    // end up owning itself.
    b.setPointerStyleProvider([e](ui::Button& button) -> std::optional<ui::PointerStyle> {
        ui::PointerStyle style;
        style.effect = *e;
        style.preview = std::static_pointer_cast<ui::View>(button.self());
        return style;
    });
}

ui::MenuRef interactiveMenu(const ui::Button& b) { return b.associatedValue(kInteractiveMenuKey).objectAs<ui::Menu>(); }
// The end observer is added once per button and looks up the menu when it runs, so replacing the
// menu needs no new observer.
void setInteractiveMenu(ui::Button& b, const ui::MenuRef& menu) {
    b.setAssociatedValue(kInteractiveMenuKey, menu ? core::Value(menu) : core::Value());
    if (!b.associatedValue(kMenuEndObserverKey).isNull()) return;
    // Once the menu closes, an ordinary tap must not open it again.
    b.addMenuEndObserver([](ui::Button& button) {
        // A button whose menu was set directly, with no interactive menu stored, is left alone.
        if (button.menu() && interactiveMenu(button)) {
            button.setShowsMenuAsPrimaryAction(false);
            button.setMenu(nullptr);
        }
    });
    b.setAssociatedValue(kMenuEndObserverKey, core::Value(true));
}
// The stored menu is put on the button just for this presentation, and the end observer takes it
// off again. It must be in place before the touch-down recogniser is set to Ended, which stands in
// for the finger. Without a stored menu the button's menu is cleared and nothing opens.
void presentInteractiveMenu(ui::Button& b) {
    b.setMenu(interactiveMenu(b));
    if (!b.menu()) return;
    b.setShowsMenuAsPrimaryAction(true);
    for (const auto& g : b.gestureRecognizers())
        if (g->classInfo().name == "_UITouchDownGestureRecognizer") {
            g->setState(ui::GestureRecognizerState::Ended);
            break;
        }
}

// Showing unhides the button before the fade, since a hidden view would not be seen fading in;
// hiding sets the flag only after the fade. Without animation the same path runs with duration 0.
void setHidden_animated(const std::shared_ptr<ui::Button>& b, bool hidden, bool animated) {
    if (!hidden) b->setHidden(false);
    std::weak_ptr<ui::Button> weak = b;
    ui::View::animateWithDuration_animations_completion(
        animated ? 0.25 : 0, [&] { b->setAlpha(hidden ? 0 : 1); },
        [weak, hidden](bool) {
            if (auto button = weak.lock(); button && hidden) button->setHidden(true);
        });
}

void fitContentWithInsets(ui::Button& b, gfx::EdgeInsets i) { b.setContentEdgeInsets(i); }
void fitTitleWithInsets(ui::Button& b, gfx::EdgeInsets i) { b.setTitleEdgeInsets(i); }
void fitImageWithInsets(ui::Button& b, gfx::EdgeInsets i) { b.setImageEdgeInsets(i); }
// Pushes the title right by the image's side insets: 4 and 6 give a left inset of 10. Set the
// image and its insets first; title insets set earlier are overwritten.
void fitTitleWithImage(ui::Button& b) {
    if (!b.imageForState(ui::ControlStateNormal)) return;
    const gfx::EdgeInsets img = b.imageEdgeInsets();
    b.setTitleEdgeInsets(gfx::EdgeInsets(0, img.left + img.right, 0, 0));
}

// Switching scrolling off and on ends a drag in progress, and setting the current offset without
// animation stops movement where it is. A view with scrolling disabled stays disabled.
void stopAnimating(ui::ScrollView& s) {
    if (s.isScrollEnabled()) {
        s.setScrollEnabled(false);
        s.setScrollEnabled(true);
    }
    s.setContentOffset_animated(s.contentOffset(), false);
}

// Only visible cells are searched, so null can simply mean that the cell is scrolled out of sight.
ui::CollectionViewCellRef cellAtIndexPath(const ui::CollectionView& c, const ui::IndexPath& path) {
    for (const auto& cell : c.visibleCells()) {
        auto p = c.indexPathForCell(cell.get());
        if (p && p->item() == path.item()) return cell;
    }
    return nullptr;
}

}  // namespace uikit
