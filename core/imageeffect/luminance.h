// The luminance forms the effects use. They differ in summation order, precision and shape, and
// each changes results by a level on some colours, so they stay three named functions and are
// never merged into one.
#pragma once

#include <cmath>

namespace luminance {

inline constexpr double kRedWeight = 0.299;
inline constexpr double kGreenWeight = 0.587;
inline constexpr double kBlueWeight = 0.114;

// 0.299 R + 0.587 G + 0.114 B in double, red first: the palette effects' luminance of byte
// samples. Greys do not map to themselves: 127 gives a value just below 127.
inline double lumaY(double r, double g, double b) {
    return kRedWeight * r + kGreenWeight * g + kBlueWeight * b;
}

// 0.587 G + 0.299 R + 0.114 B in double, green first, stored in single precision: the order the
// luminance-sorted colour lists use (the opacity-mask blend sums in the same order).
inline float lumaGreenFirstF(double r, double g, double b) {
    return float(kGreenWeight * g + kRedWeight * r + kBlueWeight * b);
}

// sqrt(wr R² + wg G² + wb B²) in double: the grey the saturation adjustment pivots on. The
// weights apply to the squared samples, so a grey sample v gives about v.
inline double lumaSqrtWeighted(const double weights[3], double r, double g, double b) {
    return std::sqrt(weights[0] * (r * r) + weights[1] * (g * g) + weights[2] * (b * b));
}

} // namespace luminance
