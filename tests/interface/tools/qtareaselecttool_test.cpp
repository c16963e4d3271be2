// The area-select tool driven through its canvas-tool calls: rectangles and their modifiers,
// moves and copies of lifted pixels with their undo steps, stale captures, fills and their steps,
// colour and filled-pixel selections, invert, new layers, the menu, the ants, the fast pixel test
// against the polygon test, and one pass through the real canvas.
#include "interface/tools/qtareaselecttool.h"

#include "interface/tools/selectionmask.h"
#include "core/undostack.h"
#include "interface/widgets/qtcolorchooser.h"
#include "support/documentdump.h"
#include "support/imagebuilder.h"
#include "support/signallog.h"
#include "toolcanvasfixture.h"

#include <QAction>
#include <QMenu>

#include <random>

namespace {

using testimage::fromAscii;
using testimage::toAscii;

using Rows = std::vector<std::string>;
using Polygons = std::vector<SelectionPolygon>;

// The map of what shows: a cut only clears alpha, so every invisible pixel reads as '.'.
Rows shown(IntImage image) {
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x) {
            std::uint8_t rgba[4];
            image.getPixel8(x, y, rgba);
            if (rgba[3] == 0) image.setPixel(x, y, clear);
        }
    return toAscii(image);
}

// The corners run clockwise on screen from the top left, the order in which a dragged rectangle
// stores them. The polygon comparisons depend on that order as well as on the points. It covers
// cells 1 and 2 in both directions, which is where most of the pixel maps have their "rr" block.
const SelectionPolygon kSquare13 = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};

// The tool alone, called directly with a view of 10 window pixels per canvas unit at (10, 10);
// the fixture's canvas only lends its modal script.
class AreaSelectToolTest : public ToolCanvasTest {
protected:
    std::unique_ptr<qtAreaSelectTool> tool;
    // Declared after the tool, so destroyed before it: the selection steps point at the tool.
    std::unique_ptr<Document> document;
    MatrixOld view;
    // These two stand for the live keyboard and mouse state that the tool asks for through its
    // input query. They are separate from the modifiers and buttons carried by the events, so a
    // test can make the two differ.
    Qt::KeyboardModifiers held = Qt::NoModifier;
    Qt::MouseButtons heldButtons = Qt::NoButton;

    void SetUp() override {
        ToolCanvasTest::SetUp();
        tool = std::make_unique<qtAreaSelectTool>(nullptr);
        view.makeScale(10.0f, 10.0f, 1.0f);
        view.m[12] = 10.0f;
        view.m[13] = 10.0f;
        // The lambda reads the fields at each query instead of taking their values now, so a test
        // only has to assign held or heldButtons before the next call.
        tool->setInputQuery([this] { return qtAreaSelectTool::InputState{held, heldButtons}; });
    }
    // The members would be destroyed in this order anyway, but only after TearDown has returned.
    // Resetting them by hand makes both go before the base class takes down its own part.
    void TearDown() override {
        document.reset();
        tool.reset();
        ToolCanvasTest::TearDown();
    }

    // An 8 x 8 canvas with one canvas-size layer; pixelSize > 0 turns the pixel preview on.
    DocumentLayer* start(std::initializer_list<const char*> rows, int pixelSize = 0) {
        document = testdoc::makeDocument(8, 8);
        document->pixelPreview = pixelSize > 0;
        document->pixelWidth = document->pixelHeight = pixelSize > 0 ? pixelSize : 8;
        // The tool outlives the document when a test calls start() once per case, so the outline
        // left by the previous case has to be dropped. Otherwise the next drag could begin inside
        // it and become a move.
        tool->selection.setPolygons({});
        return testdoc::addBitmapLayer(*document, fromAscii(rows), "art");
    }

    // This repeats the mapping of view by hand: canvas (2, 3) becomes window (30, 40). A change to
    // the scale or the offset in SetUp has to be made here too.
    static QPointF at(Point2f p) { return QPointF(10.0 + 10.0 * p.x, 10.0 + 10.0 * p.y); }
    // The position is given in window pixels and the tool gets view to convert it back. The result
    // is the tool's own answer, which the middle button test uses to see that an event was not
    // taken.
    bool send(QEvent::Type type, Point2f p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers, Document* target) {
        QMouseEvent event(type, at(p), button, buttons, modifiers);
        switch (type) {
        case QEvent::MouseButtonPress:
            return tool->canvasMousePressEvent(&event, target, view);
        case QEvent::MouseButtonDblClick:
            return tool->canvasMouseDoubleClickEvent(&event, target, view);
        case QEvent::MouseButtonRelease:
            return tool->canvasMouseReleaseEvent(&event, target, view);
        default:
            return tool->canvasMouseMoveEvent(&event, target, view);
        }
    }
    bool press(Point2f p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        return send(QEvent::MouseButtonPress, p, b, b, m, document.get());
    }
    bool move(Point2f p, Qt::KeyboardModifiers m = {}, Qt::MouseButtons b = Qt::LeftButton) {
        // No button causes a move, so the button argument is NoButton and the held ones are passed
        // only in the button set.
        return send(QEvent::MouseMove, p, Qt::NoButton, b, m, document.get());
    }
    bool release(Point2f p, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        // Qt reports the buttons that remain down after the event, so a release names its button
        // but carries an empty set, whereas a press has the button in both.
        return send(QEvent::MouseButtonRelease, p, b, Qt::NoButton, m, document.get());
    }
    // Only the double click event is sent. In a running program Qt delivers a press and a release
    // before it, and those would act on the selection first.
    void doubleClick(Point2f p, Qt::KeyboardModifiers m = {}) {
        send(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton, m, document.get());
    }
    // The modifiers stay the same for the whole gesture. Without modifiers the start point has to
    // lie outside the current selection, because a press inside it begins a move of the pixels
    // instead of a new rectangle.
    void dragRect(Point2f a, Point2f b, Qt::KeyboardModifiers m = {}) {
        press(a, m);
        move(b, m);
        release(b, m);
    }

    // '#' where the selection holds the centre of a working cell.
    Rows selectedCells() const {
        int w = 8, h = 8;
        if (document && document->pixelPreview) {
            w = document->pixelWidth;
            h = document->pixelHeight;
        }
        // Cells are taken as square, with the size derived from the width alone. With 4 pixels
        // over 8 canvas units a cell is 2 units and the tested centres are 1, 3, 5 and 7; without
        // the preview a cell is 1 unit and the centres are 0.5, 1.5 and so on.
        const float cell = document ? float(document->canvasWidth) / float(w) : 1.0f;
        Rows rows(std::size_t(h), std::string(std::size_t(w), '.'));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (tool->selection.contains({(float(x) + 0.5f) * cell, (float(y) + 0.5f) * cell}))
                    rows[std::size_t(y)][std::size_t(x)] = '#';
        return rows;
    }
    static IntImage image(const DocumentLayer& layer) { return keyImage(layer); }
};

TEST_F(AreaSelectToolTest, DragInsideMovesOrCopiesToTheSnappedOffsetAndUndoRestoresBoth) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Rows top;
    };
    // The drag is (3.4, 0.3): the outline's corner lands at (4.4, 1.3), snapped (4, 1).
    const Case cases[] = {
        {Qt::NoModifier, {"........", "....rr..", "....rr..", "........"}},
        {Qt::ShiftModifier, {"........", ".rr.rr..", ".rr.rr..", "........"}},
    };
    for (const Case& c : cases) {
        // Each case gets a new document, so the step counts start from zero and the second case
        // does not see the pixels moved by the first.
        DocumentLayer* layer = start({"........", ".rr.....", ".rr.....", "........", "........",
                                      "........", "........", "........"});
        // The corners are rounded to whole canvas units even without the pixel preview: (1.2, 0.9)
        // gives (1, 1) and (2.8, 3.1) gives (3, 3).
        dragRect({1.2f, 0.9f}, {2.8f, 3.1f});
        ASSERT_EQ(tool->selection.polygons, Polygons{kSquare13});
        EXPECT_EQ(document->undoStack.undoList.count, 0) << "a rectangle records no step";
        const std::string before = dumpDocument(*document);

        EXPECT_TRUE(press({2.0f, 2.0f}, c.modifiers));
        EXPECT_EQ(tool->getDragState(), qtAreaSelectTool::DRAG_MOVE);
        move({5.4f, 2.3f}, c.modifiers);
        release({5.4f, 2.3f}, c.modifiers);
        Rows top = shown(image(*layer));
        top.resize(4);
        EXPECT_EQ(top, c.top) << int(c.modifiers);
        EXPECT_EQ(tool->getDragState(), qtAreaSelectTool::DRAG_IDLE);
        EXPECT_FALSE(tool->hasPendingMoveCommand());
        ASSERT_EQ(document->undoStack.undoList.count, 1);
        const Polygons moved = tool->selection.polygons;
        const std::string after = dumpDocument(*document);
        ASSERT_EQ(moved.size(), 1u);
        // The outline keeps the unrounded drag, 1 + 3.4 = 4.4 and 1 + 0.3 = 1.3, although the
        // pixels landed on whole cells at (4, 1). Only the destination of the pixels is snapped.
        EXPECT_FLOAT_EQ(moved[0][0].x, 4.4f);
        EXPECT_FLOAT_EQ(moved[0][0].y, 1.3f);

        // One step has to carry the pixels and the outline together. Undoing a second time after
        // the redo shows that the step can be replayed and still holds the state from before the
        // drag.
        document->undo();
        EXPECT_EQ(dumpDocument(*document), before);
        EXPECT_EQ(tool->selection.polygons, Polygons{kSquare13});
        document->redo();
        EXPECT_EQ(dumpDocument(*document), after);
        EXPECT_EQ(tool->selection.polygons, moved);
        document->undo();
        EXPECT_EQ(dumpDocument(*document), before);
        EXPECT_EQ(tool->selection.polygons, Polygons{kSquare13});
    }
}

TEST_F(AreaSelectToolTest, WithThePixelPreviewCornersAndTheDestinationSnapToPixelCells) {
    // 4 pixels over 8 canvas units: cells of 2.
    DocumentLayer* layer = start({"rr......", "rr......", "........", "........", "........",
                                  "........", "........", "........"},
                                 4);
    // Each corner goes to the nearest multiple of 2: 0.3 and 0.4 drop to 0, while 2.2 / 2 = 1.1
    // and 1.8 / 2 = 0.9 both round to 1, which is canvas unit 2.
    dragRect({0.3f, 0.4f}, {2.2f, 1.8f});
    EXPECT_EQ(tool->selection.polygons, (Polygons{{{0, 0}, {2, 0}, {2, 2}, {0, 2}}}));
    // 1.1 to the right: half a cell and more, so one whole cell of 2.
    press({1.0f, 1.0f});
    move({2.1f, 1.2f});
    release({2.1f, 1.2f});
    Rows top = shown(image(*layer));
    top.resize(3);
    EXPECT_EQ(top, (Rows{"..rr....", "..rr....", "........"}));
}

TEST_F(AreaSelectToolTest, RectanglesFollowTheirModifiersAndTheMiddleButtonChangesNothing) {
    DocumentLayer* layer = start({"........", ".rr.....", ".rr.....", "........", "........",
                                  "........", "........", "........"});
    dragRect({1, 1}, {3, 3});
    press({6, 6}, Qt::ShiftModifier);
    release({6, 6}, Qt::ShiftModifier);
    EXPECT_EQ(tool->selection.polygons, Polygons{kSquare13}) << "a Shift click adds nothing";

    press({5, 5}, Qt::ShiftModifier);
    move({7, 7}, Qt::ShiftModifier);
    const Rows both = {"........", ".##.....", ".##.....", "........",
                       "........", ".....##.", ".....##.", "........"};
    EXPECT_EQ(selectedCells(), both);
    // The modifiers are read again on every move, not just at the press. The selection from before
    // the press stays available as the base, so letting go of Shift shows it alone and holding
    // Shift again brings the second rectangle back.
    move({7, 7});
    EXPECT_EQ(tool->selection.polygons, Polygons{kSquare13}) << "Shift let go: the base alone";
    move({7, 7}, Qt::ShiftModifier);
    EXPECT_EQ(selectedCells(), both);
    release({7, 7}, Qt::ShiftModifier);
    EXPECT_EQ(selectedCells(), both);

    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    // Alt with Shift subtracts. The rectangle covers columns 2 to 5 of rows 0 and 1, and the only
    // selected cell in it is (2, 1), so row 1 shrinks from ".##" to ".#" and everything else
    // stays.
    press({2, 0}, altShift);
    move({6, 2}, altShift);
    release({6, 2}, altShift);
    EXPECT_EQ(selectedCells(), (Rows{"........", ".#......", ".##.....", "........", "........",
                                     ".....##.", ".....##.", "........"}));

    // A pan, inside or outside: nothing selected, nothing lifted.
    const Polygons kept = tool->selection.polygons;
    const IntImage pixels = image(*layer);
    // The first point lies in the selected cell (1, 2), where a left press would lift pixels, and
    // the second lies outside, where it would start a rectangle.
    for (const Point2f p : {Point2f{1.5f, 2.5f}, Point2f{4.0f, 4.0f}}) {
        EXPECT_FALSE(press(p, {}, Qt::MiddleButton));
        EXPECT_EQ(tool->getDragState(), qtAreaSelectTool::DRAG_IDLE);
        move({p.x + 2.0f, p.y + 1.0f}, {}, Qt::MiddleButton);
        EXPECT_FALSE(release({p.x + 2.0f, p.y + 1.0f}, {}, Qt::MiddleButton));
        EXPECT_EQ(tool->selection.polygons, kept);
        EXPECT_TRUE(testimage::samePixels(image(*layer), pixels));
    }
    EXPECT_EQ(document->undoStack.undoList.count, 0);

    press({6, 1});
    release({6, 1});
    EXPECT_TRUE(tool->selection.polygons.empty()) << "a plain click outside clears";
}

TEST_F(AreaSelectToolTest, AStaleCaptureNeverReachesAnotherDocumentOrLayer) {
    // Copy into a new layer, then another document whose current layer is a vector layer.
    start({"........", ".rr.....", ".rr.....", "........", "........", "........", "........",
           "........"});
    dragRect({1, 1}, {3, 3});
    // The copy makes the tool capture pixels from the first document. No pending command may be
    // left over from it, or the later drag would have something old to work on.
    ASSERT_TRUE(tool->selectionToNewLayer(document.get(), false));
    EXPECT_FALSE(tool->hasPendingMoveCommand());
    std::unique_ptr<Document> other = testdoc::makeDocument(8, 8);
    other->pixelPreview = false;
    ASSERT_TRUE(other->addVectorLayer(QMRGBColor(0, 0, 255, 255)));
    // The tool is switched over while the first document still exists, and only then is that
    // document destroyed. From there on, anything the tool still held from its layers would be a
    // dangling pointer.
    tool->setDocument(other.get(), view);
    document.reset();
    document = std::move(other);
    // The count is taken after the vector layer was added, so the check below measures the drag
    // alone whether or not that addition recorded a step.
    const int steps = document->undoStack.undoList.count;
    // The outline from the first document is still in place, so this press is inside it and the
    // drag moves it. A drag that drew a new rectangle would record no step and fail the count
    // below.
    press({2, 2});
    move({4, 2});
    release({4, 2});
    ASSERT_EQ(document->undoStack.undoList.count, steps + 1);
    EXPECT_TRUE(dynamic_cast<UndoCommandLambda*>(
        document->undoStack.undoList[document->undoStack.undoList.count - 1]));
}

TEST_F(AreaSelectToolTest, AnUndoDuringTheDragLeavesEveryOtherLayerAlone) {
    // The lower layer is filled completely, so a cut or a paste that reached it by mistake would
    // change at least one pixel in the comparison.
    DocumentLayer* art = start({"bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb", "bbbbbbbb",
                                "bbbbbbbb", "bbbbbbbb", "bbbbbbbb"});
    const IntImage artPixels = image(*art);
    auto* added = new DocumentLayer(std::make_shared<FrameImageDataBitmap>(fromAscii(
                                        {"........", ".rr.....", ".rr.....", "........", "........",
                                         "........", "........", "........"})),
                                    QMString("added"));
    ASSERT_TRUE(document->addLayer(added, document->getLayerPath(art)));
    dragRect({1, 1}, {3, 3});
    press({2, 2});
    // The press alone already lifts the pixels and opens the pending command. The undo therefore
    // strikes in the middle of a move that refers to the layer it takes away.
    ASSERT_TRUE(tool->hasPendingMoveCommand());
    document->undo(); // the layer's addition: the layer now lives in the redo list only
    move({5, 3});
    release({5, 3});
    EXPECT_TRUE(testimage::samePixels(image(*art), artPixels));
    // The undo emptied the list, so the one step in it comes from the finished drag. Recording
    // that step also clears the redo list, which means the layer's addition can no longer be
    // redone.
    ASSERT_EQ(document->undoStack.undoList.count, 1);
    EXPECT_TRUE(dynamic_cast<UndoCommandLambda*>(document->undoStack.undoList[0]));
    EXPECT_EQ(document->undoStack.redoList.count, 0);
}

TEST_F(AreaSelectToolTest, AFrameStepDuringTheDragLeavesTheOtherFramesImage) {
    document = testdoc::makeDocument(8, 8, 2);
    document->pixelPreview = false;
    const IntImage frame0 = fromAscii({"rr......", "rr......", "........", "........", "........",
                                       "........", "........", "........"});
    const IntImage frame1 = fromAscii({"gggggggg", "gggggggg", "gggggggg", "gggggggg", "gggggggg",
                                       "gggggggg", "gggggggg", "gggggggg"});
    DocumentLayer* layer = testdoc::addPerFrameLayer(*document, {frame0, frame1}, "frames");
    document->setCurrentLayer(layer);
    document->setCurrentFrame(0);
    dragRect({0, 0}, {2, 2});
    press({1, 1});
    // The pixels were lifted from frame 0 at the press. Changing the frame before the release
    // checks that they are not dropped into frame 1, whose image is solid green so that a stray
    // red pixel would show.
    document->setCurrentFrame(1);
    move({5, 1});
    release({5, 1});
    // image() follows the current frame, so the same call looks at frame 1 here and at frame 0
    // after the switch back.
    EXPECT_TRUE(testimage::samePixels(image(*layer), frame1));
    document->setCurrentFrame(0);
    EXPECT_EQ(shown(image(*layer))[0], "........") << "the cut stays where it was lifted";
}

TEST_F(AreaSelectToolTest, FillsShareOneStepOnlyWhileItIsTheNewestUnsavedState) {
    // c a new paint colour, r a new rectangle, s save, u undo, e empty selection.
    struct Case {
        const char* script;
        int steps;
        int redo;
        bool unsaved;
    };
    // Two fills in a row share one step. A new rectangle between them forces a second step
    // although it records none itself, and so does a save, since the saved state must stay
    // reachable by undo. After an undo the next fill records a step of its own and clears the redo
    // list, giving 1 and 0. With an empty selection nothing is recorded and the document stays
    // unchanged.
    const Case cases[] = {
        {"cc", 1, 0, true},  {"crc", 2, 0, true}, {"csc", 2, 0, true},
        {"cuc", 1, 0, true}, {"ec", 0, 0, false},
    };
    for (const Case& c : cases) {
        DocumentLayer* layer = start({"........", ".rr.....", ".rr.....", "........", "........",
                                      "........", "........", "........"});
        const IntImage original = image(*layer);
        dragRect({1, 1}, {3, 3});
        // The colours alternate, green first and then blue, so in "cc" the map shows "bb" only if
        // the second fill really replaced the first.
        bool blue = false;
        for (const char* step = c.script; *step; ++step) {
            switch (*step) {
            case 'c':
                tool->paintColorChanged(document.get(), blue ? QMRGBColor(0, 0, 255, 255)
                                                             : QMRGBColor(0, 255, 0, 255));
                blue = !blue;
                break;
            case 'r':
                // The drag starts at 0.9, just outside the square that begins at 1, so it draws a
                // new rectangle instead of moving the old one. Its corners snap to (1, 1) and (2,
                // 2), which leaves a smaller selection than before.
                dragRect({0.9f, 0.9f}, {2, 2});
                break;
            case 's':
                document->markSaved();
                break;
            case 'u':
                document->undo();
                break;
            case 'e':
                tool->selection.setPolygons({});
                break;
            }
        }
        EXPECT_EQ(document->undoStack.undoList.count, c.steps) << c.script;
        EXPECT_EQ(document->undoStack.redoList.count, c.redo) << c.script;
        EXPECT_EQ(document->hasUnsavedChanges(), c.unsaved) << c.script;
        if (std::string(c.script) == "cc") {
            Rows top = shown(image(*layer));
            top.resize(4);
            EXPECT_EQ(top, (Rows{"........", ".bb.....", ".bb.....", "........"}));
            EXPECT_FALSE(tool->areAntsVisible()) << "a fill is shown without the ants";
            // A single undo must go back past both fills, so the shared step has to keep the
            // pixels from before the first one, not those the second fill found.
            document->undo();
            EXPECT_TRUE(testimage::samePixels(image(*layer), original));
        }
    }
}

TEST_F(AreaSelectToolTest, ColourSelectionsFindRegionsAndSetTheChooserSilently) {
    start({"rr..rr..", "rr..rr..", "........", "........", "kkk.....", "k.k.....", "kkk.....",
           "........"});
    qtColorChooser chooser(nullptr);
    chooser.setColor(QMRGBColor(1, 2, 3, 255), false);
    // The global pointer refers to a local object, so it has to be set back to null before the
    // test ends.
    setGlobalColorChooser(&chooser);
    SignalLog log;
    log.watch(&chooser, "chooser");

    doubleClick({0.5f, 0.5f});
    EXPECT_EQ(selectedCells(), (Rows{"##......", "##......", "........", "........", "........",
                                     "........", "........", "........"}));
    EXPECT_EQ(chooser.color, QMRGBColor(255, 0, 0, 255));
    // The chooser has taken the red of the clicked pixel, yet none of its signals was logged.
    EXPECT_TRUE(log.entries().empty());

    // This call takes all pixels of the colour, both red blocks, where the double click took only
    // the connected one.
    tool->selectByColor(document.get(), 0, 0, false, SELECTION_REPLACE, false);
    EXPECT_EQ(selectedCells(), (Rows{"##..##..", "##..##..", "........", "........", "........",
                                     "........", "........", "........"}));

    tool->selection.setPolygons({});
    doubleClick({0.5f, 4.5f}, Qt::ShiftModifier);
    EXPECT_EQ(selectedCells(), (Rows{"........", "........", "........", "........", "###.....",
                                     "#.#.....", "###.....", "........"}))
        << "the ring's hole stays out";

    chooser.setColor(QMRGBColor(1, 2, 3, 255), false);
    const Polygons kept = tool->selection.polygons;
    // The points are a transparent pixel, one past the right edge of the canvas and one past the
    // left edge. None of them has a colour to pick, so both the selection and the chooser must
    // stay as they are.
    for (const Point2f p : {Point2f{3.5f, 3.5f}, Point2f{9.5f, 1.0f}, Point2f{-1.5f, 1.0f}}) {
        doubleClick(p);
        EXPECT_EQ(tool->selection.polygons, kept) << p.x;
        EXPECT_EQ(chooser.color, QMRGBColor(1, 2, 3, 255)) << p.x;
    }
    setGlobalColorChooser(nullptr);
    doubleClick({4.5f, 0.5f});
    EXPECT_EQ(selectedCells()[0], "....##..") << "without a chooser the selection still happens";
}

TEST_F(AreaSelectToolTest, LayerOnlySelectionsDrawTheLayerWhereTheCompositeShowsIt) {
    // 64 canvas units shown as 32 pixels; a 32 x 32 layer magnified over the canvas.
    document = testdoc::makeDocument(64, 64);
    document->pixelWidth = document->pixelHeight = 32;
    document->pixelPreview = true;
    ASSERT_TRUE(document->addBitmapLayer(true));
    DocumentLayer* layer = document->getCurrentLayer();
    auto* data = dynamic_cast<FrameImageDataBitmap*>(layer->getKeyImageData(-1));
    ASSERT_TRUE(data);
    // The pixel is written straight into fullImage, so the image has to be expanded to its full 32
    // x 32 size first. The write bypasses the frame data, which is why the content bounds are
    // updated by hand afterwards.
    data->expand();
    ASSERT_EQ(data->fullImage->getWidth(), 32);
    const std::uint8_t red[4] = {255, 0, 0, 255};
    data->fullImage->setPixel(5, 7, red);
    data->updateContentBounds();

    // Pixel (5, 7) covers canvas units 10..12 x 14..16.
    const SelectionBounds cell{10, 14, 2, 2};
    // The point is given in canvas units and lies inside the cell's 10..12 x 14..16. If the layer
    // were drawn at its own size, the red pixel would sit at (5, 7) and this click would miss it.
    tool->selectByColor(document.get(), 11, 15, true, SELECTION_REPLACE, false);
    EXPECT_EQ(tool->selection.getBounds(), cell);
    tool->selection.setPolygons({});
    tool->selectFilledLayerPixels(document.get(), SELECTION_REPLACE);
    EXPECT_EQ(tool->selection.getBounds(), cell);
    EXPECT_EQ(tool->selection.polygons.size(), 1u);
}

TEST_F(AreaSelectToolTest, InvertOfAMovedSelectionTakesTheCellsItsMaskLeavesOut) {
    start({"........", "........", "........", "........", "........", "........", "........",
           "........"},
          4);
    tool->selection.setPolygons({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    tool->moveSelection({0.9f, 0.9f}, document.get()); // edges at 0.9 and 4.9, cells of 2
    // The mask tests cell centres: 1 and 3 in, 5 out. Testing the raw outline at a cell's
    // corner + 0.4999 instead would take column 2 and drop column 0.
    const IntImage mask = selectionMask(tool->selection, *document);
    ASSERT_EQ(mask.getWidth(), 4);
    int masked = 0;
    // Columns 0 and 1 of rows 0 and 1 have their centres inside the outline, which makes 4 of the
    // 16 cells.
    for (int i = 0; i < 16; ++i) masked += mask.getData8()[i] ? 1 : 0;
    EXPECT_EQ(masked, 4);
    // Each cell centre must now give the opposite of the mask taken before. Column 2, for example,
    // has its centre at 5, beyond the edge at 4.9, so it was out of the mask and has to be in the
    // inverted selection.
    tool->invertSelection(document.get());
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NE(tool->selection.contains({float(j) * 2 + 1, float(i) * 2 + 1}),
                      mask.getData8()[i * 4 + j] != 0)
                << j << "," << i;
}

TEST_F(AreaSelectToolTest, SelectionToNewLayerLiftsThePixelsWithTheLayersTransform) {
    for (const bool cut : {true, false}) {
        DocumentLayer* art = start({"........", ".rr.....", ".rr.....", "........", "........",
                                    "........", "........", "........"});
        LayerTransform shifted;
        // With an offset of 1 the block stored at (1, 1) shows at canvas (2, 1), so canvas and
        // layer coordinates differ, and confusing them would lift the wrong column.
        shifted.offsetX = 1.0f;
        art->setTransformKey(shifted, 0);
        const std::string first = dumpDocument(*document);
        // Canvas (2, 1)..(4, 3) is the layer's (1, 1)..(3, 3).
        dragRect({2, 1}, {4, 3});
        DocumentLayer* made = tool->selectionToNewLayer(document.get(), cut);
        ASSERT_TRUE(made);
        EXPECT_EQ(document->getCurrentLayer(), made);
        // The new layer takes over the transform, so its pixels can stay at the same layer
        // coordinates, (1, 1)..(3, 3), and still show in the same place on the canvas.
        EXPECT_EQ(made->frames[0].transform, shifted);
        Rows top = shown(image(*made));
        top.resize(3);
        EXPECT_EQ(top, (Rows{"........", ".rr.....", ".rr....."}));
        top = shown(image(*art));
        top.resize(3);
        const Rows kept = {"........", ".rr.....", ".rr....."};
        const Rows emptied = {"........", "........", "........"};
        EXPECT_EQ(top, cut ? emptied : kept);
        // Adding the layer and cutting from the old one form one step, so a single undo restores
        // the whole document in both cases.
        EXPECT_EQ(document->undoStack.undoList.count, 1);
        EXPECT_FALSE(tool->hasPendingMoveCommand());
        document->undo();
        EXPECT_EQ(dumpDocument(*document), first) << cut;
    }
}

TEST_F(AreaSelectToolTest, ClearingRemovesTheSelectedPixelsInOneStep) {
    DocumentLayer* layer = start({"........", ".rr.....", ".rr.....", "........", "........",
                                  "........", "........", "........"});
    // The return value is true even with an empty selection or no document, so it does not say
    // that pixels were removed. What matters here is that neither call records a step.
    EXPECT_TRUE(tool->deleteSelection(document.get()));
    EXPECT_TRUE(tool->deleteSelection(nullptr));
    EXPECT_EQ(document->undoStack.undoList.count, 0);
    // The rectangle covers column 2 only, so the pixel in column 1 must survive.
    dragRect({2, 1}, {3, 3});
    EXPECT_TRUE(tool->deleteSelection(document.get()));
    EXPECT_EQ(shown(image(*layer))[1], ".r......");
    EXPECT_EQ(document->undoStack.undoList.count, 1);
}

TEST_F(AreaSelectToolTest, TheMenuOffersTheCutOnlyWithASelectionAndReadsTheModifiers) {
    start({"........", ".rr.....", ".rr.....", "........", "....gg..", "....gg..", "........",
           "........"});
    std::vector<bool> enabled;
    answerer->replyBy([&](const DialogRequest& request) {
        for (QAction* action : request.menu->actions()) enabled.push_back(action->isEnabled());
        return DialogReply{0};
    });
    EXPECT_TRUE(press({7.5f, 0.5f}, {}, Qt::RightButton));
    // The first three entries need a selection and are disabled without one, while the other four
    // can be used at any time.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, true, true, true, true}));
    EXPECT_TRUE(tool->selection.polygons.empty());
    EXPECT_EQ(document->undoStack.undoList.count, 0);

    dragRect({6, 0}, {8, 1});
    // The press below carries no modifiers. The menu command asks the input query for them, so
    // Shift set here is what makes it add the filled pixels to the corner selected before instead
    // of replacing it.
    held = Qt::ShiftModifier;
    answerer->replyIndex(5); // the filled pixels of the layer
    press({0.5f, 0.5f}, {}, Qt::RightButton);
    EXPECT_EQ(selectedCells(), (Rows{"......##", ".##.....", ".##.....", "........", "....##..",
                                     "....##..", "........", "........"}));
}

TEST_F(AreaSelectToolTest, AntsMarchWhileCurrentAndReturnAfterAFillOnceNoButtonIsDown) {
    start({"........", "........", "........", "........", "........", "........", "........",
           "........"});
    tool->activateTool(document.get());
    EXPECT_TRUE(tool->getAntsTimer().isActive());
    EXPECT_EQ(tool->getAntsTimer().interval(), 200);
    dragRect({1, 1}, {3, 3});
    // A fill hides the ants so that the new colour can be seen, and the next calls check when they
    // come back.
    tool->paintColorChanged(document.get(), QMRGBColor(0, 0, 255, 255));
    heldButtons = Qt::LeftButton;
    held = Qt::ShiftModifier;
    // The step is called directly. The timer is active, but without an event loop it cannot fire,
    // so the dash offset checked below depends only on these calls. While the left button is held
    // the ants stay hidden, though the hint already follows the modifiers.
    tool->advanceAnts();
    EXPECT_FALSE(tool->areAntsVisible());
    EXPECT_TRUE(tool->showsAddHint());
    EXPECT_FALSE(tool->showsSubtractHint());
    heldButtons = Qt::NoButton;
    held = Qt::AltModifier | Qt::ShiftModifier;
    tool->advanceAnts();
    EXPECT_TRUE(tool->areAntsVisible());
    EXPECT_TRUE(tool->showsSubtractHint());
    EXPECT_EQ(tool->antsDashOffset(), 2.0);
    // Leaving the tool stops the timer and also drops the selection.
    tool->deactivateTool();
    EXPECT_FALSE(tool->getAntsTimer().isActive());
    EXPECT_TRUE(tool->selection.polygons.empty());
}

TEST(AreaSelectPixelTest, TheRowScanAndTheBoxAgreeWithThePolygonTestPixelForPixel) {
    // The seed is fixed, so the same polygons come up on each run with a given standard library
    // and the round printed by a failure can be repeated.
    std::mt19937 random(28);
    // The range reaches 2 beyond the 16 x 16 image on each side, so polygons that cross or lie
    // outside its edges are tested too.
    std::uniform_int_distribution<int> corner(-2, 18);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_real_distribution<float> anywhere(-2.0f, 18.0f);
    constexpr int kSide = 16;
    for (int round = 0; round < 300; ++round) {
        SelectionArea selection;
        const int polygons = 1 + round % 3;
        for (int k = 0; k < polygons; ++k) {
            SelectionPolygon polygon;
            // This gives 3 to 7 corners: round 4 with k = 0 makes 7, and with k = 1 it wraps round
            // to 3.
            const int n = 3 + (round + k) % 5;
            for (int v = 0; v < n; ++v) {
                // Whole numbers, test points themselves and anything between.
                switch (kind(random)) {
                case 0:
                    polygon.push_back({float(corner(random)), float(corner(random))});
                    break;
                case 1:
                    // The sum is the same one used for the test point of a pixel, so a corner at 5
                    // + 0.4999 falls exactly on the point of pixel 5. Such ties are where two ways
                    // of testing a polygon are most likely to differ.
                    polygon.push_back(
                        {float(corner(random)) + 0.4999f, float(corner(random)) + 0.4999f});
                    break;
                default:
                    polygon.push_back({anywhere(random), anywhere(random)});
                }
            }
            selection.polygons.push_back(polygon);
        }
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        const bool box = selectedPixelBox(selection, kSide, kSide, x0, y0, x1, y1);
        for (int y = 0; y < kSide; ++y) {
            std::vector<std::uint8_t> row;
            // The row starts empty and is then read at indices 0 to 15, so the scan has to size it
            // as well as fill it.
            selectedPixelsInRow(selection, y, 0, kSide, row);
            for (int x = 0; x < kSide; ++x) {
                const bool inside = selection.contains({float(x) + 0.4999f, float(y) + 0.4999f});
                ASSERT_EQ(bool(row[std::size_t(x)]), inside) << round << ": " << x << "," << y;
                if (inside) {
                    // The box is half open, with x1 and y1 outside it. It may be larger than the
                    // selected pixels but must not miss one, and it may be reported as absent only
                    // when no pixel is inside.
                    ASSERT_TRUE(box && x >= x0 && x < x1 && y >= y0 && y < y1) << round;
                }
            }
        }
    }
}

class AreaSelectCanvasTest : public ToolCanvasTest {};

TEST_F(AreaSelectCanvasTest, TheCanvasReportsTheSelectionAndADragMovesThePixels) {
    Document& d = addDocument();
    DocumentLayer* layer =
        testdoc::addBitmapLayer(d,
                                fromAscii({"........", ".rr.....", ".rr.....", "........",
                                           "........", "........", "........", "........"}),
                                "art");
    canvas->adoptCurrentDocument();
    canvas->selectTool(TOOL_AREA_SELECT, 0);
    EXPECT_EQ(manager().currentToolKind(), TOOL_AREA_SELECT);
    const std::string before = dumpDocument(d);
    press(at(1, 1));
    drag(at(3, 3));
    release(at(3, 3));
    const SelectionArea* selection = manager().currentSelection();
    ASSERT_TRUE(selection);
    // The bounds are a corner and a size, so the drag from (1, 1) to (3, 3) reads as 1, 1, 2, 2.
    EXPECT_EQ(selection->getBounds(), (SelectionBounds{1, 1, 2, 2}));
    const IntImage mask = canvas->selectionMask();
    ASSERT_EQ(mask.getWidth(), 8);
    // The mask is stored row by row, 8 bytes per row here. In row 1, column 2 is the last one
    // selected and column 3 is already out, since the right edge at 3 is not included.
    EXPECT_NE(mask.getData8()[1 * 8 + 2], 0);
    EXPECT_EQ(mask.getData8()[1 * 8 + 3], 0);

    press(pixel(1, 1));
    drag(at(4.6f, 1.5f));
    release(at(4.6f, 1.5f));
    // The block has gone three columns to the right, from columns 1 and 2 to columns 4 and 5.
    EXPECT_EQ(shown(keyImage(*layer))[1], "....rr..");
    d.undo();
    EXPECT_EQ(dumpDocument(d), before);

    // Choosing another tool ends the selection in both places: the manager no longer reports one,
    // and the area-select tool's own polygons are gone.
    canvas->selectTool(TOOL_PAINT, 0);
    EXPECT_FALSE(manager().currentSelection());
    EXPECT_TRUE(manager().getAreaSelectTool()->selection.polygons.empty());
}

} // namespace
