#include "std_core/graphics/intimage.h"

#include "std_core/graphics/intimage_p.h"

#include "std_core/graphics/blendmode.h"
#include "std_core/graphics/matrix4d.h"
#include "std_core/graphics/qmcolor.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using testimage::fromAscii;
using testimage::pixel16;
using testimage::pixel8;
using testimage::Rgba8;
using testimage::samePixels;
using testimage::toAscii;
using Rows = std::vector<std::string>;

namespace {

constexpr int RGBA = IntImage::INT_IMG_RGBA;
constexpr int RGB = IntImage::INT_IMG_RGB;
constexpr int MONO = IntImage::INT_IMG_MONO;
constexpr int D8 = IntImage::INT_IMG_8;
constexpr int D16 = IntImage::INT_IMG_16;

} // namespace

TEST(IntImageStorage, DefaultAndCopiesOfTheEmptyImage) {
    const IntImage empty;
    IntImage copy(empty);
    IntImage assigned = testimage::solid(2, 2, {1, 2, 3, 4});
    assigned = empty;
    for (const IntImage* image :
         {&empty, static_cast<const IntImage*>(&copy), static_cast<const IntImage*>(&assigned)}) {
        EXPECT_EQ(image->getWidth(), 0);
        EXPECT_EQ(image->getHeight(), 0);
        EXPECT_EQ(image->getChannels(), 0);
        EXPECT_EQ(image->getColorChannels(), 0);
        EXPECT_EQ(image->getBitDepth(), D8);
        EXPECT_EQ(image->getPixelFormat(), RGB);
        EXPECT_EQ(image->getData(), nullptr);
    }
}

TEST(IntImageStorage, CreateLimits) {
    struct Case {
        int width, height, format, depth;
        bool ok;
        int channels;
    };
    const Case cases[] = {
        {1, 1, RGBA, D8, true, 4},           {3, 2, RGB, D16, true, 3},
        {3, 2, MONO, D8, true, 1},           {3, 2, 7, D8, true, 3},
        {0, 5, RGBA, D8, false, 0},          {5, 0, RGBA, D8, false, 0},
        {-1, 5, RGBA, D8, false, 0},         {5, -3, RGBA, D8, false, 0},
        {65536, 1, RGBA, D16, true, 4},      {65537, 1, MONO, D8, false, 0},
        {1, 65537, MONO, D8, false, 0},      {65536, 16385, RGBA, D8, false, 0},
        {32768, 32769, RGBA, D16, false, 0}, {65536, 65536, RGBA, D16, false, 0},
        {4, 4, RGBA, 2, false, 0},           {4, 4, RGBA, -1, false, 0},
    };
    for (const Case& c : cases) {
        IntImage image(2, 2, RGBA, D8);
        const bool ok = image.create(c.width, c.height, c.format, c.depth);
        const std::string label = std::to_string(c.width) + "x" + std::to_string(c.height) + " f" +
                                  std::to_string(c.format) + " d" + std::to_string(c.depth);
        EXPECT_EQ(ok, c.ok) << label;
        EXPECT_EQ(image.getWidth(), c.ok ? c.width : 0) << label;
        EXPECT_EQ(image.getHeight(), c.ok ? c.height : 0) << label;
        EXPECT_EQ(image.getChannels(), c.channels) << label;
        EXPECT_EQ(image.getData() != nullptr, c.ok) << label;
        if (c.ok) {
            // The last sample is addressable: the buffer holds what the size says.
            const std::size_t last = image.getSampleCount() - 1;
            if (c.depth == D8)
                image.getData8()[last] = 1;
            else
                image.getData16()[last] = 1;
        }
    }
    IntImage image(4, 4, RGBA, D8);
    EXPECT_FALSE(image.setSize(70000, 4));
    EXPECT_EQ(image.getWidth(), 0);
    EXPECT_TRUE(image.setSize(3, 3));
    EXPECT_EQ(image.getPixelFormat(), RGBA);
    EXPECT_FALSE(image.reallocate(3, 0, RGB, D16));
    EXPECT_EQ(image.getData(), nullptr);
}

TEST(IntImageStorage, CopiesAreDeep) {
    IntImage a = fromAscii({"rg", "bw"});
    IntImage b(a);
    IntImage c;
    c = a;
    const Rgba8 black = {0, 0, 0, 255};
    a.setPixel(0, 0, black.data());
    EXPECT_EQ(toAscii(b), (Rows{"rg", "bw"}));
    EXPECT_EQ(toAscii(c), (Rows{"rg", "bw"}));
    IntImage moved(std::move(b));
    EXPECT_EQ(b.getData(), nullptr);
    EXPECT_EQ(toAscii(moved), (Rows{"rg", "bw"}));
}

TEST(IntImagePixels, DepthAndFormatConversions) {
    IntImage rgba8(1, 1, RGBA, D8);
    const std::uint16_t in16[4] = {256, 65535, 255, 32768};
    rgba8.setPixel16(0, 0, in16);
    EXPECT_EQ(pixel8(rgba8, 0, 0), (Rgba8{1, 255, 0, 128}));
    EXPECT_EQ(pixel16(rgba8, 0, 0), (std::array<std::uint16_t, 4>{257, 65535, 0, 32896}));

    IntImage rgb16(1, 1, RGB, D16);
    const std::uint8_t in8[4] = {1, 2, 255, 9};
    rgb16.setPixel(0, 0, in8);
    EXPECT_EQ(pixel16(rgb16, 0, 0), (std::array<std::uint16_t, 4>{257, 514, 65535, 65535}));
    EXPECT_EQ(pixel8(rgb16, 0, 0), (Rgba8{1, 2, 255, 255}));

    IntImage mono(1, 1, MONO, D8);
    mono.setPixel(0, 0, in8);
    EXPECT_EQ(mono.getData8()[0], 1);
    EXPECT_EQ(pixel8(mono, 0, 0), (Rgba8{1, 1, 1, 255}));
}

TEST(IntImagePixels, DoublesTruncateAndSaturate) {
    IntImage image(1, 1, RGBA, D8);
    image.setPixelFromDoubles(0, 0, QMDoubleColor(0.5, 1.5, -0.25, 0.999));
    EXPECT_EQ(pixel8(image, 0, 0), (Rgba8{127, 255, 0, 254}));
    image.setColorFromDoubles(0, 0, QMDoubleColor(1.0, 0.0, 0.2, 0.0));
    EXPECT_EQ(pixel8(image, 0, 0), (Rgba8{255, 0, 51, 254}));

    IntImage deep(1, 1, RGBA, D16);
    deep.setPixelFromDoubles(0, 0, QMDoubleColor(0.5, 2.0, 0.0, 1.0));
    EXPECT_EQ(pixel16(deep, 0, 0), (std::array<std::uint16_t, 4>{32767, 65535, 0, 65535}));
}

TEST(IntImageWholeImage, FillAndAlphaOperations) {
    IntImage image = fromAscii({"rg", "h."});
    image.fill(QMDoubleColor(0.2, 0.4, 0.6, 0.0), true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel8(image, x, y)[0], 51);
    EXPECT_EQ(pixel8(image, 0, 0), (Rgba8{51, 102, 153, 255}));
    EXPECT_EQ(pixel8(image, 0, 1), (Rgba8{51, 102, 153, 128}));
    EXPECT_EQ(pixel8(image, 1, 1), (Rgba8{51, 102, 153, 0}));

    IntImage mono(3, 1, MONO, D16);
    mono.fill(QMDoubleColor(0.5, 1.0, 1.0, 1.0));
    EXPECT_EQ(mono.getData16()[2], 32767);

    IntImage alpha = fromAscii({"wh.r"});
    alpha.multiplyAlpha(0.5f);
    EXPECT_EQ(pixel8(alpha, 0, 0)[3], 127);
    EXPECT_EQ(pixel8(alpha, 1, 0)[3], 64);
    EXPECT_EQ(pixel8(alpha, 2, 0)[3], 0);
    alpha.multiplyAlpha(3.0f); // saturates: 127 × 3 and 64 × 3 = 192
    EXPECT_EQ(pixel8(alpha, 0, 0)[3], 255);
    EXPECT_EQ(pixel8(alpha, 1, 0)[3], 192);
    alpha.multiplyAlpha(-1.0f);
    EXPECT_EQ(pixel8(alpha, 0, 0)[3], 0);

    IntImage deep = testimage::solid(2, 1, {10, 20, 30, 255}, RGBA, D16);
    deep.multiplyAlpha(0.5f);
    EXPECT_EQ(pixel16(deep, 1, 0), (std::array<std::uint16_t, 4>{2570, 5140, 7710, 32767}));

    IntImage rgb = fromAscii({"rg"}, RGB);
    rgb.multiplyAlpha(0.0f);
    rgb.clearAlpha();
    EXPECT_EQ(toAscii(rgb), (Rows{"rg"}));

    IntImage clear = fromAscii({"rw"});
    clear.clearAlpha();
    EXPECT_EQ(pixel8(clear, 0, 0), (Rgba8{255, 0, 0, 0}));
}

TEST(IntImageWholeImage, MirrorKeepsTheMiddleColumn) {
    IntImage odd = fromAscii({"rgb", "kw."});
    odd.mirrorHorizontally();
    EXPECT_EQ(toAscii(odd), (Rows{"bgr", ".wk"}));
    IntImage even = fromAscii({"rgbw"}, MONO, D16);
    even.mirrorHorizontally();
    EXPECT_EQ(pixel16(even, 0, 0)[0], 65535);
    EXPECT_EQ(pixel16(even, 3, 0)[0], 65535);
    EXPECT_EQ(pixel16(even, 1, 0)[0], 0);
}

TEST(IntImageWholeImage, OpaqueBounds) {
    EXPECT_EQ(IntImage().getOpaqueBounds(), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(testimage::solid(4, 3, {0, 0, 0, 0}).getOpaqueBounds(), (PixelRect{0, 0, 0, 0}));
    EXPECT_EQ(testimage::solid(4, 3, {0, 0, 0, 0}, RGB).getOpaqueBounds(), (PixelRect{0, 0, 4, 3}));
    IntImage one = testimage::solid(6, 8, {9, 9, 9, 0});
    const Rgba8 dot = {0, 0, 0, 1};
    one.setPixel(3, 5, dot.data());
    EXPECT_EQ(one.getOpaqueBounds(), (PixelRect{3, 5, 1, 1}));
    EXPECT_EQ(fromAscii({"....", "..h.", "r...", "...."}).getOpaqueBounds(),
              (PixelRect{0, 1, 3, 2}));
}

TEST(IntImageCopies, CopyFromFormatsAndDepths) {
    // Same size and depth, format kept: an RGB source leaves the destination's alpha.
    IntImage dst = fromAscii({"h."});
    dst.copyFrom(fromAscii({"rg"}, RGB), false, false);
    EXPECT_EQ(pixel8(dst, 0, 0), (Rgba8{255, 0, 0, 128}));
    EXPECT_EQ(pixel8(dst, 1, 0), (Rgba8{0, 255, 0, 0}));

    // Re-created: the samples the source does not have get colour 0 and full alpha.
    IntImage fresh(1, 1, RGBA, D8);
    EXPECT_TRUE(fresh.copyFrom(fromAscii({"rgb"}, MONO), false, false));
    EXPECT_EQ(fresh.getWidth(), 3);
    EXPECT_EQ(pixel8(fresh, 0, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(pixel8(fresh, 2, 0), (Rgba8{0, 0, 0, 255}));

    // Adopting both: a plain copy.
    IntImage adopt;
    adopt.copyFrom(fromAscii({"hr"}, RGBA, D16), true, true);
    EXPECT_EQ(adopt.getBitDepth(), D16);
    EXPECT_EQ(adopt.getPixelFormat(), RGBA);
    EXPECT_EQ(toAscii(adopt), (Rows{"hr"}));

    // Different depths convert through 16 bits: high bytes, full alpha from RGB.
    IntImage deep(2, 1, RGB, D16);
    const std::uint16_t p[4] = {0x1234, 0xfffe, 0x00ff, 0};
    deep.setPixel16(0, 0, p);
    deep.setPixel16(1, 0, p);
    IntImage narrow(2, 1, RGBA, D8);
    narrow.copyFrom(deep, false, false);
    EXPECT_EQ(pixel8(narrow, 1, 0), (Rgba8{0x12, 0xff, 0x00, 255}));
}

namespace {

// A 4x4 source of sixteen distinct opaque colours, and an independent oracle for placements.
IntImage numbered4x4(int format = RGBA, int depth = D8) {
    IntImage image(4, 4, format, depth);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const Rgba8 p = {std::uint8_t(10 + x), std::uint8_t(20 + y), 7, 255};
            image.setPixel(x, y, p.data());
        }
    }
    return image;
}

// The destination after placing the numbered source at (x, y): source pixels where they land,
// the background elsewhere.
void expectPlaced(const IntImage& dst, int x, int y, Rgba8 background, const char* what) {
    for (int j = 0; j < dst.getHeight(); ++j) {
        for (int i = 0; i < dst.getWidth(); ++i) {
            const int sx = i - x, sy = j - y;
            const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
            const Rgba8 want =
                inside ? Rgba8{std::uint8_t(10 + sx), std::uint8_t(20 + sy), 7, 255} : background;
            EXPECT_EQ(pixel8(dst, i, j), want)
                << what << " at (" << x << ", " << y << ") pixel (" << i << ", " << j << ")";
        }
    }
}

const int kOffsets[][2] = {{-2, -1}, {-1, 0}, {0, 0},  {3, 3}, {4, 0},  {0, 4},
                           {-2, 3},  {3, -2}, {-4, 0}, {1, 2}, {-3, -3}};

} // namespace

TEST(IntImageCopies, PlacementClippingTable) {
    const Rgba8 background = {1, 2, 3, 4};
    for (const auto& o : kOffsets) {
        IntImage pasted = testimage::solid(4, 4, background);
        pasted.paste(numbered4x4(), o[0], o[1]);
        expectPlaced(pasted, o[0], o[1], background, "paste");

        // The general path pastes too: an RGB source converts at each pixel.
        IntImage converted = testimage::solid(4, 4, background, RGBA, D16);
        converted.paste(numbered4x4(RGB), o[0], o[1]);
        expectPlaced(converted, o[0], o[1], background, "paste RGB into 16-bit");

        for (int mode : {BLEND_NORMAL, BLEND_SCREEN}) {
            // An opaque source onto an opaque white-free background: normal replaces; the
            // placement is checked through normal, screen only has to touch the same pixels.
            IntImage composited = testimage::solid(4, 4, background);
            composited.composite(numbered4x4(), o[0], o[1], mode);
            if (mode == BLEND_NORMAL) {
                expectPlaced(composited, o[0], o[1], background, "composite");
            } else {
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) {
                        const bool inside =
                            i - o[0] >= 0 && i - o[0] < 4 && j - o[1] >= 0 && j - o[1] < 4;
                        EXPECT_EQ(pixel8(composited, i, j) != background, inside)
                            << "screen at (" << o[0] << ", " << o[1] << ") pixel " << i << "," << j;
                    }
            }
            IntImage general = testimage::solid(4, 4, background, RGB, D8);
            general.composite(numbered4x4(), o[0], o[1], mode);
            if (mode == BLEND_NORMAL)
                expectPlaced(general, o[0], o[1], {1, 2, 3, 255}, "composite onto RGB");
        }

        // copyRegionTo reads the region at (x, y): destination (i, j) = source (x + i, y + j).
        IntImage region = testimage::solid(4, 4, background);
        numbered4x4().copyRegionTo(region, o[0], o[1]);
        expectPlaced(region, -o[0], -o[1], background, "copyRegionTo");
    }
}

TEST(IntImageCopies, PasteAndCompositeEdges) {
    IntImage dst = fromAscii({"kkk", "kkk", "kkk"});
    dst.paste(fromAscii({"rgb", "wrg", "bwr"}), -1, -1);
    EXPECT_EQ(toAscii(dst), (Rows{"rgk", "wrk", "kkk"}));

    IntImage same = fromAscii({"kk", "kk"});
    same.composite(fromAscii({"rr"}), 0, 2, BLEND_NORMAL); // y = height
    same.composite(fromAscii({"r.", "r."}), 0, -5, BLEND_NORMAL);
    same.composite(fromAscii({".."}), 0, 0, BLEND_NORMAL); // alpha 0 leaves the destination
    EXPECT_EQ(toAscii(same), (Rows{"kk", "kk"}));
    same.composite(fromAscii({"rgbw"}), -2, 1, BLEND_NORMAL);
    EXPECT_EQ(toAscii(same), (Rows{"kk", "bw"}));
}

TEST(IntImageComposite, NormalOntoTransparentKeepsTheSourceAlpha) {
    // One row of every alpha: the vector kernel and its scalar tail both see each value.
    IntImage src(256, 1, RGBA, D8);
    for (int a = 0; a < 256; ++a) {
        const Rgba8 p = {std::uint8_t(a), 200, 17, std::uint8_t(a)};
        src.setPixel(a, 0, p.data());
    }
    IntImage dst = testimage::solid(256, 1, {90, 90, 90, 0});
    dst.composite(src, 0, 0, BLEND_NORMAL);
    EXPECT_EQ(pixel8(dst, 0, 0), (Rgba8{90, 90, 90, 0}));
    for (int a = 1; a < 256; ++a) {
        const Rgba8 p = pixel8(dst, a, 0);
        EXPECT_EQ(p[3], a);
        // The colour goes through the single-precision formula: the source or one below.
        EXPECT_LE(std::abs(p[1] - 200), 1) << a;
        EXPECT_LE(std::abs(p[0] - a), 1) << a;
    }
    EXPECT_EQ(pixel8(dst, 255, 0), (Rgba8{255, 200, 17, 255}));
}

TEST(IntImageComposite, NormalMixesByHand) {
    // sa = 51 (h = 0.2) of white onto opaque black: o = 1, colour trunc(255 × 0.2) = 51 or 50.
    IntImage dst = fromAscii({"k"});
    dst.composite(testimage::solid(1, 1, {255, 255, 255, 51}), 0, 0, BLEND_NORMAL);
    const Rgba8 p = pixel8(dst, 0, 0);
    EXPECT_GE(p[0], 50);
    EXPECT_LE(p[0], 51);
    EXPECT_EQ(p[3], 255);
    // Alpha 128 onto alpha 128: o = 0.502 × 0.498 + 0.502 = 0.752, alpha trunc(191.7) = 191.
    IntImage half = testimage::solid(1, 1, {0, 0, 0, 128});
    half.composite(testimage::solid(1, 1, {255, 0, 0, 128}), 0, 0, BLEND_NORMAL);
    EXPECT_EQ(pixel8(half, 0, 0)[3], 191);
}

TEST(IntImageComposite, VectorRowsMatchSinglePixels) {
    // 37 columns: full vectors, mixed ones and a scalar tail; each pixel composited alone runs
    // the scalar kernel, and the two must agree to the bit.
    IntImage src(37, 9, RGBA, D8), dst(37, 9, RGBA, D8);
    testimage::fillNoise(src, 1);
    testimage::fillNoise(dst, 2);
    for (int x = 0; x < 37; ++x) {
        Rgba8 p = pixel8(src, x, 0);
        p[3] = x % 3 == 0 ? 0 : 255; // runs of hidden and opaque pixels
        src.setPixel(x, 0, p.data());
        p = pixel8(src, x, 1);
        p[3] = x < 16 ? 0 : x < 32 ? 255 : p[3];
        src.setPixel(x, 1, p.data());
    }
    IntImage whole(dst);
    whole.composite(src, 0, 0, BLEND_NORMAL);
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 37; ++x) {
            IntImage one(1, 1, RGBA, D8), onto(1, 1, RGBA, D8);
            one.setPixel(0, 0, pixel8(src, x, y).data());
            onto.setPixel(0, 0, pixel8(dst, x, y).data());
            onto.composite(one, 0, 0, BLEND_NORMAL);
            ASSERT_EQ(pixel8(whole, x, y), pixel8(onto, 0, 0)) << x << "," << y;
        }
    }
}

TEST(IntImageComposite, EveryVectorWidthMatchesTheScalarPixel) {
    IntImage src(53, 1, RGBA, D8), dst(53, 1, RGBA, D8);
    testimage::fillNoise(src, 5);
    testimage::fillNoise(dst, 6);
    for (int x = 0; x < 32; ++x) {
        Rgba8 p = pixel8(src, x, 0);
        p[3] = x < 16 ? 0 : 255; // a hidden run, an opaque run, then mixed alphas
        src.setPixel(x, 0, p.data());
    }
    IntImage want(dst);
    for (int x = 0; x < 53; ++x) {
        IntImage one(1, 1, RGBA, D8);
        one.setPixel(0, 0, pixel8(src, x, 0).data());
        IntImage onto(1, 1, RGBA, D8);
        onto.setPixel(0, 0, pixel8(dst, x, 0).data());
        onto.composite(one, 0, 0, BLEND_NORMAL);
        want.setPixel(x, 0, pixel8(onto, 0, 0).data());
    }
    const auto kernels = image_detail::normalRow8Kernels();
    EXPECT_GE(kernels.size(), 1u);
    for (std::size_t k = 0; k < kernels.size(); ++k) {
        IntImage got(dst);
        kernels[k](got.getData8(), src.getData8(), 53);
        EXPECT_TRUE(samePixels(got, want)) << "kernel " << k;
    }
}

TEST(IntImageComposite, DirectPathAgreesWithTheGeneralPath) {
    // A grid of source alphas and colours over a grid of backdrops: 8-bit onto 8-bit runs the
    // direct kernels, the same pixels onto a 16-bit copy of the destination run the general path.
    const std::uint8_t alphas[] = {0, 1, 2, 64, 127, 128, 200, 254, 255};
    const std::uint8_t levels[] = {0, 1, 60, 128, 199, 255};
    const int n = int(sizeof alphas * sizeof levels * 3);
    IntImage src(n, int(sizeof alphas), RGBA, D8), dst(n, int(sizeof alphas), RGBA, D8);
    for (int y = 0; y < int(sizeof alphas); ++y) {
        int x = 0;
        for (std::uint8_t sa : alphas)
            for (std::uint8_t level : levels)
                for (int shade = 0; shade < 3; ++shade, ++x) {
                    const Rgba8 s = {level, std::uint8_t(255 - level), std::uint8_t(shade * 100),
                                     sa};
                    const Rgba8 d = {std::uint8_t(shade * 120), level, std::uint8_t(level / 2),
                                     alphas[y]};
                    src.setPixel(x, y, s.data());
                    dst.setPixel(x, y, d.data());
                }
    }
    for (int mode = -1; mode <= 12; ++mode) {
        // Hue and soft light round an intermediate result to samples (the HSV pixel, the
        // multiply and screen pixels) before mixing, so the two depths may part by one more.
        const int tolerance = mode == BLEND_HUE || mode == BLEND_SOFT_LIGHT ? 2 : 1;
        IntImage fast(dst);
        fast.composite(src, 0, 0, mode);
        IntImage deep(1, 1, RGBA, D16);
        deep.copyFrom(dst, true, false);
        deep.composite(src, 0, 0, mode);
        int worst = 0;
        for (int y = 0; y < dst.getHeight(); ++y)
            for (int x = 0; x < n; ++x) {
                const Rgba8 a = pixel8(fast, x, y);
                const Rgba8 b = pixel8(deep, x, y);
                for (int c = 0; c < 4; ++c) {
                    const int diff = std::abs(int(a[c]) - int(b[c]));
                    worst = std::max(worst, diff);
                    if (diff > tolerance)
                        ADD_FAILURE() << "mode " << mode << " pixel " << x << "," << y << " c" << c
                                      << ": " << int(a[c]) << " vs " << int(b[c]);
                }
            }
        EXPECT_LE(worst, tolerance) << "mode " << mode;
    }
}

TEST(IntImageComposite, GeneralPathFormats) {
    // An RGB source is copied in normal mode; a MONO destination keeps the red.
    IntImage rgba = fromAscii({"hh"});
    rgba.composite(fromAscii({"rg"}, RGB, D16), 1, 0, BLEND_NORMAL);
    EXPECT_EQ(toAscii(rgba), (Rows{"hr"}));
    IntImage mono = fromAscii({"kk"}, MONO);
    mono.composite(fromAscii({"r."}), 0, 0, BLEND_NORMAL);
    EXPECT_EQ(mono.getData8()[0], 255);
    EXPECT_EQ(mono.getData8()[1], 0);
    // Erase through the general path: alpha reduced by the source alpha, colour kept.
    IntImage deep = fromAscii({"r"}, RGBA, D16);
    deep.composite(fromAscii({"k"}), 0, 0, BLEND_ERASE);
    EXPECT_EQ(pixel16(deep, 0, 0), (std::array<std::uint16_t, 4>{65535, 0, 0, 0}));
}

TEST(IntImageComposite, RowParallelResultsMatchRowByRow) {
    // Every row composited alone runs on the calling thread; the parallel call must match it.
    for (int depth : {D8, D16}) {
        for (int mode : {BLEND_NORMAL, BLEND_MULTIPLY, BLEND_HUE}) {
            IntImage src(67, 41, RGBA, depth), dst(80, 50, RGBA, depth);
            testimage::fillNoise(src, 3);
            testimage::fillNoise(dst, 4);
            IntImage parallel(dst), serial(dst);
            parallel.composite(src, 5, 3, mode);
            for (int r = 0; r < src.getHeight(); ++r) {
                IntImage row(src.getWidth(), 1, RGBA, depth);
                src.copyRegionTo(row, 0, r);
                serial.composite(row, 5, 3 + r, mode);
            }
            EXPECT_TRUE(samePixels(parallel, serial)) << "depth " << depth << " mode " << mode;
        }
    }
}

TEST(IntImageResample, NearestNeighbourBlocksAndCentres) {
    IntImage up(4, 4, RGBA, D8);
    up.resampleFrom(fromAscii({"rg", "bh"}));
    EXPECT_EQ(toAscii(up), (Rows{"rrgg", "rrgg", "bbhh", "bbhh"}));

    // 4 -> 2 takes the pixel under each centre: columns and rows 1 and 3.
    IntImage down(2, 2, RGB, D16);
    down.resampleFrom(fromAscii({"kkkk", "krkg", "kkkk", "kbkw"}));
    EXPECT_EQ(toAscii(down), (Rows{"rg", "bw"}));

    // Equal layouts copy; other sizes convert to this image's format and depth.
    IntImage same(2, 1, MONO, D8);
    same.resampleFrom(fromAscii({"wk"}, MONO));
    EXPECT_EQ(toAscii(same), (Rows{"wk"}));
    IntImage wide(3, 1, RGBA, D8);
    wide.resampleFrom(fromAscii({"r"}, MONO, D16));
    EXPECT_EQ(pixel8(wide, 2, 0), (Rgba8{255, 255, 255, 255}));
}

namespace {

Matrix4d translation(double x, double y) {
    Matrix4d m;
    m.makeTranslation(x, y, 0.0);
    return m;
}

} // namespace

TEST(IntImageDrawTransformed, TranslationShiftsExactly) {
    // Content below a transparent row: its last row must be drawn too.
    const IntImage sprite = fromAscii({"....", ".rg.", ".bw.", "...."});
    IntImage dst = testimage::solid(7, 6, {0, 0, 0, 0});
    dst.drawTransformed(sprite, translation(3, 2), 1.0f);
    EXPECT_EQ(toAscii(dst),
              (Rows{".......", ".......", ".......", "....rg.", "....bw.", "......."}));

    // Partly outside: the visible part only.
    IntImage corner = testimage::solid(3, 3, {0, 0, 0, 0});
    corner.drawTransformed(sprite, translation(-2, -2), 1.0f);
    EXPECT_EQ(toAscii(corner), (Rows{"w..", "...", "..."}));
}

TEST(IntImageDrawTransformed, TurnedSourcesKeepEveryPixel) {
    // Turned about the origin, then moved back into view: the column or row that comes from
    // the source's left or top edge lies on the far side of the box and must still be drawn.
    const IntImage sprite = fromAscii({"rgb", "kww"});
    struct Case {
        float degrees;
        double x, y;
        Rows expected;
    };
    const Case cases[] = {{90.0f, 2.0, 0.0, {".kr.", ".wg.", ".wb.", "...."}},
                          {180.0f, 3.0, 2.0, {"....", ".wwk", ".bgr", "...."}},
                          {270.0f, 0.0, 3.0, {"....", "bw..", "gw..", "rk.."}}};
    for (const Case& c : cases) {
        Matrix4d turned;
        turned.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, c.degrees);
        Matrix4d m = translation(c.x, c.y);
        m.multiply(turned);
        IntImage dst = testimage::solid(4, 4, {0, 0, 0, 0});
        dst.drawTransformed(sprite, m, 1.0f);
        EXPECT_EQ(toAscii(dst), c.expected) << c.degrees;
    }
}

TEST(IntImageDrawTransformed, LargeAndSmallBoxesDrawAlike) {
    // Small boxes run on the calling thread, large ones row-parallel: both take pixel
    // (i / 2, j / 2) of an opaque source scaled by 2.
    for (int size : {8, 128}) {
        IntImage sprite(size, size, RGBA, D8);
        testimage::fillNoise(sprite, 21);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) sprite.getData8()[sprite.sampleIndex(x, y) + 3] = 255;
        Matrix4d scale;
        scale.makeScale(2.0, 2.0, 1.0);
        IntImage dst = testimage::solid(2 * size, 2 * size, {0, 0, 0, 0});
        dst.drawTransformed(sprite, scale, 1.0f);
        for (int j = 0; j < 2 * size; j += 3)
            for (int i = 0; i < 2 * size; i += 5)
                ASSERT_EQ(pixel8(dst, i, j), pixel8(sprite, i / 2, j / 2))
                    << size << ": " << i << "," << j;
    }
}

TEST(IntImageDrawTransformed, ScaleOpacityAndFormats) {
    Matrix4d scale;
    scale.makeScale(2.0, 2.0, 1.0);
    IntImage big = testimage::solid(4, 4, {0, 0, 0, 0});
    big.drawTransformed(fromAscii({"rg", "bw"}), scale, 1.0f);
    EXPECT_EQ(toAscii(big), (Rows{"rrgg", "rrgg", "bbww", "bbww"}));

    // Half opacity onto transparent: a = 32767, the colour kept, alpha 32767 (8 bits: 127).
    IntImage half = testimage::solid(1, 1, {0, 0, 0, 0});
    half.drawTransformed(fromAscii({"r"}), translation(0, 0), 0.5f);
    EXPECT_EQ(pixel8(half, 0, 0), (Rgba8{255, 0, 0, 127}));
    // Opacity 0 draws nothing; a source without alpha ignores opacity.
    IntImage kept = fromAscii({"g"});
    kept.drawTransformed(fromAscii({"r"}), translation(0, 0), 0.0f);
    EXPECT_EQ(toAscii(kept), (Rows{"g"}));
    kept.drawTransformed(fromAscii({"b"}, RGB), translation(0, 0), 0.0f);
    EXPECT_EQ(toAscii(kept), (Rows{"b"}));
}

TEST(IntImageDrawTransformed, DegenerateMatricesDrawNothing) {
    const IntImage sprite = fromAscii({"rr", "rr"});
    Matrix4d zero;
    for (double& e : zero.m) e = 0.0;
    Matrix4d flat; // every point onto one line: singular
    flat.m[5] = 0.0;
    Matrix4d nan = translation(std::nan(""), 0);
    Matrix4d huge;
    huge.m[0] = huge.m[5] = 1e300;
    for (const Matrix4d* m : {&zero, &flat, &nan, &huge}) {
        IntImage dst = testimage::solid(4, 4, {0, 0, 0, 0});
        dst.drawTransformed(sprite, *m, 1.0f);
        EXPECT_EQ(dst.getOpaqueBounds(), (PixelRect{0, 0, 0, 0}));
    }
    // Perspective: W through 0 across the source bounds nothing; a mild one still draws.
    for (double w : {-0.5, 0.25}) {
        Matrix4d perspective;
        perspective.m[3] = w;
        IntImage dst = testimage::solid(8, 8, {0, 0, 0, 0});
        dst.drawTransformed(sprite, perspective, 1.0f);
        EXPECT_EQ(pixel8(dst, 0, 0)[3], w > 0 ? 255 : 0) << w;
        EXPECT_EQ(pixel8(dst, 1, 0)[3], w > 0 ? 255 : 0) << w;
    }
}
