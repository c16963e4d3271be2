// The shared position hash against values worked out by hand from its integer recipe.
#include "core/imageeffect/positionhash.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(PositionHash, MatchesTheIntegerRecipe) {
    struct Case {
        std::int32_t i;
        std::uint32_t bits;
    };
    const Case cases[] = {{0, 1376312589u}, {1, 1757122681u}, {2, 992021939u}, {2939, 1568286937u}};
    for (const Case& c : cases) {
        EXPECT_EQ(effecthash::positionHashBits(c.i), c.bits) << c.i;
        EXPECT_EQ(positionHash(c.i), float(c.bits) * (1.0f / 2147483648.0f)) << c.i;
    }
    EXPECT_NEAR(positionHash(0), 0.6408955f, 1e-7f);
}

TEST(PositionHash, WrapsInsteadOfOverflowing) {
    // Extreme inputs wrap in 32 bits (checked under UBSan) and stay in [0, 1].
    for (std::int32_t i : {INT32_MIN, INT32_MIN + 1, -1, INT32_MAX}) {
        const float v = positionHash(i);
        EXPECT_GE(v, 0.0f) << i;
        EXPECT_LE(v, 1.0f) << i;
    }
    EXPECT_EQ(positionHashIndex(3, 2), 2 * 2939 + 3);
    EXPECT_EQ(positionHashIndex(0, INT32_MAX), std::int32_t(std::uint32_t(INT32_MAX) * 2939u));
}
