// What the canvas window computes without a widget: the onion-skin frames, the grid lines, the
// tiling cells, the target rectangle of the display image, the reference image's size, the
// contrast colour and the coordinates text. Tested by tables without an application object.
#pragma once

#include "interface/canvas/canvasview.h"

#include <QString>

#include <vector>

struct QMRGBColor;

// The frames shown around current of frameCount: before oldest first, after nearest first,
// never wrapping round the ends. before and after are taken as given (the setters clamp them).
struct OnionSkinFrames {
    std::vector<int> before;
    std::vector<int> after;
};
OnionSkinFrames onionSkinFrames(int frameCount, int current, int before, int after);

// Where the display image goes: the canvas rectangle's width, and the height that keeps the
// image's aspect.
ViewRect displayTargetRect(const ViewRect& canvasInWindow, int imageWidth, int imageHeight);

// The grid over target t for a pixel size of pixelWidth x pixelHeight, every spacing pixels
// (spacing below 1 counts as 1): vertical lines at xs from bottom to top, horizontal ones at
// ys from left to right, then the two centre lines.
struct GridLines {
    std::vector<int> xs;
    std::vector<int> ys;
    int left = 0, right = 0, top = 0, bottom = 0;
    int centreX = 0, centreY = 0;
};
GridLines gridLines(const ViewRect& t, int pixelWidth, int pixelHeight, int spacing);

// The cells of the tiled preview around target t on a widget: columns -left..right and rows
// -up..down. False (no tiling) for mode 0 and while t has a side below 1 pixel, which would make
// the counts unbounded.
struct TileCells {
    int left = 0, right = 0, up = 0, down = 0;
};
bool tileCells(const ViewRect& t, int widgetWidth, int widgetHeight, int mode, TileCells& cells);

// The reference image's size: longerSide on the canvas's longer side, the shorter in proportion
// (truncated, at least 1).
void referenceImageSize(int canvasWidth, int canvasHeight, int longerSide, int& width, int& height);

// The colour that stands out on the background: HSV value moved by 0.2 towards the middle.
QMRGBColor contrastColor(const QMRGBColor& background);

// "x, y" of the pixelized pixel under the window point (1-based, whatever the preview mode), or
// empty outside the canvas or when the view cannot be inverted.
QString coordinatesText(const MatrixOld& view, int windowX, int windowY, int canvasWidth,
                        int canvasHeight, int pixelWidth, int pixelHeight);
