// Pixel lists, painters, flood fill, strokes, the soft dab and the distance transform, checked on
// tiny images against hand arithmetic and independent brute-force oracles.
#include "std_core/graphics/drawing.h"

#include "std_core/graphics/curve.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/point.h"
#include "std_core/graphics/qmcolor.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<int, int>>;

// Point lists are flat: x and y alternate. The bound i + 1 skips a trailing x without its y.
Points pairs(const std::vector<int>& list) {
    Points out;
    for (std::size_t i = 0; i + 1 < list.size(); i += 2) out.push_back({list[i], list[i + 1]});
    return out;
}

Points linePoints(float x0, float y0, float x1, float y1) {
    std::vector<int> list;
    appendLinePixels(x0, y0, x1, y1, list);
    return pairs(list);
}

// The integer line exactly as its error-term rule reads, walked step by step.
Points referenceLine(int x0, int y0, int x1, int y1) {
    const int dx = x1 - x0, dy = y1 - y0;
    // The walk below runs towards growing values on the longer axis, so s is the step on the other
    // axis: +1 when both differences share a sign, else -1. With a zero difference the value
    // doesn't matter, because the error term then never triggers a step.
    const int s = ((dx > 0 && dy > 0) || (dx < 0 && dy < 0)) ? 1 : -1;
    const int ax = std::abs(dx), ay = std::abs(dy);
    Points out;
    if (ax < ay) {
        // Starting from the end with the smaller y makes the list independent of the order of the
        // end points. x must come from that same end.
        int x = y0 <= y1 ? x0 : x1, y = std::min(y0, y1);
        const int yEnd = std::max(y0, y1);
        // For (0, 0) to (1, 3) e starts at 2 - 3 = -1. Row 1 keeps x = 0 and raises e to 1; row 2
        // steps to x = 1 and lowers e to -3; row 3 stays there.
        int e = 2 * ax - ay;
        out.push_back({x, y});
        while (y < yEnd) {
            ++y;
            if (e > 0) {
                x += s;
                e += 2 * (ax - ay);
            } else {
                e += 2 * ax;
            }
            out.push_back({x, y});
        }
    } else {
        // The shallow walk starts at the smaller x, again so that both directions give one list.
        int x = std::min(x0, x1), y = x0 <= x1 ? y0 : y1;
        const int xEnd = std::max(x0, x1);
        int e = 2 * ay - ax;
        out.push_back({x, y});
        while (x < xEnd) {
            ++x;
            // A tie at e = 0 steps here, while the steep walk needs e > 0. The line from (0, 0) to
            // (4, 2) starts with e = 0 and so reaches y = 1 already at x = 1.
            if (e >= 0) {
                y += s;
                e += 2 * (ay - ax);
            } else {
                e += 2 * ay;
            }
            out.push_back({x, y});
        }
    }
    return out;
}

const std::uint8_t kRed[4] = {255, 0, 0, 255};

// What a list paints with plotPixels followed by fillPixelSpans, as an ASCII map.
std::vector<std::string> paintList(const std::vector<int>& list, int w, int h, int mode = 0) {
    // Each painter gets its own image, so that a fault in one can't be covered by the other. The
    // result holds h rows of plotted pixels followed by h rows of filled spans.
    IntImage image = testimage::solid(w, h, {0, 0, 0, 0});
    plotPixels(list, kRed, image, mode);
    IntImage spans = testimage::solid(w, h, {0, 0, 0, 0});
    fillPixelSpans(list, kRed, spans, mode);
    std::vector<std::string> a = testimage::toAscii(image), b = testimage::toAscii(spans);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(PixelLists, LinesFollowTheErrorRuleInEveryOctant) {
    struct Case {
        float x0, y0, x1, y1;
        Points expected;
    };
    // Coordinates are rounded down before the walk: 2.7 becomes 2, and -0.5 becomes -1 rather than
    // 0, as the vertical case shows. The expected lists start at the smaller coordinate of the
    // longer axis, whichever end is passed first.
    const Case cases[] = {
        {0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {2.7f, 0, 0, 0, {{0, 0}, {1, 0}, {2, 0}}},
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {0, 0, -5, 2, {{-5, 2}, {-4, 2}, {-3, 1}, {-2, 1}, {-1, 0}, {0, 0}}},
        {0, 0, -2, 5, {{0, 0}, {0, 1}, {-1, 2}, {-1, 3}, {-2, 4}, {-2, 5}}},
        {0, 0, -5, -2, {{-5, -2}, {-4, -2}, {-3, -1}, {-2, -1}, {-1, 0}, {0, 0}}},
        {0, 0, -2, -5, {{-2, -5}, {-2, -4}, {-1, -3}, {-1, -2}, {0, -1}, {0, 0}}},
        {0, 0, 5, -2, {{0, 0}, {1, 0}, {2, -1}, {3, -1}, {4, -2}, {5, -2}}},
        {0, 0, 2, -5, {{2, -5}, {2, -4}, {1, -3}, {1, -2}, {0, -1}, {0, 0}}},
        // Ties: the shallow case steps at e = 0, the steep case does not.
        {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {0, -0.5f, 0, -3, {{0, -3}, {0, -2}, {0, -1}}},
        {1.9f, 1.9f, 1.1f, 1.1f, {{1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(linePoints(c.x0, c.y0, c.x1, c.y1), c.expected)
            << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
        // Swapping the end points must give the same list in the same order, not merely the same
        // set of pixels.
        EXPECT_EQ(linePoints(c.x1, c.y1, c.x0, c.y0), c.expected) << "reversed";
    }
    // The fixed seed repeats the same lines on each run, and the assertion stops at the first
    // mismatch, with the end points in its message.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coord(-300, 300);
    for (int n = 0; n < 2000; ++n) {
        const int x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
        ASSERT_EQ(linePoints(x0, y0, x1, y1), referenceLine(x0, y0, x1, y1))
            << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

TEST(PixelLists, CircleRadiiZeroOneTwo) {
    std::vector<int> list;
    // The list holds eight mirrored points per unit of the return value. A radius of 0 gives the
    // centre eight times for a result of 1, and a radius of 1 gives 16 points, or 32 integers, for
    // a result of 2.
    EXPECT_EQ(appendCirclePixels(4, 7, 0, list), 1);
    EXPECT_EQ(pairs(list), Points(8, {4, 7}));

    list.clear();
    EXPECT_EQ(appendCirclePixels(0, 0, 1, list), 2);
    ASSERT_EQ(list.size(), 32u);
    const Points p1 = pairs(list);
    // A multiset keeps repeats, so this checks that each of the eight ring pixels is listed
    // exactly twice and the centre not at all.
    const std::multiset<std::pair<int, int>> ring1(p1.begin(), p1.end());
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            EXPECT_EQ(ring1.count({x, y}), (x || y) ? 2u : 0u) << x << "," << y;

    list.clear();
    appendCirclePixels(0, 0, 2, list);
    const Points p = pairs(list);
    // Here only the shape matters, so repeats are dropped. The square ring at distance 2 has 16
    // pixels, and leaving out its four corners gives 12.
    const std::set<std::pair<int, int>> ring2(p.begin(), p.end());
    std::set<std::pair<int, int>> expected;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x)
            if (std::max(std::abs(x), std::abs(y)) == 2 && std::abs(x) + std::abs(y) < 4)
                expected.insert({x, y});
    EXPECT_EQ(ring2, expected);
    EXPECT_EQ(ring2.size(), 12u);
}

// A clip only bounds the list: plotting and spans over the image give what the whole list gives.
TEST(PixelLists, ClippedListsPaintLikeWholeOnes) {
    const int w = 16, h = 12;
    // The clip reaches one pixel beyond the image on each side: 18 by 14 from (-1, -1) for the 16
    // by 12 image.
    const PixelRect clip = {-1, -1, w + 2, h + 2};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> coord(-60, 80);
    std::uniform_int_distribution<int> radius(0, 90);
    for (int n = 0; n < 400; ++n) {
        std::vector<int> whole, clipped;
        for (int part = 0; part < 3; ++part) {
            const float x0 = coord(rng), y0 = coord(rng), x1 = coord(rng), y1 = coord(rng);
            // Both lists get the same shapes in the same order and differ only in the clip
            // argument.
            appendLinePixels(x0, y0, x1, y1, whole);
            appendLinePixels(x0, y0, x1, y1, clipped, clip);
        }
        const int cx = coord(rng), cy = coord(rng), r = radius(rng);
        appendCirclePixels(cx, cy, r, whole);
        appendCirclePixels(cx, cy, r, clipped, clip);
        // A disc enclosing the image (the shortcut that walks no outline).
        appendCirclePixels(8, 6, 200 + r, whole);
        appendCirclePixels(8, 6, 200 + r, clipped, clip);
        // Compares what the lists paint rather than the lists themselves, since clipping may drop
        // or move points outside the image.
        ASSERT_EQ(paintList(clipped, w, h), paintList(whole, w, h)) << "case " << n;
        // Clipping may shorten a list but must not make it longer.
        EXPECT_LE(clipped.size(), whole.size());
    }
}

TEST(PixelLists, HugeAndNonFiniteCoordinatesStayBounded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<int> list;
    // A coordinate that is not finite has no pixel, so the whole line is dropped and nothing is
    // appended.
    appendLinePixels(nan, 0, 5, 5, list);
    appendLinePixels(0, inf, 5, 5, list);
    EXPECT_TRUE(list.empty());

    const PixelRect clip = {-1, -1, 12, 12};
    // These values lie far outside the range of int. They have to be brought into the clip before
    // any conversion to a whole number, and the walk must not visit the pixels in between.
    appendLinePixels(-1e30f, 5, 1e30f, 5, list, clip);
    appendLinePixels(-3e9f, -2e9f, 3e9f, 2e9f, list, clip);
    appendCirclePixels(0, 0, std::numeric_limits<int>::max(), list, clip);
    // The limit of 200 points, two integers each, covers all three shapes together and fits a 12
    // by 12 clip, not the size of the coordinates.
    EXPECT_LE(list.size(), 2u * 200u);
    // The horizontal line still spans the whole row 5 of a 10 x 10 image.
    IntImage image = testimage::solid(10, 10, {0, 0, 0, 0});
    std::vector<int> row;
    appendLinePixels(-1e30f, 5, 1e30f, 5, row, clip);
    // The points of row 5 become a span from the leftmost to the rightmost, which has to cover all
    // ten pixels.
    fillPixelSpans(row, kRed, image, 0);
    EXPECT_EQ(testimage::toAscii(image)[5], "rrrrrrrrrr");

    // Without a clip, lists are bounded by the largest image.
    list.clear();
    appendLinePixels(-1e30f, 1, 1e30f, 2, list);
    // 4 << 17 is 524288 points, and each takes two integers.
    EXPECT_LE(list.size(), 2u * (4u << 17));
}

TEST(Painters, PlotAndSpanModes) {
    // Spans of mode 1 clear alpha and keep the colour; plotting in mode 1 zeroes everything.
    const std::vector<int> list = {1, 0, 3, 0, 0, 1, 0, 1, 9, 5};
    const std::uint8_t green[4] = {0, 255, 0, 255};
    IntImage spans = testimage::fromAscii({"wwwww", "wwwww"});
    fillPixelSpans(list, green, spans, 1);
    // Pixel (2, 0) is not in the list; it is reached only because it lies between x = 1 and x = 3.
    EXPECT_EQ(testimage::pixel8(spans, 2, 0), (testimage::Rgba8{255, 255, 255, 0}));
    EXPECT_EQ(testimage::pixel8(spans, 0, 0), (testimage::Rgba8{255, 255, 255, 255}));
    // A row whose only point repeats still gets its one pixel; row 5 is outside.
    EXPECT_EQ(testimage::pixel8(spans, 0, 1), (testimage::Rgba8{255, 255, 255, 0}));

    IntImage plot = testimage::fromAscii({"wwwww", "wwwww"});
    plotPixels(list, green, plot, 1);
    EXPECT_EQ(testimage::pixel8(plot, 3, 0), (testimage::Rgba8{0, 0, 0, 0}));
    // Plotting touches only listed points, so the gap between them stays white.
    EXPECT_EQ(testimage::pixel8(plot, 2, 0), (testimage::Rgba8{255, 255, 255, 255}));

    const testimage::Rgba8 half = {10, 20, 30, 128};
    struct Case {
        int mode;
        testimage::Rgba8 expected;
    };
    // Mode 0 writes colour and alpha, mode 2 writes the colour but keeps the alpha of 128, and the
    // unknown mode 7 leaves the pixel as it was.
    const Case cases[] = {{0, {0, 255, 0, 255}}, {2, {0, 255, 0, 128}}, {7, half}};
    for (const Case& c : cases) {
        IntImage a = testimage::solid(5, 2, half);
        plotPixels(list, green, a, c.mode);
        // Plotting is checked on the listed point (1, 0), spans on (2, 0), which lies between two
        // points.
        EXPECT_EQ(testimage::pixel8(a, 1, 0), c.expected) << "plot mode " << c.mode;
        IntImage b = testimage::solid(5, 2, half);
        fillPixelSpans(list, green, b, c.mode);
        EXPECT_EQ(testimage::pixel8(b, 2, 0), c.expected) << "spans mode " << c.mode;
    }
    // One point is no span.
    IntImage one = testimage::solid(5, 2, half);
    // A list of a single point paints nothing at all, unlike the repeated point on row 1 above.
    fillPixelSpans({2, 0}, green, one, 0);
    EXPECT_EQ(testimage::pixel8(one, 2, 0), half);
}

TEST(Painters, FillRectClipsAndWritesByMode) {
    const QMDoubleColor red(1, 0, 0, 1);
    IntImage image = testimage::fromAscii({"wwww", "wwww", "wwww"});
    // Clipped on three sides: columns -2 to 1 leave 0 and 1, and rows 1 to 5 leave 1 and 2.
    image.fillRect(-2, 1, 4, 5, red, 0);
    // A rectangle of zero width paints nothing, even though its corner lies inside the image.
    image.fillRect(3, 0, 0, 3, red, 0);
    EXPECT_EQ(testimage::toAscii(image), (std::vector<std::string>{"wwww", "rrww", "rrww"}));
    image.fillRect(1, 0, 2, 1, red, 1);
    EXPECT_EQ(testimage::toAscii(image), (std::vector<std::string>{"w..w", "rrww", "rrww"}));
    IntImage half =
        testimage::solid(2, 1, {0, 0, 0, 128}, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    // The 8-bit alpha 128 was widened to 128 × 257 = 32896, and mode 2 keeps it while the colour
    // is replaced at the full 16-bit scale. The oversized rectangle is cut to the 2 by 1 image.
    half.fillRect(0, 0, 9, 9, QMDoubleColor(0, 0, 1, 1), 2);
    EXPECT_EQ(testimage::pixel16(half, 1, 0), (std::array<std::uint16_t, 4>{0, 0, 65535, 32896}));
}

TEST(FloodFill, RegionsAndEdgeCases) {
    // 'x' is transparent with a colour of its own: it still matches a transparent seed.
    std::vector<testimage::PaletteEntry> palette = testimage::defaultPalette();
    palette.push_back({'x', {200, 10, 10, 0}});
    const QMDoubleColor red(1, 0, 0, 1);
    {
        IntImage image = testimage::fromAscii({".x.k.", "kxkk.", "..k.x"}, IntImage::INT_IMG_RGBA,
                                              IntImage::INT_IMG_8, palette);
        // Starting from a transparent pixel, the fill runs through 'x' and '.' alike, along row 0,
        // down column 1 and into row 2. The 'k' pixels wall off the right-hand side, so the
        // transparent pixels there stay.
        image.floodFill(0, 0, red);
        EXPECT_EQ(testimage::toAscii(image, palette),
                  (std::vector<std::string>{"rrrk.", "krkk.", "rrk.x"}));
    }
    {
        // The diagonal gap between the two white areas does not leak.
        IntImage image = testimage::fromAscii({"wwk", "wkw", "kww"});
        // Only the four side neighbours are followed. The white pixels at the lower right touch
        // the filled area across a corner, which is not enough.
        image.floodFill(0, 0, red);
        EXPECT_EQ(testimage::toAscii(image), (std::vector<std::string>{"rrk", "rkw", "kww"}));
    }
    {
        IntImage image = testimage::fromAscii({"rk", "kr"});
        const IntImage before = image;
        // The seed already has the fill colour, so there is nothing to do. The next two seeds lie
        // outside the image and are ignored.
        image.floodFill(0, 0, red);
        image.floodFill(5, 0, QMDoubleColor(0, 1, 0, 1));
        image.floodFill(0, -1, QMDoubleColor(0, 1, 0, 1));
        EXPECT_TRUE(testimage::samePixels(image, before));
        // Transparent onto transparent does nothing, whatever the colour.
        IntImage clear = testimage::fromAscii({".."});
        clear.floodFill(0, 0, QMDoubleColor(1, 1, 1, 0));
        EXPECT_EQ(testimage::pixel8(clear, 1, 0), (testimage::Rgba8{0, 0, 0, 0}));
    }
}

TEST(FloodFill, LargeUniformImageDoesNotOverflow) {
    // The region holds 4096 × 4096 = 16777216 pixels, so a fill that recursed once per pixel would
    // run out of stack.
    IntImage image = testimage::solid(4096, 4096, {1, 2, 3, 255});
    image.floodFill(2048, 100, QMDoubleColor(0, 0, 0, 1));
    const std::uint8_t* p = image.getData8();
    std::size_t painted = 0;
    // Samples come in fours, and the old red and green are 1 and 2, so both being zero marks a
    // painted pixel.
    for (std::size_t i = 0; i < image.getSampleCount(); i += 4)
        painted += p[i] == 0 && p[i + 1] == 0;
    EXPECT_EQ(painted, std::size_t(4096) * 4096);
}

TEST(Strokes, PolylineCapsulesAndDiscs) {
    const QMDoubleColor red(1, 0, 0, 1);
    IntImage disc = testimage::solid(11, 11, {0, 0, 0, 0});
    // Both points fall on pixel (5, 5), so the segment has no length and the stroke shrinks to a
    // disc.
    disc.drawPolyline({{5, 5, 0}, {5.7f, 5.2f, 0}}, red, 3.0f, 0);
    // The radius-3 outline: offsets (±3, 0), (±3, ±1), (±2, ±2) and their transposes, filled.
    EXPECT_EQ(testimage::toAscii(disc), (std::vector<std::string>{
                                            "...........",
                                            "...........",
                                            "....rrr....",
                                            "...rrrrr...",
                                            "..rrrrrrr..",
                                            "..rrrrrrr..",
                                            "..rrrrrrr..",
                                            "...rrrrr...",
                                            "....rrr....",
                                            "...........",
                                            "...........",
                                        }));

    IntImage single = testimage::solid(4, 4, {0, 0, 0, 0});
    // One point makes no segment, so nothing is drawn, not even a cap.
    single.drawPolyline({{1, 1, 0}}, red, 3.0f, 0);
    EXPECT_EQ(testimage::pixel8(single, 1, 1)[3], 0);

    // A capsule from (3, 4) to (8, 4) at radius 2: the quad spans rows 2 to 6 and columns 3 to 8;
    // the caps reach one column further on rows 3 to 5.
    IntImage capsule = testimage::solid(12, 9, {0, 0, 0, 0});
    // The start (3.4, 4.9) is rounded down to (3, 4). The width argument acts as a radius: 2
    // reaches two rows to each side of row 4, five rows in all.
    capsule.drawPolyline({{3.4f, 4.9f, 0}, {8, 4, 0}}, red, 2.0f, 0);
    EXPECT_EQ(testimage::toAscii(capsule), (std::vector<std::string>{
                                               "............",
                                               "............",
                                               "..rrrrrrrr..",
                                               ".rrrrrrrrrr.",
                                               ".rrrrrrrrrr.",
                                               ".rrrrrrrrrr.",
                                               "..rrrrrrrr..",
                                               "............",
                                               "............",
                                           }));
    // Thin strokes are the plotted line; mode 1 of a thick stroke clears alpha inside.
    IntImage thin = testimage::solid(6, 3, {0, 0, 0, 0});
    // At width 1 the stroke has no caps or quad. The pixels are those of the line from (0, 0) to
    // (5, 2) in the line table above.
    thin.drawPolyline({{0, 0, 0}, {5, 2, 0}}, red, 1.0f, 0);
    EXPECT_EQ(testimage::toAscii(thin), (std::vector<std::string>{"rr....", "..rr..", "....rr"}));
    IntImage erased = testimage::solid(12, 9, {255, 255, 255, 255});
    erased.drawPolyline({{3, 4, 0}, {8, 4, 0}}, red, 2.0f, 1);
    // Thick strokes both plot their outlines and fill spans, and mode 1 treats the two
    // differently. (5, 4) lies on the radius-2 outline around (3, 4), so it is zeroed; (4, 4) lies
    // only inside a span and keeps its colour with alpha 0.
    EXPECT_EQ(testimage::pixel8(erased, 5, 4), (testimage::Rgba8{0, 0, 0, 0}));
    EXPECT_EQ(testimage::pixel8(erased, 4, 4), (testimage::Rgba8{255, 255, 255, 0}));
    // Row 1 is just above the stroke, whose top row is 4 - 2 = 2.
    EXPECT_EQ(testimage::pixel8(erased, 5, 1), (testimage::Rgba8{255, 255, 255, 255}));
}

TEST(Strokes, HugeAndNonFiniteStrokesStayBounded) {
    const QMDoubleColor red(1, 0, 0, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The clock guards against work that grows with the coordinates or radii instead of the image;
    // a loop over billions of pixels would miss the limit at the end.
    const auto start = std::chrono::steady_clock::now();
    IntImage image = testimage::solid(64, 64, {0, 0, 0, 0});
    // The first segment crosses the whole image along row 32, so both of its edges must be
    // painted. The two segments that touch the NaN point must not spill over the image, which the
    // check at (10, 10) would show.
    image.drawPolyline({{-1e9f, 32, 0}, {1e9f, 32, 0}, {nan, 3, 0}, {5, 5, 0}}, red, 2.5f, 0);
    EXPECT_EQ(testimage::pixel8(image, 0, 32)[3], 255);
    EXPECT_EQ(testimage::pixel8(image, 63, 33)[3], 255);
    EXPECT_EQ(testimage::pixel8(image, 10, 10)[3], 0);
    // A radius far beyond the image covers it from a centre far away.
    IntImage covered = testimage::solid(64, 64, {0, 0, 0, 0});
    // The far corner of the image is only some 5000 pixels from either centre, well within the
    // radius of 1e8, so it must be covered.
    covered.drawPolyline({{-5000, 0, 0}, {-4000, 0, 0}}, red, 1e8f, 0);
    EXPECT_EQ(testimage::pixel8(covered, 63, 63)[3], 255);
    // Squaring 1e30 overflows float to infinity, so lengths and extents computed from these points
    // must cope with it. Only finishing in time is checked.
    image.drawPolyline({{1e30f, 1e30f, 0}, {-1e30f, 5, 0}}, red, 1e30f, 0);
    image.drawSoftEllipse(32, 32, red, 1e9f, 1e9f, 0.5f, 0);

    Curve far;
    CurveNode a, b;
    a.pos = {-1e9f, 10};
    // Handles a billion units from their nodes stretch the curve far beyond the image, so stepping
    // along it pixel by pixel would not finish in time.
    a.outhandle = {0, 1e9f};
    a.inhandle = a.pos;
    b.pos = {1e9f, 20};
    b.inhandle = {0, -1e9f};
    b.outhandle = b.pos;
    far.nodes = {a, b};
    drawCurvePixels(image, far, red);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(Strokes, CurveOutlinesAreThinAndDrawTheirNodes) {
    const QMDoubleColor red(1, 0, 0, 1);
    IntImage triangle = testimage::solid(6, 5, {0, 0, 0, 0});
    Curve closed;
    for (Point2f p : {Point2f{0, 0}, Point2f{5, 0}, Point2f{0, 4}}) {
        CurveNode n;
        // With all handles on the node each side is a straight line. The slanted one visits (5,
        // 0), (4, 1), (3, 2), (2, 2), (1, 3) and (0, 4), as the map shows.
        n.pos = n.inhandle = n.outhandle = p;
        closed.nodes.push_back(n);
    }
    closed.isclosed = true;
    drawCurvePixels(triangle, closed, red);
    EXPECT_EQ(testimage::toAscii(triangle),
              (std::vector<std::string>{"rrrrrr", "r...r.", "r.rr..", "rr....", "r....."}));

    // A round closed curve keeps no inner L-corner, except where a node is drawn again.
    Curve round;
    // Handles of 0.5523 times the radius, about 11.05 here, make four cubic segments follow a
    // circle closely.
    const float k = 0.5523f * 20.0f;
    const Point2f c = {25, 25};
    const Point2f dirs[4] = {{20, 0}, {0, 20}, {-20, 0}, {0, -20}};
    for (int i = 0; i < 4; ++i) {
        // t is the radius vector turned by 90° and scaled to length k: (20, 0) gives (0, k). It
        // points towards the next node, so the out-handle adds it and the in-handle subtracts it,
        // which keeps both on the tangent.
        const Point2f d = dirs[i], t = {-d.y / 20.0f * k, d.x / 20.0f * k};
        CurveNode n;
        n.pos = c + d;
        n.inhandle = n.pos - t;
        n.outhandle = n.pos + t;
        round.nodes.push_back(n);
    }
    round.isclosed = true;
    IntImage image = testimage::solid(51, 51, {0, 0, 0, 0});
    drawCurvePixels(image, round, red);
    // Pixels outside the image count as not drawn, so neighbours can be asked for without a range
    // check at the borders.
    const auto on = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < 51 && y < 51 && testimage::pixel8(image, x, y)[3] != 0;
    };
    int drawn = 0, corners = 0;
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 51; ++x) {
            if (!on(x, y)) continue;
            ++drawn;
            // A pixel with a drawn neighbour both beside it and above or below it is an L-corner,
            // which a thin outline leaves out. The four nodes at (45, 25), (25, 45), (5, 25) and
            // (25, 5) are exempt because they are drawn again.
            const bool horizontal = on(x - 1, y) || on(x + 1, y);
            const bool vertical = on(x, y - 1) || on(x, y + 1);
            const bool node = (x == 45 && y == 25) || (x == 25 && y == 45) || (x == 5 && y == 25) ||
                              (x == 25 && y == 5);
            if (horizontal && vertical && !node) ++corners;
        }
    // Without this an empty image would pass, since it has no corners either.
    EXPECT_GT(drawn, 100);
    EXPECT_EQ(corners, 0);
}

TEST(SoftDab, HardnessShapesTheFalloff) {
    const QMDoubleColor white(1, 1, 1, 1);
    // Draws one dab of radius 4 around (8, 8) on a fresh 17 by 17 image. The 16-bit samples make
    // the falloff visible in fine steps.
    const auto dab = [&](float hardness, int mode, testimage::Rgba8 background) {
        IntImage image =
            testimage::solid(17, 17, background, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
        image.drawSoftEllipse(8, 8, white, 4.0f, 4.0f, hardness, mode);
        return image;
    };
    const IntImage hard = dab(1.0f, 0, {0, 0, 0, 0});
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 17; ++x) {
            // At hardness 1 there is no falloff: each pixel within the radius gets full alpha,
            // including those exactly at distance 4, where d2 is 16.
            const int d2 = (x - 8) * (x - 8) + (y - 8) * (y - 8);
            EXPECT_EQ(testimage::pixel16(hard, x, y)[3], d2 <= 16 ? 65535 : 0) << x << "," << y;
        }
    // Hardness 0: alpha trunc((1 - d / 4) × 65535) along the middle row.
    const IntImage soft = dab(0.0f, 0, {0, 0, 0, 0});
    // The products are 49151.25, 32767.5 and 16383.75 for d = 1, 2 and 3; the fraction is cut off,
    // not rounded.
    const int expected[5] = {65535, 49151, 32767, 16383, 0};
    // Sampling along the middle row makes the distance a whole number. The loop after it checks
    // that alpha does not rise from column 8 rightwards in any row.
    for (int d = 0; d <= 4; ++d) EXPECT_EQ(testimage::pixel16(soft, 8 + d, 8)[3], expected[d]);
    for (int y = 0; y < 17; ++y)
        for (int x = 9; x < 17; ++x)
            EXPECT_LE(testimage::pixel16(soft, x, y)[3], testimage::pixel16(soft, x - 1, y)[3]);

    // Erasing: the centre takes the colour's alpha on the sample scale (1 of 65535), the ring
    // keeps the fraction 1 - k of its alpha, mode 2 leaves transparent pixels alone.
    const IntImage erased = dab(0.0f, 1, {255, 255, 255, 255});
    EXPECT_EQ(testimage::pixel16(erased, 8, 8)[3], 1);
    // Two pixels from the centre k is 1 - 2 / 4 = 0.5, so half of 65535 remains, which comes out
    // as 32768.
    EXPECT_EQ(testimage::pixel16(erased, 10, 8)[3], 32768);
    EXPECT_EQ(testimage::pixel16(erased, 8, 8)[0], 65535);
    const IntImage kept = dab(1.0f, 2, {0, 0, 0, 0});
    EXPECT_EQ(testimage::pixel16(kept, 8, 8)[3], 0);

    // No radius, no dab.
    for (float r : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        IntImage image = testimage::solid(5, 5, {0, 0, 0, 0});
        // The bad radius is tried on each axis in turn, since either one alone must stop the dab.
        image.drawSoftEllipse(2, 2, white, r, 2.0f, 1.0f, 0);
        image.drawSoftEllipse(2, 2, white, 2.0f, r, 1.0f, 0);
        EXPECT_EQ(testimage::pixel8(image, 2, 2)[3], 0) << r;
    }
}

// Squared distance to the nearest seed by trying every seed.
std::vector<float> bruteDistance(const IntImage& image, bool invert, int threshold) {
    const int w = image.getWidth(), h = image.getHeight();
    // The value for pixels without any seed: the longer side squared plus one, so 17 for a 4 by 3
    // image.
    const float inf = float(std::max(w, h) * std::max(w, h) + 1);
    std::vector<float> out(std::size_t(w) * h, -1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // -1 stands for no seed found yet; 0 would not do, because a seed has distance 0 to
            // itself.
            long best = -1;
            for (int sy = 0; sy < h; ++sy)
                for (int sx = 0; sx < w; ++sx) {
                    // Grey images have no alpha to go by, so their first sample decides. The other
                    // formats are judged by alpha.
                    const int a = image.getPixelFormat() == IntImage::INT_IMG_MONO
                                      ? testimage::pixel16(image, sx, sy)[0]
                                      : testimage::pixel16(image, sx, sy)[3];
                    // pixel16 widens 8-bit samples to 16 bits, while the threshold is on the
                    // image's own scale. The shift undoes that: 128 becomes 32896, and 32896 >> 8
                    // is 128 again.
                    const int sample = image.getBitDepth() == IntImage::INT_IMG_8 ? a >> 8 : a;
                    // A sample at or above the threshold marks a seed, and invert swaps the roles.
                    // The comparison is true for pixels that are not seeds, which are skipped.
                    if ((sample >= threshold) == invert) continue;
                    const long d = long(sx - x) * (sx - x) + long(sy - y) * (sy - y);
                    if (best < 0 || d < best) best = d;
                }
            out[std::size_t(y) * w + x] = best < 0 ? inf : float(best);
        }
    return out;
}

TEST(DistanceTransform, MatchesBruteForceOnRandomMasks) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> side(1, 16);
    // Repeated entries make empty and opaque pixels more frequent. The values 1 and 254 sit right
    // at the edges of the two thresholds tested, 1 and 255.
    const std::uint8_t alphas[] = {0, 0, 0, 1, 128, 254, 255, 255};
    for (int n = 0; n < 300; ++n) {
        const int w = side(rng), h = side(rng);
        IntImage image = testimage::solid(w, h, {0, 0, 0, 0});
        // A density of 0 to 3 lets a pixel draw from the table with a chance of 1 to 4 in 4;
        // otherwise its alpha is 0. The masks thus range from sparse to crowded.
        const int density = int(rng() % 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t a = rng() % 4 <= unsigned(density) ? alphas[rng() % 8] : 0;
                // The colour is the same everywhere, so only alpha can make a seed.
                const std::uint8_t p[4] = {9, 9, 9, a};
                image.setPixel(x, y, p);
            }
        for (bool invert : {false, true})
            for (int threshold : {1, 255}) {
                std::vector<float> out;
                image.distanceTransform(out, invert, threshold);
                const std::vector<float> expected = bruteDistance(image, invert, threshold);
                ASSERT_EQ(out.size(), expected.size());
                for (std::size_t i = 0; i < out.size(); ++i) {
                    // From the no-seed value upwards only a lower bound is required of the
                    // transform. Below it the squared distances are whole numbers that float holds
                    // exactly, so they must be equal.
                    if (expected[i] >= float(std::max(w, h) * std::max(w, h) + 1))
                        ASSERT_GE(out[i], expected[i]) << "no seed, pixel " << i;
                    else
                        ASSERT_EQ(out[i], expected[i])
                            << w << "x" << h << " pixel " << i << " invert " << invert << " t "
                            << threshold;
                }
            }
    }
}

TEST(DistanceTransform, FlatLinesMatchTheEnvelope) {
    // Columns and rows that are all seed or all empty, beside mixed ones, and images without
    // any seed, whose every value is exactly the no-seed value.
    const IntImage images[] = {
        testimage::fromAscii({"..k...", "......", "..k...", "......"}),
        testimage::fromAscii({"kk....", "kk....", "kk..k.", "kk...."}),
        testimage::fromAscii({"kkkkkk", "kkkkkk", "kk.kkk"}),
        testimage::solid(7, 3, {0, 0, 0, 0}),
        testimage::solid(3, 9, {0, 0, 0, 255}),
    };
    for (const IntImage& image : images)
        for (bool invert : {false, true}) {
            std::vector<float> out;
            image.distanceTransform(out, invert, 1);
            // Here the no-seed value must match exactly too: 7 × 7 + 1 = 50 for the empty 7 by 3
            // image, and 9 × 9 + 1 = 82 for the opaque 3 by 9 one when inverted.
            EXPECT_EQ(out, bruteDistance(image, invert, 1))
                << image.getWidth() << "x" << image.getHeight() << " invert " << invert;
        }
}

TEST(DistanceTransform, SmallCasesAndFormats) {
    IntImage row = testimage::fromAscii({"k.."});
    // The vector starts with a stale value to show that the transform replaces the contents and
    // sets the size itself.
    std::vector<float> out = {7.0f};
    row.distanceTransform(out, false, 1);
    EXPECT_EQ(out, (std::vector<float>{0, 1, 4}));

    // Grey samples at 16 bits are compared at their own scale.
    IntImage mono =
        testimage::solid(3, 2, {0, 0, 0, 255}, IntImage::INT_IMG_MONO, IntImage::INT_IMG_16);
    const std::uint16_t seed[4] = {300, 300, 300, 65535};
    mono.setPixel16(2, 1, seed);
    // 300 reaches the threshold of 256 only on the 16-bit scale; cut down to 8 bits it would be 1.
    // From the seed at (2, 1) the farthest pixel (0, 0) has the squared distance 4 + 1 = 5.
    mono.distanceTransform(out, false, 256);
    EXPECT_EQ(out, (std::vector<float>{5, 2, 1, 4, 1, 0}));

    IntImage empty;
    // An image without pixels must clear the result left over from the call before.
    empty.distanceTransform(out, false, 1);
    EXPECT_TRUE(out.empty());
}

TEST(DrawingDeathTest, PaintersAssertTheirFormats) {
    // An image without alpha breaks the format rule of each of the three functions below.
    IntImage rgb = testimage::solid(2, 2, {0, 0, 0, 255}, IntImage::INT_IMG_RGB);
    const std::vector<int> list = {0, 0};
    // The statement runs in a child process, so the abort doesn't end the test and the same image
    // serves again. The pattern pins the asserted condition and the path of the source that holds
    // the assertion.
    EXPECT_DEATH(plotPixels(list, kRed, rgb, 0),
                 "img->getPixelFormat\\(\\) == IntImage::INT_IMG_RGBA && img->getBitDepth\\(\\) "
                 "== IntImage::INT_IMG_8.*std_core/graphics/intimage");
    EXPECT_DEATH(rgb.floodFill(0, 0, QMDoubleColor(1, 0, 0, 1)),
                 "getPixelFormat\\(\\) == IntImage::INT_IMG_RGBA && getBitDepth\\(\\) == "
                 "IntImage::INT_IMG_8");
    std::vector<float> out;
    // The transform is less strict than the painters: it takes RGBA or grey images and asks
    // nothing about the bit depth in this condition.
    EXPECT_DEATH(rgb.distanceTransform(out, false, 1),
                 "getPixelFormat\\(\\) == INT_IMG_RGBA \\|\\| getPixelFormat\\(\\) == "
                 "INT_IMG_MONO");
}

} // namespace
