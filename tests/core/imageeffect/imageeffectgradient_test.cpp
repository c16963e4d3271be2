// Gradient ramps on one-row bars along (1, 0), where level v is the column + 1 and the ramp entry
// of each pixel follows from the single- and double-precision steps by hand; the flat cases; and
// the conversion of version-1 step counts.
#include "core/imageeffect/imageeffectgradient.h"
#include "std_core/graphics/blendmode.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <math.h>
#include <vector>

namespace {

ImageEffectGradient along(Point2f angle) {
    ImageEffectGradient effect(true);
    effect.findParameter("angle", 0)->setPoint2D(angle);
    return effect;
}

IntImage graded(IntImage image, ImageEffectGradient& effect) {
    effectfixture::applyEffect(effect, image);
    return image;
}

// Red of ramp entry i (0 .. count + 1) between red and black: (0 − 255) × t + 255 in single
// precision with t = i × (1 / (count + 1)); the normal blend at alpha 1 stores trunc(r / 255 ×
// 255).
int redOfEntry(int i, int count) {
    float r = 0.0f;
    if (i == 0)
        r = 255.0f;
    else if (i <= count)
        r = (0.0f - 255.0f) * (float(i) * (1.0f / float(count + 1))) + 255.0f;
    return int(double(r) / 255.0 * 255.0);
}

std::vector<int> reds(const IntImage& image) {
    std::vector<int> out;
    for (int x = 0; x < image.getWidth(); ++x) out.push_back(testimage::pixel8(image, x, 0)[0]);
    return out;
}

} // namespace

TEST(Gradient, DefaultRampAlongABar) {
    // count = trunc(0.26591479^4 × 1000) = 5, so g = 7. Along (1, 0) the levels are 1..7 and
    // t = (v − 1) / 6 gives G = trunc(7t + 1) = 1, 2, 3, 4, 5, 6, 8: entries 6, 5, 4, 3, 2, 1, 0.
    ImageEffectGradient effect = along({1.0f, 0.0f});
    const IntImage result = graded(testimage::fromAscii({"wwwwwww"}), effect);
    std::vector<int> expected;
    for (int entry = 6; entry >= 0; --entry) expected.push_back(redOfEntry(entry, 5));
    EXPECT_EQ(reds(result), expected);
    EXPECT_EQ(testimage::pixel8(result, 0, 0), (testimage::Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(result, 6, 0), (testimage::Rgba8{255, 0, 0, 255}));
    for (int x = 0; x < 7; ++x) {
        EXPECT_EQ(testimage::pixel8(result, x, 0)[1], 0);
        EXPECT_EQ(testimage::pixel8(result, x, 0)[3], 255);
    }
}

TEST(Gradient, StepsBiasAndColours) {
    struct Case {
        const char* name;
        double steps, bias;
        std::vector<QMDoubleColor> colors;
        std::vector<int> expectedRed;
    };
    const QMDoubleColor red{1, 0, 0, 1}, black{0, 0, 0, 1}, grey{0.5, 0.5, 0.5, 1};
    const Case cases[] = {
        // count 0: ramp red, black; t = 0, 1/3, 2/3, 1 gives G = 1, 1, 2, 3: entries 1, 1, 0, 0.
        {"flat bands", 0.0, 1.0, {red, black}, {0, 0, 255, 255}},
        // Bias 2: t = 1 − (1 − t)^0 = 0 everywhere, G = 1: the last entry.
        {"bias 2", 0.0, 2.0, {red, black}, {0, 0, 0, 0}},
        // Bias 0: t^0 = 1 everywhere (also 0^0): G = g + 1, the first entry.
        {"bias 0", 0.0, 0.0, {red, black}, {255, 255, 255, 255}},
        // One colour: g = 1, every pixel takes it; trunc(float(0.5 × 255) / 255 × 255) = 127.
        {"one colour", 0.2659148, 1.0, {grey}, {127, 127, 127, 127}},
    };
    for (const Case& c : cases) {
        ImageEffectGradient effect = along({1.0f, 0.0f});
        effect.findParameter("steps", 0)->setDouble(c.steps);
        effect.findParameter("bias", 0)->setDouble(c.bias);
        effect.findParameter("colors", 0)->setColorList(c.colors);
        EXPECT_EQ(reds(graded(testimage::fromAscii({"wwww"}), effect)), c.expectedRed) << c.name;
    }
}

TEST(Gradient, CasesThatLeaveTheImage) {
    const IntImage bar = testimage::fromAscii({"..ww", "..ww"});
    {
        // Every pixel at one level (H = 1): a single pixel, and a column across (1, 0).
        ImageEffectGradient effect = along({1.0f, 0.0f});
        for (const IntImage& source : {testimage::fromAscii({"...", ".w.", "..."}),
                                       testimage::fromAscii({".w.", ".w.", ".w."})})
            EXPECT_TRUE(testimage::samePixels(graded(source, effect), source));
    }
    {
        ImageEffectGradient effect = along({1.0f, 0.0f});
        effect.findParameter("colors", 0)->setColorList({});
        EXPECT_TRUE(testimage::samePixels(graded(bar, effect), bar));
    }
    {
        ImageEffectGradient effect = along({1.0f, 0.0f});
        effect.findParameter("blend", 0)->setDouble(0.0);
        EXPECT_TRUE(testimage::samePixels(graded(bar, effect), bar));
        // Opacity mask at amount 0 makes the content transparent.
        effect.findParameter("blendmode", 0)->setChoiceIndex(BLEND_OPACITY_MASK);
        const IntImage masked = graded(bar, effect);
        for (int x = 2; x < 4; ++x) EXPECT_EQ(testimage::pixel8(masked, x, 0)[3], 0);
    }
}

TEST(Gradient, VersionOneStepCountsAreConverted) {
    ImageEffectGradient fresh(true);
    EXPECT_EQ(fresh.getVersion(), 2);
    EXPECT_DOUBLE_EQ(fresh.findParameter("steps", 0)->getDouble(),
                     double(float(std::pow(0.005, 0.25))));
    {
        // Version 1 stored 5 intermediate colours; it becomes (5 / 1000)^(1/4) in every keyframe
        // and renders the same ramp as the new default.
        ImageEffectGradient old = along({1.0f, 0.0f});
        old.setKeyframe(3, true, {});
        old.setVersion(1);
        for (QMParameter* p : old.getParameterInAllKeyframes(old.indexOfParameter("steps")))
            p->setDouble(5.0);
        old.upgradeParameters();
        EXPECT_EQ(old.getVersion(), 2);
        for (QMParameter* p : old.getParameterInAllKeyframes(old.indexOfParameter("steps")))
            EXPECT_DOUBLE_EQ(p->getDouble(), std::pow(0.005, 0.25));
        ImageEffectGradient now = along({1.0f, 0.0f});
        const IntImage bar = testimage::fromAscii({"wwwwwww"});
        EXPECT_TRUE(testimage::samePixels(graded(bar, old), graded(bar, now)));
    }
    {
        ImageEffectGradient current(true);
        current.findParameter("steps", 0)->setDouble(0.5);
        current.upgradeParameters();
        EXPECT_EQ(current.findParameter("steps", 0)->getDouble(), 0.5);
    }
    // Raw counts beyond the slider: a huge one becomes the end of the slider (1000 colours), a
    // negative one the start, so no ramp grows beyond 1001 entries per pair.
    for (const auto& [raw, converted] : {std::pair{1e6, 1.0}, std::pair{-1.0, 0.0}}) {
        ImageEffectGradient old = along({1.0f, 0.0f});
        old.setVersion(1);
        old.findParameter("steps", 0)->setDouble(raw);
        old.upgradeParameters();
        EXPECT_EQ(old.findParameter("steps", 0)->getDouble(), converted) << raw;
        const auto start = std::chrono::steady_clock::now();
        graded(effectfixture::sprite(64), old);
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  0.5);
    }
}
