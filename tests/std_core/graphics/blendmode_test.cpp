// Blend kernels at 8 and 16 bits: hand-worked results per mode, the early returns, saturation
// against colours out of range, and agreement of the two depths on a random grid.
#include "std_core/graphics/blendmode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

namespace {

using Pixel8 = std::array<std::uint8_t, 4>;
using Pixel16 = std::array<std::uint16_t, 4>;

Pixel16 widen(const Pixel8& p) {
    return {std::uint16_t(p[0] * 257), std::uint16_t(p[1] * 257), std::uint16_t(p[2] * 257),
            std::uint16_t(p[3] * 257)};
}

Pixel8 blended8(Pixel8 p, const QMDoubleColor& c, int mode) {
    blendPixel8(p.data(), c, mode);
    return p;
}

Pixel16 blended16(Pixel16 p, const QMDoubleColor& c, int mode) {
    blendPixel16(p.data(), c, mode);
    return p;
}

// Backdrop samples are fifths of M, so D / M is 0.8, 0.4, 0 and da = 0.6; the source colour
// is dyadic. The cases avoid results that land on a whole number, where rounding could go
// either way.
const Pixel8 kBackdrop = {204, 102, 0, 153};
const double kS[3] = {0.5, 0.25, 0.75};

struct ModeCase {
    int mode;
    double sa;
    Pixel8 out8;
    Pixel16 out16;
};

// Worked examples, sa = 1/4: ao = 0.25 + 0.6 - 0.15 = 0.7, alpha trunc(0.7 M) = 178 / 45874.
//   normal R: (204 × 0.6 × 0.75 + 0.25 × 0.5 × 255) / 0.7 = 123.675 / 0.7 = 176.7
//   screen R: sc = 0.125, dc = 0.48, co = 0.605 - 0.06 = 0.545, 0.545 × 255 / 0.7 = 198.5
//   add R: e = 0.85, v = 0.125 + 0.48 = 0.605, 0.605 × 255 / 0.85 = 181.5, alpha 216.75
//   erase: 0.75 × 153 = 114.75; opacity mask: L = 0.38175, 0.38175 × 153 × 0.25 = 14.6
const ModeCase kModeCases[] = {
    {BLEND_SCREEN, 0.25, {198, 104, 68, 178}, {51023, 26916, 17554, 45874}},
    {BLEND_OVERLAY, 0.25, {193, 85, 27, 178}, {49619, 22001, 7021, 45874}},
    {BLEND_MULTIPLY, 0.25, {171, 80, 27, 178}, {44002, 20596, 7021, 45874}},
    {BLEND_HARD_LIGHT, 0.25, {193, 85, 54, 178}, {49619, 22001, 14043, 45874}},
    {BLEND_DARKEN, 0.25, {176, 88, 27, 178}, {45406, 22703, 7021, 45874}},
    {BLEND_LIGHTEN, 0.25, {193, 96, 68, 178}, {49619, 24809, 17554, 45874}},
    {BLEND_NORMAL, 0.25, {176, 88, 68, 178}, {45406, 22703, 17554, 45874}},
    {BLEND_ADD, 0.25, {181, 90, 56, 216}, {46645, 23322, 14456, 55704}},
    {BLEND_ERASE, 0.25, {204, 102, 0, 114}, {52428, 26214, 0, 29490}},
    {BLEND_OPACITY_MASK, 0.25, {204, 102, 0, 14}, {52428, 26214, 0, 3752}},
    // sa = 3/4: ao = 0.9, alpha 229.5 / 58981.5.
    {BLEND_SCREEN, 0.75, {191, 108, 159, 229}, {49151, 27852, 40959, 58981}},
    {BLEND_OVERLAY, 0.75, {178, 63, 63, 229}, {45874, 16383, 16383, 58981}},
    {BLEND_HARD_LIGHT, 0.75, {178, 63, 127, 229}, {45874, 16383, 32767, 58981}},
    {BLEND_DARKEN, 0.75, {140, 70, 63, 229}, {36044, 18022, 16383, 58981}},
    {BLEND_LIGHTEN, 0.75, {178, 89, 159, 229}, {45874, 22937, 40959, 58981}},
    {BLEND_NORMAL, 0.75, {140, 70, 159, 229}, {36044, 18022, 40959, 58981}},
    // e = 1.35 clamps to 1: alpha M; R: v = 0.375 + 0.48 = 0.855, 0.855 × 255 = 218.0.
    {BLEND_ADD, 0.75, {218, 109, 143, 255}, {56032, 28016, 36863, 65535}},
    {BLEND_ERASE, 0.75, {204, 102, 0, 38}, {52428, 26214, 0, 9830}},
    {BLEND_OPACITY_MASK, 0.75, {204, 102, 0, 43}, {52428, 26214, 0, 11258}},
};

} // namespace

TEST(BlendMode, HandWorkedResultsPerModeAtBothDepths) {
    for (const ModeCase& c : kModeCases) {
        const QMDoubleColor color(kS[0], kS[1], kS[2], c.sa);
        EXPECT_EQ(blended8(kBackdrop, color, c.mode), c.out8) << c.mode << " sa " << c.sa;
        EXPECT_EQ(blended16(widen(kBackdrop), color, c.mode), c.out16) << c.mode << " sa " << c.sa;
    }
}

// Overlay tests the backdrop per channel (da < 2 dc holds for R only) and hard light the
// source (sa < 2 sc for B only), so the cases above take both branches of each.
TEST(BlendMode, NormalEntryPointsAndUnknownModesAgree) {
    const QMDoubleColor colors[] = {
        {kS[0], kS[1], kS[2], 0.25}, {0.1, 0.9, 0.3, 0.6}, {0.7, 0.2, 0.4, 1.0}};
    const Pixel8 pixels[] = {kBackdrop, {0, 0, 0, 0}, {255, 255, 255, 255}, {17, 99, 250, 3}};
    for (const QMDoubleColor& c : colors)
        for (const Pixel8& p : pixels) {
            Pixel8 viaNormal = p;
            blendNormal8(viaNormal.data(), c);
            Pixel16 viaNormal16 = widen(p);
            blendNormal16(viaNormal16.data(), c);
            for (int mode : {int(BLEND_NORMAL), 12, -1, 1000}) {
                EXPECT_EQ(blended8(p, c, mode), viaNormal) << mode;
                EXPECT_EQ(blended16(widen(p), c, mode), viaNormal16) << mode;
            }
        }
}

TEST(BlendMode, NormalReplacesAtFullAlphaAndTruncatesOntoTransparent) {
    const QMDoubleColor opaque(kS[0], kS[1], kS[2], 1.0);
    EXPECT_EQ(blended8({1, 2, 3, 0}, opaque, BLEND_NORMAL), (Pixel8{127, 63, 191, 255}));
    EXPECT_EQ(blended8(kBackdrop, opaque, BLEND_NORMAL), (Pixel8{127, 63, 191, 255}));
    EXPECT_EQ(blended16({1, 2, 3, 0}, opaque, BLEND_NORMAL), (Pixel16{32767, 16383, 49151, 65535}));
    // Onto transparent: ao = sa, so colour (0.5 × S × M) / 0.5 and alpha trunc(0.5 M).
    const QMDoubleColor half(kS[0], kS[1], kS[2], 0.5);
    EXPECT_EQ(blended8({9, 9, 9, 0}, half, BLEND_NORMAL), (Pixel8{127, 63, 191, 127}));
    EXPECT_EQ(blended16({9, 9, 9, 0}, half, BLEND_NORMAL), (Pixel16{32767, 16383, 49151, 32767}));
}

TEST(BlendMode, ZeroSourceAlpha) {
    const QMDoubleColor clear(0.9, 0.1, 0.5, 0.0);
    const Pixel8 pixels[] = {kBackdrop, {255, 255, 255, 255}, {10, 20, 30, 0}, {200, 7, 99, 1}};
    for (const Pixel8& p : pixels)
        for (int mode = -1; mode <= 12; ++mode) {
            const Pixel8 out = blended8(p, clear, mode);
            const Pixel16 out16 = blended16(widen(p), clear, mode);
            if (mode == BLEND_OPACITY_MASK) {
                EXPECT_EQ(out, (Pixel8{p[0], p[1], p[2], 0}));
                EXPECT_EQ(out16[3], 0);
            } else if (mode == BLEND_DARKEN || mode == BLEND_LIGHTEN) {
                // The backdrop is recomputed: each sample may come out one below.
                const Pixel16 wide = widen(p);
                for (int i = 0; i < 4; ++i) {
                    EXPECT_TRUE(out[i] == p[i] || out[i] + 1 == p[i]) << mode << " " << i;
                    EXPECT_TRUE(out16[i] == wide[i] || out16[i] + 1 == wide[i]) << mode;
                }
                if (p[3] == 0) {
                    EXPECT_EQ(out, p) << "both alphas 0 leave the pixel";
                }
            } else {
                EXPECT_EQ(out, p) << mode;
                EXPECT_EQ(out16, widen(p)) << mode;
            }
        }
}

TEST(BlendMode, EraseAndAdd) {
    EXPECT_EQ(blended8(kBackdrop, QMDoubleColor(0.3, 0.3, 0.3, 1.0), BLEND_ERASE),
              (Pixel8{204, 102, 0, 0}));
    EXPECT_EQ(blended16(widen(kBackdrop), QMDoubleColor(0.3, 0.3, 0.3, 1.0), BLEND_ERASE),
              (Pixel16{52428, 26214, 0, 0}));
    // 0.6 + 0.6 clamps to 1.
    EXPECT_EQ(blended8(kBackdrop, QMDoubleColor(0, 0, 0, 0.6), BLEND_ADD)[3], 255);
    EXPECT_EQ(blended16(widen(kBackdrop), QMDoubleColor(0, 0, 0, 0.6), BLEND_ADD)[3], 65535);
    // Sums above white clamp per channel: v = 1 and e = 1.
    EXPECT_EQ(blended8({250, 250, 250, 255}, QMDoubleColor(1, 1, 1, 0.5), BLEND_ADD),
              (Pixel8{255, 255, 255, 255}));
}

TEST(BlendMode, HueTakesOnlyTheSourceHue) {
    const QMDoubleColor green(0, 1, 0, 1), halfGreen(0, 1, 0, 0.5), red(1, 0, 0, 1);
    // Red backdrop, green source: hue 120 at the backdrop's saturation 1 and value 1.
    EXPECT_EQ(blended8({255, 0, 0, 200}, green, BLEND_HUE), (Pixel8{0, 255, 0, 200}));
    EXPECT_EQ(blended16({65535, 0, 0, 51400}, green, BLEND_HUE), (Pixel16{0, 65535, 0, 51400}));
    // Half alpha: 0.5 × 255 + 0 × 0.5 = 127.5 on R and the same on G.
    EXPECT_EQ(blended8({255, 0, 0, 200}, halfGreen, BLEND_HUE), (Pixel8{127, 127, 0, 200}));
    EXPECT_EQ(blended16({65535, 0, 0, 7}, halfGreen, BLEND_HUE), (Pixel16{32767, 32767, 0, 7}));
    // A grey backdrop has saturation 0 and stays grey.
    for (const Pixel8& grey : {Pixel8{100, 100, 100, 255}, Pixel8{0, 0, 0, 30}}) {
        const Pixel8 out = blended8(grey, red, BLEND_HUE);
        EXPECT_EQ(out[0], out[1]);
        EXPECT_EQ(out[1], out[2]);
        EXPECT_LE(std::abs(out[0] - grey[0]), 1);
        EXPECT_EQ(out[3], grey[3]);
        const Pixel16 out16 = blended16(widen(grey), red, BLEND_HUE);
        EXPECT_EQ(out16[0], out16[1]);
        EXPECT_EQ(out16[1], out16[2]);
    }
}

// Soft light mixes the multiply result P and the screen result Q by k = D / M, alpha included.
// Backdrop (0, 51, 153, 255), S as above, sa = 1/4 (ao = 1):
//   P = trunc((0, 0.1625, 0.5625) × 255) = (0, 41, 143), Q = trunc((0.125, 0.25, 0.675) × 255)
//   = (31, 63, 172); G: 0.8 × 41 + 0.2 × 63 = 45.4; B: 0.4 × 143 + 0.6 × 172 = 160.4;
//   R (k = 0) takes P and alpha (k = 1) takes Q.
TEST(BlendMode, SoftLightMixesMultiplyAndScreen) {
    const QMDoubleColor color(kS[0], kS[1], kS[2], 0.25);
    const Pixel8 opaque = {0, 51, 153, 255};
    EXPECT_EQ(blended8(opaque, color, BLEND_SOFT_LIGHT), (Pixel8{0, 45, 160, 255}));
    EXPECT_EQ(blended16(widen(opaque), color, BLEND_SOFT_LIGHT), (Pixel16{0, 11795, 41286, 65535}));
    // A transparent backdrop takes the multiply result's alpha, trunc(0.25 × 255), and on R
    // (k = 0) its colour, 0.125 × 255 / 0.25 = 127.5.
    const Pixel8 clear = blended8({0, 51, 153, 0}, color, BLEND_SOFT_LIGHT);
    EXPECT_EQ(clear[3], 63);
    EXPECT_EQ(clear[0], 127);
}

TEST(BlendMode, BehindPlacesTheColourUnderThePixel) {
    const QMDoubleColor quarter(kS[0], kS[1], kS[2], 0.25), most(kS[0], kS[1], kS[2], 0.75);
    Pixel8 p = {1, 2, 3, 255};
    blendBehind8(p.data(), quarter);
    EXPECT_EQ(p, (Pixel8{1, 2, 3, 255}));
    p = {1, 2, 3, 0};
    blendBehind8(p.data(), quarter);
    EXPECT_EQ(p, (Pixel8{127, 63, 191, 63}));
    // ao = 0.7; R: (204 × 0.6 + 0.5 × 255 × 0.25 × 0.4) / 0.7 = 135.15 / 0.7 = 193.07.
    p = kBackdrop;
    blendBehind8(p.data(), quarter);
    EXPECT_EQ(p, (Pixel8{193, 96, 27, 178}));
    p = kBackdrop;
    blendBehind8(p.data(), most);
    EXPECT_EQ(p, (Pixel8{178, 89, 63, 229}));
}

// Colours from files can lie outside 0..1 or be NaN: every store saturates.
TEST(BlendMode, OutOfRangeColoursSaturate) {
    struct Case {
        QMDoubleColor color;
        int mode;
        Pixel8 out8;
        Pixel16 out16;
    };
    const Case cases[] = {
        {{2, -1, NAN, 1}, BLEND_NORMAL, {255, 0, 0, 255}, {65535, 0, 0, 65535}},
        // ao = 1.5 + 0.6 - 0.9 = 1.2 > 1.
        {{2, 2, 2, 1.5}, BLEND_NORMAL, {255, 255, 255, 255}, {65535, 65535, 65535, 65535}},
        {{5, 5, 5, 1}, BLEND_SCREEN, {255, 255, 255, 255}, {65535, 65535, 65535, 65535}},
        {{-5, -5, -5, 1}, BLEND_MULTIPLY, {0, 0, 0, 255}, {0, 0, 0, 65535}},
        {{0, 0, 0, 2}, BLEND_ERASE, {204, 102, 0, 0}, {52428, 26214, 0, 0}},
        {{10, 10, 10, 1}, BLEND_OPACITY_MASK, {204, 102, 0, 255}, {52428, 26214, 0, 65535}},
        {{1, 1, 1, -1}, BLEND_OPACITY_MASK, {204, 102, 0, 0}, {52428, 26214, 0, 0}},
        // Hue with sa = 2: H = (0, 0, 0.8 M); (1 - 2) × D + H × 2 is below 0 on R and G and
        // above M on B.
        {{0, 0, 1, 2}, BLEND_HUE, {0, 0, 255, 153}, {0, 0, 65535, 39321}},
        // A NaN alpha clamps the sum to 0, which leaves the pixel.
        {{NAN, NAN, NAN, NAN}, BLEND_ADD, {204, 102, 0, 153}, {52428, 26214, 0, 39321}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(blended8(kBackdrop, c.color, c.mode), c.out8) << c.mode;
        EXPECT_EQ(blended16(widen(kBackdrop), c.color, c.mode), c.out16) << c.mode;
    }
    for (int mode = 0; mode <= 11; ++mode) {
        blended8(kBackdrop, QMDoubleColor(1e300, -1e300, NAN, 0.5), mode);
        blended16(widen(kBackdrop), QMDoubleColor(1e300, -1e300, NAN, NAN), mode);
    }
}

// An independent check of both depths: the 8-bit result is within one step of the 16-bit
// result of the widened pixel, shifted down by 8 bits. Hue and soft light truncate twice in a
// row (the HSV or multiply/screen samples, then the mix), so they may differ by two.
TEST(BlendMode, EightBitAgreesWithSixteenBitShiftedDown) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> sample(0, 255);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int n = 0; n < 4000; ++n) {
        const Pixel8 p = {std::uint8_t(sample(random)), std::uint8_t(sample(random)),
                          std::uint8_t(sample(random)), std::uint8_t(sample(random))};
        const double alphas[] = {0.0, 1.0, unit(random)};
        const QMDoubleColor c(unit(random), unit(random), unit(random), alphas[n % 3]);
        for (int mode = 0; mode <= 11; ++mode) {
            const Pixel8 out8 = blended8(p, c, mode);
            const Pixel16 out16 = blended16(widen(p), c, mode);
            const int tolerance = mode == BLEND_HUE || mode == BLEND_SOFT_LIGHT ? 2 : 1;
            for (int i = 0; i < 4; ++i)
                ASSERT_LE(std::abs(out8[i] - (out16[i] >> 8)), tolerance)
                    << "mode " << mode << " sample " << i << " pixel " << int(p[0]) << " "
                    << int(p[1]) << " " << int(p[2]) << " " << int(p[3]) << " colour " << c.r << " "
                    << c.g << " " << c.b << " " << c.a;
        }
    }
}

// The 8-bit quotient table must hold exactly what the run-time division gives.
TEST(BlendMode, SampleQuotientTableMatchesTheDivision) {
    volatile double m = 255.0;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(blend::unit(std::uint8_t(i)), i / m) << i;
}
