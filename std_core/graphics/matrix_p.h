// Arithmetic shared by the float and the double 4x4 matrix: rotation, scale and translation
// elements and the inverse by adjugate. Both store m[4 × row + column] and map row vectors.
#pragma once

#include "std_core/graphics/point.h"

#include <cmath>
#include <numbers>

namespace matrix_detail {

// The rotation about axis by degrees, in single precision as both matrices define it. The axis
// is negated so that, for row vectors, a rotation about (0, 0, -1) turns x towards y. An axis
// without length becomes (0, 0, 0), which leaves cos on the diagonal instead of NaN.
inline void rotationElements(const Point3f& axis, float degrees, float out[16]) {
    const double radians = double(degrees) * std::numbers::pi / 180.0;
    const float s = float(std::sin(radians));
    const float c = float(std::cos(radians));
    const float t = 1.0f - c;

    float x = 0.0f, y = 0.0f, z = 0.0f;
    const float lengthSquared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    if (lengthSquared > 0.0f) {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        x = -(axis.x * inverse);
        y = -(axis.y * inverse);
        z = -(axis.z * inverse);
    }

    out[0] = t * x * x + c;
    out[1] = t * x * y + s * z;
    out[2] = t * x * z - s * y;
    out[3] = 0.0f;
    out[4] = t * x * y - s * z;
    out[5] = t * y * y + c;
    out[6] = t * y * z + s * x;
    out[7] = 0.0f;
    out[8] = t * x * z + s * y;
    out[9] = t * y * z - s * x;
    out[10] = t * z * z + c;
    out[11] = 0.0f;
    out[12] = 0.0f;
    out[13] = 0.0f;
    out[14] = 0.0f;
    out[15] = 1.0f;
}

// Writes the adjugate (transposed cofactors) of a into adj and returns the determinant of a,
// all in T. The 3x3 minors are expanded over the 2x2 minors of rows 0-1 and rows 2-3, which
// every cofactor shares.
template <typename T> T adjugate(const T a[16], T adj[16]) {
    auto at = [a](int row, int column) { return a[4 * row + column]; };
    // top(i, j) and bottom(i, j): 2x2 minors of rows 0-1 and 2-3 over columns i < j.
    T top[4][4] = {};
    T bottom[4][4] = {};
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            top[i][j] = at(0, i) * at(1, j) - at(0, j) * at(1, i);
            bottom[i][j] = at(2, i) * at(3, j) - at(2, j) * at(3, i);
        }
    }

    for (int column = 0; column < 4; ++column) {
        // The three columns other than this one, ascending.
        int p = column == 0 ? 1 : 0;
        int q = column <= 1 ? 2 : 1;
        int r = column <= 2 ? 3 : 2;
        // A 3x3 minor whose rows include rows 2 and 3 expands along its first row; one whose
        // rows include rows 0 and 1 expands along its last row.
        const T minor0 =
            at(1, p) * bottom[q][r] - at(1, q) * bottom[p][r] + at(1, r) * bottom[p][q];
        const T minor1 =
            at(0, p) * bottom[q][r] - at(0, q) * bottom[p][r] + at(0, r) * bottom[p][q];
        const T minor2 = at(3, p) * top[q][r] - at(3, q) * top[p][r] + at(3, r) * top[p][q];
        const T minor3 = at(2, p) * top[q][r] - at(2, q) * top[p][r] + at(2, r) * top[p][q];
        const bool even = column % 2 == 0;
        // adj(column, row) = (-1)^(row + column) × minor(row, column)
        adj[4 * column + 0] = even ? minor0 : -minor0;
        adj[4 * column + 1] = even ? -minor1 : minor1;
        adj[4 * column + 2] = even ? minor2 : -minor2;
        adj[4 * column + 3] = even ? -minor3 : minor3;
    }
    return a[0] * adj[0] + a[1] * adj[4] + a[2] * adj[8] + a[3] * adj[12];
}

// The identity with (x, y, z) on the diagonal or in the translation row.
template <typename T> void scaleElements(T m[16], T x, T y, T z) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? T(1) : T(0);
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

template <typename T> void translationElements(T m[16], T x, T y, T z) {
    for (int i = 0; i < 16; ++i) m[i] = i % 5 == 0 ? T(1) : T(0);
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

// Inverts m in place: the adjugate scaled by 1 / det rounded to single precision (for floats
// that is the plain float reciprocal). A singular matrix keeps the adjugate unscaled. Returns
// whether the scale was a finite number, i.e. the inverse can be used to map points.
template <typename T> bool invertByAdjugate(T m[16]) {
    T adj[16];
    const T det = adjugate(m, adj);
    for (int i = 0; i < 16; ++i) m[i] = adj[i];
    if (det == T(0)) return false;
    const double reciprocal = 1.0 / double(det);
    // From half an ulp above float's largest value the reciprocal rounds to infinity; that
    // case is written out so that no out-of-range conversion takes place.
    const double overflow = 0x1.ffffffp127;
    const float factor =
        std::fabs(reciprocal) < overflow ? float(reciprocal) : std::copysign(HUGE_VALF, float(det));
    for (int i = 0; i < 16; ++i) m[i] *= T(factor);
    return std::isfinite(factor);
}

} // namespace matrix_detail
