// The paint tool family on a shown canvas: dabs and their undo steps, the modifier kinds, Shift
// lines, pending lines, tiling, layers in their own pixels, the pencil radius, brush sizes, the
// refused layers with their warnings, the hover preview and a frame change in mid-stroke.
#include "interface/tools/qtpainttool.h"

#include "support/imagebuilder.h"
#include "toolcanvasfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QWheelEvent>

#include <cmath>
#include <cstring>

namespace {

using testimage::fromAscii;
using testimage::samePixels;
using testimage::toAscii;

using Rows = std::vector<std::string>;

const char* const kBlank[] = {"........", "........", "........", "........",
                              "........", "........", "........", "........"};

// Each call builds a new image, so a test can give one to a layer and later compare that layer
// with a second one that no tool has touched.
IntImage blank8() {
    return fromAscii(
        {kBlank[0], kBlank[1], kBlank[2], kBlank[3], kBlank[4], kBlank[5], kBlank[6], kBlank[7]});
}

class PaintToolTest : public ToolCanvasTest {
protected:
    // The cast is unchecked, so kind must be one of the paint, pencil, fill, mask paint or erase
    // kinds. A pointer or shapes kind would be read as the wrong class.
    qtPaintTool* tool(int kind) { return static_cast<qtPaintTool*>(manager().toolOfKind(kind)); }
    // Selects the tool with a brush of size (window pixels of radius): 1 gives 0.1 canvas
    // units, a one-pixel dab.
    qtPaintTool* select(int kind, float size = 1.0f) {
        // The size is set after the selection, so it holds whatever size the tool had before or
        // shares with another brush tool.
        canvas->selectTool(kind, 0);
        tool(kind)->setBrushSize(size);
        return tool(kind);
    }
};

TEST_F(PaintToolTest, SingleClickIsOneDabAndOneUndoStepThatUndoesAndRedoesExactly) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "paint");
    select(TOOL_PAINT);
    // Kept from before the click. The undo must bring back exactly these pixels, and the redo
    // exactly those read after the click.
    const IntImage before = keyImage(*layer);
    click(pixel(2, 3));
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"........", "........", "........", "..r.....",
                                               "........", "........", "........", "........"}));
    // The press opens a stroke command and the release closes it, so by now there is one finished
    // step and nothing pending that a later stroke could add to.
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    EXPECT_FALSE(d.pendingStrokeCommand);
    const IntImage after = keyImage(*layer);
    d.undo();
    EXPECT_TRUE(samePixels(keyImage(*layer), before));
    d.redo();
    EXPECT_TRUE(samePixels(keyImage(*layer), after));
}

// Runs one click on pixel (0, 0) for each pairing of tool and modifiers and compares the result
// with one of three outcomes. Ctrl with Shift fills from whichever of the five kinds is current,
// Alt with Shift erases, and Ctrl alone recolours with the brush but leaves the eraser erasing.
TEST_F(PaintToolTest, ModifiersChooseRecolourEraseOrFill) {
    // h is white at alpha 128; recolouring keeps that alpha.
    const std::initializer_list<const char*> start = {"hh.k....", "hh.k....", "kkkk....",
                                                      "........", "........", "........",
                                                      "........", "........"};
    const std::vector<testimage::PaletteEntry> palette = {
        {'.', {0, 0, 0, 0}},     {'k', {0, 0, 0, 255}},   {'h', {255, 255, 255, 128}},
        {'r', {255, 0, 0, 255}}, {'m', {255, 0, 0, 128}},
    };
    struct Case {
        int kind;
        Qt::KeyboardModifiers modifiers;
        Rows expected;
    };
    // The dab covers only pixel (0, 0): h, white at alpha 128, becomes m, red at the same alpha
    // 128. A normal dab would have left r at alpha 255.
    const Rows recoloured = {"mh.k....", "hh.k....", "kkkk....", "........"};
    const Rows erased = {".h.k....", "hh.k....", "kkkk....", "........"};
    // The fill takes the 2 x 2 block of h that is connected to the click. It stops at the black
    // row 2 and also at the transparent pixels of column 2, which differ from h although nothing
    // is drawn there.
    const Rows filled = {"rr.k....", "rr.k....", "kkkk....", "........"};
    const Case cases[] = {
        {TOOL_PAINT, Qt::ControlModifier, recoloured},
        {TOOL_MASK_PAINT, Qt::NoModifier, recoloured},
        {TOOL_PAINT, Qt::AltModifier | Qt::ShiftModifier, erased},
        {TOOL_MASK_PAINT, Qt::AltModifier | Qt::ShiftModifier, erased},
        {TOOL_ERASE, Qt::ControlModifier, erased},
        {TOOL_PAINT, Qt::ControlModifier | Qt::ShiftModifier, filled},
        {TOOL_MASK_PAINT, Qt::ControlModifier | Qt::ShiftModifier, filled},
        {TOOL_PENCIL, Qt::ControlModifier | Qt::ShiftModifier, filled},
        {TOOL_FILL, Qt::ControlModifier | Qt::ShiftModifier, filled},
        {TOOL_ERASE, Qt::ControlModifier | Qt::ShiftModifier, filled},
        {TOOL_FILL, Qt::NoModifier, filled},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh document, so the pixels start from the same rows and the undo
        // count of 1 belongs to this click alone.
        documents.clear();
        Document& d = addDocument();
        DocumentLayer* layer = testdoc::addBitmapLayer(
            d, fromAscii(start, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8, palette), "paint");
        canvas->adoptCurrentDocument();
        select(c.kind);
        click(pixel(0, 0), Qt::LeftButton, c.modifiers);
        Rows top = toAscii(keyImage(*layer), palette);
        // The expected lists hold four rows, so the image is cut to the same length. The four
        // blank rows below are not compared.
        top.resize(4);
        EXPECT_EQ(top, c.expected) << c.kind << " " << int(c.modifiers);
        EXPECT_EQ(d.undoStack.undoList.count, 1);
    }
}

// A pure function, so no canvas is needed. Shift snaps a line to the nearest of three directions:
// the smaller of dx and dy is dropped when the other clearly outweighs it, otherwise both get the
// same length k, the truncated half of |dx| + |dy| + 1, with their signs kept.
TEST(PaintToolLines, ShiftConstrainsToHorizontalDiagonalOrVertical) {
    struct Case {
        Point2f p;
        Point2f end;
    };
    const Point2f s{10.0f, 10.0f};
    const Case cases[] = {
        {{16.0f, 12.0f}, {16.0f, 10.0f}}, // |dx| = 3 |dy|
        {{6.0f, 9.0f}, {6.0f, 10.0f}},    // dx = -4, dy = -1
        {{14.0f, 14.0f}, {14.0f, 14.0f}}, // |dx| = |dy| = 4: k = int(9 / 2) = 4
        {{7.0f, 13.0f}, {7.0f, 13.0f}},   // dx = -3, dy = 3: k = int(7 / 2) = 3
        {{12.0f, 6.0f}, {10.0f, 6.0f}},   // |dx| = |dy| / 2
        {{13.0f, 10.0f}, {13.0f, 10.0f}}, // dy = 0
        {{10.0f, 10.0f}, {10.0f, 10.0f}}, // no length
    };
    for (const Case& c : cases) {
        // Exact comparison is fine here: the expected coordinates are small whole numbers, which a
        // float holds without rounding.
        const Point2f end = constrainedLineEnd(s, c.p);
        EXPECT_EQ(end.x, c.end.x) << c.p.x << "," << c.p.y;
        EXPECT_EQ(end.y, c.end.y) << c.p.x << "," << c.p.y;
    }
    // Not a whole diagonal: k = int((2.5 + 2.5 + 1) / 2) = 3.
    const Point2f odd = constrainedLineEnd(s, {12.5f, 7.5f});
    // The end may lie past the pointer, because k is a whole number of units: 10 + 3 = 13 and 10 -
    // 3 = 7, although the pointer moved only 2.5 on each axis.
    EXPECT_EQ(odd.x, 13.0f);
    EXPECT_EQ(odd.y, 7.0f);
}

TEST_F(PaintToolTest, RightPressStartsALineThatHoverPreviewsAndLeftPressCommits) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "paint");
    qtPaintTool* paint = select(TOOL_PAINT);
    // The right press and release only set the start of the line at the centre of pixel (1, 1).
    // Nothing is drawn yet, and the line outlives the release.
    click(pixel(1, 1), Qt::RightButton);
    ASSERT_TRUE(paint->hasPendingLine());
    hover(pixel(6, 2), Qt::ShiftModifier); // |dx| = 5, |dy| = 1: horizontal
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    // The previewed line may appear on the display but must not reach the layer, or leaving the
    // line uncommitted would leave pixels that no undo step covers.
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));

    // A middle press neither draws nor loses the line; its release pans nothing into the stack.
    click(pixel(3, 5), Qt::MiddleButton);
    EXPECT_TRUE(paint->hasPendingLine());
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));

    // The line runs from (1.5, 1.5) towards (6.5, 2.5). With Shift the end becomes (6.5, 1.5), so
    // row 1 is painted from column 1 to column 6 and row 2 stays blank.
    click(pixel(6, 2), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_FALSE(paint->hasPendingLine());
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"........", ".rrrrrr.", "........", "........",
                                               "........", "........", "........", "........"}));
    // The whole line is one step, so a single undo clears all six pixels.
    d.undo();
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
}

TEST_F(PaintToolTest, RightPressesChainLinesAndEscapeDiscardsThePendingOne) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "paint");
    qtPaintTool* paint = select(TOOL_PAINT);
    // Starts the chain. This press has no earlier line to commit, so the undo count after the next
    // right press is 1 and not 2.
    click(pixel(0, 0), Qt::RightButton);
    hover(pixel(0, 3));
    click(pixel(0, 3), Qt::RightButton); // commits (0,0)-(0,3), a new line starts at its end
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    ASSERT_TRUE(paint->hasPendingLine());
    // The new line begins at the centre of pixel (0, 3), hence y = 3 + 0.5.
    EXPECT_FLOAT_EQ(paint->getLinePoints()[0].y, 3.5f);
    hover(pixel(4, 3));
    // The first call discards the pending line and reports that it did something. The second finds
    // nothing to cancel and returns false.
    EXPECT_TRUE(paint->cancelAction());
    EXPECT_FALSE(paint->cancelAction());
    EXPECT_FALSE(paint->hasPendingLine());
    // Only the committed segment remains. The one hovered towards (4, 3) was a preview, so
    // dropping it needs no repair of the layer and records no step.
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"r.......", "r.......", "r.......", "r.......",
                                               "........", "........", "........", "........"}));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
}

TEST_F(PaintToolTest, TilingOnBothAxesRepeatsACornerDabInAllFourCorners) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "paint");
    // Mode 3 wraps on both axes, so a dab that crosses an edge also appears on the opposite one.
    canvasTilingMode = 3;
    select(TOOL_PAINT, 20.0f); // radius 2 canvas units
    click(at(0.0f, 0.0f));
    const IntImage image = keyImage(*layer);
    // The dab is centred on the canvas corner itself. Pixel (7, 7) has its centre at (7.5, 7.5),
    // which wraps to (-0.5, -0.5), about 0.7 from the corner and well within the radius of 2.
    for (const auto& [x, y] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}, {1, 1}})
        EXPECT_EQ(testimage::pixel8(image, x, y)[3], 255) << x << "," << y;
    // These pixels lie away from the wrapped corner. (4, 0) has its centre at (4.5, 0.5), which is
    // still about 3.5 away after wrapping, so the dab is repeated and not stretched along the
    // edges.
    for (const auto& [x, y] : {std::pair{4, 4}, {4, 0}, {0, 4}, {3, 3}})
        EXPECT_EQ(testimage::pixel8(image, x, y)[3], 0) << x << "," << y;

    documents.clear();
    // The mode is not part of the document: clearing the documents leaves it at 3, so it is set
    // back by hand. The same click then paints (0, 0) but not (7, 7), which shows that the copies
    // came from tiling.
    canvasTilingMode = 0;
    Document& plain = addDocument();
    DocumentLayer* untiled = testdoc::addBitmapLayer(plain, blank8(), "paint");
    canvas->adoptCurrentDocument();
    click(at(0.0f, 0.0f));
    EXPECT_EQ(testimage::pixel8(keyImage(*untiled), 0, 0)[3], 255);
    EXPECT_EQ(testimage::pixel8(keyImage(*untiled), 7, 7)[3], 0);
}

TEST_F(PaintToolTest, MagnifiedAndRotatedLayersTakeTheDabInTheirOwnPixels) {
    Document& d = addDocument(4);
    // Pixel size 4 magnified twice over the 8 x 8 canvas: canvas (x, y) is local (x / 2, y / 2).
    ASSERT_TRUE(d.addBitmapLayer(true));
    // The added layer is the current one, so the clicks below land on it.
    DocumentLayer* low = d.getCurrentLayer();
    select(TOOL_PAINT, 10.0f); // 1 canvas unit, half a local pixel
    click(at(5.5f, 2.5f));     // local (2.75, 1.25)
    // Local (2.75, 1.25) lies in column 2, row 1. Without the division by 2 the dab would aim at
    // column 5, outside this 4 x 4 image.
    EXPECT_EQ(toAscii(keyImage(*low)), (Rows{"....", "..r.", "....", "...."}));

    // Radius 4 canvas units is 2 local pixels: the same pixels as the polyline at radius 2.
    tool(TOOL_PAINT)->setBrushSize(40.0f);
    click(at(5.5f, 2.5f));
    IntImage expected(4, 4, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    // Cleared to transparent to match the layer's blank pixels. The earlier one-pixel dab needs no
    // place here, because the larger dab at the same point covers it.
    expected.fill(QMDoubleColor(0, 0, 0, 0));
    expected.drawPolyline({{2.75f, 1.25f, 0.0f}, {2.75f, 1.25f, 0.0f}}, QMDoubleColor(1, 0, 0, 1),
                          2.0f, BRUSH_PAINT);
    // The whole image is compared, so the radius has to be scaled along with the position: 4
    // canvas units left unscaled would cover far more of this small layer.
    EXPECT_TRUE(samePixels(keyImage(*low), expected));

    // A canvas-size layer turned 90 degrees about its centre (4, 4): canvas (cx, cy) is local
    // (4 + (cy - 4), 4 - (cx - 4)).
    DocumentLayer* turned = testdoc::addBitmapLayer(d, blank8(), "turned");
    LayerTransform t;
    t.rotation = 90.0f;
    turned->setTransformKey(t, 0);
    // Back to a tenth of a canvas unit, so the dab marks one pixel and shows exactly where the
    // point was mapped.
    tool(TOOL_PAINT)->setBrushSize(1.0f);
    // With the formula above, local x = 4 + (1.5 - 4) = 1.5 and local y = 4 - (6.5 - 4) = 1.5. An
    // unrotated mapping would have painted column 6 of row 1.
    click(at(6.5f, 1.5f)); // local (1.5, 1.5)
    EXPECT_EQ(toAscii(keyImage(*turned)), (Rows{"........", ".r......", "........", "........",
                                                "........", "........", "........", "........"}));
}

TEST_F(PaintToolTest, PencilRadiusIsHalfAPixelizedPixel) {
    EXPECT_FLOAT_EQ(pencilRadius(8, 8), 0.5f);
    // Four pixels across 8 units are 2 units wide each. Half of that is 1, and the radius is 0.1
    // above it, while one pixel per unit gives a plain 0.5.
    EXPECT_FLOAT_EQ(pencilRadius(8, 4), 1.1f);
    Document& d = addDocument(4);
    testdoc::addBitmapLayer(d, blank8(), "paint");
    // The size of 100 is there to be ignored: the pencil takes its radius from the canvas and
    // pixel counts of the document.
    qtPaintTool* pencil = select(TOOL_PENCIL, 100.0f);
    hover(pixel(1, 1));
    EXPECT_FLOAT_EQ(pencil->getEffectiveBrush().radius, 1.1f);
    // The pixel size changes behind the tool's back. The next hover, on a different pixel, must
    // read it again and not keep the 1.1.
    d.pixelWidth = d.pixelHeight = 8;
    hover(pixel(2, 2));
    EXPECT_FLOAT_EQ(pencil->getEffectiveBrush().radius, 0.5f);
    // The brush tools convert window pixels: 20 of them are 2 canvas units.
    qtPaintTool* paint = select(TOOL_PAINT, 20.0f);
    hover(pixel(3, 3));
    EXPECT_FLOAT_EQ(paint->getEffectiveBrush().radius, 2.0f);
}

TEST_F(PaintToolTest, BrushSizesStayWithinOneToThreeHundred) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, blank8(), "paint");
    qtPaintTool* paint = select(TOOL_PAINT, 100.0f);
    const QPointF p = pixel(4, 4);
    auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
        // The turn is given as a vertical angle delta. Sending the event directly handles it
        // before the lambda returns, so the size can be checked at once.
        QWheelEvent event(p, canvas->mapToGlobal(p.toPoint()), QPoint(0, 0), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &event);
    };
    // A copy of the view matrix from before the first turn. It serves twice: equal bytes show that
    // a Ctrl turn left the zoom alone, different bytes at the end that a plain turn zoomed.
    const MatrixOld view = canvas->getView().matrix;
    wheel(120, Qt::ControlModifier);
    // The factor for 120 is 1 + 0.084, so 100 grows to 108.4.
    EXPECT_FLOAT_EQ(paint->getBrushSize(), 100.0f * (1.0f + 0.0007f * 120.0f));
    EXPECT_EQ(std::memcmp(view.m, canvas->getView().matrix.m, sizeof view.m), 0); // no zoom
    // The factor here is 1 + 70 = 71, far beyond the upper limit, so the size stops at 300.
    wheel(100000, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(paint->getBrushSize(), 300.0f);
    // The factor is 1 - 70 = -69, which would make the size negative. The lower limit of 1 catches
    // that too.
    wheel(-100000, Qt::ControlModifier);
    EXPECT_EQ(paint->getBrushSize(), 1.0f);
    paint->shrinkBrush();
    EXPECT_EQ(paint->getBrushSize(), 1.0f);
    paint->setBrushSize(290.0f);
    // Growing from 290 must stop at the limit, just as the wheel does.
    paint->growBrush();
    EXPECT_EQ(paint->getBrushSize(), 300.0f);
    // The setter clamps by itself, so no caller can store a size outside the range.
    paint->setBrushSize(-5.0f);
    EXPECT_EQ(paint->getBrushSize(), 1.0f);
    // The cursor is the circle of that radius with a margin of 4 on each side.
    paint->setBrushSize(10.0f);
    // Twice the radius plus two margins: 2 * 10 + 2 * 4 = 28.
    EXPECT_EQ(paint->getCursorLabel()->size(), QSize(28, 28));
    wheel(120, Qt::NoModifier); // zooms
    EXPECT_EQ(paint->getBrushSize(), 10.0f);
    EXPECT_NE(std::memcmp(view.m, canvas->getView().matrix.m, sizeof view.m), 0);
}

// Tries each refusal with a brush and with the fill. In each round the click must end in exactly
// one message, with no pixels changed and no stroke command left open.
TEST_F(PaintToolTest, RefusedLayersKeepTheirPixelsTakeNoUndoStepAndSayWhy) {
    for (const RefusedCase& c : kRefusedCases) {
        for (int kind : {TOOL_PAINT, TOOL_FILL}) {
            DocumentLayer* layer = addRefusedLayerDocument(c.refusal, blank8());
            Document& d = *documents.currentDocument();
            select(kind);
            click(pixel(2, 2));
            // Stops the test if no message came, since the next lines read the first request. The
            // count is 1 in each round, so requests from earlier rounds are not carried over.
            ASSERT_EQ(answerer->requests().size(), 1u) << c.name;
            EXPECT_TRUE(answerer->requests()[0].text.contains(paintTargetWarning(c.refusal)))
                << c.name;
            EXPECT_EQ(answerer->requests()[0].labels, QStringList{"OK"}) << c.name;
            EXPECT_EQ(d.undoStack.undoList.count, 0) << c.name;
            EXPECT_FALSE(d.pendingStrokeCommand) << c.name;
            // Some refusals may come without a layer, so the pixels are compared only when there
            // is one.
            if (layer) EXPECT_TRUE(samePixels(keyImage(*layer), blank8())) << c.name;
        }
    }
}

TEST_F(PaintToolTest, HoverShowsTheDabOnTheDisplayWithoutTouchingTheLayer) {
    Document& d = addDocument();
    DocumentLayer* layer = testdoc::addBitmapLayer(d, blank8(), "paint");
    qtPaintTool* paint = select(TOOL_PAINT);
    const int rebuilds = canvas->getRebuildCount();
    hover(pixel(5, 6));
    // One hover causes exactly one rebuild, and it has happened by the time hover returns, so the
    // display image can be read straight away.
    EXPECT_EQ(canvas->getRebuildCount(), rebuilds + 1);
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    EXPECT_FALSE(d.pendingStrokeCommand);
    // The preview is gone from the document after the rebuild. Were it to stay, later rebuilds
    // would keep showing a dab that was never painted.
    EXPECT_TRUE(d.layerPreviews.empty());
    ASSERT_TRUE(canvas->getDisplayImage());
    EXPECT_EQ(canvas->getDisplayImage()->pixel(5, 6), qRgba(255, 0, 0, 255));
    // The neighbouring pixel is still clear, so the preview has the size of the one-pixel dab.
    EXPECT_EQ(qAlpha(canvas->getDisplayImage()->pixel(4, 6)), 0);
    // The fill mode previews its fill the same way.
    canvas->selectTool(TOOL_FILL, 0);
    hover(pixel(1, 1));
    // The blank layer is one connected region, so a fill from (1, 1) reaches the far corner (0,
    // 7).
    EXPECT_EQ(canvas->getDisplayImage()->pixel(0, 7), qRgba(255, 0, 0, 255));
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
    EXPECT_TRUE(d.layerPreviews.empty());
    // Only the current tool's widget stays visible, so selecting the fill hides the brush.
    EXPECT_TRUE(paint->isHidden());
}

// Changes the frame while the button is down. The stroke must stay with the image that was current
// at the press, and its undo step must lead back to that frame.
TEST_F(PaintToolTest, AStrokeWritesOnlyTheKeyImageItStartedOn) {
    Document& d = addDocument();
    d.setFrameCount(2, false);
    canvas->adoptCurrentDocument();
    DocumentLayer* layer = testdoc::addPerFrameLayer(d, {blank8(), blank8()}, "frames");
    select(TOOL_PAINT);
    press(pixel(1, 1));
    drag(pixel(2, 1));
    // From here the layer shows another image. The drag to (5, 5) must draw neither on that one
    // nor on the first.
    d.setCurrentFrame(1);
    drag(pixel(5, 5));
    release(pixel(5, 5));
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8())); // frame 1
    d.setCurrentFrame(0);
    // Only the part drawn before the frame change is there: the press at (1, 1) and the drag to
    // (2, 1).
    EXPECT_EQ(toAscii(keyImage(*layer)), (Rows{"........", ".rr.....", "........", "........",
                                               "........", "........", "........", "........"}));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    // The undo is made from the other frame on purpose: it must switch back to frame 0, so that
    // the user sees what was undone.
    d.setCurrentFrame(1);
    d.undo();
    EXPECT_EQ(d.animation.currentFrame, 0);
    EXPECT_TRUE(samePixels(keyImage(*layer), blank8()));
}

TEST_F(PaintToolTest, CursorsAreTheCrosshairAndTheFillIconAtHalfItsPixels) {
    EXPECT_EQ(tool(TOOL_PENCIL)->getCursorLabel()->size(), QSize(21, 21));
    const QImage icon(":/img/button_fill_icon.png");
    // The icon comes from the Qt resources. Without them its size cannot be checked, so the rest
    // is skipped and not failed, while the crosshair above has already been checked.
    if (icon.isNull()) GTEST_SKIP() << "the image table is not linked into this build";
    EXPECT_EQ(icon.size(), QSize(44, 44));
    // 44 image pixels at half size give 22.
    EXPECT_EQ(tool(TOOL_FILL)->getCursorLabel()->size(), QSize(22, 22));
}

// For review by eye, never compared: the brush cursor and the layer outline over a painted
// stroke, written under build/test/artefacts/.
TEST_F(PaintToolTest, GalleryBrushCursorOverAPaintedLayer) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, blank8(), "paint");
    documents.backgroundColor = QMRGBColor(60, 60, 60, 255);
    canvas->setGridVisible(false);
    select(TOOL_PAINT, 10.0f);
    press(pixel(1, 1));
    drag(pixel(6, 2));
    drag(pixel(4, 6));
    release(pixel(4, 6));
    // The pointer never really enters the window in a test, so the enter event is sent by hand
    // before the hover that places the cursor.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(canvas.get(), &enter);
    hover(pixel(5, 4));
    const QString folder = QCoreApplication::applicationDirPath() + "/../../test/artefacts";
    // The folder may not exist yet, and saving does not create it. The test fails only when the
    // picture cannot be written.
    QDir().mkpath(folder);
    EXPECT_TRUE(canvas->grab().save(QDir(folder).absolutePath() + "/paint-brush-cursor.png"));
}

} // namespace
