/*
 * Builds layout constraints between items, installs them in the item tree and takes them out
 * again, and signals when the tree needs a new solve. Anchors check that two attributes can be
 * compared and hand back an inactive constraint; setActive then picks the nearest container shared
 * by both items, and addConstraint stores it there. The container owns the constraint through a
 * shared pointer, while the constraint refers to its items and container weakly, so it counts as
 * active only while the container is alive. Installing, removing or editing an active constraint
 * bumps the engine's shared generation and asks the affected items for a layout pass.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "platform/core/Log.h"

namespace ui {

namespace {

const char* attributeName(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::NotAnAttribute: return "notAnAttribute";
    case LayoutAttribute::Left: return "left";
    case LayoutAttribute::Right: return "right";
    case LayoutAttribute::Top: return "top";
    case LayoutAttribute::Bottom: return "bottom";
    case LayoutAttribute::Leading: return "leading";
    case LayoutAttribute::Trailing: return "trailing";
    case LayoutAttribute::Width: return "width";
    case LayoutAttribute::Height: return "height";
    case LayoutAttribute::CenterX: return "centerX";
    case LayoutAttribute::CenterY: return "centerY";
    }
    // Reached only for a value outside the enumerators, so log text built from this is never a
    // null pointer.
    return "?";
}

bool isDimension(LayoutAttribute a) { return a == LayoutAttribute::Width || a == LayoutAttribute::Height; }

// Tells the two axes apart so that positions are not related across them. Left, Right, Leading and
// Trailing count as one group here, so left may be tied to trailing. Vertical attributes and
// NotAnAttribute give false.
bool isHorizontal(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX: return true;
    default: return false;
    }
}

// The items from `item` up to its root, `item` first.
std::vector<LayoutItem*> ancestry(LayoutItem* item) {
    std::vector<LayoutItem*> chain;
    // A guide's parent is its owner, so a chain that starts at a guide continues into the view
    // that owns it and on up.
    for (LayoutItem* i = item; i; i = i->layoutParentItem()) chain.push_back(i);
    return chain;
}

// The nearest item that is (or contains) both and can hold constraints.
LayoutItem* commonContainer(LayoutItem* a, LayoutItem* b) {
    // Walks a's chain from the bottom up and takes the first item that is also in b's. With a
    // label in a box in a root and a button directly in the root, label's chain is label, box,
    // root and only root is shared. If a itself contains b, the answer is a.
    std::vector<LayoutItem*> chainA = ancestry(a);
    LayoutItem* common = nullptr;
    if (!b) {
        // A constraint on one item, such as a fixed width, lives on that item itself; the loop
        // below moves it up to the owner when the item is a guide.
        common = a;
    } else {
        std::vector<LayoutItem*> chainB = ancestry(b);
        for (LayoutItem* i : chainA) {
            if (std::find(chainB.begin(), chainB.end(), i) != chainB.end()) {
                common = i;
                break;
            }
        }
    }
    while (common && !common->canHoldConstraints()) common = common->layoutParentItem();
    // Null when the two chains never meet, which means the items sit in separate trees.
    return common;
}

// Asks for layout on both items, their parents and the container. The container is named
// separately because it can sit several levels above the items' parents. On removal container_ is
// already reset, so the caller has to mark the old container itself.
void markParents(LayoutConstraint& c) {
    for (auto item : {c.firstItem(), c.secondItem()}) {
        if (!item) continue;
        item->layoutNeedsUpdate();
        if (LayoutItem* p = item->layoutParentItem()) p->layoutNeedsUpdate();
    }
    if (auto container = c.container()) container->layoutNeedsUpdate();
}

}  // namespace

// --- anchors

LayoutConstraintRef LayoutAnchor::make(const LayoutAnchor* other, LayoutRelation r, double multiplier,
                                       double constant) const {
    // The anchor holds its item weakly, so it can outlive it; the locked pointer keeps the item
    // alive while the constraint is built.
    auto item = item_.lock();
    if (!item) {
        core::logTagged("LAYOUT", "an anchor of an item that is gone");
        return nullptr;
    }
    // Two sizes may be related even across axes (width to height, as for an aspect ratio), but a
    // size never to a position, and positions only along the same axis: left to centerX passes,
    // left to top is refused.
    if (other) {
        auto otherItem = other->item();
        if (!otherItem || isDimension() != other->isDimension() ||
            (!isDimension() && isHorizontal(attribute_) != isHorizontal(other->attribute_))) {
            core::logTagged("LAYOUT", "cannot relate %s to %s", attributeName(attribute_), attributeName(other->attribute_));
            return nullptr;
        }
        return core::make<LayoutConstraint>(item, attribute_, r, otherItem, other->attribute_, multiplier, constant);
    }
    if (!isDimension()) {
        core::logTagged("LAYOUT", "a position anchor (%s) cannot equal a constant", attributeName(attribute_));
        return nullptr;
    }
    // With no second item there is nothing to scale, so the multiplier is stored as 1 whatever was
    // passed in.
    return core::make<LayoutConstraint>(item, attribute_, r, nullptr, LayoutAttribute::NotAnAttribute, 1.0, constant);
}

LayoutConstraintRef LayoutAnchor::constraintEqualToAnchor(const LayoutAnchor& o) const {
    return make(&o, LayoutRelation::Equal, 1, 0);
}
LayoutConstraintRef LayoutAnchor::constraintEqualToAnchor_constant(const LayoutAnchor& o, double c) const {
    return make(&o, LayoutRelation::Equal, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& o) const {
    return make(&o, LayoutRelation::GreaterThanOrEqual, 1, 0);
}
LayoutConstraintRef LayoutAnchor::constraintGreaterThanOrEqualToAnchor_constant(const LayoutAnchor& o, double c) const {
    return make(&o, LayoutRelation::GreaterThanOrEqual, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintLessThanOrEqualToAnchor(const LayoutAnchor& o) const {
    return make(&o, LayoutRelation::LessThanOrEqual, 1, 0);
}
LayoutConstraintRef LayoutAnchor::constraintLessThanOrEqualToAnchor_constant(const LayoutAnchor& o, double c) const {
    return make(&o, LayoutRelation::LessThanOrEqual, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintEqualToConstant(double c) const {
    return make(nullptr, LayoutRelation::Equal, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintGreaterThanOrEqualToConstant(double c) const {
    return make(nullptr, LayoutRelation::GreaterThanOrEqual, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintLessThanOrEqualToConstant(double c) const {
    return make(nullptr, LayoutRelation::LessThanOrEqual, 1, c);
}
LayoutConstraintRef LayoutAnchor::constraintEqualToAnchor_multiplier(const LayoutAnchor& o, double m) const {
    // Passing no other anchor steers a position anchor into make's constant check, which logs and
    // returns null; a multiplier is thus accepted for width and height only.
    if (!isDimension()) return make(nullptr, LayoutRelation::Equal, m, 0);  // logs
    return make(&o, LayoutRelation::Equal, m, 0);
}
LayoutConstraintRef LayoutAnchor::constraintEqualToAnchor_multiplier_constant(const LayoutAnchor& o, double m,
                                                                              double c) const {
    if (!isDimension()) return make(nullptr, LayoutRelation::Equal, m, c);  // logs
    return make(&o, LayoutRelation::Equal, m, c);
}

// --- items

LayoutItem::~LayoutItem() {
    // Guides are shared pointers that callers may still hold after the owner dies. With owner_
    // cleared, such a guide reports an empty frame and ignores layout requests instead of
    // following a dangling pointer.
    for (const auto& g : guides_) g->owner_ = nullptr;
}

void LayoutItem::invalidateIntrinsicContentSize() {
    // The bump is needed besides the layout request, because an item that is not a root solves
    // again only when the generation has moved. The parent is asked too, since a new content size
    // can shift the siblings.
    LayoutEngine::bumpGeneration();
    layoutNeedsUpdate();
    if (LayoutItem* p = layoutParentItem()) p->layoutNeedsUpdate();
}

void LayoutItem::setContentHuggingPriority_forAxis(LayoutPriority p, LayoutConstraintAxis a) {
    // The axis value is the array index: 0 horizontal, 1 vertical. The priority is stored as
    // given, without clamping, and each call invalidates even when the value is unchanged.
    hugging_[int(a)] = p;
    invalidateIntrinsicContentSize();
}

void LayoutItem::setContentCompressionResistancePriority_forAxis(LayoutPriority p, LayoutConstraintAxis a) {
    compression_[int(a)] = p;
    invalidateIntrinsicContentSize();
}

// Creates the guide on first use and returns the same object from then on, so constraints made at
// different times refer to one item. The guide must be kept in guides_, because constraints hold
// their items only weakly and would lose it otherwise.
std::shared_ptr<LayoutGuide> LayoutItem::safeAreaLayoutGuide() {
    for (const auto& g : guides_)
        if (g->identifier() == "safeAreaLayoutGuide") return g;
    auto g = std::make_shared<LayoutGuide>(this, "safeAreaLayoutGuide");
    guides_.push_back(g);
    return g;
}

void LayoutItem::addConstraint(const LayoutConstraintRef& c) {
    if (!c) return;
    // A constraint is installed in one place at a time. Adding it again to the same item does
    // nothing; adding it to another first takes it off the old one, which also resets container_
    // before it is set below.
    if (auto old = c->container()) {
        if (old.get() == this) return;
        old->removeConstraint(c);
    }
    constraints_.push_back(c);
    // This is what makes the constraint active. It has to come before markParents, which reads the
    // container to ask it for layout.
    c->container_ = layoutItemRef();
    LayoutEngine::bumpGeneration();
    markParents(*c);
}

void LayoutItem::addConstraints(const std::vector<LayoutConstraintRef>& cs) {
    for (const auto& c : cs) addConstraint(c);
}

void LayoutItem::removeConstraint(const LayoutConstraintRef& c) {
    auto it = std::find(constraints_.begin(), constraints_.end(), c);
    if (it == constraints_.end()) return;
    // The argument may be a reference to the very element being erased, and that element may be
    // the last owner. The copy keeps the constraint alive and reachable for the steps after the
    // erase.
    LayoutConstraintRef keep = c;
    constraints_.erase(it);
    keep->container_.reset();
    LayoutEngine::bumpGeneration();
    markParents(*keep);
    // container_ was reset above, so markParents no longer reaches this item and it has to ask for
    // its own layout pass.
    layoutNeedsUpdate();
}

void LayoutItem::removeConstraints(const std::vector<LayoutConstraintRef>& cs) {
    for (const auto& c : cs) removeConstraint(c);
}

std::vector<LayoutConstraintRef> LayoutItem::constraintsWithItem(const LayoutItem* item, LayoutAttribute attribute) const {
    std::vector<LayoutConstraintRef> out;
    // Tests one side of a constraint, so item and attribute must match on the same side. A side
    // whose item is absent or gone never matches, even when any item is accepted.
    auto matches = [&](const std::shared_ptr<LayoutItem>& i, LayoutAttribute a) {
        if (item && i.get() != item) return false;
        if (!item && !i) return false;
        return attribute == LayoutAttribute::NotAnAttribute || a == attribute;
    };
    for (const auto& c : constraints_)
        if (matches(c->firstItem(), c->firstAttribute()) || matches(c->secondItem(), c->secondAttribute())) out.push_back(c);
    return out;
}

void LayoutItem::layoutItemWillBeRemoved() {
    // The items of the subtree being removed.
    std::vector<const LayoutItem*> subtree;
    // Collects the subtree with an explicit stack. Guides are pushed from guides_ as well, so a
    // constraint to a removed view's safe area is also found.
    std::vector<const LayoutItem*> stack{this};
    while (!stack.empty()) {
        const LayoutItem* i = stack.back();
        stack.pop_back();
        subtree.push_back(i);
        for (LayoutItem* c : i->layoutChildItems()) stack.push_back(c);
        for (const auto& g : i->guides_) stack.push_back(g.get());
    }
    auto inSubtree = [&](const std::shared_ptr<LayoutItem>& i) {
        return i && std::find(subtree.begin(), subtree.end(), i.get()) != subtree.end();
    };
    // Only containers above this item are searched: constraints installed inside the subtree stay
    // with it and still work after the move. The walk relies on the parent links, hence the call
    // before detaching.
    for (LayoutItem* a = layoutParentItem(); a; a = a->layoutParentItem()) {
        std::vector<LayoutConstraintRef> drop;
        for (const auto& c : a->constraints_)
            if (inSubtree(c->firstItem()) || inSubtree(c->secondItem())) drop.push_back(c);
        // The matches are gathered first because removeConstraint erases from the vector that the
        // search loop iterates over.
        for (const auto& c : drop) a->removeConstraint(c);
    }
}

// --- guides

gfx::Rect LayoutGuide::layoutFrame() const {
    if (!owner_) return {};
    gfx::Rect f = owner_->layoutFrame();
    gfx::EdgeInsets in = owner_->layoutSafeAreaInsets();
    // The guide is a child of its owner, so its origin is just the insets, without the owner's own
    // origin. For an owner of 400 by 800 with insets of 50 at the top and 30 at the bottom, the
    // result is 0, 50, 400, 720.
    return {in.left, in.top, f.size.width - in.left - in.right, f.size.height - in.top - in.bottom};
}

void LayoutGuide::layoutNeedsUpdate() {
    if (owner_) owner_->layoutNeedsUpdate();
}

// --- constraints

void LayoutConstraint::registerMethods(core::Methods<LayoutConstraint>& m) {
    // Exposes properties by name. Getters ignore their argument and setters return an empty value;
    // the setters go through the ordinary methods, so a change made by name triggers layout in the
    // same way.
    m.add("constant", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                          [](LayoutConstraint& c, const core::Value&) { return core::Value(c.constant()); }));
    m.add("setConstant:", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                              [](LayoutConstraint& c, const core::Value& v) {
                                  c.setConstant(v.realValue());
                                  return core::Value();
                              }));
    m.add("priority", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                          [](LayoutConstraint& c, const core::Value&) { return core::Value(double(c.priority())); }));
    m.add("setPriority:", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                              [](LayoutConstraint& c, const core::Value& v) {
                                  c.setPriority(float(v.realValue()));
                                  return core::Value();
                              }));
    m.add("active", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                        [](LayoutConstraint& c, const core::Value&) { return core::Value(c.isActive()); }));
    m.add("setActive:", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                            [](LayoutConstraint& c, const core::Value& v) {
                                c.setActive(v.boolValue());
                                return core::Value();
                            }));
    m.add("identifier", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                            [](LayoutConstraint& c, const core::Value&) { return core::Value(c.identifier()); }));
    m.add("setIdentifier:", std::function<core::Value(LayoutConstraint&, const core::Value&)>(
                                [](LayoutConstraint& c, const core::Value& v) {
                                    c.setIdentifier(v.stringValue());
                                    return core::Value();
                                }));
}

// Starts inactive and at required priority. Without a second item the second attribute is forced
// to NotAnAttribute, whatever the caller passed.
LayoutConstraint::LayoutConstraint(const std::shared_ptr<LayoutItem>& item1, LayoutAttribute a1, LayoutRelation relation,
                                   const std::shared_ptr<LayoutItem>& item2, LayoutAttribute a2, double multiplier,
                                   double constant)
    : first_(item1),
      second_(item2),
      firstAttr_(a1),
      secondAttr_(item2 ? a2 : LayoutAttribute::NotAnAttribute),
      relation_(relation),
      multiplier_(multiplier),
      constant_(constant) {}

LayoutConstraintRef LayoutConstraint::constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
    const std::shared_ptr<LayoutItem>& item1, LayoutAttribute a1, LayoutRelation relation,
    const std::shared_ptr<LayoutItem>& item2, LayoutAttribute a2, double multiplier, double constant) {
    if (!item1 || a1 == LayoutAttribute::NotAnAttribute) {
        core::logTagged("LAYOUT", "a constraint needs a first item and attribute");
        return nullptr;
    }
    if (item2 && a2 == LayoutAttribute::NotAnAttribute) {
        core::logTagged("LAYOUT", "a second item needs an attribute");
        return nullptr;
    }
    // Without a second item the right-hand side is a bare constant, which makes sense for a length
    // but not for a position.
    if (!item2 && !isDimension(a1)) {
        core::logTagged("LAYOUT", "a position (%s) cannot equal a constant", attributeName(a1));
        return nullptr;
    }
    return core::make<LayoutConstraint>(item1, a1, relation, item2, a2, multiplier, constant);
}

void LayoutConstraint::changed() {
    // An inactive constraint affects no layout, and installing it later bumps the generation
    // anyway.
    if (!isActive()) return;
    LayoutEngine::bumpGeneration();
    markParents(*this);
}

void LayoutConstraint::setConstant(double c) {
    if (c == constant_) return;
    constant_ = c;
    changed();
}

void LayoutConstraint::setPriority(LayoutPriority p) {
    // Clamped before the comparison, so 0 becomes 1 and 1200 becomes 1000; setting 1200 on a
    // required constraint therefore changes nothing and causes no new solve.
    p = std::clamp(p, 1.0f, LayoutPriorityRequired);
    if (p == priority_) return;
    priority_ = p;
    changed();
}

void LayoutConstraint::setActive(bool active) {
    if (active == isActive()) return;
    // Holds a strong reference for the whole call, as the container's list may own the constraint
    // and removal drops that entry.
    auto self = std::static_pointer_cast<LayoutConstraint>(shared_from_this());
    if (!active) {
        if (auto c = container()) c->removeConstraint(self);
        return;
    }
    auto a = firstItem();
    auto b = secondItem();
    // The first item may have died since the constraint was made; activation is then skipped
    // without a log.
    if (!a) return;
    LayoutItem* common = commonContainer(a.get(), b.get());
    if (!common) {
        core::logTagged("LAYOUT", "cannot activate %s: its items have no common ancestor", describe().c_str());
        return;
    }
    common->addConstraint(self);
}

void LayoutConstraint::activateConstraints(const std::vector<LayoutConstraintRef>& cs) {
    // Null entries are skipped because the anchor and factory methods return null for a refused
    // constraint, so their results can be listed directly. One that fails to activate does not
    // stop the rest.
    for (const auto& c : cs)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<LayoutConstraintRef>& cs) {
    for (const auto& c : cs)
        if (c) c->setActive(false);
}

// Produces log text such as "'gap' label.leading >= 2*box.trailing - 8 @750". A multiplier of 1, a
// zero offset and the required priority are left out.
std::string LayoutConstraint::describe() const {
    std::ostringstream s;
    auto name = [](const std::shared_ptr<LayoutItem>& i) { return i ? i->layoutDebugName() : std::string("nil"); };
    if (!identifier_.empty()) s << "'" << identifier_ << "' ";
    s << name(firstItem()) << "." << attributeName(firstAttr_) << " "
      << (relation_ == LayoutRelation::Equal ? "==" : relation_ == LayoutRelation::LessThanOrEqual ? "<=" : ">=") << " ";
    if (secondItem()) {
        if (multiplier_ != 1) s << multiplier_ << "*";
        s << name(secondItem()) << "." << attributeName(secondAttr_);
        // The sign is written as an operator, so the absolute value follows it: -8 prints as " -
        // 8". In the branch without a second item the constant keeps its own sign.
        if (constant_ != 0) s << (constant_ > 0 ? " + " : " - ") << std::fabs(constant_);
    } else {
        s << constant_;
    }
    if (priority_ < LayoutPriorityRequired) s << " @" << priority_;
    return s.str();
}

}  // namespace ui
