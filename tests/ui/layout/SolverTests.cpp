#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/LayoutSolver.h"

using namespace ui;

namespace {

SolverConstraint eq(SolverExpression e, double s = strength::required) { return {std::move(e), SolverRelation::Equal, s}; }
SolverConstraint le(SolverExpression e, double s = strength::required) { return {std::move(e), SolverRelation::LessOrEqual, s}; }
SolverConstraint ge(SolverExpression e, double s = strength::required) { return {std::move(e), SolverRelation::GreaterOrEqual, s}; }

const double weak = strength::forPriority(1);
const double medium = strength::forPriority(500);
const double strong = strength::forPriority(999);

}  // namespace

TEST(SimplexSolver, SimpleEqualities) {
    SolverVariable x("x"), y("y");
    SimplexSolver s;
    s.addConstraint(eq(x + 2 - (y + 10)));  // x + 2 == y + 10
    s.addConstraint(eq(x - 20));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 20);
    EXPECT_DOUBLE_EQ(y.value(), 12);
}

// The midpoint example of the Cassowary paper: xm is the midpoint of xl and xr, the segment is
// at least 10 long and lies inside [0, 100]; weak stays keep xl at 90 and xr at 100, and xm is
// dragged through an edit variable.
struct MidpointCase {
    double suggest;
    double xm, xl, xr;  // NAN where the optimum is not unique
    double stayError;   // the least total distance from the stays
};

TEST(SimplexSolver, MidpointExampleUnderEditing) {
    const MidpointCase cases[] = {
        {95, 95, 90, 100, 0},
        {98, 95, 90, 100, 0},  // xr <= 100 stops xm at 95
        {2, 5, 0, 10, 180},    // xl >= 0 and the length stop xm at 5
        {50, 50, NAN, NAN, 90},
        {95, 95, 90, 100, 0},  // back to where it started
    };
    SolverVariable xl("xl"), xm("xm"), xr("xr");
    SimplexSolver s;
    s.addConstraint(eq(2 * SolverExpression(xm) - xl - xr));
    s.addConstraint(le(xl + 10 - xr));
    s.addConstraint(le(xr - 100));
    s.addConstraint(ge(SolverExpression(xl)));
    s.addConstraint(eq(xl - 90, weak));
    s.addConstraint(eq(xr - 100, weak));
    s.addEditVariable(xm, strong);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggest);
        s.suggestValue(xm, c.suggest);
        s.updateVariables();
        EXPECT_NEAR(xm.value(), c.xm, 1e-9);
        if (!std::isnan(c.xl)) { EXPECT_NEAR(xl.value(), c.xl, 1e-9); }
        if (!std::isnan(c.xr)) { EXPECT_NEAR(xr.value(), c.xr, 1e-9); }
        // The required constraints hold whatever the split.
        EXPECT_NEAR(2 * xm.value(), xl.value() + xr.value(), 1e-9);
        EXPECT_LE(xl.value() + 10, xr.value() + 1e-9);
        EXPECT_LE(xr.value(), 100 + 1e-9);
        EXPECT_GE(xl.value(), -1e-9);
        EXPECT_NEAR(std::fabs(xl.value() - 90) + std::fabs(xr.value() - 100), c.stayError, 1e-9);
    }
}

TEST(SimplexSolver, StrongerConstraintWinsAndRemovalRestoresTheWeaker) {
    SolverVariable x("x");
    SimplexSolver s;
    SolverConstraint w = eq(x - 10, weak);
    SolverConstraint st = eq(x - 20, strong);
    s.addConstraint(w);
    s.addConstraint(st);
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 20);
    s.removeConstraint(st);
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    EXPECT_FALSE(s.hasConstraint(st));
    EXPECT_TRUE(s.hasConstraint(w));
}

// Neighbouring layout priorities must still order a conflict, whichever comes first.
TEST(SimplexSolver, NeighbouringPrioritiesDecideAConflict) {
    struct Case {
        double p1, v1, p2, v2, expected;
    } cases[] = {
        {997, 100, 999, 300, 300}, {999, 300, 997, 100, 300}, {998, 5, 997, 7, 5},
        {250, 40, 750, 60, 60},   {1000, 1, 999, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p1 << " vs " << c.p2);
        SolverVariable x("x");
        SimplexSolver s;
        s.addConstraint(eq(x - c.v1, strength::forPriority(c.p1)));
        s.addConstraint(eq(x - c.v2, strength::forPriority(c.p2)));
        s.updateVariables();
        EXPECT_NEAR(x.value(), c.expected, 1e-9);
    }
}

// A stronger constraint is not traded for several weaker ones, however many pull the other way.
TEST(SimplexSolver, StrengthsAreOrderedNotSummed) {
    SolverVariable x("x");
    SimplexSolver s;
    s.addConstraint(eq(x - 300, strength::forPriority(999)));
    for (double v : {100.0, 110.0, 120.0, 130.0}) s.addConstraint(eq(x - v, strength::forPriority(998)));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 300);
    // Within one strength the total error is minimised: the median of the pulls.
    SolverVariable y("y");
    for (double v : {10.0, 20.0, 90.0}) s.addConstraint(eq(y - v, strength::forPriority(500)));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(y.value(), 20);
}

TEST(SimplexSolver, WeakInequalityAgainstStrongerEquality) {
    SolverVariable x("x");
    SimplexSolver s;
    s.addConstraint(ge(x - 10, medium));
    s.addConstraint(eq(SolverExpression(x), weak));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    s.addConstraint(le(x - 4));  // required: x <= 4 overrides the medium lower bound
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 4);
}

TEST(SimplexSolver, UnsatisfiableRequiredConstraintLeavesTheSolverAsItWas) {
    SolverVariable x("x"), y("y");
    SimplexSolver s;
    s.addConstraint(le(x - 100));
    s.addConstraint(eq(y - x - 5));
    s.addConstraint(eq(x - 50, weak));
    SolverConstraint bad = ge(x - 200);
    try {
        s.addConstraint(bad);
        FAIL() << "no error";
    } catch (const SolverError& e) {
        EXPECT_EQ(e.kind, SolverError::Kind::UnsatisfiableConstraint);
    }
    EXPECT_FALSE(s.hasConstraint(bad));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 50);
    EXPECT_DOUBLE_EQ(y.value(), 55);
    // And it keeps working.
    s.addConstraint(eq(x - 70, strong));
    s.updateVariables();
    EXPECT_DOUBLE_EQ(y.value(), 75);
    // Two contradicting required equalities.
    SolverVariable z("z");
    s.addConstraint(eq(z - 1));
    EXPECT_THROW(s.addConstraint(eq(z - 2)), SolverError);
}

TEST(SimplexSolver, MisuseIsReported) {
    SolverVariable x("x");
    SimplexSolver s;
    SolverConstraint c = eq(x - 1);
    s.addConstraint(c);
    auto kindOf = [](auto&& f) {
        try {
            f();
        } catch (const SolverError& e) {
            return e.kind;
        }
        return SolverError::Kind::Internal;
    };
    EXPECT_EQ(kindOf([&] { s.addConstraint(c); }), SolverError::Kind::DuplicateConstraint);
    EXPECT_EQ(kindOf([&] { s.removeConstraint(eq(x - 1)); }), SolverError::Kind::UnknownConstraint);
    EXPECT_EQ(kindOf([&] { s.addEditVariable(x, strength::required); }), SolverError::Kind::BadRequiredStrength);
    EXPECT_EQ(kindOf([&] { s.suggestValue(x, 3); }), SolverError::Kind::UnknownEditVariable);
    s.addEditVariable(x, strong);
    EXPECT_EQ(kindOf([&] { s.addEditVariable(x, strong); }), SolverError::Kind::DuplicateEditVariable);
    EXPECT_TRUE(s.hasEditVariable(x));
    s.removeEditVariable(x);
    EXPECT_FALSE(s.hasEditVariable(x));
}

// The incremental paths (dual simplex after a suggestion, removal of a basic or non-basic
// marker) must land where a solver built from scratch lands.
TEST(SimplexSolver, IncrementalChangesMatchAFreshSolve) {
    // A row of three boxes between two walls: each box has a preferred width, gaps of 8, and
    // the right wall is dragged.
    struct Model {
        SolverVariable wall{"wall"};
        SolverVariable x[3] = {SolverVariable("x0"), SolverVariable("x1"), SolverVariable("x2")};
        SolverVariable w[3] = {SolverVariable("w0"), SolverVariable("w1"), SolverVariable("w2")};
        std::vector<SolverConstraint> all;
        void build(SimplexSolver& s, bool withMiddlePreference) {
            all.clear();
            all.push_back(eq(SolverExpression(x[0]) - 8));
            for (int i = 0; i < 2; ++i) all.push_back(eq(x[i] + w[i] + 8 - x[i + 1]));
            all.push_back(le(x[2] + w[2] + 8 - wall));
            for (int i = 0; i < 3; ++i) all.push_back(ge(SolverExpression(w[i]) - 20));
            all.push_back(eq(w[0] - 100, strength::forPriority(997)));
            all.push_back(eq(w[2] - 100, strength::forPriority(998)));
            all.push_back(eq(w[1] - w[0], strength::forPriority(250)));
            if (withMiddlePreference) all.push_back(eq(w[1] - 150, strength::forPriority(999)));
            for (auto& c : all) s.addConstraint(c);
        }
    };
    auto snapshot = [](Model& m) {
        std::vector<double> v{m.wall.value()};
        for (int i = 0; i < 3; ++i) {
            v.push_back(m.x[i].value());
            v.push_back(m.w[i].value());
        }
        return v;
    };
    Model inc;
    SimplexSolver incremental;
    inc.build(incremental, true);
    incremental.addEditVariable(inc.wall, strength::forPriority(999.5));
    SolverConstraint middle = inc.all.back();
    bool middleOn = true;
    const double walls[] = {500, 300, 120, 900, 260, 410};
    for (double wall : walls) {
        if (wall == 900) {
            incremental.removeConstraint(middle);
            middleOn = false;
        }
        incremental.suggestValue(inc.wall, wall);
        incremental.updateVariables();

        Model fresh;
        SimplexSolver scratch;
        fresh.build(scratch, middleOn);
        scratch.addEditVariable(fresh.wall, strength::forPriority(999.5));
        scratch.suggestValue(fresh.wall, wall);
        scratch.updateVariables();

        auto a = snapshot(inc);
        auto b = snapshot(fresh);
        SCOPED_TRACE(wall);
        for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-7) << "value " << i;
        // The required ones hold.
        EXPECT_GE(inc.w[1].value(), 20 - 1e-9);
        EXPECT_NEAR(inc.x[1].value(), inc.x[0].value() + inc.w[0].value() + 8, 1e-9);
    }
    // At 410 without the middle preference there is room for all three preferred widths, and
    // the middle box follows the first.
    EXPECT_NEAR(inc.w[0].value(), 100, 1e-9);
    EXPECT_NEAR(inc.w[2].value(), 100, 1e-9);
    EXPECT_NEAR(inc.w[1].value(), 100, 1e-9);
}

// The classic cases from the Cassowary test suite.
TEST(SimplexSolver, CassowaryAddDeleteCases) {
    const double weakS = strength::forPriority(1);
    {
        // addDelete1: x == 100 weakly; x <= 10 and x <= 20 come and go.
        SolverVariable x("x");
        SimplexSolver s;
        s.addConstraint(eq(x - 100, weakS));
        SolverConstraint c10 = le(x - 10), c20 = le(x - 20);
        auto value = [&] {
            s.updateVariables();
            return x.value();
        };
        s.addConstraint(c10);
        s.addConstraint(c20);
        EXPECT_DOUBLE_EQ(value(), 10);
        s.removeConstraint(c10);
        EXPECT_DOUBLE_EQ(value(), 20);
        s.removeConstraint(c20);
        EXPECT_DOUBLE_EQ(value(), 100);
        SolverConstraint c10again = le(x - 10);
        s.addConstraint(c10);
        s.addConstraint(c10again);
        EXPECT_DOUBLE_EQ(value(), 10);
        s.removeConstraint(c10);
        EXPECT_DOUBLE_EQ(value(), 10);
        s.removeConstraint(c10again);
        EXPECT_DOUBLE_EQ(value(), 100);
    }
    {
        // addDelete2: x == 100 weakly, y == 120 strongly; x <= 10, x <= 20 and 2x == y come and go.
        SolverVariable x("x"), y("y");
        SimplexSolver s;
        s.addConstraint(eq(x - 100, weakS));
        s.addConstraint(eq(y - 120, strength::forPriority(999)));
        SolverConstraint c10 = le(x - 10), c20 = le(x - 20);
        s.addConstraint(c10);
        s.addConstraint(c20);
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), 10);
        EXPECT_DOUBLE_EQ(y.value(), 120);
        s.removeConstraint(c10);
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), 20);
        SolverConstraint cxy = eq(2 * SolverExpression(x) - y);
        s.addConstraint(cxy);
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), 20);
        EXPECT_DOUBLE_EQ(y.value(), 40);
        s.removeConstraint(c20);
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), 60);
        EXPECT_DOUBLE_EQ(y.value(), 120);
        s.removeConstraint(cxy);
        s.updateVariables();
        EXPECT_DOUBLE_EQ(x.value(), 100);
        EXPECT_DOUBLE_EQ(y.value(), 120);
    }
    {
        // casso1: x <= y, y == x + 3, x == 10 and y == 10 weakly: one of them gives.
        SolverVariable x("x"), y("y");
        SimplexSolver s;
        s.addConstraint(le(x - y));
        s.addConstraint(eq(y - x - 3));
        s.addConstraint(eq(x - 10, weakS));
        s.addConstraint(eq(y - 10, weakS));
        s.updateVariables();
        bool first = x.value() == 10 && y.value() == 13;
        bool second = x.value() == 7 && y.value() == 10;
        EXPECT_TRUE(first || second) << x.value() << ", " << y.value();
    }
    {
        // inconsistent1..3: contradicting required constraints are refused.
        SolverVariable x("x"), w("w"), y("y"), z("z");
        SimplexSolver a;
        a.addConstraint(eq(x - 10));
        EXPECT_THROW(a.addConstraint(eq(x - 5)), SolverError);
        SimplexSolver b;
        b.addConstraint(ge(x - 10));
        EXPECT_THROW(b.addConstraint(le(x - 5)), SolverError);
        SimplexSolver c;
        c.addConstraint(ge(w - 10));
        c.addConstraint(ge(x - w));
        c.addConstraint(ge(y - x));
        c.addConstraint(ge(z - y));
        c.addConstraint(ge(z - 8));
        EXPECT_THROW(c.addConstraint(le(z - 4)), SolverError);
    }
}
