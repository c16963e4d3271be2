/*
 * Does the arithmetic of an animation preview: the next frame, the timer interval, the rectangle
 * of the image, the view after a wheel step and the window's place on the screen. Nothing is kept
 * between calls; position, direction and view are passed in and the new ones returned. The wheel
 * step measures with previewImageRect before and after the zoom, so the pan it finds fits the
 * rectangles that function gives for the new view.
 */
#include "interface/panels/previewplayback.h"

#include "std_core/data/checked.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The drawn image stays within this side, so positions and sizes keep to int.
constexpr double kMaxDrawnSide = double(1 << 28);

int toInt(double v) {
    return checked::truncToInt(v);
}

} // namespace

PreviewStep previewNextFrame(int style, int frameCount, int customStart, int customEnd,
                             int position, int direction) {
    // At least one frame is assumed, so the range is never empty, and long long lets the steps
    // below go past the ends of int.
    const long long count = std::max(frameCount, 1);
    long long start = customStart >= 0 && customStart < count ? customStart : 0;
    long long end = customEnd >= 0 && customEnd < count ? customEnd : count - 1;
    // A custom end before the custom start shrinks the range to the start frame: of 10 frames,
    // start 6 and end 3 give 6 to 6. A start beyond the last frame was already replaced by 0, and
    // the end then becomes the last frame.
    if (customEnd > 0 && customStart > 0 && customEnd < customStart)
        end = std::min<long long>(customStart, count - 1);
    const long long o = position;
    long long n = o;
    int d = direction;
    switch (style) {
    case 0:
        n = o + 1 <= end ? o + 1 : start;
        break;
    case 2:
        n = o - 1 >= start ? o - 1 : end;
        break;
    case 1:
        // Back and forth, turning without showing the end frame twice: in 0 to 3, position 3 going
        // forward gives 2 and direction -1. In a range of one frame the bounds below hold the
        // position while the direction flips at each step.
        if (d > 0) {
            n = o + 1;
            if (o + 1 > end) {
                n = o - 1;
                d = -1;
            }
            n = std::max(start, n);
        } else {
            n = o - 1;
            if (o - 1 < start) {
                n = o + 1;
                d = 1;
            }
            n = std::min(end, n);
        }
        break;
    default:
        break;
    }
    // Needed for a position that lies outside the range, as after the range was changed, and for
    // an unknown style, which takes no step of its own.
    n = std::min(end, std::max(start, n));
    return {int(n), d};
}

int previewIntervalFor(float framesPerSecond) {
    // Written as a negated comparison so that NaN takes this exit along with zero and negative
    // rates.
    if (!(framesPerSecond > 0.0f)) return 1000;
    // 25 frames per second give 40 ms. Rates above 1000 truncate to 0, which previewTimerRestart
    // raises to 1.
    return checked::truncToInt(1000.0 / double(framesPerSecond), 1000);
}

std::optional<int> previewTimerRestart(bool running, int currentMs, int wantedMs) {
    // An empty result means the timer is left alone, so an unchanged interval does not restart the
    // wait in progress. A stopped timer gets an interval in every case.
    if (running && (wantedMs < 1 || wantedMs == currentMs)) return std::nullopt;
    return std::max(wantedMs, 1);
}

namespace {

// Centred between the top margin and the bottom band, as a scaled image is placed.
QRect centredRect(QSize window, double drawnWidth, double drawnHeight) {
    // The free area's centre lies at half the window height plus half the margin minus half the
    // band, hence the two half terms in y.
    return QRect(toInt((window.width() - drawnWidth) * 0.5),
                 toInt((window.height() - drawnHeight) * 0.5 - kPreviewBottomBand * 0.5 +
                       kPreviewMargin * 0.5),
                 toInt(drawnWidth), toInt(drawnHeight));
}

// NaN fails these comparisons too, so the conversions to int that follow a passed check get sizes
// from 1 up to the limit.
bool drawable(double drawnWidth, double drawnHeight) {
    return drawnWidth >= 1.0 && drawnHeight >= 1.0 && drawnWidth <= kMaxDrawnSide &&
           drawnHeight <= kMaxDrawnSide;
}

// The room a fitted image has; false when the window is smaller than its margins.
bool fitArea(QSize window, double* aw, double* ah) {
    *aw = window.width() - 2 * kPreviewMargin;
    *ah = window.height() - kPreviewBottomBand - kPreviewMargin;
    return *aw >= 1.0 && *ah >= 1.0;
}

QRect unpannedRect(QSize window, QSize image, const PreviewView& view) {
    const double w = image.width();
    const double h = image.height();
    // A positive zoom overrides zoomMode; the mode counts only while zoom is zero or less.
    if (view.zoom > 0.0f) {
        const double dw = w * double(view.zoom);
        const double dh = h * double(view.zoom);
        if (!drawable(dw, dh)) return QRect();
        return centredRect(window, dw, dh);
    }
    const int W = window.width();
    const int H = window.height();
    switch (view.zoomMode) {
    case PREVIEW_ZOOM_1X:
        return QRect((W - image.width()) / 2, (H - image.height()) / 2 - 20 + 5, image.width(),
                     image.height());
    case PREVIEW_ZOOM_2X:
        return QRect((W - 2 * image.width()) / 2, (H - 2 * image.height()) / 2 - 15,
                     2 * image.width(), 2 * image.height());
    case PREVIEW_ZOOM_FIT: {
        double aw = 0.0, ah = 0.0;
        if (!fitArea(window, &aw, &ah)) return QRect();
        // The tighter side fills the room and the other is rounded to the nearest pixel: a 200 x
        // 100 image in a room of 400 x 300 has aspect 2 against 1.33, so it becomes 400 x 200.
        const double aspect = w / h;
        double dw = 0.0, dh = 0.0;
        if (aspect > aw / ah) {
            dw = aw;
            dh = std::trunc(aw / aspect + 0.5);
        } else {
            dh = ah;
            dw = std::trunc(ah * aspect + 0.5);
        }
        return centredRect(window, dw, dh);
    }
    default:
        return QRect();
    }
}

QRect moved(const QRect& rect, QPointF pan) {
    if (rect.isEmpty()) return rect;
    // Whole pixels rounded down, so that a pan through 0 moves as evenly as anywhere else and
    // the wheel keeps the point under the pointer within a pixel.
    const long long x = static_cast<long long>(rect.x()) + toInt(std::floor(pan.x()));
    const long long y = static_cast<long long>(rect.y()) + toInt(std::floor(pan.y()));
    // Half the int range leaves headroom for QRect to add the width or height when it works out
    // the far edge.
    constexpr long long lo = std::numeric_limits<int>::min() / 2;
    constexpr long long hi = std::numeric_limits<int>::max() / 2;
    return QRect(int(std::clamp(x, lo, hi)), int(std::clamp(y, lo, hi)), rect.width(),
                 rect.height());
}

} // namespace

QRect previewImageRect(QSize windowSize, QSize imageSize, const PreviewView& view) {
    if (imageSize.width() < 1 || imageSize.height() < 1) return QRect();
    return moved(unpannedRect(windowSize, imageSize, view), view.panOffset);
}

double previewModeScale(QSize windowSize, QSize imageSize, int zoomMode) {
    if (imageSize.width() < 1 || imageSize.height() < 1) return 0.0;
    switch (zoomMode) {
    case PREVIEW_ZOOM_1X:
        return 1.0;
    case PREVIEW_ZOOM_2X:
        return 2.0;
    case PREVIEW_ZOOM_FIT: {
        double aw = 0.0, ah = 0.0;
        if (!fitArea(windowSize, &aw, &ah)) return 0.0;
        const double w = imageSize.width();
        const double aspect = w / imageSize.height();
        // The half pixel of the fit's rounding stays in the scale, so truncation gives the same
        // width: 100 x 200 in a room of 400 x 300 yields 1.505, and 150.5 is cut to the fit's 150.
        return aspect > aw / ah ? aw / w : (aspect * ah + 0.5) / w;
    }
    default:
        return 0.0;
    }
}

PreviewView previewWheelZoom(QSize windowSize, QSize imageSize, const PreviewView& view,
                             QPointF pointer, double delta) {
    PreviewView from = view;
    if (!(from.zoom > 0.0f))
        from.zoom = float(previewModeScale(windowSize, imageSize, view.zoomMode));
    const double factor = 1.0 + 0.0007 * delta;
    // A zoom mode without a scale, or a delta so negative that the factor reaches zero, leaves the
    // view as it was.
    if (!(from.zoom > 0.0f) || !(factor > 0.0)) return view;
    PreviewView to = from;
    to.zoom = float(double(from.zoom) * factor);
    if (!(to.zoom > 0.0f) ||
        !drawable(imageSize.width() * double(to.zoom), imageSize.height() * double(to.zoom)))
        return view;
    // The rectangle shown before the step: in a zoom mode the mode's own, whose rounding
    // differs from that of its scale.
    const QRect before = previewImageRect(windowSize, imageSize, view);
    const QRect after = previewImageRect(windowSize, imageSize, to);
    if (before.isEmpty() || after.isEmpty()) return view;
    const double px = pointer.x();
    const double py = pointer.y();
    // Finds where the image point under the pointer lands after the zoom and pans by the
    // difference. With the pointer at 150, a rectangle at 100 of width 200 has it a quarter in; at
    // 50 with width 300 that quarter is at 125, so the pan grows by 25.
    to.panOffset.rx() += px - ((px - before.x()) / before.width() * after.width() + after.x());
    to.panOffset.ry() += py - ((py - before.y()) / before.height() * after.height() + after.y());
    return to;
}

QRect previewWindowPlacement(int width, int height, std::optional<int> x, std::optional<int> y,
                             QSize screenSize) {
    const int sw = std::max(screenSize.width(), 1);
    const int sh = std::max(screenSize.height(), 1);
    const int w = std::clamp(width, 1, sw);
    const int h = std::clamp(height, 1, sh);
    // Centred when no position is given. A left edge of 1900 on a screen 1920 wide becomes 1870,
    // keeping 50 pixels of the screen to its right; the inner max keeps the clamp's bounds in
    // order on screens narrower than 50.
    const int left = std::clamp(x.value_or((sw - w) / 2), 0, std::max(sw - 50, 0));
    const int top = std::clamp(y.value_or((sh - h) / 2), 0, std::max(sh - 50, 0));
    return QRect(left, top, w, h);
}
