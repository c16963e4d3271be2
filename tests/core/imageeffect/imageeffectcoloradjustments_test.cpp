// The colour adjustments effect: the order of its four passes, the neutral 50 and amounts from
// files held to 0..100.
#include "core/imageeffect/imageeffectcoloradjustments.h"

#include "core/imageeffect/intimagemod.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using testimage::Rgba8;

struct Amounts {
    double exposure = 50, contrast = 50, saturation = 50, hueshift = 50;
};

IntImage adjusted(const Amounts& a, IntImage image) {
    ImageEffectColorAdjustments effect(true);
    effect.getParameterPointer(effect.exposureIndex, 0)->setDouble(a.exposure);
    effect.getParameterPointer(effect.contrastIndex, 0)->setDouble(a.contrast);
    effect.getParameterPointer(effect.saturationIndex, 0)->setDouble(a.saturation);
    effect.getParameterPointer(effect.hueShiftIndex, 0)->setDouble(a.hueshift);
    effectfixture::applyEffect(effect, image);
    return image;
}

} // namespace

TEST(ColorAdjustments, DeclaredOrderAndIndices) {
    ImageEffectColorAdjustments effect(false);
    EXPECT_EQ(effect.exposureIndex, 0);
    EXPECT_EQ(effect.contrastIndex, 1);
    EXPECT_EQ(effect.saturationIndex, 2);
    EXPECT_EQ(effect.hueShiftIndex, 3);
    const char* keys[] = {"exposure", "contrast", "saturation", "hueshift"};
    for (int i = 0; i < 4; ++i) {
        const QMParameter p = effect.getInterpolatedParameter(i, 0);
        EXPECT_EQ(p.key, keys[i]);
        EXPECT_EQ(p.getDouble(), 50.0);
        EXPECT_EQ(p.getDoubleRange().max, 100.0);
    }
}

TEST(ColorAdjustments, HueShiftsBeforeSaturation) {
    // Red turns to the cyan hue first, (0, 254, 255) after the HSV round trip (see the hue
    // table of the adjustments), whose grey is sqrt(0.587 × 254² + 0.114 × 255²) = 212.8;
    // desaturating red first would give sqrt(0.299) × 255 = 139.
    Amounts a;
    a.hueshift = 100;
    a.saturation = 0;
    const IntImage image = adjusted(a, testimage::pixelRow({{255, 0, 0, 90}}));
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{212, 212, 212, 90}));
}

TEST(ColorAdjustments, ContrastComesAfterExposure) {
    // Exposure 0 makes everything black, then contrast 0 puts every channel at the pivot 89.
    Amounts a;
    a.exposure = 0;
    a.contrast = 0;
    const IntImage image = adjusted(a, testimage::pixelRow({{200, 30, 70, 255}}));
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{89, 89, 89, 255}));
}

TEST(ColorAdjustments, SingleAdjustments) {
    IntImage noise(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 21);
    EXPECT_TRUE(testimage::samePixels(adjusted(Amounts{}, noise), noise));

    Amounts dark;
    dark.exposure = 0;
    const IntImage black = adjusted(dark, noise);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            Rgba8 expected = testimage::pixel8(noise, x, y);
            expected[0] = expected[1] = expected[2] = 0;
            ASSERT_EQ(testimage::pixel8(black, x, y), expected) << x << "," << y;
        }

    Amounts hue;
    hue.hueshift = 100;
    EXPECT_EQ(testimage::pixel8(adjusted(hue, testimage::pixelRow({{255, 0, 0, 255}})), 0, 0),
              (Rgba8{0, 254, 255, 255}));
}

TEST(ColorAdjustments, EqualsTheFourAdjustmentsAppliedInTurn) {
    // The effect runs its passes band by band; whole-image passes in the same order must agree.
    IntImage source(37, 53, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(source, 8);
    for (const Amounts& a :
         {Amounts{40, 60, 70, 30}, Amounts{10, 90, 20, 85}, Amounts{80, 20, 0, 0}}) {
        IntImage expected = source;
        IntImageModHueShift(a.hueshift).apply(expected);
        IntImageModSaturation(a.saturation).apply(expected);
        IntImageModExposure(a.exposure).apply(expected);
        IntImageModContrast(a.contrast).apply(expected);
        EXPECT_TRUE(testimage::samePixels(adjusted(a, source), expected)) << a.exposure;
    }
}

TEST(ColorAdjustments, AmountsFromFilesAreHeldToTheirRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    IntImage noise(8, 8, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 4);
    // Non-finite amounts are the neutral 50.
    EXPECT_TRUE(testimage::samePixels(adjusted({nan, inf, -inf, nan}, noise), noise));
    // Below 0 acts as 0 and above 100 as 100.
    EXPECT_TRUE(
        testimage::samePixels(adjusted({-7, 50, 50, 50}, noise), adjusted({0, 50, 50, 50}, noise)));
    EXPECT_TRUE(testimage::samePixels(adjusted({50, 1e300, 50, 50}, noise),
                                      adjusted({50, 100, 50, 50}, noise)));
    EXPECT_TRUE(testimage::samePixels(adjusted({50, 50, -1, 2e9}, noise),
                                      adjusted({50, 50, 0, 100}, noise)));
}

TEST(ColorAdjustments, ReadsTheValuesAtTheFrame) {
    // Exposure 50 at frame 0 and 0 at frame 10: frame 5 interpolates to 25, which takes white
    // to 253 (see the exposure table of the adjustments).
    ImageEffectColorAdjustments effect(true);
    std::vector<QMParameter> values = effect.getParametersAtFrame(0);
    values[effect.exposureIndex].setDouble(0.0);
    effect.setKeyframe(10, true, values);
    IntImage image = testimage::pixelRow({{255, 255, 255, 255}});
    effectfixture::applyEffect(effect, image, 5);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{253, 253, 253, 255}));
}
