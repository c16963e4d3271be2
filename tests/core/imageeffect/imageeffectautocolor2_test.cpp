// The automatic palette on tiny images: the histogram seeds, truncation of the means, forced
// colours kept exactly, empty-cell seeds and their tie, smoothing, and forced colours from files.
#include "core/imageeffect/imageeffectautocolor2.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <vector>

namespace {

using testimage::Rgba8;

IntImage reduced(int levels, const std::vector<QMDoubleColor>& forced, double smoothing,
                 IntImage image) {
    ImageEffectAutoColor2 effect(true);
    effect.findParameter("levels", 0)->setInt(levels);
    effect.findParameter("colors", 0)->setColorList(forced);
    effect.findParameter("smoothing", 0)->setDouble(smoothing);
    effectfixture::applyEffect(effect, image);
    return image;
}

std::vector<Rgba8> pixels(const IntImage& image) {
    std::vector<Rgba8> out;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) out.push_back(testimage::pixel8(image, x, y));
    return out;
}

} // namespace

TEST(AutoColor2, SmallImages) {
    struct Case {
        const char* what;
        int levels;
        std::vector<Rgba8> in;
        std::vector<Rgba8> out;
    };
    const Case cases[] = {
        // One colour, the mean of the visible pixels; the transparent pixel is mapped too.
        {"levels 0 gives the mean",
         0,
         {{10, 20, 30, 255}, {30, 40, 50, 255}, {250, 250, 250, 0}},
         {{20, 30, 40, 255}, {20, 30, 40, 255}, {20, 30, 40, 0}}},
        {"the mean is truncated",
         0,
         {{10, 20, 30, 255}, {11, 21, 31, 255}},
         {{10, 20, 30, 255}, {10, 20, 30, 255}}},
        // Seeds at the centres of cells 73 and 438 end on the two colours; the empty cells 0
        // and 1 seed the other two entries, which attract nothing.
        {"two colours at cell centres",
         4,
         {{48, 48, 48, 255}, {208, 208, 208, 255}, {48, 48, 48, 255}},
         {{48, 48, 48, 255}, {208, 208, 208, 255}, {48, 48, 48, 255}}},
        // Both pixels lie in cell 73 (seed 48); the second seed is the lowest empty cell, 0
        // (centre 16). 32 is 768 from either seed and joins the later one, so both colours
        // survive; a strict tie or another empty cell would merge them into 47.
        {"empty-cell seed takes a tie",
         2,
         {{32, 32, 32, 255}, {63, 63, 63, 255}},
         {{32, 32, 32, 255}, {63, 63, 63, 255}}},
        // Cells 0 (once) and 73, 438 (twice each) with two levels: the two fullest cells seed,
        // and 16 joins the 48s: 16 × (1/3) + 48 × (1/3) + 48 × (1/3) = 37.33.
        {"fullest cells seed",
         2,
         {{16, 16, 16, 255},
          {48, 48, 48, 255},
          {48, 48, 48, 255},
          {208, 208, 208, 255},
          {208, 208, 208, 255}},
         {{37, 37, 37, 255},
          {37, 37, 37, 255},
          {37, 37, 37, 255},
          {208, 208, 208, 255},
          {208, 208, 208, 255}}},
    };
    for (const Case& c : cases) {
        IntImage image(int(c.in.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        for (int x = 0; x < int(c.in.size()); ++x) image.setPixel(x, 0, c.in[x].data());
        EXPECT_EQ(pixels(reduced(c.levels, {}, 0.0, image)), c.out) << c.what;
    }
}

TEST(AutoColor2, ForcedColoursOnly) {
    // The "Blue-Orange Palette" colours as a preset stores them (0..255, read as c / 255).
    const double stored[8][3] = {{15.852162, 41.602791, 63.920002},
                                 {36.556801, 57.091789, 76.159996},
                                 {84, 78, 104},
                                 {140.080002, 109.822716, 124.110870},
                                 {212.160004, 132.159637, 91.653122},
                                 {255, 168.903732, 93.999992},
                                 {255, 212, 163},
                                 {255, 238.928772, 220.319992}};
    std::vector<QMDoubleColor> forced;
    for (const auto& c : stored) forced.push_back({c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, 1.0});
    // The truncated colours; 93.999992 stays below 94.
    const std::set<Rgba8> expected = {
        {15, 41, 63, 255},   {36, 57, 76, 255},   {84, 78, 104, 255},   {140, 109, 124, 255},
        {212, 132, 91, 255}, {255, 168, 93, 255}, {255, 212, 163, 255}, {255, 238, 220, 255}};
    const IntImage source = effectfixture::photo(32);
    const IntImage image = reduced(0, forced, 0.0, source);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const Rgba8 in = testimage::pixel8(source, x, y);
            // The first forced colour with the smallest single-precision squared distance.
            int best = 0;
            float bestDistance = 0.0f;
            for (int j = 0; j < 8; ++j) {
                float d = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    const float diff = float(in[k]) - float(stored[j][k] / 255.0 * 255.0);
                    d = d + diff * diff;
                }
                if (j == 0 || d < bestDistance) {
                    best = j;
                    bestDistance = d;
                }
            }
            const Rgba8 out = testimage::pixel8(image, x, y);
            ASSERT_EQ(expected.count(out), 1u) << x << "," << y;
            EXPECT_EQ(out, (Rgba8{std::uint8_t(float(stored[best][0] / 255.0 * 255.0)),
                                  std::uint8_t(float(stored[best][1] / 255.0 * 255.0)),
                                  std::uint8_t(float(stored[best][2] / 255.0 * 255.0)), 255}))
                << x << "," << y;
        }
    }
}

TEST(AutoColor2, SmoothingRunsAfterTheMapping) {
    const IntImage source = testimage::fromAscii({"ggg", "grg", "ggg"});
    EXPECT_EQ(testimage::toAscii(reduced(2, {}, 0.0, source)),
              (std::vector<std::string>{"ggg", "grg", "ggg"}));
    EXPECT_EQ(testimage::toAscii(reduced(2, {}, 1.0, source)),
              (std::vector<std::string>{"ggg", "ggg", "ggg"}));
}

TEST(AutoColor2, ForcedColoursFromFilesAreClamped) {
    // (2, −1, NaN) is (1, 0, 0): without the clamp its cell would lie outside the histogram.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const IntImage image = reduced(0, {{2.0, -1.0, nan, 1.0}}, 0.0,
                                   testimage::pixelRow({{10, 10, 10, 255}, {250, 0, 0, 3}}));
    EXPECT_EQ(pixels(image), (std::vector<Rgba8>{{255, 0, 0, 255}, {255, 0, 0, 3}}));
}

TEST(AutoColor2, Declared) {
    ImageEffectAutoColor2 effect(false);
    EXPECT_EQ(effect.getParameterCount(), 3);
    EXPECT_EQ(effect.keyframes[0].params[0].key, "levels");
    EXPECT_EQ(effect.getParameter("levels", 0).getInt(), 4);
    EXPECT_EQ(effect.getParameter("levels", 0).getIntRange().max, 64);
    EXPECT_TRUE(effect.getParameter("colors", 0).hasTag("TagShowColorListLabel"));
    EXPECT_TRUE(effect.getParameter("colors", 0).getColorList().colors.empty());
    EXPECT_EQ(effect.getParameter("smoothing", 0).getDoubleRange().max, 2.0);
    EXPECT_EQ(effect.getVersion(), 1);
}
