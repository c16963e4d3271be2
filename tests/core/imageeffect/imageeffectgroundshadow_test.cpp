// Ground shadow rows (centre, parity rule, width from the content's bounds), placement by the
// offsets, the soft border grown by the glow, and the cases that must leave the image alone.
#include "core/imageeffect/imageeffectgroundshadow.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testimage::Rgba8;

const Rgba8 kContent{200, 150, 100, 255};
const Rgba8 kClear{0, 0, 0, 0};

// A transparent image with an opaque block of content.
IntImage withContent(int w, int h, int x0, int y0, int cw, int ch) {
    IntImage image = testimage::solid(w, h, kClear);
    const std::uint8_t rgba[4] = {kContent[0], kContent[1], kContent[2], kContent[3]};
    for (int y = y0; y < y0 + ch; ++y)
        for (int x = x0; x < x0 + cw; ++x) image.setPixel(x, y, rgba);
    return image;
}

IntImage shadowed(IntImage image, ImageEffectGroundShadow& effect) {
    effectfixture::applyEffect(effect, image);
    return image;
}

void set(ImageEffectGroundShadow& effect, const char* key, double v) {
    effect.findParameter(key, 0)->setDouble(v);
}

// The columns of row y whose alpha is the shadow's, as first..last, or "" when none.
std::string span(const IntImage& image, int y, int alpha) {
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (testimage::pixel8(image, x, y)[3] == alpha) {
            if (first < 0) first = x;
            last = x;
        }
    if (first < 0) return "";
    return std::to_string(first) + ".." + std::to_string(last);
}

} // namespace

TEST(GroundShadow, DefaultEllipseUnderContent) {
    // 100 high, content 20 wide at x = 40 (and one pixel inside the shadow's rows): t = 10 rows
    // from 90, E = 94.5, F = 5.5, widths 11, 15, 17, 19, 20 lowered to the parity of 20.
    ImageEffectGroundShadow effect(true);
    IntImage image = withContent(100, 100, 40, 60, 20, 30);
    const std::uint8_t rgba[4] = {kContent[0], kContent[1], kContent[2], kContent[3]};
    image.setPixel(50, 97, rgba);
    const IntImage result = shadowed(image, effect);
    const char* rows[10] = {"45..54", "43..56", "42..57", "41..58", "40..59",
                            "40..59", "41..58", "42..57", "43..56", "45..54"};
    for (int r = 0; r < 10; ++r) EXPECT_EQ(span(result, 90 + r, 51), rows[r]) << 90 + r;
    EXPECT_EQ(span(result, 89, 51), "");
    // Alpha trunc(0.2 × 255) = 51, black; the content is drawn over it.
    EXPECT_EQ(testimage::pixel8(result, 50, 95), (Rgba8{0, 0, 0, 51}));
    EXPECT_EQ(testimage::pixel8(result, 50, 97), kContent);
    EXPECT_EQ(testimage::pixel8(result, 50, 60), kContent);
    EXPECT_EQ(testimage::pixel8(result, 39, 94), kClear);
}

TEST(GroundShadow, WidthAndPlacement) {
    // The content as above; the row listed is the ellipse's middle row (full width g).
    struct Case {
        const char* name;
        double widthScale, offsetX, offsetY;
        int row;
        const char* middle;
    };
    const Case cases[] = {
        // m = 0.5: g = 10, h = 40 + 5
        {"quarter width", 0.25, 0.5, 0.0, 94, "45..54"},
        // m = 1 × (100 / 20 - 1) + 1 = 5: g = 100, h = 40 - 40
        {"image width", 1.0, 0.5, 0.0, 94, "0..99"},
        {"no width", 0.0, 0.5, 0.0, 94, ""},
        // G = trunc(200 × 0.25) = 50, clipped at the right edge
        {"shifted right", 0.5, 0.75, 0.0, 94, "90..99"},
        {"shifted left", 0.5, 0.25, 0.0, 94, "0..9"},
        {"off the left", 0.5, 0.0, 0.0, 94, ""},
        {"off the right", 0.5, 1.0, 0.0, 94, ""},
        // i0 = trunc(90 × 0) = 0: rows 0..9
        {"top", 0.5, 0.5, 1.0, 4, "40..59"},
        // i0 = trunc(90 × 0.5) = 45
        {"middle", 0.5, 0.5, 0.5, 49, "40..59"},
    };
    for (const Case& c : cases) {
        ImageEffectGroundShadow effect(true);
        set(effect, "widthscale", c.widthScale);
        set(effect, "offsetx", c.offsetX);
        set(effect, "offsety", c.offsetY);
        const IntImage result = shadowed(withContent(100, 100, 40, 20, 20, 10), effect);
        EXPECT_EQ(span(result, c.row, 51), c.middle) << c.name;
    }
}

TEST(GroundShadow, RowWidthsKeepTheParityOfTheFullWidth) {
    struct Case {
        const char* name;
        int imageHeight;
        double height;
        int contentWidth;
        std::vector<const char*> rows; // from the bottom rows' top
    };
    const Case cases[] = {
        // t = 4, g = 10, h = 2: outer rows trunc(sqrt(1 - 0.6²) × 10) = 7 (0.64 rounds just below
        // in single precision), lowered to 6 and drawn from h + 2 to h + 7.
        {"t 4", 10, 0.4, 10, {"4..9", "2..11", "2..11", "4..9"}},
        // t = 6, g = 9, h = 2: D = 2.5 gives 6, lowered to 5; D = 1.5 gives 8, lowered to 7.
        {"t 6 odd", 12, 0.5, 9, {"4..8", "3..9", "2..10", "2..10", "3..9", "4..8"}},
        // height 0 still gives one row, of the full width.
        {"t 1", 10, 0.0, 7, {"2..8"}},
    };
    for (const Case& c : cases) {
        ImageEffectGroundShadow effect(true);
        set(effect, "height", c.height);
        const IntImage result =
            shadowed(withContent(14, c.imageHeight, 2, 0, c.contentWidth, 1), effect);
        const int top = c.imageHeight - int(c.rows.size());
        EXPECT_EQ(span(result, top - 1, 51), "") << c.name;
        for (std::size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(span(result, top + int(i), 51), c.rows[i]) << c.name << " row " << i;
    }
}

TEST(GroundShadow, SoftBorderGrowsAroundTheEllipse) {
    // One bottom row (height 0) under content 6 wide at x = 5; the glow has radius 2, one step per
    // pixel and opacity 2/3 × 0.2: rings of alpha trunc(255 × 0.1333) = 34 and half that, 17.
    ImageEffectGroundShadow effect(true);
    set(effect, "height", 0.0);
    effect.findParameter("softradius", 0)->setInt(2);
    const IntImage result = shadowed(withContent(16, 12, 5, 0, 6, 2), effect);
    EXPECT_EQ(testimage::pixel8(result, 7, 11), (Rgba8{0, 0, 0, 51}));
    EXPECT_EQ(testimage::pixel8(result, 7, 10), (Rgba8{0, 0, 0, 34}));
    EXPECT_EQ(testimage::pixel8(result, 7, 9), (Rgba8{0, 0, 0, 17}));
    EXPECT_EQ(testimage::pixel8(result, 7, 8), kClear);
    EXPECT_EQ(testimage::pixel8(result, 4, 11), (Rgba8{0, 0, 0, 34}));
    EXPECT_EQ(testimage::pixel8(result, 3, 11), (Rgba8{0, 0, 0, 17}));
    EXPECT_EQ(testimage::pixel8(result, 2, 11), kClear);
    // The content does not seed the glow: it was lifted off while the border grew.
    EXPECT_EQ(testimage::pixel8(result, 7, 2), kClear);
    EXPECT_EQ(testimage::pixel8(result, 7, 1), kContent);
}

TEST(GroundShadow, CasesThatLeaveTheImageAlone) {
    struct Case {
        const char* name;
        double opacity, widthScale, offsetX;
        int softRadius;
        bool content;
    };
    const Case cases[] = {
        // alpha trunc(0.003 × 255) = 0: no ellipse, and the border has nothing to grow from
        {"faint", 0.003, 0.5, 0.5, 3, true},
        {"off the image", 0.2, 0.5, 0.0, 2, true},
        // no content: no width to scale by (a division by zero as written)
        {"no content, wide", 0.2, 0.9, 0.5, 2, false},
        {"no content", 0.2, 0.5, 0.5, 0, false},
    };
    for (const Case& c : cases) {
        ImageEffectGroundShadow effect(true);
        set(effect, "opacity", c.opacity);
        set(effect, "widthscale", c.widthScale);
        set(effect, "offsetx", c.offsetX);
        effect.findParameter("softradius", 0)->setInt(c.softRadius);
        const IntImage image =
            c.content ? withContent(20, 20, 5, 2, 8, 4) : testimage::solid(20, 20, {10, 20, 30, 0});
        EXPECT_TRUE(testimage::samePixels(shadowed(image, effect), image)) << c.name;
    }
}
