// Zoom, pan, fit and clamp of the canvas view. Every composition goes through product(), which
// applies its left factor first.
#include "interface/canvas/canvasview.h"

#include <algorithm>
#include <cmath>

namespace {

MatrixOld translation(float x, float y) {
    MatrixOld m;
    m.makeTranslation(x, y, 0.0f);
    return m;
}

MatrixOld uniformScale(float s) {
    MatrixOld m;
    m.makeScale(s, s, s);
    return m;
}

} // namespace

// A notch of 120 gives 1.084. A flick of -1500 works out at -0.05, so the floor 0.05 is returned
// instead.
float wheelZoomFactor(float delta) {
    const float factor = 1.0f + 0.0007f * delta;
    return factor > 0.0f ? factor : kWheelZoomFloor;
}

// The length of the matrix's first row, which is where one canvas unit along x ends up. One axis
// is enough because zooming is always uniform.
float CanvasView::scale() const {
    return std::sqrt(matrix.m[0] * matrix.m[0] + matrix.m[1] * matrix.m[1]);
}

void CanvasView::pan(float dx, float dy, bool clamp) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // The translation is the right factor, so it acts after the zoom and dx, dy stay window pixels
    // at any scale.
    matrix = product(matrix, translation(dx, dy));
    if (clamp) clampToViewport();
}

void CanvasView::zoomAbout(float factor, float px, float py, bool clamp) {
    // Written as a negated comparison so that NaN is refused along with zero and negative factors.
    if (!(factor > 0.0f) || !std::isfinite(factor) || !std::isfinite(px) || !std::isfinite(py))
        return;
    // Moves (px, py) to the origin, scales there and moves back. With factor 2 about x = 100, a
    // point at 150 lands on 200 and 100 stays.
    const MatrixOld zoomed = product(
        product(product(matrix, translation(-px, -py)), uniformScale(factor)), translation(px, py));
    // Repeated tiny factors would underflow the scale to 0, leaving no inverse for the mouse.
    CanvasView check;
    // The result is measured on a scratch view, so a refused zoom leaves both matrix and
    // fitToWindow as they were.
    check.matrix = zoomed;
    const float s = check.scale();
    if (!(s > 0.0f) || !std::isfinite(s) || !std::isfinite(zoomed.m[12]) ||
        !std::isfinite(zoomed.m[13]))
        return;
    fitToWindow = false;
    matrix = zoomed;
    if (clamp) clampToViewport();
}

ViewRect CanvasView::canvasRectInWindow() const {
    // Two opposite corners describe the whole rectangle only because the matrix holds no rotation.
    const Point2f a = matrix.transformPoint(Point2f{canvasRect.x, canvasRect.y});
    const Point2f b = matrix.transformPoint(
        Point2f{canvasRect.x + canvasRect.width, canvasRect.y + canvasRect.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}

void CanvasView::clampToViewport() {
    if (!canvasRect.hasArea() || !viewport.hasArea()) return;
    ViewRect r = canvasRectInWindow();
    const float m =
        (viewport.width < float(margin) || viewport.height < float(margin)) ? 0.0f : float(margin);
    // A canvas with a side shorter than minimumVisibleSize only has to stay 1 pixel large; an 8 x
    // 8 canvas gets v = 1 with the default of 10.
    const float v = (float(minimumVisibleSize) > canvasRect.width ||
                     float(minimumVisibleSize) > canvasRect.height)
                        ? 1.0f
                        : float(minimumVisibleSize);

    // The second test of each axis is made after the first and wins.
    auto correction = [m](float start, float length, float viewStart, float viewLength) {
        float d = 0.0f;
        // With a view of 0..800 and m = 20, a canvas starting at 790 gets d = -10 and ends up
        // starting at 780.
        if (start > viewStart + viewLength - m) d = viewStart + viewLength - m - start;
        if (start + length < viewStart + m) d = viewStart + m - (start + length);
        return d;
    };
    const float dx = correction(r.x, r.width, viewport.x, viewport.width);
    const float dy = correction(r.y, r.height, viewport.y, viewport.height);
    // Passing false here and in the zooms below keeps the clamp from calling itself again.
    if (dx != 0.0f || dy != 0.0f) pan(dx, dy, false);

    r = canvasRectInWindow();
    const float centreX = viewport.x + viewport.width / 2.0f;
    const float centreY = viewport.y + viewport.height / 2.0f;
    // Window pixels per canvas unit. At 1000 in a viewport 800 wide the factor is 0.8, after which
    // one unit just fills the width.
    const float sx = r.width / canvasRect.width;
    if (sx > viewport.width) {
        zoomAbout(viewport.width / sx, centreX, centreY, false);
        return;
    }
    const float sy = r.height / canvasRect.height;
    if (sy > viewport.height) {
        zoomAbout(viewport.height / sy, centreX, centreY, false);
        return;
    }
    if (r.width < v && r.height < v && std::max(r.width, r.height) > 0.0f)
        zoomAbout(v / std::max(r.width, r.height), r.x + r.width / 2.0f, r.y + r.height / 2.0f,
                  false);
}

void CanvasView::fitToViewport(const ViewRect& r) {
    if (!canvasRect.hasArea() || !r.hasArea()) return;
    const float aspect = canvasRect.width / canvasRect.height;
    // The tighter side decides. A 200 x 100 canvas in 300 x 300 has aspect 2 > 1, so it is shown
    // 300 wide with s = 1.5 and 150 high.
    const float displayedWidth = aspect > r.width / r.height ? r.width : aspect * r.height;
    const float s = displayedWidth / canvasRect.width;
    matrix = product(product(translation(-(canvasRect.x + canvasRect.width / 2.0f),
                                         -(canvasRect.y + canvasRect.height / 2.0f)),
                             uniformScale(s)),
                     translation(r.x + r.width / 2.0f, r.y + r.height / 2.0f));
}

void CanvasView::resizeViewport(int widgetWidth, int widgetHeight, int border) {
    // A widget narrower than both borders gives a negative size, which hasArea() rejects, so the
    // fit then leaves the matrix alone.
    viewport = {float(border), float(border), float(widgetWidth - 2 * border),
                float(widgetHeight - 2 * border)};
    if (fitToWindow) fitNow();
}

void CanvasView::adoptCanvas(int canvasWidth, int canvasHeight) {
    const ViewRect rect{0.0f, 0.0f, float(canvasWidth), float(canvasHeight)};
    const bool changed = !(rect == canvasRect);
    // Stored before fitNow(), which reads it. A changed size refits even after a manual zoom and
    // turns fitToWindow back on.
    canvasRect = rect;
    if (fitToWindow || changed) fitNow();
}

void CanvasView::fitNow() {
    fitToViewport(viewport);
    // Set even when the fit was skipped for an empty rectangle, so the next resize or adopted
    // canvas makes up for it.
    fitToWindow = true;
}

void CanvasView::zoomPreset(float n, int shownWidth, float cx, float cy) {
    const float s = scale();
    if (!(s > 0.0f) || !canvasRect.hasArea()) return;
    // Divides the wanted scale by the present one. For a canvas 1000 wide showing 100 pixels at n
    // = 4 the wanted scale is 0.4; from 0.8 the factor is 0.5.
    zoomAbout(float(shownWidth) * n / (s * canvasRect.width), cx, cy, false);
}
