// The canvas view's arithmetic: the clamp table, zoom about a fixed point, fit, the resize
// refit, unclamped presets and the guards that keep every matrix element finite.
#include "interface/canvas/canvasview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

CanvasView viewAt(float canvasW, float canvasH, ViewRect viewport, float scale, float tx,
                  float ty) {
    CanvasView view;
    view.canvasRect = {0, 0, canvasW, canvasH};
    view.viewport = viewport;
    view.matrix.makeScale(scale, scale, scale);
    view.matrix.m[12] = tx;
    view.matrix.m[13] = ty;
    return view;
}

void expectFinite(const CanvasView& view) {
    for (float e : view.matrix.m) EXPECT_TRUE(std::isfinite(e));
}

TEST(CanvasView, ClampTable) {
    struct Case {
        const char* name;
        float canvasW, canvasH;
        ViewRect viewport;
        float scale, tx, ty;
        int minimumVisible;
        ViewRect expected; // height follows the square canvases
    };
    const ViewRect wide{10, 10, 200, 100};
    const Case cases[] = {
        {"margin kept on the right", 100, 100, wide, 1, 300, 20, 10, {190, 20, 100, 100}},
        {"narrow viewport, margin 0",
         100,
         100,
         {10, 10, 15, 100},
         1,
         300,
         20,
         10,
         {25, 20, 100, 100}},
        {"canvas under 10 units: minimum 1", 5, 5, wide, 0.1f, 50, 50, 10, {49.75f, 49.75f, 1, 1}},
        {"minimum visible size 10", 100, 100, wide, 0.05f, 50, 50, 10, {47.5f, 47.5f, 10, 10}},
        // One unit 300 px in a 200 px viewport: cut back to 200 about (110, 60).
        {"unit wider than the viewport",
         100,
         100,
         wide,
         300,
         -100,
         -100,
         10,
         {-30, 60 - 160 * 2.0f / 3.0f, 20000, 20000}},
        {"unit taller than the viewport",
         100,
         100,
         wide,
         150,
         -100,
         -100,
         10,
         {-30, 60 - 160 * 2.0f / 3.0f, 10000, 10000}},
        // Right of the right limit (x > 20) and left of the left one (x + 2 < 30): +3 wins.
        {"second horizontal test wins",
         100,
         100,
         {10, 10, 30, 100},
         0.02f,
         25,
         20,
         1,
         {28, 28, 2, 2}},
    };
    for (const Case& c : cases) {
        CanvasView view = viewAt(c.canvasW, c.canvasH, c.viewport, c.scale, c.tx, c.ty);
        view.minimumVisibleSize = c.minimumVisible;
        view.clampToViewport();
        const ViewRect r = view.canvasRectInWindow();
        const float tolerance = 1e-4f * std::max(1.0f, c.expected.width);
        EXPECT_NEAR(r.x, c.expected.x, tolerance) << c.name;
        EXPECT_NEAR(r.y, c.expected.y, tolerance) << c.name;
        EXPECT_NEAR(r.width, c.expected.width, tolerance) << c.name;
        EXPECT_NEAR(r.height, c.expected.height, tolerance) << c.name;
        EXPECT_EQ(view.matrix.m[1], 0.0f) << c.name;
        EXPECT_EQ(view.matrix.m[4], 0.0f) << c.name;
    }
}

TEST(CanvasView, ZoomAboutKeepsItsAnchorAndClearsFit) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> factor(0.1f, 10.0f), point(-500.0f, 500.0f);
    for (int i = 0; i < 200; ++i) {
        CanvasView view = viewAt(64, 48, {10, 10, 300, 200}, 1.5f, 20, -30);
        view.fitToWindow = true;
        const float px = point(random), py = point(random);
        MatrixOld inverse = view.matrix;
        ASSERT_TRUE(inverse.invert());
        const Point2f anchor = inverse.transformPoint(Point2f{px, py});
        const float f = factor(random);
        view.zoomAbout(f, px, py, false);
        const Point2f moved = view.matrix.transformPoint(anchor);
        EXPECT_NEAR(moved.x, px, 1e-3f * (1 + std::fabs(px) * f));
        EXPECT_NEAR(moved.y, py, 1e-3f * (1 + std::fabs(py) * f));
        EXPECT_NEAR(view.scale(), 1.5f * f, 1e-5f * f);
        EXPECT_FALSE(view.fitToWindow);
    }
}

TEST(CanvasView, FitCentresWideAndTallCanvases) {
    CanvasView wide;
    wide.canvasRect = {0, 0, 200, 100};
    wide.fitToViewport({10, 10, 100, 300});
    EXPECT_EQ(wide.canvasRectInWindow(), (ViewRect{10, 135, 100, 50}));

    CanvasView tall;
    tall.canvasRect = {0, 0, 100, 200};
    tall.fitToViewport({10, 10, 300, 100});
    EXPECT_EQ(tall.canvasRectInWindow(), (ViewRect{135, 10, 50, 100}));
}

TEST(CanvasView, PanKeepsFitSoAResizeRefits) {
    CanvasView view;
    view.resizeViewport(220, 120, 10);
    view.adoptCanvas(100, 100);
    EXPECT_EQ(view.canvasRectInWindow(), (ViewRect{60, 10, 100, 100}));
    view.pan(50, 0, true);
    EXPECT_TRUE(view.fitToWindow);
    EXPECT_EQ(view.canvasRectInWindow().x, 110);
    view.resizeViewport(320, 220, 10);
    EXPECT_EQ(view.canvasRectInWindow(), (ViewRect{60, 10, 200, 200}));

    // Zoomed, the view stays on a resize, and adopting the same size keeps it too; a new size
    // refits.
    view.zoomAbout(2, 0, 0, false);
    const MatrixOld zoomed = view.matrix;
    view.resizeViewport(400, 300, 10);
    view.adoptCanvas(100, 100);
    EXPECT_EQ(std::memcmp(view.matrix.m, zoomed.m, sizeof zoomed.m), 0);
    view.adoptCanvas(100, 50);
    EXPECT_TRUE(view.fitToWindow);
    EXPECT_EQ(view.canvasRectInWindow(), (ViewRect{10, 55, 380, 190}));
}

TEST(CanvasView, PresetsAreNotClamped) {
    CanvasView view = viewAt(100, 100, {10, 10, 200, 100}, 1, 10, 10);
    view.zoomPreset(8, 10, 110, 60); // 10 shown pixels: one covers 8 window pixels
    EXPECT_NEAR(view.scale(), 0.8f, 1e-6f);
    view.zoomPreset(400, 100, 110, 60);
    EXPECT_NEAR(view.scale(), 400.0f, 1e-3f); // wider than the viewport, as asked
    view.clampToViewport();
    EXPECT_NEAR(view.scale(), 200.0f, 1e-3f);
}

TEST(CanvasView, WheelFloorAndEmptyRectanglesKeepTheMatrixFinite) {
    EXPECT_NEAR(wheelZoomFactor(120), 1.084f, 1e-6f);
    EXPECT_NEAR(wheelZoomFactor(-120), 0.916f, 1e-6f);
    for (float delta : {-1429.0f, -1430.0f, -100000.0f})
        EXPECT_EQ(wheelZoomFactor(delta), kWheelZoomFloor) << delta;
    EXPECT_NEAR(wheelZoomFactor(-1400), 0.02f, 1e-6f); // positive: kept, no other clamp

    // Before the first document: empty canvas rectangle and viewport.
    CanvasView view;
    view.fitToViewport(view.viewport);
    view.clampToViewport();
    for (int i = 0; i < 60; ++i) view.zoomAbout(wheelZoomFactor(-5000), 3, 4, true);
    view.resizeViewport(0, 0, 10);
    view.adoptCanvas(0, 0);
    expectFinite(view);
    EXPECT_GT(view.scale(), 0.0f);
    // The first document always refits, whatever the wheel did before.
    view.resizeViewport(220, 120, 10);
    view.adoptCanvas(100, 100);
    EXPECT_EQ(view.canvasRectInWindow(), (ViewRect{60, 10, 100, 100}));
    MatrixOld inverse = view.matrix;
    EXPECT_TRUE(inverse.invert());

    // A zero scale leaves the preset nothing to divide by.
    CanvasView flat = viewAt(100, 100, {10, 10, 200, 100}, 0, 0, 0);
    flat.zoomPreset(4, 100, 110, 60);
    expectFinite(flat);
    EXPECT_EQ(flat.scale(), 0.0f);
}

} // namespace
