// The 4x4 double matrix of the transformed image drawing and of the effects that place or turn
// pixels (autoshade, gradient, particles). Same order and row-vector convention as MatrixOld.
#pragma once

#include "std_core/graphics/point.h"

#include <type_traits>

// 16 doubles in row order, m[4 × row + column]; the identity by default. A product A × B
// applies A first, then B.
struct Matrix4d {
    double m[16] = {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};

    double& at(int row, int column) { return m[4 * row + column]; }
    double at(int row, int column) const { return m[4 * row + column]; }

    void setIdentity() { *this = Matrix4d(); }
    void makeTranslation(double x, double y, double z);
    void makeScale(double x, double y, double z);
    // The rotation of MatrixOld::makeRotation, computed in single precision and stored as
    // doubles; an axis without length gives cos on the diagonal.
    void makeRotation(const Point3f& axis, float degrees);

    // this = other × this. Each product is taken in double precision but the running sum is
    // rounded to single precision after every step, so the elements carry float values.
    void multiply(const Matrix4d& other);

    // Replaces the matrix by its inverse (double precision, scaled by 1 / det rounded to
    // single precision). A singular matrix keeps its adjugate, unscaled, and the result is
    // false; false also when the determinant is NaN or its float reciprocal overflows.
    bool invert();

    // (x, y, 0, 1) times the matrix in double precision, rounded to single precision.
    Point2f transformPoint(double x, double y) const {
        return {float(x * m[0] + y * m[4] + m[12]), float(x * m[1] + y * m[5] + m[13])};
    }
    // (X / W, Y / W) of (x, y, 0, 1) times the matrix, with W rounded to single precision
    // before its reciprocal is taken in double precision; the result is rounded to single
    // precision. W = 0 gives infinities or NaN, which callers must not truncate to integers.
    Point2f transformPointProjective(double x, double y) const {
        const double X = x * m[0] + y * m[4] + m[12];
        const double Y = x * m[1] + y * m[5] + m[13];
        const float W = float(x * m[3] + y * m[7] + m[15]);
        const double reciprocal = 1.0 / double(W);
        return {float(X * reciprocal), float(Y * reciprocal)};
    }
};

static_assert(std::is_trivially_copyable_v<Matrix4d>);
