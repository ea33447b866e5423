/*
 * Checks the arithmetic of rectangles, 2D affine transforms and 3D transforms against values
 * worked out by hand. Rectangles come first, with the special null, zero and infinite ones that
 * the set operations must keep apart. The transform tests then pin down the order in which steps
 * apply, and the 3D ones use the affine results as their reference. Exact comparison is used where
 * the arithmetic is exact, and a small tolerance where sines and cosines enter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/gfx/AffineTransform.h"
#include "platform/gfx/Geometry.h"
#include "platform/gfx/Transform3D.h"

using namespace gfx;

namespace {
// The default tolerance absorbs rounding such as the cosine of pi / 2, which is about 6e-17 in
// floating point, not 0.
void expectNear(Point a, Point b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}
}  // namespace

TEST(Rect, NegativeSizesAreStandardisedByEveryQuery) {
    // A negative size extends back from the origin: 10 - 4 = 6 and 10 - 6 = 4 become the minimum
    // corner, and 10, 10 the maximum. The maximum is excluded, so (10, 9) is outside.
    Rect r(10, 10, -4, -6);  // the area (6, 4, 4, 6)
    EXPECT_EQ(r.standardized(), Rect(6, 4, 4, 6));
    EXPECT_EQ(r.minX(), 6);
    EXPECT_EQ(r.maxX(), 10);
    EXPECT_EQ(r.minY(), 4);
    EXPECT_EQ(r.maxY(), 10);
    EXPECT_EQ(r.center(), Point(8, 7));
    EXPECT_TRUE(r.contains(Point(6, 4)));
    EXPECT_FALSE(r.contains(Point(10, 9)));
}

TEST(Rect, IntersectionTable) {
    struct Case {
        Rect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, {2, 2, 3, 3}},
        {{0, 0, 10, 10}, {20, 0, 5, 5}, Rect::null()},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {10, 0, 0, 5}},  // touching edges: empty, not null
        {{0, 0, 10, 10}, Rect::null(), Rect::null()},
        {{0, 0, 10, 10}, Rect::infinite(), {0, 0, 10, 10}},
        {{10, 10, -10, -10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersection(c.b), c.expected) << c.a.describe() << " x " << c.b.describe();
        // Each case runs both ways round, since the result may not depend on which rect is the
        // receiver.
        EXPECT_EQ(c.b.intersection(c.a), c.expected) << c.b.describe() << " x " << c.a.describe();
    }
    // Rects that only touch do not intersect, although their intersection in the table is an empty
    // rect and not null.
    EXPECT_FALSE(Rect(0, 0, 10, 10).intersects(Rect(10, 0, 5, 5)));
    EXPECT_TRUE(Rect(0, 0, 10, 10).intersects(Rect(9, 0, 5, 5)));
}

TEST(Rect, UnionTakesNullAsIdentityAndZeroAsAPoint) {
    Rect a(2, 3, 4, 5);
    EXPECT_EQ(a.unionWith(Rect::null()), a);
    EXPECT_EQ(Rect::null().unionWith(a), a);
    // Zero is a real point at the origin and pulls the union out to it: the far corner stays at 2
    // + 4 = 6 and 3 + 5 = 8. Null, by contrast, adds nothing.
    EXPECT_EQ(a.unionWith(Rect::zero()), Rect(0, 0, 6, 8));
    // Spans x from 2 to 11 and y from -1 to 8, so both sides are 9.
    EXPECT_EQ(a.unionWith(Rect(10, -1, 1, 1)), Rect(2, -1, 9, 9));
    EXPECT_TRUE(a.unionWith(Rect::infinite()).isInfinite());
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

TEST(Rect, NullInfiniteAndEmpty) {
    EXPECT_TRUE(Rect::null().isNull());
    EXPECT_TRUE(Rect::null().isEmpty());
    EXPECT_FALSE(Rect::zero().isNull());
    EXPECT_TRUE(Rect::zero().isEmpty());
    EXPECT_TRUE(Rect::infinite().isInfinite());
    EXPECT_TRUE(Rect::infinite().contains(Point(-1e300, 1e300)));
    EXPECT_FALSE(Rect::null().contains(Point(0, 0)));
    EXPECT_FALSE(Rect::infinite().isEmpty());
}

TEST(Rect, ContainmentUsesHalfOpenEdges) {
    Rect r(0, 0, 10, 10);
    struct Case {
        Point p;
        bool inside;
    } cases[] = {{{0, 0}, true}, {{9.999, 9.999}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.001, 5}, false}};
    for (const auto& c : cases) EXPECT_EQ(r.contains(c.p), c.inside) << describe(c.p);
    EXPECT_TRUE(r.contains(Rect(0, 0, 10, 10)));
    EXPECT_TRUE(r.contains(Rect(2, 2, 1, 1)));
    // Its right edge is at 2 + 9 = 11, beyond 10.
    EXPECT_FALSE(r.contains(Rect(2, 2, 9, 1)));
    EXPECT_FALSE(r.contains(Rect::null()));
}

TEST(Rect, InsetsOffsetsAndIntegral) {
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(2, 3), Rect(2, 3, 6, 4));
    EXPECT_EQ(Rect(0, 0, 10, 10).insetBy(-1, -1), Rect(-1, -1, 12, 12));
    // Taking 6 from each side of 10 would leave a width of -2. The result is null instead of a
    // negative size, which would be read as a rect extending the other way.
    EXPECT_TRUE(Rect(0, 0, 10, 10).insetBy(6, 0).isNull());
    EXPECT_EQ(Rect(0, 0, 10, 10).offsetBy(3, -2), Rect(3, -2, 10, 10));
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());
    // Rounds the edges outwards, not the size: x from 0.5 to 2.5 becomes 0 to 3, and y from 1.2 to
    // 3.2 becomes 1 to 4.
    EXPECT_EQ(Rect(0.5, 1.2, 2, 2).integral(), Rect(0, 1, 3, 3));
    // Edge insets do not standardise and keep the bottom and right as given.
    EXPECT_EQ(inset(Rect(0, 0, 100, 50), EdgeInsets(1, 2, 3, 4)), Rect(2, 1, 94, 46));
}

TEST(AffineTransform, OrderOfStepsIsThePlatforms) {
    const double q = std::numbers::pi / 2;
    // translated() acts before the receiver: scale then translate means the translation
    // is scaled.
    AffineTransform t = AffineTransform::scale(2, 2).translated(10, 0);
    expectNear(t.apply(Point(0, 0)), Point(20, 0));
    // concat(t1, t2) applies t1 first.
    AffineTransform rt = concat(AffineTransform::rotation(q), AffineTransform::translation(10, 0));
    expectNear(rt.apply(Point(1, 0)), Point(10, 1));
    AffineTransform tr = concat(AffineTransform::translation(10, 0), AffineTransform::rotation(q));
    expectNear(tr.apply(Point(1, 0)), Point(0, 11));
    // A positive angle turns +x towards +y.
    expectNear(AffineTransform::rotation(q).apply(Point(1, 0)), Point(0, 1));
    // The flipped context's transform.
    AffineTransform flip = AffineTransform::translation(0, 8).scaled(1, -1);
    EXPECT_EQ(flip, AffineTransform(1, 0, 0, -1, 0, 8));
    expectNear(flip.apply(Point(3, 0)), Point(3, 8));
}

TEST(AffineTransform, InverseRoundTripsAndSingularStaysPut) {
    AffineTransform t = AffineTransform::rotation(0.3).scaled(2, 3).translated(5, -7);
    AffineTransform round = concat(t, t.inverted());
    EXPECT_NEAR(round.a, 1, 1e-12);
    EXPECT_NEAR(round.b, 0, 1e-12);
    EXPECT_NEAR(round.c, 0, 1e-12);
    EXPECT_NEAR(round.d, 1, 1e-12);
    EXPECT_NEAR(round.tx, 0, 1e-12);
    EXPECT_NEAR(round.ty, 0, 1e-12);
    // The determinant is 1 * 4 - 2 * 2 = 0, so no inverse exists and the transform itself is
    // returned. A caller gets no other sign of failure from the result.
    AffineTransform singular(1, 2, 2, 4, 3, 3);
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(AffineTransform, RectBoundsOfARotation) {
    // A quarter turn takes (x, y) to (-y, x), so the 4 x 2 rect spans x from -2 to 0 and y from 0
    // to 4. The result is the box around the turned corners.
    Rect r = AffineTransform::rotation(std::numbers::pi / 2).apply(Rect(0, 0, 4, 2));
    EXPECT_NEAR(r.origin.x, -2, 1e-12);
    EXPECT_NEAR(r.origin.y, 0, 1e-12);
    EXPECT_NEAR(r.size.width, 2, 1e-12);
    EXPECT_NEAR(r.size.height, 4, 1e-12);
    EXPECT_TRUE(AffineTransform::scale(2, 2).apply(Rect::null()).isNull());
}

TEST(Transform3D, RotationAboutZMatchesTheAffineRotation) {
    // All the angles lie between -pi and pi, so rotationZ() can be compared with the input
    // directly, with no whole turn to allow for.
    for (double a : {0.0, 0.25, -1.0, 3.0}) {
        Transform3D t = Transform3D::rotation(a, 0, 0, 1);
        EXPECT_TRUE(t.isAffine());
        AffineTransform af = t.affine(), expect = AffineTransform::rotation(a);
        EXPECT_NEAR(af.a, expect.a, 1e-12);
        EXPECT_NEAR(af.b, expect.b, 1e-12);
        EXPECT_NEAR(af.c, expect.c, 1e-12);
        EXPECT_NEAR(af.d, expect.d, 1e-12);
        EXPECT_NEAR(t.rotationZ(), a, 1e-12);
    }
    EXPECT_EQ(Transform3D::rotation(0, 0, 0, 1), Transform3D::identity());
    // An axis of zero length has no direction to turn about, and the result is the identity
    // instead of a division by zero.
    EXPECT_EQ(Transform3D::rotation(1, 0, 0, 0), Transform3D::identity());
    EXPECT_FALSE(Transform3D::rotation(0.5, 1, 0, 0).isAffine());
}

TEST(Transform3D, ConcatOrderAndInverseAgreeWithAffine) {
    AffineTransform a = AffineTransform::translation(3, 4), b = AffineTransform::rotation(0.7);
    Transform3D t = concat(Transform3D::fromAffine(a), Transform3D::fromAffine(b));
    AffineTransform expect = concat(a, b);
    // The translation is where the order shows: moving first means (3, 4) gets rotated, while
    // rotating first would leave it as 3 and 4.
    EXPECT_NEAR(t.affine().tx, expect.tx, 1e-12);
    EXPECT_NEAR(t.affine().ty, expect.ty, 1e-12);
    Transform3D s = Transform3D::scale(2, 2, 1).rotated(0.4, 0, 0, 1).translated(1, 2, 0);
    Transform3D id = concat(s, s.inverted());
    Transform3D ident = Transform3D::identity();
    // Walks the matrix as sixteen consecutive doubles, which depends on m11 being the first
    // element and the others following it without gaps.
    const double* p = &id.m11;
    const double* q = &ident.m11;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], q[i], 1e-12) << i;
}
