/*
 * Tints small images of several pixel formats in place and checks that each ends up as straight
 * ARGB32 with the new colour and its old alpha. The edge cases are null input and colour
 * components outside 0 to 255.
 */
#include "interface/widgets/tintimage.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Two pixels: an opaque or half-transparent one, then a fully transparent one.
QImage twoPixels(QImage::Format format) {
    // Here setPixel takes an index into the colour table, not a colour, so the table has to be set
    // before the pixels.
    if (format == QImage::Format_Indexed8) {
        QImage image(2, 1, format);
        image.setColorTable({qRgba(200, 100, 50, 255), qRgba(0, 0, 0, 0)});
        image.setPixel(0, 0, 0);
        image.setPixel(1, 0, 1);
        return image;
    }
    QImage image(2, 1, format);
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
    // Half alpha with colour 64 premultiplied stands for the straight colour 127.
    image.setPixel(0, 0, premultiplied ? qRgba(64, 64, 64, 128) : qRgba(200, 100, 50, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    return image;
}

TEST(TintImage, EveryPixelTakesTheTintAndKeepsItsAlpha) {
    struct Case {
        const char* name;
        QImage::Format format;
        int alpha0;
        int alpha1;
    };
    const Case cases[] = {
        {"ARGB32", QImage::Format_ARGB32, 255, 0},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, 128, 0},
        {"Indexed8", QImage::Format_Indexed8, 255, 0},
        {"RGB32", QImage::Format_RGB32, 255, 255},
    };
    for (const Case& c : cases) {
        QImage image = twoPixels(c.format);
        tintImage(&image, 40, 80, 120);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32) << c.name;
        ASSERT_EQ(image.size(), QSize(2, 1)) << c.name;
        // The raw words also show the colour stored under zero alpha. The tint 40, 80, 120 is
        // 0x285078, so the half-transparent pixel must read 0x80285078.
        const auto* words = reinterpret_cast<const QRgb*>(image.constScanLine(0));
        EXPECT_EQ(words[0], QRgb(c.alpha0) << 24 | 0x285078u) << c.name;
        EXPECT_EQ(words[1], QRgb(c.alpha1) << 24 | 0x285078u) << c.name;
    }
}

TEST(TintImage, NullImagesAndOutOfRangeComponents) {
    QImage empty;
    tintImage(&empty, 1, 2, 3);
    EXPECT_TRUE(empty.isNull());
    tintImage(nullptr, 1, 2, 3);

    QImage image = twoPixels(QImage::Format_ARGB32);
    // Components are clamped, not wrapped: 300 becomes 255 and -5 becomes 0.
    tintImage(&image, 300, -5, 255);
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 0, 255, 255));
}

} // namespace
