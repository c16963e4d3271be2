// The float and double 4x4 matrices: product order, rotation convention, inverse and the
// double matrix's single-precision running sums.
#include "std_core/graphics/matrix4d.h"
#include "std_core/graphics/matrixold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Both overloads return a Point2f, so a typed test can call map the same way for either matrix,
// although MatrixOld takes a point and Matrix4d takes two coordinates.
Point2f map(const MatrixOld& m, float x, float y) {
    return m.transformPoint(Point2f{x, y});
}
Point2f map(const Matrix4d& m, float x, float y) {
    return m.transformPoint(x, y);
}

// The fixture holds no state; it exists so that each TYPED_TEST runs once per listed type, with
// TypeParam naming the matrix under test.
template <typename M> class MatrixTest : public ::testing::Test {};

using MatrixTypes = ::testing::Types<MatrixOld, Matrix4d>;
TYPED_TEST_SUITE(MatrixTest, MatrixTypes);

TEST(MatrixOldProduct, AppliesTheFirstFactorFirst) {
    MatrixOld translate, scale, rotate;
    translate.makeTranslation(5, -1, 0);
    scale.makeScale(2, 3, 1);
    rotate.makeRotation({0, 0, -1}, 90);

    const Point2f a = map(product(translate, scale), 1, 1);
    EXPECT_EQ(a.x, 12.0f); // (1 + 5) × 2
    EXPECT_EQ(a.y, 0.0f);  // (1 - 1) × 3
    // Scaling now comes first, so (1, 1) becomes (2, 3) and the unscaled offset gives (7, 2).
    const Point2f b = map(product(scale, translate), 1, 1);
    EXPECT_EQ(b.x, 7.0f);
    EXPECT_EQ(b.y, 2.0f);

    // Rotated, scaled and offset, as a layer over a view: each step by hand on (1, 0).
    const MatrixOld chain = product(product(rotate, scale), translate);
    // A quarter turn takes (1, 0) to about (0, 1), so the whole chain should land near (5, 2).
    const Point2f turned = map(rotate, 1, 0);
    const Point2f c = map(chain, 1, 0);
    EXPECT_NEAR(c.x, turned.x * 2 + 5, 1e-5f);
    EXPECT_NEAR(c.y, turned.y * 3 - 1, 1e-5f);
    // Same factor order, grouped differently. The two groupings may round differently, hence a
    // tolerance instead of equality.
    const Point2f d = map(product(rotate, product(scale, translate)), 1, 0);
    EXPECT_NEAR(d.x, c.x, 1e-5f);
    EXPECT_NEAR(d.y, c.y, 1e-5f);
}

// a.multiply(b) leaves in a the map that applies b first, the reverse of how product(a, b) reads.
// Swapping one call for the other must also swap the operands.
TYPED_TEST(MatrixTest, MultiplyAppliesOtherFirst) {
    TypeParam translate, scale;
    translate.makeTranslation(5, -1, 0);
    scale.makeScale(2, 3, 1);

    // multiply overwrites the matrix it is called on, so each order starts from a copy and both
    // inputs stay usable.
    TypeParam translateThenScale = scale;
    translateThenScale.multiply(translate);
    const Point2f a = map(translateThenScale, 1, 1);
    EXPECT_EQ(a.x, 12.0f); // (1 + 5) × 2
    EXPECT_EQ(a.y, 0.0f);  // (1 - 1) × 3

    TypeParam scaleThenTranslate = translate;
    scaleThenTranslate.multiply(scale);
    const Point2f b = map(scaleThenTranslate, 1, 1);
    EXPECT_EQ(b.x, 7.0f);
    EXPECT_EQ(b.y, 2.0f);
}

TYPED_TEST(MatrixTest, RotationTurnsXTowardsYAboutNegativeZ) {
    struct Case {
        Point3f axis;
        float degrees;
        float x, y, expectX, expectY;
    };
    // For the 30 degree case these give (2, 1) → about (1.232, 1.866).
    const float c30 = std::cos(30.0 * M_PI / 180.0), s30 = std::sin(30.0 * M_PI / 180.0);
    const Case cases[] = {
        {{0, 0, -1}, 90, 1, 0, 0, 1},
        {{0, 0, 1}, 90, 1, 0, 0, -1},
        {{0, 0, -5}, 90, 1, 0, 0, 1}, // the axis is normalised
        {{0, 0, -1}, 30, 2, 1, 2 * c30 - s30, 2 * s30 + c30},
        {{0, 0, -1}, -90, 0, 1, 1, 0},
        {{0, 0, -1}, 360, 3, 4, 3, 4},
    };
    for (const Case& c : cases) {
        TypeParam m;
        m.makeRotation(c.axis, c.degrees);
        const Point2f p = map(m, c.x, c.y);
        EXPECT_NEAR(p.x, c.expectX, 1e-6) << c.degrees << " on z " << c.axis.z;
        EXPECT_NEAR(p.y, c.expectY, 1e-6) << c.degrees << " on z " << c.axis.z;
        EXPECT_EQ(m.m[12], 0) << "no translation";
        EXPECT_EQ(m.m[15], 1);
    }
}

// An axis of length zero has no direction to normalise. The expected result has no NaN: the first
// three diagonal elements hold the cosine and everything off the diagonal is zero.
TYPED_TEST(MatrixTest, RotationAboutZeroAxisKeepsOnlyCosine) {
    TypeParam m;
    m.makeRotation(Point3f{0, 0, 0}, 60);
    // Rounded to float because the comparison below is exact: Matrix4d must also hold the
    // single-precision cosine, and the double value for 60 degrees differs from it in the last
    // bits.
    const float c = float(std::cos(60.0 * M_PI / 180.0));
    for (int i = 0; i < 16; ++i) {
        const double expected = i == 15 ? 1.0 : (i == 0 || i == 5 || i == 10) ? c : 0.0;
        EXPECT_EQ(m.m[i], expected) << "element " << i;
    }
}

TYPED_TEST(MatrixTest, InverseTimesOriginalIsIdentity) {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    // The double matrix is scaled by a float-rounded 1 / det, so both reach float accuracy.
    const double tolerance = 2e-5;
    for (int trial = 0; trial < 200; ++trial) {
        TypeParam original;
        // A dominant diagonal keeps the random matrices well away from singular.
        for (int i = 0; i < 16; ++i) original.m[i] = value(random) + (i % 5 == 0 ? 3.0f : 0.0f);
        // invert works in place, so the original is kept aside for the product check.
        TypeParam inverse = original;
        ASSERT_TRUE(inverse.invert());
        TypeParam product = original;
        product.multiply(inverse);
        // Indices 0, 5, 10 and 15 are the diagonal, the multiples of 5 in a 4x4 array.
        for (int i = 0; i < 16; ++i) {
            ASSERT_NEAR(product.m[i], i % 5 == 0 ? 1.0 : 0.0, tolerance)
                << "trial " << trial << " element " << i;
        }
    }
}

TYPED_TEST(MatrixTest, InverseOfLayerTransformMapsPointsBack) {
    // Moved to the pivot, scaled, turned and placed, composed as layer matrices are.
    TypeParam toPivot, scale, rotate, place;
    toPivot.makeTranslation(-16, -8, 0);
    scale.makeScale(2.5, 0.5, 1);
    rotate.makeRotation(Point3f{0, 0, -1}, 37);
    place.makeTranslation(100, 40, 0);
    // Since multiply applies its argument first, the steps are written last to first. (3, 7) moves
    // to (-13, -1), scales to (-32.5, -0.5), then is turned by 37 degrees and offset by (100, 40).
    TypeParam forward = place;
    forward.multiply(rotate);
    forward.multiply(scale);
    forward.multiply(toPivot);

    TypeParam backward = forward;
    ASSERT_TRUE(backward.invert());
    const Point2f there = map(forward, 3, 7);
    // The intermediate point is a Point2f, so even the double matrix's round trip passes through
    // that type; the tolerance covers the loss.
    const Point2f back = map(backward, there.x, there.y);
    EXPECT_NEAR(back.x, 3, 1e-4);
    EXPECT_NEAR(back.y, 7, 1e-4);
}

TYPED_TEST(MatrixTest, InvertDiagonalExactly) {
    TypeParam m;
    m.makeScale(2, 4, 1);
    ASSERT_TRUE(m.invert());
    // Exact equality works because the determinant is 8 and every value involved is a power of
    // two: 4 / 8 = 0.5 and 2 / 8 = 0.25.
    EXPECT_EQ(m.m[0], 0.5);
    EXPECT_EQ(m.m[5], 0.25);
    EXPECT_EQ(m.m[10], 1);
    EXPECT_EQ(m.m[15], 1);
}

TYPED_TEST(MatrixTest, SingularInvertKeepsAdjugateAndFails) {
    TypeParam m;
    m.makeScale(0, 1, 1);
    // A failed invert still overwrites the matrix, so a caller that needs the old values must copy
    // them first.
    EXPECT_FALSE(m.invert());
    // The adjugate of diag(0, 1, 1, 1) is diag(1, 0, 0, 0).
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], i == 0 ? 1.0 : 0.0) << "element " << i;
}

TYPED_TEST(MatrixTest, InvertFailsWhenReciprocalOverflows) {
    TypeParam m;
    m.makeScale(1e-20f, 1e-20f, 1); // det 1e-40, whose reciprocal is beyond float's range
    // The determinant is tiny but not zero, so a test for zero alone would not catch it. Matrix4d
    // must fail too, although a double could hold 1e40.
    EXPECT_FALSE(m.invert());
}

TEST(Matrix4dTest, ProductSumsRoundToFloatAfterEveryStep) {
    // This test relies on a default-constructed Matrix4d being the identity; only the elements
    // that matter are then set.
    Matrix4d ones;
    for (double& e : ones.m) e = 1.0;
    Matrix4d other;
    other.m[0] = 1.0;
    other.m[1] = 1e-8; // lost when added to 1 in single precision, kept in double
    ones.multiply(other);
    // Each of these sums is 1 + 1e-8 + 0 + 0, which would stay above 1 if it were accumulated in
    // double.
    for (int j = 0; j < 4; ++j) EXPECT_EQ(ones.m[j], 1.0) << "column " << j;

    Matrix4d tenths;
    for (double& e : tenths.m) e = 0.1;
    Matrix4d identity;
    // Even multiplying by the identity is lossy: 0.1 comes back as the nearest float, so the
    // result is not the double that went in.
    identity.multiply(tenths);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(identity.m[i], double(0.1f)) << "element " << i;
}

TEST(Matrix4dTest, ProjectiveMapDividesByW) {
    Matrix4d m;
    m.m[12] = 4;
    m.m[15] = 2;
    m.m[3] = 1; // W = x + 2
    // With the other elements at identity, X = 2 + 4 = 6, Y = 6 and W = 2 + 2 = 4.
    const Point2f p = m.transformPointProjective(2, 6);
    EXPECT_EQ(p.x, 1.5f); // (2 + 4) / 4
    EXPECT_EQ(p.y, 1.5f); // 6 / 4
}

TEST(MatrixOldTest, PointWithDepthMapsThroughThirdRow) {
    MatrixOld m;
    m.makeRotation(Point3f{1, 0, 0}, 90); // y turns towards -z for row vectors
    // As a row vector, (0, 1, 0) picks out the second row of the matrix; reading the matrix as
    // column-vector would give z = +1 instead.
    const Point3f p = m.transformPoint(Point3f{0, 1, 0});
    EXPECT_NEAR(p.x, 0, 1e-7);
    EXPECT_NEAR(p.y, 0, 1e-7);
    EXPECT_NEAR(p.z, -1, 1e-7);
}

} // namespace
