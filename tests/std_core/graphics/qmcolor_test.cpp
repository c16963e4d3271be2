// Colour records and the hue, HSV and HSL conversions, checked against hand-worked values.
#include "std_core/graphics/qmcolor.h"
#include "std_core/data/qmarray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<QMRGBColor>);
static_assert(std::is_trivially_copyable_v<QMDoubleColor>);
static_assert(std::is_standard_layout_v<QMRGBColor> && sizeof(QMRGBColor) == 4 * sizeof(float));
static_assert(std::is_standard_layout_v<QMDoubleColor> &&
              sizeof(QMDoubleColor) == 4 * sizeof(double));

TEST(QMColor, DefaultsAreOpaqueBlackAndConvertToTheUnitScale) {
    EXPECT_EQ(QMRGBColor(), QMRGBColor(0, 0, 0, 255));
    EXPECT_EQ(toDoubleColor(QMRGBColor()), QMDoubleColor(0, 0, 0, 1));
    EXPECT_EQ(toDoubleColor(QMRGBColor(255, 51, 0, 127.5f)), QMDoubleColor(1, 0.2, 0, 0.5));
    EXPECT_NE(QMRGBColor(1, 2, 3, 4), QMRGBColor(1, 2, 3, 5));

    QMArray<QMRGBColor> palette;
    EXPECT_EQ(palette.last(), QMRGBColor());
    palette.append(QMRGBColor(10, 20, 30, 40));
    palette.append(QMRGBColor(50, 60, 70, 80));
    EXPECT_EQ(palette.last(), QMRGBColor(50, 60, 70, 80));
}

TEST(QMColor, HueOfColourValues) {
    struct Case {
        double r, g, b, hue;
    };
    const Case cases[] = {
        {1, 0, 0, 0},   {0, 1, 0, 120},   {0, 0, 1, 240},  {0.4, 0.4, 0.4, 0},
        {0, 0, 0, 0},   {1, 0, 0.5, 330}, {1, 0.5, 0, 30}, {1, 1, 0, 60},
        {0, 1, 1, 180}, {1, 0, 1, 300},   {0.5, 1, 0, 90}, {0, 0.5, 1, 210},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(rgbToHue(QMDoubleColor(c.r, c.g, c.b, 0.3)), c.hue, 1e-9)
            << c.r << " " << c.g << " " << c.b;
        float h, s, v;
        const float rgb[3] = {float(c.r * 255), float(c.g * 255), float(c.b * 255)};
        rgbToHsv(rgb, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-3) << c.r << " " << c.g << " " << c.b;
    }
    // Hues just below the wrap stay below 360: (1, 0, 1e-9) is a hair short of red.
    const double nearRed = rgbToHue(QMDoubleColor(1, 0, 1e-9, 1));
    EXPECT_LT(nearRed, 360.0);
    EXPECT_GT(nearRed, 359.999);
}

TEST(QMColor, HsvOfPixelsAndColours) {
    struct Case {
        std::uint8_t p[3];
        float hue, saturation, value;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0},          {{255, 255, 255}, 0, 0, 1},       {{255, 0, 0}, 0, 1, 1},
        {{0, 102, 204}, 210, 1, 0.8f}, {{204, 102, 102}, 0, 0.5f, 0.8f},
    };
    for (const Case& c : cases) {
        float h, s, v;
        rgb8ToHsv(c.p, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-3);
        EXPECT_NEAR(s, c.saturation, 1e-6);
        EXPECT_NEAR(v, c.value, 1e-6);
        const std::uint16_t p16[3] = {std::uint16_t(c.p[0] * 257), std::uint16_t(c.p[1] * 257),
                                      std::uint16_t(c.p[2] * 257)};
        rgb16ToHsv(p16, h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-3);
        EXPECT_NEAR(s, c.saturation, 1e-6);
        EXPECT_NEAR(v, c.value, 1e-6);
        rgbToHsv(QMRGBColor(c.p[0], c.p[1], c.p[2], 9), h, s, v);
        EXPECT_NEAR(h, c.hue, 1e-3);
        EXPECT_NEAR(v, c.value, 1e-6);
    }
}

// Every 7th value per channel (about 50,000 colours) through HSV and back to 8 bits.
TEST(QMColor, EightBitColoursSurviveTheHsvRoundTrip) {
    int worst = 0;
    for (int r = 0; r < 256; r += 7)
        for (int g = 0; g < 256; g += 7)
            for (int b = 0; b < 256; b += 7) {
                const std::uint8_t in[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                float h, s, v;
                rgb8ToHsv(in, h, s, v);
                std::uint8_t out[3];
                hsvToRgb8(h, s, v, out);
                for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(out[i] - in[i]));
                ASSERT_LE(worst, 1) << r << " " << g << " " << b;
            }
    // The ends of the range come back exactly.
    const std::uint8_t white[3] = {255, 255, 255};
    float h, s, v;
    rgb8ToHsv(white, h, s, v);
    std::uint8_t out[3];
    hsvToRgb8(h, s, v, out);
    EXPECT_EQ(out[0] + out[1] + out[2], 3 * 255);
}

// The wrap and the sector use the single-precision reciprocals of 360 and 60, so hue 300
// gives f = 300 × float(1/60) = 5.0000005: x = 4.8e-7 and q = 0.9999995, stored as 254.
TEST(QMColor, HsvToRgbWrapsTheHue) {
    struct Case {
        float hue;
        std::uint8_t rgb[3];
    };
    const Case cases[] = {
        {0, {255, 0, 0}},
        {720, {255, 0, 0}},
        {-360, {255, 0, 0}},
        {1080, {255, 0, 0}},
        {300, {255, 0, 254}},
        {-60, {255, 0, 254}},
        {120, {0, 255, 0}},
        {-240, {0, 255, 0}},
        {240, {0, 0, 255}},
        {30, {255, 127, 0}},
        {-330, {255, 127, 0}},
        // Just below 360: sector 5 with x = 0.99167, q = 0.00833 × 255 = 2.1.
        {359.5f, {255, 0, 2}},
        {-0.5f, {255, 0, 2}},
        {719.5f, {255, 0, 2}},
    };
    for (const Case& c : cases) {
        std::uint8_t out[3];
        hsvToRgb8(c.hue, 1, 1, out);
        EXPECT_EQ(out[0], c.rgb[0]) << c.hue;
        EXPECT_EQ(out[1], c.rgb[1]) << c.hue;
        EXPECT_EQ(out[2], c.rgb[2]) << c.hue;
    }
    std::uint16_t out16[3];
    hsvToRgb16(0, 1, 1, out16);
    EXPECT_EQ(out16[0], 65535);
    EXPECT_EQ(out16[1], 0);
    EXPECT_EQ(out16[2], 0);
    hsvToRgb16(123, 0, 1, out16);
    EXPECT_EQ(out16[0] + out16[1] + out16[2], 3 * 65535);
    hsvToRgb16(30, 1, 1, out16);
    EXPECT_EQ(out16[1], 32767);

    // A NaN or huge hue takes the last sector instead of an undefined conversion.
    std::uint8_t out[3];
    hsvToRgb8(NAN, 1, 1, out);
    EXPECT_EQ(out[0], 255);
    hsvToRgb8(3e38f, 1, 1, out);
    EXPECT_EQ(out[0], 255);
}

TEST(QMColor, HsvToRgbValuesAndOverloads) {
    const std::array<float, 3> grey = hsvToRgb(200, 0, 0.5f);
    EXPECT_EQ(grey, (std::array<float, 3>{127.5f, 127.5f, 127.5f}));
    const std::array<float, 3> orange = hsvToRgb(30, 1, 1);
    EXPECT_FLOAT_EQ(orange[0], 255);
    EXPECT_FLOAT_EQ(orange[1], 127.5f);
    EXPECT_FLOAT_EQ(orange[2], 0);

    QMRGBColor c(1, 2, 3, 77);
    hsvToRgb(c, 30, 1, 1);
    EXPECT_EQ(c, QMRGBColor(orange[0], orange[1], orange[2], 77));

    // Values outside 0..1 saturate in the pixel forms instead of wrapping.
    std::uint8_t out[3];
    hsvToRgb8(0, 1, 2, out);
    EXPECT_EQ(out[0], 255);
    hsvToRgb8(0, 2, 1, out);
    EXPECT_EQ(out[1], 0);
}

TEST(QMColor, HslOfPixels) {
    struct Case {
        std::uint8_t p[3];
        float hue, saturation, lightness;
    };
    // Pure red lands on sextant 6 (5 + b' with b' = 1), so its hue is 360.
    const Case cases[] = {
        {{255, 255, 255}, 0, 0, 1},
        {{0, 0, 0}, 0, 0, 0},
        {{128, 128, 128}, 0, 0, 128 / 255.0f},
        {{255, 0, 0}, 360, 1, 0.5f},
        {{255, 255, 0}, 60, 1, 0.5f},
        {{0, 255, 0}, 120, 1, 0.5f},
        {{0, 255, 255}, 180, 1, 0.5f},
        {{0, 0, 255}, 240, 1, 0.5f},
        {{255, 0, 255}, 300, 1, 0.5f},
        // R max, G not min: 1 - g' = 128/255.
        {{255, 128, 0}, 60 * 128 / 255.0f, 1, 0.5f},
        // G max, B min: 1 + r' = 1 + 127/255.
        {{128, 255, 0}, 60 * 382 / 255.0f, 1, 0.5f},
        // B max, R min: 3 + g' = 3.5. Lightness 256/510 > 0.5: s = (128/255) / (254/255).
        {{64, 128, 192}, 210, 128 / 254.0f, 256 / 510.0f},
        // Lightness 128/510 <= 0.5: s = (64/255) / (128/255).
        {{32, 64, 96}, 210, 0.5f, 128 / 510.0f},
        // B max, R not min: 5 - r' with r' = (200 - 100) / 200.
        {{100, 0, 200}, 270, 1, 200 / 510.0f},
    };
    for (const Case& c : cases) {
        float h, s, l;
        rgb8ToHsl(c.p, h, s, l);
        EXPECT_NEAR(h, c.hue, 1e-3) << int(c.p[0]) << " " << int(c.p[1]) << " " << int(c.p[2]);
        EXPECT_NEAR(s, c.saturation, 1e-6) << int(c.p[0]) << " " << int(c.p[1]);
        EXPECT_NEAR(l, c.lightness, 1e-6) << int(c.p[0]) << " " << int(c.p[1]);
    }
}
