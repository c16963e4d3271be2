// The layer pointer on a shown canvas: click-to-select with the timed outline, clicks on empty
// canvas, drags that pan and pick nothing, and the outline rectangle with and without content.
#include "interface/tools/qtlayerpointertool.h"

#include "support/signallog.h"
#include "toolcanvasfixture.h"

#include <QTimer>

#include <cstring>

namespace {

class PointerToolTest : public ToolCanvasTest {
protected:
    qtLayerPointerTool* tool() { return manager().getPointerTool(); }
};

TEST_F(PointerToolTest, ClickSelectsTheLayerUnderItAndOutlinesItUntilTheTimerFires) {
    Document& d = addDocument();
    DocumentLayer* low =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1, 0, 0, 3, 2), "low");
    // High, added last, is the current layer, and its content (5, 5)-(7, 7) stays clear of the
    // click at (1, 1), so the click has a real change to make.
    testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 2, 5, 5, 2, 2), "high");
    ASSERT_EQ(manager().getCurrentTool(), tool()); // current from the start
    SignalLog log;
    log.watch(canvas.get(), "canvas");
    // Read after the layers are in place, so the difference below counts the click alone.
    const int rebuilds = canvas->getRebuildCount();
    click(pixel(1, 1));
    EXPECT_EQ(d.getCurrentLayer(), low);
    EXPECT_EQ(log.take(), std::vector<std::string>{"canvas.changedCurrentLayer()"});
    EXPECT_EQ(canvas->getRebuildCount(), rebuilds + 1); // changedDrawing
    EXPECT_TRUE(tool()->isOutlineVisible());
    EXPECT_TRUE(tool()->getOutlineTimer()->isActive());
    EXPECT_EQ(tool()->getOutlineTimer()->interval(), 1300);
    // The content rectangle (0, 0)-(3, 2) in window points.
    tool()->prepareForPaint(&d, canvas->getView().matrix);
    ASSERT_EQ(tool()->getLayerOutline().count, 4);
    // A canvas unit is 10 pixels and the origin sits at 10, so corner 2, opposite corner 0, is (10
    // + 3 * 10, 10 + 2 * 10) = (40, 30).
    EXPECT_FLOAT_EQ(tool()->getLayerOutline()[0].x, 10.0f);
    EXPECT_FLOAT_EQ(tool()->getLayerOutline()[2].x, 40.0f);
    EXPECT_FLOAT_EQ(tool()->getLayerOutline()[2].y, 30.0f);

    // Clicking the current layer again restarts the outline without a layer change.
    click(pixel(2, 1));
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(tool()->isOutlineVisible());
    // Calling the handler directly spares the test the 1300 ms wait.
    tool()->hideOutlineTimerFired();
    EXPECT_FALSE(tool()->isOutlineVisible());
    EXPECT_EQ(d.undoStack.undoList.count, 0);
}

TEST_F(PointerToolTest, ClickOnEmptyCanvasChangesNothing) {
    Document& d = addDocument();
    DocumentLayer* high =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 2, 5, 5, 2, 2), "high");
    SignalLog log;
    log.watch(canvas.get(), "canvas");
    const int rebuilds = canvas->getRebuildCount();
    // The one layer has content from (5, 5) to (7, 7), so nothing lies under (1, 1); the current
    // layer must be kept, not cleared.
    click(pixel(1, 1));
    EXPECT_EQ(d.getCurrentLayer(), high);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(canvas->getRebuildCount(), rebuilds);
    EXPECT_FALSE(tool()->isOutlineVisible());
}

TEST_F(PointerToolTest, DragsPanAndPickNothingEvenWhenTheyEndWhereTheyBegan) {
    Document& d = addDocument();
    DocumentLayer* low =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1, 0, 0, 8, 8), "low");
    // High becomes current and fills just pixel (7, 7) while low fills the canvas, so a pick at
    // (3, 3) would show up as a switch to low.
    testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 2, 7, 7, 1, 1), "high");
    const MatrixOld before = canvas->getView().matrix;
    press(pixel(3, 3));
    drag(pixel(4, 5));
    const MatrixOld panned = canvas->getView().matrix;
    EXPECT_NE(std::memcmp(before.m, panned.m, sizeof before.m), 0);
    // Back to the press point before the release: comparing just the press and release positions
    // would take this for a click.
    drag(pixel(3, 3));
    release(pixel(3, 3));
    EXPECT_NE(d.getCurrentLayer(), low);
    EXPECT_FALSE(tool()->isOutlineVisible());
    // A plain click there afterwards does pick.
    click(pixel(3, 3));
    EXPECT_EQ(d.getCurrentLayer(), low);
}

TEST_F(PointerToolTest, OutlineIsTheAreaWhileTheKeyImageHasNoContent) {
    Document& d = addDocument();
    ASSERT_TRUE(d.addBitmapLayer(true)); // empty, at the pixel size
    DocumentLayer* empty = d.getCurrentLayer();
    // Compacted, the empty bitmap reports the content (0, 0)-(-1, -1).
    testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 2, 7, 7, 1, 1), "other");
    // Adding the second layer made it current, so the empty one has to be chosen again.
    d.setCurrentLayer(empty);
    tool()->prepareForPaint(&d, canvas->getView().matrix);
    const QMArray<Point2f> area =
        qtCanvasTool::currentLayerOutline(&d, canvas->getView().matrix, false);
    ASSERT_EQ(tool()->getLayerOutline().count, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tool()->getLayerOutline()[i].x, area[i].x) << i;
        EXPECT_FLOAT_EQ(tool()->getLayerOutline()[i].y, area[i].y) << i;
    }
    // Checks the reference itself, in case both outlines are wrong alike: the far edge of the 8
    // unit area is 10 + 8 * 10 = 90.
    EXPECT_FLOAT_EQ(area[2].x, 90.0f);
    // Without a document the stored corners must go, or the last layer's outline would linger.
    tool()->prepareForPaint(nullptr, canvas->getView().matrix);
    EXPECT_EQ(tool()->getLayerOutline().count, 0);
}

} // namespace
