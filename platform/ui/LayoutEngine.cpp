// The layout pass: builds the solver from the active constraints of one tree, solves, and
// hands the frames to the items that do not keep their own.
//
// The solver is rebuilt for each solve rather than kept across passes: trees are small, and a
// fresh build cannot drift from the constraints as they are now. A pass whose inputs (the
// constraints' generation, the tree's shape, the fixed frames and intrinsic sizes) are those
// of the tree's last solve does nothing, so the recursive layout pass solves once.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "platform/core/Log.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutSolver.h"

namespace ui {

namespace {

// Starts at 1 and only goes up; its value heads each tree's saved solve inputs, so one bump makes
// the next full comparison differ for all trees at once.
uint64_t gGeneration = 1;
// The constraints dropped by the latest solve of whichever tree solved last. A pass that returns
// early leaves the list alone.
std::vector<LayoutConstraintRef> gBroken;

// Keeps a slightly under-constrained item where it is rather than at zero.
constexpr double kStayStrength = 1e-3;

// The unknowns of one item. x and y are measured in the root's outer space, not relative to the
// parent, so items under different parents can be compared directly.
struct Vars {
    SolverVariable x, y, w, h;
};

// Writes an attribute as a sum over the four unknowns. With x = 10 and w = 100, Right gives 110
// and CenterX gives 60. Leading and Trailing equal Left and Right, with no mirroring for text
// direction. NotAnAttribute yields plain zero.
SolverExpression attributeExpression(const Vars& v, LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading: return v.x;
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing: return v.x + v.w;
    case LayoutAttribute::Top: return v.y;
    case LayoutAttribute::Bottom: return v.y + v.h;
    case LayoutAttribute::Width: return v.w;
    case LayoutAttribute::Height: return v.h;
    case LayoutAttribute::CenterX: return v.x + 0.5 * SolverExpression(v.w);
    case LayoutAttribute::CenterY: return v.y + 0.5 * SolverExpression(v.h);
    case LayoutAttribute::NotAnAttribute: break;
    }
    return SolverExpression(0.0);
}

SolverRelation solverRelation(LayoutRelation r) {
    switch (r) {
    case LayoutRelation::LessThanOrEqual: return SolverRelation::LessOrEqual;
    case LayoutRelation::GreaterThanOrEqual: return SolverRelation::GreaterOrEqual;
    case LayoutRelation::Equal: break;
    }
    return SolverRelation::Equal;
}

// Ignores rounding residue from the pivots, so an unchanged item is not given its frame again.
bool differs(const gfx::Rect& a, const gfx::Rect& b) {
    const double e = 1e-9;
    return std::fabs(a.origin.x - b.origin.x) > e || std::fabs(a.origin.y - b.origin.y) > e ||
           std::fabs(a.size.width - b.size.width) > e || std::fabs(a.size.height - b.size.height) > e;
}

}  // namespace

uint64_t LayoutEngine::generation() { return gGeneration; }
void LayoutEngine::bumpGeneration() { ++gGeneration; }
std::vector<LayoutConstraintRef> LayoutEngine::lastBrokenConstraints() { return gBroken; }

bool LayoutEngine::updateLayoutIfNeeded(LayoutItem& item) {
    LayoutItem* root = &item;
    while (LayoutItem* p = root->layoutParentItem()) root = p;
    // Below the root, matching generations are enough to skip, without gathering the inputs. Index
    // 0 is the generation by the order in which updateLayout fills the vector. The root itself
    // goes on to the full comparison, where fixed frames and intrinsic sizes count as well.
    if (root != &item && !root->lastSolveInputs_.empty() && root->lastSolveInputs_[0] == double(gGeneration)) return false;
    return updateLayout(item);
}

bool LayoutEngine::updateLayout(LayoutItem& start) {
    LayoutItem* root = &start;
    while (LayoutItem* p = root->layoutParentItem()) root = p;

    // The tree in depth-first order (parents before children), and its constraints in the
    // order they were installed.
    std::vector<LayoutItem*> items;
    std::vector<LayoutConstraintRef> constraints;
    std::vector<LayoutItem*> stack{root};
    while (!stack.empty()) {
        LayoutItem* i = stack.back();
        stack.pop_back();
        items.push_back(i);
        for (const auto& c : i->constraints_) constraints.push_back(c);
        auto children = i->layoutChildItems();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        // Pushed after the children and so popped before them: the visit order is an item, its
        // guides, then its child items. Reversed pushing keeps siblings in their own order.
        for (auto it = i->guides_.rbegin(); it != i->guides_.rend(); ++it) stack.push_back(it->get());
    }
    if (constraints.empty()) return false;

    // Only the items a constraint mentions take part, with their ancestors (their frames
    // are relative to them).
    std::unordered_map<const LayoutItem*, size_t> order;
    for (size_t i = 0; i < items.size(); ++i) order[items[i]] = i;
    std::vector<bool> takesPart(items.size(), false);
    std::vector<LayoutConstraintRef> usable;
    for (const auto& c : constraints) {
        auto a = c->firstItem();
        auto b = c->secondItem();
        if (!a || !order.count(a.get()) || (b && !order.count(b.get()))) continue;  // gone or elsewhere
        usable.push_back(c);
        // The climb stops at the first marked item, because its ancestors were marked when it was.
        // So a participant's parent takes part too, up to the root.
        for (LayoutItem* i : {a.get(), b.get()})
            for (LayoutItem* p = i; p && !takesPart[order[p]]; p = p->layoutParentItem()) takesPart[order[p]] = true;
    }
    if (usable.empty()) return false;

    std::vector<double> inputs;
    inputs.push_back(double(gGeneration));
    for (size_t i = 0; i < items.size(); ++i) {
        if (!takesPart[i]) continue;
        LayoutItem* it = items[i];
        // The address stands for the item's identity, so adding, removing or reordering
        // participants changes the vector even when the sizes agree.
        inputs.push_back(double(reinterpret_cast<uintptr_t>(it)));
        if (it->layoutFrameIsFixed()) {
            gfx::Rect f = it->layoutFrame();
            inputs.insert(inputs.end(), {f.origin.x, f.origin.y, f.size.width, f.size.height});
            if (auto* g = dynamic_cast<LayoutGuide*>(it)) {
                (void)g;
                gfx::EdgeInsets in = it->layoutParentItem() ? it->layoutParentItem()->layoutSafeAreaInsets() : gfx::EdgeInsets();
                inputs.insert(inputs.end(), {in.top, in.left, in.bottom, in.right});
            }
        } else {
            // The current frame of a free item is left out: it is the result of a solve, and
            // including it would make the pass after each change solve again.
            gfx::Size s = it->intrinsicContentSize();
            inputs.insert(inputs.end(), {s.width, s.height});
        }
    }
    if (inputs == root->lastSolveInputs_) return false;

    SimplexSolver solver;
    std::unordered_map<const LayoutItem*, Vars> vars;
    std::unordered_map<const LayoutItem*, gfx::Point> absolute;  // current origins, for the stays
    // Turns a solver exception into false. Failing to fit a required constraint rolls the solver
    // back, so the pass can carry on with the rest.
    auto add = [&](const SolverConstraint& c) {
        try {
            solver.addConstraint(c);
            return true;
        } catch (const SolverError&) {
            return false;
        }
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (!takesPart[i]) continue;
        LayoutItem* it = items[i];
        std::string n = it->layoutDebugName();
        Vars v{SolverVariable(n + ".x"), SolverVariable(n + ".y"), SolverVariable(n + ".w"), SolverVariable(n + ".h")};
        LayoutItem* parent = it->layoutParentItem();
        // Parents come before children in items, so the parent's variables already exist here;
        // only the root has none.
        const Vars* pv = parent && vars.count(parent) ? &vars.at(parent) : nullptr;
        gfx::Rect f = it->layoutFrame();
        // A parent at 100 and a frame origin of 8 give an absolute 108.
        gfx::Point origin = f.origin + (pv ? absolute.at(parent) : gfx::Point());
        absolute[it] = origin;
        SolverExpression px = pv ? SolverExpression(pv->x) : SolverExpression(0.0);
        SolverExpression py = pv ? SolverExpression(pv->y) : SolverExpression(0.0);
        if (dynamic_cast<LayoutGuide*>(it) && pv) {
            // The safe-area guide follows its owner's solved size.
            gfx::EdgeInsets in = parent->layoutSafeAreaInsets();
            add(SolverConstraint(v.x - px - in.left, SolverRelation::Equal));
            add(SolverConstraint(v.y - py - in.top, SolverRelation::Equal));
            // An owner 400 wide with insets of 10 and 20 gives a guide 370 wide, starting 10 from
            // the owner's left edge.
            add(SolverConstraint(v.w - pv->w + (in.left + in.right), SolverRelation::Equal));
            add(SolverConstraint(v.h - pv->h + (in.top + in.bottom), SolverRelation::Equal));
        } else if (it->layoutFrameIsFixed()) {
            add(SolverConstraint(v.x - px - f.origin.x, SolverRelation::Equal));
            add(SolverConstraint(v.y - py - f.origin.y, SolverRelation::Equal));
            add(SolverConstraint(v.w - f.size.width, SolverRelation::Equal));
            add(SolverConstraint(v.h - f.size.height, SolverRelation::Equal));
        } else {
            // Even priority 0 maps to strength 1.02^0 = 1, above 1e-3, so a stay yields to any
            // constraint or content size. It holds the absolute position, not the offset from the
            // parent.
            add(SolverConstraint(v.x - origin.x, SolverRelation::Equal, kStayStrength));
            add(SolverConstraint(v.y - origin.y, SolverRelation::Equal, kStayStrength));
            add(SolverConstraint(v.w - f.size.width, SolverRelation::Equal, kStayStrength));
            add(SolverConstraint(v.h - f.size.height, SolverRelation::Equal, kStayStrength));
            gfx::Size s = it->intrinsicContentSize();
            const SolverVariable* dims[2] = {&v.w, &v.h};
            double lengths[2] = {s.width, s.height};
            for (int axis = 0; axis < 2; ++axis) {
                // A negative length means the item has no intrinsic size on this axis.
                if (lengths[axis] < 0) continue;
                auto hug = it->contentHuggingPriorityForAxis(LayoutConstraintAxis(axis));
                auto resist = it->contentCompressionResistancePriorityForAxis(LayoutConstraintAxis(axis));
                // Hugging penalises being larger than the content and resistance being smaller.
                // With a content width of 80 and a solved width of 100, only hugging is violated,
                // by 20.
                add(SolverConstraint(*dims[axis] - lengths[axis], SolverRelation::LessOrEqual, strength::forPriority(hug)));
                add(SolverConstraint(*dims[axis] - lengths[axis], SolverRelation::GreaterOrEqual, strength::forPriority(resist)));
            }
        }
        vars.emplace(it, v);
    }

    gBroken.clear();
    // Added after the frames and content sizes, in installation order. When two required
    // constraints contradict each other, the one added later is therefore the one that breaks.
    for (const auto& c : usable) {
        auto a = c->firstItem();
        auto b = c->secondItem();
        SolverExpression e = attributeExpression(vars.at(a.get()), c->firstAttribute());
        // Everything is moved to the left side and compared with zero. "a.Right = 1 * b.Right - 8"
        // becomes a.x + a.w - b.x - b.w + 8 = 0. Without a second item only the constant remains.
        if (b) e = e - c->multiplier() * attributeExpression(vars.at(b.get()), c->secondAttribute());
        e = e - c->constant();
        if (!add(SolverConstraint(e, solverRelation(c->relation()), strength::forPriority(c->priority())))) {
            gBroken.push_back(c);
            core::logTagged("LAYOUT", "Unable to simultaneously satisfy constraints; breaking %s", c->describe().c_str());
        }
    }
    // Copies the solution into the variables; the value() calls below depend on it.
    solver.updateVariables();

    // Saved before the frames are handed out, so a layout pass started from setLayoutFrame with
    // the same inputs returns early instead of solving again.
    root->lastSolveInputs_ = inputs;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!takesPart[i]) continue;
        LayoutItem* it = items[i];
        if (it->layoutFrameIsFixed()) continue;
        const Vars& v = vars.at(it);
        LayoutItem* parent = it->layoutParentItem();
        double px = 0, py = 0;
        if (parent && vars.count(parent)) {
            px = vars.at(parent).x.value();
            py = vars.at(parent).y.value();
        }
        // Back from absolute to parent-relative: 108 under a parent solved at 100 gives 8.
        gfx::Rect f(v.x.value() - px, v.y.value() - py, v.w.value(), v.h.value());
        if (differs(f, it->layoutFrame())) it->setLayoutFrame(f);
    }
    // True means a solve ran, even if no frame moved.
    return true;
}

}  // namespace ui
