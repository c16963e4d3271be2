// Majority smoothing on small maps: the tally order and its tie, the threshold per strength,
// transparent pixels, the winner's alpha, double-buffered passes and thread independence.
#include "core/imageeffect/majorityfilter.h"

#include "support/imagebuilder.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using Map = std::vector<std::string>;

// The default map colours plus 'x', red at alpha 100.
const std::vector<testimage::PaletteEntry>& palette() {
    static const std::vector<testimage::PaletteEntry> entries = [] {
        std::vector<testimage::PaletteEntry> e = testimage::defaultPalette();
        e.push_back({'x', {255, 0, 0, 100}});
        return e;
    }();
    return entries;
}

IntImage imageOf(const Map& rows) {
    IntImage image(int(rows[0].size()), int(rows.size()), IntImage::INT_IMG_RGBA,
                   IntImage::INT_IMG_8);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[y].size()); ++x)
            for (const testimage::PaletteEntry& e : palette())
                if (e.key == rows[y][x]) image.setPixel(x, y, e.rgba.data());
    return image;
}

Map smoothed(const Map& rows, float strength) {
    IntImage image = imageOf(rows);
    majorityFilter(image, strength);
    return testimage::toAscii(image, palette());
}

// Rows 1 and 3 change to g in a first pass; the centre sees at most two of any colour until
// then, so one pass read from the unchanged image keeps it, and only a second pass turns it.
const Map kCascade = {"ggggg", "gkwbg", "ghrkg", "gwbhg", "ggggg"};

} // namespace

TEST(MajorityFilter, Table) {
    struct Case {
        const char* what;
        float strength;
        Map in;
        Map out;
    };
    const Case cases[] = {
        {"island", 1.0f, {"ggg", "grg", "ggg"}, {"ggg", "ggg", "ggg"}},
        // The centre (5 to 4) and the corners (2 to 2, below 3) stay; each edge ties 3 to 3 and
        // takes the colour its tally meets first: r for the top and left edges, whose tallies
        // start at a corner, g for the right and bottom ones, whose tallies start at an edge.
        {"checkerboard", 1.0f, {"rgr", "grg", "rgr"}, {"rrr", "rrg", "rgr"}},
        {"corner with three visible neighbours", 1.0f, {"rg", "gg"}, {"gg", "gg"}},
        {"row tie goes to the row above", 1.0f, {"rrr", "kgw", "bbb"}, {"rrr", "krw", "bbb"}},
        {"transparent pixels neither change nor count",
         1.0f,
         {"g..", "gr.", "g.."},
         {"g..", "gg.", "g.."}},
        {"transparent centre", 1.0f, {"ggg", "g.g", "ggg"}, {"ggg", "g.g", "ggg"}},
        {"winner's alpha is copied", 1.0f, {"ggg", "gxg", "ggg"}, {"ggg", "ggg", "ggg"}},
        {"alpha is part of the colour", 1.0f, {"xxx", "xgx", "xxx"}, {"xxx", "xxx", "xxx"}},
        // 8 − 5 × 0.2 is 7: seven equal positions change the centre, six do not.
        {"strength 0.2 with seven", 0.2f, {"ggg", "grg", "ggb"}, {"ggg", "ggg", "ggb"}},
        {"strength 0.2 with six", 0.2f, {"ggg", "grg", "gbb"}, {"ggg", "grg", "gbb"}},
        {"one pass reads the image before it",
         1.0f,
         kCascade,
         {"ggggg", "ggggg", "ggrgg", "ggggg", "ggggg"}},
        // The second pass of 0.5 needs 6 (threshold 5.5); the centre then has 8.
        {"strength 1.5 runs two passes",
         1.5f,
         kCascade,
         {"ggggg", "ggggg", "ggggg", "ggggg", "ggggg"}},
        {"huge strength is two passes",
         1e30f,
         kCascade,
         {"ggggg", "ggggg", "ggggg", "ggggg", "ggggg"}},
        {"zero", 0.0f, {"ggg", "grg", "ggg"}, {"ggg", "grg", "ggg"}},
        {"negative", -1.0f, {"ggg", "grg", "ggg"}, {"ggg", "grg", "ggg"}},
        {"infinite",
         std::numeric_limits<float>::infinity(),
         {"ggg", "grg", "ggg"},
         {"ggg", "grg", "ggg"}},
        {"NaN",
         std::numeric_limits<float>::quiet_NaN(),
         {"ggg", "grg", "ggg"},
         {"ggg", "grg", "ggg"}},
        {"one row", 1.0f, {"rgr"}, {"rgr"}},
    };
    for (const Case& c : cases) EXPECT_EQ(smoothed(c.in, c.strength), c.out) << c.what;
}

TEST(MajorityFilter, ThreadCountDoesNotMatter) {
    IntImage source(64, 64, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    testimage::fillNoise(source, 11);
    // Three colours and some transparency, so that many pixels change.
    std::uint8_t* p = source.getData8();
    for (int i = 0; i < 64 * 64; ++i, p += 4) {
        const int k = p[0] % 4;
        p[0] = std::uint8_t(k * 80);
        p[1] = std::uint8_t(255 - k * 80);
        p[2] = 7;
        p[3] = k == 3 ? 0 : 255;
    }
    IntImage parallel = source;
    majorityFilter(parallel, 2.0f);
    IntImage serial = source;
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        majorityFilter(serial, 2.0f);
    }
    EXPECT_TRUE(testimage::samePixels(parallel, serial));
    EXPECT_FALSE(testimage::samePixels(parallel, source));
}
