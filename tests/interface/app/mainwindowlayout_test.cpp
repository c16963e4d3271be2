// The main window's hand layout as plain arithmetic: every rectangle for a few window sizes,
// with and without the timeline and with a palette of one or three rows.
#include "interface/app/mainwindowlayout.h"

#include <gtest/gtest.h>

// Height is 190 plus the rows plus the gaps between them. Three rows of 20 with gaps of 4 give 190
// + 60 + 2 * 4 = 258. No rows means no gap either: a bare (rows - 1) * 4 would give 186 instead of
// 190.
TEST(MainWindowLayout, ChooserHeightGrowsByRowsAndGaps) {
    EXPECT_EQ(colorChooserHeight(0, 20, 4), 190);
    EXPECT_EQ(colorChooserHeight(1, 20, 4), 210);
    EXPECT_EQ(colorChooserHeight(3, 20, 4), 190 + 60 + 8);
}

TEST(MainWindowLayout, RectanglesByWindowSizeTimelineAndPaletteRows) {
    // Heights in the first case: the tabs take what is left below their divider, 750 - 446 = 304,
    // and the canvas loses the timeline and a divider, 750 - 60 - 130 - 6 = 554. An empty QRect()
    // stands for a part that is not shown.
    struct Case {
        int width, height, menuBar, chooserHeight;
        bool timeline;
        QRect chooser, layers, layersDivider, tabs, panelDivider, canvas, timelineDivider,
            timelineRect;
    };
    // Column 270 wide at x = W - 273; layers 170, dividers 6, timeline 130.
    const Case cases[] = {
        {1100, 750, 0, 210, true, QRect(827, 60, 270, 210), QRect(827, 270, 270, 170),
         QRect(827, 440, 270, 6), QRect(827, 446, 270, 304), QRect(821, 60, 6, 690),
         QRect(0, 60, 821, 554), QRect(0, 613, 821, 6), QRect(0, 620, 821, 130)},
        {1100, 750, 0, 258, false, QRect(827, 60, 270, 258), QRect(827, 318, 270, 170),
         QRect(827, 488, 270, 6), QRect(827, 494, 270, 256), QRect(821, 60, 6, 690),
         QRect(0, 60, 821, 690), QRect(), QRect()},
        // A menu bar of 22 moves everything down and shortens the canvas, not the tabs' bottom.
        {800, 600, 22, 210, true, QRect(527, 82, 270, 210), QRect(527, 292, 270, 170),
         QRect(527, 462, 270, 6), QRect(527, 468, 270, 132), QRect(521, 82, 6, 518),
         QRect(0, 82, 521, 382), QRect(0, 463, 521, 6), QRect(0, 470, 521, 130)},
    };
    for (const Case& c : cases) {
        MainWindowLayoutInput in;
        in.window = QSize(c.width, c.height);
        in.menuBarHeight = c.menuBar;
        in.chooserHeight = c.chooserHeight;
        in.showTimeline = c.timeline;
        const MainWindowLayout out = mainWindowLayout(in);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " timeline " << c.timeline
                                        << " chooser " << c.chooserHeight);
        EXPECT_EQ(out.whole, QRect(0, 0, c.width, c.height));
        EXPECT_EQ(out.tools, QRect(0, c.menuBar, c.width, 60));
        EXPECT_EQ(out.chooser, c.chooser);
        EXPECT_EQ(out.layers, c.layers);
        EXPECT_EQ(out.layersDivider, c.layersDivider);
        EXPECT_EQ(out.tabs, c.tabs);
        EXPECT_EQ(out.panelDivider, c.panelDivider);
        EXPECT_EQ(out.canvas, c.canvas);
        EXPECT_EQ(out.timelineDivider, c.timelineDivider);
        EXPECT_EQ(out.timeline, c.timelineRect);
        // The dropper stays at the origin and loses the menu bar in height alone: 600 - 22 = 578
        // in the last case.
        EXPECT_EQ(out.dropper, QRect(0, 0, c.width, c.height - c.menuBar));
        // QRect::bottom() is top + height - 1, here 620 + 130 - 1 = 749. A default QRect has
        // bottom -1, so the check needs a timeline.
        if (c.timeline) {
            EXPECT_EQ(out.timeline.bottom(), c.height - 1);
        }
        EXPECT_EQ(out.tabs.bottom(), c.height - 1);
    }
}

// The bottom edge is inclusive, 60 + 554 - 1 = 613. The left button ends at 286 + 120 = 406 and
// the right one starts at 414, a gap of 8. Each is centred by its own height, halved in whole
// numbers: 48 gives 24, 47 gives 23.
TEST(MainWindowLayout, EmptyCanvasButtonsStandEightApartAboutTheCentre) {
    // Centre ((0 + 820) / 2, (60 + 613) / 2) = (410, 336).
    const EmptyCanvasButtonPositions p =
        emptyCanvasButtonPositions(QRect(0, 60, 821, 554), QSize(120, 48), QSize(120, 47));
    EXPECT_EQ(p.newProject, QPoint(410 - 120 - 4, 336 - 24));
    EXPECT_EQ(p.openProject, QPoint(414, 336 - 23));
}
