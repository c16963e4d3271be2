// Bitmap frame data: compaction and expansion round trips, cloning, and drawing through hostile
// matrices without touching anything outside the target or outside the mapped box.
#include "core/frameimagedata.h"

#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "std_core/graphics/qmcolor.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using testimage::fromAscii;
using testimage::toAscii;

namespace {

IntImage blank(int width, int height) {
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    image.fill(QMDoubleColor(0, 0, 0, 0));
    return image;
}

void expectPoint(Point3f p, float x, float y, const char* what) {
    EXPECT_EQ(p.x, x) << what;
    EXPECT_EQ(p.y, y) << what;
    EXPECT_EQ(p.z, 0.0f) << what;
}

MatrixOld translation(float x, float y) {
    MatrixOld m;
    m.makeTranslation(x, y, 0);
    return m;
}

} // namespace

TEST(FrameImageDataBitmap, CompactAndExpandRoundTrips) {
    struct Case {
        const char* name;
        IntImage image;
        bool content;
        int minX, minY, maxX, maxY; // expected bounds, inclusive
        bool compacts;              // false when the content touches all four edges
        int cropWidth, cropHeight;
    };
    IntImage one = blank(10, 10);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    one.setPixel(3, 4, red);
    IntImage edges = blank(6, 5);
    edges.setPixel(0, 2, red);
    edges.setPixel(5, 1, red);
    edges.setPixel(2, 0, red);
    edges.setPixel(3, 4, red);
    IntImage sparse = blank(40, 30);
    std::mt19937 random(7);
    for (int i = 0; i < 25; ++i) {
        const std::uint8_t c[4] = {std::uint8_t(random()), std::uint8_t(random()),
                                   std::uint8_t(random()), std::uint8_t(1 + random() % 255)};
        sparse.setPixel(5 + int(random() % 20), 8 + int(random() % 12), c);
    }
    const PixelRect sb = sparse.getOpaqueBounds();
    Case cases[] = {
        {"empty", blank(10, 10), false, -1, -1, -1, -1, true, 1, 1},
        {"one pixel", one, true, 3, 4, 3, 4, true, 1, 1},
        {"all edges", edges, true, 0, 0, 5, 4, false, 0, 0},
        {"sparse", sparse, true, sb.x, sb.y, sb.x + sb.width - 1, sb.y + sb.height - 1, true,
         sb.width, sb.height},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameImageDataBitmap data(c.image);
        EXPECT_EQ(data.hasContent(), c.content);
        EXPECT_EQ(data.minX, c.minX);
        EXPECT_EQ(data.maxY, c.maxY);
        const int w = c.image.getWidth(), h = c.image.getHeight();
        expectPoint(data.getAreaMax(), float(w), float(h), "area before");
        expectPoint(data.getCentre(), w * 0.5f, h * 0.5f, "centre before");
        if (c.content) {
            expectPoint(data.getContentMin(), float(c.minX), float(c.minY), "content min");
            expectPoint(data.getContentMax(), float(c.maxX + 1), float(c.maxY + 1), "max");
        } else {
            expectPoint(data.getContentMin(), -1, -1, "empty content min");
            expectPoint(data.getContentMax(), -1, -1, "empty content max");
        }

        data.compact();
        ASSERT_EQ(data.isCompacted(), c.compacts);
        expectPoint(data.getAreaMax(), float(w), float(h), "area compacted");
        expectPoint(data.getCentre(), w * 0.5f, h * 0.5f, "centre compacted");
        EXPECT_EQ(data.hasContent(), c.content);
        if (c.compacts) {
            EXPECT_EQ(data.fullImage, nullptr);
            EXPECT_EQ(data.compactedImage->getWidth(), c.cropWidth);
            EXPECT_EQ(data.compactedImage->getHeight(), c.cropHeight);
            EXPECT_EQ(data.fullWidth, w);
            EXPECT_EQ(data.fullHeight, h);
            if (c.content) {
                EXPECT_EQ(data.originX, c.minX);
                EXPECT_EQ(data.originY, c.minY);
            } else {
                // makeEmpty: bounds (0, -1, 0, -1), origin (0, 0).
                EXPECT_EQ(data.originX, 0);
                EXPECT_EQ(data.minX, 0);
                EXPECT_EQ(data.maxX, -1);
                expectPoint(data.getContentMin(), 0, 0, "emptied content min");
                expectPoint(data.getContentMax(), -1, -1, "emptied content max");
            }
        }

        // Blank and full clones of the compacted form keep the full size.
        auto blankClone = data.clone(false);
        EXPECT_FALSE(blankClone->hasContent());
        expectPoint(blankClone->getAreaMax(), float(w), float(h), "blank clone area");
        auto fullClone = data.clone(true);
        EXPECT_EQ(fullClone->hasContent(), c.content);

        data.expand();
        ASSERT_NE(data.fullImage, nullptr);
        EXPECT_EQ(data.compactedImage, nullptr);
        EXPECT_EQ(data.originX, -1);
        EXPECT_EQ(data.fullWidth, -1);
        EXPECT_TRUE(testimage::samePixels(*data.fullImage, c.image));
        expectPoint(data.getAreaMax(), float(w), float(h), "area expanded");

        auto* copy = static_cast<FrameImageDataBitmap*>(fullClone.get());
        copy->expand();
        EXPECT_TRUE(testimage::samePixels(*copy->fullImage, c.image));

        // A blank clone of the full form is the same size, transparent everywhere.
        auto blankFull = data.clone(false);
        auto* bf = static_cast<FrameImageDataBitmap*>(blankFull.get());
        ASSERT_NE(bf->fullImage, nullptr);
        EXPECT_FALSE(bf->hasContent());
        EXPECT_TRUE(testimage::samePixels(*bf->fullImage, blank(w, h)));
    }
}

TEST(FrameImageDataBitmap, EmptyObjectAnswersZeroesAndDrawsNothing) {
    FrameImageDataBitmap data;
    expectPoint(data.getAreaMax(), 0, 0, "area");
    expectPoint(data.getCentre(), 0, 0, "centre");
    EXPECT_FALSE(data.hasContent());
    auto copy = data.clone(true);
    EXPECT_FALSE(copy->hasContent());
    IntImage target = blank(4, 4);
    data.draw(&target, nullptr);
    data.compact();
    data.expand();
    EXPECT_TRUE(testimage::samePixels(target, blank(4, 4)));
}

TEST(FrameImageDataBitmap, DrawScaledWithOffsetCopiesOpaquePixelsOnly) {
    // 2 x 2 source scaled 3 times, then moved by (2, 1): each pixel covers a 3 x 3 block.
    FrameImageDataBitmap data(fromAscii({"r.", "bw"}));
    MatrixOld shift = translation(2, 1);
    MatrixOld scale;
    scale.makeScale(3, 3, 1);
    shift.multiply(scale); // scale first, then the shift
    IntImage target =
        fromAscii({"kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk",
                   "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk"});
    for (int pass = 0; pass < 2; ++pass) {
        IntImage t = target;
        data.draw(&t, &shift);
        const std::vector<std::string> expected = {
            "kkkkkkkkkk", "kkrrrkkkkk", "kkrrrkkkkk", "kkrrrkkkkk", "kkbbbwwwkk",
            "kkbbbwwwkk", "kkbbbwwwkk", "kkkkkkkkkk", "kkkkkkkkkk", "kkkkkkkkkk",
        };
        EXPECT_EQ(toAscii(t), expected) << (pass ? "compacted" : "full");
        data.compact();
    }
}

TEST(FrameImageDataBitmap, DrawOfCompactedDataWithWidenedBoundsStaysInsideTheCrop) {
    // The stroke code sets the bounds to the whole image while compacted: drawing must read
    // only the pixels the crop holds.
    IntImage image = blank(8, 8);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    image.setPixel(4, 4, white);
    FrameImageDataBitmap data(image);
    data.compact();
    ASSERT_EQ(data.compactedImage->getWidth(), 1);
    data.minX = data.minY = 0;
    data.maxX = data.maxY = 7;
    IntImage target = blank(8, 8);
    data.draw(&target, nullptr);
    EXPECT_TRUE(testimage::samePixels(target, image));
}

TEST(FrameImageDataBitmap, DegenerateMatricesDrawNothing) {
    FrameImageDataBitmap data(fromAscii({"rw", "bg"}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    MatrixOld zero;
    zero.makeScale(0, 0, 1);
    MatrixOld flat;
    flat.makeScale(1, 0, 1);
    MatrixOld withNan;
    withNan.m[12] = nan;
    MatrixOld withInf;
    withInf.m[0] = inf;
    MatrixOld huge;
    huge.makeScale(1e30f, 1e30f, 1);
    for (const MatrixOld* m : {&zero, &flat, &withNan, &withInf}) {
        IntImage target = blank(5, 5);
        data.draw(&target, m);
        EXPECT_TRUE(testimage::samePixels(target, blank(5, 5)));
    }
    IntImage target = blank(5, 5);
    data.draw(&target, &huge); // must stay inside; what it draws is not specified
    IntImage none;
    data.draw(&none, nullptr);
    data.draw(nullptr, nullptr);
}

TEST(FrameImageDataBitmap, DrawFuzzTouchesOnlyTheMappedBox) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    IntImage source = blank(13, 9);
    testimage::fillNoise(source, 99);
    // Make about half the pixels transparent so that the copy rule is exercised.
    for (int y = 0; y < source.getHeight(); ++y)
        for (int x = 0; x < source.getWidth(); ++x)
            if ((x * 7 + y * 3) % 2) {
                const std::uint8_t clear[4] = {0, 0, 0, 0};
                source.setPixel(x, y, clear);
            }
    const float specials[] = {0.0f,   1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                              1e-30f, 1.0f};
    for (int iteration = 0; iteration < 3000; ++iteration) {
        FrameImageDataBitmap data(source);
        if (iteration % 2) data.compact();
        MatrixOld m;
        const float angle = unit(random) * 400.0f;
        m.makeRotation(Point3f{0, 0, -1}, angle);
        MatrixOld scale;
        scale.makeScale(unit(random) * 4.0f, unit(random) * 4.0f, 1);
        m.multiply(scale);
        m.m[12] = unit(random) * 30.0f;
        m.m[13] = unit(random) * 30.0f;
        // Entries outside the plane's six make the map projective or mix in z, where the box
        // of the mapped corners no longer bounds what is drawn: only the target does.
        const int planar[6] = {0, 1, 4, 5, 12, 13};
        bool checkBox = true;
        if (iteration % 5 == 0) {
            const int entry = iteration % 10 ? planar[random() % 6] : int(random() % 16);
            checkBox = iteration % 10 != 0;
            m.m[entry] = specials[random() % 6];
        }
        const int tw = 1 + int(random() % 24), th = 1 + int(random() % 24);
        IntImage target(tw, th, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        const std::uint8_t marker[4] = {1, 2, 3, 4};
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x) target.setPixel(x, y, marker);
        data.draw(&target, &m);

        // Every changed pixel lies in the box of the mapped content corners widened by one
        // pixel and holds a colour the source has.
        const PixelRect b = source.getOpaqueBounds();
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (int cy : {b.y, b.y + b.height})
            for (int cx : {b.x, b.x + b.width}) {
                const Point2f p = m.transformPoint(Point2f{float(cx), float(cy)});
                x0 = std::min(x0, double(p.x));
                x1 = std::max(x1, double(p.x));
                y0 = std::min(y0, double(p.y));
                y1 = std::max(y1, double(p.y));
            }
        for (int y = 0; y < th; ++y) {
            for (int x = 0; x < tw; ++x) {
                const testimage::Rgba8 got = testimage::pixel8(target, x, y);
                if (got == testimage::Rgba8{1, 2, 3, 4}) continue;
                const bool inBox = x >= std::floor(x0) - 2 && x <= std::floor(x1) + 2 &&
                                   y >= std::floor(y0) - 2 && y <= std::floor(y1) + 2;
                ASSERT_TRUE(!checkBox || inBox)
                    << "iteration " << iteration << " pixel " << x << "," << y;
                bool known = false;
                for (int sy = 0; sy < source.getHeight() && !known; ++sy)
                    for (int sx = 0; sx < source.getWidth() && !known; ++sx)
                        known = testimage::pixel8(source, sx, sy) == got;
                ASSERT_TRUE(known && got[3] != 0) << "iteration " << iteration;
            }
        }
    }
}
