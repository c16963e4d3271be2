// The mirror effect: its two parameter generations, the content reflections of mode 2 against a
// reference written from the reflection table, and the half copies of modes 0 and 1.
#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/imageeffectmirror.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using testimage::pixel8;
using testimage::Rgba8;

// Builds a mirror ready to apply, with the version number acting as the mode. Offset and opacity
// exist only in the mode 2 parameter set, so for modes 0 and 1 those two arguments are ignored.
std::unique_ptr<ImageEffectMirror> mirror(int mode, int axis, int offset = 0,
                                          double opacity = 1.0) {
    auto effect = std::make_unique<ImageEffectMirror>(true);
    // The version has to come first: changing it rebuilds keyframe 0 with default values, which
    // would wipe an axis set earlier.
    effect->setVersion(mode);
    effect->getParameterPointer(effect->getAxisIndex(), 0)->setChoiceIndex(axis);
    if (mode > 1) {
        effect->getParameterPointer(effect->getOffsetIndex(), 0)->setInt(offset);
        effect->getParameterPointer(effect->getOpacityIndex(), 0)->setDouble(opacity);
    }
    return effect;
}

// Takes the image by value and returns the mirrored copy, so a caller can still compare the result
// with its untouched source. The frame decides which keyframe's values are used; layer and
// layerMatrix matter for the layer axes 5 to 9 of modes 0 and 1.
IntImage applied(ImageEffect& effect, IntImage image, const EffectLayerView* layer = nullptr,
                 const MatrixOld& layerMatrix = MatrixOld(), int frame = 0) {
    EffectRenderContext ctx = effectfixture::context(image.getWidth(), layer, frame);
    ctx.layerMatrix = layerMatrix;
    effect.apply(image, ctx);
    return image;
}

// Noise with an irregular transparent margin, so that the content box sits off every edge.
IntImage asymmetric(int width, int height, int left, int top, int right, int bottom) {
    IntImage image(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(image, 11);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.getData8() + image.sampleIndex(x, y);
            const bool inside = x >= left && x < width - right && y >= top && y < height - bottom;
            // The modulus punches transparent holes inside the margin, and the branch below lifts
            // any remaining zero alpha to 1, so alpha is zero exactly where this condition says.
            // No edge of the box is emptied: for 11 x 9 with margins 2, 1, 3, 2 the visible pixels
            // still span columns 2..7 and rows 1..6.
            if (!inside || (x + 2 * y) % 7 == 0)
                p[3] = 0;
            else if (p[3] == 0)
                p[3] = 1;
        }
    }
    return image;
}

// Mode 2 written from the reflection table with integer arithmetic: the region, its clamp and
// every reflection's target, each reading the source as it was before any copy.
IntImage contentReference(const IntImage& in, int axis, int offset, float q) {
    const int w = in.getWidth(), h = in.getHeight();
    // Half the offset stays fractional until the region is truncated. With w = 11 and offset 3 the
    // region is trunc(6 + 1.5) = 7 columns; with offset -3 it is trunc(4.5) = 4.
    const double m = offset / 2.0;
    const PixelRect c = in.getOpaqueBounds();
    long long x0 = 0, cols = w, y0 = 0, rows = h;
    // One reflection of the region. cx and cy are the sums of source and target coordinate, so a
    // target is cx - x; a direction that is not flipped keeps its coordinate and ignores its sum.
    struct Flip {
        bool x, y;
        long long cx, cy;
    };
    std::vector<Flip> flips;
    // For w = 11 and offset 3 the sum is 13: source columns 0..6 aim at 13..7, so the copy starts
    // right after the region and columns 0..2 fall off the right edge.
    const long long left = w - 1 + offset, top = h - 1 + offset;
    // The sums place the copy beside the content box with a gap of offset pixels. For content in
    // columns 2..7 and offset 2, rightOf is 17, so column 7 lands on 10 and columns 8 and 9 form
    // the gap.
    const long long rightOf = 2LL * (c.x + c.width) - 1 + offset, leftOf = 2LL * c.x - 1 - offset;
    const long long below = 2LL * (c.y + c.height) - 1 + offset, above = 2LL * c.y - 1 - offset;
    // Rounding up puts the middle column of an odd width into the region. With w = 11 and no
    // offset, column 5 maps onto itself and so takes the opacity factor too.
    const long long half = (w + 1) / 2, halfH = (h + 1) / 2;
    switch (axis) {
    case 0:
        cols = (long long)std::trunc(half + m);
        flips = {{true, false, left, 0}};
        break;
    case 1:
        // Here the region runs from x0 to the right edge. For w = 11 and offset 3, x0 = trunc(5 -
        // 1.5) = 3, and the sum 10 - 3 = 7 sends column 3 to 4 and column 7 to 0; later columns
        // miss the image.
        x0 = (long long)std::trunc(w / 2 - m);
        cols = w - x0;
        flips = {{true, false, w - 1LL - offset, 0}};
        break;
    case 2:
        rows = (long long)std::trunc(halfH + m);
        flips = {{false, true, 0, top}};
        break;
    case 3:
        y0 = (long long)std::trunc(h / 2 - m);
        rows = h - y0;
        flips = {{false, true, 0, h - 1LL - offset}};
        break;
    case 4:
        cols = (long long)std::trunc(half + m);
        rows = (long long)std::trunc(halfH + m);
        // The order counts where targets overlap: a later flip overwrites an earlier one, so the
        // diagonal copy has the last word.
        flips = {{true, false, left, 0}, {false, true, 0, top}, {true, true, left, top}};
        break;
    default:
        // The region starts at the content's top left corner and grows or shrinks by half the
        // offset in both directions, even though axes 5 to 8 flip only one. An axis outside 0..9
        // also arrives here but adds no flip, so the input comes back unchanged.
        x0 = c.x;
        y0 = c.y;
        cols = (long long)std::trunc(c.width + m);
        rows = (long long)std::trunc(c.height + m);
        if (axis == 5) flips = {{true, false, rightOf, 0}};
        if (axis == 6) flips = {{true, false, leftOf, 0}};
        if (axis == 7) flips = {{false, true, 0, below}};
        if (axis == 8) flips = {{false, true, 0, above}};
        if (axis == 9)
            flips = {
                {true, false, rightOf, 0}, {false, true, 0, below}, {true, true, rightOf, below}};
    }
    // The start is clamped before the length, because the length limit depends on it. For axis 1,
    // w = 11 and offset -100, x0 is 55 and cols is -44; they become 10 and 0, and nothing is
    // copied.
    x0 = x0 < 0 ? 0 : std::min<long long>(x0, w - 1);
    cols = cols < 0 ? 0 : std::min<long long>(cols, w - x0);
    y0 = y0 < 0 ? 0 : std::min<long long>(y0, h - 1);
    rows = rows < 0 ? 0 : std::min<long long>(rows, h - y0);
    IntImage out = in;
    for (const Flip& f : flips) {
        for (long long y = y0; y < y0 + rows; ++y) {
            for (long long x = x0; x < x0 + cols; ++x) {
                const long long tx = f.x ? f.cx - x : x;
                const long long ty = f.y ? f.cy - y : y;
                // Targets outside the image are dropped one by one, so a reflection may be partly
                // visible.
                if (tx < 0 || tx >= w || ty < 0 || ty >= h) continue;
                Rgba8 p = pixel8(in, int(x), int(y));
                // The scaled alpha is truncated, so 255 at 0.5 becomes 127. The pixel then
                // replaces the target instead of being blended over it, which means that
                // transparent source pixels erase what was there.
                p[3] = std::uint8_t(float(p[3]) * q);
                out.setPixel(int(tx), int(ty), p.data());
            }
        }
    }
    return out;
}

} // namespace

TEST(ImageEffectMirror, VersionSelectsTheParameterSetAndRebuildsKeyframeZero) {
    ImageEffectMirror effect(false);
    EXPECT_EQ(effect.getVersion(), 2);
    EXPECT_STREQ(effect.getName(), "Mirror");
    ASSERT_EQ(effect.getParameterCount(), 3);
    EXPECT_TRUE(effect.isEnabledAtFrame(0)); // the rebuild enables keyframe 0
    EXPECT_EQ(effect.getParameter("axis", 0).getChoiceIndex(), 0);
    EXPECT_EQ(effect.getParameter("offset", 0).getInt(), 0);
    EXPECT_EQ(effect.getParameter("opacity", 0).getDouble(), 1.0);
    EXPECT_EQ(effect.getParameter("axis", 0).getChoice().labels.size(), 10u);

    // Disable keyframe 0, move its axis and add a second keyframe, so that the checks after the
    // version change can tell a real rebuild from parameters that were merely trimmed.
    effect.setEnabledAtFrame(false, 0);
    effect.getParameterPointer(0, 0)->setChoiceIndex(7);
    effect.setKeyframe(5, true, {});
    effect.setVersion(1);
    ASSERT_EQ(effect.keyframes.size(), 1u);
    EXPECT_TRUE(effect.isEnabledAtFrame(0));
    ASSERT_EQ(effect.getParameterCount(), 1);
    EXPECT_EQ(effect.indexOfParameter("axis"), 0);
    EXPECT_EQ(effect.getParameter("axis", 0).getChoiceIndex(), 0);
    EXPECT_EQ(effect.getParameter("axis", 0).getChoice().labels.size(), 10u);
    EXPECT_EQ(effect.getVersion(), 1);
    EXPECT_STREQ(effect.getName(), "Mirror Asset");

    // Version 0 shares the single-parameter set of version 1 but not its name.
    effect.setVersion(0);
    EXPECT_STREQ(effect.getName(), "Mirror");
    EXPECT_EQ(effect.getParameterCount(), 1);
    effect.setVersion(2);
    EXPECT_EQ(effect.getParameterCount(), 3);
    EXPECT_EQ(effect.getOffsetIndex(), 1);
    EXPECT_EQ(effect.getOpacityIndex(), 2);
}

TEST(ImageEffectMirror, RegistryPrototypeIsAnEnabledModeTwoMirror) {
    std::unique_ptr<ImageEffect> stored(createEffectFromType(EFFECT_MIRROR));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->getVersion(), 2);
    EXPECT_EQ(stored->getParameterCount(), 3);
    // A file's version is applied to the created effect, which then takes the old set.
    stored->setVersion(1);
    EXPECT_EQ(stored->getParameterCount(), 1);

    // The catalogue holds raw pointers, and the loop below deletes each one after checking it.
    QMArray<ImageEffect*> catalogue = buildEffectCatalogue();
    int mirrors = 0;
    for (ImageEffect* e : catalogue) {
        if (e->getType() == EFFECT_MIRROR) {
            ++mirrors;
            // The mirror is the one prototype already enabled at frame 0.
            EXPECT_TRUE(e->isEnabledAtFrame(0));
            EXPECT_EQ(e->getVersion(), 2);
        } else {
            EXPECT_FALSE(e->isEnabledAtFrame(0)) << e->getName();
        }
        delete e;
    }
    EXPECT_EQ(mirrors, 1);
}

TEST(ImageEffectMirror, DuplicateOfAModeOneMirrorKeepsItsModeAndKeyframes) {
    // createNew gives a mode-2 mirror; the copy must take mode 1 before the keyframes arrive,
    // or the rebuild would drop them.
    std::unique_ptr<ImageEffectMirror> effect = mirror(1, 3);
    // Keyframe 0 keeps axis 3 while keyframe 5 gets axis 1, so a copy that lost or merged
    // keyframes would show the wrong axis at one of them.
    std::vector<QMParameter> values = effect->getParametersAtFrame(0);
    values[0].setChoiceIndex(1);
    effect->setKeyframe(5, true, values);
    std::unique_ptr<ImageEffect> copy(effect->duplicate());
    EXPECT_EQ(copy->getVersion(), 1);
    EXPECT_STREQ(copy->getName(), "Mirror Asset");
    ASSERT_EQ(copy->getParameterCount(), 1);
    ASSERT_EQ(copy->keyframes.size(), 2u);
    EXPECT_EQ(copy->getParameter("axis", 0).getChoiceIndex(), 3);
    // Frame 7 has no keyframe of its own and takes its value from keyframe 5.
    EXPECT_EQ(copy->getParameter("axis", 7).getChoiceIndex(), 1);
    IntImage source(6, 5, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(source, 3);
    for (int frame : {0, 5})
        EXPECT_TRUE(testimage::samePixels(applied(*copy, source, nullptr, MatrixOld(), frame),
                                          applied(*effect, source, nullptr, MatrixOld(), frame)))
            << frame;
    // Mode 1 bottom: row y takes row H - 1 - y.
    const IntImage out = applied(*copy, source);
    EXPECT_EQ(pixel8(out, 2, 0), pixel8(source, 2, 4));
    EXPECT_EQ(pixel8(out, 2, 2), pixel8(source, 2, 2));
}

TEST(ImageEffectMirror, ContentTopPutsAFadedCopyBelowTheContent) {
    // Opaque rows 10..19 of a 3 x 34 image; row 20 is transparent but coloured, so that its
    // copy into row 21 can be seen.
    IntImage image(3, 34, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 34; ++y) {
        for (int x = 0; x < 3; ++x) {
            const bool content = y >= 10 && y <= 19;
            // Red identifies the source row and green the column. Red wraps above row 25, but the
            // reflected rows 10..20 stay within 100..200. Alpha differs per content row, so a copy
            // from the wrong row shows there as well.
            const Rgba8 p = {std::uint8_t(10 * y), std::uint8_t(x), 7,
                             std::uint8_t(content ? 201 - y : 0)};
            image.setPixel(x, y, p.data());
        }
    }
    // Axis 7 with offset 2 takes trunc(10 + 1) = 11 rows, 10..20, and the sum is 2 × 20 - 1 + 2 =
    // 41. Row 20 therefore lands on 21 and row 10 on 31.
    std::unique_ptr<ImageEffectMirror> effect = mirror(2, 7, 2, 0.5);
    const IntImage out = applied(*effect, image);
    for (int x = 0; x < 3; ++x) {
        for (int y = 22; y <= 31; ++y) {
            const int from = 41 - y; // rows 19 down to 10
            const Rgba8 expected = {std::uint8_t(10 * from), std::uint8_t(x), 7,
                                    std::uint8_t(float(201 - from) * 0.5f)};
            EXPECT_EQ(pixel8(out, x, y), expected) << x << "," << y;
        }
        EXPECT_EQ(pixel8(out, x, 21), (Rgba8{200, std::uint8_t(x), 7, 0}));
        // Rows on both sides of the target range 21..31, and the content itself, must stay as they
        // were, without the opacity factor.
        for (int y : {0, 9, 10, 19, 20, 32, 33})
            EXPECT_EQ(pixel8(out, x, y), pixel8(image, x, y)) << x << "," << y;
    }
}

TEST(ImageEffectMirror, ContentModeMatchesTheReflectionTable) {
    const IntImage odd = asymmetric(11, 9, 2, 1, 3, 2);
    const IntImage even = asymmetric(10, 8, 1, 2, 2, 1);
    // An odd and an even size are both needed: only the odd one has a middle column and row that
    // reflect onto themselves.
    for (const IntImage* image : {&odd, &even}) {
        for (int axis = 0; axis < 10; ++axis) {
            // Odd offsets test the truncation of the half pixel for both signs. At 100 every
            // target lies outside these small images and at -100 the region is empty, so both must
            // return the source.
            for (int offset : {0, 3, -3, 4, -4, 100, -100}) {
                std::unique_ptr<ImageEffectMirror> effect = mirror(2, axis, offset, 0.5);
                EXPECT_TRUE(testimage::samePixels(applied(*effect, *image),
                                                  contentReference(*image, axis, offset, 0.5f)))
                    << image->getWidth() << " axis " << axis << " offset " << offset;
            }
        }
    }
}

TEST(ImageEffectMirror, OverlappingReflectionReadsTheUntouchedSource) {
    // Content in columns 10..17 of rows 1..4; axis 6 with offset -4 takes columns 10..15 of
    // rows 1..2 and reflects them onto columns 13..8, partly over themselves. Each target shows
    // its source as it was, alpha halved once; read in place it would show p10 p11 p11 p10.
    IntImage image(20, 6, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool content = x >= 10 && x <= 17 && y >= 1 && y <= 4;
            const Rgba8 p = {std::uint8_t(x), std::uint8_t(y), 0, std::uint8_t(content ? 255 : 0)};
            image.setPixel(x, y, p.data());
        }
    }
    // The box is 8 x 4, so offset -4 trims the region to 6 columns and 2 rows, and the sum is 2 ×
    // 10 - 1 + 4 = 23. Columns 10..13 are both source and target.
    const IntImage out = applied(*mirror(2, 6, -4, 0.5), image);
    for (int y : {1, 2}) {
        for (int x = 8; x <= 13; ++x)
            EXPECT_EQ(pixel8(out, x, y), (Rgba8{std::uint8_t(23 - x), std::uint8_t(y), 0, 127}))
                << x << "," << y;
        // No target reaches these columns. Columns 14 and 15 are read as sources but keep their
        // full alpha.
        for (int x = 14; x <= 17; ++x) EXPECT_EQ(pixel8(out, x, y), pixel8(image, x, y)) << x;
    }
    // Rows 3 and 4 hold content but fall outside the trimmed region, so they are neither copied
    // nor faded.
    for (int x = 0; x < 20; ++x)
        for (int y : {0, 3, 4, 5})
            EXPECT_EQ(pixel8(out, x, y), pixel8(image, x, y)) << x << "," << y;

    // The same along rows with axis 8: rows 10..15 of columns 1..2 land on rows 13..8.
    IntImage tall(6, 20, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool content = y >= 10 && y <= 17 && x >= 1 && x <= 4;
            const Rgba8 p = {std::uint8_t(y), std::uint8_t(x), 0, std::uint8_t(content ? 255 : 0)};
            tall.setPixel(x, y, p.data());
        }
    }
    // At opacity 1 the alpha stays 255, so this half checks positions alone.
    const IntImage down = applied(*mirror(2, 8, -4, 1.0), tall);
    for (int x : {1, 2})
        for (int y = 8; y <= 13; ++y)
            EXPECT_EQ(pixel8(down, x, y), (Rgba8{std::uint8_t(23 - y), std::uint8_t(x), 0, 255}))
                << x << "," << y;
}

TEST(ImageEffectMirror, EmptyContentAndOutOfRangeAxisLeaveTheImage) {
    IntImage clear = testimage::solid(6, 6, {9, 8, 7, 0});
    for (int axis = 5; axis < 10; ++axis)
        EXPECT_TRUE(testimage::samePixels(applied(*mirror(2, axis, 3), clear), clear)) << axis;
    IntImage noise(6, 6, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(noise, 5);
    // The indices just past either end of the ten choices must do nothing; clamping -1 to 0, for
    // example, would mirror the noise.
    for (int mode : {0, 2})
        for (int axis : {-1, 10})
            EXPECT_TRUE(testimage::samePixels(applied(*mirror(mode, axis), noise), noise));
}

TEST(ImageEffectMirror, DocumentHalvesInModeZero) {
    IntImage image(5, 5, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(image, 9);
    // Where each output pixel comes from, per axis: column and row maps of the 5 x 5 image.
    auto keep = [](int v) { return v; };
    // The middle index 2 belongs to the kept half in both maps. Index 3 takes 1 in the first, and
    // index 1 takes 3 in the second.
    auto fromLow = [](int v) { return v <= 2 ? v : 4 - v; };
    auto fromHigh = [](int v) { return v >= 2 ? v : 4 - v; };
    struct Case {
        int axis;
        // Plain function pointers suffice because the lambdas capture nothing.
        int (*column)(int);
        int (*row)(int);
    };
    // Axis 4 spreads the top left quarter over the whole image: pixel (4, 3) comes from (0, 1).
    const Case cases[] = {{0, fromLow, keep},
                          {1, fromHigh, keep},
                          {2, keep, fromLow},
                          {3, keep, fromHigh},
                          {4, fromLow, fromLow}};
    for (const Case& c : cases) {
        const IntImage out = applied(*mirror(0, c.axis), image);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(pixel8(out, x, y), pixel8(image, c.column(x), c.row(y)))
                    << "axis " << c.axis << " at " << x << "," << y;
    }
}

TEST(ImageEffectMirror, LayerAxesFollowTheLayer) {
    // An unrotated layer covering the image mirrors exactly as the document axes do.
    for (int size : {5, 6}) {
        IntImage image(size, size, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
        testimage::fillNoise(image, 4);
        effectfixture::FixtureLayer layer(size);
        // Each layer axis is paired with the document axis five below it, at an odd and an even
        // size so that the middle line is covered too.
        for (int axis = 5; axis < 10; ++axis)
            EXPECT_TRUE(testimage::samePixels(applied(*mirror(1, axis), image, &layer),
                                              applied(*mirror(1, axis - 5), image)))
                << size << " axis " << axis;
    }

    // Turned by 90 degrees and moved back over the image, the layer's vertical centre line is
    // the canvas row line y = 4: rows 4..7 take rows 3..0.
    IntImage image(8, 8, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(image, 6);
    effectfixture::FixtureLayer layer(8);
    MatrixOld turned;
    turned.makeTranslation(8.0f, 0.0f, 0.0f);
    MatrixOld rotation;
    rotation.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, 90.0f);
    turned.multiply(rotation); // (x, y) -> (8 - y, x)
    // Axis 5 keeps the layer's left half. Under this matrix a layer point with x below 4 has
    // canvas y below 4, so the upper rows are the ones that stay.
    const IntImage out = applied(*mirror(0, 5), image, &layer, turned);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixel8(out, x, y), pixel8(image, x, y < 4 ? y : 7 - y)) << x << "," << y;

    // No layer, or a layer matrix that maps everything onto a line: nothing to mirror.
    MatrixOld flat;
    // A zero x scale sends every layer point to x = 0, leaving no area on either side of a mirror
    // line.
    flat.makeScale(0.0f, 1.0f, 1.0f);
    for (int axis = 5; axis < 10; ++axis) {
        EXPECT_TRUE(testimage::samePixels(applied(*mirror(0, axis), image, nullptr), image));
        EXPECT_TRUE(testimage::samePixels(applied(*mirror(0, axis), image, &layer, flat), image));
    }
}
