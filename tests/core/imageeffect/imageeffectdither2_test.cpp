// Dither on small opaque fixtures: the built-in and random patterns, the amount, the relative
// origin, version 1's three cases and its colour list, the pattern-file protocol with real and
// damaged files, and the brick presets.
#include "core/imageeffect/imageeffectdither2.h"
#include "core/imageeffect/positionhash.h"
#include "std_core/data/imagefiletypes.h"
#include "std_core/graphics/blendmode.h"
#include "std_core/platform/imaging.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testimage::Rgba8;

IntImage dithered(IntImage image, ImageEffect& effect, int frame = 0) {
    effectfixture::FixtureLayer layer(image.getWidth());
    effect.apply(image, effectfixture::context(image.getWidth(), &layer, frame));
    return image;
}

QMParameter* param(ImageEffect& effect, const char* key) {
    return effect.findParameter(key, 0);
}

// The alpha samples as rows of digits: 0 for alpha 0, 1 for 254, '?' otherwise.
std::vector<std::string> alphaMap(const IntImage& image, std::uint8_t on = 254) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.getHeight(); ++y) {
        std::string row;
        for (int x = 0; x < image.getWidth(); ++x) {
            const std::uint8_t a = testimage::pixel8(image, x, y)[3];
            row += a == 0 ? '0' : a == on ? '1' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

const Rgba8 kPixel{200, 100, 50, 255};

bool writePng(const std::string& path, int w, int h, int channels, int bits, const void* samples) {
    ImagePixels pixels;
    pixels.width = w;
    pixels.height = h;
    pixels.channels = channels;
    pixels.bits = bits;
    pixels.samples = samples;
    return bool(encodeImageFile(path, pixels, ImageEncodeOptions()));
}

} // namespace

TEST(Dither, DefaultsPunchTheQuarterPatternIntoAnOpaqueLayer) {
    ImageEffectDither2 effect(true);
    EXPECT_EQ(effect.getVersion(), 2);
    const IntImage result = dithered(testimage::solid(8, 4, kPixel), effect);
    // On cells: columns 2 and 6 of even rows, 0 and 4 of odd rows; the opacity mask scales
    // alpha by the luminance of white, just below 1.
    EXPECT_EQ(alphaMap(result),
              (std::vector<std::string>{"00100010", "10001000", "00100010", "10001000"}));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            const Rgba8 p = testimage::pixel8(result, x, y);
            EXPECT_EQ(p[0], 200);
            EXPECT_EQ(p[1], 100);
            EXPECT_EQ(p[2], 50);
        }
}

TEST(Dither, PatternTable) {
    struct Case {
        const char* name;
        int style;
        double amount;
        std::vector<QMDoubleColor> colors;
        std::vector<std::string> expected;
        std::uint8_t offAlpha;
    };
    const QMDoubleColor white{1, 1, 1, 1};
    const Case cases[] = {
        {"37%", 1, 1.0, {white}, {"10101010", "01000100", "10101010", "00010001"}, 0},
        {"50%", 2, 1.0, {white}, {"10101010", "01010101", "10101010", "01010101"}, 0},
        {"63%", 3, 1.0, {white}, {"01010101", "10111011", "01010101", "11101110"}, 0},
        {"75%", 4, 1.0, {white}, {"11011101", "01110111", "11011101", "01110111"}, 0},
        // The first two rows of the position hash: n = 0..7 and 2939..2946.
        {"random", 5, 1.0, {white}, {"11000100", "11100011"}, 0},
        // trunc(255 × 0.5 + 0 × 0.5) off, trunc(255 × 0.5 + 254 × 0.5) on.
        {"amount 0.5", 0, 0.5, {white}, {"??1???1?", "1???1???", "??1???1?", "1???1???"}, 127},
        // Two opaque whites: every pixel is on.
        {"two colours", 0, 1.0, {white, white}, {"11111111", "11111111"}, 0},
    };
    for (const Case& c : cases) {
        ImageEffectDither2 effect(true);
        param(effect, "style")->setChoiceIndex(c.style);
        param(effect, "amount")->setDouble(c.amount);
        param(effect, "color")->setColorList(c.colors);
        const int rows = int(c.expected.size());
        const IntImage result = dithered(testimage::solid(8, rows, kPixel), effect);
        EXPECT_EQ(alphaMap(result), c.expected) << c.name;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < 8; ++x) {
                const std::uint8_t a = testimage::pixel8(result, x, y)[3];
                if (a != 254) {
                    EXPECT_EQ(a, c.offAlpha) << c.name << " " << x << "," << y;
                }
            }
    }
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(positionHash(positionHashIndex(x, 0)) > 0.5f, "11000100"[x] == '1') << x;
        EXPECT_EQ(positionHash(positionHashIndex(x, 1)) > 0.5f, "11100011"[x] == '1') << x;
    }
}

TEST(Dither, PositionHashTestValues) {
    EXPECT_EQ(effecthash::positionHashBits(0), 1376312589u);
    EXPECT_EQ(effecthash::positionHashBits(1), 1757122681u);
    EXPECT_EQ(effecthash::positionHashBits(2), 992021939u);
    EXPECT_EQ(effecthash::positionHashBits(2939), 1568286937u);
    EXPECT_FLOAT_EQ(positionHash(0), 0.6408955f);
    EXPECT_EQ(positionHashIndex(5, 1), 2944);
}

TEST(Dither, RelativePatternFollowsTheContent) {
    // Content from column 3 and row 5; another pixel at (6, 7) belongs to the same grid.
    auto layer = [](int shift) {
        IntImage image = testimage::solid(12, 10, {0, 0, 0, 0});
        for (int y = 5; y < 9; ++y)
            for (int x = 3 + shift; x < 7 + shift; ++x) image.setPixel(x, y, kPixel.data());
        return image;
    };
    for (bool relative : {true, false})
        for (int shift : {0, 1}) {
            ImageEffectDither2 effect(true);
            param(effect, "style")->setChoiceIndex(2);
            param(effect, "isrelative")->setBool(relative);
            const IntImage result = dithered(layer(shift), effect);
            const int x0 = 3 + shift;
            // Relative: the first visible pixel is always on. Fixed: on where x + y is even.
            const bool firstOn = relative || (x0 + 5) % 2 == 0;
            EXPECT_EQ(testimage::pixel8(result, x0, 5)[3], firstOn ? 254 : 0)
                << relative << " " << shift;
            EXPECT_EQ(testimage::pixel8(result, x0 + 1, 5)[3], firstOn ? 0 : 254)
                << relative << " " << shift;
        }
}

TEST(Dither, VersionOneRebuildsItsColoursAndPaintsTheOlderCases) {
    ImageEffectDither2 effect(true);
    effect.setKeyframe(3, true, {});
    ::testing::internal::CaptureStdout();
    effect.setVersion(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "set dither version to 1\n");
    for (const EffectKeyframe& k : effect.keyframes) {
        const ColorListValue& list = k.params[0].getColorList();
        EXPECT_EQ(k.params[0].key, "color");
        EXPECT_TRUE(list.colors.empty());
        EXPECT_TRUE(list.limitCount);
        EXPECT_EQ(list.minCount, 0);
        EXPECT_EQ(list.maxCount, 2);
    }
    // No colour, 50 %: the off cells lose their pixels, the on cells stay as they were.
    param(effect, "style")->setChoiceIndex(2);
    const IntImage none = dithered(testimage::solid(4, 2, kPixel), effect);
    EXPECT_EQ(alphaMap(none, 255), (std::vector<std::string>{"1010", "0101"}));
    EXPECT_EQ(testimage::pixel8(none, 0, 0), kPixel);

    // Black and white, 25 %: black on the off cells, white on the on cells; alpha stays.
    effect.keyframes[0].params[0].setColorList({{0, 0, 0, 1}, {1, 1, 1, 1}});
    param(effect, "style")->setChoiceIndex(0);
    const IntImage painted = dithered(testimage::solid(4, 2, kPixel), effect);
    EXPECT_EQ(testimage::toAscii(painted), (std::vector<std::string>{"kkwk", "wkkk"}));

    // One colour with the random pattern: the hash's on pixels take it, the off ones stay.
    effect.keyframes[0].params[0].setColorList({{0, 0, 0, 1}});
    param(effect, "style")->setChoiceIndex(5);
    const IntImage random = dithered(testimage::solid(8, 1, kPixel), effect);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(testimage::pixel8(random, x, 0),
                  "11000100"[x] == '1' ? (Rgba8{0, 0, 0, 255}) : kPixel)
            << x;

    // A later setVersion(2) keeps the older list, and the version-2 algorithm runs again.
    ::testing::internal::CaptureStdout();
    effect.setVersion(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(effect.keyframes[0].params[0].getColorList().maxCount, 2);
}

TEST(Dither, ChoosingAFileAsksForOneAndLoadsIntoThatKeyframe) {
    ImageEffectDither2 effect(true);
    effect.setKeyframe(4, true, {});
    std::vector<std::string> filters;
    EXPECT_FALSE(effect.needsFile(&filters));
    EXPECT_TRUE(filters.empty());

    QMParameter* style = effect.findParameter("style", 6);
    style->setChoiceIndex(ImageEffectDither2::DITHER_CHOOSE_FILE);
    effect.parameterChanged(style);
    EXPECT_EQ(style->getChoiceIndex(), ImageEffectDither2::DITHER_CUSTOM);
    EXPECT_EQ(effect.fileFrame, 4);
    EXPECT_TRUE(effect.needsFile(&filters));
    std::vector<std::string> types, labels;
    imageFileTypes(types, labels);
    EXPECT_FALSE(types.empty());
    EXPECT_EQ(filters, types);
    EXPECT_TRUE(effect.needsFile(nullptr));

    // Cancelling: style 6 with an empty pattern, which changes nothing.
    effect.setFile("");
    EXPECT_FALSE(effect.needsFile(nullptr));
    const IntImage source = testimage::solid(4, 2, kPixel);
    EXPECT_TRUE(testimage::samePixels(dithered(source, effect, 6), source));

    // An edit in keyframe 0, or of another parameter, asks for nothing at frame 4.
    QMParameter* first = effect.findParameter("style", 0);
    first->setChoiceIndex(ImageEffectDither2::DITHER_CHOOSE_FILE);
    effect.parameterChanged(first);
    EXPECT_EQ(effect.fileFrame, 0);
    effect.setFile("");
    QMParameter* amount = effect.findParameter("amount", 0);
    effect.parameterChanged(amount);
    EXPECT_FALSE(effect.needsFile(nullptr));
}

TEST(Dither, PatternFilesOfEveryKindGiveWeightsOrFailCleanly) {
    TempFolder folder;
    // A 2 × 1 pattern, on then off.
    const std::uint8_t rgba8[8] = {0, 0, 0, 255, 9, 9, 9, 0};
    const std::uint16_t rgba16[8] = {0, 0, 0, 65535, 0, 0, 0, 0};
    const std::uint8_t rgb8[6] = {10, 20, 30, 40, 50, 60};
    ASSERT_TRUE(writePng(folder.file("rgba8.png"), 2, 1, 4, 8, rgba8));
    ASSERT_TRUE(writePng(folder.file("rgba16.png"), 2, 1, 4, 16, rgba16));
    ASSERT_TRUE(writePng(folder.file("rgb.png"), 2, 1, 3, 8, rgb8));
    // The raw layer-image format: magic, width and height little-endian, RGBA bytes.
    ASSERT_TRUE(
        writeBytesFile(folder.file("pattern.tsr"), std::string("RGBA8XXXXXXX\x02\0\0\0\x01\0\0\0"
                                                               "\0\0\0\xff\0\0\0\0",
                                                               28)));
    ASSERT_TRUE(
        writeBytesFile(folder.file("corrupt.png"), std::string("\x89PNG\r\n\x1a\nnope", 12)));
    struct Case {
        const char* file;
        bool loads;
        const char* row; // the alpha map of a 6 × 1 opaque layer
    };
    const Case cases[] = {
        {"rgba8.png", true, "101010"},    {"rgba16.png", true, "101010"},
        {"rgb.png", true, "111111"}, // no alpha: opaque pixels weigh 1
        {"pattern.tsr", true, "101010"},  {"corrupt.png", false, "??????"},
        {"missing.png", false, "??????"},
    };
    for (const Case& c : cases) {
        ImageEffectDither2 effect(true);
        QMParameter* style = param(effect, "style");
        style->setChoiceIndex(ImageEffectDither2::DITHER_CHOOSE_FILE);
        effect.parameterChanged(style);
        EXPECT_EQ(effect.loadPatternFile(folder.file(c.file)), c.loads) << c.file;
        EXPECT_FALSE(effect.needsFile(nullptr)) << c.file;
        const IntImage& pattern = param(effect, "customimage")->getImage();
        EXPECT_EQ(pattern.isEmpty(), !c.loads) << c.file;
        if (c.loads) {
            EXPECT_EQ(pattern.getPixelFormat(), IntImage::INT_IMG_RGBA);
            EXPECT_EQ(pattern.getBitDepth(), IntImage::INT_IMG_8);
        }
        const IntImage source = testimage::solid(6, 1, {1, 2, 3, 255});
        const IntImage result = dithered(source, effect);
        if (c.loads)
            EXPECT_EQ(alphaMap(result)[0], c.row) << c.file;
        else
            EXPECT_TRUE(testimage::samePixels(result, source)) << c.file;
    }

    // A failed load keeps the pattern that was there.
    ImageEffectDither2 effect(true);
    param(effect, "style")->setChoiceIndex(ImageEffectDither2::DITHER_CUSTOM);
    ASSERT_TRUE(effect.loadPatternFile(folder.file("rgba8.png")));
    effect.setFile(folder.file("corrupt.png"));
    EXPECT_EQ(param(effect, "customimage")->getImage().getWidth(), 2);
}

TEST(Dither, PatternsInOtherFormatsWeighByTheirAlphaAsRgba8) {
    // A grey 16-bit pattern from a damaged project file: grey has no alpha, so every pixel is on.
    ImageEffectDither2 effect(true);
    param(effect, "style")->setChoiceIndex(ImageEffectDither2::DITHER_CUSTOM);
    IntImage grey(3, 1, IntImage::INT_IMG_MONO, IntImage::INT_IMG_16);
    grey.getData16()[0] = grey.getData16()[1] = grey.getData16()[2] = 1234;
    param(effect, "customimage")->setImage(grey);
    EXPECT_EQ(alphaMap(dithered(testimage::solid(5, 1, kPixel), effect))[0], "11111");
}

TEST(Dither, BrickPresets) {
    // Multiply with the grey 127.138809 on the joints and white on the bricks, on a flat layer.
    const auto large = [](int x, int y) { return y == 0 || y == 8 || (y < 8 ? x == 11 : x == 4); };
    const auto small = [](int x, int y) {
        if (y % 4 == 0) return true;
        return (y / 4) % 2 == 0 ? (x == 4 || x == 12) : (x == 0 || x == 8);
    };
    const double g = 127.138809 / 255.0;
    std::uint8_t joint[4] = {200, 100, 50, 255}, brick[4] = {200, 100, 50, 255};
    blendPixel8(joint, QMDoubleColor{g, g, g, 1.0}, BLEND_MULTIPLY);
    blendPixel8(brick, QMDoubleColor{1.0, 1.0, 1.0, 1.0}, BLEND_MULTIPLY);
    // trunc(g × s): 99.7, 49.9 and 24.9.
    EXPECT_EQ((Rgba8{joint[0], joint[1], joint[2], joint[3]}), (Rgba8{99, 49, 24, 255}));
    for (auto isJoint : {+large, +small}) {
        IntImage pattern(16, 16, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const std::uint8_t p[4] = {0, 0, 0, std::uint8_t(isJoint(x, y) ? 255 : 0)};
                pattern.setPixel(x, y, p);
            }
        ImageEffectDither2 effect(true);
        param(effect, "color")->setColorList({{g, g, g, 1.0}, {1.0, 1.0, 1.0, 1.0}});
        param(effect, "style")->setChoiceIndex(ImageEffectDither2::DITHER_CUSTOM);
        param(effect, "blend")->setChoiceIndex(BLEND_MULTIPLY);
        param(effect, "customimage")->setImage(pattern);
        const IntImage result = dithered(testimage::solid(32, 32, {200, 100, 50, 255}), effect);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const std::uint8_t* e = isJoint(x % 16, y % 16) ? joint : brick;
                ASSERT_EQ(testimage::pixel8(result, x, y), (Rgba8{e[0], e[1], e[2], e[3]}))
                    << x << "," << y;
            }
    }
}
