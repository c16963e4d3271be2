// SVG reading into records and the five-sample coverage filler, on small hand-written files.
#include "std_core/graphics/coveragefiller.h"
#include "std_core/graphics/svgrecords.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs small SVG texts through parseSvgToRecords and checks the points, paints, styles and sizes
// in the records that come back; hand-built paths then go to fillCoverage, whose map is checked
// pixel by pixel. The two halves meet in SvgPathRec: a flat list of x, y pairs, first the start
// point and then three points for each cubic, with straight lines stored as cubics too. So a path
// of n segments has 1 + 3n points, and every third point lies on the curve. The point counts and
// indices in the tests follow from that. The tests share no state and can run in any order.
std::string fixtureText(const char* name) {
    std::ifstream in(std::string(STRENNA_TEST_DATA) + "/svg/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fixture that cannot be opened reads as empty text, so the first check tells a missing file
// from one the parser refuses. Both checks are non-fatal and a failure gives an empty record, so
// callers assert the number of shapes, or use at(), before they look into one.
SvgImageRec parseFixture(const char* name) {
    const std::string text = fixtureText(name);
    EXPECT_FALSE(text.empty()) << name;
    std::optional<SvgImageRec> image = parseSvgToRecords(text);
    EXPECT_TRUE(image.has_value()) << name;
    return image ? *image : SvgImageRec{};
}

// The size is asserted first so that the loop cannot run past either list. That assertion leaves
// only this helper, and the calling test goes on. The tolerance is there for the thirds, which
// float cannot hold exactly.
void expectPoints(const SvgPathRec& path, const std::vector<float>& expected) {
    ASSERT_EQ(path.pts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(path.pts[i], expected[i], 1e-5) << "coordinate " << i;
}

// Builds the layout the parser gives, so the filler can be tested without SVG text. The result has
// 13 points, the start and four lines of three, and its last point is the start again, without a
// further closing line.
SvgPathRec rectPath(float x0, float y0, float x1, float y1) {
    SvgPathRec p;
    auto line = [&p](float ax, float ay, float bx, float by) {
        // The control points stand at one and two thirds of the line, which keeps the cubic
        // straight: from (0, 0) to (3, 0) it adds (1, 0), (2, 0) and (3, 0).
        p.pts.insert(p.pts.end(), {ax + (bx - ax) / 3, ay + (by - ay) / 3, bx - (bx - ax) / 3,
                                   by - (by - ay) / 3, bx, by});
    };
    // The start has to go in before the lines, since each line adds only the points after its own
    // start.
    p.pts = {x0, y0};
    line(x0, y0, x1, y0);
    line(x1, y0, x1, y1);
    line(x1, y1, x0, y1);
    line(x0, y1, x0, y0);
    p.closed = true;
    return p;
}

} // namespace

// The path returns to its start by itself before it is closed, and the closing still adds a line.
// That gives 1 + 5 × 3 = 16 points, of which the last three all lie on (0, 0). Code that turns
// points into nodes has to cope with this empty segment.
TEST(SvgRecords, FourLinesAndCloseGiveThirdsAndAZeroLengthClosingLine) {
    const SvgImageRec image = parseFixture("square_four_lines.svg");
    EXPECT_EQ(image.width, 12.0f);
    EXPECT_EQ(image.height, 12.0f);
    ASSERT_EQ(image.shapes.size(), 1u);
    const SvgShapeRec& s = image.shapes[0];
    EXPECT_EQ(s.fill.type, SVG_PAINT_COLOR);
    EXPECT_EQ(s.fill.color, 0xff0000ffu); // red in the low byte, opaque
    EXPECT_EQ(s.stroke.type, SVG_PAINT_NONE);
    ASSERT_EQ(s.paths.size(), 1u);
    EXPECT_TRUE(s.paths[0].closed);
    expectPoints(s.paths[0], {0, 0, 3, 0, 6, 0, 9, 0, 9, 3, 9, 6, 9, 9, 6, 9,
                              3, 9, 0, 9, 0, 6, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(SvgRecords, CircleIsFourQuarterCubicsFromTheRightmostPoint) {
    const SvgImageRec image = parseFixture("circle.svg");
    ASSERT_EQ(image.shapes.size(), 1u);
    const SvgShapeRec& s = image.shapes[0];
    // Below the alpha byte come blue, green and red, so this is opaque blue and the stroke is
    // opaque green.
    EXPECT_EQ(s.fill.color, 0xffff0000u);
    EXPECT_EQ(s.stroke.type, SVG_PAINT_COLOR);
    EXPECT_EQ(s.stroke.color, 0xff00ff00u);
    EXPECT_FLOAT_EQ(s.strokeWidth, 2.0f);
    ASSERT_EQ(s.paths.size(), 1u);
    const SvgPathRec& p = s.paths[0];
    // The start, four quarters of three points and a zero-length closing line: 1 + 12 + 3 = 16.
    ASSERT_EQ(p.pointCount(), 16);
    // The distance from a quarter's end to its control point at radius 5, about 2.76. The first
    // quarter leaves (15, 10) through (15, 12.76) and reaches (10, 15) through (12.76, 15).
    const float k = 5 * 0.5522847493f;
    expectPoints(p, {15,     10,     15, 10 + k, 10 + k, 15,     10, 15, 10 - k, 15,     5,
                     10 + k, 5,      10, 5,      10 - k, 10 - k, 5,  10, 5,      10 + k, 5,
                     15,     10 - k, 15, 10,     15,     10,     15, 10, 15,     10});
}

// The shapes are found by their index, so the order of the elements in the fixture matters here
// and in the vector shape tests that load the same file.
TEST(SvgRecords, BasicShapes) {
    const SvgImageRec image = parseFixture("rect_ellipse_polyline.svg");
    ASSERT_EQ(image.shapes.size(), 6u);
    // rect: three lines and the closing line back to the start
    const SvgPathRec& rect = image.shapes[0].paths.at(0);
    EXPECT_TRUE(rect.closed);
    // The closing line from (1, 5) to (1, 2) has a real length, unlike the one after a path that
    // already returned to its start, so there are 13 points and no repeats at the end.
    expectPoints(rect,
                 {1, 2, 3, 2, 5, 2, 7, 2, 7, 3, 7, 4, 7, 5, 5, 5, 3, 5, 1, 5, 1, 4, 1, 3, 1, 2});
    EXPECT_EQ(image.shapes[0].fill.color, 0xff000000u); // the default fill is black

    const SvgPathRec& ellipse = image.shapes[1].paths.at(0);
    ASSERT_EQ(ellipse.pointCount(), 16);
    // Points 0 and 6 are the right and left ends, 24 and 16, which gives a centre at x = 20 and a
    // radius of 4. Point 3 is the end of the quarter between them.
    EXPECT_EQ(ellipse.x(0), 24.0f);
    EXPECT_EQ(ellipse.y(3), 12.0f);
    EXPECT_EQ(ellipse.x(6), 16.0f);

    const SvgShapeRec& polyline = image.shapes[2];
    EXPECT_EQ(polyline.fill.type, SVG_PAINT_NONE);
    EXPECT_FALSE(polyline.paths.at(0).closed);
    // An open path gets no closing line: two lines make 1 + 2 × 3 = 7 points.
    expectPoints(polyline.paths[0], {0, 20, 2, 20, 4, 20, 6, 20, 6, 22, 6, 24, 6, 26});

    const SvgPathRec& polygon = image.shapes[3].paths.at(0);
    EXPECT_TRUE(polygon.closed);
    // Ten points are the start and three lines. The third one closes the polygon, so point 9 is
    // the start again.
    EXPECT_EQ(polygon.pointCount(), 10);
    EXPECT_EQ(polygon.x(9), 10.0f);
    EXPECT_EQ(polygon.y(9), 20.0f);

    const SvgPathRec& line = image.shapes[4].paths.at(0);
    EXPECT_FALSE(line.closed);
    expectPoints(line, {30, 0, 32, 1, 34, 2, 36, 3});

    // rounded rect: four lines and four corner cubics, then the closing line
    const SvgPathRec& rounded = image.shapes[5].paths.at(0);
    EXPECT_TRUE(rounded.closed);
    // Nine segments make 1 + 9 × 3 = 28 points. Point 0 lies on the top edge just past the corner,
    // and point 6 ends the first rounded corner.
    EXPECT_EQ(rounded.pointCount(), 28);
    EXPECT_EQ(rounded.x(0), 22.0f);
    EXPECT_EQ(rounded.y(0), 20.0f);
    EXPECT_EQ(rounded.x(6), 28.0f);
    EXPECT_EQ(rounded.y(6), 22.0f);
}

TEST(SvgRecords, NestedTransformsApplyInnermostFirstAndScaleTheStrokeWidth) {
    const SvgImageRec image = parseFixture("nested_transforms.svg");
    ASSERT_EQ(image.shapes.size(), 1u);
    const SvgPathRec& p = image.shapes[0].paths.at(0);
    // (x, y) → translate(1, 1) → scale(2) → translate(10, 0)
    EXPECT_FLOAT_EQ(p.x(0), 12.0f);
    // The local point (0, 0) goes to (1, 1), then (2, 2), then (12, 2). Applied from the outside
    // in, the same transforms would give (21, 1).
    EXPECT_FLOAT_EQ(p.y(0), 2.0f);
    // Point 6 ends the second segment. Its local place is (3, 3), which goes to (4, 4), (8, 8) and
    // (18, 8).
    EXPECT_FLOAT_EQ(p.x(6), 18.0f);
    EXPECT_FLOAT_EQ(p.y(6), 8.0f);
    // The width is already in image units, so code that draws the record must not scale it again.
    EXPECT_FLOAT_EQ(image.shapes[0].strokeWidth, 3.0f);
}

TEST(SvgRecords, GradientsCarryTheirStopsThroughHrefAndNoStopsIsNoPaint) {
    const SvgImageRec image = parseFixture("gradient.svg");
    ASSERT_EQ(image.shapes.size(), 3u); // the rect inside defs is not drawn
    const SvgPaintRec& base = image.shapes[0].fill;
    EXPECT_EQ(base.type, SVG_PAINT_LINEAR_GRADIENT);
    EXPECT_EQ(base.stopColors, (std::vector<std::uint32_t>{0xff0000ffu, 0xffff0000u}));
    const SvgPaintRec& derived = image.shapes[1].fill;
    EXPECT_EQ(derived.type, SVG_PAINT_RADIAL_GRADIENT);
    // The stops come from the referenced gradient while the type stays the shape's own: a radial
    // gradient can take the stops of a linear one.
    EXPECT_EQ(derived.stopColors, base.stopColors);
    EXPECT_EQ(image.shapes[1].stroke.type, SVG_PAINT_NONE);
    EXPECT_EQ(image.shapes[2].fill.type, SVG_PAINT_NONE);
}

TEST(SvgRecords, StyleCascadesThroughGroupsAndStyleOverridesAttributes) {
    const SvgImageRec image = parseFixture("style_cascade.svg");
    ASSERT_EQ(image.shapes.size(), 4u);
    const SvgShapeRec& a = image.shapes[0];
    EXPECT_EQ(a.fill.color, 0x7f302010u); // fill-opacity 0.5 → alpha trunc(127.5)
    EXPECT_EQ(a.stroke.color, 0xff605040u);
    EXPECT_FLOAT_EQ(a.strokeWidth, 3.0f);
    EXPECT_EQ(a.fillRule, SVG_FILLRULE_EVENODD);
    EXPECT_FLOAT_EQ(a.opacity, 0.25f);
    EXPECT_FLOAT_EQ(a.miterLimit, 4.0f);
    EXPECT_TRUE(a.visible);

    const SvgShapeRec& b = image.shapes[1];
    EXPECT_EQ(b.fill.type, SVG_PAINT_NONE);
    EXPECT_EQ(b.stroke.type, SVG_PAINT_COLOR);
    EXPECT_FLOAT_EQ(b.miterLimit, 7.0f);
    EXPECT_EQ(b.fillRule, SVG_FILLRULE_NONZERO);

    const SvgShapeRec& hidden = image.shapes[2];
    // A hidden shape keeps its place in the list with its paint worked out, so code that draws the
    // records has to look at visible itself.
    EXPECT_FALSE(hidden.visible);
    EXPECT_EQ(hidden.fill.color, 0x7fccbbaau);

    // Subpaths: a lone moveto is dropped; after Z drawing continues from the subpath start.
    const SvgShapeRec& d = image.shapes[3];
    EXPECT_FLOAT_EQ(d.opacity, 1.0f); // an infinite opacity is dropped
    EXPECT_EQ(d.stroke.color, 0xff000000u);
    // Only subpaths that draw something count. The first is one open line of 4 points, the second
    // has three lines with its closing one, 10 points, and the third is again one open line.
    ASSERT_EQ(d.paths.size(), 3u);
    EXPECT_FALSE(d.paths[0].closed);
    EXPECT_EQ(d.paths[0].pointCount(), 4);
    EXPECT_TRUE(d.paths[1].closed);
    EXPECT_EQ(d.paths[1].pointCount(), 10);
    EXPECT_FALSE(d.paths[2].closed);
    expectPoints(d.paths[2], {6, 6, 7, 7, 8, 8, 9, 9});
}

TEST(SvgRecords, SizeFromUnitsViewBoxOrBounds) {
    const SvgImageRec mm = parseFixture("viewbox_mm.svg");
    EXPECT_FLOAT_EQ(mm.width, 10.0f); // 254 mm is 10 inches, at 1 dot per inch
    EXPECT_FLOAT_EQ(mm.height, 5.0f);
    const SvgPathRec& r = mm.shapes.at(0).paths.at(0);
    // The points are scaled along with the size: the corner opposite the start lands exactly on
    // (10, 5), the far corner of the image.
    EXPECT_FLOAT_EQ(r.x(6), 10.0f);
    EXPECT_FLOAT_EQ(r.y(6), 5.0f);

    const SvgImageRec box = parseFixture("viewbox_only.svg");
    EXPECT_FLOAT_EQ(box.width, 16.0f);
    EXPECT_FLOAT_EQ(box.height, 8.0f);
    EXPECT_FLOAT_EQ(box.shapes.at(0).paths.at(0).x(0), 0.0f);

    const SvgImageRec tiny = parseFixture("tiny_mm.svg");
    // The record keeps the fraction, about 0.787. Turning it into whole pixels is left to
    // loadSvgShapes, which gives 1 for this file.
    EXPECT_NEAR(tiny.width, 20.0 / 25.4, 1e-5);

    // Neither size nor viewBox, nor a namespace: the shapes' bounds, moved to the origin.
    const SvgImageRec bounds = parseFixture("no_size_no_namespace.svg");
    ASSERT_EQ(bounds.shapes.size(), 2u);
    EXPECT_FLOAT_EQ(bounds.width, 11.0f);
    EXPECT_GT(bounds.height, 2.0f);
    EXPECT_LT(bounds.height, 4.0f);
    EXPECT_FLOAT_EQ(bounds.shapes[0].paths[0].x(0), 0.0f);
    EXPECT_FLOAT_EQ(bounds.shapes[0].paths[0].y(0), 0.0f);
}

TEST(SvgRecords, HostileAndBrokenFiles) {
    EXPECT_FALSE(parseSvgToRecords(fixtureText("malformed.svg")).has_value());
    EXPECT_FALSE(parseSvgToRecords("").has_value());
    EXPECT_FALSE(parseSvgToRecords("<html><body/></html>").has_value());
    // The explicit length of 12 keeps the zero byte and the closing tag in the input. Built from
    // the bare literal, the view would end after the first five characters.
    EXPECT_FALSE(parseSvgToRecords(std::string_view("<svg>\0</svg>", 12)).has_value());

    // Declared entities are never expanded and nothing is fetched: the files read quickly and
    // the unexpanded or external values are dropped.
    const auto start = std::chrono::steady_clock::now();
    const SvgImageRec laughs = parseFixture("billion_laughs.svg");
    ASSERT_EQ(laughs.shapes.size(), 1u);
    // The value that was dropped leaves the default black fill, and the shape itself is kept.
    EXPECT_EQ(laughs.shapes[0].fill.color, 0xff000000u);
    const SvgImageRec external = parseFixture("external_entity.svg");
    ASSERT_EQ(external.shapes.size(), 1u); // the image element is ignored
    EXPECT_EQ(external.shapes[0].fill.type, SVG_PAINT_NONE);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Bytes of 128 and more in parsed values: the value counts as damaged, exactly as an ASCII typo
// would, and the rest of the file still reads.
TEST(SvgRecords, NonAsciiValuesAreDamagedValues) {
    EXPECT_EQ(parseFixture("nonascii_colour.svg").shapes.size(), 4u);

    // Puts the word into a style fill, a stroke and a stroke width of the second rect only. The
    // first rect has a gradient fill and shows that damage in one element leaves the others alone.
    // A failed parse returns no shapes, which the size assertions below catch before anything is
    // indexed.
    auto shapes = [](const char* word) {
        const std::string text =
            std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                        "<linearGradient id=\"farg\"><stop offset=\"0\" "
                        "stop-color=\"#ff0000\"/><stop offset=\"1\" stop-color=\"#0000ff\"/>"
                        "</linearGradient><rect width=\"2\" height=\"2\" "
                        "fill=\"url(#farg)\"/><rect width=\"2\" height=\"2\" "
                        "fill=\"#00ff00\" style=\"fill:r") +
            word + "d\" stroke=\"" + word + "\" stroke-width=\"1" + word + "\"/></svg>";
        const std::optional<SvgImageRec> image = parseSvgToRecords(text);
        EXPECT_TRUE(image.has_value()) << word;
        return image ? image->shapes : std::vector<SvgShapeRec>{};
    };
    // Both words are two bytes long, the first being one UTF-8 letter. The typo result is the
    // reference, so the test holds whatever fallback the parser uses, as long as it is the same
    // for both.
    const std::vector<SvgShapeRec> unicode = shapes("\xc3\xa4"), typo = shapes("~~");
    ASSERT_EQ(unicode.size(), 2u);
    ASSERT_EQ(typo.size(), 2u);
    EXPECT_EQ(unicode[0].fill.type, SVG_PAINT_LINEAR_GRADIENT);
    EXPECT_EQ(unicode[0].fill.stopColors, (std::vector<std::uint32_t>{0xff0000ffu, 0xffff0000u}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(unicode[i].fill.type, typo[i].fill.type) << i;
        EXPECT_EQ(unicode[i].fill.color, typo[i].fill.color) << i;
        EXPECT_EQ(unicode[i].stroke.type, typo[i].stroke.type) << i;
        EXPECT_EQ(unicode[i].strokeWidth, typo[i].strokeWidth) << i;
    }
}

TEST(SvgRecords, FilesBeyondTheLimitsFailToLoad) {
    std::string deep = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    for (int i = 0; i < 100000; ++i) deep += "<g>";
    EXPECT_FALSE(parseSvgToRecords(deep).has_value());

    std::string many = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
    // The loop includes the limit itself, so the file has one shape more than kMaxShapes.
    for (std::size_t i = 0; i <= svglimits::kMaxShapes; ++i) many += "<path d='M0 0H1V1z'/>";
    many += "</svg>";
    EXPECT_FALSE(parseSvgToRecords(many).has_value());

    std::string huge = "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d='M0 0";
    // Each h1 adds three points, and the division rounds down, so one extra line is needed to pass
    // the limit. With a limit of 100 this would be 34 lines and 102 points, plus the start.
    for (std::size_t i = 0; i <= svglimits::kMaxPoints / 3; ++i) huge += "h1";
    huge += "'/></svg>";
    EXPECT_FALSE(parseSvgToRecords(huge).has_value());
}

TEST(CoverageFiller, FiveSubScanlinesWithTheHalfOpenEdgeRule) {
    // y from 0.5 to 4.5: row 0 sees the samples at 0.5, 0.7, 0.9; row 4 those at 4.1 and 4.3.
    const CoverageMap m = fillCoverage({rectPath(0, 0.5f, 3, 4.5f)}, SVG_FILLRULE_NONZERO, 8, 8);
    // Each sample adds 51 to a fully covered pixel: 3 × 51 = 153, 5 × 51 = 255 and 2 × 51 = 102. A
    // sample exactly on the top edge counts and one exactly on the bottom edge does not; if both
    // counted, row 4 would also be 153.
    EXPECT_EQ(m.at(1, 0), 153);
    EXPECT_EQ(m.at(1, 1), 255);
    EXPECT_EQ(m.at(1, 3), 255);
    EXPECT_EQ(m.at(1, 4), 102);
    // Row 5 lies below the five rows of the map, and at() has to answer 0 there rather than read
    // past the data.
    EXPECT_EQ(m.at(1, 5), 0);
    EXPECT_EQ(m.at(3, 2), 0);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_LE(m.width, 4);
    EXPECT_EQ(m.height, 5);
}

TEST(CoverageFiller, PixelCentreRectangle) {
    // Corners on pixel centres: half-covered columns get 5 × trunc(0.5 × 51) = 125, the top
    // row 3 × 51 = 153, the bottom row 2 × 51 = 102 and the top corner 3 × 25 = 75.
    const CoverageMap m =
        fillCoverage({rectPath(0.5f, 0.5f, 4.5f, 4.5f)}, SVG_FILLRULE_NONZERO, 6, 6);
    // The bottom corners are 2 × 25 = 50. The cut to a whole number happens for each sample, not
    // on the sum: 5 × 25.5 cut once would give 127 in the side columns instead of 125.
    const int expected[6][6] = {{75, 153, 153, 153, 75, 0},   {125, 255, 255, 255, 125, 0},
                                {125, 255, 255, 255, 125, 0}, {125, 255, 255, 255, 125, 0},
                                {50, 102, 102, 102, 50, 0},   {0, 0, 0, 0, 0, 0}};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) EXPECT_EQ(m.at(x, y), expected[y][x]) << x << "," << y;
}

TEST(CoverageFiller, FillRulesAndClipping) {
    // Two squares drawn the same way round: non-zero fills the hole, even-odd leaves it.
    const std::vector<SvgPathRec> nested = {rectPath(0, 0, 6, 6), rectPath(2, 2, 4, 4)};
    const CoverageMap nz = fillCoverage(nested, SVG_FILLRULE_NONZERO, 6, 6);
    const CoverageMap eo = fillCoverage(nested, SVG_FILLRULE_EVENODD, 6, 6);
    // The centre is inside both squares and has winding number 2, which is not zero but is even.
    // The pixel at (1, 3) is inside the outer square only, so both rules would fill it.
    EXPECT_EQ(nz.at(3, 3), 255);
    EXPECT_EQ(eo.at(3, 3), 0);
    EXPECT_EQ(eo.at(1, 3), 255);

    // Partly outside the image: the window is clipped, nothing is written outside it.
    const CoverageMap clipped = fillCoverage({rectPath(-5, -5, 2, 2)}, SVG_FILLRULE_NONZERO, 4, 4);
    EXPECT_EQ(clipped.x, 0);
    // The window reaches column 2 because the right edge lies at x = 2, though nothing there is
    // covered.
    EXPECT_EQ(clipped.width, 3);
    EXPECT_EQ(clipped.at(0, 0), 255);
    EXPECT_EQ(clipped.at(2, 2), 0);

    SvgPathRec bad = rectPath(0, 0, 2, 2);
    // Index 3 is the y of the second point. One infinite coordinate is enough to leave the whole
    // map empty.
    bad.pts[3] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(fillCoverage({bad}, SVG_FILLRULE_NONZERO, 4, 4).cover.empty());
    EXPECT_TRUE(
        fillCoverage({rectPath(1e30f, 0, 2e30f, 2)}, SVG_FILLRULE_NONZERO, 4, 4).cover.empty());
    // These ends are finite but far outside the range of int, so they must be clipped to the image
    // before any conversion. The shape still crosses the whole image and has to fill it.
    const CoverageMap wide =
        fillCoverage({rectPath(-1e30f, 0, 1e30f, 2)}, SVG_FILLRULE_NONZERO, 4, 4);
    EXPECT_EQ(wide.at(3, 1), 255);
}
