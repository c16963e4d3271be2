// The colour hash map: every packed colour, including the extremes, through several growths.
#include "core/imageeffect/colorindexmap.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ColorIndexMap, InsertFindGrow) {
    ColorIndexMap map(1);
    bool inserted = false;
    EXPECT_EQ(map.insert(0x000000u, 7, &inserted), 7);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(map.insert(0x000000u, 9, &inserted), 7);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(map.insert(0xFFFFFFu, 3, &inserted), 3);
    // Colours on a stride, so that probes collide and the table doubles many times.
    for (std::uint32_t i = 1; i < 20000; ++i) map.insert(i * 811u & 0xFFFFFFu, int(i), &inserted);
    EXPECT_EQ(map.size(), 20001u);
    for (std::uint32_t i = 1; i < 20000; ++i) ASSERT_EQ(map.find(i * 811u & 0xFFFFFFu, -1), int(i));
    EXPECT_EQ(map.find(0x000000u, -1), 7);
    EXPECT_EQ(map.find(0xFFFFFFu, -1), 3);
    EXPECT_EQ(map.find(0x123457u, -1), -1);
    EXPECT_EQ(map.pack(std::array<std::uint8_t, 3>{1, 2, 3}.data()), 0x010203u);
}
