/*
 * Solves linear equalities and inequalities of differing strengths with an incremental simplex
 * method in the Cassowary style. SolverConstraint normalises an expression, Impl::add turns it
 * into a tableau row, and optimize() pivots until the weighted sum of violations is minimal.
 * Suggesting an edit value shifts row constants instead and repairs them with the dual method.
 * Variables receive their results only in updateVariables(), so it must follow the changes before
 * values are read.
 */
#include "platform/ui/LayoutSolver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace ui {

namespace {

// Atomic, so variables and constraints made on different threads still get distinct ids.
std::atomic<uint64_t> nextVariableId{1};
std::atomic<uint64_t> nextConstraintId{1};

// Coefficients below this count as zero; otherwise rounding residue could be picked as a pivot and
// blow up the row.
constexpr double kEpsilon = 1.0e-8;
bool nearZero(double v) { return std::fabs(v) < kEpsilon; }

}  // namespace

// Copies share this data block, which lets updateVariables() write through a copy and have all
// holders see the value.
SolverVariable::SolverVariable(std::string name) : d_(std::make_shared<Data>()) {
    d_->name = std::move(name);
    d_->id = nextVariableId++;
}

double SolverExpression::value() const {
    double v = constant;
    for (const auto& t : terms) v += t.coefficient * t.variable.value();
    return v;
}

SolverExpression operator+(SolverExpression a, const SolverExpression& b) {
    // Only concatenates: x + x keeps two terms until a SolverConstraint merges them.
    a.terms.insert(a.terms.end(), b.terms.begin(), b.terms.end());
    a.constant += b.constant;
    return a;
}

SolverExpression operator*(SolverExpression a, double k) {
    for (auto& t : a.terms) t.coefficient *= k;
    a.constant *= k;
    return a;
}

SolverExpression operator*(double k, SolverExpression a) { return std::move(a) * k; }
SolverExpression operator-(SolverExpression a) { return std::move(a) * -1.0; }
SolverExpression operator-(SolverExpression a, const SolverExpression& b) { return std::move(a) + (-b); }

double strength::forPriority(double priority) {
    // Priority 0 gives 1, 250 about 141, and 999 about 390 million. Weight compares level by
    // level, so only the order of the results matters, not their ratio. Equal priorities give the
    // same number and so share a level.
    if (priority >= 1000) return required;
    if (priority < 0) priority = 0;
    return std::pow(1.02, priority);
}

SolverConstraint::SolverConstraint(SolverExpression e, SolverRelation r, double s) : d_(std::make_shared<Data>()) {
    // Merge repeated variables so the row builder sees each once.
    SolverExpression merged;
    merged.constant = e.constant;
    // (x + w) - x ends with w at 1 and x at 0; createRow() skips the zero term.
    for (const auto& t : e.terms) {
        auto it = std::find_if(merged.terms.begin(), merged.terms.end(),
                               [&](const SolverTerm& m) { return m.variable == t.variable; });
        if (it == merged.terms.end())
            merged.terms.push_back(t);
        else
            it->coefficient += t.coefficient;
    }
    d_->expression = std::move(merged);
    d_->relation = r;
    // Clamped to 0..required, so nothing outranks a required constraint.
    d_->strength = std::min(std::max(s, 0.0), strength::required);
    d_->id = nextConstraintId++;
}

// ---------------------------------------------------------------------------------------
// The tableau

namespace {

// One column of the tableau. An External stands for a user variable and may take any sign; Slack
// and Error must stay at zero or above. A Dummy marks a required equality and is not allowed to
// enter the basis. Symbols compare by id alone, so the maps iterate in creation order. Id 0 with
// type Invalid means "none".
struct Symbol {
    enum class Type { Invalid, External, Slack, Error, Dummy };
    uint64_t id = 0;
    Type type = Type::Invalid;
    bool valid() const { return type != Type::Invalid; }
    bool operator<(const Symbol& o) const { return id < o.id; }
    bool operator==(const Symbol& o) const { return id == o.id; }
};

// basic = constant + sum(coefficient * symbol)
class Row {
public:
    explicit Row(double constant = 0) : constant_(constant) {}

    double constant() const { return constant_; }
    const std::map<Symbol, double>& cells() const { return cells_; }

    double add(double v) { return constant_ += v; }

    void insert(const Symbol& s, double coefficient = 1) {
        double& c = cells_[s];
        c += coefficient;
        // Cancelled cells are removed, so the presence of a symbol means that the row really
        // depends on it.
        if (nearZero(c)) cells_.erase(s);
    }

    void insert(const Row& other, double coefficient = 1) {
        constant_ += other.constant_ * coefficient;
        for (const auto& [s, c] : other.cells_) insert(s, c * coefficient);
    }

    void remove(const Symbol& s) { cells_.erase(s); }

    void reverseSign() {
        constant_ = -constant_;
        for (auto& [s, c] : cells_) c = -c;
    }

    // Turns "0 = constant + ... + c*s + ..." into "s = ...".
    void solveFor(const Symbol& s) {
        // 0 = 10 + 2s + 4t becomes s = -5 - 2t. The symbol must be in the row, or at() throws.
        double k = -1.0 / cells_.at(s);
        cells_.erase(s);
        constant_ *= k;
        for (auto& [sym, c] : cells_) c *= k;
    }

    // Turns "lhs = ... + c*rhs + ..." into "rhs = ...".
    void solveFor(const Symbol& lhs, const Symbol& rhs) {
        // lhs = 6 - 2r is first read as 0 = 6 - 2r - lhs, then solved to r = 3 - 0.5 lhs.
        insert(lhs, -1.0);
        solveFor(rhs);
    }

    double coefficientFor(const Symbol& s) const {
        auto it = cells_.find(s);
        return it == cells_.end() ? 0.0 : it->second;
    }

    void substitute(const Symbol& s, const Row& row) {
        auto it = cells_.find(s);
        if (it == cells_.end()) return;
        // With s = 3 + t, the row 1 + 2s becomes 7 + 2t.
        double c = it->second;
        cells_.erase(it);
        insert(row, c);
    }

private:
    std::map<Symbol, double> cells_;
    double constant_;
};

// A strength-ordered weight: the objective's coefficients compare level by level, strongest
// first, so a stronger constraint is never traded for any number of weaker ones.
class Weight {
public:
    Weight() = default;
    Weight(double strength, double coefficient) {
        if (!nearZero(coefficient)) parts_.push_back({strength, coefficient});
    }

    void addScaled(const Weight& o, double k) {
        for (const auto& [st, c] : o.parts_) {
            // Finds the first level not stronger than st, which is either the matching one or the
            // place to insert so that the order stays strongest first. The argument must not be
            // this same object, since parts_ changes during the loop.
            auto it = std::lower_bound(parts_.begin(), parts_.end(), st,
                                       [](const std::pair<double, double>& p, double v) { return p.first > v; });
            if (it != parts_.end() && it->first == st) {
                it->second += c * k;
                if (nearZero(it->second)) parts_.erase(it);
            } else if (!nearZero(c * k)) {
                parts_.insert(it, {st, c * k});
            }
        }
    }
    Weight scaled(double k) const {
        Weight w;
        w.addScaled(*this, k);
        return w;
    }
    bool isZero() const { return parts_.empty(); }
    // The sign of the strongest non-zero level.
    int sign() const {
        for (const auto& [st, c] : parts_)
            if (!nearZero(c)) return c > 0 ? 1 : -1;
        return 0;
    }
    bool operator<(const Weight& o) const {
        // One unit at strength 141 outweighs 1000 units at strength 1: the difference is decided
        // at the 141 level, and the lower one is not looked at.
        Weight d = *this;
        d.addScaled(o, -1.0);
        return d.sign() < 0;
    }

private:
    std::vector<std::pair<double, double>> parts_;  // (strength, coefficient), strongest first
};

// The objective: minimise sum(weight * symbol).
class ObjectiveRow {
public:
    const std::map<Symbol, Weight>& cells() const { return cells_; }
    void insert(const Symbol& s, const Weight& w) {
        Weight& c = cells_[s];
        c.addScaled(w, 1.0);
        if (c.isZero()) cells_.erase(s);
    }
    void insert(const Row& row, const Weight& w) {
        // The row's constant is dropped: it would only shift the total cost, and pivoting needs
        // just the coefficients.
        for (const auto& [s, c] : row.cells()) insert(s, w.scaled(c));
    }
    void remove(const Symbol& s) { cells_.erase(s); }
    Weight coefficientFor(const Symbol& s) const {
        auto it = cells_.find(s);
        return it == cells_.end() ? Weight() : it->second;
    }
    void substitute(const Symbol& s, const Row& row) {
        auto it = cells_.find(s);
        if (it == cells_.end()) return;
        Weight w = it->second;
        cells_.erase(it);
        insert(row, w);
    }

private:
    std::map<Symbol, Weight> cells_;
};

// How a constraint is found in the tableau again. The marker is a symbol made for this constraint
// alone; other is its second symbol, when it has one, and otherwise invalid.
struct Tag {
    Symbol marker;
    Symbol other;
};

struct EditInfo {
    Tag tag;
    SolverConstraint constraint;
    // The value last suggested; suggestValue() moves the rows by the difference from it.
    double constant;
};

}  // namespace

// The tableau. Each key of rows is a basic symbol whose value is its row's constant; symbols
// outside the basis are zero. A basic symbol must not occur inside any row, which is why each
// pivot substitutes everywhere. artificial is set only while addWithArtificialVariable() is
// optimising.
struct SimplexSolver::Impl {
    std::map<SolverConstraint, Tag> constraints;
    std::map<Symbol, Row> rows;
    std::map<SolverVariable, Symbol> vars;
    std::map<SolverVariable, EditInfo> edits;
    std::vector<Symbol> infeasible;
    ObjectiveRow objective;
    std::unique_ptr<Row> artificial;
    uint64_t nextSymbol = 1;

    Symbol makeSymbol(Symbol::Type t) { return Symbol{nextSymbol++, t}; }

    Symbol varSymbol(const SolverVariable& v) {
        auto it = vars.find(v);
        if (it != vars.end()) return it->second;
        Symbol s = makeSymbol(Symbol::Type::External);
        vars.emplace(v, s);
        return s;
    }

    Row createRow(const SolverConstraint& c, Tag& tag) {
        const SolverExpression& e = c.expression();
        Row row(e.constant);
        for (const auto& t : e.terms) {
            if (nearZero(t.coefficient)) continue;
            Symbol s = varSymbol(t.variable);
            // A variable that is already basic is replaced by its row, so the new row mentions
            // only non-basic symbols.
            auto it = rows.find(s);
            if (it != rows.end())
                row.insert(it->second, t.coefficient);
            else
                row.insert(s, t.coefficient);
        }
        switch (c.relation()) {
        case SolverRelation::LessOrEqual:
        case SolverRelation::GreaterOrEqual: {
            // e <= 0 becomes e + slack = 0, and e >= 0 becomes e - slack = 0, with slack at zero
            // or above.
            double k = c.relation() == SolverRelation::LessOrEqual ? 1.0 : -1.0;
            Symbol slack = makeSymbol(Symbol::Type::Slack);
            tag.marker = slack;
            row.insert(slack, k);
            if (!c.isRequired()) {
                Symbol error = makeSymbol(Symbol::Type::Error);
                tag.other = error;
                // The error has the opposite sign to the slack and takes up a violation. For w -
                // 80 <= 0 with w = 100, 20 + slack - error = 0 gives error = 20, which the
                // objective charges at the constraint's strength.
                row.insert(error, -k);
                objective.insert(error, Weight(c.strength(), 1.0));
            }
            break;
        }
        case SolverRelation::Equal:
            if (!c.isRequired()) {
                Symbol plus = makeSymbol(Symbol::Type::Error);
                Symbol minus = makeSymbol(Symbol::Type::Error);
                tag.marker = plus;
                tag.other = minus;
                // The row is e - plus + minus = 0: plus measures how far e lies above zero and
                // minus how far below. Both cost, so the minimum has no use for both at once.
                row.insert(plus, -1.0);
                row.insert(minus, 1.0);
                objective.insert(plus, Weight(c.strength(), 1.0));
                objective.insert(minus, Weight(c.strength(), 1.0));
            } else {
                // A required equality has nothing to give, yet removal still needs a symbol to
                // find it by.
                Symbol dummy = makeSymbol(Symbol::Type::Dummy);
                tag.marker = dummy;
                row.insert(dummy);
            }
            break;
        }
        // The row equals zero, so both sides may be negated. With a constant of at least zero, a
        // subject with a negative coefficient solves to a valid value: 0 = 5 - 2s gives s = 2.5.
        if (row.constant() < 0) row.reverseSign();
        return row;
    }

    static Symbol chooseSubject(const Row& row, const Tag& tag) {
        // An external is preferred since any sign is fine for it. Failing that, only this
        // constraint's own symbols are tried, and only with a negative coefficient, so that they
        // start at zero or above.
        for (const auto& [s, c] : row.cells())
            if (s.type == Symbol::Type::External) return s;
        auto pivotable = [](const Symbol& s) { return s.type == Symbol::Type::Slack || s.type == Symbol::Type::Error; };
        if (pivotable(tag.marker) && row.coefficientFor(tag.marker) < 0) return tag.marker;
        if (pivotable(tag.other) && row.coefficientFor(tag.other) < 0) return tag.other;
        return {};
    }

    static bool allDummies(const Row& row) {
        for (const auto& [s, c] : row.cells())
            if (s.type != Symbol::Type::Dummy) return false;
        return true;
    }

    static Symbol anyPivotableSymbol(const Row& row) {
        for (const auto& [s, c] : row.cells())
            if (s.type == Symbol::Type::Slack || s.type == Symbol::Type::Error) return s;
        return {};
    }

    void substitute(const Symbol& s, const Row& row) {
        for (auto& [basic, r] : rows) {
            r.substitute(s, row);
            // Restricted symbols pushed below zero are noted for dualOptimize(). The row being
            // pivoted must be out of rows before this call and be put back under its new symbol
            // afterwards.
            if (basic.type != Symbol::Type::External && r.constant() < 0) infeasible.push_back(basic);
        }
        objective.substitute(s, row);
        if (artificial) artificial->substitute(s, row);
    }

    static Symbol enteringSymbol(const Row& obj) {
        // A negative coefficient means that raising the symbol from zero lowers the objective.
        // Taking the lowest id here, and on ties in leavingSymbol(), follows Bland's rule against
        // cycling.
        for (const auto& [s, c] : obj.cells())
            if (s.type != Symbol::Type::Dummy && c < 0) return s;
        return {};
    }
    static Symbol enteringSymbol(const ObjectiveRow& obj) {
        for (const auto& [s, c] : obj.cells())
            if (s.type != Symbol::Type::Dummy && c.sign() < 0) return s;
        return {};
    }

    Symbol leavingSymbol(const Symbol& entering) const {
        double ratio = std::numeric_limits<double>::max();
        Symbol found;
        for (const auto& [s, r] : rows) {
            // Externals may go negative, so they put no limit on the entering symbol.
            if (s.type == Symbol::Type::External) continue;
            double c = r.coefficientFor(entering);
            if (c < 0) {
                // How far the entering symbol can grow before this row reaches zero. Rows 6 - 2e
                // and 10 - 5e allow 3 and 2, so the second one leaves; choosing the first would
                // drive the second to -5.
                double t = -r.constant() / c;
                if (t < ratio) {
                    ratio = t;
                    found = s;
                }
            }
        }
        return found;
    }

    template <class Objective>
    void optimize(const Objective& obj) {
        // Each turn swaps one symbol into the basis. obj must be the objective member or
        // *artificial, because those are what substitute() updates; a copy would stay the same and
        // the loop would not end on it.
        for (;;) {
            Symbol entering = enteringSymbol(obj);
            if (!entering.valid()) return;
            Symbol leaving = leavingSymbol(entering);
            if (!leaving.valid()) throw SolverError(SolverError::Kind::Internal, "the objective is unbounded");
            Row row = std::move(rows.at(leaving));
            rows.erase(leaving);
            row.solveFor(leaving, entering);
            substitute(entering, row);
            rows.emplace(entering, std::move(row));
        }
    }

    bool addWithArtificialVariable(const Row& row) {
        // Reached only by required constraints: a weaker one brings two new symbols of opposite
        // sign, one of which can be the subject. The artificial symbol stands for the row's unmet
        // amount. Minimising it to zero proves that the constraint fits the others; a remainder
        // means that it cannot.
        Symbol art = makeSymbol(Symbol::Type::Slack);
        rows.emplace(art, row);
        artificial = std::make_unique<Row>(row);
        optimize(*artificial);
        bool success = nearZero(artificial->constant());
        artificial.reset();

        // Still basic, so it has to leave the basis before it can be dropped. An empty row has no
        // other symbol and simply goes.
        auto it = rows.find(art);
        if (it != rows.end()) {
            Row r = std::move(it->second);
            rows.erase(it);
            if (r.cells().empty()) return success;
            Symbol entering = anyPivotableSymbol(r);
            if (!entering.valid()) return false;
            r.solveFor(art, entering);
            substitute(entering, r);
            rows.emplace(entering, std::move(r));
        }
        // Now outside the basis and therefore zero, so removing it from the rows and the objective
        // changes no value.
        for (auto& [s, r] : rows) r.remove(art);
        objective.remove(art);
        return success;
    }

    Symbol dualEnteringSymbol(const Row& row) const {
        Symbol entering;
        Weight ratio;
        for (const auto& [s, c] : row.cells()) {
            if (c > 0 && s.type != Symbol::Type::Dummy) {
                // Picks the symbol that raises the row at the least cost per unit, which keeps the
                // objective optimal. For -4 + 2a + b with weights 6 and 5 on the same level, a
                // costs 3 and b costs 5, so a enters with the value 2.
                Weight t = objective.coefficientFor(s).scaled(1.0 / c);
                if (!entering.valid() || t < ratio) {
                    ratio = t;
                    entering = s;
                }
            }
        }
        return entering;
    }

    void dualOptimize() {
        while (!infeasible.empty()) {
            Symbol leaving = infeasible.back();
            infeasible.pop_back();
            auto it = rows.find(leaving);
            // Entries can be stale: an earlier pivot may have taken the symbol out of the basis or
            // brought its constant back up.
            if (it == rows.end() || nearZero(it->second.constant()) || it->second.constant() >= 0) continue;
            Symbol entering = dualEnteringSymbol(it->second);
            if (!entering.valid()) throw SolverError(SolverError::Kind::Internal, "dual optimise failed");
            Row row = std::move(it->second);
            rows.erase(it);
            row.solveFor(leaving, entering);
            substitute(entering, row);
            rows.emplace(entering, std::move(row));
        }
    }

    void removeMarkerEffects(const Symbol& marker, double strength) {
        // Cancels the cost that createRow() added. A basic error is present in the objective only
        // through its row's symbols, so the row is subtracted in its place.
        auto it = rows.find(marker);
        if (it != rows.end())
            objective.insert(it->second, Weight(strength, -1.0));
        else
            objective.insert(marker, Weight(strength, -1.0));
    }

    void removeConstraintEffects(const SolverConstraint& c, const Tag& tag) {
        // Slack and dummy symbols carry no cost, so only errors need undoing.
        if (tag.marker.type == Symbol::Type::Error) removeMarkerEffects(tag.marker, c.strength());
        if (tag.other.type == Symbol::Type::Error) removeMarkerEffects(tag.other, c.strength());
    }

    // The row to pivot the marker into when it is not basic: prefer a restricted row with a
    // negative coefficient and the smallest ratio, then one with a positive coefficient, then
    // an unrestricted (external) one.
    Symbol markerLeavingRow(const Symbol& marker) const {
        double r1 = std::numeric_limits<double>::max();
        double r2 = r1;
        Symbol first, second, third;
        for (const auto& [s, row] : rows) {
            double c = row.coefficientFor(marker);
            if (c == 0.0) continue;
            if (s.type == Symbol::Type::External) {
                third = s;
            } else if (c < 0) {
                // Leaving by the smallest ratio among negative coefficients keeps the other
                // restricted rows from dropping below zero.
                double r = -row.constant() / c;
                if (r < r1) {
                    r1 = r;
                    first = s;
                }
            } else {
                double r = row.constant() / c;
                if (r < r2) {
                    r2 = r;
                    second = s;
                }
            }
        }
        if (first.valid()) return first;
        if (second.valid()) return second;
        return third;
    }

    void add(const SolverConstraint& c) {
        // Thrown before the try block, whose handler erases c and would otherwise remove the entry
        // that is already there.
        if (constraints.count(c)) throw SolverError(SolverError::Kind::DuplicateConstraint, "duplicate constraint");
        // Only a required constraint can fail to fit; work on a copy of the state then, so a
        // failure leaves the solver as it was.
        std::map<Symbol, Row> savedRows;
        std::map<SolverVariable, Symbol> savedVars;
        ObjectiveRow savedObjective;
        uint64_t savedNext = nextSymbol;
        bool saved = c.isRequired();
        // Copies the whole tableau, so a required constraint costs more to add than a weaker one.
        if (saved) {
            savedRows = rows;
            savedVars = vars;
            savedObjective = objective;
        }
        try {
            Tag tag;
            Row row = createRow(c, tag);
            Symbol subject = chooseSubject(row, tag);
            if (!subject.valid() && allDummies(row)) {
                // Only fixed quantities are left, so the constant decides. After a required w =
                // 100, a required w = 120 leaves 20 and fails, while a second w = 100 leaves 0 and
                // is kept as redundant, with its dummy as the basic symbol.
                if (!nearZero(row.constant()))
                    throw SolverError(SolverError::Kind::UnsatisfiableConstraint, "unsatisfiable constraint");
                subject = tag.marker;
            }
            if (!subject.valid()) {
                if (!addWithArtificialVariable(row))
                    throw SolverError(SolverError::Kind::UnsatisfiableConstraint, "unsatisfiable constraint");
            } else {
                row.solveFor(subject);
                substitute(subject, row);
                rows.emplace(subject, std::move(row));
            }
            // Recorded before optimising; if that throws for a required constraint, the handler
            // below takes the entry out again.
            constraints.emplace(c, tag);
            optimize(objective);
        } catch (...) {
            if (!saved) throw;
            rows = std::move(savedRows);
            vars = std::move(savedVars);
            objective = std::move(savedObjective);
            nextSymbol = savedNext;
            // These two hold only work in progress, so they are emptied instead of being restored.
            infeasible.clear();
            artificial.reset();
            constraints.erase(c);
            throw;
        }
    }

    void remove(const SolverConstraint& c) {
        auto it = constraints.find(c);
        if (it == constraints.end()) throw SolverError(SolverError::Kind::UnknownConstraint, "unknown constraint");
        Tag tag = it->second;
        constraints.erase(it);
        // Must come before the rows change: it reads the error symbols' rows to undo their cost.
        removeConstraintEffects(c, tag);
        auto rowIt = rows.find(tag.marker);
        if (rowIt != rows.end()) {
            // A basic marker occurs in no other row, so dropping its row removes the constraint
            // entirely.
            rows.erase(rowIt);
        } else {
            // Otherwise the marker is spread over several rows. It is pivoted into the basis, and
            // its row is then left out instead of being stored again.
            Symbol leaving = markerLeavingRow(tag.marker);
            if (!leaving.valid()) throw SolverError(SolverError::Kind::Internal, "no row for the marker");
            Row row = std::move(rows.at(leaving));
            rows.erase(leaving);
            row.solveFor(leaving, tag.marker);
            substitute(tag.marker, row);
        }
        // The remaining constraints may now have a better solution.
        optimize(objective);
    }
};

SimplexSolver::SimplexSolver() : impl_(std::make_unique<Impl>()) {}
// Defined where Impl is complete, as unique_ptr needs that to delete it.
SimplexSolver::~SimplexSolver() = default;

void SimplexSolver::addConstraint(const SolverConstraint& c) { impl_->add(c); }

void SimplexSolver::removeConstraint(const SolverConstraint& c) { impl_->remove(c); }

bool SimplexSolver::hasConstraint(const SolverConstraint& c) const { return impl_->constraints.count(c) != 0; }

void SimplexSolver::addEditVariable(const SolverVariable& v, double s) {
    if (impl_->edits.count(v)) throw SolverError(SolverError::Kind::DuplicateEditVariable, "duplicate edit variable");
    // Moving the value relies on the two error symbols of a non-required equality; a required one
    // has just a dummy.
    if (s >= strength::required) throw SolverError(SolverError::Kind::BadRequiredStrength, "edit variables cannot be required");
    SolverConstraint c(SolverExpression(v), SolverRelation::Equal, s);
    impl_->add(c);
    // Needs the add above, which stores the tag. The constraint starts as v = 0, matching the 0.0
    // recorded here.
    impl_->edits.emplace(v, EditInfo{impl_->constraints.at(c), c, 0.0});
}

void SimplexSolver::removeEditVariable(const SolverVariable& v) {
    auto it = impl_->edits.find(v);
    if (it == impl_->edits.end()) throw SolverError(SolverError::Kind::UnknownEditVariable, "unknown edit variable");
    // The constraint is passed by reference from inside the edits entry, so that entry may be
    // erased only afterwards.
    impl_->remove(it->second.constraint);
    impl_->edits.erase(it);
}

bool SimplexSolver::hasEditVariable(const SolverVariable& v) const { return impl_->edits.count(v) != 0; }

void SimplexSolver::suggestValue(const SolverVariable& v, double value) {
    auto it = impl_->edits.find(v);
    if (it == impl_->edits.end()) throw SolverError(SolverError::Kind::UnknownEditVariable, "unknown edit variable");
    EditInfo& info = it->second;
    // Going from 40 to 100 gives a delta of 60, and just that shift is applied to the existing
    // rows.
    double delta = value - info.constant;
    info.constant = value;
    auto& rows = impl_->rows;

    // The edit constraint's row is "v - constant - plus + minus = 0": when the positive error
    // is basic it moves against delta, the negative one with it; otherwise every row that
    // mentions the marker moves.
    auto rowIt = rows.find(info.tag.marker);
    if (rowIt != rows.end()) {
        if (rowIt->second.add(-delta) < 0) impl_->infeasible.push_back(rowIt->first);
    } else if ((rowIt = rows.find(info.tag.other)) != rows.end()) {
        if (rowIt->second.add(delta) < 0) impl_->infeasible.push_back(rowIt->first);
    } else {
        for (auto& [s, row] : rows) {
            double c = row.coefficientFor(info.tag.marker);
            // In v = constant + plus - minus, raising the constant has the same effect as raising
            // plus by delta, so each row moves by delta times its plus coefficient.
            if (c != 0.0 && row.add(delta * c) < 0 && s.type != Symbol::Type::External) impl_->infeasible.push_back(s);
        }
    }
    // Only constants changed, so the objective's coefficients are still optimal and just the
    // negative rows need repair. That is what the dual method does, without adding the constraint
    // again.
    impl_->dualOptimize();
}

void SimplexSolver::updateVariables() {
    for (const auto& [v, s] : impl_->vars) {
        auto it = impl_->rows.find(s);
        // The map's key is const, so the value is written through a copy that shares its data. A
        // symbol without a row is outside the basis and therefore zero.
        SolverVariable var = v;
        var.setValue(it == impl_->rows.end() ? 0.0 : it->second.constant());
    }
}

// Drops constraints and edit variables alike. Variables keep the values last written to them.
void SimplexSolver::reset() { impl_ = std::make_unique<Impl>(); }

}  // namespace ui
