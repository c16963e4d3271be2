// The curve tool on a shown canvas (10 window pixels per canvas unit, so the hit distance is one
// layer unit on an untransformed layer): the hover state table, the scripted press sequences
// checked node by node, both snaps, one undo step per press, undo under the tool and under an
// open menu, the menus through the answerer, the refused layers and the painting.
#include "interface/tools/qtbeziertool.h"

#include "core/frameimagedatavector.h"
#include "support/documentdump.h"
#include "support/signallog.h"
#include "toolcanvasfixture.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// Both handles sit on the node itself, which makes a segment between two such nodes straight. The
// continuity is left as CurveNode sets it, so tests that need a smooth node assign 1 themselves.
CurveNode corner(Point2f p) {
    CurveNode node;
    node.pos = node.inhandle = node.outhandle = p;
    return node;
}

Curve curveOf(std::initializer_list<Point2f> points, bool closed = false) {
    Curve curve;
    for (Point2f p : points) curve.nodes.push_back(corner(p));
    curve.isclosed = closed;
    return curve;
}

VectorShape shapeOf(std::vector<Curve> curves) {
    VectorShape shape;
    shape.isfilled = false;
    shape.curves = std::move(curves);
    return shape;
}

// Drops handles and continuity but keeps the node order, so an exact comparison shows whether a
// curve was reversed or joined the wrong way round.
std::vector<Point2f> positions(const Curve& curve) {
    std::vector<Point2f> out;
    for (const CurveNode& node : curve.nodes) out.push_back(node.pos);
    return out;
}

// The default tolerance suits points set directly in layer space; callers pass 1e-3 where the
// expected point comes from a matrix, trigonometry or a rounded hand calculation.
void expectNear(Point2f a, Point2f b, const char* what, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

using Refs = std::vector<CurveNodeRef>;

// Call start() before the other helpers: it sets doc and layer, which the accessors dereference
// without a check. A test that builds its document another way has to avoid steps(), data() and
// curves().
class BezierToolTest : public ToolCanvasTest {
protected:
    // Not owned here. Table tests call documents.clear() between cases, and start() must then
    // follow at once to point doc and layer at the new document.
    Document* doc = nullptr;
    DocumentLayer* layer = nullptr;

    qtBezierTool& tool() { return *static_cast<qtBezierTool*>(manager().toolOfKind(TOOL_CURVES)); }
    // Looked up again on each call instead of being kept, so a test that undoes reads the data the
    // layer has at that moment. The cast is unchecked and needs a vector layer.
    FrameImageDataVector& data() {
        return *static_cast<FrameImageDataVector*>(layer->getKeyImageData(-1));
    }
    // This is the live vector, not a copy. An element reference taken from it does not survive a
    // press that adds or removes a curve, so take it after that press.
    std::vector<Curve>& curves() { return data().shape.curves; }
    // A document with one vector layer holding shape, the curve tool current.
    void start(const VectorShape& shape, int pixelSize = 0) {
        // The order matters: the layer has to be in the document before the canvas adopts it, and
        // the tool is selected once there is a document to work on.
        doc = &addDocument(pixelSize);
        layer = testdoc::addVectorLayer(*doc, shape, "vector");
        canvas->adoptCurrentDocument();
        canvas->selectTool(TOOL_CURVES, 0);
        // The canvas drops a move to where the last press or release was, which may be where
        // the previous case of a table clicked.
        release(QPointF(0, 0));
    }
    int steps() const { return doc->undoStack.undoList.count; }
    // Right press through the canvas; the menu is answered with the entry index.
    void menu(QPointF p, int entry) {
        // The answer is queued before the press, because the press is what opens the menu and asks
        // for it.
        answerer->replyIndex(entry);
        press(p, Qt::RightButton);
        release(p, Qt::RightButton);
    }
};

// Two open curves and a closed one. A: (1,1) (3,1) (5,1), node 1's out-handle at (3.5, 0);
// B: (1,4) (6,4); C closed: (1,6) (6,5) (3,7.5). B's node 1 and C's node 1 are 0.5 from (6, 4.5).
VectorShape hoverShape() {
    Curve a = curveOf({{1, 1}, {3, 1}, {5, 1}});
    // The pulled handle bows the segment from (3, 1) to (5, 1). A quarter of the way along, the
    // curve passes near (3.52, 0.58), so the point (3.5, 0) is about 0.58 from the curve and
    // counts as near it even while the handle is hidden.
    a.nodes[1].outhandle = {3.5f, 0.0f};
    return shapeOf({a, curveOf({{1, 4}, {6, 4}}), curveOf({{1, 6}, {6, 5}, {3, 7.5f}}, true)});
}

TEST_F(BezierToolTest, HoverStateFollowsSelectionCursorAndShift) {
    struct Case {
        const char* name;
        Refs selection;
        Point2f cursor;
        bool shift;
        CurveToolState state;
        // Elements of a curve with n nodes are numbered in three runs: node k is k, its in-handle
        // n + k, its out-handle 2n + k. Node 1's out-handle in a curve of three is thus 2 * 3 + 1
        // = 7. A pair of -1 means that neither a node nor a handle is hovered.
        std::int64_t element, curve;
    };
    // Each entry is a node index followed by a curve index: {2, 0} is the last node of curve 0,
    // {0, 1} the first node of curve 1.
    const Refs none, endA{{2, 0}}, middleA{{1, 0}}, two{{2, 0}, {0, 1}};
    const Case cases[] = {
        {"nothing, empty space", none, {7, 2.5f}, false, CURVE_STATE_NEW, -1, -1},
        {"nothing, on a node", none, {1, 1}, false, CURVE_STATE_EDIT, 0, 0},
        {"nothing, near a segment", none, {3.5f, 4.3f}, false, CURVE_STATE_INSERT, -1, -1},
        // Handles of unselected nodes are no candidates: the curve under it counts instead.
        {"nothing, on a hidden handle", none, {3.5f, 0}, false, CURVE_STATE_INSERT, -1, -1},
        {"equal distances: the later curve is visited first",
         none,
         {6, 4.5f},
         false,
         CURVE_STATE_EDIT,
         1,
         2},
        {"end, empty space", endA, {7, 2.5f}, false, CURVE_STATE_EXTEND, -1, -1},
        {"end, other end of its curve", endA, {1, 1}, false, CURVE_STATE_JOIN, 0, 0},
        {"end, other end with Shift", endA, {1, 1}, true, CURVE_STATE_EDIT, 0, 0},
        {"end, end of another curve", endA, {6, 4}, false, CURVE_STATE_JOIN, 1, 1},
        {"end, a middle node", endA, {3, 1}, false, CURVE_STATE_EDIT, 1, 0},
        {"end, a node of a closed curve", endA, {1, 6}, false, CURVE_STATE_EDIT, 0, 2},
        {"end, itself", endA, {5, 1}, false, CURVE_STATE_EDIT, 2, 0},
        {"end, near a segment", endA, {3.5f, 4.3f}, false, CURVE_STATE_INSERT, -1, -1},
        {"middle, empty space", middleA, {7, 2.5f}, false, CURVE_STATE_EDIT, -1, -1},
        {"middle, its out-handle", middleA, {3.5f, 0}, false, CURVE_STATE_EDIT, 7, 0},
        // The collapsed in-handle lies on node 0 as well: nodes are visited before handles.
        {"end, node and its collapsed handle", Refs{{0, 0}}, {1, 1}, false, CURVE_STATE_EDIT, 0, 0},
        {"two, end of another curve", two, {6, 4}, false, CURVE_STATE_EDIT, 1, 1},
        {"two, empty space", two, {7, 2.5f}, false, CURVE_STATE_EDIT, -1, -1},
    };
    // One document serves the whole table, since hovering must not change it; the step count after
    // the loop confirms that.
    start(hoverShape());
    for (const Case& c : cases) {
        // Node -1 of curve -1 empties the selection, so that the loop below builds exactly the one
        // the case asks for.
        tool().selectOnlyNode(-1, -1);
        for (const CurveNodeRef& ref : c.selection) tool().addNodeToSelection(ref.index, ref.curve);
        // The origin is about 1.41 from the nearest node, (1, 1), and so outside the hit distance.
        // Passing through it keeps one case's hover from being carried into the next.
        hover(at(0, 0));
        hover(at(c.cursor.x, c.cursor.y), c.shift ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(tool().getState(), c.state) << c.name;
        EXPECT_EQ(tool().getHoverElement(), c.element) << c.name;
        EXPECT_EQ(tool().getHoverCurve(), c.curve) << c.name;
    }
    EXPECT_EQ(steps(), 0);
}

TEST_F(BezierToolTest, ClickInEmptySpaceStartsACurveAndTheDragPullsSymmetricHandles) {
    start(shapeOf({}));
    SignalLog log;
    log.watch(&tool(), "tool");
    log.watch(&manager(), "manager");
    hover(at(2, 2));
    EXPECT_EQ(tool().getState(), CURVE_STATE_NEW);
    press(at(2, 2));
    // The manager's forwarding connection was made first, so it logs first.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"manager.changedCurrentLayer()", "tool.changedLayers()"}));
    // Checked before any drag: the press alone creates the curve, its node and the selection.
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(positions(curves()[0]), (std::vector<Point2f>{{2, 2}}));
    EXPECT_EQ(curves()[0].nodes[0].continuity, 1);
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{0, 0}}));
    // With n = 1 the out-handle is element 2 * 1 + 0 = 2. The press leaves that handle hovered,
    // which is why the following drag pulls the handle and not the node.
    EXPECT_EQ(tool().getHoverElement(), 2);
    EXPECT_TRUE(tool().isDragging());

    drag(at(3, 2.5f));
    const CurveNode& node = curves()[0].nodes[0];
    expectNear(node.outhandle, {3, 2.5f}, "out-handle under the cursor");
    // The mirror point is 2 * node - out-handle: (4 - 3, 4 - 2.5) = (1, 1.5). While a node is
    // being created both handles have the same length, unlike the later drag of one handle of a
    // smooth node.
    expectNear(node.inhandle, {1, 1.5f}, "in-handle mirrored");
    expectNear(node.pos, {2, 2}, "node stays");
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"manager.changedDrawing()", "tool.changedDrawing()"}));
    release(at(3, 2.5f));
    EXPECT_FALSE(tool().isDragging());
    EXPECT_FALSE(tool().isJustCreated());
    // The press and the drag after it share one undo step.
    EXPECT_EQ(steps(), 1);

    // A second curve in the same shape is not the layer's first.
    tool().selectOnlyNode(-1, -1);
    hover(at(6, 6));
    click(at(6, 6));
    EXPECT_EQ(curves().size(), 2u);
    // take() empties the log, so this covers everything since the first drag: the release, the
    // cleared selection and the second click emit none of the watched signals.
    EXPECT_TRUE(log.take().empty());
}

TEST_F(BezierToolTest, ExtendAppendsAtTheLastNodeAndReversesFromNodeZero) {
    struct Case {
        std::int64_t selected;
        std::vector<Point2f> expected;
    };
    // The new node is appended in both cases. When node 0 is selected the curve is reversed first,
    // so (1, 1) (3, 1) becomes (3, 1) (1, 1) and then gains (5, 2). The new node therefore ends up
    // at index 2 either way.
    const Case cases[] = {
        {1, {{1, 1}, {3, 1}, {5, 2}}},
        {0, {{3, 1}, {1, 1}, {5, 2}}},
    };
    for (const Case& c : cases) {
        documents.clear();
        start(shapeOf({curveOf({{1, 1}, {3, 1}})}));
        tool().selectOnlyNode(c.selected, 0);
        // (5, 2) is about 2.24 from (3, 1), beyond the hit distance, so the cursor counts as being
        // in empty space.
        hover(at(5, 2));
        ASSERT_EQ(tool().getState(), CURVE_STATE_EXTEND) << c.selected;
        click(at(5, 2));
        EXPECT_EQ(positions(curves()[0]), c.expected) << c.selected;
        EXPECT_EQ(tool().getSelectedNodes(), (Refs{{2, 0}})) << c.selected;
        EXPECT_EQ(tool().getHoverElement(), 8) << c.selected; // 3n - 1
        EXPECT_EQ(tool().getState(), CURVE_STATE_EDIT) << c.selected;
        EXPECT_EQ(steps(), 1);
    }
}

TEST_F(BezierToolTest, ClosingFromEitherEndMirrorsTheClosingHandles) {
    struct Case {
        std::int64_t selected;
        Point2f other;
        std::int64_t newSelection, hoverElement;
    };
    // n = 3: the last node's in-handle is element 2n - 1, node 0's out-handle element 2n.
    const Case cases[] = {{0, {5, 1}, 2, 5}, {2, {1, 1}, 0, 6}};
    for (const Case& c : cases) {
        documents.clear();
        Curve open = curveOf({{1, 1}, {3, 1}, {5, 1}});
        // Only the handles facing the inside of the curve are pulled. Those facing the future
        // closing segment stay on their nodes, so a mirrored position can only come from the
        // press.
        open.nodes[0].outhandle = {1.5f, 0};
        open.nodes[2].inhandle = {4, 0};
        start(shapeOf({open}));
        tool().selectOnlyNode(c.selected, 0);
        hover(at(c.other.x, c.other.y));
        ASSERT_EQ(tool().getState(), CURVE_STATE_JOIN) << c.selected;
        press(at(c.other.x, c.other.y));
        const Curve& closed = curves()[0];
        EXPECT_TRUE(closed.isClosed()) << c.selected;
        // The selection moves to the end that was clicked, and the hovered element is that node's
        // handle on the closing segment: the in-handle for the last node, the out-handle for node
        // 0.
        EXPECT_EQ(tool().getSelectedNodes(), (Refs{{c.newSelection, 0}})) << c.selected;
        EXPECT_EQ(tool().getHoverElement(), c.hoverElement) << c.selected;
        // Read before the release, which clears this flag.
        EXPECT_TRUE(tool().isJustCreated());
        // The mirrored handle belongs to the end that was selected before the press. Node 0 at (1,
        // 1) with out-handle (1.5, 0) gives (2 - 1.5, 2 - 0) = (0.5, 2); node 2 at (5, 1) with
        // in-handle (4, 0) gives (10 - 4, 2 - 0) = (6, 2).
        if (c.selected == 0) {
            expectNear(closed.nodes[0].inhandle, {0.5f, 2}, "node 0 in-handle = 2 pos - out");
        } else {
            expectNear(closed.nodes[2].outhandle, {6, 2}, "last out-handle = 2 pos - in");
        }
        EXPECT_EQ(closed.nodes[0].continuity, 1);
        EXPECT_EQ(closed.nodes[2].continuity, 1);
        release(at(c.other.x, c.other.y));
    }
}

TEST_F(BezierToolTest, JoinAppendsTheHoveredCurveInOrderAndShiftsTheIndex) {
    // The selected end must become the last node of its curve and the hovered end the first of the
    // other, so a curve is reversed when its end is on the wrong side. From first of 0 to last of
    // 1, both are: (3, 1) (1, 1) is followed by (5, 5) (3, 5) (1, 5).
    struct Case {
        const char* name;
        CurveNodeRef selected;
        Point2f hovered;
        std::vector<Point2f> joined;
        // The hovered node's place in the joined curve. It equals the node count of the selected
        // curve: 3 when curve 1 was selected, 2 when curve 0 was.
        CurveNodeRef newSelection;
    };
    // Curve 0: (1,1) (3,1); curve 1: (1,5) (3,5) (5,5).
    const Case cases[] = {
        // The removed curve came first: the joined one moves to index 0.
        {"last of 1 to first of 0",
         {2, 1},
         {1, 1},
         {{1, 5}, {3, 5}, {5, 5}, {1, 1}, {3, 1}},
         {3, 0}},
        {"last of 1 to last of 0",
         {2, 1},
         {3, 1},
         {{1, 5}, {3, 5}, {5, 5}, {3, 1}, {1, 1}},
         {3, 0}},
        {"first of 0 to first of 1",
         {0, 0},
         {1, 5},
         {{3, 1}, {1, 1}, {1, 5}, {3, 5}, {5, 5}},
         {2, 0}},
        {"first of 0 to last of 1",
         {0, 0},
         {5, 5},
         {{3, 1}, {1, 1}, {5, 5}, {3, 5}, {1, 5}},
         {2, 0}},
    };
    for (const Case& c : cases) {
        documents.clear();
        start(shapeOf({curveOf({{1, 1}, {3, 1}}), curveOf({{1, 5}, {3, 5}, {5, 5}})}));
        tool().selectOnlyNode(c.selected.index, c.selected.curve);
        hover(at(c.hovered.x, c.hovered.y));
        ASSERT_EQ(tool().getState(), CURVE_STATE_JOIN) << c.name;
        click(at(c.hovered.x, c.hovered.y));
        // Has to stop the test on failure, since the checks below index curve 0 and expect the
        // joined nodes there.
        ASSERT_EQ(curves().size(), 1u) << c.name;
        EXPECT_EQ(positions(curves()[0]), c.joined) << c.name;
        EXPECT_EQ(tool().getSelectedNodes(), Refs{c.newSelection}) << c.name;
        EXPECT_EQ(tool().getHoverElement(), 10 + c.newSelection.index) << c.name; // 2n + k
        EXPECT_EQ(tool().getHoverCurve(), 0) << c.name;
        EXPECT_EQ(curves()[0].nodes[std::size_t(c.newSelection.index)].continuity, 1) << c.name;
        EXPECT_EQ(steps(), 1) << c.name;
    }
}

TEST_F(BezierToolTest, InsertPutsANodeOnTheCurveAfterItsSegment) {
    struct Case {
        const char* name;
        Curve curve;
        Point2f cursor;
        std::size_t index;
        // The point of the segment nearest to the cursor. The closing segment runs along y = x
        // from (5, 5) to (1, 1), so (3, 3.2) projects to ((3 + 3.2) / 2, the same) = (3.1, 3.1).
        Point2f expected;
    };
    const Case cases[] = {
        {"open", curveOf({{1, 1}, {5, 1}}), {3, 1.3f}, 1, {3, 1}},
        // The closing segment is the last: the node goes after every other.
        {"closing segment", curveOf({{1, 1}, {5, 1}, {5, 5}}, true), {3, 3.2f}, 3, {3.1f, 3.1f}},
    };
    for (const Case& c : cases) {
        documents.clear();
        start(shapeOf({c.curve}));
        hover(at(c.cursor.x, c.cursor.y));
        ASSERT_EQ(tool().getState(), CURVE_STATE_INSERT) << c.name;
        EXPECT_EQ(tool().getInsertCurve(), 0);
        // The whole part is the segment and the fraction the parameter on it. The open case gives
        // 0.5, halfway along segment 0; the closing segment gives about 2.48, which is segment 2
        // at 0.48.
        const float position = tool().getInsertPosition();
        const auto s = std::size_t(std::floor(position));
        // Evaluated on the case's own curve, which the click does not touch. The position refers
        // to the segments before the insertion and would name another place once the new node is
        // in.
        const Point2f onCurve = c.curve.pointAt(s, position - float(s));
        click(at(c.cursor.x, c.cursor.y));
        const Curve& edited = curves()[0];
        ASSERT_EQ(edited.nodes.size(), c.curve.nodes.size() + 1) << c.name;
        expectNear(edited.nodes[c.index].pos, onCurve, c.name);
        expectNear(edited.nodes[c.index].pos, c.expected, c.name, 1e-3f);
        EXPECT_EQ(tool().getSelectedNodes(), (Refs{{std::int64_t(c.index), 0}})) << c.name;
        // The out-handle of the new node, counted with the enlarged n: 2 * 3 + 1 = 7 for the open
        // curve and 2 * 4 + 3 = 11 for the closed one. A drag straight after the insertion thus
        // pulls its handles.
        EXPECT_EQ(tool().getHoverElement(),
                  2 * std::int64_t(edited.nodes.size()) + std::int64_t(c.index));
        EXPECT_EQ(edited.isClosed(), c.curve.isClosed()) << c.name;
    }
}

TEST_F(BezierToolTest, ShiftClickAddsAndDraggingOneOfSeveralMovesAllWithTheirHandles) {
    Curve a = curveOf({{1, 1}, {3, 1}});
    a.nodes[0].outhandle = {1.5f, 0.5f};
    start(shapeOf({a, curveOf({{1, 5}, {3, 5}})}));
    hover(at(1, 1));
    click(at(1, 1));
    hover(at(3, 5), Qt::ShiftModifier);
    click(at(3, 5), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{0, 0}, {1, 1}}));
    // A plain click on a node outside the selection replaces it.
    hover(at(3, 1));
    click(at(3, 1));
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{1, 0}}));
    // Restores the pair of nodes by direct calls, which record no undo step and so do not count in
    // the total below.
    tool().selectOnlyNode(0, 0);
    tool().addNodeToSelection(1, 1);

    hover(at(1, 1));
    press(at(1, 1)); // on a selected node: nothing changes, the drag begins
    // The drag moves by (1, 2), and that offset is added to both selected nodes and to their
    // handles: (3, 5) goes to (4, 7) and the handle (1.5, 0.5) to (2.5, 2.5).
    drag(at(2, 3));
    expectNear(curves()[0].nodes[0].pos, {2, 3}, "dragged node");
    expectNear(curves()[0].nodes[0].outhandle, {2.5f, 2.5f}, "its handle");
    expectNear(curves()[1].nodes[1].pos, {4, 7}, "other selected node");
    expectNear(curves()[1].nodes[1].inhandle, {4, 7}, "its handle");
    expectNear(curves()[0].nodes[1].pos, {3, 1}, "unselected node");
    release(at(2, 3));
    // One step for each left press: the click, the Shift click, the replacing click, and the press
    // with its drag.
    EXPECT_EQ(steps(), 4);
    // Copied before the recalculation, so equality means the drag had already brought the bounds
    // up to date.
    Point3f min = data().boundsMin, max = data().boundsMax;
    data().updateBounds();
    EXPECT_EQ(min, data().boundsMin);
    EXPECT_EQ(max, data().boundsMax);
}

TEST_F(BezierToolTest, DraggingAHandleSelectsOnlyItsNodeAndKeepsItSmooth) {
    Curve a = curveOf({{1, 1}, {3, 1}, {5, 1}});
    a.nodes[1].inhandle = {2, 1};
    a.nodes[1].outhandle = {4, 1};
    // Without continuity 1 the node would be a corner, and the expectation that the opposite
    // handle turns along would not apply.
    a.nodes[1].continuity = 1;
    start(shapeOf({a}));
    tool().selectOnlyNode(0, 0);
    tool().addNodeToSelection(1, 0);
    hover(at(4, 1));
    // Nodes 1 and 2 are each exactly 1 away from (4, 1) while the handle is at distance 0, so the
    // nearer element wins although nodes are visited first.
    ASSERT_EQ(tool().getHoverElement(), 7); // 2n + 1
    press(at(4, 1));
    // The press alone keeps both nodes selected; the selection shrinks to the handle's node only
    // once the drag moves.
    EXPECT_EQ(tool().getSelectedNodes().size(), 2u);
    drag(at(3, 3));
    const CurveNode& node = curves()[0].nodes[1];
    // The out-handle now points from (3, 1) along +y with length 2. The in-handle takes the
    // opposite direction but keeps its own length of 1, so it lands on (3, 0) and not at the
    // equal-length mirror point (3, -1).
    expectNear(node.outhandle, {3, 3}, "out-handle under the cursor");
    // Smooth: the in-handle turns opposite, keeping its length 1.
    expectNear(node.inhandle, {3, 0}, "in-handle opposite");
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{1, 0}}));
}

TEST_F(BezierToolTest, ShiftSnapsANodeToACellCentreThroughTheLayerMatrix) {
    // Pixel size 4 on a canvas of 8: cells two canvas units wide.
    start(shapeOf({curveOf({{1, 1}, {2, 1}})}), 4);
    // Rotation, unequal scales and an offset together make layer space differ from document space
    // in each respect, so a snap done in layer coordinates, or with the matrix parts in the wrong
    // order, would miss the cell centre.
    LayerTransform t;
    t.offsetX = 1.5f;
    t.offsetY = 0.5f;
    t.rotation = 30.0f;
    t.scaleX = 2.0f;
    t.scaleY = 0.5f;
    layer->setTransformKey(t, 0);
    const MatrixOld m = layer->getTransformAt(-1).toMatrix(Point3f{});
    // The node's position in the document. The cursor has to be placed there, because (1, 1) is
    // the node's position in the layer only.
    const Point2f node = m.transformPoint(Point2f{1, 1});
    hover(at(node.x, node.y));
    ASSERT_EQ(tool().getHoverElement(), 0);
    press(at(node.x, node.y));
    drag(at(3.3f, 4.9f), Qt::LeftButton, Qt::ShiftModifier);
    // Cells of 2: x 3.3 lies in [2, 4), centre 3; y 4.9 in [4, 6), centre 5.
    expectNear(m.transformPoint(curves()[0].nodes[0].pos), {3, 5}, "document position", 1e-3f);
    // Continues the same drag without Shift. The node must follow the cursor exactly, so the
    // earlier snap may not leave an offset behind.
    drag(at(3.3f, 4.8f));
    expectNear(m.transformPoint(curves()[0].nodes[0].pos), {3.3f, 4.8f}, "without Shift", 1e-3f);
}

TEST_F(BezierToolTest, ShiftTurnsAHandleToAMultipleOfFifteenDegrees) {
    Curve a = curveOf({{2, 2}, {6, 2}});
    a.nodes[0].outhandle = {3, 2};
    start(shapeOf({a}));
    tool().selectOnlyNode(0, 0);
    hover(at(3, 2));
    ASSERT_EQ(tool().getHoverElement(), 4);
    press(at(3, 2));
    // 2 units at 20 degrees below the x axis (y down) turn to 15 degrees, length kept.
    const float rad20 = 20.0f * 3.14159265f / 180.0f, rad15 = 15.0f * 3.14159265f / 180.0f;
    // 20 degrees is 5 away from 15 and 10 away from 30, so 15 is chosen. The cursor is near (3.88,
    // 2.68) and the handle ends near (3.93, 2.52), still 2 units from the node.
    drag(at(2 + 2 * std::cos(rad20), 2 + 2 * std::sin(rad20)), Qt::LeftButton, Qt::ShiftModifier);
    expectNear(curves()[0].nodes[0].outhandle, {2 + 2 * std::cos(rad15), 2 + 2 * std::sin(rad15)},
               "snapped handle", 1e-3f);
}

TEST_F(BezierToolTest, EveryLeftPressIsOneUndoStepThatGivesBackTheDumpBefore) {
    struct Case {
        const char* name;
        Refs selection;
        Point2f at;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"new curve", {}, {7, 2.5f}, Qt::NoModifier},
        {"select", {}, {1, 1}, Qt::NoModifier},
        {"press on the selected node", {{0, 0}}, {1, 1}, Qt::NoModifier},
        {"extend", {{2, 0}}, {7, 0.5f}, Qt::NoModifier},
        {"join", {{2, 0}}, {6, 4}, Qt::NoModifier},
        {"close", {{2, 0}}, {1, 1}, Qt::NoModifier},
        {"insert", {}, {3.5f, 4.3f}, Qt::NoModifier},
        {"empty space clears the selection", {{1, 0}}, {7, 2.5f}, Qt::NoModifier},
        {"shift select", {{0, 0}}, {6, 4}, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        documents.clear();
        start(hoverShape());
        for (const CurveNodeRef& ref : c.selection) tool().addNodeToSelection(ref.index, ref.curve);
        hover(at(c.at.x, c.at.y), c.modifiers);
        // Taken after the hover and just before the press, so the undo is compared with the exact
        // state the press started from.
        const std::string before = dumpDocument(*doc);
        click(at(c.at.x, c.at.y), Qt::LeftButton, c.modifiers);
        // Holds for presses that only change the selection too: select, Shift select, clearing it,
        // and pressing a node that is already selected.
        EXPECT_EQ(steps(), 1) << c.name;
        // Has to be taken before the undo, as it is the reference for the redo.
        const std::string after = dumpDocument(*doc);
        doc->undo();
        EXPECT_EQ(dumpDocument(*doc), before) << c.name;
        doc->redo();
        EXPECT_EQ(dumpDocument(*doc), after) << c.name;
    }
}

TEST_F(BezierToolTest, UndoUnderTheSelectionAndAnOpenMenuChangesNothingStale) {
    start(shapeOf({curveOf({{1, 1}, {3, 1}})}));
    hover(at(6, 6));
    click(at(6, 6)); // curve 1, selected, hover on its out-handle
    hover(at(6, 6.1f));
    ASSERT_EQ(tool().getHoverCurve(), 1);
    // The menu's answer undoes the new curve first, as the main window may.
    answerer->replyBy([&](const DialogRequest&) {
        // Runs while the tool is waiting for the menu's answer, so the curve the menu was opened
        // on is gone when the answer arrives.
        doc->undo();
        DialogReply reply;
        reply.index = 7; // delete curve
        return reply;
    });
    press(at(6, 6.1f), Qt::RightButton);
    release(at(6, 6.1f), Qt::RightButton);
    const std::string dumpAfterUndo = dumpDocument(*doc);
    // The stale answer must not delete curve 0 in place of the curve that vanished.
    EXPECT_EQ(curves().size(), 1u);
    EXPECT_EQ(positions(curves()[0]), (std::vector<Point2f>{{1, 1}, {3, 1}}));
    // The selection still names curve 1: the next move drops it; a drag changes nothing.
    hover(at(6, 6));
    EXPECT_TRUE(tool().getSelectedNodes().empty());
    // Selects node 0 of curve 5 while only one curve exists, so the press and drag meet a
    // reference that is out of range.
    tool().addNodeToSelection(0, 5);
    press(at(6, 6));
    drag(at(6.5f, 6));
    release(at(6.5f, 6));
    doc->undo();
    EXPECT_EQ(dumpDocument(*doc), dumpAfterUndo);
}

TEST_F(BezierToolTest, UndoDuringADragLeavesTheDragWithoutATarget) {
    start(shapeOf({}));
    hover(at(2, 2));
    press(at(2, 2));
    drag(at(3, 2));
    // Removes the curve whose handle is being dragged while the button is still down. The next
    // move and the release must neither bring it back nor reach for its node.
    doc->undo();
    drag(at(4, 2));
    EXPECT_TRUE(curves().empty());
    release(at(4, 2));
}

class BezierMenuTest : public BezierToolTest {
protected:
    // Opens the node menu on node (x, y) and chooses entry.
    void nodeMenu(Point2f node, int entry) {
        // The offset of 0.05 units is half a window pixel, far inside the hit distance. A node
        // also wins over its own collapsed handles here, since nodes are visited first.
        hover(at(node.x + 0.05f, node.y));
        menu(at(node.x + 0.05f, node.y), entry);
    }
    // Compares the stored bounds with freshly computed ones. The copies are needed because
    // updateBounds() overwrites the values in place.
    void expectFreshBounds(const char* what) {
        const Point3f min = data().boundsMin, max = data().boundsMax;
        data().updateBounds();
        EXPECT_EQ(min, data().boundsMin) << what;
        EXPECT_EQ(max, data().boundsMax) << what;
    }
};

// The values are positions in the node menu, because the answerer replies by index; the order must
// stay that of the menu. The menus on empty space and on a handle have a single entry, chosen with
// 0.
enum NodeEntry {
    SHARP = 0,
    SMOOTH,
    NO_HANDLES,
    DELETE_NODE,
    BREAK,
    SELECT_ALL,
    COPY,
    DELETE_CURVE
};

TEST_F(BezierMenuTest, CopyAndPasteOfAClosedCurveGivesAClosedCurveWithEveryNodeSelected) {
    start(shapeOf({curveOf({{1, 1}, {4, 1}, {2, 4}}, true)}));
    nodeMenu({4, 1}, COPY);
    // Copying leaves the document alone and so records no step.
    EXPECT_EQ(steps(), 0);
    ASSERT_EQ(answerer->requests().size(), 1u);
    EXPECT_EQ(answerer->requests()[0].labels.size(), 8);
    hover(at(7, 7));
    // Created after the copy, so the log holds only what the paste emits.
    SignalLog log;
    log.watch(&tool(), "tool");
    menu(at(7, 7), 0);
    EXPECT_EQ(answerer->requests()[1].labels.size(), 1);
    ASSERT_EQ(curves().size(), 2u);
    EXPECT_TRUE(curves()[1].isClosed());
    // The pasted curve keeps the copied positions; the cursor at (7, 7) does not move it.
    EXPECT_EQ(positions(curves()[1]), positions(curves()[0]));
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(log.joined(), "tool.changedDrawing()");
    expectFreshBounds("paste");
}

TEST_F(BezierMenuTest, PasteWithAnEmptyClipboardRecordsAStepAndChangesNothing) {
    start(shapeOf({curveOf({{1, 1}, {4, 1}})}));
    const std::string before = dumpDocument(*doc);
    SignalLog log;
    log.watch(&tool(), "tool");
    hover(at(7, 7));
    menu(at(7, 7), 0);
    // Choosing paste records a step and reports a drawing change even though there is nothing to
    // paste.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(log.joined(), "tool.changedDrawing()");
    doc->undo();
    EXPECT_EQ(dumpDocument(*doc), before);
    EXPECT_EQ(curves().size(), 1u);
}

TEST_F(BezierMenuTest, NodeEntriesEditTheCurveAndKeepTheBoundsFresh) {
    Curve three = curveOf({{1, 1}, {4, 1}, {4, 4}});
    three.nodes[1].inhandle = {3, 0};
    three.nodes[1].outhandle = {5, 2};
    three.nodes[1].continuity = 1;
    struct Case {
        const char* name;
        Curve curve;
        Point2f node;
        int entry;
        // One list of positions for each curve that should remain, in curve order; closed runs
        // parallel to it. Both are empty when the curve is deleted.
        std::vector<std::vector<Point2f>> expected;
        std::vector<bool> closed;
    };
    const Curve closed = curveOf({{1, 1}, {4, 1}, {4, 4}}, true);
    // Breaking doubles the node. In an open curve it ends one part and begins the next. A closed
    // curve stays one curve, rotated to start at the broken node and end on its copy: (4, 1) (4,
    // 4) (1, 1) (4, 1). Breaking at an open end leaves the nodes as they were, yet still counts as
    // a step.
    const Case cases[] = {
        {"delete a middle node", three, {4, 1}, DELETE_NODE, {{{1, 1}, {4, 4}}}, {false}},
        {"break an open curve",
         three,
         {4, 1},
         BREAK,
         {{{1, 1}, {4, 1}}, {{4, 1}, {4, 4}}},
         {false, false}},
        {"break a closed curve",
         closed,
         {4, 1},
         BREAK,
         {{{4, 1}, {4, 4}, {1, 1}, {4, 1}}},
         {false}},
        {"break at an open end", three, {1, 1}, BREAK, {{{1, 1}, {4, 1}, {4, 4}}}, {false}},
        {"delete the curve", three, {4, 4}, DELETE_CURVE, {}, {}},
        {"no handles", three, {4, 1}, NO_HANDLES, {{{1, 1}, {4, 1}, {4, 4}}}, {false}},
    };
    for (const Case& c : cases) {
        documents.clear();
        start(shapeOf({c.curve}));
        // Gives the tool a selection beforehand, so that finding it empty after the entry shows
        // that the entry cleared it.
        tool().selectOnlyNode(0, 0);
        nodeMenu(c.node, c.entry);
        EXPECT_EQ(steps(), 1) << c.name;
        // Must stop on a mismatch, because the loop below indexes expected and closed by the
        // actual number of curves.
        ASSERT_EQ(curves().size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < curves().size(); ++i) {
            EXPECT_EQ(positions(curves()[i]), c.expected[i]) << c.name;
            EXPECT_EQ(curves()[i].isClosed(), c.closed[i]) << c.name;
        }
        if (c.entry != NO_HANDLES) EXPECT_TRUE(tool().getSelectedNodes().empty()) << c.name;
        expectFreshBounds(c.name);
    }
    // No handles puts both on the node and keeps the continuity.
    EXPECT_EQ(curves()[0].nodes[1].inhandle, (Point2f{4, 1}));
    // These checks read the document left by the loop's last pass, so the no handles case has to
    // remain last in the table.
    EXPECT_EQ(curves()[0].nodes[1].outhandle, (Point2f{4, 1}));
    EXPECT_EQ(curves()[0].nodes[1].continuity, 1);
}

TEST_F(BezierMenuTest, DeletingTheLastNodeRemovesTheCurve) {
    start(shapeOf({curveOf({{1, 1}, {4, 1}}), curveOf({{6, 6}})}));
    nodeMenu({6, 6}, DELETE_NODE);
    // A curve without nodes is removed from the shape and not kept as an empty entry.
    ASSERT_EQ(curves().size(), 1u);
    EXPECT_EQ(positions(curves()[0]), (std::vector<Point2f>{{1, 1}, {4, 1}}));
    expectFreshBounds("delete last node");
}

TEST_F(BezierMenuTest, HandleStylesAndSelectAll) {
    Curve a = curveOf({{1, 1}, {4, 1}, {7, 1}});
    a.nodes[1].inhandle = {3, 0};
    a.nodes[1].outhandle = {5, 0};
    a.nodes[1].continuity = 1;
    start(shapeOf({a}));
    // Sharp: handles off the node stay where they are; the node becomes a corner.
    nodeMenu({4, 1}, SHARP);
    EXPECT_EQ(curves()[0].nodes[1].continuity, 0);
    EXPECT_EQ(curves()[0].nodes[1].inhandle, (Point2f{3, 0}));
    // Smooth on node 0: both collapsed handles go halfway to their neighbours (node 2 for the
    // in-handle, since neighbours wrap); pointing the same way, they are not turned.
    nodeMenu({1, 1}, SMOOTH);
    EXPECT_EQ(curves()[0].nodes[0].continuity, 1);
    expectNear(curves()[0].nodes[0].outhandle, {2.5f, 1}, "out-handle halfway to node 1");
    expectFreshBounds("smooth");
    // One step each for the sharp and the smooth entry. Select all adds none, as the same count
    // further down shows.
    EXPECT_EQ(steps(), 2);
    nodeMenu({7, 1}, SELECT_ALL);
    EXPECT_EQ(tool().getSelectedNodes(), (Refs{{0, 0}, {1, 0}, {2, 0}}));
    EXPECT_EQ(steps(), 2);

    // Remove handle: the hovered out-handle of node 1 goes onto the node, a corner.
    tool().selectOnlyNode(1, 0);
    // The sharp entry above left this node a corner. Setting 1 directly makes the later check for
    // 0 depend on the remove handle entry alone.
    curves()[0].nodes[1].continuity = 1;
    hover(at(5, 0.05f));
    ASSERT_EQ(tool().getHoverElement(), 7);
    menu(at(5, 0.05f), 0);
    EXPECT_EQ(answerer->requests().back().labels.size(), 1);
    EXPECT_EQ(curves()[0].nodes[1].outhandle, (Point2f{4, 1}));
    EXPECT_EQ(curves()[0].nodes[1].continuity, 0);
    EXPECT_EQ(steps(), 3);
    expectFreshBounds("remove handle");
}

TEST_F(BezierToolTest, RefusedLayersWarnOnceAndRecordNothing) {
    // Builds its own document because start() adds a vector layer. The fixture's doc and layer
    // stay null here, so the undo count is read from d.
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1), "bitmap");
    canvas->selectTool(TOOL_CURVES, 0);
    // The refusal is a dialog, and its answer has to be queued before the click that brings it up.
    answerer->replyIndex(0);
    click(at(2, 2));
    ASSERT_EQ(answerer->requests().size(), 1u);
    EXPECT_TRUE(answerer->requests()[0].text.contains("vector layers"));
    EXPECT_EQ(answerer->requests()[0].labels, QStringList{"OK"});

    DocumentLayer* reference = testdoc::addVectorLayer(d, hoverShape(), "reference");
    reference->reference = true;
    const std::string before = dumpDocument(d);
    answerer->replyIndex(0);
    hover(at(1.1f, 1));
    click(at(1, 1));
    drag(at(2, 2));
    // The click and the move after it together add a single warning to the earlier one.
    ASSERT_EQ(answerer->requests().size(), 2u);
    EXPECT_TRUE(answerer->requests()[1].text.contains("reference layer"));
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    EXPECT_EQ(dumpDocument(d), before);
}

TEST_F(BezierToolTest, MiddlePressPansWithoutAStep) {
    start(shapeOf({}));
    hover(at(2, 2));
    press(at(2, 2), Qt::MiddleButton);
    release(at(2, 2), Qt::MiddleButton);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(curves().empty());
    // Sent straight to the tool, past the canvas, to show that the tool itself declines the middle
    // button.
    QMouseEvent event(QEvent::MouseButtonPress, at(2, 2), Qt::MiddleButton, Qt::MiddleButton,
                      Qt::NoModifier);
    EXPECT_FALSE(tool().canvasMousePressEvent(&event, doc, canvas->getView().matrix));
}

TEST_F(BezierToolTest, EscapeClearsTheSelectionThenDeclines) {
    start(hoverShape());
    tool().selectOnlyNode(1, 0);
    EXPECT_TRUE(tool().cancelAction());
    EXPECT_TRUE(tool().getSelectedNodes().empty());
    // With nothing left to clear the tool returns false, which tells the caller that it did not
    // use the cancel.
    EXPECT_FALSE(tool().cancelAction());
}

TEST_F(BezierToolTest, ALayerThatMapsNowhereTakesNoNode) {
    start(shapeOf({}));
    LayerTransform flat;
    // A zero scale gives the layer a matrix without an inverse, so the cursor has no position in
    // the layer where a node could go.
    flat.scaleX = 0.0f;
    layer->setTransformKey(flat, 0);
    hover(at(2, 2));
    QMouseEvent event(QEvent::MouseButtonPress, at(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(tool().canvasMousePressEvent(&event, doc, canvas->getView().matrix));
    EXPECT_TRUE(curves().empty());
    EXPECT_EQ(steps(), 0);
}

TEST_F(BezierToolTest, PaintingHidesThePathWhileDraggingAndShowsTheInsertMarker) {
    start(shapeOf({curveOf({{1, 1}, {7, 1}})}));
    auto render = [&] {
        // The paint state is prepared anew before each rendering, so the image reflects the latest
        // hover and drag.
        tool().prepareForPaint(doc, canvas->getView().matrix);
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        tool().render(&image);
        return image;
    };
    // The path runs along window y = 20, its nodes at x = 20 and 80; (50, 23) lies 3 pixels
    // below it.
    auto alphaAround = [](const QImage& image, int x, int y) {
        // A line centred on y = 20 lies on the border between pixel rows 19 and 20, so either row
        // may hold the stronger coverage and the larger alpha is taken.
        return std::max(qAlpha(image.pixel(x, y - 1)), qAlpha(image.pixel(x, y)));
    };
    hover(at(4, 6));
    QImage image = render();
    EXPECT_GT(alphaAround(image, 50, 20), 100);
    // Shows that the path alone does not reach this pixel, which makes it a valid probe for the
    // insert marker below.
    EXPECT_EQ(qAlpha(image.pixel(50, 23)), 0);

    hover(at(4, 1.3f));
    ASSERT_EQ(tool().getState(), CURVE_STATE_INSERT);
    image = render();
    EXPECT_GT(qAlpha(image.pixel(50, 23)), 128) << "the marker's fill";

    tool().selectOnlyNode(1, 0);
    hover(at(7, 1));
    press(at(7, 1));
    drag(at(7, 2));
    ASSERT_TRUE(tool().isDragging());
    image = render();
    // The path would now run from (20, 20) to (80, 30), through (50, 25).
    EXPECT_EQ(alphaAround(image, 50, 25), 0);
    // Neither the new course nor the old one is drawn while the drag lasts; the path appears again
    // after the release.
    EXPECT_EQ(alphaAround(image, 50, 20), 0);
    release(at(7, 2));
    image = render();
    EXPECT_GT(alphaAround(image, 50, 25), 100);
}

} // namespace
