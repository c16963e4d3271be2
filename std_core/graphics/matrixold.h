// The 4x4 single-precision matrix of layer, view and effect transforms. Points are row vectors
// (x, y, z, 1) times the matrix, so elements 12..14 hold the translation.
#pragma once

#include "std_core/graphics/point.h"

#include <type_traits>

// 16 floats in row order, m[4 × row + column]; the identity by default. A product A × B applies
// A first, then B.
struct MatrixOld {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                   0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    float& at(int row, int column) { return m[4 * row + column]; }
    float at(int row, int column) const { return m[4 * row + column]; }

    void setIdentity() { *this = MatrixOld(); }
    void makeTranslation(float x, float y, float z);
    void makeScale(float x, float y, float z);
    // A rotation about axis by degrees, translation 0. About (0, 0, -1) a positive angle turns
    // the x axis towards the y axis.
    void makeRotation(const Point3f& axis, float degrees);

    // this = other × this: other applies first, then what this matrix held.
    void multiply(const MatrixOld& other);

    // Replaces the matrix by its inverse. A singular matrix is left holding its adjugate,
    // unscaled, and the result is false; false also when the determinant is NaN or so small
    // that its reciprocal overflows, so that callers can skip a matrix that maps nowhere.
    bool invert();

    // (x, y, 0, 1) times the matrix, the x and y of the result.
    Point2f transformPoint(Point2f p) const {
        return {p.x * m[0] + p.y * m[4] + m[12], p.x * m[1] + p.y * m[5] + m[13]};
    }
    // (x, y, z, 1) times the matrix, without the projective divide.
    Point3f transformPoint(Point3f p) const {
        return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
    }
};

static_assert(std::is_trivially_copyable_v<MatrixOld>);

// first × second: first applies first, then second. The one spelling of a composition for the
// interface, since multiply's in-place order (this = other × this) is easy to get backwards.
inline MatrixOld product(const MatrixOld& first, const MatrixOld& second) {
    MatrixOld result = second;
    result.multiply(first);
    return result;
}
