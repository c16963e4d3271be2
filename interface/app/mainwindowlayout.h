// Where the main window's panels go: the hand-placed arrangement of the tools bar, the canvas,
// the timeline and the right-hand column, computed from the sizes the panels have now, so that
// the rectangles can be checked without building the window.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

inline constexpr int kToolsWindowHeight = 60;
inline constexpr int kChooserBaseHeight = 190;
inline constexpr int kMinCanvasWidth = 100;
inline constexpr int kMinPanelColumnWidth = 200;
inline constexpr int kMinPanelHeight = 100;
// The canvas itself has no minimum at the timeline divider.
inline constexpr int kMinTimelineHeight = 85;
inline constexpr int kMinimumWindowSize = 500;
inline constexpr int kMaxImageSize = 2048;
inline constexpr float kPixelScaleExponent = 2.5f;

// The sizes layoutPanels reads from the widgets before it moves them.
struct MainWindowLayoutInput {
    QSize window;
    int menuBarHeight = 0;
    int chooserWidth = 270;
    int chooserHeight = kChooserBaseHeight;
    int layersHeight = 170;
    int layersDividerHeight = 6;
    int panelDividerWidth = 6;
    int timelineHeight = 130;
    int timelineDividerHeight = 6;
    bool showTimeline = true;
};

struct MainWindowLayout {
    QRect whole; // background and pop-up catcher
    QRect tools;
    QRect chooser;
    QRect layers;
    QRect layersDivider;
    QRect tabs;
    QRect panelDivider;
    QRect canvas;
    // Empty when the timeline is hidden.
    QRect timelineDivider;
    QRect timeline;
    QRect dropper;
};

// The chooser's height for a palette of rows rows; no rows leaves the base height.
int colorChooserHeight(int paletteRows, int swatchHeight, int rowGap);

// Before the dividers enforce their minimums once more.
MainWindowLayout mainWindowLayout(const MainWindowLayoutInput& in);

// The top-left corners of the two empty-canvas buttons: side by side, 8 pixels apart, about the
// canvas's centre.
struct EmptyCanvasButtonPositions {
    QPoint newProject;
    QPoint openProject;
};
EmptyCanvasButtonPositions emptyCanvasButtonPositions(const QRect& canvas, QSize newButton,
                                                      QSize openButton);
