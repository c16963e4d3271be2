// The colour key's tolerance: squared RGB distances against t³ × 195075 in single precision.
#include "core/imageeffect/imageeffectcolorkey.h"

#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using testimage::Rgba8;

// One pixel run against a key list. When keyed is true the pixel must come out with alpha 0 and
// its RGB unchanged; otherwise all four channels must stay as they were.
struct Case {
    const char* what;
    std::vector<QMDoubleColor> keys;
    double tolerance;
    Rgba8 in;
    bool keyed;
};

} // namespace

TEST(ColorKey, Tolerance) {
    const std::vector<QMDoubleColor> green = {{0, 1, 0, 1}};
    // With two keys, matching either is enough: (250, 5, 5) is 5² × 3 = 75 from red, while pure
    // green is 255² × 2 = 130050 from both.
    const std::vector<QMDoubleColor> redAndBlue = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    // At 0.1 the limit is 0.1f³ × 195075 = 195.075: 8² × 3 = 192 is in, 10² × 3 = 300 out.
    const Case cases[] = {
        {"exact", green, 0.1, {0, 255, 0, 255}, true},
        {"at 192", green, 0.1, {8, 247, 8, 255}, true},
        {"at 300", green, 0.1, {10, 245, 10, 40}, false},
        {"half alpha", green, 0.1, {0, 255, 0, 128}, true},
        {"opposite corner at 1", green, 1.0, {255, 0, 255, 255}, true},
        {"exact at 0", green, 0.0, {0, 255, 0, 255}, true},
        {"one step at 0", green, 0.0, {0, 254, 0, 255}, false},
        {"near the first key", redAndBlue, 0.1, {250, 5, 5, 255}, true},
        {"near the second key", redAndBlue, 0.1, {5, 5, 250, 255}, true},
        {"near neither", redAndBlue, 0.1, {0, 255, 0, 255}, false},
    };
    // The limit itself counts as a match: at tolerance 1 the opposite corner is 3 × 255² = 195075
    // away, exactly the limit, and at 0 only distance 0 passes.
    for (const Case& c : cases) {
        ImageEffectColorKey effect(true);
        effect.findParameter("colors", 0)->setColorList(c.keys);
        effect.findParameter("tolerance", 0)->setDouble(c.tolerance);
        IntImage image = testimage::pixelRow({c.in});
        effectfixture::applyEffect(effect, image);
        Rgba8 expected = c.in;
        // Alpha is cleared outright, not scaled, so the half-alpha row expects 0 too.
        if (c.keyed) expected[3] = 0;
        EXPECT_EQ(testimage::pixel8(image, 0, 0), expected) << c.what;
    }
}

TEST(ColorKey, TransparentPixelsAndEmptyListsAreLeft) {
    ImageEffectColorKey effect(true);
    // The first pixel equals the default green key, so only its zero alpha can spare it.
    IntImage image = testimage::pixelRow({{0, 255, 0, 0}, {3, 4, 5, 0}});
    const IntImage before = image;
    effectfixture::applyEffect(effect, image);
    EXPECT_TRUE(testimage::samePixels(image, before));

    effect.findParameter("colors", 0)->setColorList({});
    // Opaque green would match the default key, so an unchanged pixel shows that the emptied list
    // keys nothing.
    IntImage green = testimage::pixelRow({{0, 255, 0, 255}});
    const IntImage greenBefore = green;
    effectfixture::applyEffect(effect, green);
    EXPECT_TRUE(testimage::samePixels(green, greenBefore));
}

TEST(ColorKey, Declared) {
    ImageEffectColorKey effect(false);
    // Held in a local so that the list reference below stays valid.
    const QMParameter colors = effect.getParameter("colors", 0);
    const ColorListValue& list = colors.getColorList();
    EXPECT_EQ(list.colors, (std::vector<QMDoubleColor>{{0, 1, 0, 1}}));
    EXPECT_TRUE(list.limitCount);
    EXPECT_EQ(list.minCount, 1);
    EXPECT_EQ(effect.getParameter("tolerance", 0).getDouble(), 0.1);
    EXPECT_EQ(effect.getParameter("tolerance", 0).displayHint, QMParameter::HINT_SLIDER);
}
