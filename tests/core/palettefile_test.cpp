// Palette files, palettes collected from images and the nearest-colour sort.
#include "core/palettefile.h"

#include "std_core/graphics/imagefile.h"
#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testimage::Rgba8;

QMArray<QMRGBColor> colors(std::initializer_list<QMRGBColor> list) {
    return QMArray<QMRGBColor>::fromStdVector(std::vector<QMRGBColor>(list));
}

std::string describe(const QMArray<QMRGBColor>& palette) {
    std::string text;
    for (const QMRGBColor& c : palette)
        text += "(" + std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b) +
                " " + std::to_string(c.a) + ")";
    return text;
}

// The collection as first written: every pixel compared with every colour collected so far.
QMArray<QMRGBColor> collectDirectly(const IntImage& image) {
    QMArray<QMRGBColor> result;
    for (int y = 0; y < image.getHeight(); ++y) {
        for (int x = 0; x < image.getWidth(); ++x) {
            float rgb[3];
            const std::size_t i = image.sampleIndex(x, y);
            bool transparent = false;
            for (int c = 0; c < 3; ++c) {
                if (image.getBitDepth() == IntImage::INT_IMG_8)
                    rgb[c] = float(image.getData8()[i + std::size_t(c)]);
                else
                    rgb[c] = float(image.getData16()[i + std::size_t(c)]) / 257.0f;
            }
            if (image.getPixelFormat() == IntImage::INT_IMG_RGBA)
                transparent = image.getBitDepth() == IntImage::INT_IMG_8
                                  ? image.getData8()[i + 3] == 0
                                  : image.getData16()[i + 3] == 0;
            if (transparent) continue;
            const QMRGBColor color(rgb[0], rgb[1], rgb[2], 255.0f);
            bool found = false;
            for (const QMRGBColor& known : result) found = found || known == color;
            if (!found) result.append(color);
        }
    }
    return result;
}

TEST(PaletteFile, RoundTripWritesSixDecimals) {
    TempFolder folder;
    const std::string path = folder.file("two.snp");
    ASSERT_TRUE(savePaletteFile(path, colors({{255, 0, 0, 255}, {0, 0, 255, 128}})));
    EXPECT_EQ(readBytesFile(path),
              "<document version=\"1\">\r\n"
              "  <palette>\r\n"
              "    <colorlist name=\"colors\">\r\n"
              "      <color R=\"255.000000\" G=\"0.000000\" B=\"0.000000\" A=\"255.000000\">"
              "</color>\r\n"
              "      <color R=\"0.000000\" G=\"0.000000\" B=\"255.000000\" A=\"128.000000\">"
              "</color>\r\n"
              "    </colorlist>\r\n"
              "  </palette>\r\n"
              "</document>\r\n");
    QMArray<QMRGBColor> palette;
    ASSERT_TRUE(loadPaletteFile(path, &palette));
    EXPECT_EQ(palette.toStdVector(), std::vector<QMRGBColor>({{255, 0, 0, 255}, {0, 0, 255, 128}}));

    // An empty palette is a palette too.
    ASSERT_TRUE(savePaletteFile(path, QMArray<QMRGBColor>()));
    ASSERT_TRUE(loadPaletteFile(path, &palette));
    EXPECT_EQ(palette.count, 0);
}

TEST(PaletteFile, FilesWithoutAColorsListLeaveThePaletteAlone) {
    TempFolder folder;
    const char* const color = "<color R=\"1\" G=\"2\" B=\"3\" A=\"4\"></color>";
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"list named otherwise", std::string("<document version=\"1\"><palette>"
                                             "<colorlist name=\"colours\">") +
                                     color + "</colorlist></palette></document>"},
        {"not a colour list", std::string("<document version=\"1\"><palette>"
                                          "<float name=\"colors\" value=\"1\"></float>"
                                          "</palette></document>")},
        {"no palette", std::string("<document version=\"1\"><colorlist name=\"colors\">") + color +
                           "</colorlist></document>"},
        {"no document",
         std::string("<palette><colorlist name=\"colors\">") + color + "</colorlist></palette>"},
        {"not XML", "\x01\x02 binary"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("case.snp");
        ASSERT_TRUE(writeBytesFile(path, c.text));
        QMArray<QMRGBColor> palette = colors({{9, 9, 9, 9}});
        EXPECT_FALSE(loadPaletteFile(path, &palette)) << c.name;
        EXPECT_EQ(palette.toStdVector(), std::vector<QMRGBColor>({{9, 9, 9, 9}})) << c.name;
    }
    QMArray<QMRGBColor> palette;
    EXPECT_FALSE(loadPaletteFile(folder.file("missing.snp"), &palette));
    // The first list named "colors" is read; the version is not looked at.
    const std::string path = folder.file("second.snp");
    ASSERT_TRUE(writeBytesFile(path, std::string("<document version=\"9\"><palette>"
                                                 "<colorlist name=\"other\"></colorlist>"
                                                 "<colorlist name=\"colors\">") +
                                         color + "</colorlist><colorlist name=\"colors\">" +
                                         "</colorlist></palette></document>"));
    ASSERT_TRUE(loadPaletteFile(path, &palette));
    EXPECT_EQ(palette.toStdVector(), std::vector<QMRGBColor>({{1, 2, 3, 4}}));
}

TEST(PaletteFile, ColoursAreClampedOnRead) {
    TempFolder folder;
    const std::string path = folder.file("wild.snp");
    ASSERT_TRUE(writeBytesFile(path, "<document version=\"1\"><palette><colorlist name=\"colors\">"
                                     "<color R=\"300\" G=\"-5\" B=\"nan\" A=\"1e30\"></color>"
                                     "<color R=\"inf\" G=\"12.5\" B=\"x\"></color>"
                                     "</colorlist></palette></document>"));
    QMArray<QMRGBColor> palette;
    ASSERT_TRUE(loadPaletteFile(path, &palette));
    // Non-finite or missing components count as absent: 0, and 255 for alpha.
    EXPECT_EQ(palette.toStdVector(),
              std::vector<QMRGBColor>({{255, 0, 0, 255}, {0, 12.5f, 0, 255}}));
}

TEST(PaletteFile, UnwritablePathFails) {
    TempFolder folder;
    EXPECT_FALSE(savePaletteFile(folder.file("absent/p.snp"), colors({{1, 2, 3, 4}})));
}

TEST(CollectUniqueColors, KeepsFirstAppearanceAndSkipsTransparent) {
    struct Case {
        const char* name;
        IntImage image;
        std::vector<QMRGBColor> expected;
    };
    const Case cases[] = {
        {"red, transparent blue, red, green",
         testimage::pixelRow({{255, 0, 0, 255}, {0, 0, 255, 0}, {255, 0, 0, 255}, {0, 255, 0, 9}}),
         {{255, 0, 0, 255}, {0, 255, 0, 255}}},
        {"rows top first",
         testimage::fromAscii({"gr", "bg"}),
         {{0, 255, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}}},
        {"RGB keeps alpha-0 samples",
         testimage::fromAscii({"r."}, IntImage::INT_IMG_RGB),
         {{255, 0, 0, 255}, {0, 0, 0, 255}}},
        {"16-bit fractions",
         testimage::pixelRow16({{65535, 32768, 0, 1}, {65535, 32768, 0, 65535}, {257, 0, 0, 0}}),
         {{255.0f, 32768.0f / 257.0f, 0.0f, 255.0f}}},
    };
    for (const Case& c : cases) {
        QMArray<QMRGBColor> palette;
        ASSERT_TRUE(collectUniqueColors(c.image, &palette)) << c.name;
        EXPECT_EQ(palette.toStdVector(), c.expected) << c.name << ": " << describe(palette);
    }
    EXPECT_NEAR(32768.0f / 257.0f, 127.502f, 0.001f);
}

TEST(CollectUniqueColors, NothingVisibleLeavesPaletteAlone) {
    QMArray<QMRGBColor> palette = colors({{1, 2, 3, 4}});
    EXPECT_FALSE(collectUniqueColors(testimage::fromAscii({"..", ".."}), &palette));
    EXPECT_FALSE(collectUniqueColors(IntImage(), &palette));
    EXPECT_EQ(palette.toStdVector(), std::vector<QMRGBColor>({{1, 2, 3, 4}}));
}

TEST(CollectUniqueColors, GreyImageGivesGreys) {
    IntImage grey(3, 1, IntImage::INT_IMG_MONO, IntImage::INT_IMG_8);
    const std::uint8_t samples[3] = {7, 200, 7};
    for (int i = 0; i < 3; ++i) grey.getData8()[i] = samples[i];
    QMArray<QMRGBColor> palette;
    ASSERT_TRUE(collectUniqueColors(grey, &palette));
    EXPECT_EQ(palette.toStdVector(),
              std::vector<QMRGBColor>({{7, 7, 7, 255}, {200, 200, 200, 255}}));
}

// Few distinct sample values, so that colours repeat often and transparency cuts in.
void fillFewValues(IntImage& image, std::uint32_t seed) {
    testimage::fillNoise(image, seed);
    const std::size_t samples = image.getSampleCount();
    for (std::size_t i = 0; i < samples; ++i) {
        if (image.getBitDepth() == IntImage::INT_IMG_8)
            image.getData8()[i] = std::uint8_t((image.getData8()[i] % 3) * 127);
        else
            image.getData16()[i] = std::uint16_t((image.getData16()[i] % 3) * 32767);
    }
}

TEST(CollectUniqueColors, MatchesDirectCollection) {
    const int formats[] = {IntImage::INT_IMG_RGBA, IntImage::INT_IMG_RGB};
    const int depths[] = {IntImage::INT_IMG_8, IntImage::INT_IMG_16};
    std::uint32_t seed = 1;
    for (int format : formats) {
        for (int depth : depths) {
            for (int size : {1, 3, 8, 17}) {
                IntImage image(size, size + 2, format, depth);
                fillFewValues(image, seed++);
                QMArray<QMRGBColor> palette;
                const QMArray<QMRGBColor> expected = collectDirectly(image);
                EXPECT_EQ(collectUniqueColors(image, &palette), expected.count > 0);
                if (expected.count > 0) {
                    EXPECT_EQ(palette.toStdVector(), expected.toStdVector())
                        << "format " << format << " depth " << depth << " size " << size;
                }
            }
        }
    }
    // Many distinct colours, past the hash set's first growth.
    IntImage noise(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 99);
    QMArray<QMRGBColor> palette;
    ASSERT_TRUE(collectUniqueColors(noise, &palette));
    EXPECT_EQ(palette.toStdVector(), collectDirectly(noise).toStdVector());
}

TEST(SortColorsByNearest, Table) {
    const QMRGBColor black(0, 0, 0, 255), white(255, 255, 255, 255);
    const QMRGBColor dark(64, 64, 64, 255), light(192, 192, 192, 100);
    const QMRGBColor red(255, 0, 0, 255), redish(255, 0, 5, 255), blue(0, 0, 255, 255);
    struct Case {
        const char* name;
        std::vector<QMRGBColor> input;
        std::vector<QMRGBColor> expected;
    };
    const Case cases[] = {
        {"greys", {white, light, black, dark}, {black, dark, light, white}},
        {"single", {red}, {red}},
        {"empty", {}, {}},
        {"all white keeps its first",
         {white, QMRGBColor(255, 255, 255, 7)},
         {white, QMRGBColor(255, 255, 255, 7)}},
        // All three have the value 1, so blue (first) starts; redish is nearer to it than red.
        {"value ties take the first", {blue, red, redish}, {blue, redish, red}},
        // From black, red and blue are equally far: the first found wins.
        {"distance ties take the first", {blue, red, black}, {black, blue, red}},
    };
    for (const Case& c : cases) {
        const QMArray<QMRGBColor> input = QMArray<QMRGBColor>::fromStdVector(c.input);
        EXPECT_EQ(sortColorsByNearest(input).toStdVector(), c.expected) << c.name;
    }
}

TEST(SortColorsByNearest, NonFiniteColoursStillEnd) {
    const float nan = std::nanf("");
    const QMArray<QMRGBColor> input = colors({{nan, 0, 0, 255}, {10, 10, 10, 255}, {nan, 1, 1, 1}});
    EXPECT_EQ(sortColorsByNearest(input).count, 3);
}

TEST(SortColorsByNearest, StepLimitGivesTheFullOrdersPrefix) {
    // A grid of equidistant neighbours (many distance ties), a NaN colour and repeats of the
    // darkest value.
    QMArray<QMRGBColor> input;
    for (int i = 0; i < 300; ++i)
        input.append(QMRGBColor(float(i % 20 * 8), float(i / 20 * 8), float((i * 37) % 3), 255));
    input.append(QMRGBColor(std::nanf(""), 5, 5, 255));
    input.append(QMRGBColor(0, 0, 0, 255));
    const std::vector<QMRGBColor> full = sortColorsByNearest(input).toStdVector();
    for (int limit : {0, 1, 2, 128, input.count - 1, input.count, input.count + 5}) {
        const QMArray<QMRGBColor> limited = sortColorsByNearest(input, limit);
        const std::size_t n = std::size_t(std::min(limit, input.count));
        ASSERT_EQ(std::size_t(limited.count), n) << limit;
        for (std::size_t i = 0; i < n; ++i) {
            const QMRGBColor& a = limited[int(i)];
            const QMRGBColor& b = full[i];
            // NaN never equals itself: compare the bits.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << limit << " step " << i;
        }
    }
    const QMArray<QMRGBColor> one = colors({{1, 2, 3, 255}});
    EXPECT_EQ(sortColorsByNearest(one, 0).count, 0);
    EXPECT_EQ(sortColorsByNearest(one, 3).count, 1);
}

TEST(LoadPaletteFromImageFile, CollectsTheDecodedColours) {
    TempFolder folder;
    const std::string path = folder.file("colours.png");
    const IntImage image = testimage::fromAscii({"rgr.", "bbkh"});
    ASSERT_TRUE(saveImageFile(path, &image, 90.0f, nullptr));
    QMArray<QMRGBColor> palette;
    ASSERT_TRUE(loadPaletteFromImageFile(path, &palette));
    // The half-transparent white counts; the transparent pixel does not.
    EXPECT_EQ(palette.toStdVector(), std::vector<QMRGBColor>({{255, 0, 0, 255},
                                                              {0, 255, 0, 255},
                                                              {0, 0, 255, 255},
                                                              {0, 0, 0, 255},
                                                              {255, 255, 255, 255}}));

    ASSERT_TRUE(writeBytesFile(folder.file("broken.png"), "\x89PNG not really"));
    EXPECT_FALSE(loadPaletteFromImageFile(folder.file("broken.png"), &palette));
    EXPECT_FALSE(loadPaletteFromImageFile(folder.file("missing.png"), &palette));
    EXPECT_EQ(palette.count, 5);
}

} // namespace
