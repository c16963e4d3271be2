// The shapes tool on a shown canvas: the rubber band, rectangle sides and Shift squares, circles,
// the write modes and the erase flag that must not stick, layers in their own pixels, Escape,
// refused layers with their warnings, other buttons and a frame change in mid-drag.
#include "interface/tools/qtshapestool.h"

#include "support/imagebuilder.h"
#include "toolcanvasfixture.h"

namespace {

using testimage::fromAscii;
using testimage::samePixels;
using testimage::toAscii;

using Rows = std::vector<std::string>;

IntImage blank8() {
    return fromAscii({"........", "........", "........", "........", "........", "........",
                      "........", "........"});
}

class ShapesToolTest : public ToolCanvasTest {
protected:
    // The variant chooses the shape, with the rectangle as the default. The manager owns the tool,
    // so the returned pointer is good for as long as the canvas lives.
    qtShapesTool* select(int variant = SHAPES_RECTANGLE) {
        canvas->selectTool(TOOL_SHAPES, variant);
        return manager().getShapesTool();
    }
    // A drag from canvas point a to e through the canvas, with the modifiers on every event.
    void shape(Point2f a, Point2f e, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(at(a.x, a.y), Qt::LeftButton, modifiers);
        drag(at(e.x, e.y), Qt::LeftButton, modifiers);
        release(at(e.x, e.y), Qt::LeftButton, modifiers);
    }
};

// Checks the rectangle arithmetic alone, without a canvas. Each side is the distance plus 0.5,
// truncated, and the rectangle always grows away from the anchor pixel, so a drag up or left moves
// the origin and never makes a side negative.
TEST(ShapeRectangles, SidesRoundAndExtendFromTheAnchor) {
    struct Case {
        Point2f a, e;
        bool square;
        PixelRect rect;
    };
    // The anchor is rounded: (2.6, 2.4) gives pixel (3, 2). Dragging from (6.2, 5.2) to (3.2, 3.2)
    // gives sides 3 and 2 and the origin (6 - 3, 5 - 2) = (3, 3); as a square the side is 5 / 2 =
    // 2 and the origin (4, 3). In the last case 3e9 does not fit an int, so the sides stop at
    // 2147483647, which can still be negated for the origin.
    const Case cases[] = {
        {{1.2f, 1.2f}, {11.2f, 5.2f}, false, {1, 1, 10, 4}},
        {{1.2f, 1.2f}, {11.2f, 5.2f}, true, {1, 1, 7, 7}}, // (10 + 4) / 2
        {{1.2f, 1.2f}, {4.2f, 3.2f}, true, {1, 1, 2, 2}},  // (3 + 2) / 2 truncated
        {{6.2f, 5.2f}, {3.2f, 3.2f}, false, {3, 3, 3, 2}}, // up and left of the anchor pixel 6, 5
        {{6.2f, 5.2f}, {3.2f, 3.2f}, true, {4, 3, 2, 2}},
        {{2.6f, 2.4f}, {2.6f, 2.4f}, false, {3, 2, 0, 0}},
        {{1.0f, 1.0f}, {1.6f, 1.4f}, false, {1, 1, 1, 0}}, // 0.6 + 0.5, 0.4 + 0.5
        {{0.0f, 0.0f}, {3e9f, -3e9f}, false, {0, -2147483647, 2147483647, 2147483647}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shapeRectangle(c.a, c.e, c.square), c.rect) << c.a.x << "," << c.e.x;
}

TEST_F(ShapesToolTest, RubberBandKeepsOnlyTheLastShapeOfTheDragAsOneStep) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "shapes");
    // Drops whatever the setup recorded, so the count below covers the drag alone.
    d.undoStack.clear();
    qtShapesTool* tool = select();
    press(at(1.2f, 1.2f));
    EXPECT_TRUE(tool->isDragging());
    // Sides of 6 and 5 from pixel (1, 1), already written to the layer while the button is still
    // down.
    drag(at(7.2f, 6.2f));
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"........", ".rrrrrr.", ".rrrrrr.", ".rrrrrr.",
                                               ".rrrrrr.", ".rrrrrr.", "........", "........"}));
    // The distances 1.9 and 1.1 give a 2 x 1 rectangle. The larger shape of the previous move must
    // vanish completely, so each move starts again from the pixels at the press.
    drag(at(3.1f, 2.3f));
    release(at(3.1f, 2.3f));
    const Rows small = {"........", ".rr.....", "........", "........",
                        "........", "........", "........", "........"};
    EXPECT_EQ(toAscii(keyImage(*layer)), small);
    EXPECT_FALSE(tool->isDragging());
    ASSERT_EQ(d.undoStack.undoList.count, 1);
    // The undo goes back to the state before the press and not to the larger shape in between,
    // which was never a step of its own.
    d.undo();
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    d.redo();
    EXPECT_EQ(toAscii(keyImage(*layer)), small);
}

TEST_F(ShapesToolTest, ShiftSquaresDragsUpAndLeftAndAStillPressRecordsAStep) {
    struct Case {
        Point2f a, e;
        Qt::KeyboardModifiers modifiers;
        Rows top;
    };
    const Case cases[] = {
        // 4 x 2 with Shift: a square of side 3.
        {{1.2f, 1.2f},
         {5.2f, 3.2f},
         Qt::ShiftModifier,
         {"........", ".rrr....", ".rrr....", ".rrr...."}},
        {{6.2f, 3.2f},
         {3.2f, 1.2f},
         Qt::NoModifier,
         {"........", "...rrr..", "...rrr..", "........"}},
        {{2.2f, 2.2f},
         {2.2f, 2.2f},
         Qt::NoModifier,
         {"........", "........", "........", "........"}},
    };
    // The second case drags 3 left and 2 up from pixel (6, 3), so the origin is (3, 1). The third
    // does not move: both sides are 0 and nothing is drawn, yet the press and release still record
    // a step.
    for (const Case& c : cases) {
        documents.clear();
        Document& d = addDocument();
        DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "shapes");
        d.undoStack.clear();
        canvas->adoptCurrentDocument();
        select();
        shape(c.a, c.e, c.modifiers);
        Rows top = toAscii(keyImage(*layer));
        top.resize(4);
        EXPECT_EQ(top, c.top) << c.a.x << "," << c.a.y;
        EXPECT_EQ(d.undoStack.undoList.count, 1) << c.a.x << "," << c.a.y;
    }
}

// The distance from the press to the pointer is the radius. The expected circle is drawn by
// calling the ellipse routine directly, so the test checks the centre, radius and hardness that
// the tool passes on.
TEST_F(ShapesToolTest, CirclesFollowTheEllipseRoutineAndRadiusZeroDrawsNothing) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "shapes");
    d.undoStack.clear();
    EXPECT_EQ(select(SHAPES_CIRCLE)->getVariant(), SHAPES_CIRCLE);
    shape({4.2f, 4.2f}, {4.2f, 4.2f});
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    // As with the rectangle, a press without movement leaves the pixels alone but counts as a
    // step.
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    // Centre (4, 4) truncated, radius |(2.5, 0)| in layer pixels (no pixel centre lies near
    // that distance), a hard edge.
    shape({4.2f, 4.2f}, {6.7f, 4.2f});
    IntImage expected = blank8();
    expected.drawSoftEllipse(4, 4, QMDoubleColor(1, 0, 0, 1), 2.5f, 2.5f, 1.0f, 0);
    EXPECT_TRUE(samePixels(keyImage(*layer), expected));
    // Guards the comparison above: two blank images would be equal too, so the centre must really
    // be painted.
    EXPECT_EQ(testimage::pixel8(keyImage(*layer), 4, 4)[3], 255);
    // An unknown variant falls back to the rectangle and does not keep the circle chosen before.
    EXPECT_EQ(select(7)->getVariant(), SHAPES_RECTANGLE);
}

// Draws four shapes one after the other on the same layer, each with other modifiers, so a write
// mode left over from one drag would show up in the next.
TEST_F(ShapesToolTest, CtrlRecoloursAltShiftErasesAndTheEraseFlagDoesNotStick) {
    const std::vector<testimage::PaletteEntry> palette = {
        {'.', {0, 0, 0, 0}},     {'k', {0, 0, 0, 255}},   {'h', {255, 255, 255, 128}},
        {'r', {255, 0, 0, 255}}, {'m', {255, 0, 0, 128}},
    };
    Document& d = addDocument();
    DocumentLayer* layer =
        testdoc::addBitmapLayer(d,
                                fromAscii({"hhkk....", "hhkk....", "........", "........",
                                           "........", "........", "........", "........"},
                                          IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, palette),
                                "shapes");
    d.undoStack.clear();
    select();
    auto top = [&] {
        Rows rows = toAscii(keyImage(*layer), palette);
        rows.resize(3);
        return rows;
    };
    shape({0.2f, 0.2f}, {3.2f, 1.2f}, Qt::ControlModifier); // 3 x 1 over h h k
    // The two h pixels keep their alpha of 128 and become m, while the opaque k becomes r.
    EXPECT_EQ(top(), (Rows{"mmrk....", "hhkk....", "........"}));
    // Erases a 2 x 1 rectangle from pixel (1, 1). The drag right after it has no modifiers and
    // must paint again, which fails if the erase flag stays set.
    shape({1.2f, 1.2f}, {3.2f, 2.2f}, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(top(), (Rows{"mmrk....", "h..k....", "........"}));
    shape({4.2f, 2.2f}, {6.2f, 3.2f});
    EXPECT_EQ(top(), (Rows{"mmrk....", "h..k....", "....rr.."}));
    // Ctrl with another modifier is no recolour.
    shape({0.2f, 0.2f}, {1.2f, 1.2f}, Qt::ControlModifier | Qt::ShiftModifier);
    // Pixel (0, 0) goes from m to r: its alpha rises from 128 to 255, so this was normal paint and
    // not a recolour. Shift still asks for a square, here with a side of (1 + 1) / 2 = 1.
    EXPECT_EQ(top(), (Rows{"rmrk....", "h..k....", "....rr.."}));
    EXPECT_EQ(d.undoStack.undoList.count, 4);
}

TEST_F(ShapesToolTest, ARotatedLayerTakesTheRectangleInItsOwnPixels) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "turned");
    LayerTransform t;
    t.rotation = 90.0f;
    layer->setTransformKey(t, 0);
    select();
    // Canvas (cx, cy) is local (cy, 8 - cx): from local (1.2, 1.2) to (4.2, 3.2).
    shape({6.8f, 1.2f}, {4.8f, 4.2f});
    // The rectangle is 3 wide and 2 high in the layer, although the drag was 2 wide and 3 high on
    // the canvas. The sides are therefore measured after the points are mapped into the layer.
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"........", ".rrr....", ".rrr....", "........",
                                               "........", "........", "........", "........"}));
}

TEST_F(ShapesToolTest, EscapeInMidDragKeepsTheShapeAsOneStep) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "shapes");
    d.undoStack.clear();
    qtShapesTool* tool = select();
    press(at(1.2f, 1.2f));
    drag(at(3.2f, 3.2f));
    // Escape ends the drag but keeps what was drawn so far. The second call finds no drag and
    // returns false.
    EXPECT_TRUE(tool->cancelAction());
    EXPECT_FALSE(tool->cancelAction());
    // The button is still down for the canvas, so moves keep coming. They must not resume the
    // shape, and the release must not record a second step.
    drag(at(6.2f, 6.2f));
    release(at(6.2f, 6.2f));
    Rows top = toAscii(keyImage(*layer));
    top.resize(4);
    EXPECT_EQ(top, (Rows{"........", ".rr.....", ".rr.....", "........"}));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    // Switching tools drops the saved pixels of the layer, so they neither take up memory nor get
    // written back later.
    canvas->selectTool(TOOL_POINTER, 0);
    EXPECT_TRUE(tool->getLayerSnapshot().isEmpty());
}

// The same drag would draw a 3 x 3 square on a layer that accepts it, so unchanged pixels here
// mean that the press was refused.
TEST_F(ShapesToolTest, RefusedLayersKeepTheirPixelsTakeNoStepAndSayWhy) {
    for (const RefusedCase& c : kRefusedCases) {
        DocumentLayer* layer = addRefusedLayerDocument(c.refusal, blank8());
        Document& d = *documents.currentDocument();
        select();
        shape({1.2f, 1.2f}, {4.2f, 4.2f});
        // Press, drag and release together raise one message, not one for each event.
        ASSERT_EQ(answerer->requests().size(), 1u) << c.name;
        EXPECT_TRUE(answerer->requests()[0].text.contains(shapesTargetWarning(c.refusal)))
            << c.name;
        EXPECT_EQ(answerer->requests()[0].labels, QStringList{"OK"}) << c.name;
        EXPECT_EQ(d.undoStack.undoList.count, 0) << c.name;
        EXPECT_FALSE(d.pendingStrokeCommand) << c.name;
        if (layer) EXPECT_TRUE(samePixels(keyImage(*layer), blank8())) << c.name;
    }
}

TEST_F(ShapesToolTest, OtherButtonsNeitherDrawNorRecordAStep) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "shapes");
    d.undoStack.clear();
    qtShapesTool* tool = select();
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        press(at(1.2f, 1.2f), button);
        // The shape starts only with the left button, so the moves and the release that follow
        // have no drag to act on.
        EXPECT_FALSE(tool->isDragging());
        drag(at(5.2f, 5.2f), button);
        release(at(5.2f, 5.2f), button);
    }
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    EXPECT_FALSE(d.pendingStrokeCommand);
    // Not even a copy of the layer's pixels was taken, so the press was ignored before any
    // preparation.
    EXPECT_TRUE(tool->getLayerSnapshot().isEmpty());
}

TEST_F(ShapesToolTest, AFrameChangeInMidDragLeavesTheOtherFramesPixelsAlone) {
    Document& d = addDocument();
    d.setFrameCount(2, false);
    canvas->adoptCurrentDocument();
    DocumentLayer* layer = testdoc::addPerFrameLayer(d, {blank8(), blank8()}, "frames");
    d.undoStack.clear();
    select();
    press(at(1.2f, 1.2f));
    drag(at(3.2f, 2.2f));
    // Each move restores the saved pixels before drawing. After the frame change that would put
    // the pixels of frame 0 into frame 1, so the moves from here on must do nothing.
    d.setCurrentFrame(1);
    drag(at(6.2f, 6.2f));
    release(at(6.2f, 6.2f));
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    d.setCurrentFrame(0);
    Rows top = toAscii(keyImage(*layer));
    top.resize(3);
    // The shape stays as the last move on frame 0 left it: 2 x 1 from pixel (1, 1). It is neither
    // removed nor extended to the later pointer position.
    EXPECT_EQ(top, (Rows{"........", ".rr.....", "........"}));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    d.undo();
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
}

} // namespace
