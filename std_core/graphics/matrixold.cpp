// The float matrix's construction, product and inverse; all arithmetic in single precision.
#include "std_core/graphics/matrixold.h"

#include "std_core/graphics/matrix_p.h"

// Builds and inverts the elements in place through templates shared with the double matrix, and
// multiplies them here; a make call discards earlier contents.
void MatrixOld::makeTranslation(float x, float y, float z) {
    matrix_detail::translationElements(m, x, y, z);
}

void MatrixOld::makeScale(float x, float y, float z) {
    matrix_detail::scaleElements(m, x, y, z);
}

void MatrixOld::makeRotation(const Point3f& axis, float degrees) {
    matrix_detail::rotationElements(axis, degrees, m);
}

void MatrixOld::multiply(const MatrixOld& other) {
    // Held apart since m is read until the last element. If other moves x by 5 and m scales by 2,
    // element 12 becomes 5 × 2 = 10.
    float result[16];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = other.m[4 * i] * m[j];
            for (int k = 1; k < 4; ++k) sum += other.m[4 * i + k] * m[4 * k + j];
            result[4 * i + j] = sum;
        }
    }
    for (int i = 0; i < 16; ++i) m[i] = result[i];
}

bool MatrixOld::invert() {
    return matrix_detail::invertByAdjugate(m);
}
