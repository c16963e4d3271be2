// Colour matching: the two tie rules of the nearest-colour search, the tolerance limits and the
// scaling of parameter colours.
#include "core/imageeffect/colormatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using colormatch::NearestTie;
using colormatch::RGBf;

TEST(ColorMatch, TieRules) {
    const std::uint8_t pixel[3] = {100, 100, 100};
    struct Case {
        const char* what;
        std::vector<RGBf> palette;
        int firstStrict;
        int lastLeTruncated;
    };
    const Case cases[] = {
        // Entries 1 and 3 both lie at squared distance 100; 0 and 2 are farther.
        {"exact tie", {{0, 0, 0}, {110, 100, 100}, {200, 0, 0}, {100, 90, 100}}, 1, 3},
        // 10.24 and 10.89 differ as floats but both truncate to 10.
        {"truncated tie", {{103.2f, 100, 100}, {103.3f, 100, 100}}, 0, 1},
        {"nearer later entry", {{50, 50, 50}, {101, 100, 100}, {150, 150, 150}}, 1, 1},
        {"single entry", {{7, 8, 9}}, 0, 0},
        // Legacy palettes can hold anything; nothing is within 195075, so entry 0 stays.
        {"all beyond", {{-1e6f, 0, 0}, {1e6f, 0, 0}}, 1, 0},
    };
    for (const Case& c : cases) {
        const int n = int(c.palette.size());
        EXPECT_EQ(
            colormatch::nearestColor(pixel, c.palette.data(), n, NearestTie::FIRST_STRICT).index,
            c.firstStrict)
            << c.what;
        EXPECT_EQ(
            colormatch::nearestColor(pixel, c.palette.data(), n, NearestTie::LAST_LE_TRUNCATED)
                .index,
            c.lastLeTruncated)
            << c.what;
    }
}

TEST(ColorMatch, DistancesOfTheMatch) {
    const std::uint8_t pixel[3] = {100, 100, 100};
    const RGBf palette[] = {{103.2f, 100, 100}, {0, 0, 0}};
    const auto first = colormatch::nearestColor(pixel, palette, 2, NearestTie::FIRST_STRICT);
    EXPECT_EQ(first.distance, (103.2f - 100.0f) * (103.2f - 100.0f));
    const auto last = colormatch::nearestColor(pixel, palette, 2, NearestTie::LAST_LE_TRUNCATED);
    EXPECT_EQ(last.distance, 10.0f);
    for (NearestTie tie : {NearestTie::FIRST_STRICT, NearestTie::LAST_LE_TRUNCATED})
        EXPECT_EQ(colormatch::nearestColor(pixel, palette, 0, tie).index, -1);
}

TEST(ColorMatch, ToleranceLimits) {
    EXPECT_EQ(colormatch::toleranceLimit(1.0f, colormatch::kKeyToleranceScale), 195075.0f);
    // The remap scale keeps black and white apart even at tolerance 1.
    const std::uint8_t white[3] = {255, 255, 255};
    const RGBf black{0, 0, 0};
    EXPECT_EQ(colormatch::sqDist(white, black), 195075.0f);
    EXPECT_LT(colormatch::toleranceLimit(1.0f, colormatch::kRemapToleranceScale),
              colormatch::sqDist(white, black));
    EXPECT_EQ(colormatch::kRemapToleranceScale, 195074.984375f);
    // 0.1f cubed in single precision is 0.0010000000447, so the limit is just above 195.075.
    EXPECT_EQ(colormatch::toleranceLimit(0.1f, colormatch::kKeyToleranceScale),
              0.1f * 0.1f * 0.1f * 195075.0f);
    EXPECT_GT(colormatch::toleranceLimit(0.1f, colormatch::kKeyToleranceScale), 195.0f);
    EXPECT_LT(colormatch::toleranceLimit(0.1f, colormatch::kKeyToleranceScale), 195.1f);
}

TEST(ColorMatch, ParameterColoursOnTheByteScale) {
    const RGBf c = colormatch::to255(QMDoubleColor{0.5, 1.0, 0.1, 0.0});
    EXPECT_EQ(c.r, 127.5f);
    EXPECT_EQ(c.g, 255.0f);
    // The product is taken in double and rounded once.
    EXPECT_EQ(c.b, float(0.1 * 255.0));
    const std::vector<RGBf> list = colormatch::to255({{0, 0, 0, 1}, {1, 1, 1, 1}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].b, 255.0f);
}
