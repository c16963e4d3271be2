// The canvas window's plain computations: onion-skin frames, grid lines, tiling cells, the
// reference image's size and the coordinates text.
#include "interface/canvas/canvaslayout.h"

#include "std_core/graphics/qmcolor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CanvasLayout, OnionSkinFramesNeverWrap) {
    struct Case {
        int frames, current, before, after;
        std::vector<int> expectBefore, expectAfter;
    };
    const Case cases[] = {
        {5, 0, 1, 1, {}, {1}},        // frame 0: nothing before, no wrap to 4
        {5, 4, 1, 2, {3}, {}},        // last frame: nothing after, no wrap to 0
        {5, 1, 2, 0, {0}, {}},        // two before on frame 1: only frame 0
        {5, 2, 2, 2, {0, 1}, {3, 4}}, // oldest first, nearest first
        {1, 0, 2, 2, {}, {}},         // one frame: none
        {3, 1, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        const OnionSkinFrames f = onionSkinFrames(c.frames, c.current, c.before, c.after);
        EXPECT_EQ(f.before, c.expectBefore) << c.frames << " " << c.current;
        EXPECT_EQ(f.after, c.expectAfter) << c.frames << " " << c.current;
    }
}

TEST(CanvasLayout, GridLinesFollowThePixelSize) {
    const ViewRect t{10, 20, 40, 40};
    // 4 pixels over 40 window pixels: a line every 10, centre lines at int((50 + 10 + 1) / 2)
    // and int((60 + 20 + 1) / 2).
    for (int spacing : {1, 0, -3}) {
        const GridLines g = gridLines(t, 4, 4, spacing);
        EXPECT_EQ(g.xs, (std::vector<int>{20, 30, 40})) << spacing;
        EXPECT_EQ(g.ys, (std::vector<int>{30, 40, 50})) << spacing;
        EXPECT_EQ(g.centreX, 30);
        EXPECT_EQ(g.centreY, 40);
        EXPECT_EQ(g.left, 10);
        EXPECT_EQ(g.right, 50);
        EXPECT_EQ(g.top, 20);
        EXPECT_EQ(g.bottom, 60);
    }
    const GridLines every2 = gridLines(t, 4, 4, 2);
    EXPECT_EQ(every2.xs, std::vector<int>{30});
    // 3 pixels over 10.5: int(i / 3 × 10.5 + 0.25 + 0.5).
    const GridLines odd = gridLines({0.25f, 0, 10.5f, 7}, 3, 2, 1);
    EXPECT_EQ(odd.xs, (std::vector<int>{4, 7}));
    EXPECT_EQ(odd.ys, std::vector<int>{4});
}

TEST(CanvasLayout, TileCellsCoverTheWidgetAndSkipDegenerateTargets) {
    TileCells cells;
    ASSERT_TRUE(tileCells({10, 10, 40, 40}, 60, 60, 3, cells));
    EXPECT_EQ(cells.left, 1);
    EXPECT_EQ(cells.right, 1);
    EXPECT_EQ(cells.up, 1);
    EXPECT_EQ(cells.down, 1);
    ASSERT_TRUE(tileCells({25, 10, 10, 40}, 100, 60, 1, cells));
    EXPECT_EQ(cells.left, 3);  // ceil(25 / 10)
    EXPECT_EQ(cells.right, 7); // ceil(65 / 10)
    EXPECT_EQ(cells.up + cells.down, 0);
    ASSERT_TRUE(tileCells({25, 10, 10, 40}, 100, 60, 2, cells));
    EXPECT_EQ(cells.left + cells.right, 0);
    EXPECT_EQ(cells.up, 1);
    EXPECT_FALSE(tileCells({10, 10, 40, 40}, 60, 60, 0, cells));
    EXPECT_FALSE(tileCells({10, 10, 0.5f, 40}, 60, 60, 3, cells));
    EXPECT_FALSE(tileCells({10, 10, 40, 0}, 60, 60, 3, cells));
}

TEST(CanvasLayout, ReferenceImageSize) {
    struct Case {
        int w, h, expectW, expectH;
    };
    const Case cases[] = {{3000, 1000, 2048, 682},
                          {1000, 3000, 682, 2048},
                          {64, 64, 2048, 2048},
                          {8, 4, 2048, 1024},
                          {5000, 1, 2048, 1}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        referenceImageSize(c.w, c.h, 2048, w, h);
        EXPECT_EQ(w, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.expectH) << c.w << "x" << c.h;
    }
}

TEST(CanvasLayout, ContrastColour) {
    const QMRGBColor dark = contrastColor({0, 0, 0, 255});
    EXPECT_EQ(dark.r, 51.0f); // value 0 + 0.2
    EXPECT_EQ(dark.b, 51.0f);
    const QMRGBColor light = contrastColor({255, 255, 255, 255});
    EXPECT_EQ(light.g, 204.0f); // value 1 - 0.2
}

TEST(CanvasLayout, CoordinatesText) {
    MatrixOld view; // 10 window pixels per canvas unit, canvas at (10, 10)
    view.makeScale(10, 10, 10);
    view.m[12] = 10;
    view.m[13] = 10;
    struct Case {
        int x, y, canvas, pixels;
        const char* text;
    };
    const Case cases[] = {
        {15, 15, 4, 4, "1, 1"},
        {49, 10, 4, 4, "4, 1"},
        {50, 15, 4, 4, ""},
        {9, 15, 4, 4, ""},
        {15, 9, 4, 4, ""},
        {49, 49, 4, 4, "4, 4"},
        // A canvas of 8 units with 4 pixels: two units a pixel, whatever the preview shows.
        {45, 75, 8, 4, "2, 4"},
        {89, 89, 8, 4, "4, 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coordinatesText(view, c.x, c.y, c.canvas, c.canvas, c.pixels, c.pixels),
                  QString::fromLatin1(c.text))
            << c.x << "," << c.y;
    MatrixOld flat;
    flat.makeScale(0, 0, 0);
    EXPECT_EQ(coordinatesText(flat, 1, 1, 4, 4, 4, 4), QString());
}

} // namespace
