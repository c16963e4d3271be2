// Vector shapes: SVG import into curves, the hard-edged rasteriser, the outline and tweening.
#include "std_core/graphics/vectorshape.h"

#include "std_core/graphics/intimage.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <string>

using testimage::fromAscii;
using testimage::pixel8;
using testimage::toAscii;

namespace {

// Loads SVG fixtures into VectorShape curves and checks their nodes, colours and sizes, then draws
// shapes built by hand into small images and compares the pixels, and last blends one shape toward
// another. Loading turns each path's cubics into nodes that hold a position, an in-handle and an
// out-handle. Rasterising keeps or drops whole pixels by a coverage threshold, so the expected
// pictures have hard edges and can be written as text. The helpers build corner-only curves and
// transparent targets, which keeps the expected numbers easy to work out by hand. No state passes
// from one test to another.
std::string fixturePath(const char* name) {
    return std::string(STRENNA_TEST_DATA) + "/svg/" + name;
}

// A failed load is reported but does not stop the test, so callers assert the number of shapes
// before they index them. The size pointers may stay null when a test has no use for them.
std::vector<VectorShape> load(const char* name, int* width = nullptr, int* height = nullptr) {
    std::vector<VectorShape> shapes;
    EXPECT_TRUE(loadSvgShapes(fixturePath(name).c_str(), &shapes, width, height)) << name;
    return shapes;
}

// The tolerance covers handles at thirds of a line, and the label tells which of a node's three
// points was off.
void expectPoint(Point2f p, float x, float y, const char* what) {
    EXPECT_NEAR(p.x, x, 1e-5) << what;
    EXPECT_NEAR(p.y, y, 1e-5) << what;
}

// With both handles on the position itself, the segments between such nodes are straight lines.
CurveNode corner(float x, float y) {
    CurveNode n;
    n.pos = n.inhandle = n.outhandle = {x, y};
    return n;
}

// A closed polygon of corner nodes, or an open polyline.
Curve polygon(std::initializer_list<Point2f> points, bool closed = true) {
    Curve c;
    for (Point2f p : points) c.nodes.push_back(corner(p.x, p.y));
    c.isclosed = closed;
    return c;
}

// A new shape has its stroke switched on, so the flag is always set here to keep an outline out of
// the fill tests. The stroke is blue to stand apart from the white fill in the pictures.
VectorShape filledShape(Curve curve, QMDoubleColor fill, bool stroke = false) {
    VectorShape s;
    s.curves = {std::move(curve)};
    s.fillcolor = fill;
    s.hasstroke = stroke;
    s.strokecolor = {0, 0, 1, 1};
    return s;
}

IntImage transparent(int w, int h) {
    return testimage::solid(w, h, {0, 0, 0, 0});
}

} // namespace

TEST(VectorShape, NewShapeDefaults) {
    const VectorShape s;
    EXPECT_TRUE(s.curves.empty());
    EXPECT_TRUE(s.isfilled);
    EXPECT_TRUE(s.hasstroke);
    EXPECT_EQ(s.strokewidth, 1.0f);
    EXPECT_EQ(s.opacity, 1.0f);
    EXPECT_EQ(s.miterLimit, 0.0f);
    EXPECT_EQ(s.fillRule, 1);
    // Stroke tests below that set no colour count on this opaque red.
    EXPECT_EQ(s.strokecolor, QMDoubleColor(1, 0, 0, 1));
    EXPECT_EQ(s.fillcolor, QMDoubleColor(1, 1, 1, 1));
}

TEST(LoadSvgShapes, ClosedSquareFromFourLinesIsFourCornersWithHandlesAtThirds) {
    int w = 0, h = 0;
    const std::vector<VectorShape> shapes = load("square_four_lines.svg", &w, &h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 12);
    ASSERT_EQ(shapes.size(), 1u);
    const VectorShape& s = shapes[0];
    EXPECT_TRUE(s.isfilled);
    EXPECT_FALSE(s.hasstroke);
    EXPECT_EQ(s.fillcolor, QMDoubleColor(1, 0, 0, 1));
    // A shape without a stroke paint gets a fully transparent stroke colour, not the red of a new
    // shape.
    EXPECT_EQ(s.strokecolor, QMDoubleColor(0, 0, 0, 0));
    ASSERT_EQ(s.curves.size(), 1u);
    const Curve& c = s.curves[0];
    EXPECT_TRUE(c.isclosed);
    ASSERT_EQ(c.nodes.size(), 4u);
    // The path comes back to its start, and that last point is merged into node 0 instead of
    // becoming a fifth node. This is why node 0 has the in-handle (0, 3), two thirds of the way
    // along the last line from (0, 9).
    const float expected[4][6] = {{0, 0, 0, 3, 3, 0},
                                  {9, 0, 6, 0, 9, 3},
                                  {9, 9, 9, 6, 6, 9},
                                  {0, 9, 3, 9, 0, 6}}; // pos, in-handle, out-handle
    for (int i = 0; i < 4; ++i) {
        expectPoint(c.nodes[i].pos, expected[i][0], expected[i][1], "pos");
        expectPoint(c.nodes[i].inhandle, expected[i][2], expected[i][3], "in");
        expectPoint(c.nodes[i].outhandle, expected[i][4], expected[i][5], "out");
        EXPECT_EQ(c.nodes[i].continuity, 0) << i;
    }
}

TEST(LoadSvgShapes, CircleAndEllipseAreFourSmoothNodes) {
    const std::vector<VectorShape> circle = load("circle.svg");
    ASSERT_EQ(circle.size(), 1u);
    EXPECT_TRUE(circle[0].hasstroke);
    EXPECT_EQ(circle[0].strokecolor, QMDoubleColor(0, 1, 0, 1));
    EXPECT_EQ(circle[0].strokewidth, 2.0f);
    const Curve& c = circle[0].curves.at(0);
    EXPECT_TRUE(c.isclosed);
    ASSERT_EQ(c.nodes.size(), 4u);
    const float pos[4][2] = {{15, 10}, {10, 15}, {5, 10}, {10, 5}};
    for (int i = 0; i < 4; ++i) {
        expectPoint(c.nodes[i].pos, pos[i][0], pos[i][1], "pos");
        // Here the two handles lie on one straight line through the node, which makes it smooth,
        // 1. The corners of the square above have 0.
        EXPECT_EQ(c.nodes[i].continuity, 1) << i;
    }
    // The start of a path has nothing before it, so its in-handle is known only once the last
    // quarter is read: (15, 7.24), just before the circle closes. Without it node 0 could not be
    // smooth.
    expectPoint(c.nodes[0].inhandle, 15, 10 - 5 * 0.5522847493f, "node 0 takes the last in-handle");

    const std::vector<VectorShape> shapes = load("rect_ellipse_polyline.svg");
    ASSERT_EQ(shapes.size(), 6u);
    const Curve& ellipse = shapes[1].curves.at(0);
    ASSERT_EQ(ellipse.nodes.size(), 4u);
    for (const CurveNode& n : ellipse.nodes) EXPECT_EQ(n.continuity, 1);
    // Colour bytes become fractions by division by 255, so 128 is a little more than a half.
    EXPECT_NEAR(shapes[1].fillcolor.r, 128 / 255.0, 1e-12);
}

TEST(LoadSvgShapes, RectPolylineAndPolygon) {
    const std::vector<VectorShape> shapes = load("rect_ellipse_polyline.svg");
    ASSERT_EQ(shapes.size(), 6u);
    // A rect ends with its closing line rather than on a node at the start, so the start
    // appears again as an end node, with the closing line's handle.
    const Curve& rect = shapes[0].curves.at(0);
    EXPECT_TRUE(rect.isclosed);
    ASSERT_EQ(rect.nodes.size(), 5u);
    expectPoint(rect.nodes[4].pos, 1, 2, "end");
    // Two thirds of the way along the closing line from (1, 5) to (1, 2).
    expectPoint(rect.nodes[4].inhandle, 1, 3, "end in");
    expectPoint(rect.nodes[4].outhandle, 1, 2, "end out");

    const VectorShape& polyline = shapes[2];
    EXPECT_FALSE(polyline.isfilled);
    EXPECT_TRUE(polyline.hasstroke);
    const Curve& p = polyline.curves.at(0);
    EXPECT_FALSE(p.isclosed);
    ASSERT_EQ(p.nodes.size(), 3u);
    // An open curve has no segment before its first node or after its last, so the unused handles
    // stay on the node.
    expectPoint(p.nodes[0].inhandle, 0, 20, "first in-handle is its own position");
    expectPoint(p.nodes[2].pos, 6, 26, "end");
    expectPoint(p.nodes[2].inhandle, 6, 24, "end in");
    expectPoint(p.nodes[2].outhandle, 6, 26, "end out");
    EXPECT_EQ(p.nodes[1].continuity, 0);

    EXPECT_TRUE(shapes[3].curves.at(0).isclosed);
    // Three corners and the repeated start, as with the rect above.
    EXPECT_EQ(shapes[3].curves[0].nodes.size(), 4u);
    EXPECT_EQ(shapes[4].curves.at(0).nodes.size(), 2u); // the line
}

TEST(LoadSvgShapes, PaintsSizesAndFailures) {
    const std::vector<VectorShape> gradient = load("gradient.svg");
    ASSERT_EQ(gradient.size(), 3u);
    EXPECT_EQ(gradient[0].fillcolor, QMDoubleColor(0.5, 0, 0.5, 1)); // mean of red and blue
    EXPECT_EQ(gradient[1].fillcolor, QMDoubleColor(0.5, 0, 0.5, 1));
    EXPECT_FALSE(gradient[1].hasstroke); // a gradient without stops is no paint
    EXPECT_FALSE(gradient[2].isfilled);
    EXPECT_EQ(gradient[2].fillcolor, QMDoubleColor(0, 0, 0, 0));

    const std::vector<VectorShape> styled = load("style_cascade.svg");
    ASSERT_EQ(styled.size(), 4u);
    EXPECT_FALSE(styled[1].isfilled); // fill:none
    EXPECT_EQ(styled[0].fillRule, 1);
    EXPECT_EQ(styled[0].opacity, 0.25f);
    // The alpha byte was cut to 127 while the file was read, so the result is just under the 0.5
    // written there.
    EXPECT_NEAR(styled[0].fillcolor.a, 127 / 255.0, 1e-12);

    int w = 0, h = 0;
    load("viewbox_mm.svg", &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 5);
    load("tiny_mm.svg", &w, &h); // 20 mm is 0.79 at 1 dot per inch
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    std::vector<VectorShape> kept(1);
    // An opacity that is not the default marks this shape, so the checks below can tell it from a
    // fresh one.
    kept[0].opacity = 0.5f;
    for (const char* bad : {"malformed.svg", "does_not_exist.svg"}) {
        // The value 7 shows whether a failed load writes to the sizes. A caller may go on using
        // its old shapes and sizes after a failure.
        w = h = 7;
        EXPECT_FALSE(loadSvgShapes(fixturePath(bad).c_str(), &kept, &w, &h)) << bad;
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].opacity, 0.5f);
        EXPECT_EQ(w, 7);
    }
    EXPECT_FALSE(loadSvgShapes(nullptr, &kept, nullptr, nullptr));
    EXPECT_TRUE(loadSvgShapes(fixturePath("billion_laughs.svg").c_str(), &kept, nullptr, nullptr));
    // A successful load appends: the marked shape is still there and the single shape of the file
    // follows it. Callers who want only the new shapes have to pass an empty vector.
    EXPECT_EQ(kept.size(), 2u);
}

TEST(RasterizeVectorShapes, HardEdgeThresholdTable) {
    // x from 0.49 to 3.63, y from 0.2 to 2.6. Covers, per sub-scanline 51 × the covered width
    // (truncated): row 0 has 4 samples, row 1 has 5, row 2 has 3; column 0 adds 26 a sample,
    // column 3 adds 32. So row 0 is 104 204 204 128, row 1 130 255 255 160, row 2 78 153 153 96.
    const Curve rect = polygon({{0.49f, 0.2f}, {3.63f, 0.2f}, {3.63f, 2.6f}, {0.49f, 2.6f}});
    // At M = 255 the threshold is floor(255 / 2) = 127. In row 0 the cover 104 falls short and 128
    // passes; in row 1 all four pass; in row 2 only the two of 153 do. The picture is the same for
    // M = 128, where both the covers and the threshold shrink.
    const char* const filled[] = {".###.", "####.", ".##..", "....."};
    struct Case {
        // M is this alpha as a byte. The half step in 128.5 / 255 keeps the cut to a whole number
        // at 128, where a rounding error in 128 / 255 could give 127.
        double alpha;
        int m;
    };
    // 128 at M = 128 is the tie case: its alpha round(128 × 128 / 255) = 64 equals the threshold
    // floor(128 / 2) and is kept.
    for (const Case c : {Case{1.0, 255}, Case{128.5 / 255.0, 128}}) {
        IntImage target = transparent(5, 4);
        ASSERT_TRUE(rasterizeVectorShapes(&target, {filledShape(rect, {1, 1, 1, c.alpha})}));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                const auto p = pixel8(target, x, y);
                const bool on = filled[y][x] == '#';
                // A kept pixel gets the full alpha M whatever its cover was, so edges are never
                // softened.
                EXPECT_EQ(p[3], on ? c.m : 0) << x << "," << y << " M " << c.m;
                if (on) {
                    // Colour may lose one step to rounding when it is blended at partial alpha.
                    EXPECT_GE(p[0], 254) << x << "," << y;
                }
            }
    }
    // M = 1: the threshold is 0, so every pixel of the image takes the fill colour at alpha 1.
    IntImage target = transparent(5, 4);
    rasterizeVectorShapes(&target, {filledShape(rect, {1, 0, 0, 1.5 / 255.0})});
    // The loop takes in the pixels outside the rectangle as well: their cover of 0 is not below a
    // threshold of 0.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(pixel8(target, x, y)[3], 1) << x << "," << y;
}

TEST(RasterizeVectorShapes, PixelCentreRectangleFillsRowsFromTheTopCentre) {
    // Edges on pixel centres: the left and right columns get 125 and the bottom row 102, all
    // under 127; the top row gets 153. An exact-area fill would cover 0 to 4 in both directions.
    IntImage target = transparent(6, 6);
    rasterizeVectorShapes(
        &target, {filledShape(polygon({{0.5f, 0.5f}, {4.5f, 0.5f}, {4.5f, 4.5f}, {0.5f, 4.5f}}),
                              {1, 1, 1, 1})});
    // A square of side 4 comes out 3 wide and 4 high: the top row's 153 passes the threshold and
    // the bottom row's 102 does not, while both side columns drop out.
    EXPECT_EQ(toAscii(target), (std::vector<std::string>{".www..", ".www..", ".www..", ".www..",
                                                         "......", "......"}));
}

TEST(RasterizeVectorShapes, OutlineRingAndSinglePixel) {
    IntImage target = transparent(8, 8);
    rasterizeVectorShapes(
        &target, {filledShape(polygon({{2, 2}, {5, 2}, {5, 5}, {2, 5}}), {1, 1, 1, 1}, true)});
    // The fill covers 2 to 4 in both directions. The stroke goes on the empty pixels that share a
    // side with it, so it lies outside the fill, and diagonal neighbours such as (1, 1) stay
    // empty.
    EXPECT_EQ(toAscii(target),
              (std::vector<std::string>{"........", "..bbb...", ".bwwwb..", ".bwwwb..", ".bwwwb..",
                                        "..bbb...", "........", "........"}));

    // Too small to cover any pixel: one stroke pixel at the last node, truncated.
    IntImage small = transparent(6, 6);
    // The last node (1.9, 3.4) is cut to pixel (1, 3). Rounding would give (2, 3), and the odd x
    // value is there to tell the two apart.
    VectorShape tiny = filledShape(
        polygon({{3.2f, 3.2f}, {3.4f, 3.2f}, {3.4f, 3.4f}, {1.9f, 3.4f}}), {1, 1, 1, 1}, true);
    rasterizeVectorShapes(&small, {tiny});
    EXPECT_EQ(toAscii(small), (std::vector<std::string>{"......", "......", "......", ".b....",
                                                        "......", "......"}));
}

TEST(RasterizeVectorShapes, OpacityAppliesToFillsOnly) {
    IntImage target = transparent(6, 4);
    VectorShape fill = filledShape(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), {1, 1, 1, 1});
    fill.opacity = 0.5f;
    VectorShape line;
    line.curves = {polygon({{1, 3}, {5, 3}}, false)};
    line.isfilled = false;
    line.strokecolor = {1, 0, 0, 1};
    // This opacity must have no effect: the line below still comes out with alpha 255.
    line.opacity = 0.25f;
    rasterizeVectorShapes(&target, {fill, line});
    EXPECT_EQ(pixel8(target, 1, 1)[3], 127); // trunc(255 × 0.5)
    // Both ends of the line are drawn, from x = 1 up to and including x = 5.
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(pixel8(target, x, 3), (testimage::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(pixel8(target, 0, 3)[3], 0);
}

TEST(RasterizeVectorShapes, StrokeOnlyShapesDoNotCompositeTheTargetOntoItself) {
    // A half-transparent target, a 50 % fill and then a stroke-only line elsewhere: the fill is
    // applied once and the untouched pixels keep alpha 128.
    IntImage expected = fromAscii({"hhhhhh", "hhhhhh", "hhhhhh", "hhhhhh"});
    // The reference is drawn by the same rasteriser without the line, so the comparison shows only
    // what the stroke-only shape changes.
    VectorShape half = filledShape(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), {1, 0, 0, 0.5});
    rasterizeVectorShapes(&expected, {half});

    IntImage target = fromAscii({"hhhhhh", "hhhhhh", "hhhhhh", "hhhhhh"});
    VectorShape line;
    line.curves = {polygon({{3, 3}, {5, 3}}, false)};
    line.isfilled = false;
    rasterizeVectorShapes(&target, {half, line});
    EXPECT_EQ(pixel8(target, 1, 1), pixel8(expected, 1, 1));
    // Blending the target onto itself would raise this alpha from 128 to about 192, since 128 +
    // 128 × 127 / 255 is 191.75.
    EXPECT_EQ(pixel8(target, 4, 1), (testimage::Rgba8{255, 255, 255, 128}));
    EXPECT_EQ(pixel8(target, 4, 3), (testimage::Rgba8{255, 0, 0, 255}));

    // The same for a stroke-only shape drawn first.
    IntImage first = fromAscii({"hhh", "hhh"});
    VectorShape dot;
    // A curve of a single node has no segment to draw, yet it still marks one pixel.
    dot.curves = {polygon({{0, 0}}, false)};
    dot.isfilled = false;
    rasterizeVectorShapes(&first, {dot});
    EXPECT_EQ(toAscii(first), (std::vector<std::string>{"rhh", "hhh"}));
}

TEST(RasterizeVectorShapes, EmptyListsOtherFormatsAndHostileCoordinates) {
    IntImage target = transparent(4, 4);
    EXPECT_FALSE(rasterizeVectorShapes(&target, {}));
    // The result tells an empty list from a list that draws nothing: a shape without curves counts
    // as done and leaves the target as it was.
    EXPECT_TRUE(rasterizeVectorShapes(&target, {VectorShape{}}));
    EXPECT_EQ(pixel8(target, 0, 0)[3], 0);

    const VectorShape square = filledShape(polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), {1, 0, 0, 1});
    IntImage rgb = testimage::solid(4, 4, {0, 0, 255, 255}, IntImage::INT_IMG_RGB);
    EXPECT_TRUE(rasterizeVectorShapes(&rgb, {square}));
    // Drawing must hand back the target in the format it came in, here without alpha, and below
    // with 16 bits.
    EXPECT_EQ(rgb.getPixelFormat(), IntImage::INT_IMG_RGB);
    EXPECT_EQ(pixel8(rgb, 1, 1), (testimage::Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(pixel8(rgb, 3, 3), (testimage::Rgba8{0, 0, 255, 255}));
    IntImage deep =
        testimage::solid(4, 4, {0, 0, 0, 0}, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_16);
    rasterizeVectorShapes(&deep, {square});
    EXPECT_EQ(deep.getBitDepth(), IntImage::INT_IMG_16);
    // Full alpha has to fill the whole 16-bit range: 255 × 257 = 65535.
    EXPECT_EQ(testimage::pixel16(deep, 1, 1)[3], 65535);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Curve& c : {polygon({{0, 0}, {inf, 0}, {2, nan}}),
                           polygon({{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}})}) {
        VectorShape stroked = filledShape(c, {1, 1, 1, 1}, true);
        // Each curve is drawn once filled with a stroke and once as a stroke alone, so both ways
        // see the infinite, not-a-number and huge coordinates. Only the return value is checked;
        // what such shapes look like is left open.
        VectorShape outline = stroked;
        outline.isfilled = false;
        EXPECT_TRUE(rasterizeVectorShapes(&target, {stroked, outline}));
    }
}

TEST(VectorShape, InterpolateMovesNodesAndColours) {
    VectorShape a, b;
    Curve ca = polygon({{0, 0}, {4, 0}, {4, 4}});
    Curve cb = polygon({{2, 2}, {8, 0}, {4, 10}});
    // The handles differ from the positions here, so the test shows that they are blended on their
    // own: halfway between (1, 1) and (3, 5) is (2, 3).
    ca.nodes[0].outhandle = {1, 1};
    cb.nodes[0].outhandle = {3, 5};
    ca.nodes[0].continuity = 1; // smooth toward a corner: becomes a corner
    ca.nodes[1].continuity = 1;
    cb.nodes[1].continuity = 1; // smooth on both sides: stays smooth
    cb.nodes[2].continuity = 1; // corner toward smooth: stays a corner
    a.curves = {ca};
    b.curves = {cb};
    a.fillcolor = {0, 0, 0, 0};
    b.fillcolor = {1, 0.5, 0.25, 1};
    b.strokecolor = {0, 0, 1, 0};
    b.opacity = 0.1f;
    ASSERT_TRUE(a.interpolate(b, 0.5f));
    const Curve& c = a.curves[0];
    expectPoint(c.nodes[0].pos, 1, 1, "pos 0");
    expectPoint(c.nodes[0].outhandle, 2, 3, "out 0");
    expectPoint(c.nodes[1].pos, 6, 0, "pos 1");
    expectPoint(c.nodes[2].inhandle, 4, 7, "in 2");
    EXPECT_EQ(c.nodes[0].continuity, 0);
    EXPECT_EQ(c.nodes[1].continuity, 1);
    EXPECT_EQ(c.nodes[2].continuity, 0);
    EXPECT_EQ(a.fillcolor, QMDoubleColor(0.5, 0.25, 0.125, 0.5));
    // The starting colour is the default red with alpha 1 and the target is blue with alpha 0, so
    // alpha is blended like the other channels.
    EXPECT_EQ(a.strokecolor, QMDoubleColor(0.5, 0, 0.5, 0.5));
    EXPECT_EQ(a.opacity, 1.0f); // settings are not tweened

    VectorShape before = a;
    VectorShape fewer = b;
    // The curve count still matches here and only the nodes differ, so the nodes of each curve
    // have to be compared too.
    fewer.curves[0].nodes.pop_back();
    EXPECT_FALSE(a.interpolate(fewer, 0.5f));
    VectorShape more = b;
    more.curves.push_back(cb);
    EXPECT_FALSE(a.interpolate(more, 0.5f));
    // A refused blend must change nothing, so the counts have to be checked before the first node
    // moves. Otherwise node 0 would already stand at (1.5, 1.5), halfway from (1, 1) to (2, 2).
    expectPoint(a.curves[0].nodes[0].pos, before.curves[0].nodes[0].pos.x,
                before.curves[0].nodes[0].pos.y, "unchanged");
    EXPECT_EQ(a.fillcolor, before.fillcolor);
}
