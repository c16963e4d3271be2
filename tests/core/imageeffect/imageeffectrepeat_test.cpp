// Repeat tiles on one-row images, where the tile positions and their overlap order read off
// directly, and counts and steps from files that would loop without end or overflow.
#include "core/imageeffect/imageeffectrepeat.h"
#include "core/imageeffect/imageeffectrepeat_p.h"
#include "support/effectfixtures.h"
#include "support/imagebuilder.h"
#include "support/timelimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

namespace {

struct Settings {
    int countx = 0, county = 0, spacingx = 0, spacingy = 0;
};

IntImage repeated(IntImage image, const Settings& s) {
    ImageEffectRepeat effect(true);
    effect.findParameter("countx", 0)->setInt(s.countx);
    effect.findParameter("county", 0)->setInt(s.county);
    effect.findParameter("spacingx", 0)->setInt(s.spacingx);
    effect.findParameter("spacingy", 0)->setInt(s.spacingy);
    effectfixture::applyEffect(effect, image);
    return image;
}

} // namespace

TEST(Repeat, TilePositions) {
    struct Case {
        const char* source;
        Settings settings;
        const char* expected;
    };
    const Case cases[] = {
        // One tile at the content's place: unchanged.
        {"..rgb...", {1, 1, 0, 0}, "..rgb..."},
        // Count 3, spacing 2 on content 4 wide at column 1: tiles at 1, 7 and 13.
        {".rrrr...............", {3, 1, 2, 0}, ".rrrr..rrrr..rrrr..."},
        // Count 0, content at 7, step 12: tiles from 7 rem 12 − 24 = −17, every 12 columns.
        {".......rrrr.............", {0, 1, 8, 0}, ".......rrrr........rrrr."},
        // Step 3 over a 4-wide tile: from 7 rem 3 − 6 = −5; each later tile covers the last
        // pixel of the one before it.
        {".......rgbw", {0, 1, -1, 0}, "brgbrgbrgbr"},
        // Count 0 and a negative step −3: every tile meeting the image, at 4 − 3k in increasing
        // k (10, 7, 4, 1, −2), so later tiles lie on the left and on top.
        {"....rgbw....", {0, 1, -7, 0}, "bwgbwgbwgbwg"},
        // A negative step with count 1 draws the single tile.
        {"..rg..", {1, 1, -5, 0}, "..rg.."},
    };
    for (const Case& c : cases) {
        const IntImage result = repeated(testimage::fromAscii({c.source}), c.settings);
        EXPECT_EQ(testimage::toAscii(result), (std::vector<std::string>{c.expected})) << c.source;
    }
}

TEST(Repeat, RowsAndFill) {
    // Count 0 both ways with spacing 1 on a 1 × 1 tile: every second column of every second
    // row, in the content's phase; rows run from 2 rem 2 − 4 = −4, columns from 3 rem 2 − 4.
    const IntImage result =
        repeated(testimage::fromAscii({".....", ".....", "...r.", "....."}), Settings{0, 0, 1, 1});
    EXPECT_EQ(testimage::toAscii(result),
              (std::vector<std::string>{".r.r.", ".....", ".r.r.", "....."}));
}

TEST(Repeat, NegativeStepWithSeveralTilesRemovesTheContent) {
    const IntImage source = testimage::fromAscii({"..rg.."});
    const IntImage result = repeated(source, Settings{2, 1, -6, 0});
    for (int x = 0; x < 6; ++x) {
        testimage::Rgba8 expected = testimage::pixel8(source, x, 0);
        expected[3] = 0;
        EXPECT_EQ(testimage::pixel8(result, x, 0), expected) << x;
    }
}

TEST(Repeat, HugeCountsAndStepsEnd) {
    const IntImage source = effectfixture::sprite(64);
    const Settings cases[] = {
        {1000000000, 1000000000, 0, 0}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {0, 0, -40, -40},
        {0, 0, INT_MIN, INT_MIN},       {INT_MAX, 0, -1, INT_MIN + 5},
    };
    for (const Settings& s : cases) {
        const auto start = std::chrono::steady_clock::now();
        const IntImage result = repeated(source, s);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, testlimits::seconds(0.1)) << s.countx << " " << s.spacingx;
        EXPECT_EQ(result.getWidth(), 64);
    }
    // A billion tiles to the right: only those in the image are drawn, the same as with a count
    // that just covers the image.
    EXPECT_TRUE(testimage::samePixels(repeated(source, {1000000000, 1, 2, 0}),
                                      repeated(source, {3, 1, 2, 0})));
}

// The path for tiles of hidden and opaque pixels against compositing every tile, over grids of
// both step signs, overlapping and spaced, filled and counted, starting inside and outside.
TEST(Repeat, BinaryTilesDrawAsCompositingDoes) {
    const IntImage tile = testimage::fromAscii({"r.g", "..b", "kw."});
    ASSERT_TRUE(repeat_detail::hasBinaryAlpha(tile));
    EXPECT_FALSE(repeat_detail::hasBinaryAlpha(testimage::fromAscii({"rh"})));
    const IntImage ground =
        testimage::fromAscii({"gh.r.kwb.h", "..h.rrgg.w", "bbbb....hh", "k.k.k.k.k.", "hhhhhwwwww",
                              ".r.g.b.k.h", "wwww..rrrr"});
    int cases = 0;
    for (int step : {-7, -3, -2, -1, 1, 2, 3, 4, 11})
        for (int count : {0, 1, 2, 5, 40})
            for (int start : {-4, 0, 2, 8}) {
                const std::vector<int> columns =
                    repeat_detail::tilePositions(start, step, count, 3, ground.getWidth());
                const std::vector<int> rows = repeat_detail::tilePositions(
                    start / 2, -step + (step > 0 ? 0 : 1), count, 3, ground.getHeight());
                IntImage general = ground, fast = ground;
                repeat_detail::drawTiles(general, tile, columns, rows);
                repeat_detail::drawBinaryTiles(fast, tile, columns, rows);
                EXPECT_TRUE(testimage::samePixels(fast, general))
                    << "step " << step << " count " << count << " start " << start;
                cases += !columns.empty() && !rows.empty();
            }
    EXPECT_GT(cases, 50);
}
