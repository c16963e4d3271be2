// Partial alpha becomes none or full at the 127 boundary; colour samples stay.
#include "core/imageeffect/imageeffectalphafullornone.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

// Feeds one row of seven pixels through the effect, with alphas at both ends of the range and on
// either side of the switch.
TEST(AlphaFullOrNone, Boundary) {
    IntImage image = testimage::pixelRow({{1, 2, 3, 0},
                                          {4, 5, 6, 1},
                                          {7, 8, 9, 126},
                                          {10, 11, 12, 127},
                                          {13, 14, 15, 128},
                                          {16, 17, 18, 254},
                                          {19, 20, 21, 255}});
    ImageEffectAlphaFullOrNone effect(true);
    effectfixture::applyEffect(effect, image);
    // 126 is the last alpha to drop to 0, 127 the first to rise to 255.
    const int alpha[] = {0, 0, 0, 255, 255, 255, 255};
    for (int x = 0; x < 7; ++x) {
        const testimage::Rgba8 p = testimage::pixel8(image, x, 0);
        EXPECT_EQ(p[3], alpha[x]) << x;
        // Red starts at 1 and grows by 3 per column, so column 3 expects 10; pixels cleared to
        // alpha 0 must keep theirs too.
        EXPECT_EQ(p[0], 1 + 3 * x) << x;
        EXPECT_EQ(p[2], 3 + 3 * x) << x;
    }
}
