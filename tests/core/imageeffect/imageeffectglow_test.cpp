// Glow rings around a single pixel (quantised strengths from the ramp's single-precision
// arithmetic), falloff, the inward rim, and the glow around nothing that must not happen.
#include "core/imageeffect/imageeffectglow.h"
#include "std_core/graphics/blendmode.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

namespace {

IntImage glowed(IntImage image, ImageEffectGlow& effect) {
    effectfixture::FixtureLayer layer(image.getWidth());
    effect.apply(image, effectfixture::context(image.getWidth(), &layer));
    return image;
}

// A 13 × 13 transparent image with one opaque white pixel at (6, 6).
IntImage dot() {
    IntImage image = testimage::solid(13, 13, {0, 0, 0, 0});
    const std::uint8_t white[4] = {255, 255, 255, 255};
    image.setPixel(6, 6, white);
    return image;
}

} // namespace

TEST(Glow, DefaultRingsAroundOnePixel) {
    ImageEffectGlow effect(true);
    const IntImage result = glowed(dot(), effect);
    struct Case {
        int x, y, alpha;
    };
    // N = ceil(5 × 0.5) = 3; ring s has y = (6 - s) / 5 and strength ceil(3y) / 3 × 0.5:
    // rings 1 to 5 give 0.5, 0.5, 1/3, 1/3, 1/6 of 255.
    const Case cases[] = {
        {7, 6, 127}, {8, 6, 127}, {9, 6, 85}, {10, 6, 85}, {11, 6, 42},
        {12, 6, 0},  {6, 1, 42},  {6, 0, 0},  {7, 7, 127}, // √2 rounds up to ring 2
        {9, 10, 42}, // 3² + 4² = 25, the last ring inside r²
        {10, 10, 0}, // 32 > 25
    };
    for (const Case& c : cases) {
        const testimage::Rgba8 p = testimage::pixel8(result, c.x, c.y);
        EXPECT_EQ(int(p[3]), c.alpha) << c.x << "," << c.y;
        if (c.alpha) {
            EXPECT_EQ(p, (testimage::Rgba8{255, 127, 0, std::uint8_t(c.alpha)}));
        }
    }
    EXPECT_EQ(testimage::pixel8(result, 6, 6), (testimage::Rgba8{255, 255, 255, 255}));
}

TEST(Glow, FalloffTwoGivesOneFlatStep) {
    ImageEffectGlow effect(true);
    effect.getParameterPointer(ImageEffectGlow::GLOW_FALLOFF, 0)->setDouble(2.0);
    const IntImage result = glowed(dot(), effect);
    // y = 1 - (1 - x)^0 = 0 everywhere, so q falls back to 1/N: 1/3 × 0.5 of 255.
    for (int x = 7; x <= 11; ++x) EXPECT_EQ(int(testimage::pixel8(result, x, 6)[3]), 42) << x;
    EXPECT_EQ(int(testimage::pixel8(result, 12, 6)[3]), 0);
}

TEST(Glow, FalloffBelowOneKeepsTheGlowStrongFurtherOut) {
    ImageEffectGlow effect(true);
    effect.getParameterPointer(ImageEffectGlow::GLOW_FALLOFF, 0)->setDouble(0.5);
    const IntImage result = glowed(dot(), effect);
    // y = sqrt(x): rings 3, 4, 5 have y 0.775, 0.632, 0.447, so q = 1, 2/3, 2/3.
    const int expected[5] = {127, 127, 127, 85, 85};
    for (int s = 1; s <= 5; ++s)
        EXPECT_EQ(int(testimage::pixel8(result, 6 + s, 6)[3]), expected[s - 1]) << s;
}

TEST(Glow, InwardRimOnTheContentsEdge) {
    IntImage image = testimage::solid(9, 9, {0, 0, 0, 0});
    for (int y = 1; y <= 7; ++y)
        for (int x = 1; x <= 7; ++x) {
            const std::uint8_t black[4] = {0, 0, 0, 255};
            image.setPixel(x, y, black);
        }
    ImageEffectGlow effect(true);
    effect.getParameterPointer(ImageEffectGlow::GLOW_STYLE, 0)->setChoiceIndex(1);
    const IntImage result = glowed(image, effect);
    // Depths 1 to 4 from the edge to the centre (4, 4); their strengths as for the outward rings.
    for (int depth = 1; depth <= 4; ++depth) {
        std::uint8_t expected[4] = {0, 0, 0, 255};
        // q = 2/3 in single precision for depths 3 and 4, times the opacity in double.
        const double alpha = depth <= 2 ? 0.5 : double(2.0f / 3.0f) * double(0.5f);
        blendNormal8(expected, QMDoubleColor{1.0, 0.5, 0.0, alpha});
        EXPECT_EQ(testimage::pixel8(result, depth, 4),
                  (testimage::Rgba8{expected[0], expected[1], expected[2], expected[3]}))
            << depth;
    }
    EXPECT_EQ(testimage::pixel8(result, 0, 0), (testimage::Rgba8{0, 0, 0, 0}));
}

TEST(Glow, NothingToGlowAroundLeavesTheImageUnchanged) {
    struct Case {
        const char* name;
        IntImage image;
        int style;
    };
    const Case cases[] = {
        {"outward around a transparent image", testimage::solid(6, 4, {10, 20, 30, 0}), 0},
        {"inward in a fully opaque image", testimage::solid(6, 4, {10, 20, 30, 255}), 1},
    };
    for (const Case& c : cases)
        for (int radius : {1, 5, 1000000}) {
            ImageEffectGlow effect(true);
            effect.getParameterPointer(ImageEffectGlow::GLOW_RADIUS, 0)->setInt(radius);
            effect.getParameterPointer(ImageEffectGlow::GLOW_STYLE, 0)->setChoiceIndex(c.style);
            EXPECT_TRUE(testimage::samePixels(glowed(c.image, effect), c.image))
                << c.name << " " << radius;
        }
}

TEST(Glow, ParameterIndicesStayWhereTheGroundShadowSetsThem) {
    ImageEffectGlow effect(false);
    const char* keys[] = {"color", "radius", "divisions", "opacity", "falloff", "style"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(effect.getParameterPointer(i, 0)->key, keys[i]);
    EXPECT_EQ(effect.getType(), 19);
    EXPECT_STREQ(effect.getName(), "Glow");
}
