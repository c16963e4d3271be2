// The animation preview's arithmetic as plain functions: its own playback range and stepping,
// the timer interval, where the frame is drawn for each scaling, the zoom about the pointer and
// where the window opens. The preview window only calls these and draws.
#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>

#include <optional>

struct PreviewStep {
    int frame = 0;
    int direction = 1; // the ping-pong direction after the step
};

// The frame after position by the animation style (0 forward, 1 ping-pong, 2 backward; any
// other holds), within the range the custom start and end give, which the preview reads in its
// own way: an end before a set start plays the start.
PreviewStep previewNextFrame(int style, int frameCount, int customStart, int customEnd,
                             int position, int direction);

// (int)(1000 / fps), saturated.
int previewIntervalFor(float framesPerSecond);
// The interval to start the timer with, or nothing to leave it running as it is. A running
// timer keeps an equal interval and ignores intervals below 1; a timer not yet started gets at
// least 1 ms.
std::optional<int> previewTimerRestart(bool running, int currentMs, int wantedMs);

inline constexpr int kPreviewMargin = 10;
inline constexpr int kPreviewButtonGap = 5;
inline constexpr int kPreviewButtonPaddingX = 6;
inline constexpr int kPreviewButtonPaddingY = 4;
inline constexpr int kPreviewBottomBand = 40;

enum PreviewZoomMode {
    PREVIEW_ZOOM_1X = 1,
    PREVIEW_ZOOM_2X = 2,
    PREVIEW_ZOOM_FIT = 3,
};

struct PreviewView {
    int zoomMode = PREVIEW_ZOOM_FIT; // in effect while zoom is 0
    float zoom = 0.0f;               // an explicit scale from the wheel
    QPointF panOffset;
};

// Where the frame image (imageSize) is drawn in a window of windowSize; empty when nothing can
// be drawn (an empty image, or a window smaller than its margins when fitting).
QRect previewImageRect(QSize windowSize, QSize imageSize, const PreviewView& view);
// The scale the zoom mode shows, which the wheel starts from; 0 when it shows nothing.
double previewModeScale(QSize windowSize, QSize imageSize, int zoomMode);
// One wheel step of delta (pixel or angle units) about pointer: the scale grows by
// 1 + 0.0007 · delta and the pan keeps the image point under the pointer. The view is left as
// it is when the factor is not positive, or the drawn image would be under 1 pixel or too
// large to place.
PreviewView previewWheelZoom(QSize windowSize, QSize imageSize, const PreviewView& view,
                             QPointF pointer, double delta);

// The window's geometry on opening from the remembered size and position (nothing: centred)
// on a screen of screenSize: the size at most the screen's, the position within 0 .. the
// screen's size - 50.
QRect previewWindowPlacement(int width, int height, std::optional<int> x, std::optional<int> y,
                             QSize screenSize);
