// The one-pair legacy remap: only colours 0 and 1 count, and a damaged one-colour list does
// nothing.
#include "core/imageeffect/imageeffectremapcolorsinglelegacy.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffectremapcolormulti.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testimage::Rgba8;

// Checks the one-pair remap by its effect on small images, by comparison with the pair remap and
// by its declaration. In the first test the second pair would turn green into blue, so the green
// results show that it is ignored, and alpha 60 becoming 255 shows that a match is made opaque.
// The comparison runs both effects with their default parameters on equal images.
TEST(RemapColorSingleLegacy, OnlyTheFirstPairCounts) {
    ImageEffectRemapColorSingleLegacy effect(true);
    effect.findParameter("colors", 0)
        ->setColorList({{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}});
    IntImage image = testimage::pixelRow({{255, 0, 0, 60}, {0, 255, 0, 255}, {1, 1, 1, 255}});
    effectfixture::applyEffect(effect, image);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(testimage::pixel8(image, 2, 0), (Rgba8{1, 1, 1, 255}));
}

TEST(RemapColorSingleLegacy, DefaultsMatchTheMultiRemap) {
    IntImage legacy(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(legacy, 9);
    // Noise alone may hold few colours near black, so every fifth pixel (20 bytes apart at 4 bytes
    // a pixel) gets grey 3. Its squared distance from black is 27, well inside the default
    // tolerance; its alpha stays as the noise left it.
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) legacy.getData8()[i * 20 + c] = 3;
    IntImage multi = legacy;
    ImageEffectRemapColorSingleLegacy single(true);
    ImageEffectRemapColorMulti pairs(true);
    effectfixture::applyEffect(single, legacy);
    effectfixture::applyEffect(pairs, multi);
    EXPECT_TRUE(testimage::samePixels(legacy, multi));
}

TEST(RemapColorSingleLegacy, OneColourLeavesTheImage) {
    ImageEffectRemapColorSingleLegacy effect(true);
    // Black is both the lone source colour and the pixel, so only the lack of a target keeps the
    // image as it was.
    effect.findParameter("colors", 0)->setColorList({{0, 0, 0, 1}});
    IntImage image = testimage::pixelRow({{0, 0, 0, 255}});
    const IntImage before = image;
    effectfixture::applyEffect(effect, image);
    EXPECT_TRUE(testimage::samePixels(image, before));
}

TEST(RemapColorSingleLegacy, DeclaredAndNotOffered) {
    ImageEffectRemapColorSingleLegacy effect(false);
    const QMParameter colors = effect.getParameter("colors", 0);
    EXPECT_FALSE(colors.getColorList().limitCount);
    EXPECT_EQ(colors.getColorList().minCount, 2);
    EXPECT_EQ(colors.displayHint, QMParameter::HINT_NONE);
    // Both effects carry one name, so the catalogue check below has to go by type.
    EXPECT_STREQ(effect.getName(), ImageEffectRemapColorMulti(false).getName());
    QMArray<ImageEffect*> catalogue = buildEffectCatalogue();
    for (ImageEffect* e : catalogue) {
        EXPECT_NE(e->getType(), EFFECT_REMAP_COLOR_SINGLE_LEGACY);
        // The catalogue hands over raw pointers that the test owns, so each effect is deleted once
        // its type has been checked.
        delete e;
    }
}
