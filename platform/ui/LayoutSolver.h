#pragma once
// An incremental simplex solver for linear equality and inequality constraints with
// strengths, of the Cassowary kind: required constraints must hold, the others are
// satisfied as well as their strengths allow (a stronger one wins a conflict). Constraints
// can be added and removed one at a time, and edit variables take suggested values with a
// dual simplex step, so a change costs a few pivots rather than a new solve.
//
// The layout engine (LayoutEngine.h) builds its constraints on this; nothing here knows of
// views.
//
//   ui::SolverVariable x("x"), y("y");
//   ui::SimplexSolver s;
//   s.addConstraint(ui::SolverConstraint(x + 10 - y, ui::SolverRelation::Equal));   // x + 10 == y
//   s.updateVariables();   // x.value(), y.value()

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ui {

// A variable is a shared handle: copies refer to the same value.
class SolverVariable {
public:
    explicit SolverVariable(std::string name = {});
    const std::string& name() const { return d_->name; }
    double value() const { return d_->value; }
    void setValue(double v) { d_->value = v; }
    uint64_t id() const { return d_->id; }
    bool operator==(const SolverVariable& o) const { return d_ == o.d_; }
    bool operator<(const SolverVariable& o) const { return d_->id < o.d_->id; }

private:
    struct Data {
        std::string name;
        double value = 0;
        uint64_t id = 0;
    };
    std::shared_ptr<Data> d_;
};

struct SolverTerm {
    SolverVariable variable;
    double coefficient = 1;
};

// sum(coefficient * variable) + constant
struct SolverExpression {
    std::vector<SolverTerm> terms;
    double constant = 0;

    SolverExpression() = default;
    SolverExpression(double c) : constant(c) {}
    SolverExpression(const SolverVariable& v) : terms{{v, 1}} {}
    SolverExpression(const SolverTerm& t) : terms{t} {}
    // The value with the variables' current values.
    double value() const;
};

SolverExpression operator+(SolverExpression a, const SolverExpression& b);
SolverExpression operator-(SolverExpression a, const SolverExpression& b);
SolverExpression operator*(SolverExpression a, double k);
SolverExpression operator*(double k, SolverExpression a);
SolverExpression operator-(SolverExpression a);

// The layout's numbers: less-or-equal -1, equal 0, greater-or-equal 1.
enum class SolverRelation { LessOrEqual = -1, Equal = 0, GreaterOrEqual = 1 };

// Strengths. Required constraints must hold; a weaker strength gives way to a stronger one.
namespace strength {
constexpr double required = 1e30;
// The strength of a layout priority 1..999 (1000 is required). Strengths are ordered, not
// summed: a constraint is never given up for any number of weaker ones; among constraints of
// one strength the total error is what is minimised.
double forPriority(double priority);
}  // namespace strength

// "expression relation 0" at a strength. Copies share identity (the solver keys on it).
class SolverConstraint {
public:
    SolverConstraint(SolverExpression e, SolverRelation r, double strength = strength::required);
    const SolverExpression& expression() const { return d_->expression; }
    SolverRelation relation() const { return d_->relation; }
    double strength() const { return d_->strength; }
    bool isRequired() const { return d_->strength >= strength::required; }
    uint64_t id() const { return d_->id; }
    bool operator==(const SolverConstraint& o) const { return d_ == o.d_; }
    bool operator<(const SolverConstraint& o) const { return d_->id < o.d_->id; }

private:
    struct Data {
        SolverExpression expression;
        SolverRelation relation;
        double strength;
        uint64_t id;
    };
    std::shared_ptr<Data> d_;
};

// The errors the solver reports; the solver is unchanged after any of them.
class SolverError : public std::runtime_error {
public:
    enum class Kind { DuplicateConstraint, UnknownConstraint, UnsatisfiableConstraint, DuplicateEditVariable,
                      UnknownEditVariable, BadRequiredStrength, Internal };
    SolverError(Kind k, const std::string& what) : std::runtime_error(what), kind(k) {}
    Kind kind;
};

class SimplexSolver {
public:
    SimplexSolver();
    ~SimplexSolver();
    SimplexSolver(const SimplexSolver&) = delete;
    SimplexSolver& operator=(const SimplexSolver&) = delete;

    // Throws SolverError (DuplicateConstraint, UnsatisfiableConstraint for a required
    // constraint that conflicts with the required ones already there).
    void addConstraint(const SolverConstraint& c);
    void removeConstraint(const SolverConstraint& c);
    bool hasConstraint(const SolverConstraint& c) const;

    // An edit variable takes values through suggestValue at a strength below required.
    void addEditVariable(const SolverVariable& v, double strength);
    void removeEditVariable(const SolverVariable& v);
    bool hasEditVariable(const SolverVariable& v) const;
    void suggestValue(const SolverVariable& v, double value);

    // Writes the solution into the variables.
    void updateVariables();
    void reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
