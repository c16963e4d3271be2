// Shadow strengths across the silhouette's edge, the offset's rounding and direction, the hard
// shadow of radius 0, shadow-only, the zero direction, and the version-1 direction upgrade.
#include "core/imageeffect/imageeffectshadow.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// These positions index the effect's parameters, so they must follow its own order; the last test
// in this group ties each position to its key.
enum { COLOR, DIRECTION, DISTANCE, RADIUS, DIVISIONS, OPACITY, SHADOW_ONLY };

// The default direction and distance give an offset of 2 × 0.7071 = 1.414 columns right and as
// many rows down, which rounds to one pixel each way.
struct Settings {
    Point2f direction{0.70710677f, -0.70710677f};
    double distance = 2.0;
    int radius = 1;
    double divisions = 1.0;
    double opacity = 0.5;
    bool shadowOnly = false;
};

// The image is taken by value, so callers keep the source to compare with. The colour parameter is
// not set, and the tests expect its default to be black.
IntImage shadowed(IntImage image, const Settings& s) {
    ImageEffectShadow effect(true);
    effect.getParameterPointer(DIRECTION, 0)->setPoint2D(s.direction);
    effect.getParameterPointer(DISTANCE, 0)->setDouble(s.distance);
    effect.getParameterPointer(RADIUS, 0)->setInt(s.radius);
    effect.getParameterPointer(DIVISIONS, 0)->setDouble(s.divisions);
    effect.getParameterPointer(OPACITY, 0)->setDouble(s.opacity);
    effect.getParameterPointer(SHADOW_ONLY, 0)->setBool(s.shadowOnly);
    // The context holds this layer's address, so the layer has to live until apply returns.
    effectfixture::FixtureLayer layer(image.getWidth());
    effect.apply(image, effectfixture::context(image.getWidth(), &layer));
    return image;
}

// Nothing here clips the block, so callers keep x0 + side and y0 + side within size.
IntImage withBlock(int size, int x0, int y0, int side, testimage::Rgba8 rgba) {
    IntImage image = testimage::solid(size, size, {0, 0, 0, 0});
    for (int y = y0; y < y0 + side; ++y)
        for (int x = x0; x < x0 + side; ++x) image.setPixel(x, y, rgba.data());
    return image;
}

// The pixels that differ from the source's alpha 0, as (x, y).
std::vector<std::pair<int, int>> shaded(const IntImage& image, const IntImage& source) {
    std::vector<std::pair<int, int>> list;
    // Points are listed row by row, so an expected list must follow that order. Shadow that falls
    // on a pixel which already had some alpha is not listed.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (testimage::pixel8(source, x, y)[3] == 0 && testimage::pixel8(image, x, y)[3] != 0)
                list.emplace_back(x, y);
    return list;
}

} // namespace

TEST(Shadow, StrengthAcrossTheSilhouettesEdge) {
    // An 8 × 8 block at (4, 4) in 16 × 16; distance 0 puts each source on its own pixel and
    // shadow-only clears the block first, so every alpha is trunc(s × 255). c = 5, d = e = 2.
    Settings s;
    s.distance = 0.0;
    s.radius = 4;
    s.opacity = 1.0;
    s.shadowOnly = true;
    const IntImage result = shadowed(withBlock(16, 4, 4, 8, {90, 80, 70, 255}), s);
    struct Case {
        int x, y, alpha;
    };
    // The diagonal case tells truncation from rounding: (3 - 1.4142) / 5 × 255 = 80.87, which must
    // come out as 80. The straight cases land on whole numbers, such as 0.4 × 255 = 102.
    const Case cases[] = {
        {3, 7, 102}, {2, 7, 51},  {1, 7, 0}, // 1, 2 and 3 pixels out: 0.4, 0.2, none
        {4, 7, 153}, {5, 7, 204},            // 1 and 2 deep: 0.6, 0.8
        {6, 7, 255}, {7, 7, 255},            // deeper: 1
        {3, 3, 80},                          // diagonal, √2 out: (2 - 1.414 + 1) / 5 = 0.317
    };
    for (const Case& c : cases) {
        const testimage::Rgba8 p = testimage::pixel8(result, c.x, c.y);
        EXPECT_EQ(int(p[3]), c.alpha) << c.x << "," << c.y;
        // The block's own red is 90, so a 0 at the pixels inside it shows that the shadow's colour
        // replaced the cleared source's. Pixels without shadow are left out of the colour check.
        if (c.alpha) {
            EXPECT_EQ(int(p[0]), 0) << "shadow colour " << c.x << "," << c.y;
        }
    }
}

TEST(Shadow, StepsOnlyWhenDivisionsAreFewerThanTheRamp) {
    Settings s;
    s.distance = 0.0;
    s.radius = 4;
    s.opacity = 1.0;
    s.shadowOnly = true;
    s.divisions = 0.4; // N = ceil(5 × 0.4) = 2 < 5: s becomes ceil(2s) / 3
    const IntImage result = shadowed(withBlock(16, 4, 4, 8, {90, 80, 70, 255}), s);
    // 0.4 and 0.2 give ceil 1 → 1/3; 0.6 and 0.8 give ceil 2 → 2/3; 1 stays 1.
    const int third = int(double(1.0f / 3.0f) * 255.0),
              twoThirds = int(double(2.0f / 3.0f) * 255.0);
    // In single precision 1/3 lies slightly above a third, so the product is just over 85 and
    // truncates to 85; two thirds gives 170 in the same way.
    EXPECT_EQ(int(testimage::pixel8(result, 3, 7)[3]), third);
    EXPECT_EQ(int(testimage::pixel8(result, 2, 7)[3]), third);
    EXPECT_EQ(int(testimage::pixel8(result, 4, 7)[3]), twoThirds);
    EXPECT_EQ(int(testimage::pixel8(result, 5, 7)[3]), twoThirds);
    // The step formula alone would turn full strength into ceil(2) / 3 = 2/3, so this pins the
    // exception that keeps the core of the shadow at full alpha.
    EXPECT_EQ(int(testimage::pixel8(result, 6, 7)[3]), 255);
}

TEST(Shadow, RadiusZeroCastsAHardShadowFromOpaquePixelsOnly) {
    IntImage image = testimage::solid(8, 8, {0, 0, 0, 0});
    const std::uint8_t opaque[4] = {200, 0, 0, 255}, half[4] = {0, 200, 0, 128};
    image.setPixel(2, 2, opaque);
    // If this pixel did cast a shadow, it would land on the empty pixel (6, 3) and show up in the
    // list below.
    image.setPixel(5, 2, half);
    Settings s;
    s.radius = 0;
    s.opacity = 1.0;
    const IntImage result = shadowed(image, s);
    // Offset (1, 1); the half-transparent pixel casts nothing and receives nothing.
    EXPECT_EQ(shaded(result, image), (std::vector<std::pair<int, int>>{{3, 3}}));
    EXPECT_EQ(testimage::pixel8(result, 3, 3), (testimage::Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(result, 2, 2), (testimage::Rgba8{200, 0, 0, 255}));
    EXPECT_EQ(testimage::pixel8(result, 5, 2), (testimage::Rgba8{0, 200, 0, 128}));
}

// Halves must round alike on both sides: 1.5 columns become 2 and -1.5 become -2, where floor(v +
// 0.5) would give -1. A positive y points up, so it is subtracted from the row: (0, 1) moves row 6
// to 5, and (0, -1) × 2.5 moves it to 9.
TEST(Shadow, OffsetRoundsHalfAwayFromZeroWithYUp) {
    struct Case {
        Point2f direction;
        double distance;
        int x, y; // where the shadow of the pixel at (6, 6) lands
    };
    const Case cases[] = {
        {{1, 0}, 1.5, 8, 6}, {{-1, 0}, 1.5, 4, 6}, {{1, 0}, 1.49, 7, 6},
        {{0, 1}, 1.0, 6, 5}, {{0, -1}, 2.5, 6, 9}, {{0.70710677f, -0.70710677f}, 2.0, 7, 7},
        {{3, 4}, 5.0, 9, 2}, // unit (0.6, 0.8) × 5 = (3, -4) in rows
    };
    for (const Case& c : cases) {
        IntImage image = testimage::solid(13, 13, {0, 0, 0, 0});
        const std::uint8_t white[4] = {255, 255, 255, 255};
        image.setPixel(6, 6, white);
        Settings s;
        s.direction = c.direction;
        s.distance = c.distance;
        // A hard shadow of one pixel is one pixel, so the list holds exactly the landing point.
        // Every landing point lies inside the 13 × 13 image.
        s.radius = 0;
        EXPECT_EQ(shaded(shadowed(image, s), image), (std::vector<std::pair<int, int>>{{c.x, c.y}}))
            << c.direction.x << "," << c.direction.y << " × " << c.distance;
    }
}

TEST(Shadow, ShadowOnlyClearsEveryAlphaAndKeepsTheColours) {
    IntImage image = testimage::solid(6, 6, {0, 0, 0, 0});
    testimage::fillNoise(image, 3);
    Settings zero;
    // A zero vector has no direction to normalise. The effect is expected to cast nothing then,
    // which leaves only the clearing done by shadow-only to be seen.
    zero.direction = Point2f{0, 0};
    zero.shadowOnly = true;
    const IntImage cleared = shadowed(image, zero);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const testimage::Rgba8 before = testimage::pixel8(image, x, y);
            const testimage::Rgba8 after = testimage::pixel8(cleared, x, y);
            EXPECT_EQ(after, (testimage::Rgba8{before[0], before[1], before[2], 0})) << x << y;
        }
    // Without shadow-only the same zero direction must leave the image as it was, byte for byte.
    zero.shadowOnly = false;
    EXPECT_TRUE(testimage::samePixels(shadowed(image, zero), image));
}

TEST(Shadow, NoFullyOpaquePixelCastsNoShadowWhateverTheRadius) {
    const IntImage image = withBlock(10, 3, 3, 4, {50, 60, 70, 200});
    // Alpha 200 falls short of the 255 needed to cast, so the radius must not matter, even at
    // 1000000 on an image 10 pixels wide.
    for (int radius : {0, 4, 100, 1000000}) {
        Settings s;
        s.radius = radius;
        EXPECT_TRUE(testimage::samePixels(shadowed(image, s), image)) << radius;
    }
}

TEST(Shadow, HugeDistancesPutEverySourceOutside) {
    const IntImage image = withBlock(10, 3, 3, 4, {50, 60, 70, 255});
    // 1e6 still fits an int, 1e30 does not, and 1e300 exceeds even a float. Converting such an
    // offset to an integer unchecked would be undefined, so it has to be bounded first.
    for (double distance : {1e6, 1e30, 1e300}) {
        Settings s;
        s.distance = distance;
        s.radius = 3;
        EXPECT_TRUE(testimage::samePixels(shadowed(image, s), image)) << distance;
    }
}

TEST(Shadow, VersionOneDirectionsAreUpgradedOnce) {
    ImageEffectShadow effect(true);
    EXPECT_EQ(effect.getVersion(), 2);
    // A second keyframe makes sure the upgrade reaches every stored direction and not just the
    // first.
    effect.setKeyframe(5, true, {});
    // This makes the effect pass for one stored in the older form, whose y has the opposite sign;
    // the upgrade negates y and raises the version to 2.
    effect.setVersion(1);
    for (QMParameter* p : effect.getParameterInAllKeyframes(DIRECTION))
        p->setPoint2D(Point2f{0.5f, 0.5f});
    effect.upgradeParameters();
    EXPECT_EQ(effect.getVersion(), 2);
    for (QMParameter* p : effect.getParameterInAllKeyframes(DIRECTION)) {
        EXPECT_EQ(p->getPoint2D().x, 0.5f);
        EXPECT_EQ(p->getPoint2D().y, -0.5f);
    }
    effect.upgradeParameters(); // a version-2 effect is left alone
    // A second negation would bring y back to +0.5, so the version has to guard the upgrade.
    EXPECT_EQ(effect.getParameterInAllKeyframes(DIRECTION)[1]->getPoint2D().y, -0.5f);
    const char* keys[] = {"color",     "direction", "distance",  "radius",
                          "divisions", "opacity",   "shadowonly"};
    // The enum at the top relies on this order; inserting or moving a parameter breaks both.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(effect.getParameterPointer(i, 0)->key, keys[i]);
}
