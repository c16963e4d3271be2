// The canvas-to-window mapping of the canvas widget: zoom, pan, fit and the clamp that keeps the
// canvas reachable. Plain arithmetic on MatrixOld, so it is tested without widgets.
#pragma once

#include "std_core/graphics/matrixold.h"

// x, y, width, height; in window pixels or canvas units as the field says.
struct ViewRect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;

    bool operator==(const ViewRect&) const = default;
    bool hasArea() const { return width > 0.0f && height > 0.0f; }
};

// The wheel's zoom factor for a pixel or angle delta (120 a notch). A hard flick would give 0
// or less, which mirrors or collapses the canvas: such a factor becomes the floor.
inline constexpr float kWheelZoomFloor = 0.05f;
float wheelZoomFactor(float delta);

struct CanvasView {
    int margin = 20;             // window pixels of the canvas kept inside the viewport
    int minimumVisibleSize = 10; // window pixels of the longer displayed side, at least
    ViewRect viewport;           // the widget less its border, window pixels
    ViewRect canvasRect;         // (0, 0, canvas width, canvas height) in canvas units
    bool fitToWindow = true;     // a resize refits
    MatrixOld matrix;            // canvas to window; row vectors, no rotation

    // Window pixels per canvas unit.
    float scale() const;
    // The canvas moves by (dx, dy) window pixels.
    void pan(float dx, float dy, bool clamp);
    // Zooms so that the window point (px, py) stays put, and clears fitToWindow. A factor that
    // is not a positive finite number, or a result whose scale would not be one, changes
    // nothing.
    void zoomAbout(float factor, float px, float py, bool clamp);
    ViewRect canvasRectInWindow() const;
    // One pass: margin kept on both axes, then one canvas unit at most the viewport's size and
    // the longer displayed side at least minimumVisibleSize. Nothing while canvasRect or
    // viewport is empty.
    void clampToViewport();
    // The whole canvas centred in r at the largest scale that fits. Leaves fitToWindow alone;
    // nothing while canvasRect or r is empty.
    void fitToViewport(const ViewRect& r);

    // The triggers of the canvas widget.
    // viewport := the widget less border on every side; refits when fitToWindow is set.
    void resizeViewport(int widgetWidth, int widgetHeight, int border);
    // A new current document or canvas size: refits when fitToWindow is set or the rectangle
    // changes.
    void adoptCanvas(int canvasWidth, int canvasHeight);
    void fitNow();
    // Zoom preset n: one shown pixel (shownWidth across the canvas) covers n window pixels,
    // about (cx, cy), unclamped. Nothing while the scale is not above 0.
    void zoomPreset(float n, int shownWidth, float cx, float cy);
};
