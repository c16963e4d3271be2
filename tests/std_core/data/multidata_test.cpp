#include "std_core/data/multidata.h"

#include <gtest/gtest.h>

TEST(MultiData, NewRowIsAnEmptyStringArray) {
    MultiData row("Amount");
    EXPECT_EQ(row.name, "Amount");
    EXPECT_FALSE(row.hidden);
    EXPECT_TRUE(row.sections.empty());
    ASSERT_EQ(row.kind(), MultiData::MULTI_STRING_ARRAY);
    EXPECT_TRUE(row.getStringArray()->items.empty());
    EXPECT_EQ(row.getStringArray()->index, 0);
    EXPECT_EQ(row.getInt(), nullptr);
}

TEST(MultiData, KindSwitchesReplaceTheRecord) {
    MultiData row("r");
    row.setInt(5, 1, 10);
    ASSERT_NE(row.getInt(), nullptr);
    EXPECT_EQ(row.getInt()->value, 5);
    EXPECT_EQ(row.getInt()->max, 10);

    row.setStringArray({"a", "b"}, 1);
    EXPECT_EQ(row.getInt(), nullptr);
    EXPECT_EQ(row.kind(), MultiData::MULTI_STRING_ARRAY);
    EXPECT_EQ(row.getStringArray()->items.size(), 2u);

    row.setDouble(250.0);  // no clamping; the adjustments' range stays 0..100
    ASSERT_NE(row.getDouble(), nullptr);
    EXPECT_EQ(row.getDouble()->value, 250.0);
    EXPECT_EQ(row.getDouble()->min, 0.0);
    EXPECT_EQ(row.getDouble()->max, 100.0);

    int pressed = 0;
    row.setButton("Go", 3, [&] { ++pressed; });
    ASSERT_NE(row.getButton(), nullptr);
    row.getButton()->callback();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(row.getButton()->id, 3);

    row.destroyValue();
    EXPECT_EQ(row.kind(), MultiData::MULTI_STRING_ARRAY);
}
