// The legacy restrict-palette effect: its lists outside the keyframes, the remap list used only
// when it pairs up, stored colours outside 0..255, and duplicates carrying the lists.
#include "core/imageeffect/imageeffectrestrictpalettelegacy.h"

#include "core/imageeffect/effectregistry.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

using testimage::Rgba8;

// Checks an effect that maps every pixel to the nearest colour of a main list and, on request,
// swaps that colour for the one at the same index of a remap list. The lists and the switch are
// plain members, not parameters, so each test sets them directly on the effect. One helper then
// applies the effect to the same three pixels, and the tests compare the results while changing
// one setting at a time.
QMArray<QMRGBColor> listOf(std::initializer_list<QMRGBColor> colors) {
    QMArray<QMRGBColor> list;
    for (const QMRGBColor& c : colors) list.append(c);
    return list;
}

// The pixels are near black, near white and a transparent dark red, which is nearer to black than
// to white. Together they show both list entries in use and three alpha values kept.
std::vector<Rgba8> restricted(ImageEffectRestrictPaletteLegacy& effect) {
    IntImage image = testimage::pixelRow({{10, 10, 10, 255}, {240, 230, 250, 40}, {90, 9, 9, 0}});
    effectfixture::applyEffect(effect, image);
    return {testimage::pixel8(image, 0, 0), testimage::pixel8(image, 1, 0),
            testimage::pixel8(image, 2, 0)};
}

const QMArray<QMRGBColor> kBlackWhite = listOf({{0, 0, 0, 255}, {255, 255, 255, 255}});

} // namespace

TEST(RestrictPaletteLegacy, Lists) {
    ImageEffectRestrictPaletteLegacy effect(true);
    EXPECT_EQ(effect.getParameterCount(), 0);
    // The default list is white alone; alpha is kept, transparent pixels are mapped too.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{255, 255, 255, 255}, {255, 255, 255, 40}, {255, 255, 255, 0}}));

    effect.maincolors = kBlackWhite;
    effect.setRemapColors(listOf({{200, 0, 0, 255}, {0, 200, 0, 255}}));
    // The remap list is already set but the switch is still off, so the main colours come out.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{0, 0, 0, 255}, {255, 255, 255, 40}, {0, 0, 0, 0}}));
    effect.doremap = true;
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{200, 0, 0, 255}, {0, 200, 0, 40}, {200, 0, 0, 0}}));
    // A remap list of another length is not used.
    effect.setRemapColors(listOf({{200, 0, 0, 255}, {0, 200, 0, 255}, {0, 0, 200, 255}}));
    // Three remap colours cannot pair with two main ones, so the result falls back to the main
    // colours although the switch is on.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{0, 0, 0, 255}, {255, 255, 255, 40}, {0, 0, 0, 0}}));

    effect.maincolors = QMArray<QMRGBColor>();
    // With no main colour there is nothing to map to, and the pixels stay as they are.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{10, 10, 10, 255}, {240, 230, 250, 40}, {90, 9, 9, 0}}));
}

TEST(RestrictPaletteLegacy, StoredColoursAreClamped) {
    ImageEffectRestrictPaletteLegacy effect(true);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    effect.maincolors = listOf({{300, -5, nan, 255}});
    // 300 becomes 255, and −5 and NaN become 0. In C++ the conversion of an out-of-range float to
    // an 8-bit integer is undefined, so the limits have to apply first.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{255, 0, 0, 255}, {255, 0, 0, 40}, {255, 0, 0, 0}}));
    effect.maincolors = kBlackWhite;
    effect.setRemapColors(listOf({{1e30f, 0, 0, 255}, {-1e30f, 255.5f, 7.9f, 255}}));
    effect.doremap = true;
    // Remap colours follow the same limits, and fractions are cut off: 255.5 gives 255 and 7.9
    // gives 7.
    EXPECT_EQ(restricted(effect),
              (std::vector<Rgba8>{{255, 0, 0, 255}, {0, 255, 7, 40}, {255, 0, 0, 0}}));
}

TEST(RestrictPaletteLegacy, DuplicateCarriesTheLists) {
    ImageEffectRestrictPaletteLegacy effect(true);
    effect.maincolors = kBlackWhite;
    effect.setRemapColors(listOf({{1, 2, 3, 255}, {4, 5, 6, 255}}));
    effect.doremap = true;
    std::unique_ptr<ImageEffect> copy(effect.duplicate());
    // The cast relies on duplicate returning the same class; the lists are not reachable through
    // the base type's parameters, as this effect has none.
    auto& legacy = static_cast<ImageEffectRestrictPaletteLegacy&>(*copy);
    EXPECT_EQ(legacy.getType(), EFFECT_RESTRICT_PALETTE_LEGACY);
    EXPECT_EQ(legacy.maincolors.count, 2);
    EXPECT_EQ(legacy.remapcolors[1], (QMRGBColor{4, 5, 6, 255}));
    EXPECT_TRUE(legacy.doremap);
    // Changing the source after duplication shows that the copy does not share its list storage.
    effect.maincolors[0] = QMRGBColor{9, 9, 9, 255};
    EXPECT_EQ(legacy.maincolors[0], (QMRGBColor{0, 0, 0, 255}));
    EXPECT_EQ(restricted(legacy),
              (std::vector<Rgba8>{{1, 2, 3, 255}, {4, 5, 6, 40}, {1, 2, 3, 0}}));
}
