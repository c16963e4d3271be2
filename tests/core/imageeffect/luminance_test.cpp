// The three luminance forms keep their own summation orders and precisions.
#include "core/imageeffect/luminance.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Luminance, RedFirstDoubleOfGreys) {
    // The weights sum to just below 1 in double, so truncation takes many greys a level down.
    EXPECT_EQ(int(luminance::lumaY(127, 127, 127)), 126);
    EXPECT_EQ(int(luminance::lumaY(128, 128, 128)), 127);
    EXPECT_EQ(int(luminance::lumaY(255, 255, 255)), 255);
    int lowered = 0;
    for (int v = 0; v < 256; ++v) lowered += int(luminance::lumaY(v, v, v)) == v - 1;
    EXPECT_EQ(lowered, 65);
}

TEST(Luminance, GreenFirstSingle) {
    // 0.587 × 31 and 0.299 + 0.114 × 157 both give 18.197 in single precision.
    EXPECT_EQ(luminance::lumaGreenFirstF(0, 31, 0), luminance::lumaGreenFirstF(1, 0, 157));
    EXPECT_EQ(luminance::lumaGreenFirstF(10, 20, 30),
              float(0.587 * 20.0 + 0.299 * 10.0 + 0.114 * 30.0));
}

TEST(Luminance, SqrtWeighted) {
    const double weights[3] = {0.299, 0.587, 0.114};
    EXPECT_EQ(luminance::lumaSqrtWeighted(weights, 200, 100, 0), std::sqrt(17830.0));
    EXPECT_EQ(int(luminance::lumaSqrtWeighted(weights, 0, 255, 255)), 213);
}
