// The shared layer geometry of the canvas tools on a rotated, scaled and offset layer (which
// catches a reversed matrix product), group bounds, and picking layers under a point.
#include "interface/tools/qtcanvastool.h"

#include "core/document.h"
#include "support/documentbuilder.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using testimage::fromAscii;

// Canvas to window: 10 window pixels per unit, canvas origin at (10, 10).
MatrixOld testView() {
    MatrixOld scale, shift;
    scale.makeScale(10.0f, 10.0f, 1.0f);
    shift.makeTranslation(10.0f, 10.0f, 0.0f);
    return product(scale, shift);
}

// A 4 x 2 layer (centre (2, 1)) scaled by (2, 1), turned 90 degrees and moved by (5, 0): local
// (x, y) goes to (2 - (y - 1), 1 + 2 (x - 2)) + (5, 0) on the canvas.
struct TurnedLayer {
    std::unique_ptr<Document> document = testdoc::makeDocument(16, 16);
    DocumentLayer* layer = nullptr;

    TurnedLayer() {
        layer = testdoc::addBitmapLayer(*document, fromAscii({".k..", "...."}), "turned");
        LayerTransform t;
        t.offsetX = 5.0f;
        t.rotation = 90.0f;
        t.scaleX = 2.0f;
        layer->setTransformKey(t, 0);
    }
};

void expectNear(QPointF actual, float x, float y) {
    EXPECT_NEAR(actual.x(), x, 1e-3) << actual.x() << "," << actual.y();
    EXPECT_NEAR(actual.y(), y, 1e-3) << actual.x() << "," << actual.y();
}

TEST(CanvasToolGeometry, LayerPointsMapThroughTheLayerFirstThenTheView) {
    TurnedLayer f;
    const MatrixOld view = testView();
    // (3, 1) - pivot = (1, 0); scaled (2, 0); turned (0, 2); + pivot (2, 3); + offset (7, 3).
    expectNear(qtCanvasTool::layerPointToWindow(view, *f.layer, {3.0f, 1.0f}), 80.0f, 40.0f);
    for (const Point2f p : {Point2f{0.0f, 0.0f}, Point2f{3.5f, -2.25f}, Point2f{-7.0f, 11.0f}}) {
        const Point2f back = qtCanvasTool::windowToLayerPoint(
            view, *f.layer, qtCanvasTool::layerPointToWindow(view, *f.layer, p));
        EXPECT_NEAR(back.x, p.x, 1e-4);
        EXPECT_NEAR(back.y, p.y, 1e-4);
    }
    // A layer scaled to nothing maps nowhere and is never hit.
    LayerTransform flat;
    flat.scaleX = 0.0f;
    f.layer->setTransformKey(flat, 0);
    EXPECT_TRUE(std::isnan(qtCanvasTool::windowToLayerPoint(view, *f.layer, {20, 20}).x));
    EXPECT_FALSE(
        qtCanvasTool::hitTestLayer(20, 20, f.document.get(), f.layer, view, nullptr, false));
}

TEST(CanvasToolGeometry, CurrentLayerOutlineIsTheAreaThenTheContentInWindowPoints) {
    TurnedLayer f;
    const QMArray<Point2f> outline =
        qtCanvasTool::currentLayerOutline(f.document.get(), testView(), true);
    ASSERT_EQ(outline.count, 8);
    // Area (0, 0)-(4, 2), then the content: the pixel (1, 0), so (1, 0)-(2, 1).
    const float expected[8][2] = {{90, -20}, {90, 60}, {70, 60}, {70, -20},
                                  {90, 0},   {90, 20}, {80, 20}, {80, 0}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(outline[i].x, expected[i][0], 1e-3) << i;
        EXPECT_NEAR(outline[i].y, expected[i][1], 1e-3) << i;
    }
    EXPECT_EQ(qtCanvasTool::currentLayerOutline(f.document.get(), testView(), false).count, 4);
    EXPECT_EQ(qtCanvasTool::currentLayerOutline(nullptr, testView(), true).count, 0);
    f.document->currentLayer = nullptr;
    EXPECT_EQ(qtCanvasTool::currentLayerOutline(f.document.get(), testView(), true).count, 0);
}

TEST(CanvasToolGeometry, ChildrenBoundsAreInTheGroupsOwnSpace) {
    auto d = testdoc::makeDocument(8, 8);
    auto* group = new DocumentLayer(QMString("group"));
    d->addLayerAtPath(group, QMString(""));
    LayerTransform g;
    g.offsetX = 10.0f;
    group->setTransformKey(g, 0);
    Point3f min, max;
    EXPECT_FALSE(qtCanvasTool::childrenBoundsInLayer(*group, min, max));

    // An 8 x 8 child (centre (4, 4)) at half size moved by (2, 3): its area spans (4, 5)-(8, 9)
    // on the canvas, (-6, 5)-(-2, 9) in the group.
    DocumentLayer* child = testdoc::addChildLayer(*d, group, "child", 1);
    LayerTransform c;
    c.offsetX = 2.0f;
    c.offsetY = 3.0f;
    c.scaleX = c.scaleY = 0.5f;
    child->setTransformKey(c, 0);
    ASSERT_TRUE(qtCanvasTool::childrenBoundsInLayer(*group, min, max));
    EXPECT_NEAR(min.x, -6.0f, 1e-4);
    EXPECT_NEAR(min.y, 5.0f, 1e-4);
    EXPECT_NEAR(max.x, -2.0f, 1e-4);
    EXPECT_NEAR(max.y, 9.0f, 1e-4);
}

// Three layers on an 8 x 8 canvas seen 1:1 (identity view), top first: "top" opaque only at
// (5, 5), "middle" opaque at (1, 1), a group holding "inner" (opaque at (6, 1)). Each is hit on
// its content box, (x, y) to (x + 2, y + 2) with the tolerance.
struct Stack {
    std::unique_ptr<Document> document = testdoc::makeDocument(8, 8);
    DocumentLayer* group = nullptr;
    DocumentLayer* inner = nullptr;
    DocumentLayer* middle = nullptr;
    DocumentLayer* top = nullptr;

    Stack() {
        group = new DocumentLayer(QMString("group"));
        document->addLayerAtPath(group, QMString(""));
        inner = new DocumentLayer(
            std::make_shared<FrameImageDataBitmap>(testdoc::markedImage(8, 8, 3, 6, 1)),
            QMString("inner"));
        group->insertChild(inner, -1);
        middle = testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 2, 1, 1), "middle");
        top = testdoc::addBitmapLayer(*document, testdoc::markedImage(8, 8, 1, 5, 5), "top");
    }
    DocumentLayer* under(float x, float y, bool* opaque) {
        return qtCanvasTool::layerUnderPoint(x, y, document.get(), document->master.children,
                                             MatrixOld(), opaque);
    }
};

TEST(CanvasToolGeometry, LayerUnderPointPrefersOpaquePixelsAndSkipsHiddenSubtrees) {
    Stack s;
    struct Case {
        float x, y;
        const char* expected; // null: none
        bool opaque;
    };
    const Case cases[] = {
        {1.5f, 1.5f, "middle", true}, // through the transparent top pixel
        {5.2f, 5.7f, "top", true},
        {3.0f, 3.0f, "middle", false}, // the content box's edge, a transparent pixel
        {6.5f, 1.5f, "inner", true},   // a descendant's opaque pixel beats the boxes above it
        {6.9f, 6.9f, "top", false},    // one unit of tolerance beyond the maximum
        {7.1f, 5.5f, nullptr, false},
        {-0.1f, 3.0f, nullptr, false},
    };
    auto check = [&](const Case& c) {
        bool opaque = !c.opaque;
        DocumentLayer* found = s.under(c.x, c.y, &opaque);
        EXPECT_EQ(found ? found->name : QMString("none"),
                  QMString(c.expected ? c.expected : "none"))
            << c.x << "," << c.y;
        EXPECT_EQ(opaque, c.opaque) << c.x << "," << c.y;
    };
    for (const Case& c : cases) check(c);

    // Hidden layers are never found, nor are the children of a hidden group.
    s.top->frames[0].visible = false;
    check({5.2f, 5.7f, nullptr, false});
    s.group->frames[0].visible = false;
    check({6.5f, 1.5f, nullptr, false});
}

TEST(CanvasToolGeometry, AGroupStaysCurrentWhenTheClickFallsOnADescendant) {
    Stack s;
    s.document->setCurrentLayer(s.group);
    bool opaque = true;
    EXPECT_EQ(s.under(6.5f, 1.5f, &opaque), s.group);
    EXPECT_FALSE(opaque);
    // A plain layer being current changes nothing.
    s.document->setCurrentLayer(s.middle);
    EXPECT_EQ(s.under(6.5f, 1.5f, &opaque), s.inner);
}

TEST(CanvasToolGeometry, HitTestsReadCompactedLayersWithoutExpandingThem) {
    Stack s;
    s.document->setCurrentLayer(s.top);
    auto* middle = dynamic_cast<FrameImageDataBitmap*>(s.middle->getKeyImageData(-1));
    ASSERT_TRUE(middle->isCompacted());
    bool opaque = false;
    EXPECT_TRUE(qtCanvasTool::hitTestLayer(1.5f, 1.5f, s.document.get(), s.middle, MatrixOld(),
                                           &opaque, false));
    EXPECT_TRUE(opaque);
    // Inside the content box only: the content is the one pixel (1, 1), hit up to 3.
    EXPECT_TRUE(qtCanvasTool::hitTestLayer(2.9f, 2.9f, s.document.get(), s.middle, MatrixOld(),
                                           &opaque, false));
    EXPECT_FALSE(opaque);
    EXPECT_FALSE(qtCanvasTool::hitTestLayer(3.1f, 1.5f, s.document.get(), s.middle, MatrixOld(),
                                            &opaque, false));
    EXPECT_TRUE(middle->isCompacted());
    // With recurse, a group's descendants are tested after it.
    EXPECT_TRUE(qtCanvasTool::hitTestLayer(6.5f, 1.5f, s.document.get(), s.group, MatrixOld(),
                                           &opaque, true));
    EXPECT_TRUE(opaque);
}

TEST(CanvasToolGeometry, CursorsByKind) {
    for (int kind = TOOL_POINTER; kind <= TOOL_AREA_SELECT; ++kind)
        EXPECT_EQ(canvasCursorForKind(kind, false), Qt::ArrowCursor) << kind;
    const Qt::CursorShape expected[] = {
        Qt::ArrowCursor, Qt::BlankCursor, Qt::BlankCursor, Qt::BlankCursor, Qt::ArrowCursor,
        Qt::BlankCursor, Qt::BlankCursor, Qt::ArrowCursor, Qt::ArrowCursor, Qt::ArrowCursor};
    for (int kind = TOOL_POINTER; kind <= TOOL_AREA_SELECT; ++kind)
        EXPECT_EQ(canvasCursorForKind(kind, true), expected[kind]) << kind;
}

} // namespace
