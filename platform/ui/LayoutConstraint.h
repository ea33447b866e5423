#pragma once
// Layout constraints: "item1.attribute1 relation multiplier * item2.attribute2 + constant" at a
// priority, solved together by the layout engine (LayoutEngine.cpp, on LayoutSolver.h).
//
// The items are LayoutItems: views and layout guides. A LayoutItem is a tree node with a frame
// in its parent's layout space; the engine works in one space per tree (the root's), where a
// child's origin is its parent's origin plus the child's frame origin. Scroll offsets (bounds
// origins) and transforms play no part, as on the platform: a subview pinned to a scroll view's
// edges is pinned to its content.
//
// An active constraint is installed on the nearest common ancestor of its items and appears in
// that view's constraints(); removing a view from its superview removes the constraints that
// tie its subtree to the outside. Items that keep their frame (views translating their
// autoresizing mask, the safe-area guide) enter the solve as fixed rectangles; the others get
// the solved frame at the next layout pass, animated when the pass runs inside an animation.
//
// A required constraint that cannot be satisfied together with the others is logged and left
// out of the solve (the platform "breaks" it the same way); the rest of the layout still holds.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Object.h"
#include "platform/gfx/Geometry.h"

namespace ui {

class LayoutConstraint;
class LayoutItem;
class LayoutGuide;
using LayoutConstraintRef = std::shared_ptr<LayoutConstraint>;

// The platform's numbers.
enum class LayoutAttribute {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
};

enum class LayoutRelation { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

enum class LayoutConstraintAxis { Horizontal = 0, Vertical = 1 };

using LayoutPriority = float;
constexpr LayoutPriority LayoutPriorityRequired = 1000;
constexpr LayoutPriority LayoutPriorityDefaultHigh = 750;
constexpr LayoutPriority LayoutPriorityDefaultLow = 250;
constexpr LayoutPriority LayoutPriorityFittingSizeLevel = 50;

// No intrinsic size along an axis.
constexpr double ViewNoIntrinsicMetric = -1;

// An anchor names one attribute of one item; constraints are made between anchors.
class LayoutAnchor {
public:
    LayoutAnchor() = default;
    LayoutAnchor(std::weak_ptr<LayoutItem> item, LayoutAttribute attribute) : item_(std::move(item)), attribute_(attribute) {}
    std::shared_ptr<LayoutItem> item() const { return item_.lock(); }
    LayoutAttribute attribute() const { return attribute_; }
    bool isDimension() const { return attribute_ == LayoutAttribute::Width || attribute_ == LayoutAttribute::Height; }

    LayoutConstraintRef constraintEqualToAnchor(const LayoutAnchor& other) const;
    LayoutConstraintRef constraintEqualToAnchor_constant(const LayoutAnchor& other, double constant) const;
    LayoutConstraintRef constraintGreaterThanOrEqualToAnchor(const LayoutAnchor& other) const;
    LayoutConstraintRef constraintGreaterThanOrEqualToAnchor_constant(const LayoutAnchor& other, double constant) const;
    LayoutConstraintRef constraintLessThanOrEqualToAnchor(const LayoutAnchor& other) const;
    LayoutConstraintRef constraintLessThanOrEqualToAnchor_constant(const LayoutAnchor& other, double constant) const;
    // Dimension anchors only (a position anchor logs and returns null).
    LayoutConstraintRef constraintEqualToConstant(double constant) const;
    LayoutConstraintRef constraintGreaterThanOrEqualToConstant(double constant) const;
    LayoutConstraintRef constraintLessThanOrEqualToConstant(double constant) const;
    LayoutConstraintRef constraintEqualToAnchor_multiplier(const LayoutAnchor& other, double multiplier) const;
    LayoutConstraintRef constraintEqualToAnchor_multiplier_constant(const LayoutAnchor& other, double multiplier,
                                                                    double constant) const;

private:
    LayoutConstraintRef make(const LayoutAnchor* other, LayoutRelation r, double multiplier, double constant) const;
    std::weak_ptr<LayoutItem> item_;
    LayoutAttribute attribute_ = LayoutAttribute::NotAnAttribute;
};

// Something constraints can refer to. Views implement it; a layout guide is one too.
// The base holds the constraints installed on the item and its guides.
class LayoutItem {
public:
    LayoutItem() = default;
    LayoutItem(const LayoutItem&) = delete;
    LayoutItem& operator=(const LayoutItem&) = delete;
    virtual ~LayoutItem();

    // --- what an item tells the engine
    virtual std::shared_ptr<LayoutItem> layoutItemRef() = 0;
    virtual LayoutItem* layoutParentItem() const = 0;
    virtual std::vector<LayoutItem*> layoutChildItems() const = 0;
    // The untransformed frame in the parent's layout space.
    virtual gfx::Rect layoutFrame() const = 0;
    virtual void setLayoutFrame(const gfx::Rect& frame) = 0;
    // True when the item keeps its frame (the engine treats it as fixed).
    virtual bool layoutFrameIsFixed() const = 0;
    // Asks for a layout pass that will run the engine.
    virtual void layoutNeedsUpdate() = 0;
    virtual gfx::EdgeInsets layoutSafeAreaInsets() const { return {}; }
    virtual std::string layoutDebugName() const { return "item"; }
    // Only items that can hold constraints (views) answer true.
    virtual bool canHoldConstraints() const { return true; }

    // --- intrinsic size, for content views (labels, buttons, images)
    virtual gfx::Size intrinsicContentSize() const { return {ViewNoIntrinsicMetric, ViewNoIntrinsicMetric}; }
    void invalidateIntrinsicContentSize();
    LayoutPriority contentHuggingPriorityForAxis(LayoutConstraintAxis a) const { return hugging_[int(a)]; }
    void setContentHuggingPriority_forAxis(LayoutPriority p, LayoutConstraintAxis a);
    LayoutPriority contentCompressionResistancePriorityForAxis(LayoutConstraintAxis a) const { return compression_[int(a)]; }
    void setContentCompressionResistancePriority_forAxis(LayoutPriority p, LayoutConstraintAxis a);

    // --- anchors
    LayoutAnchor leftAnchor() { return anchor(LayoutAttribute::Left); }
    LayoutAnchor rightAnchor() { return anchor(LayoutAttribute::Right); }
    LayoutAnchor topAnchor() { return anchor(LayoutAttribute::Top); }
    LayoutAnchor bottomAnchor() { return anchor(LayoutAttribute::Bottom); }
    LayoutAnchor leadingAnchor() { return anchor(LayoutAttribute::Leading); }
    LayoutAnchor trailingAnchor() { return anchor(LayoutAttribute::Trailing); }
    LayoutAnchor widthAnchor() { return anchor(LayoutAttribute::Width); }
    LayoutAnchor heightAnchor() { return anchor(LayoutAttribute::Height); }
    LayoutAnchor centerXAnchor() { return anchor(LayoutAttribute::CenterX); }
    LayoutAnchor centerYAnchor() { return anchor(LayoutAttribute::CenterY); }
    // The area inside the safe-area insets, as a fixed guide.
    std::shared_ptr<LayoutGuide> safeAreaLayoutGuide();

    // --- installed constraints
    const std::vector<LayoutConstraintRef>& constraints() const { return constraints_; }
    // Installs (and activates) on this item; prefer LayoutConstraint::activateConstraints.
    void addConstraint(const LayoutConstraintRef& c);
    void addConstraints(const std::vector<LayoutConstraintRef>& cs);
    void removeConstraint(const LayoutConstraintRef& c);
    void removeConstraints(const std::vector<LayoutConstraintRef>& cs);
    // The installed constraints whose first or second item is `item` (null: any) with the
    // attribute on that side (NotAnAttribute: any).
    std::vector<LayoutConstraintRef> constraintsWithItem(const LayoutItem* item,
                                                         LayoutAttribute attribute = LayoutAttribute::NotAnAttribute) const;
    const std::vector<std::shared_ptr<LayoutGuide>>& layoutGuides() const { return guides_; }

protected:
    // Call from the item's removal from its parent, before it is detached.
    void layoutItemWillBeRemoved();

private:
    friend class LayoutConstraint;
    friend class LayoutEngine;
    LayoutAnchor anchor(LayoutAttribute a) { return LayoutAnchor(layoutItemRef(), a); }

    std::vector<LayoutConstraintRef> constraints_;
    std::vector<std::shared_ptr<LayoutGuide>> guides_;
    LayoutPriority hugging_[2] = {LayoutPriorityDefaultLow, LayoutPriorityDefaultLow};
    LayoutPriority compression_[2] = {LayoutPriorityDefaultHigh, LayoutPriorityDefaultHigh};
    // What the last solve of the tree rooted here was made from; a pass with the same inputs
    // does not solve again.
    std::vector<double> lastSolveInputs_;
};

class LayoutConstraint : public core::Object {
    OSTREL_CLASS(LayoutConstraint, core::Object)
public:
    static void registerMethods(core::Methods<LayoutConstraint>& m);

    // The platform's constraintWithItem:attribute:relatedBy:toItem:attribute:multiplier:constant:.
    static LayoutConstraintRef constraintWithItem_attribute_relatedBy_toItem_attribute_multiplier_constant(
        const std::shared_ptr<LayoutItem>& item1, LayoutAttribute a1, LayoutRelation relation,
        const std::shared_ptr<LayoutItem>& item2, LayoutAttribute a2, double multiplier, double constant);

    // Visual format strings: an orientation ("H:" or "V:", default H), an optional superview
    // bar "|", connections ("-" standard spacing of 8, "-20-", "-(20)-", "-(name)-" from the
    // metrics, "" flush) and views "[name]" or "[name(==40@750,>=10)]" with predicates on the
    // view's length. Names come from `views`, numbers may come from `metrics`. A malformed
    // format is logged and gives no constraints.
    static std::vector<LayoutConstraintRef> constraintsWithVisualFormat_options_metrics_views(
        const std::string& format, unsigned options, const std::map<std::string, double>& metrics,
        const std::map<std::string, std::shared_ptr<LayoutItem>>& views);

    static void activateConstraints(const std::vector<LayoutConstraintRef>& cs);
    static void deactivateConstraints(const std::vector<LayoutConstraintRef>& cs);

    std::shared_ptr<LayoutItem> firstItem() const { return first_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttr_; }
    LayoutRelation relation() const { return relation_; }
    std::shared_ptr<LayoutItem> secondItem() const { return second_.lock(); }
    LayoutAttribute secondAttribute() const { return secondAttr_; }
    double multiplier() const { return multiplier_; }

    double constant() const { return constant_; }
    void setConstant(double c);
    LayoutPriority priority() const { return priority_; }
    void setPriority(LayoutPriority p);
    bool isActive() const { return !container_.expired(); }
    // Installs on the items' nearest common ancestor; logs and stays inactive without one.
    void setActive(bool active);
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    // The item the constraint is installed on (null while inactive).
    std::shared_ptr<LayoutItem> container() const { return container_.lock(); }

    std::string describe() const;

    // Whoever built it (anchors, formats and the registry make them this way too).
    LayoutConstraint(const std::shared_ptr<LayoutItem>& item1, LayoutAttribute a1, LayoutRelation relation,
                     const std::shared_ptr<LayoutItem>& item2, LayoutAttribute a2, double multiplier, double constant);

private:
    friend class LayoutItem;
    friend class LayoutEngine;
    void changed();

    std::weak_ptr<LayoutItem> first_;
    std::weak_ptr<LayoutItem> second_;
    LayoutAttribute firstAttr_;
    LayoutAttribute secondAttr_;
    LayoutRelation relation_;
    double multiplier_;
    double constant_;
    LayoutPriority priority_ = LayoutPriorityRequired;
    std::string identifier_;
    std::weak_ptr<LayoutItem> container_;
};

// A rectangle constraints can refer to, owned by a view. The safe-area guide keeps the frame
// its owner computes; it holds no constraints of its own.
class LayoutGuide : public LayoutItem, public std::enable_shared_from_this<LayoutGuide> {
public:
    LayoutGuide(LayoutItem* owner, std::string identifier) : owner_(owner), identifier_(std::move(identifier)) {}
    const std::string& identifier() const { return identifier_; }
    LayoutItem* owningItem() const { return owner_; }

    std::shared_ptr<LayoutItem> layoutItemRef() override { return shared_from_this(); }
    LayoutItem* layoutParentItem() const override { return owner_; }
    std::vector<LayoutItem*> layoutChildItems() const override { return {}; }
    gfx::Rect layoutFrame() const override;
    void setLayoutFrame(const gfx::Rect&) override {}
    bool layoutFrameIsFixed() const override { return true; }
    void layoutNeedsUpdate() override;
    std::string layoutDebugName() const override { return identifier_; }
    bool canHoldConstraints() const override { return false; }

private:
    friend class LayoutItem;
    LayoutItem* owner_;  // cleared when the owner goes
    std::string identifier_;
};

// The engine: called by the items' layout pass.
class LayoutEngine {
public:
    // Solves the constraints of the tree `item` belongs to, when anything they depend on
    // changed since the tree's last solve, and gives the solved frames to the items that do
    // not keep their own. Returns true when it solved.
    static bool updateLayout(LayoutItem& item);
    // The layout pass's entry: the root of a tree always checks its inputs (fixed frames may
    // have moved); any other item solves only when constraints changed since the last solve.
    static bool updateLayoutIfNeeded(LayoutItem& item);
    // Changes whenever a constraint is activated, deactivated or edited, or an intrinsic size
    // is invalidated.
    static uint64_t generation();
    static void bumpGeneration();
    // The constraints the last solve had to leave out (required ones that conflicted).
    static std::vector<LayoutConstraintRef> lastBrokenConstraints();
};

}  // namespace ui
