// Pair remapping: the limit just below 195075, pairs applied in order on the evolving colour,
// matches made opaque.
#include "core/imageeffect/imageeffectremapcolormulti.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using testimage::Rgba8;

// Runs the pair remap on one-row images and compares whole pixels, alpha included. Each remapping
// test passes a colour list, a tolerance and pixels to one helper, which sets up a fresh effect,
// applies it and returns the image, so no state passes between tests. The list is read as source
// and target in turn, and a target written by one pair is what the next pair compares. The last
// test applies nothing and reads the declared defaults instead.
const QMDoubleColor kX{1, 0, 0, 1}; // red
const QMDoubleColor kY{0, 1, 0, 1}; // green
const QMDoubleColor kZ{0, 0, 1, 1}; // blue

// The image is built from 8-bit pixels and changed in place by the effect, so the returned row
// keeps the order of the pixels passed in.
IntImage remapped(const std::vector<QMDoubleColor>& colors, double tolerance,
                  std::initializer_list<Rgba8> pixels) {
    ImageEffectRemapColorMulti effect(true);
    effect.findParameter("colors", 0)->setColorList(colors);
    effect.findParameter("tolerance", 0)->setDouble(tolerance);
    IntImage image = testimage::pixelRow(pixels);
    effectfixture::applyEffect(effect, image);
    return image;
}

} // namespace

TEST(RemapColorMulti, DefaultsTurnNearBlackWhite) {
    // Black to white at 0.1: squared distances up to 195.075 match.
    const IntImage image =
        remapped({{0, 0, 0, 1}, {1, 1, 1, 1}}, 0.1,
                 {{0, 0, 0, 255}, {8, 8, 8, 255}, {10, 10, 10, 255}, {0, 0, 0, 128}, {0, 0, 0, 0}});
    // Grey 8 lies at 3 × 64 = 192 from black and matches; grey 10 lies at 3 × 100 = 300 and does
    // not. Half-visible black matches and turns opaque, while fully transparent black is skipped.
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(testimage::pixel8(image, 2, 0), (Rgba8{10, 10, 10, 255}));
    EXPECT_EQ(testimage::pixel8(image, 3, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(testimage::pixel8(image, 4, 0), (Rgba8{0, 0, 0, 0}));
}

TEST(RemapColorMulti, FullToleranceStopsShortOfTheOppositeCorner) {
    // White lies at exactly 195075 from black, beyond 195074.984375, so it keeps its alpha.
    const IntImage image = remapped({{0, 0, 0, 1}, {1, 1, 1, 1}}, 1.0,
                                    {{255, 255, 255, 200}, {254, 255, 255, 100}, {9, 200, 3, 1}});
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{255, 255, 255, 200}));
    // 254² + 2 × 255² = 194566 lies under the limit, so this pixel matches and its alpha rises
    // from 100 to 255.
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(testimage::pixel8(image, 2, 0), (Rgba8{255, 255, 255, 255}));
}

TEST(RemapColorMulti, PairsChainInListOrder) {
    struct Case {
        const char* what;
        std::vector<QMDoubleColor> colors;
        Rgba8 red, green, blue;
    };
    const Case cases[] = {
        {"X>Y, Y>Z", {kX, kY, kY, kZ}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {"X>Y, X>Z", {kX, kY, kX, kZ}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {"X>Y, unpaired Z", {kX, kY, kZ}, {0, 255, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
        {"unpaired only", {kX}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}},
    };
    // Tolerance 0 leaves only exact matches. Red in the first case turns green, then blue; in the
    // second it is already green when the second pair looks for red. A colour without a partner
    // has no effect.
    for (const Case& c : cases) {
        const IntImage image =
            remapped(c.colors, 0.0, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}});
        EXPECT_EQ(testimage::pixel8(image, 0, 0), c.red) << c.what;
        EXPECT_EQ(testimage::pixel8(image, 1, 0), c.green) << c.what;
        EXPECT_EQ(testimage::pixel8(image, 2, 0), c.blue) << c.what;
    }
}

TEST(RemapColorMulti, TargetComponentsFromFilesAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const IntImage image =
        remapped({{0, 0, 0, 1}, {2.0, -1.0, nan, 1}}, 0.1, {{0, 0, 0, 255}, {60, 60, 60, 255}});
    // 2.0 clamps to 255, while −1.0 and NaN both give 0. Grey 60 is too far from black to match,
    // so it shows that the odd target touches matched pixels only.
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{60, 60, 60, 255}));
}

TEST(RemapColorMulti, Declared) {
    ImageEffectRemapColorMulti effect(false);
    const QMParameter colors = effect.getParameter("colors", 0);
    EXPECT_EQ(colors.getColorList().colors,
              (std::vector<QMDoubleColor>{{0, 0, 0, 1}, {1, 1, 1, 1}}));
    EXPECT_TRUE(colors.getColorList().limitCount);
    EXPECT_EQ(colors.getColorList().minCount, 2);
    EXPECT_EQ(colors.displayHint, QMParameter::HINT_COLOR_PAIRS);
    EXPECT_EQ(effect.getParameter("tolerance", 0).getDouble(), 0.1);
}
