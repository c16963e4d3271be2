// The layer transform tool on a shown canvas: the hit order of its handles, the pivot that stays
// put for the layer and every descendant while scaling and rotating, Shift steps and axes, groups
// and their children with one undo step, the scale guard at the pivot and click-to-select.
#include "interface/tools/qtlayertransformtool.h"

#include "core/frameimagedatavector.h"
#include "support/documentdump.h"
#include "support/signallog.h"
#include "toolcanvasfixture.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace {

// The 8 x 8 canvas at 10 window pixels per unit from (10, 10).
MatrixOld fixtureView() {
    MatrixOld scale, shift;
    scale.makeScale(10.0f, 10.0f, 1.0f);
    shift.makeTranslation(10.0f, 10.0f, 0.0f);
    return product(scale, shift);
}

Point2f canvasPoint(const DocumentLayer& layer, Point3f local) {
    // The default matrix stands in for the view, so the "window" point that comes back is in
    // canvas units. The z of the local point is dropped.
    const QPointF p = qtCanvasTool::layerPointToWindow(MatrixOld(), layer, {local.x, local.y});
    return {float(p.x()), float(p.y())};
}

Point3f localPoint(const DocumentLayer& layer, Point2f canvas) {
    // The inverse of canvasPoint for the same layer: a canvas point taken into the layer's units
    // now can be sent back through canvasPoint later to see whether the layer has moved under it.
    const Point2f p = qtCanvasTool::windowToLayerPoint(MatrixOld(), layer, {canvas.x, canvas.y});
    return {p.x, p.y, 0.0f};
}

QPointF window(Point2f p) {
    return QPointF(p.x, p.y);
}

// Point p turned by degrees about centre, in window coordinates (y down: clockwise on screen).
Point2f turned(Point2f p, Point2f centre, double degrees) {
    // The divisor is 180 / pi. Turning (60, 50) by 90 about (50, 50) gives x = 10, y = 0 and so
    // the point (50, 60), which is below the centre on screen.
    const double r = degrees / 57.295779513082195;
    const double x = p.x - centre.x, y = p.y - centre.y;
    return {float(centre.x + x * std::cos(r) - y * std::sin(r)),
            float(centre.y + x * std::sin(r) + y * std::cos(r))};
}

// The angle the tool sees for a drag from `from` to `to` about centre: events carry whole
// window pixels.
float dragAngle(Point2f centre, Point2f from, Point2f to) {
    // Only the end point is rounded here, so callers must pass a start that already lies on whole
    // pixels, as the press did. The difference of the two angles is not wrapped, which holds as
    // long as the drag does not cross the negative x axis as seen from the centre.
    const QPoint end = QPointF(to.x, to.y).toPoint();
    return float((std::atan2(end.y() - centre.y, end.x() - centre.x) -
                  std::atan2(from.y - centre.y, from.x - centre.x)) *
                 57.295779513082195);
}

void expectNear(Point2f a, Point2f b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

class TransformToolTest : public ToolCanvasTest {
protected:
    qtLayerTransformTool* tool() { return manager().getTransformTool(); }
    qtLayerTransformTool* select() {
        // Goes through the canvas, as a user's choice of tool would, instead of activating the
        // tool object directly. The tests call it once their document and layers exist.
        canvas->selectTool(TOOL_TRANSFORM, 0);
        return tool();
    }
    // The handles of the current layer as the next paint would place them.
    TransformHandles handlesNow(Document& d) {
        // Computed afresh on each call from the current layer and the current view, so a result
        // kept from before a drag still describes the old place. The second argument tells whether
        // the current layer is the document's master.
        return transformHandles(*d.getCurrentLayer(), d.getCurrentLayer() == &d.master,
                                canvas->getView().matrix);
    }
    // A full 8 x 8 opaque layer: content (0, 0)-(8, 8), pivot (4, 4) at window (50, 50).
    DocumentLayer* addFullLayer(Document& d, const char* name) {
        return testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 7, 0, 0, 8, 8), name);
    }
};

TEST(TransformHandleHits, OrderIsRotationCornersSidesPivot) {
    // Handles laid out by hand, far apart unless a case puts two together.
    auto base = [] {
        TransformHandles h;
        h.visible = true;
        // Content corners run row by row: top left, top right, bottom left, bottom right. The area
        // corners checked in later tests go round instead, with the bottom right at index 2. Side
        // handles are ordered left, right, top, bottom.
        const Point2f corners[4] = {{0, 0}, {100, 0}, {0, 100}, {100, 100}};
        for (int i = 0; i < 4; ++i) h.contentCorners[i] = corners[i];
        h.sideHandles[0] = {0, 50};
        h.sideHandles[1] = {100, 50};
        h.sideHandles[2] = {50, 0};
        h.sideHandles[3] = {50, 100};
        h.pivotHandle = {50, 50};
        h.rotationHandle = {50, -40};
        return h;
    };
    struct Case {
        const char* name;
        // May be null, which leaves the base layout as it is. Otherwise it alters a copy made for
        // this case, so no case affects the next.
        std::function<void(TransformHandles&)> arrange;
        Point2f press;
        bool rotating, scalingX, scalingY, movingPivot;
    };
    const Case cases[] = {
        {"corner", nullptr, {3, 2}, false, true, true, false},
        // A small layer: the left side handle 5 px from the corner; the corner takes both axes.
        {"corner beats side",
         [](TransformHandles& h) {
             // The press at (1, 3) is about 2.2 px from this side handle and 3.2 px from the
             // corner at (0, 0). The corner wins by its rank, not by being nearer.
             h.sideHandles[0] = {0, 5};
         },
         {1, 3},
         false,
         true,
         true,
         false},
        {"left side", nullptr, {4, 48}, false, true, false, false},
        {"bottom side", nullptr, {52, 97}, false, false, true, false},
        {"two sides at once",
         [](TransformHandles& h) {
             // The press at (33, 31) is about 3.2 px from both handles. Sides do not exclude each
             // other, so the left one adds the x axis and the top one the y axis.
             h.sideHandles[0] = {30, 30};
             h.sideHandles[2] = {36, 30};
         },
         {33, 31},
         false,
         true,
         true,
         false},
        {"pivot", nullptr, {54, 47}, false, false, false, true},
        {"pivot under a side handle",
         [](TransformHandles& h) {
             // The pivot lands exactly on the left side handle, and the side takes the press. The
             // test of scales across the pivot further down relies on this order.
             h.pivotHandle = {0, 50};
         },
         {1, 50},
         false,
         true,
         false,
         false},
        {"rotation before a corner",
         [](TransformHandles& h) {
             h.rotationHandle = {0, 0};
         },
         {1, 1},
         true,
         false,
         false,
         false},
        {"rotation hides the pivot",
         [](TransformHandles& h) {
             // The press at (50, -39) is 1 px from the rotation handle and 1 px from the pivot, so
             // distance cannot decide and the order does.
             h.pivotHandle = {50, -38};
         },
         {50, -39},
         true,
         false,
         false,
         false},
        {"nothing", nullptr, {75, 25}, false, false, false, false},
        {"beyond the radius", nullptr, {7.5f, 0}, false, false, false, false},
        {"hidden handles",
         [](TransformHandles& h) { h.visible = false; },
         {3, 2},
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        TransformHandles h = base();
        if (c.arrange) c.arrange(h);
        // The last argument is the hit radius in pixels. It explains the case at (7.5, 0): half a
        // pixel too far from the top left corner, with no other handle near.
        const TransformHandleHit hit = hitTransformHandles(h, c.press, 7.0f);
        EXPECT_EQ(hit.rotating, c.rotating) << c.name;
        EXPECT_EQ(hit.scalingX, c.scalingX) << c.name;
        EXPECT_EQ(hit.scalingY, c.scalingY) << c.name;
        EXPECT_EQ(hit.movingPivot, c.movingPivot) << c.name;
    }
}

TEST(TransformScaleArithmetic, GuardAndDescendantWeights) {
    const Point2f pivot{50, 50};
    // The factor is the ratio of the two distances from the pivot: 20 / 10 = 2. The result is an
    // optional, so it may be dereferenced only where a factor is expected; the cases below that
    // return none are tested as false instead.
    EXPECT_FLOAT_EQ(*scaleStepFactor(pivot, {60, 50}, {70, 50}), 2.0f);
    EXPECT_FLOAT_EQ(*scaleStepFactor(pivot, {60, 50}, {40, 50}), 1.0f); // across: a distance
    EXPECT_FALSE(scaleStepFactor(pivot, {50, 50}, {70, 50}));           // from the pivot
    // An end point 0.3 px from the pivot counts as being on it. Accepting it would shrink the
    // layer to 3 % in one step, and the next step would start from almost nothing.
    EXPECT_FALSE(scaleStepFactor(pivot, {60, 50}, {50.3f, 50}));        // onto it
    EXPECT_FALSE(scaleStepFactor(pivot, {60, 50}, {NAN, 50}));
    EXPECT_FALSE(scaleStepFactor(pivot, {60, 50}, {INFINITY, 50}));

    // The flags x and y name the axes dragged on the ancestor; the two angles are the rotations of
    // ancestor and descendant in degrees. Just their difference matters: 30 and 750 differ by 720,
    // two full turns, and give the same factors as no turn at all.
    struct Case {
        bool x, y;
        float ancestor, descendant;
        Point3f factors;
    };
    // f = 3, g = 2: along the dragged axis (1 - w) g + 1, across it w g + 1, w = a / 90.
    const Case cases[] = {
        {true, true, 0, 37, {3, 3, 3}},   {true, false, 10, 10, {3, 1, 1}},
        {true, false, 0, 90, {1, 3, 1}},  {false, true, 0, -90, {3, 1, 1}},
        {true, false, 0, 45, {2, 2, 1}},  {true, false, 0, 135, {2, 2, 1}},
        {true, false, 0, 180, {3, 1, 1}}, {true, false, 0, 270, {1, 3, 1}},
        {true, false, 360, 0, {3, 1, 1}}, {false, true, 30, 750, {1, 3, 1}},
        {false, false, 0, 45, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // For a drag along x with the descendant at 45, w = 0.5 and both its axes get 0.5 * 2 + 1
        // = 2. At 135 the axes lie just as far from the dragged one, so the result is the same; at
        // 180 they are parallel again and x gets the full 3. The z factor leaves 1 only when both
        // axes are dragged.
        const Point3f k = descendantScaleFactors(3.0f, c.x, c.y, c.ancestor, c.descendant);
        EXPECT_NEAR(k.x, c.factors.x, 1e-4) << c.ancestor << " " << c.descendant;
        EXPECT_NEAR(k.y, c.factors.y, 1e-4) << c.ancestor << " " << c.descendant;
        EXPECT_NEAR(k.z, c.factors.z, 1e-4) << c.ancestor << " " << c.descendant;
    }
    // Rounds to the nearest multiple of 15 and does not wrap: 37 / 15 is about 2.5 but below it,
    // so 2 * 15 = 30, and 367.6 / 15 is just above 24.5, so 25 * 15 = 375. Wrapping to 15 here
    // would make a layer past a full turn jump back.
    EXPECT_EQ(snappedRotation(37.0f), 30.0f);
    EXPECT_EQ(snappedRotation(-8.0f), -15.0f);
    EXPECT_EQ(snappedRotation(367.6f), 375.0f);
}

TEST_F(TransformToolTest, HandlesOfARotatedLayerKeepAFortyPixelArmTowardsItsTop) {
    Document& d = addDocument();
    DocumentLayer* layer =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1, 2, 2, 4, 2), "block");
    LayerTransform t;
    // Rotation and scale act about the middle of the canvas, (4, 4), not about the pivot, which is
    // the centre (4, 3) of the content. That is why the pivot handle moves too: it is 1 unit above
    // the middle, 0.25 after the scale, and the quarter turn puts it at canvas (4.25, 4), window
    // (52.5, 50).
    t.rotation = 90.0f;
    t.scaleX = t.scaleY = 0.25f;
    layer->setTransformKey(t, 0);
    const TransformHandles h = handlesNow(d);
    EXPECT_TRUE(h.visible);
    // Content (2, 2)-(6, 4): top middle (4, 2) lies 2 local units above the centre (4, 4), a
    // half unit on the canvas after the scale, turned to the right of it: canvas (4.5, 4).
    expectNear(h.rotationArmBase, {55, 50}, 1e-3f, "arm base");
    expectNear(h.pivotHandle, {52.5f, 50}, 1e-3f, "pivot (4, 3)");
    // The local top points to +x on the screen; the arm keeps 40 window pixels.
    expectNear(h.rotationHandle, {95, 50}, 1e-3f, "rotation handle");
    expectNear(h.contentCorners[0], {55, 45}, 1e-3f, "top-left corner");
    // The area is the whole 8 x 8 image, not its content: corner (8, 8) is (4, 4) from the middle,
    // (1, 1) after the scale and (-1, 1) after the turn, hence canvas (3, 5).
    expectNear(h.areaCorners[2], {40, 60}, 1e-3f, "area bottom-right");
}

TEST_F(TransformToolTest, PressOnNothingWithNoLayerUnderItDeclinesSoTheCanvasPans) {
    Document& d = addDocument();
    testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1, 0, 0, 2, 2), "corner");
    select();
    // The event is built by hand to read the return value, which the press helper does not hand
    // back. Window (80, 80) is canvas (7, 7), outside the layer's content (0, 0)-(2, 2) and away
    // from its handles.
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(80, 80), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    EXPECT_FALSE(tool()->canvasMousePressEvent(&event, &d, canvas->getView().matrix));
    const MatrixOld before = canvas->getView().matrix;
    // The same press again, now through the canvas: with the tool declining it, the drag has to
    // change the view and leave the undo list empty.
    press(QPointF(80, 80));
    drag(QPointF(70, 75));
    release(QPointF(70, 75));
    EXPECT_NE(std::memcmp(before.m, canvas->getView().matrix.m, sizeof before.m), 0);
    EXPECT_EQ(d.undoStack.undoList.count, 0);
}

// Random transforms of a layer, a bitmap child and a vector child; drags of the side, corner
// and rotation handles. The pivot's canvas point stays put, and so does the point of each child
// that lay on it.
TEST_F(TransformToolTest, PivotStaysFixedForTheLayerAndEveryDescendant) {
    // The fixed seed makes every run draw the same numbers, so a failure reported for a round can
    // be repeated. An additional draw anywhere in the loop changes all the rounds after it.
    std::mt19937 random(20240611u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 6; ++round) {
        documents.clear();
        Document& d = addDocument();
        DocumentLayer* layer =
            testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 5, 1, 2, 5, 4), "parent");
        DocumentLayer* child = testdoc::addChildLayer(d, layer, "bitmap child", 9);
        auto* vector =
            new DocumentLayer(std::make_shared<FrameImageDataVector>(), QMString("vector child"));
        layer->insertChild(vector, -1);
        auto randomTransform = [&](float scale) {
            LayerTransform t;
            t.offsetX = unit(random);
            t.offsetY = unit(random);
            t.rotation = 180.0f * unit(random);
            // The factor stays between 0.7 and 1.3 times the base scale, so no layer starts out
            // mirrored or with a scale of zero, which localPoint could not invert.
            t.scaleX = scale * (1.0f + 0.3f * unit(random));
            t.scaleY = scale * (1.0f + 0.3f * unit(random));
            return t;
        };
        layer->setTransformKey(randomTransform(1.0f), 0);
        child->setTransformKey(randomTransform(0.7f), 0);
        vector->setTransformKey(randomTransform(1.2f), 0);
        d.setCurrentLayer(layer);
        canvas->adoptCurrentDocument();
        select();

        // The pivot's canvas point is stored before the first drag and carried into the units of
        // each child. The children have other pivots of their own, so it is these carried points,
        // not their pivots, that must map back to the same place. They are not renewed between the
        // four drags, which lets small errors add up and be noticed.
        const Point2f fixed = canvasPoint(*layer, layer->getPivot());
        const Point3f onChild = localPoint(*child, fixed);
        const Point3f onVector = localPoint(*vector, fixed);
        auto expectFixed = [&](const std::string& what) {
            expectNear(canvasPoint(*layer, layer->getPivot()), fixed, 2e-3f, what + " layer");
            expectNear(canvasPoint(*child, onChild), fixed, 2e-3f, what + " bitmap child");
            expectNear(canvasPoint(*vector, onVector), fixed, 2e-3f, what + " vector child");
        };
        const TransformHandles h = handlesNow(d);
        const char* names[] = {"right side", "bottom side", "corner", "rotation"};
        for (int k = 0; k < 4; ++k) {
            // The handle as it lies now; the first three scale, the last one turns.
            const TransformHandles now = handlesNow(d);
            // Compared with the handles from before the first drag. The tolerance is the 2e-3
            // canvas units of expectFixed times 10 pixels per unit.
            expectNear(now.pivotHandle, h.pivotHandle, 2e-2f, names[k]);
            const Point2f from = k == 0   ? now.sideHandles[1]
                                 : k == 1 ? now.sideHandles[3]
                                 : k == 2 ? now.contentCorners[3]
                                          : now.rotationHandle;
            // Mouse events carry whole pixels, so the press point is rounded first and the drag
            // target is worked out from the rounded point.
            const QPointF p(std::round(from.x), std::round(from.y));
            press(p);
            // Either scaling flag will do for the first three handles, because on a small or
            // turned layer a press on a side may catch a corner or a second side as well.
            ASSERT_TRUE(k == 3 ? tool()->isRotating()
                               : tool()->isScalingX() || tool()->isScalingY())
                << names[k] << " round " << round;
            const Point2f f{float(p.x()), float(p.y())};
            const Point2f pivot = now.pivotHandle;
            // The turn is at most 50 degrees either way. The scaling target lies on the line from
            // the pivot through the press, at 0.5 to 1.5 times the distance, so it does not meet
            // the guard at the pivot.
            const Point2f out = k == 3 ? turned(f, pivot, 50.0 * unit(random))
                                       : pivot + (f - pivot) * (1.0f + 0.5f * unit(random));
            drag(window(out));
            // A second step, up to 3 px off in each direction, leaves the straight line. The pivot
            // must hold over a chain of uneven steps, not just for one clean one.
            drag(window(out + Point2f{3.0f * unit(random), 3.0f * unit(random)}));
            release(window(out));
            expectFixed(names[k]);
        }
        for (DocumentLayer* l : {layer, child, vector}) {
            // Fixed points alone would not reveal a scale that has gone to zero or NaN in a layer,
            // so the stored values are looked at as well.
            const LayerTransform t = l->getTransformAt(-1);
            for (float s : {t.scaleX, t.scaleY})
                EXPECT_TRUE(std::isfinite(s) && s != 0.0f) << round;
        }
    }
}

TEST_F(TransformToolTest, ShiftRotationLandsOnAbsoluteFifteenDegreeSteps) {
    Document& d = addDocument();
    DocumentLayer* layer = addFullLayer(d, "layer");
    LayerTransform t;
    t.rotation = 10.0f;
    t.scaleX = t.scaleY = 0.5f;
    layer->setTransformKey(t, 0);
    select();
    const TransformHandles h = handlesNow(d);
    // The start is rounded as the press will be, and the targets are then turned from this rounded
    // point, so the requested 27 degrees hold to within a pixel's rounding.
    const QPointF p(std::round(h.rotationHandle.x), std::round(h.rotationHandle.y));
    const Point2f from{float(p.x()), float(p.y())};
    // 10 + 27 = 37 degrees: 30 with Shift (not 10 + 30), 37 without.
    press(p, Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(tool()->isRotating());
    drag(window(turned(from, h.pivotHandle, 27.0)), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(layer->getTransformAt(-1).rotation, 30.0f, 1e-3);
    const Point2f free = turned(from, h.pivotHandle, 27.5);
    // Shift is let go in the middle of the drag. The angle must come from the 10 degrees at the
    // press plus the whole turn since then; going on from the snapped 30 would lose the part that
    // snapping cut off.
    drag(window(free));
    EXPECT_NEAR(layer->getTransformAt(-1).rotation, 10.0f + dragAngle(h.pivotHandle, from, free),
                1e-3);
    release(window(turned(from, h.pivotHandle, 27.5)));
    // Three kinds of events, snapped drag, free drag and release, form one gesture and so one undo
    // step.
    EXPECT_EQ(d.undoStack.undoList.count, 1);
}

TEST_F(TransformToolTest, ShiftMovesFollowTheLargerComponentSinceThePress) {
    Document& d = addDocument();
    DocumentLayer* layer = addFullLayer(d, "layer");
    DocumentLayer* child = testdoc::addChildLayer(d, layer, "child", 4);
    d.setCurrentLayer(layer);
    select();
    press(QPointF(30, 70));
    // Window (30, 70) is canvas (2, 6): inside the opaque layer but well away from its corners,
    // sides and pivot, so the press starts a move.
    ASSERT_TRUE(tool()->isMoving());
    drag(QPointF(60, 80), Qt::LeftButton, Qt::ShiftModifier); // (3, 1): along x
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetX, 3.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetY, 0.0f);
    // Five more down: the offset (3, 5) since the press, so along y.
    drag(QPointF(60, 130), Qt::LeftButton, Qt::ShiftModifier);
    // The step is added to the corrected offset: (3, 0) plus (0, 5) is (3, 5). Now y is larger, so
    // x falls back to 0 although the earlier step had put it at 3.
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetX, 0.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetY, 5.0f);
    // The child has an offset of its own, which takes the same correction as the parent's;
    // otherwise the two would drift apart on screen.
    EXPECT_FLOAT_EQ(child->getTransformAt(-1).offsetX, 0.0f);
    EXPECT_FLOAT_EQ(child->getTransformAt(-1).offsetY, 5.0f);
    drag(QPointF(50, 110)); // without Shift the drag goes on from the corrected place
    // From (0, 5) the pointer goes 10 px left and 20 px up, a step of (-1, -2), which gives (-1,
    // 3).
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetX, -1.0f);
    EXPECT_FLOAT_EQ(layer->getTransformAt(-1).offsetY, 3.0f);
    release(QPointF(50, 110));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
}

// A group without an image of its own holding two children.
TEST_F(TransformToolTest, GroupHandlesSurroundItsChildrenAndOneUndoRestoresThemAll) {
    Document& d = addDocument();
    auto* group = new DocumentLayer(QMString("group"));
    d.addLayerAtPath(group, QMString(""));
    auto addChild = [&](const char* name, std::uint32_t seed) {
        auto* child = new DocumentLayer(
            std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(8, 8, seed, 0, 0, 8, 8)),
            QMString(name));
        group->insertChild(child, -1);
        return child;
    };
    DocumentLayer* a = addChild("a", 1);
    DocumentLayer* b = addChild("b", 2);
    LayerTransform ta, tb;
    // Scaling about (4, 4) shrinks 8 units to 2 for this child and to 4 for the other one, which
    // is then moved by 2 in x.
    ta.scaleX = ta.scaleY = 0.25f; // the centre quarter: canvas (3, 3)-(5, 5)
    tb.offsetX = 2.0f;             // canvas (2, 0)-(10, 8)
    tb.scaleX = tb.scaleY = 0.5f;  // canvas (4, 2)-(8, 6)
    a->setTransformKey(ta, 0);
    b->setTransformKey(tb, 0);
    d.setCurrentLayer(group);
    // Drops whatever building the tree may have recorded, so the count of 3 below covers the three
    // gestures alone.
    d.undoStack.clear();
    canvas->adoptCurrentDocument();
    select();
    const std::string before = dumpDocument(d);

    const TransformHandles h = handlesNow(d);
    ASSERT_TRUE(h.visible);
    // The union of (3, 3)-(5, 5) and (4, 2)-(8, 6) is (3, 2)-(8, 6): each child supplies some of
    // the edges.
    expectNear(h.areaCorners[0], {40, 30}, 1e-3f, "children's bounds top-left (3, 2)");
    expectNear(h.areaCorners[2], {90, 70}, 1e-3f, "children's bounds bottom-right (8, 6)");

    // A press on a child moves the whole group.
    press(QPointF(75, 45));
    // The press is at canvas (6.5, 3.5), inside child b but about 11 px from the group's pivot
    // handle at (65, 50), so it neither grabs the pivot nor selects the child.
    ASSERT_TRUE(tool()->isMoving());
    EXPECT_EQ(d.getCurrentLayer(), group);
    drag(QPointF(65, 55));
    release(QPointF(65, 55));
    EXPECT_FLOAT_EQ(a->getTransformAt(-1).offsetX, -1.0f);
    EXPECT_FLOAT_EQ(b->getTransformAt(-1).offsetY, 1.0f);
    EXPECT_FLOAT_EQ(group->getTransformAt(-1).offsetX, -1.0f);

    // Scale and turn about the group's pivot: the children's points on it stay there.
    const Point2f fixed = canvasPoint(*group, group->getPivot());
    const Point3f onA = localPoint(*a, fixed), onB = localPoint(*b, fixed);
    const TransformHandles moved = handlesNow(d);
    const QPointF corner(std::round(moved.contentCorners[3].x),
                         std::round(moved.contentCorners[3].y));
    press(corner);
    ASSERT_TRUE(tool()->isScalingX() && tool()->isScalingY());
    drag(window(moved.pivotHandle +
                (Point2f{float(corner.x()), float(corner.y())} - moved.pivotHandle) * 1.5f));
    // Far from the last drag on purpose: the values checked below come from the drag, so the
    // position of the release must not add another step.
    release(QPointF(0, 0));
    // The scale has moved the top of the group and with it the rotation arm, so its handle has to
    // be looked up again.
    const TransformHandles scaled = handlesNow(d);
    const QPointF arm(std::round(scaled.rotationHandle.x), std::round(scaled.rotationHandle.y));
    press(arm);
    ASSERT_TRUE(tool()->isRotating());
    const Point2f armFrom{float(arm.x()), float(arm.y())};
    const Point2f armTo = turned(armFrom, scaled.pivotHandle, 35.0);
    drag(window(armTo));
    release(QPointF(0, 0));
    expectNear(canvasPoint(*a, onA), fixed, 2e-3f, "a");
    expectNear(canvasPoint(*b, onB), fixed, 2e-3f, "b");
    const float angle = dragAngle(scaled.pivotHandle, armFrom, armTo);
    EXPECT_NEAR(group->getTransformAt(-1).rotation, angle, 1e-3);
    // All three layers started at rotation 0, so each must end at exactly the angle of the drag.
    EXPECT_NEAR(a->getTransformAt(-1).rotation, angle, 1e-3);
    EXPECT_NEAR(b->getTransformAt(-1).rotation, angle, 1e-3);
    // The corner drag scales both axes by 1.5, so b goes from 0.5 to 0.75.
    EXPECT_NEAR(b->getTransformAt(-1).scaleX, 0.75f, 1e-3);
    EXPECT_EQ(d.undoStack.undoList.count, 3);

    // Undoes the turn and the scale and keeps the state that has just the move. It must differ
    // from the start, which proves that the third undo has something to restore in the group and
    // its children.
    const std::string afterMove = [&] {
        d.undo();
        d.undo();
        return dumpDocument(d);
    }();
    d.undo();
    EXPECT_EQ(dumpDocument(d), before);
    EXPECT_NE(afterMove, before);
}

TEST_F(TransformToolTest, AChildTurnedAQuarterStretchesAlongItsOwnYAxis) {
    Document& d = addDocument();
    DocumentLayer* parent = addFullLayer(d, "parent");
    DocumentLayer* child = testdoc::addChildLayer(d, parent, "child", 3);
    LayerTransform t;
    t.rotation = 90.0f;
    child->setTransformKey(t, 0);
    d.setCurrentLayer(parent);
    canvas->adoptCurrentDocument();
    select();
    // The right side handle at window (90, 50), 40 px from the pivot; out to 80 px: f = 2.
    press(QPointF(90, 50));
    ASSERT_TRUE(tool()->isScalingX());
    ASSERT_FALSE(tool()->isScalingY());
    drag(QPointF(130, 50));
    release(QPointF(130, 50));
    EXPECT_FLOAT_EQ(parent->getTransformAt(-1).scaleX, 2.0f);
    EXPECT_FLOAT_EQ(parent->getTransformAt(-1).scaleY, 1.0f);
    // The child's own y axis lies along the screen's x, so the stretch goes there. With f = 2 and
    // a quarter turn, w = 1: its x gets 0 * 1 + 1 = 1 and its y gets 1 * 1 + 1 = 2.
    EXPECT_NEAR(child->getTransformAt(-1).scaleX, 1.0f, 1e-5);
    EXPECT_NEAR(child->getTransformAt(-1).scaleY, 2.0f, 1e-5);
}

TEST_F(TransformToolTest, ScalesStayFiniteAndNonZeroAcrossThePivot) {
    Document& d = addDocument();
    DocumentLayer* layer = addFullLayer(d, "layer");
    select();
    auto expectSound = [&](const char* what) {
        // Read after each single drag, not just at the end, because a zero or NaN could be
        // overwritten by a later step.
        const LayerTransform t = layer->getTransformAt(-1);
        EXPECT_TRUE(std::isfinite(t.scaleX) && t.scaleX != 0.0f) << what << " " << t.scaleX;
        EXPECT_TRUE(std::isfinite(t.scaleY) && t.scaleY != 0.0f) << what << " " << t.scaleY;
        EXPECT_TRUE(std::isfinite(t.offsetX) && std::isfinite(t.offsetY)) << what;
    };
    // The pivot on the left side handle, window (10, 50): a press there scales, never divides
    // by the distance zero.
    layer->customPivot = true;
    // A custom pivot is given in layer units; with no transform yet, (0, 4) is window (10 + 0, 10
    // + 40), exactly the left side handle.
    layer->pivot = {0.0f, 4.0f};
    press(QPointF(10, 50));
    ASSERT_TRUE(tool()->isScalingX());
    ASSERT_FALSE(tool()->isMovingPivot());
    // The path lands on the pivot twice, so there are steps that end on it and steps that start
    // from it, and it also visits the other side. The last point is 1 px off the axis.
    for (const QPointF p :
         {QPointF(30, 50), QPointF(10, 50), QPointF(-20, 50), QPointF(10, 50), QPointF(40, 51)}) {
        drag(p);
        expectSound("on the pivot");
    }
    release(QPointF(40, 51));

    // From the right side handle through the pivot and out on the other side.
    layer->customPivot = false;
    d.undoStack.clear();
    // The first drag may have left the layer with another scale and offset, and the pivot is no
    // longer custom, so the places are computed anew.
    const TransformHandles h = handlesNow(d);
    const QPointF right(std::round(h.sideHandles[1].x), std::round(h.sideHandles[1].y));
    press(right);
    ASSERT_TRUE(tool()->isScalingX());
    const QPointF pivot(std::round(h.pivotHandle.x), std::round(h.pivotHandle.y));
    // Onto the pivot, a fifth of a pixel beside it, 20 px past it, back onto it and out again by
    // 30 px on the side where the drag began.
    for (const QPointF p :
         {pivot, pivot + QPointF(0.2, 0), pivot - QPointF(20, 0), pivot, pivot + QPointF(30, 0)}) {
        drag(p);
        expectSound("across the pivot");
    }
    release(pivot + QPointF(30, 0));
}

TEST_F(TransformToolTest, ClickOnAnotherLayerSelectsItAndTheNextMoveRecordsOneStep) {
    Document& d = addDocument();
    DocumentLayer* low =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 1, 0, 0, 2, 2), "low");
    DocumentLayer* high =
        testdoc::addBitmapLayer(d, testdoc::markedImage(8, 8, 2, 6, 6, 2, 2), "high");
    ASSERT_EQ(d.getCurrentLayer(), high);
    d.undoStack.clear();
    select();
    SignalLog log;
    log.watch(canvas.get(), "canvas");
    const std::string before = dumpDocument(d);
    click(pixel(1, 1));
    EXPECT_EQ(d.getCurrentLayer(), low);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"canvas.changedCurrentLayer()",
                                                    "canvas.changedTransform()"}));
    // The click changes the selection and places the handles but does not edit the layer, so no
    // undo step may exist yet.
    EXPECT_EQ(d.undoStack.undoList.count, 0);
    hover(pixel(4, 4));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    DumpOptions options;
    // The recorded step leaves the contents as they were. The dump matches even though low has
    // replaced high as the current layer, so it does not show which layer is current.
    EXPECT_EQ(dumpDocument(d, options), before);
    // A further move must not add a second step: the first one has already used up the pending
    // state.
    hover(pixel(5, 4));
    EXPECT_EQ(d.undoStack.undoList.count, 1);
    EXPECT_FALSE(tool()->isUndoPending());
}

TEST_F(TransformToolTest, PivotDragSetsACustomPivotInLayerUnits) {
    Document& d = addDocument();
    DocumentLayer* layer = addFullLayer(d, "layer");
    LayerTransform t;
    t.offsetX = 1.0f;
    layer->setTransformKey(t, 0);
    select();
    press(QPointF(60, 50)); // the pivot (4, 4) moved by 1
    ASSERT_TRUE(tool()->isMovingPivot());
    drag(QPointF(70, 30));
    release(QPointF(70, 30));
    EXPECT_TRUE(layer->customPivot);
    // Window (70, 30) is canvas (6, 2); taking off the layer's offset of 1 in x gives (5, 2) in
    // layer units.
    EXPECT_FLOAT_EQ(layer->pivot.x, 5.0f);
    EXPECT_FLOAT_EQ(layer->pivot.y, 2.0f);
    // Moving the pivot must not shift the picture, so the transform stays equal to the one set
    // above.
    EXPECT_EQ(layer->getTransformAt(-1), t);
    // Undo has to bring back the flag as well as the point, or the layer would keep a custom pivot
    // instead of following its content again.
    d.undo();
    EXPECT_FALSE(layer->customPivot);
}

} // namespace
