// The nearest-colour mapping and the k-means step: their opposite tie rules, what transparent
// pixels take part in, empty buckets and palettes, and colours from files outside 0..255.
#include "core/imageeffect/palettereduction.h"

#include "core/imageeffect/colormatch.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

using testimage::Rgba8;

QMArray<QMRGBColor> paletteOf(std::initializer_list<QMRGBColor> colors) {
    QMArray<QMRGBColor> palette;
    for (const QMRGBColor& c : colors) palette.append(c);
    return palette;
}

std::vector<QMRGBColor> entries(const QMArray<QMRGBColor>& palette) {
    return std::vector<QMRGBColor>(palette.begin(), palette.end());
}

const QMRGBColor kOpaqueBlack(0, 0, 0, 255);

} // namespace

TEST(PaletteReduction, TieRulesAreOpposite) {
    // (100, 100, 100) lies at squared distance 100 from entries 1 and 3, farther from 0 and 2.
    const QMArray<QMRGBColor> palette =
        paletteOf({{0, 0, 0, 255}, {110, 100, 100, 255}, {200, 0, 0, 255}, {100, 90, 100, 255}});
    IntImage image = testimage::pixelRow({{100, 100, 100, 255}});
    EXPECT_EQ(
        entries(refinePalette(image, palette)),
        (std::vector<QMRGBColor>{kOpaqueBlack, kOpaqueBlack, kOpaqueBlack, {100, 100, 100, 255}}));
    const QMArray<QMRGBColor> output =
        paletteOf({{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}});
    mapToNearestColor(image, palette, output);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{2, 2, 2, 255}));
}

TEST(PaletteReduction, RefineAveragesVisiblePixels) {
    struct Case {
        const char* what;
        std::vector<Rgba8> pixels;
        std::vector<QMRGBColor> palette;
        std::vector<QMRGBColor> refined;
    };
    const Case cases[] = {
        {"mean of two",
         {{10, 20, 30, 255}, {30, 40, 50, 9}},
         {{0, 0, 0, 255}},
         {{20, 30, 40, 255}}},
        {"transparent pixels are left out",
         {{10, 20, 30, 255}, {250, 250, 250, 0}},
         {{0, 0, 0, 255}},
         {{10, 20, 30, 255}}},
        // 16 × (1/3) + 48 × (1/3) + 48 × (1/3) in double, then rounded to single precision.
        {"thirds",
         {{16, 16, 16, 255}, {48, 48, 48, 255}, {48, 48, 48, 255}},
         {{0, 0, 0, 255}},
         {{float(16 * (1.0 / 3) + 48 * (1.0 / 3) + 48 * (1.0 / 3)),
           float(16 * (1.0 / 3) + 48 * (1.0 / 3) + 48 * (1.0 / 3)),
           float(16 * (1.0 / 3) + 48 * (1.0 / 3) + 48 * (1.0 / 3)), 255}}},
        // Cell centres: entries 2 and 3 attract nothing and become opaque black.
        {"empty buckets",
         {{48, 48, 48, 255}, {208, 208, 208, 255}},
         {{48, 48, 48, 255}, {208, 208, 208, 255}, {16, 16, 16, 255}, {16, 16, 48, 255}},
         {{48, 48, 48, 255}, {208, 208, 208, 255}, kOpaqueBlack, kOpaqueBlack}},
        // Truncated distances 10.24 and 10.89 are both 10: the later entry wins.
        {"truncated tie",
         {{100, 100, 100, 255}},
         {{103.2f, 100, 100, 255}, {103.3f, 100, 100, 255}},
         {kOpaqueBlack, {100, 100, 100, 255}}},
        // Nothing lies within 195075 of these legacy entries: the pixel joins the first.
        {"entries beyond the cube",
         {{5, 5, 5, 255}},
         {{1e6f, 0, 0, 255}, {-1e6f, 0, 0, 255}},
         {{5, 5, 5, 255}, kOpaqueBlack}},
        {"fully transparent image", {{5, 5, 5, 0}}, {{9, 9, 9, 255}}, {kOpaqueBlack}},
    };
    for (const Case& c : cases) {
        IntImage image(int(c.pixels.size()), 1, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        for (int x = 0; x < int(c.pixels.size()); ++x) image.setPixel(x, 0, c.pixels[x].data());
        QMArray<QMRGBColor> palette;
        for (const QMRGBColor& e : c.palette) palette.append(e);
        EXPECT_EQ(entries(refinePalette(image, palette)), c.refined) << c.what;
    }
    EXPECT_EQ(refinePalette(testimage::pixelRow({{1, 2, 3, 255}}), QMArray<QMRGBColor>()).count, 0);
}

TEST(PaletteReduction, MapTouchesColourOnly) {
    // Every pixel is mapped whatever its alpha; the first of equally near entries wins and the
    // written colour is truncated and saturated.
    IntImage image = testimage::pixelRow(
        {{10, 10, 10, 0}, {200, 190, 180, 77}, {127, 127, 127, 255}, {5, 5, 5, 255}});
    const QMArray<QMRGBColor> search =
        paletteOf({{0, 0, 0, 255}, {254, 254, 254, 255}, {1, 1, 1, 255}});
    const QMArray<QMRGBColor> output =
        paletteOf({{20.9f, 30.5f, 40.1f, 255}, {300, -5, 255.9f, 255}, {7, 7, 7, 255}});
    mapToNearestColor(image, search, output);
    EXPECT_EQ(testimage::pixel8(image, 0, 0), (Rgba8{7, 7, 7, 0}));
    EXPECT_EQ(testimage::pixel8(image, 1, 0), (Rgba8{255, 0, 255, 77}));
    // 127 is 127 from both 0 and 254 on each channel, but 1 is nearer.
    EXPECT_EQ(testimage::pixel8(image, 2, 0), (Rgba8{7, 7, 7, 255}));
    EXPECT_EQ(testimage::pixel8(image, 3, 0), (Rgba8{7, 7, 7, 255}));

    IntImage tie = testimage::pixelRow({{127, 127, 127, 255}});
    mapToNearestColor(tie, paletteOf({{0, 0, 0, 255}, {254, 254, 254, 255}}),
                      paletteOf({{1, 2, 3, 255}, {4, 5, 6, 255}}));
    EXPECT_EQ(testimage::pixel8(tie, 0, 0), (Rgba8{1, 2, 3, 255}));

    IntImage untouched = testimage::pixelRow({{1, 2, 3, 4}});
    mapToNearestColor(untouched, QMArray<QMRGBColor>(), QMArray<QMRGBColor>());
    EXPECT_EQ(testimage::pixel8(untouched, 0, 0), (Rgba8{1, 2, 3, 4}));
}

// Each colour's mean sums its pixels' samples × 1/n in memory order; the pixels are gathered
// colour by colour over bands of rows, which must leave every addition where it was. A noisy
// layer taller than the bands, with transparent pixels, against that sum written out.
TEST(PaletteReduction, RefineSumsEachColourInMemoryOrder) {
    IntImage image(37, 150, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(image, 11);
    std::uint8_t* p = image.getData8();
    for (int i = 0; i < 37 * 150; ++i, p += 4)
        if (p[3] < 30) p[3] = 0;
    const QMArray<QMRGBColor> palette = paletteOf({{40, 40, 40, 255},
                                                   {200, 60, 60, 255},
                                                   {60, 200, 60, 255},
                                                   {60, 60, 200, 255},
                                                   {220, 220, 220, 255}});
    std::vector<colormatch::RGBf> rgbf;
    for (const QMRGBColor& c : palette) rgbf.push_back(colormatch::fromRgbColor(c));
    std::vector<QMRGBColor> expected;
    for (int j = 0; j < palette.count; ++j) {
        std::vector<const std::uint8_t*> members;
        const std::uint8_t* q = image.getData8();
        for (int i = 0; i < 37 * 150; ++i, q += 4)
            if (q[3] != 0 &&
                colormatch::nearestLastLeTruncated(q, rgbf.data(), palette.count).index == j)
                members.push_back(q);
        ASSERT_FALSE(members.empty()) << j;
        const double s = 1.0 / double(members.size());
        double sum[3] = {0.0, 0.0, 0.0};
        for (const std::uint8_t* m : members)
            for (int k = 0; k < 3; ++k) sum[k] += double(m[k]) * s;
        expected.push_back(QMRGBColor(float(sum[0]), float(sum[1]), float(sum[2]), 255.0f));
    }
    EXPECT_EQ(entries(refinePalette(image, palette)), expected);
}
