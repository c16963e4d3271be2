#include "std_core/data/numbertext.h"

#include "support/commalocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

std::string cFormat(double v) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return buffer;
}

const double kValues[] = {0.0,   -0.0,   0.5,       1.0 / 3.0, -2.25,
                          255.0, 1e-7,   0.0000005, 0.0000015, 123456789.123456789,
                          1e20,  -1e300, 2.5e-6};

} // namespace

TEST(NumberText, FormatsAsPrintfInTheCLocale) {
    for (double v : kValues) EXPECT_EQ(formatFixed6(v), cFormat(v)) << v;
    EXPECT_EQ(formatFixed6(INFINITY), "inf");
    EXPECT_EQ(formatFixed6(-INFINITY), "-inf");
    EXPECT_EQ(formatFixed6(NAN), cFormat(NAN));
}

TEST(NumberText, ParsesAsStrtodInTheCLocale) {
    struct Case {
        const char* text;
        double value;
        int consumed;
    };
    const Case cases[] = {{"0.5", 0.5, 3}, {"  -2.25x", -2.25, 7}, {"+1e3", 1000.0, 4},
                          {"abc", 0.0, 0}, {"", 0.0, 0},           {"0x10", 16.0, 4},
                          {"7,5", 7.0, 1}, {"\t3", 3.0, 2},        {".25", 0.25, 3}};
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(parseDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
    EXPECT_TRUE(std::isinf(parseDouble("inf")));
    EXPECT_TRUE(std::isnan(parseDouble("nan")));
    EXPECT_EQ(parseDouble(nullptr), 0.0);
}

TEST(NumberText, IgnoresACommaDecimalLocale) {
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(cFormat(0.5), "0,500000"); // the hazard these helpers exist for
    EXPECT_EQ(formatFixed6(0.5), "0.500000");
    EXPECT_EQ(parseDouble("0.5"), 0.5);
}

TEST(NumberText, WholeIntegersFillTheText) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"-1", -1},
        {"+7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1.5", std::nullopt},
        {"1e3", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"x", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseWholeInt(c.text), c.value) << c.text;
    EXPECT_EQ(parseWholeInt(nullptr), std::nullopt);
}

TEST(NumberText, ParseLeadingIntStopsAndSaturates) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"1.000000", 1},
        {"-3abc", -3},
        {" 12", 12},
        {"+0", 0},
        {"99999999999999999999", 2147483647},
        {"-99999999999999999999", -2147483647 - 1},
        {"2147483648", 2147483647},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"nan", std::nullopt},
        {".5", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseLeadingInt(c.text), c.value) << c.text;
    EXPECT_EQ(parseLeadingInt(nullptr), std::nullopt);
}

TEST(NumberText, ParseLeadingIntInRangeRefusesOverflow) {
    struct Case {
        const char* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {"12px", 12},
        {"\t 7", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseLeadingIntInRange(c.text), c.value) << c.text;
    EXPECT_EQ(parseLeadingIntInRange(nullptr), std::nullopt);
}
