// Colorize in both versions on one-row images, expected samples worked from the blend and the
// HSL arithmetic; the version switch of the shown parameters.
#include "core/imageeffect/imageeffectcolorize.h"

#include "core/imageeffect/effectregistry.h"
#include "std_core/graphics/blendmode.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testimage::Rgba8;

struct Settings {
    QMDoubleColor color;
    double amount;
    int blend = 0;
    int version = 2;
    int style = 1;
};

std::unique_ptr<ImageEffectColorize> colorize(const Settings& s) {
    auto effect = std::make_unique<ImageEffectColorize>(true);
    effect->setVersion(s.version);
    effect->findParameter("color", 0)->setColorList({s.color});
    effect->findParameter("amount", 0)->setDouble(s.amount);
    effect->findParameter("blend", 0)->setChoiceIndex(s.blend);
    effect->findParameter("style", 0)->setChoiceIndex(s.style);
    return effect;
}

struct Case {
    const char* what;
    Settings settings;
    Rgba8 in, out;
};

void checkTable(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        IntImage image = testimage::pixelRow({c.in});
        effectfixture::applyEffect(*colorize(c.settings), image);
        const Rgba8 got = testimage::pixel8(image, 0, 0);
        EXPECT_EQ(got, c.out) << c.what << ": " << int(got[0]) << "," << int(got[1]) << ","
                              << int(got[2]) << "," << int(got[3]);
    }
}

const QMDoubleColor kRed{1, 0, 0, 1};
const QMDoubleColor kBlack{0, 0, 0, 1};

} // namespace

TEST(Colorize, BlendedVersion) {
    // Alpha 128: the colour's alpha is 128 × 1 / 255 = 0.502 over a backdrop of the same alpha,
    // so ao = 0.752; red 0.502 × 255 / ao = 170.2, blue 255 × 0.502 × 0.498 / ao = 84.8, alpha
    // 0.752 × 255 = 191.7. Lighten and darken of opaque red over (100, 200, 50) keep the larger
    // and the smaller channel.
    checkTable({
        {"normal opaque", {kRed, 1.0}, {0, 0, 255, 255}, {255, 0, 0, 255}},
        {"normal half", {kRed, 1.0}, {0, 0, 255, 128}, {170, 0, 84, 191}},
        {"normal clear", {kRed, 1.0}, {0, 0, 255, 0}, {0, 0, 255, 0}},
        {"lighten", {kRed, 1.0, BLEND_LIGHTEN}, {100, 200, 50, 255}, {255, 200, 50, 255}},
        {"darken", {kRed, 1.0, BLEND_DARKEN}, {100, 200, 50, 255}, {100, 0, 0, 255}},
    });
}

TEST(Colorize, AmountZeroInVersion2) {
    IntImage source(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(source, 5);
    for (int mode = BLEND_NORMAL; mode <= BLEND_HARD_LIGHT; ++mode) {
        IntImage image = source;
        effectfixture::applyEffect(*colorize({kRed, 0.0, mode}), image);
        EXPECT_TRUE(testimage::samePixels(image, source)) << mode;
    }
    // Darken and lighten recompute the backdrop even for a source alpha of 0, and the division
    // by the alpha 128/255 can lose a step: 5 becomes 4.999999999999999 and then 4.
    for (int mode : {BLEND_DARKEN, BLEND_LIGHTEN}) {
        IntImage image = testimage::pixelRow({{5, 5, 5, 128}, {5, 5, 5, 255}});
        effectfixture::applyEffect(*colorize({kRed, 0.0, mode}), image);
        EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{4, 4, 4, 128})) << mode;
        EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{5, 5, 5, 255})) << mode;
    }
}

TEST(Colorize, BlendChoiceOffersNormalToLighten) {
    ImageEffectColorize effect(false);
    const QMParameter blend = effect.getParameter("blend", 0);
    const ChoiceValue& choice = blend.getChoice();
    ASSERT_EQ(choice.labels.size(), 10u);
    for (int mode = 0; mode < 10; ++mode) EXPECT_EQ(choice.labels[mode], blendModeName(mode));
    EXPECT_EQ(effect.blendModes.back(), BLEND_LIGHTEN);
}

TEST(Colorize, Version1Styles) {
    // Solid colour: trunc(0.5 × 255 + v × 0.5). Hue style: the pixel's HSL against the colour's
    // HSV. Black has value 0, so L = pL × (1 − a): grey 101 at a = 0.5 gives
    // 0.39607844 × 0.5 × 255 = 50.5; at a = 1 every pixel, transparent ones too, turns black.
    // Red (hue 0, S 1, V 1) at 0.5 over grey 101: L = 0.396, S = 0.5, H = 0, q = 1.5 × L,
    // p = 0.5 × L: (151.5, 50.5, 50.5).
    // Colour (60, 200, 120) has H 145.714, S 0.7, V 0.784. Over (200, 100, 50) (H 20, S 0.6,
    // L 0.490) at 0.25: L = 0.4638, S = 0.625, H = 0.857, sector 0: (192.2, 171.1, 44.3).
    // Over (90, 20, 140) (H 275, S 0.75, L 0.314) at 0.5: L = 0.2799, S = 0.725, H = 3.506,
    // sector 3: (19.6, 70.8, 123.1).
    const QMDoubleColor teal{60 / 255.0, 200 / 255.0, 120 / 255.0, 1};
    checkTable({
        {"solid", {{1, 1, 1, 1}, 0.5, 0, 1, 1}, {100, 50, 0, 255}, {177, 152, 127, 255}},
        {"solid skips clear", {{1, 1, 1, 1}, 0.5, 0, 1, 1}, {100, 50, 0, 0}, {100, 50, 0, 0}},
        {"hue black half", {kBlack, 0.5, 0, 1, 0}, {101, 101, 101, 255}, {50, 50, 50, 255}},
        {"hue black full", {kBlack, 1.0, 0, 1, 0}, {200, 30, 90, 77}, {0, 0, 0, 77}},
        {"hue black clear", {kBlack, 1.0, 0, 1, 0}, {10, 20, 30, 0}, {0, 0, 0, 0}},
        {"hue red on grey", {kRed, 0.5, 0, 1, 0}, {101, 101, 101, 255}, {151, 50, 50, 255}},
        {"hue sector 0", {teal, 0.25, 0, 1, 0}, {200, 100, 50, 255}, {192, 171, 44, 255}},
        {"hue sector 3", {teal, 0.5, 0, 1, 0}, {90, 20, 140, 9}, {19, 70, 123, 9}},
    });
}

TEST(Colorize, VersionSwitchesTheShownChoice) {
    ImageEffectColorize effect(true);
    EXPECT_EQ(effect.getVersion(), 2);
    effect.findParameter("blend", 0)->setChoiceIndex(4);
    effect.findParameter("amount", 0)->setDouble(0.25);
    effect.setKeyframe(5, true, {});
    auto hidden = [&](const char* key) {
        std::vector<bool> flags;
        for (QMParameter* p : effect.getParameterInAllKeyframes(effect.indexOfParameter(key)))
            flags.push_back(p->hidden);
        return flags;
    };
    EXPECT_EQ(hidden("style"), (std::vector<bool>{true, true}));
    EXPECT_EQ(hidden("blend"), (std::vector<bool>{false, false}));
    effect.setVersion(1);
    EXPECT_EQ(effect.getVersion(), 1);
    EXPECT_EQ(hidden("style"), (std::vector<bool>{false, false}));
    EXPECT_EQ(hidden("blend"), (std::vector<bool>{true, true}));
    for (int frame : {0, 5}) {
        EXPECT_EQ(effect.getParameter("blend", frame).getChoiceIndex(), 4);
        EXPECT_EQ(effect.getParameter("style", frame).getChoiceIndex(), 1);
        EXPECT_EQ(effect.getParameter("amount", frame).getDouble(), 0.25);
    }
    std::unique_ptr<ImageEffect> copy(effect.duplicate());
    EXPECT_EQ(copy->getVersion(), 1);
    EXPECT_FALSE(copy->getParameter("style", 0).hidden);
    EXPECT_TRUE(copy->getParameter("blend", 0).hidden);
}

TEST(Colorize, VersionsBelowOneRenderAsVersion1) {
    // A version the reader may be given from a damaged file shows "style", so it renders by it.
    for (int version : {0, -3}) {
        IntImage image = testimage::pixelRow({{100, 50, 0, 255}});
        effectfixture::applyEffect(*colorize({{1, 1, 1, 1}, 0.5, 0, version, 1}), image);
        EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{177, 152, 127, 255})) << version;
    }
}

TEST(Colorize, EmptyColourListLeavesTheImage) {
    for (int version : {1, 2}) {
        for (int style : {0, 1}) {
            auto effect = colorize({kRed, 1.0, 0, version, style});
            effect->findParameter("color", 0)->setColorList({});
            IntImage image = testimage::pixelRow({{1, 2, 3, 255}, {4, 5, 6, 0}});
            const IntImage before = image;
            effectfixture::applyEffect(*effect, image);
            EXPECT_TRUE(testimage::samePixels(image, before)) << version << " " << style;
        }
    }
}

TEST(Colorize, Registered) {
    std::unique_ptr<ImageEffect> effect(createEffectFromType(EFFECT_COLORIZE));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->getVersion(), 2);
    EXPECT_EQ(effect->getParameter("color", 0).getColorList().colors,
              (std::vector<QMDoubleColor>{kRed}));
    EXPECT_EQ(effect->getParameter("style", 0).getChoiceIndex(), 1);
    EXPECT_EQ(effect->getParameter("amount", 0).getDoubleRange().max, 1.0);
    EXPECT_EQ(effect->getParameter("amount", 0).displayHint, QMParameter::HINT_SLIDER);
}
