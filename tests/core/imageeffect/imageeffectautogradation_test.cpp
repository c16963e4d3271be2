// The automatic gradient on tiny images: band thresholds from the float shares, a first band
// that can start at 0, pure white and transparent pixels, and short colour lists from files.
#include "core/imageeffect/imageeffectautogradation.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testimage::Rgba8;

const std::vector<QMDoubleColor> kDefaultColors = {{0.3, 0.3, 0.3, 1.0}, {0.7, 0.7, 0.7, 1.0}};

std::vector<Rgba8> graded(int levels, const std::vector<QMDoubleColor>& colors,
                          std::vector<Rgba8> in) {
    ImageEffectAutoGradation effect(true);
    effect.findParameter("levels", 0)->setInt(levels);
    effect.findParameter("colors", 0)->setColorList(colors);
    IntImage image(int(in.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int x = 0; x < int(in.size()); ++x) image.setPixel(x, 0, in[x].data());
    effectfixture::applyEffect(effect, image);
    std::vector<Rgba8> out;
    for (int x = 0; x < int(in.size()); ++x) out.push_back(testimage::pixel8(image, x, 0));
    return out;
}

} // namespace

TEST(AutoGradation, Bands) {
    // Default colours on the byte scale: 76.5 and 178.5; with three entries the middle one is
    // 76.5 + 102 × 0.5 = 127.5.
    struct Case {
        const char* what;
        int levels;
        std::vector<Rgba8> in;
        std::vector<Rgba8> out;
    };
    const Case cases[] = {
        // The share reaches exactly 0.5 at the dark pixels, which is not above 1/2, so the
        // second threshold is the light pixels' luminance.
        {"two levels",
         2,
         {{10, 10, 10, 255}, {10, 10, 10, 255}, {200, 200, 200, 255}, {200, 200, 200, 90}},
         {{76, 76, 76, 255}, {76, 76, 76, 255}, {178, 178, 178, 255}, {178, 178, 178, 90}}},
        // Two black pixels of four: 0.5 > 1/3 at luminance 0 already, so T = (0, 0, ~100) and
        // black falls in band 1; three of four (0.75) pass 2/3 at the 100 greys.
        {"a band starting at 0",
         3,
         {{0, 0, 0, 255}, {0, 0, 0, 255}, {100, 100, 100, 255}, {200, 200, 200, 255}},
         {{127, 127, 127, 255}, {127, 127, 127, 255}, {178, 178, 178, 255}, {178, 178, 178, 255}}},
        // Pure white is never counted, so nothing is and every pixel takes c0.
        {"all white",
         4,
         {{255, 255, 255, 255}, {255, 255, 255, 9}},
         {{76, 76, 76, 255}, {76, 76, 76, 9}}},
        {"all transparent",
         4,
         {{10, 200, 30, 0}, {255, 0, 0, 0}},
         {{76, 76, 76, 0}, {76, 76, 76, 0}}},
        // Transparent pixels are recoloured by their luminance but not counted.
        {"transparent pixels are recoloured",
         2,
         {{10, 10, 10, 255}, {200, 200, 200, 255}, {250, 250, 250, 0}, {0, 0, 0, 0}},
         {{76, 76, 76, 255}, {178, 178, 178, 255}, {178, 178, 178, 0}, {76, 76, 76, 0}}},
    };
    for (const Case& c : cases) EXPECT_EQ(graded(c.levels, kDefaultColors, c.in), c.out) << c.what;
}

TEST(AutoGradation, ShortColourListsFromFiles) {
    const std::vector<Rgba8> in = {{10, 10, 10, 255}, {200, 200, 200, 255}};
    // One colour: the ramp runs from it to itself.
    EXPECT_EQ(graded(2, {{0.2, 0.4, 1.0, 1.0}}, in),
              (std::vector<Rgba8>{{51, 102, 255, 255}, {51, 102, 255, 255}}));
    // No colour: nothing to paint with.
    EXPECT_EQ(graded(2, {}, in), in);
}

TEST(AutoGradation, Declared) {
    ImageEffectAutoGradation effect(false);
    EXPECT_EQ(effect.getVersion(), 2);
    EXPECT_EQ(effect.keyframes[0].params[0].key, "colors");
    EXPECT_EQ(effect.getParameter("colors", 0).getColorList().colors, kDefaultColors);
    EXPECT_EQ(effect.getParameter("colors", 0).getColorList().minCount, 2);
    EXPECT_FALSE(effect.getParameter("colors", 0).getColorList().limitCount);
    EXPECT_EQ(effect.getParameter("levels", 0).getIntRange().min, 2);
    EXPECT_EQ(effect.getParameter("levels", 0).getIntRange().max, 64);
    // A stored version only sets the number.
    effect.setVersion(1);
    EXPECT_EQ(effect.getParameterCount(), 3);
}
