// Colour matching: the two tie rules of the nearest-colour search, the tolerance limits and the
// scaling of parameter colours.
#include "core/imageeffect/colormatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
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

// The four-lane searches (four entries, or four pixels, at a time) against the plain ones: palettes
// of 1 to 9 entries (one to three groups, with unused lanes), entries that tie exactly or after
// truncation, entries beyond the colour cube, and a palette holding a NaN, which keeps to the plain
// search.
TEST(ColorMatch, PaletteLanesMatchThePlainSearches) {
    std::uint32_t state = 2024;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int trial = 0; trial < 60; ++trial) {
        const int count = 1 + trial % 9;
        std::vector<RGBf> palette;
        for (int j = 0; j < count; ++j) {
            const float base = float(next() % 256);
            palette.push_back(
                {base + float(next() % 4) * 0.1f, float(next() % 256), float(next() % 256)});
        }
        if (count > 2) palette[std::size_t(count) - 1] = palette[1]; // an exact tie
        if (trial % 7 == 3) palette[0] = {1e6f, -3e5f, 0.0f};
        if (trial % 11 == 5) palette[std::size_t(count) / 2].g = nan;
        const colormatch::PaletteLanes lanes(palette.data(), count);
        for (int k = 0; k < 100; ++k) {
            std::uint8_t four[16];
            for (std::uint8_t& v : four) v = std::uint8_t(next());
            int last[4], first[4];
            lanes.nearestLastLeTruncated4(four, last);
            lanes.nearestFirstStrict4(four, first);
            for (int i = 0; i < 4; ++i) {
                const std::uint8_t* pixel = four + 4 * i;
                ASSERT_EQ(last[i],
                          colormatch::nearestLastLeTruncated(pixel, palette.data(), count).index)
                    << trial << " " << k << " " << i;
                ASSERT_EQ(first[i],
                          colormatch::nearestFirstStrict(pixel, palette.data(), count).index)
                    << trial << " " << k << " " << i;
            }
        }
        for (int k = 0; k < 400; ++k) {
            const std::uint8_t pixel[3] = {std::uint8_t(next()), std::uint8_t(next()),
                                           std::uint8_t(next())};
            const colormatch::NearestMatch a = lanes.nearestLastLeTruncated(pixel);
            const colormatch::NearestMatch b =
                colormatch::nearestLastLeTruncated(pixel, palette.data(), count);
            ASSERT_EQ(a.index, b.index) << trial << " " << k;
            ASSERT_EQ(a.distance, b.distance) << trial << " " << k;
            const colormatch::NearestMatch c = lanes.nearestFirstStrict(pixel);
            const colormatch::NearestMatch d =
                colormatch::nearestFirstStrict(pixel, palette.data(), count);
            ASSERT_EQ(c.index, d.index) << trial << " " << k;
            ASSERT_TRUE(c.distance == d.distance ||
                        (c.distance != c.distance && d.distance != d.distance))
                << trial << " " << k;
        }
    }
}
