// The legacy tolerance restriction: the default near-black match, mask, ties, and written
// bytes truncated from the double product.
#include "core/imageeffect/imageeffectrestrictpalettetolerancelegacy.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testimage::Rgba8;

std::vector<Rgba8> restricted(ImageEffectRestrictPaletteToleranceLegacy& effect,
                              std::initializer_list<Rgba8> in) {
    IntImage image = testimage::pixelRow(in);
    effectfixture::applyEffect(effect, image);
    std::vector<Rgba8> out;
    for (int x = 0; x < image.getWidth(); ++x) out.push_back(testimage::pixel8(image, x, 0));
    return out;
}

} // namespace

TEST(RestrictPaletteToleranceLegacy, Matches) {
    ImageEffectRestrictPaletteToleranceLegacy effect(true);
    // Black at 0.1: squared distances up to 195.075 match (8, 8, 8 is 192; 8, 8, 9 is 209).
    EXPECT_EQ(restricted(effect, {{8, 8, 8, 100}, {8, 8, 9, 255}, {0, 0, 0, 0}}),
              (std::vector<Rgba8>{{0, 0, 0, 255}, {8, 8, 9, 255}, {0, 0, 0, 0}}));
    effect.findParameter("mask", 0)->setBool(true);
    EXPECT_EQ(restricted(effect, {{8, 8, 8, 100}, {8, 8, 9, 255}, {3, 3, 3, 0}}),
              (std::vector<Rgba8>{{0, 0, 0, 255}, {8, 8, 9, 0}, {3, 3, 3, 0}}));

    // Equally near colours: the first wins.
    effect.findParameter("colors", 0)->setColorList({{0, 0, 0, 1}, {20 / 255.0, 0, 0, 1}});
    effect.findParameter("tolerance", 0)->setDouble(1.0);
    EXPECT_EQ(restricted(effect, {{10, 0, 0, 255}}), (std::vector<Rgba8>{{0, 0, 0, 255}}));

    // c × 255 is just below 94 in double and rounds to 94 in single precision: the pixel (94)
    // matches exactly, and 93 is written.
    const double c = 93.9999999 / 255.0;
    ASSERT_EQ(float(c * 255.0), 94.0f);
    effect.findParameter("colors", 0)->setColorList({{c, 0, 0, 1}});
    effect.findParameter("tolerance", 0)->setDouble(0.0);
    EXPECT_EQ(restricted(effect, {{94, 0, 0, 255}, {95, 0, 0, 255}}),
              (std::vector<Rgba8>{{93, 0, 0, 255}, {95, 0, 0, 0}}));
}
