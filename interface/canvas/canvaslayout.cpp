// The canvas window's plain computations.
#include "interface/canvas/canvaslayout.h"

#include "std_core/graphics/qmcolor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// Frames past either end are left out, not wrapped round. With 8 frames, current 6 and two on each
// side, before is {4, 5} and after is {7}.
OnionSkinFrames onionSkinFrames(int frameCount, int current, int before, int after) {
    OnionSkinFrames frames;
    if (frameCount <= 1 || current < 0 || current >= frameCount) return frames;
    // Counts down so that the farthest frame comes first and the list ascends.
    for (int k = before; k >= 1; --k)
        if (current - k >= 0) frames.before.push_back(current - k);
    for (int k = 1; k <= after; ++k)
        if (current + k < frameCount) frames.after.push_back(current + k);
    return frames;
}

ViewRect displayTargetRect(const ViewRect& r, int imageWidth, int imageHeight) {
    // The height in r is ignored: a width of 400 with a 200 by 100 image gives 200.
    const float height = imageWidth > 0 ? r.width * float(imageHeight) / float(imageWidth) : 0.0f;
    return {r.x, r.y, r.width, height};
}

GridLines gridLines(const ViewRect& t, int pixelWidth, int pixelHeight, int spacing) {
    GridLines g;
    // A spacing of 0 would keep the loops below from ever ending.
    const int s = std::max(spacing, 1);
    const float left = t.x, right = t.x + t.width, top = t.y, bottom = t.y + t.height;
    g.left = int(left);
    g.right = int(right);
    g.top = int(top);
    g.bottom = int(bottom);
    // Starts one spacing in and stops short of the far edge, so the borders get no line here. With
    // left 10, width 200, 20 pixels and spacing 8, the lines fall at 90 and 170.
    for (int i = s; i < pixelWidth; i += s)
        g.xs.push_back(int(float(i) * (1.0f / float(pixelWidth)) * (right - left) + left + 0.5f));
    for (int j = s; j < pixelHeight; j += s)
        g.ys.push_back(int(float(j) * (1.0f / float(pixelHeight)) * (bottom - top) + top + 0.5f));
    g.centreX = int((right + left + 1.0f) * 0.5f);
    g.centreY = int((bottom + top + 1.0f) * 0.5f);
    return g;
}

bool tileCells(const ViewRect& t, int widgetWidth, int widgetHeight, int mode, TileCells& cells) {
    cells = {};
    // Written as negated comparisons so that NaN is refused too, before it reaches a division or
    // an int cast.
    if (mode < 1 || mode > 3 || !(t.width >= 1.0f) || !(t.height >= 1.0f)) return false;
    if (mode == 1 || mode == 3) {
        // Rounds up so that a partly visible copy counts: an image 100 wide at x 250 needs 3
        // copies on its left. An image starting left of the widget needs none.
        cells.left = std::max(0, int(std::ceil(t.x / t.width)));
        cells.right = std::max(0, int(std::ceil((float(widgetWidth) - (t.x + t.width)) / t.width)));
    }
    if (mode == 2 || mode == 3) {
        cells.up = std::max(0, int(std::ceil(t.y / t.height)));
        cells.down =
            std::max(0, int(std::ceil((float(widgetHeight) - (t.y + t.height)) / t.height)));
    }
    return true;
}

void referenceImageSize(int canvasWidth, int canvasHeight, int longerSide, int& width,
                        int& height) {
    const int w = std::max(canvasWidth, 1), h = std::max(canvasHeight, 1);
    if (w >= h) {
        width = longerSide;
        // The product is taken in 64 bits, as it could overflow int. 1920 by 1080 with a longer
        // side of 1000 gives 562.
        height = std::max(1, int(std::int64_t(longerSide) * h / w));
    } else {
        height = longerSide;
        width = std::max(1, int(std::int64_t(longerSide) * w / h));
    }
}

QMRGBColor contrastColor(const QMRGBColor& background) {
    float hue = 0, saturation = 0, value = 0;
    rgbToHsv(background, hue, saturation, value);
    // Shifting towards the middle keeps the value within 0..1: 0.9 becomes 0.7, and 0.5 also
    // becomes 0.7.
    value = value > 0.5f ? value - 0.2f : value + 0.2f;
    QMRGBColor result = background;
    hsvToRgb(result, hue, saturation, value);
    result.r = float(int(result.r));
    result.g = float(int(result.g));
    result.b = float(int(result.b));
    result.a = 255.0f;
    return result;
}

QString coordinatesText(const MatrixOld& view, int windowX, int windowY, int canvasWidth,
                        int canvasHeight, int pixelWidth, int pixelHeight) {
    MatrixOld inverse = view;
    if (!inverse.invert() || canvasWidth < 1 || canvasHeight < 1) return QString();
    const Point2f c = inverse.transformPoint(Point2f{float(windowX), float(windowY)});
    // Must precede the casts: int() truncates towards zero, so -0.5 would pass for the first
    // pixel.
    if (!(c.x >= 0.0f && c.x < float(canvasWidth) && c.y >= 0.0f && c.y < float(canvasHeight)))
        return QString();
    // Pixels are numbered from 1: 99.9 on a canvas 100 wide with 50 pixels gives 49 + 1 = 50.
    const int x = int(c.x * float(pixelWidth) / float(canvasWidth)) + 1;
    const int y = int(c.y * float(pixelHeight) / float(canvasHeight)) + 1;
    return QString::number(x) + QStringLiteral(", ") + QString::number(y);
}
