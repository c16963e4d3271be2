/*
 * Checks the arithmetic behind the animation preview with plain values and no open window: the
 * next frame and timer interval, the image's place, the wheel zoom and the window's placement. The
 * functions get their state as arguments and return the new one, so the tests carry it along: a
 * step's frame and direction go into the next step, a zoomed view into the next wheel turn. Where
 * a request can't be met, the tables pin the fallback, such as an empty rectangle or an unchanged
 * view.
 */
#include "interface/panels/previewplayback.h"

#include <QString>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Plays seven steps, feeding each returned frame and direction into the next call. The start
// position itself isn't in the result. Seven steps take a range of three frames through two full
// rounds and into a third.
std::vector<int> nextSeven(int style, int frameCount, int start, int end, int position) {
    std::vector<int> frames;
    int direction = 1;
    for (int i = 0; i < 7; ++i) {
        const PreviewStep step =
            previewNextFrame(style, frameCount, start, end, position, direction);
        position = step.frame;
        direction = step.direction;
        frames.push_back(position);
    }
    return frames;
}

TEST(PreviewPlayback, NextFrameTable) {
    struct Case {
        int style, frameCount, start, end, position;
        std::vector<int> frames;
    };
    // A position outside the range enters it at the end where the style begins: from 0 with the
    // range 1 .. 3, style 0 goes to 1 and style 2 to 3. Style 1 turns at both ends without
    // repeating the end frame. With no frames at all the answer is still frame 0.
    const Case cases[] = {
        {0, 6, 1, 3, 0, {1, 2, 3, 1, 2, 3, 1}},
        {1, 6, 1, 3, 0, {1, 2, 3, 2, 1, 2, 3}},
        {2, 6, 1, 3, 0, {3, 2, 1, 3, 2, 1, 3}},
        {0, 6, -1, -1, 4, {5, 0, 1, 2, 3, 4, 5}},
        {0, 6, -1, 0, 3, {0, 0, 0, 0, 0, 0, 0}}, // end 0 with the start unset
        {1, 6, -1, 0, 3, {0, 0, 0, 0, 0, 0, 0}},
        {0, 6, 0, 2, 1, {2, 0, 1, 2, 0, 1, 2}}, // start 0 is an unset start
        {0, 6, 4, 2, 0, {4, 4, 4, 4, 4, 4, 4}}, // end before start plays the start
        {2, 6, 4, 2, 5, {4, 4, 4, 4, 4, 4, 4}},
        {1, 6, 4, 2, 4, {4, 4, 4, 4, 4, 4, 4}},
        {0, 6, 9, 12, 2, {3, 4, 5, 0, 1, 2, 3}}, // a range outside the frames is the whole
        {7, 6, 1, 3, 2, {2, 2, 2, 2, 2, 2, 2}},  // an unknown style holds
        {7, 6, 1, 3, 5, {3, 3, 3, 3, 3, 3, 3}},  // ... inside the range
        {0, 1, -1, -1, 0, {0, 0, 0, 0, 0, 0, 0}},
        {1, 0, -1, -1, 0, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextSeven(c.style, c.frameCount, c.start, c.end, c.position), c.frames)
            << "style " << c.style << " start " << c.start << " end " << c.end;
}

TEST(PreviewPlayback, PingPongTurnsAndReportsItsDirection) {
    // At the last frame the step turns at once, going to 4 with the new direction, which the
    // caller has to keep for the next call. Frame 0 turns the other way, and a frame in the middle
    // keeps the direction it was given.
    PreviewStep s = previewNextFrame(1, 6, -1, -1, 5, 1);
    EXPECT_EQ(s.frame, 4);
    EXPECT_EQ(s.direction, -1);
    s = previewNextFrame(1, 6, -1, -1, 0, -1);
    EXPECT_EQ(s.frame, 1);
    EXPECT_EQ(s.direction, 1);
    s = previewNextFrame(1, 6, -1, -1, 3, -1);
    EXPECT_EQ(s.frame, 2);
    EXPECT_EQ(s.direction, -1);
}

TEST(PreviewPlayback, IntervalTable) {
    // 1000 divided by the rate, rounded down: 1000 / 3 gives 333, and 1000 / 5000 gives 0. A rate
    // of 0 or NaN falls back to 1000.
    EXPECT_EQ(previewIntervalFor(4.0f), 250);
    EXPECT_EQ(previewIntervalFor(3.0f), 333);
    EXPECT_EQ(previewIntervalFor(0.01f), 100000);
    EXPECT_EQ(previewIntervalFor(5000.0f), 0);
    EXPECT_EQ(previewIntervalFor(0.0f), 1000);
    EXPECT_EQ(previewIntervalFor(NAN), 1000);

    // The arguments are whether the timer runs, its present interval and the wanted one. A stopped
    // timer gets an interval even if it is unchanged; a running one is left alone, shown by
    // nullopt, when the wanted interval is the same or 0.
    EXPECT_EQ(previewTimerRestart(false, 1000, 250), 250);
    EXPECT_EQ(previewTimerRestart(false, 1000, 0), 1); // never a spinning 0-ms timer
    EXPECT_EQ(previewTimerRestart(false, 250, 250), 250);
    EXPECT_EQ(previewTimerRestart(true, 250, 0), std::nullopt);
    EXPECT_EQ(previewTimerRestart(true, 250, 250), std::nullopt);
    EXPECT_EQ(previewTimerRestart(true, 250, 333), 333);
}

TEST(PreviewPlayback, ImageRectTable) {
    struct Case {
        const char* what;
        QSize window, image;
        PreviewView view;
        QRect rect;
    };
    // A zoom above 0 takes the place of the mode's scale. The usable area is 10 .. 390 across and
    // 10 .. 260 down, so images are centred 15 pixels above the window's middle: at 2x, 31 x 21
    // becomes 62 x 42 at (169, 150 - 21 - 15 = 114). Images that come out smaller than a pixel, or
    // have no room, give an empty rectangle.
    const Case cases[] = {
        // Fit, wide: aw 380, ah 250; 380 / 3.8 → 100 + 0.5 = 100; centred in 10 .. 360.
        {"fit wide", {400, 300}, {76, 20}, {PREVIEW_ZOOM_FIT, 0.0f, {}}, {10, 85, 380, 100}},
        // Fit, tall: the height 250, the width 250 × 0.5 + 0.5 = 125.
        {"fit tall", {400, 300}, {20, 40}, {PREVIEW_ZOOM_FIT, 0.0f, {}}, {137, 10, 125, 250}},
        {"1x", {400, 300}, {31, 21}, {PREVIEW_ZOOM_1X, 0.0f, {}}, {184, 124, 31, 21}},
        {"2x", {400, 300}, {31, 21}, {PREVIEW_ZOOM_2X, 0.0f, {}}, {169, 114, 62, 42}},
        // Zoom 3 of 10 × 10: 30 × 30 at (185, 120), moved by the pan rounded down.
        {"zoom pan",
         {400, 300},
         {10, 10},
         {PREVIEW_ZOOM_FIT, 3.0f, {5.7, -2.2}},
         {190, 117, 30, 30}},
        {"zoom under a pixel", {400, 300}, {10, 10}, {PREVIEW_ZOOM_FIT, 0.05f, {}}, {}},
        {"smaller than margins", {15, 45}, {10, 10}, {PREVIEW_ZOOM_FIT, 0.0f, {}}, {}},
        {"no image", {400, 300}, {0, 10}, {PREVIEW_ZOOM_1X, 0.0f, {}}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewImageRect(c.window, c.image, c.view), c.rect) << c.what;
    EXPECT_DOUBLE_EQ(previewModeScale({400, 300}, {76, 20}, PREVIEW_ZOOM_FIT), 5.0);
    // The scale keeps the fraction that the rectangle drops: 250 x 0.5 + 0.5 = 125.5 over the
    // image's 20, where the drawn width is 125.
    EXPECT_DOUBLE_EQ(previewModeScale({400, 300}, {20, 40}, PREVIEW_ZOOM_FIT), 125.5 / 20);
    EXPECT_DOUBLE_EQ(previewModeScale({15, 45}, {20, 40}, PREVIEW_ZOOM_FIT), 0.0);
    EXPECT_DOUBLE_EQ(previewModeScale({400, 300}, {20, 40}, PREVIEW_ZOOM_2X), 2.0);
}

// How far, on either axis, the image point under the pointer moved in a wheel step.
double drift(QSize window, QSize image, const PreviewView& before, const PreviewView& after,
             QPointF pointer) {
    const QRect a = previewImageRect(window, image, before);
    const QRect b = previewImageRect(window, image, after);
    // The pointer's place as a fraction of the image, which may lie outside 0 .. 1 when the
    // pointer is off the image. The division needs a rectangle that isn't empty.
    const double u = (pointer.x() - a.x()) / a.width();
    const double v = (pointer.y() - a.y()) / a.height();
    const QPointF moved(b.x() + u * b.width(), b.y() + v * b.height());
    return std::max(std::abs(moved.x() - pointer.x()), std::abs(moved.y() - pointer.y()));
}

TEST(PreviewPlayback, WheelZoomsAboutThePointer) {
    const QSize window(400, 300);
    const QSize image(32, 16);
    PreviewView view; // fit
    const QPointF pointer(123, 77);
    for (double delta : {120.0, 120.0, -120.0, 360.0, -500.0}) {
        const PreviewView next = previewWheelZoom(window, image, view, pointer, delta);
        // A zoom above 0 shows that the view has left the fit mode for its own scale.
        ASSERT_GT(next.zoom, 0.0f);
        // One pixel of drift is allowed because the rectangles have whole-pixel edges; the tiny
        // extra absorbs floating-point error.
        EXPECT_LE(drift(window, image, view, next, pointer), 1.0 + 1e-9) << delta;
        view = next;
    }
    const PreviewView start{PREVIEW_ZOOM_1X, 0.0f, {}};
    // The factor is 1 + 0.7 x delta / 1000, so 120 on a scale of 1 gives 1.084.
    EXPECT_FLOAT_EQ(previewWheelZoom(window, image, start, pointer, 120).zoom, 1.084f);
}

TEST(PreviewPlayback, WheelRefusesScalesItCannotShow) {
    const QSize window(400, 300);
    const PreviewView zoomed{PREVIEW_ZOOM_FIT, 2.0f, {3, 4}};
    struct Case {
        const char* what;
        QSize image;
        PreviewView view;
        double delta;
    };
    // By the same factor, -5000 gives 1 - 3.5 = -2.5 and -1000 / 0.7 gives 0. A zoom of 0.04 with
    // -300 becomes 0.0316, which makes the image's height of 16 about half a pixel.
    const Case cases[] = {
        {"factor below 0", {32, 16}, zoomed, -5000},
        {"factor 0", {32, 16}, zoomed, -1000 / 0.7},
        {"under a pixel", {32, 16}, {PREVIEW_ZOOM_FIT, 0.04f, {}}, -300},
        {"beyond int", {32, 16}, {PREVIEW_ZOOM_FIT, 1.0e7f, {}}, 1000},
        {"window under its margins", {32, 16}, {PREVIEW_ZOOM_FIT, 0.0f, {}}, 120},
        {"no image", {0, 0}, {PREVIEW_ZOOM_1X, 0.0f, {}}, 120},
    };
    for (const Case& c : cases) {
        // The small window is picked by the case's label. If only one of the two texts is changed,
        // the case runs in the 400 x 300 window, where the fit can be zoomed.
        const QSize w = QString(c.what) == "window under its margins" ? QSize(15, 45) : window;
        const PreviewView after = previewWheelZoom(w, c.image, c.view, {100, 100}, c.delta);
        // A refused step returns the view as it was, so exact comparison is right here even for
        // floating-point values.
        EXPECT_EQ(after.zoom, c.view.zoom) << c.what;
        EXPECT_EQ(after.panOffset, c.view.panOffset) << c.what;
    }
}

TEST(PreviewPlayback, WindowPlacementTable) {
    struct Case {
        const char* what;
        int width, height;
        std::optional<int> x, y;
        QSize screen;
        QRect placed;
    };
    // Without a position the window is centred: (1920 - 400) / 2 = 760. A size is held between 1
    // and the screen's, and a position between 0 and 50 pixels before the screen's far edge: 5000
    // becomes 1920 - 50 = 1870.
    const Case cases[] = {
        {"defaults centred",
         400,
         300,
         std::nullopt,
         std::nullopt,
         {1920, 1080},
         {760, 390, 400, 300}},
        {"larger than the screen",
         3000,
         2000,
         std::nullopt,
         std::nullopt,
         {1280, 800},
         {0, 0, 1280, 800}},
        {"past the screen", 400, 300, 5000, 3000, {1920, 1080}, {1870, 1030, 400, 300}},
        {"before the screen", 400, 300, -70, -1, {1920, 1080}, {0, 0, 400, 300}},
        {"kept", 500, 200, 10, 20, {1920, 1080}, {10, 20, 500, 200}},
        {"nonsense size", -5, 0, std::nullopt, std::nullopt, {100, 100}, {49, 49, 1, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewWindowPlacement(c.width, c.height, c.x, c.y, c.screen), c.placed)
            << c.what;
}

} // namespace
