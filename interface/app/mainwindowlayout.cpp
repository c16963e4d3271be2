/*
 * The right column is placed first, from the chooser down; the divider goes to its left, and the
 * canvas and timeline share the remaining width. The functions keep no state between calls and
 * clamp nothing, so a very small window can give negative widths or heights.
 */
#include "interface/app/mainwindowlayout.h"

namespace {
// Gap between the right column and the window's right edge.
constexpr int kColumnMargin = 3;
constexpr int kEmptyCanvasButtonGap = 8;
} // namespace

// Gaps lie only between rows, so there is one fewer than the rows: 3 rows of 20 with a gap of 2
// give 190 + 60 + 4 = 254.
int colorChooserHeight(int paletteRows, int swatchHeight, int rowGap) {
    if (paletteRows <= 0) return kChooserBaseHeight;
    return kChooserBaseHeight + paletteRows * swatchHeight + (paletteRows - 1) * rowGap;
}

MainWindowLayout mainWindowLayout(const MainWindowLayoutInput& in) {
    MainWindowLayout out;
    const int width = in.window.width();
    const int height = in.window.height() - in.menuBarHeight;
    out.whole = QRect(0, 0, width, in.window.height());
    out.tools = QRect(0, in.menuBarHeight, width, kToolsWindowHeight);
    const int top = in.menuBarHeight + kToolsWindowHeight;

    const int column = in.chooserWidth;
    const int x = width - (column + kColumnMargin);
    out.chooser = QRect(x, top, column, in.chooserHeight);
    out.layers = QRect(x, out.chooser.bottom() + 1, column, in.layersHeight);
    out.layersDivider = QRect(x, out.layers.bottom() + 1, column, in.layersDividerHeight);
    // QRect::bottom() is the last row inside the rectangle, so the next panel starts one row
    // lower.
    const int tabsTop = out.layers.bottom() + 1 + in.layersDividerHeight;
    out.tabs = QRect(x, tabsTop, column, in.window.height() - tabsTop);
    out.panelDivider =
        QRect(x - in.panelDividerWidth, top, in.panelDividerWidth, height - kToolsWindowHeight);

    // The canvas starts at x 0, so the divider's left edge is its width: 1000 - (270 + 3) - 6 =
    // 721 with the default sizes.
    const int canvasWidth = out.panelDivider.left();
    int canvasHeight = height - kToolsWindowHeight;
    if (in.showTimeline) canvasHeight -= in.timelineHeight + in.timelineDividerHeight;
    out.canvas = QRect(0, top, canvasWidth, canvasHeight);
    if (in.showTimeline) {
        // The divider covers the canvas's last row, as the timeline's top stands one row lower.
        out.timelineDivider = QRect(0, out.canvas.bottom(), canvasWidth, in.timelineDividerHeight);
        out.timeline = QRect(0, out.canvas.bottom() + 1 + in.timelineDividerHeight, canvasWidth,
                             in.timelineHeight);
    }
    out.dropper = QRect(0, 0, width, height);
    return out;
}

EmptyCanvasButtonPositions emptyCanvasButtonPositions(const QRect& canvas, QSize newButton,
                                                      QSize openButton) {
    // Each button stands half the gap from the centre: with cx at 360, the left one ends before
    // 356 and the right one starts at 364.
    const int cx = (canvas.left() + canvas.right()) / 2;
    const int cy = (canvas.top() + canvas.bottom()) / 2;
    const int half = kEmptyCanvasButtonGap / 2;
    return {QPoint(cx - newButton.width() - half, cy - int(newButton.height() * 0.5)),
            QPoint(cx + half, cy - int(openButton.height() * 0.5))};
}
