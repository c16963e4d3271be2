// Outline rings on small ASCII maps (corners, bevels, inner rings, the border, outline only),
// the tone function's arithmetic, and long or partly transparent colour lists against a plain
// transcription of the ring rules.
#include "core/imageeffect/imageeffectoutline.h"
#include "core/imageeffect/tone.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using testimage::fromAscii;
using testimage::toAscii;

// The image comes in by value, so the caller's copy stays untouched and can be compared
// afterwards. Parameters 0, 1 and 2 are the colour list, the style and the outline-only switch.
// Styles 0 and 1 grow outward, with and without diagonal corners; 2 and 3 grow inward, tinting the
// pixels or replacing their colour.
IntImage outlined(IntImage image, int style, std::vector<QMDoubleColor> colors,
                  bool outlineOnly = false) {
    ImageEffectOutline effect(true);
    effect.getParameterPointer(0, 0)->setColorList(colors);
    effect.getParameterPointer(1, 0)->setChoiceIndex(style);
    effect.getParameterPointer(2, 0)->setBool(outlineOnly);
    effectfixture::FixtureLayer layer(image.getWidth());
    effect.apply(image, effectfixture::context(image.getWidth(), &layer));
    return image;
}

const QMDoubleColor kBlack{0, 0, 0, 1};
const QMDoubleColor kRed{1, 0, 0, 1};
const QMDoubleColor kBlue{0, 0, 1, 1};

// The 4 x 4 block leaves three clear pixels on each side, room for two outer rings that stay clear
// of the border.
IntImage blockImage() {
    return fromAscii({"..........", "..........", "..........", "...wwww...", "...wwww...",
                      "...wwww...", "...wwww...", "..........", "..........", ".........."});
}

// The ring rules read straight: every colour traced over the whole image, no early end.
IntImage referenceOutline(IntImage image, int style, std::vector<QMDoubleColor> list,
                          bool outlineOnly) {
    const int w = image.getWidth(), h = image.getHeight();
    const bool inner = style >= 2;
    // Inner rings start at the edge and work deeper, so reversing the list puts its last colour on
    // the edge: {red, blue} paints blue first, then red inside it.
    if (inner) std::reverse(list.begin(), list.end());
    // The alpha edge alone would not move inward after an opaque inner ring, so with several
    // colours the pixels already done act as the edge for the next one. A single colour has no
    // next ring and needs no mask.
    const bool maskMode = inner && list.size() >= 2;
    // Shared by the whole list: each colour adds its ring to those already here, so earlier rings
    // are composited again with every later colour.
    IntImage out(w, h, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    std::memset(out.getData8(), 0, out.getByteCount());
    std::vector<int> done(std::size_t(w) * h, 0);
    for (const QMDoubleColor& c : list) {
        std::vector<int> ring(std::size_t(w) * h, 0);
        // Each colour reads the image as the previous one left it. With the block at x 3..6, the
        // first outer ring lands on x 2 and 7 and the second on 1 and 8; a fully transparent first
        // ring leaves alpha at 0, so the second takes the same pixels.
        const IntImage before = image;
        auto alpha = [&](int x, int y) { return testimage::pixel8(before, x, y)[3]; };
        auto hitAt = [&](int x, int y, bool orthogonal) {
            // A position outside the image is never a hit, in either direction, so the border
            // itself starts no ring.
            if (x < 0 || y < 0 || x >= w || y >= h) return false;
            const bool edge = inner ? alpha(x, y) == 0 : alpha(x, y) != 0;
            return edge || (orthogonal && maskMode && done[std::size_t(y) * w + x]);
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Partly transparent pixels count as content both ways: alpha 1 can take an inner
                // ring but never an outer one.
                const bool candidate = inner ? alpha(x, y) >= 1 : alpha(x, y) == 0;
                if (!candidate || (maskMode && done[std::size_t(y) * w + x])) continue;
                bool hit = hitAt(x - 1, y, true) || hitAt(x + 1, y, true) ||
                           hitAt(x, y - 1, true) || hitAt(x, y + 1, true);
                if (style == 0)
                    hit = hit || hitAt(x - 1, y - 1, false) || hitAt(x + 1, y - 1, false) ||
                          hitAt(x - 1, y + 1, false) || hitAt(x + 1, y + 1, false);
                if (!hit) continue;
                ring[std::size_t(y) * w + x] = 1;
                const double comp[4] = {c.r, c.g, c.b, c.a};
                std::uint8_t px[4];
                const testimage::Rgba8 s = testimage::pixel8(before, x, y);
                // Style 2 tones all four samples of the pixel, alpha included. The other styles
                // ignore the pixel and truncate the colour, so 0.5 becomes 127.
                for (int i = 0; i < 4; ++i)
                    px[i] = style == 2 ? toneSample(toneLevel(comp[i]), s[std::size_t(i)])
                                       : std::uint8_t(comp[i] * 255.0);
                out.setPixel(x, y, px);
            }
        // Merged only after the full scan. Marking done during the scan would let one inner colour
        // spread from each new ring pixel to its neighbour and fill the shape.
        for (std::size_t i = 0; i < ring.size(); ++i) done[i] |= ring[i];
        // With the content gone, the next outer colour also finds transparent pixels on the inside
        // of the ring. Inward, only finished pixels remain, so later colours add nothing.
        if (outlineOnly)
            image = out;
        else
            image.composite(out, 0, 0, 0);
    }
    return image;
}

} // namespace

// Pixel (2,2) touches the block only diagonally, so style 1 leaves it open and style 0 fills it.
// With two smooth colours, red at (3,2) and (2,3) then makes (2,2) a side neighbour, and it turns
// blue.
TEST(Outline, RingsAroundABlock) {
    struct Case {
        const char* name;
        int style;
        std::vector<QMDoubleColor> colors;
        bool only;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"smooth leaves the outer corners open",
         1,
         {kBlack},
         false,
         {"..........", "..........", "...kkkk...", "..kwwwwk..", "..kwwwwk..", "..kwwwwk..",
          "..kwwwwk..", "...kkkk...", "..........", ".........."}},
        {"full fills the corners",
         0,
         {kBlack},
         false,
         {"..........", "..........", "..kkkkkk..", "..kwwwwk..", "..kwwwwk..", "..kwwwwk..",
          "..kwwwwk..", "..kkkkkk..", "..........", ".........."}},
        {"two smooth colours bevel the corner",
         1,
         {kRed, kBlue},
         false,
         {"..........", "...bbbb...", "..brrrrb..", ".brwwwwrb.", ".brwwwwrb.", ".brwwwwrb.",
          ".brwwwwrb.", "..brrrrb..", "...bbbb...", ".........."}},
        {"inner colour puts the last colour on the edge",
         3,
         {kRed, kBlue},
         false,
         {"..........", "..........", "..........", "...bbbb...", "...brrb...", "...brrb...",
          "...bbbb...", "..........", "..........", ".........."}},
        {"one inner colour covers the edge only",
         3,
         {kRed},
         false,
         {"..........", "..........", "..........", "...rrrr...", "...rwwr...", "...rwwr...",
          "...rrrr...", "..........", "..........", ".........."}},
        {"outline only keeps the ring alone",
         1,
         {kBlack},
         true,
         {"..........", "..........", "...kkkk...", "..k....k..", "..k....k..", "..k....k..",
          "..k....k..", "...kkkk...", "..........", ".........."}},
        {"a transparent first colour leaves the second on the same pixels",
         1,
         {QMDoubleColor{1, 0, 0, 0}, kBlack},
         false,
         {"..........", "..........", "...kkkk...", "..kwwwwk..", "..kwwwwk..", "..kwwwwk..",
          "..kwwwwk..", "...kkkk...", "..........", ".........."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toAscii(outlined(blockImage(), c.style, c.colors, c.only)), c.expected) << c.name;
}

TEST(Outline, TheImageBorderIsNoNeighbour) {
    const IntImage corner = fromAscii({"ww....", "ww....", "......", "......"});
    EXPECT_EQ(toAscii(outlined(corner, 0, {kBlack})),
              (std::vector<std::string>{"wwk...", "wwk...", "kkk...", "......"}));
    // Inward, the pixels along the border touch no transparent pixel there.
    const IntImage full = fromAscii({"wwww", "wwww", "ww..", "ww.."});
    // Pixel (1,1) stays white because it meets the clear area only at a corner, and style 3 looks
    // at side neighbours alone.
    EXPECT_EQ(toAscii(outlined(full, 3, {kRed})),
              (std::vector<std::string>{"wwww", "wwrr", "wr..", "wr.."}));
}

TEST(Outline, InnerToneTintsAllFourSamples) {
    IntImage image = testimage::solid(5, 5, {0, 0, 0, 0});
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) {
            const std::uint8_t grey[4] = {100, 60, 10, 255};
            image.setPixel(x, y, grey);
        }
    // Written as n / 255 so that the tone levels come out as whole numbers: 200, 127, 0 and 127.
    const QMDoubleColor tint{200 / 255.0, 127 / 255.0, 0.0, 127 / 255.0};
    const IntImage result = outlined(image, 2, {tint});
    // R: u 200 lightens 100 to 188; G: u 127 keeps 60; B: u 0 darkens to 0; A: 255 stays 255.
    EXPECT_EQ(testimage::pixel8(result, 1, 1), (testimage::Rgba8{188, 60, 0, 255}));
    EXPECT_EQ(testimage::pixel8(result, 2, 3), (testimage::Rgba8{188, 60, 0, 255}));
    // The centre has four opaque side neighbours, so a single inner colour does not reach it.
    EXPECT_EQ(testimage::pixel8(result, 2, 2), (testimage::Rgba8{100, 60, 10, 255}));
    EXPECT_EQ(testimage::pixel8(result, 0, 0), (testimage::Rgba8{0, 0, 0, 0}));
}

TEST(Outline, ToneFunction) {
    struct Case {
        // Levels outside 0 to 255 act like the nearest end: 300 gives 255 and -40 gives 0. Just
        // above the neutral 127, level 128 lifts 0 to 255 - 254 × (1 - 0) = 1.
        float u;
        int s, expected;
    };
    // 200, 100: 255 - 110 × (1 - 100/255) = 188.14 as real numbers; an integer s / 255 would
    // give 145. 127 × 0.007874016 is exactly 1 in single precision.
    const Case cases[] = {{255, 0, 255}, {255, 77, 255},  {0, 200, 0},     {127, 0, 0},
                          {127, 93, 93}, {127, 255, 255}, {200, 100, 188}, {128, 0, 1},
                          {300, 0, 255}, {-40, 90, 0}};
    // The cast to int makes a failure print numbers instead of characters.
    for (const Case& c : cases)
        EXPECT_EQ(int(toneSample(c.u, std::uint8_t(c.s))), c.expected) << c.u << " " << c.s;
    EXPECT_EQ(toneLevel(1.0), 255.0f);
    EXPECT_EQ(toneLevel(200 / 255.0), 200.0f);
}

TEST(Outline, LongAndPartlyTransparentListsMatchTheRingRules) {
    const IntImage source =
        fromAscii({"........", "..wh....", "..ww.r..", "........", "...g....", "........"});
    // Red cycles through 0, 0.5 and 1, blue falls steadily and alpha alternates between 0.25 and
    // 0.5, so neighbouring entries differ and a wrong list order shows up.
    std::vector<QMDoubleColor> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(QMDoubleColor{(i % 3) / 2.0, 0.3, 1.0 - i / 40.0, i % 2 ? 0.5 : 0.25});
    for (int style = 0; style < 4; ++style)
        for (bool only : {false, true})
            for (std::size_t count : {std::size_t(1), std::size_t(2), many.size()}) {
                const std::vector<QMDoubleColor> list(many.begin(), many.begin() + count);
                EXPECT_TRUE(testimage::samePixels(outlined(source, style, list, only),
                                                  referenceOutline(source, style, list, only)))
                    << style << " " << only << " " << count;
            }
}
