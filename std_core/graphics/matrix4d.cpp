// The double matrix's construction, mixed-precision product and inverse.
#include "std_core/graphics/matrix4d.h"

#include "std_core/graphics/matrix_p.h"

// Fills, multiplies and inverts the 16 elements in place, sharing the construction and inverse
// formulas with the float matrix; each make function overwrites whatever the matrix held.
void Matrix4d::makeTranslation(double x, double y, double z) {
    matrix_detail::translationElements(m, x, y, z);
}

void Matrix4d::makeScale(double x, double y, double z) {
    matrix_detail::scaleElements(m, x, y, z);
}

void Matrix4d::makeRotation(const Point3f& axis, float degrees) {
    // The shared formula writes floats only; widening them to double is exact.
    float elements[16];
    matrix_detail::rotationElements(axis, degrees, elements);
    for (int i = 0; i < 16; ++i) m[i] = elements[i];
}

void Matrix4d::multiply(const Matrix4d& other) {
    // Each result row reads all four rows of m, which must stay unchanged until the loops end.
    double result[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = float(other.m[4 * i] * m[j]);
            for (int k = 1; k < 4; ++k)
                sum = float(double(sum) + other.m[4 * i + k] * m[4 * k + j]);
            result[4 * i + j] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = result[i];
}

bool Matrix4d::invert() {
    return matrix_detail::invertByAdjugate(m);
}
