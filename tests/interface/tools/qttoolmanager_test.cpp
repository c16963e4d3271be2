// The tool manager inside a shown canvas: the input routing table with a recording tool, the
// current-tool bookkeeping, brush sharing, the signal funnel and its synchronous rebuild, tool
// cursors, and documents that go away under the tools.
#include "interface/tools/qttoolmanager.h"

#include "interface/tools/qtlayerpointertool.h"
#include "interface/tools/qtpainttool.h"
#include "support/imagebuilder.h"
#include "toolcanvasfixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QWheelEvent>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every call as a word; answers moves and wheels as told.
class RecordingTool : public qtCanvasTool {
public:
    using qtCanvasTool::qtCanvasTool;
    // Holds the input events in the order they arrive. Activations are counted apart, so that
    // selecting a tool does not mix into the expected lists.
    std::vector<std::string> calls;
    // The answer to a move: true keeps the drag with the tool, false lets the canvas pan with it.
    bool takesMoves = true;
    // The answer to a wheel turn: true consumes it, false leaves the canvas to zoom.
    bool takesWheel = false;
    int activations = 0;
    int deactivations = 0;

    bool canvasWheelEvent(QWheelEvent*, Document*, MatrixOld) override {
        calls.push_back("wheel");
        return takesWheel;
    }
    bool canvasMousePressEvent(QMouseEvent*, Document*, MatrixOld) override {
        // The press is always answered with true, yet right and middle drags still pan, so the
        // answer to a press does not decide about panning.
        calls.push_back("press");
        return true;
    }
    bool canvasMouseDoubleClickEvent(QMouseEvent*, Document*, MatrixOld) override {
        calls.push_back("double");
        return true;
    }
    bool canvasMouseReleaseEvent(QMouseEvent*, Document*, MatrixOld) override {
        calls.push_back("release");
        return true;
    }
    bool canvasMouseMoveEvent(QMouseEvent*, Document*, MatrixOld) override {
        calls.push_back("move");
        return takesMoves;
    }
    void canvasEnterEvent(QEvent*, Document*) override { calls.push_back("enter"); }
    void canvasLeaveEvent(QEvent*, Document*) override { calls.push_back("leave"); }
    void activateTool(Document*) override { ++activations; }
    void deactivateTool() override { ++deactivations; }
};

using Calls = std::vector<std::string>;

class ToolManagerTest : public ToolCanvasTest {
protected:
    RecordingTool* recorder = nullptr;

    void makeRecorderCurrent() {
        // The manager is the Qt parent and deletes the tool, so the fixture keeps only a plain
        // pointer and must not delete it.
        recorder = new RecordingTool(&manager());
        manager().setCurrentTool(recorder);
    }
    MatrixOld viewNow() const { return canvas->getView().matrix; }
    static bool sameMatrix(const MatrixOld& a, const MatrixOld& b) {
        // Compares the bytes of the matrices, since an untouched view keeps exactly the same
        // values and needs no tolerance.
        return std::memcmp(a.m, b.m, sizeof a.m) == 0;
    }
};

TEST_F(ToolManagerTest, DragsReachTheToolOrPanByButtonsAndModifiers) {
    addDocument();
    makeRecorderCurrent();
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool toolTakesMoves;
        Calls calls;
        bool pans;
    };
    // An Alt drag with the left button goes to the canvas alone. With the right or middle button
    // the tool hears the press and the release, but the moves pan. In the last case the tool sees
    // both moves and refuses them, so the view pans as well. Two moves are expected from three
    // drags, because the first does not leave the press position.
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, true, {"press", "move", "move", "release"}, false},
        {Qt::LeftButton, Qt::ShiftModifier, true, {"press", "move", "move", "release"}, false},
        {Qt::LeftButton, Qt::AltModifier, true, {}, true},
        {Qt::RightButton, Qt::NoModifier, true, {"press", "release"}, true},
        {Qt::MiddleButton, Qt::NoModifier, true, {"press", "release"}, true},
        {Qt::LeftButton, Qt::NoModifier, false, {"press", "move", "move", "release"}, true},
    };
    for (const Case& c : cases) {
        recorder->calls.clear();
        recorder->takesMoves = c.toolTakesMoves;
        // Puts the view back in place, so that a pan from the previous case does not carry over
        // into this one.
        canvas->getView().fitNow();
        const MatrixOld before = viewNow();
        press(QPointF(40, 40), c.button, c.modifiers);
        drag(QPointF(40, 40), c.button, c.modifiers); // at the press position: ignored
        drag(QPointF(45, 42), c.button, c.modifiers);
        drag(QPointF(50, 44), c.button, c.modifiers);
        release(QPointF(50, 44), c.button, c.modifiers);
        EXPECT_EQ(recorder->calls, c.calls) << c.button << " " << int(c.modifiers);
        EXPECT_EQ(!sameMatrix(before, viewNow()), c.pans) << c.button << " " << int(c.modifiers);
    }
    // Hovering reaches the tool without panning, whatever it answers.
    recorder->calls.clear();
    const MatrixOld before = viewNow();
    // takesMoves is still false from the last case, so a refused move without a button must not be
    // taken for a pan.
    hover(QPointF(60, 60));
    EXPECT_EQ(recorder->calls, (Calls{"move"}));
    EXPECT_TRUE(sameMatrix(before, viewNow()));
}

TEST_F(ToolManagerTest, WheelDoubleClickEnterAndLeave) {
    addDocument();
    makeRecorderCurrent();
    auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(QPointF(40, 40), canvas->mapToGlobal(QPoint(40, 40)), QPoint(0, 0),
                          QPoint(0, 120), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas.get(), &event);
    };
    MatrixOld before = viewNow();
    // The tool takes the turn, so the view stays as it is and no delayed canvas update is started.
    recorder->takesWheel = true;
    wheel(Qt::NoModifier);
    EXPECT_TRUE(sameMatrix(before, viewNow()));
    EXPECT_FALSE(canvas->getUpdateTimer()->isActive());
    recorder->takesWheel = false;
    wheel(Qt::NoModifier);
    EXPECT_FALSE(sameMatrix(before, viewNow()));
    before = viewNow();
    // The tool would accept this turn, but with Alt it is never offered. The view therefore zooms,
    // and only two of the three turns appear in the list.
    recorder->takesWheel = true;
    wheel(Qt::AltModifier); // not asked: zooms
    EXPECT_FALSE(sameMatrix(before, viewNow()));
    EXPECT_EQ(recorder->calls, (Calls{"wheel", "wheel"}));

    recorder->calls.clear();
    // Alt keeps a left press away from the tool but not a double click.
    send(QEvent::MouseButtonDblClick, QPointF(30, 30), Qt::LeftButton, Qt::LeftButton,
         Qt::AltModifier);
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    QApplication::sendEvent(canvas.get(), &enter);
    QApplication::sendEvent(canvas.get(), &leave);
    EXPECT_EQ(recorder->calls, (Calls{"double", "enter", "leave"}));

    // Without a document the tool hears nothing.
    documents.clear();
    // The canvas has to be told that the current document is gone. After that each kind of event
    // is sent once more and must stop before the tool.
    canvas->adoptCurrentDocument();
    recorder->calls.clear();
    QApplication::sendEvent(canvas.get(), &enter);
    QApplication::sendEvent(canvas.get(), &leave);
    click(QPointF(30, 30));
    hover(QPointF(35, 35));
    wheel(Qt::NoModifier);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ToolManagerTest, SelectingTheCurrentToolAgainActivatesItAgain) {
    auto* first = new RecordingTool(&manager());
    auto* second = new RecordingTool(&manager());
    manager().setCurrentTool(first);
    // Selecting the same tool again is no empty operation: it activates the tool a second time
    // without deactivating it first.
    manager().setCurrentTool(first);
    EXPECT_EQ(first->activations, 2);
    EXPECT_EQ(first->deactivations, 0);
    // isVisibleTo asks only about the tool relative to the manager, so the answer does not depend
    // on whether the window is shown.
    EXPECT_TRUE(first->isVisibleTo(&manager()));
    manager().setCurrentTool(second);
    EXPECT_EQ(first->deactivations, 1);
    EXPECT_FALSE(first->isVisibleTo(&manager()));
    EXPECT_EQ(second->activations, 1);
    // A newly selected tool is stretched over the whole manager, whatever geometry it was created
    // with.
    EXPECT_EQ(second->geometry(), QRect(QPoint(0, 0), manager().size()));
    EXPECT_EQ(manager().currentToolKind(), TOOL_POINTER); // not a slot of the manager
}

TEST_F(ToolManagerTest, KindsNameTheirSlotsAndThePointerIsCurrentAtFirst) {
    EXPECT_EQ(manager().getCurrentTool(), manager().getPointerTool());
    EXPECT_EQ(manager().currentToolKind(), TOOL_POINTER);
    int visible = 0;
    for (qtCanvasTool* tool : manager().allTools()) visible += tool->isVisibleTo(&manager());
    // All the tools exist from the start, but only the current one may be visible, or several
    // would draw over the canvas at once.
    EXPECT_EQ(visible, 1);
    for (int kind = TOOL_POINTER; kind <= TOOL_AREA_SELECT; ++kind) {
        canvas->selectTool(kind, 0);
        EXPECT_EQ(manager().currentToolKind(), kind);
    }
    // No tool has this kind, so the request is ignored and the last tool of the loop stays
    // current.
    canvas->selectTool(42, 0);
    EXPECT_EQ(manager().currentToolKind(), TOOL_AREA_SELECT);
    // The three arrays run in parallel: entry i of the modes and of the brush kinds belongs to
    // tool i. Pencil and fill write like the brush, and only mask paint and eraser have a write
    // kind of their own.
    const qtPaintTool* paints[] = {manager().getPaintTool(), manager().getPencilTool(),
                                   manager().getFillTool(), manager().getMaskPaintTool(),
                                   manager().getEraseTool()};
    const PaintToolMode modes[] = {PAINT_MODE_BRUSH, PAINT_MODE_PENCIL, PAINT_MODE_FILL,
                                   PAINT_MODE_MASK, PAINT_MODE_ERASE};
    const int kinds[] = {BRUSH_PAINT, BRUSH_PAINT, BRUSH_PAINT, BRUSH_RECOLOR, BRUSH_ERASE};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(paints[i]->getMode(), modes[i]);
        EXPECT_EQ(paints[i]->getBrushKind(), kinds[i]);
        EXPECT_EQ(paints[i]->getBrushSize(), 30.0f);
    }
}

TEST_F(ToolManagerTest, BrushToolsShareSizeAndCursorButPencilAndFillDoNot) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, testimage::solid(8, 8, {0, 0, 0, 0}), "paint");
    canvas->selectTool(TOOL_PAINT, 0);
    qtPaintTool* paint = manager().getPaintTool();
    paint->setBrushSize(50.0f);
    hover(QPointF(33, 44));
    canvas->selectTool(TOOL_ERASE, 0);
    qtPaintTool* erase = manager().getEraseTool();
    EXPECT_EQ(erase->getBrushSize(), 50.0f);
    // The pointer position is handed on along with the size, so the cursor circle does not jump
    // when the tool changes under a resting pointer.
    EXPECT_EQ(erase->getCursorPos(), QPointF(33, 44));
    EXPECT_EQ(erase->getCursorLabel()->pos(), paint->getCursorLabel()->pos());
    // The mask tool has the shared size although it was never selected here.
    EXPECT_EQ(manager().getMaskPaintTool()->getBrushSize(), 50.0f);

    canvas->selectTool(TOOL_PENCIL, 0);
    // A pencil size must not leak into the shared one. The eraser still has 50 after this, and the
    // fill keeps its initial 30.
    manager().getPencilTool()->setBrushSize(12.0f);
    canvas->selectTool(TOOL_ERASE, 0);
    EXPECT_EQ(erase->getBrushSize(), 50.0f);
    canvas->selectTool(TOOL_FILL, 0);
    EXPECT_EQ(manager().getFillTool()->getBrushSize(), 30.0f);
}

TEST_F(ToolManagerTest, ToolSignalsArriveAsTheManagersAndRebuildBeforeTheEmitReturns) {
    addDocument();
    QSignalSpy drawing(&manager(), &qtToolManager::changedDrawing);
    QSignalSpy rects(&manager(), &qtToolManager::changedDrawingRect);
    // Stroke starts are watched on the canvas, the two drawing signals on the manager, since that
    // is where each of them comes out.
    QSignalSpy strokes(canvas.get(), &qtCanvasWindow::startingPaintStroke);
    const qtPaintTool* paints[] = {manager().getPaintTool(), manager().getPencilTool(),
                                   manager().getFillTool(), manager().getMaskPaintTool(),
                                   manager().getEraseTool()};
    int expected = 0;
    for (const qtPaintTool* tool : paints) {
        // The signals are not const members, while the array holds const pointers, so the const is
        // cast away just for the emits.
        auto* sender = const_cast<qtPaintTool*>(tool);
        int rebuilds = canvas->getRebuildCount();
        emit sender->changedDrawing();
        // The counter has already risen when the emit returns, so the rebuild runs inside the
        // signal call and is not queued for the event loop.
        EXPECT_EQ(canvas->getRebuildCount(), rebuilds + 1);
        rebuilds = canvas->getRebuildCount();
        emit sender->changedDrawingRect(QRectF(0, 0, 7, 7));
        EXPECT_EQ(canvas->getRebuildCount(), rebuilds + 1);
        emit sender->startingPaintStroke();
        ++expected;
        EXPECT_EQ(drawing.count(), expected);
        EXPECT_EQ(rects.count(), expected);
    }
    // Five tools emitted this signal but it arrived once, so unlike the drawing signals it does
    // not reach the canvas from each of them.
    EXPECT_EQ(strokes.count(), 1);
    EXPECT_EQ(rects.at(0).at(0).toRectF(), QRectF(0, 0, 7, 7));
}

TEST_F(ToolManagerTest, DocumentsThatGoLeaveNoToolHoldingThem) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, testimage::solid(8, 8, {0, 0, 0, 0}), "paint");
    canvas->selectTool(TOOL_PAINT, 0);
    // The brush shows its own cursor label over the canvas, so the system cursor is hidden.
    EXPECT_EQ(canvas->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(manager().getPaintTool()->getDocument(), &d);
    hover(QPointF(40, 40));

    documents.clear();
    // This makes the manager and the tools let go of the deleted document. Until then they still
    // hold the pointer set above.
    canvas->adoptCurrentDocument();
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(manager().getDocument(), nullptr);
    for (qtCanvasTool* tool : manager().allTools())
        if (auto* paint = dynamic_cast<qtPaintTool*>(tool))
            EXPECT_EQ(paint->getDocument(), nullptr);
    // Under the sanitizer, any of these touching the deleted document fails.
    canvas->selectTool(TOOL_ERASE, 0);
    canvas->setPaintColor(QMRGBColor(0, 255, 0, 255));
    canvas->selectTool(TOOL_FILL, 0);
    // The fill normally hides the system cursor as well. Without a document the arrow stays, or
    // the user would see no cursor at all.
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);

    Document& next = addDocument();
    EXPECT_EQ(canvas->cursor().shape(), Qt::BlankCursor);
    EXPECT_EQ(manager().getDocument(), &next);
    // The new document reaches the tool that was selected while there was none, without selecting
    // it again, and its blank cursor comes back too.
    EXPECT_EQ(manager().getFillTool()->getDocument(), &next);
    canvas->selectTool(TOOL_TRANSFORM, 0);
    EXPECT_EQ(canvas->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ToolManagerTest, GrabModeHidesTheToolsAndResizeLaysThemOverTheCanvas) {
    addDocument();
    EXPECT_EQ(manager().geometry(), canvas->rect());
    canvas->resize(120, 90);
    // The manager and its current tool follow the canvas at once. Lagging behind, they would leave
    // part of the new area without tool drawing.
    EXPECT_EQ(manager().geometry(), QRect(0, 0, 120, 90));
    EXPECT_EQ(manager().getCurrentTool()->geometry(), QRect(0, 0, 120, 90));
    canvas->setGrabMode(true);
    EXPECT_FALSE(manager().isVisible());
    canvas->setGrabMode(false);
    EXPECT_TRUE(manager().isVisible());
    // The tools lie on top of the canvas, so they must let mouse events through. The canvas
    // receives the events and the manager decides which tool hears them.
    EXPECT_TRUE(manager().testAttribute(Qt::WA_TransparentForMouseEvents));
    for (qtCanvasTool* tool : manager().allTools())
        EXPECT_TRUE(tool->testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
