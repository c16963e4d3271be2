// Noise speckles at the density boundary (hash values of the first pixels), the colour choice,
// holes with an empty list, and a pattern fixed by position and list place, never by frame.
#include "core/imageeffect/imageeffectnoise.h"
#include "core/imageeffect/positionhash.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using testimage::Rgba8;

IntImage noised(IntImage image, ImageEffectNoise& effect, int effectIndex = 0, int frame = 0) {
    effectfixture::FixtureLayer layer(image.getWidth());
    EffectRenderContext ctx = effectfixture::context(image.getWidth(), &layer, frame);
    ctx.effectIndex = effectIndex;
    effect.apply(image, ctx);
    return image;
}

void setColors(ImageEffectNoise& effect, const std::vector<QMDoubleColor>& colors) {
    effect.getParameterPointer(effect.colorsIndex, 0)->setColorList(colors);
}

void setDouble(ImageEffectNoise& effect, int index, double v) {
    effect.getParameterPointer(index, 0)->setDouble(v);
}

// An effect that punches holes (empty list, mix 1) at the given density.
ImageEffectNoise holes(double density) {
    ImageEffectNoise effect(true);
    setColors(effect, {});
    setDouble(effect, effect.densityIndex, density);
    return effect;
}

} // namespace

TEST(Noise, DensityBoundaryOnTheFirstPixels) {
    // Hashes of 0, 1, 2 and 2939 (pixels (0,0), (1,0), (2,0), (0,1)): 0.641, 0.818, 0.462, 0.730.
    struct Case {
        double density;
        const char* speckled; // (0,0) (1,0) (2,0) (0,1)
    };
    const Case cases[] = {
        {0.7, "0010"},  // d² = 0.49
        {0.8, "0010"},  // d² = 0.64000005 in single precision, just below 0.6408955
        {0.81, "1010"}, // d² = 0.6561
        {1.0, "1111"},  {0.0, "0000"},
    };
    const IntImage white = testimage::solid(3, 2, {255, 255, 255, 255});
    const int xs[4] = {0, 1, 2, 0}, ys[4] = {0, 0, 0, 1};
    for (const Case& c : cases) {
        ImageEffectNoise effect = holes(c.density);
        const IntImage result = noised(white, effect);
        for (int i = 0; i < 4; ++i) {
            const bool hole = testimage::pixel8(result, xs[i], ys[i])[3] == 0;
            EXPECT_EQ(hole, c.speckled[i] == '1') << c.density << " pixel " << i;
        }
    }
}

TEST(Noise, SpeckledPixelsFollowTheSeededHash) {
    // The seed is effectIndex × width × height; pixel (x, y) is speckled when d² reaches the hash
    // of seed + 2939y + x. A non-square image and index 3 catch a seed built from other sizes.
    const int w = 23, h = 9, index = 3;
    ImageEffectNoise effect = holes(0.5);
    const IntImage result = noised(testimage::solid(w, h, {255, 255, 255, 255}), effect, index);
    int speckled = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::int32_t i = std::int32_t(index * w * h + 2939 * y + x);
            const bool expected = 0.25f >= positionHash(i);
            speckled += expected;
            EXPECT_EQ(testimage::pixel8(result, x, y)[3] == 0, expected) << x << "," << y;
        }
    EXPECT_GT(speckled, 0);
}

TEST(Noise, ModesOfTheSpeckle) {
    // Density 1 speckles every pixel with any alpha.
    struct Case {
        const char* name;
        std::vector<QMDoubleColor> colors;
        double mix;
        Rgba8 before, after;
    };
    const Case cases[] = {
        {"hole", {}, 1.0, {10, 20, 30, 255}, {10, 20, 30, 0}},
        // alpha trunc(0.5 × 255)
        {"half hole", {}, 0.5, {10, 20, 30, 255}, {10, 20, 30, 127}},
        // mix 0 rewrites trunc(s × 1 + 0) = s
        {"mix 0", {{1.0, 1.0, 1.0, 1.0}}, 0.0, {10, 20, 30, 200}, {10, 20, 30, 200}},
        // trunc(200 × 0.5 + 127.5), trunc(100 × 0.5 + 127.5), trunc(50 × 0.5 + 127.5); alpha kept
        {"half white", {{1.0, 1.0, 1.0, 0.0}}, 0.5, {200, 100, 50, 128}, {227, 177, 152, 128}},
        {"transparent", {{1.0, 1.0, 1.0, 1.0}}, 1.0, {10, 20, 30, 0}, {10, 20, 30, 0}},
        {"transparent hole", {}, 0.5, {10, 20, 30, 0}, {10, 20, 30, 0}},
    };
    for (const Case& c : cases) {
        ImageEffectNoise effect(true);
        setColors(effect, c.colors);
        setDouble(effect, effect.densityIndex, 1.0);
        setDouble(effect, effect.mixIndex, c.mix);
        const IntImage result = noised(testimage::solid(2, 2, c.before), effect);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(testimage::pixel8(result, x, y), c.after) << c.name << " " << x << y;
    }
}

TEST(Noise, ColourNumberFromTheSecondHash) {
    // Number trunc(hash(2939(S + y) + 2x) × 3) rem 2: (0,0) hash(0) 0.641 gives 1, (1,0) hash(2)
    // 0.462 gives 1, (0,1) hash(2939) 0.730 gives 2, which wraps to 0.
    ImageEffectNoise effect(true);
    setColors(effect, {{1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 1.0, 1.0}});
    setDouble(effect, effect.densityIndex, 1.0);
    const IntImage result = noised(testimage::solid(2, 2, {90, 90, 90, 255}), effect);
    EXPECT_EQ(testimage::pixel8(result, 0, 0), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(testimage::pixel8(result, 1, 0), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(testimage::pixel8(result, 0, 1), (Rgba8{255, 0, 0, 255}));
}

TEST(Noise, PatternDependsOnListPlaceNotOnFrame) {
    ImageEffectNoise effect(true);
    const IntImage photo = effectfixture::photo(64);
    const IntImage first = noised(photo, effect, 0, 0);
    EXPECT_FALSE(testimage::samePixels(first, photo));
    EXPECT_TRUE(testimage::samePixels(noised(photo, effect, 0, 9), first));
    EXPECT_FALSE(testimage::samePixels(noised(photo, effect, 1, 0), first));
}

TEST(Noise, LargeSeedsWrap) {
    // effectIndex × width × height far beyond 32 bits must wrap, not overflow (UBSan).
    ImageEffectNoise effect = holes(0.5);
    const IntImage result = noised(testimage::solid(300, 4, {1, 2, 3, 255}), effect, 2147483647);
    const std::uint32_t seed = 2147483647u * 300u * 4u;
    for (int x = 0; x < 300; ++x) {
        const bool expected = 0.25f >= positionHash(std::int32_t(seed + std::uint32_t(x)));
        EXPECT_EQ(testimage::pixel8(result, x, 0)[3] == 0, expected) << x;
    }
}
