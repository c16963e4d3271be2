// Vector frame data: sampled bounds, tweening, equality, curve removal and drawing through a
// matrix; and vector layers tweening their image keys.
#include "core/frameimagedatavector.h"

#include "core/documentlayer.h"
#include "std_core/graphics/intimage.h"
#include "std_core/graphics/matrixold.h"
#include "support/imagebuilder.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

CurveNode corner(float x, float y) {
    CurveNode n;
    n.pos = n.inhandle = n.outhandle = {x, y};
    return n;
}

// A closed axis-aligned rectangle with collapsed handles.
Curve rectangle(float x0, float y0, float x1, float y1) {
    Curve c;
    c.nodes = {corner(x0, y0), corner(x1, y0), corner(x1, y1), corner(x0, y1)};
    c.isclosed = true;
    return c;
}

VectorShape filledRectangle(float x0, float y0, float x1, float y1) {
    VectorShape s;
    s.curves = {rectangle(x0, y0, x1, y1)};
    s.isfilled = true;
    s.hasstroke = false;
    s.fillcolor = {1, 1, 1, 1};
    return s;
}

void expectNear(Point3f got, Point3f expected) {
    EXPECT_NEAR(got.x, expected.x, 1e-5f);
    EXPECT_NEAR(got.y, expected.y, 1e-5f);
    EXPECT_EQ(got.z, expected.z);
}

} // namespace

TEST(FrameImageDataVector, DefaultsAndBounds) {
    FrameImageDataVector empty;
    EXPECT_FALSE(empty.shape.isfilled);
    EXPECT_TRUE(empty.shape.hasstroke);
    EXPECT_EQ(empty.boundsMin, (Point3f{0, 0, 0}));
    EXPECT_FALSE(empty.hasContent());
    EXPECT_EQ(empty.getCentre(), (Point3f{0, 0, 0}));
    EXPECT_TRUE(empty.canTween());

    VectorShape nodeless;
    nodeless.curves.resize(2);
    FrameImageDataVector hollow(nodeless);
    EXPECT_TRUE(hollow.hasContent());
    EXPECT_EQ(hollow.getAreaMin(), (Point3f{-1, -1, 0}));
    EXPECT_EQ(hollow.getAreaMax(), (Point3f{-1, -1, 0}));

    FrameImageDataVector square(filledRectangle(2, 3, 6, 7));
    // The sampled cubic lands on the corners up to rounding.
    expectNear(square.getContentMin(), {2, 3, 0});
    expectNear(square.getContentMax(), {6, 7, 0});

    // A bulging segment: y(t) = 30 t (1 - t), sampled at n / 99, peaks just under 7.5.
    VectorShape arc;
    Curve c;
    CurveNode a = corner(0, 0), b = corner(10, 0);
    a.outhandle = {0, 10};
    b.inhandle = {10, 10};
    c.nodes = {a, b};
    arc.curves = {c};
    FrameImageDataVector bulge(arc);
    EXPECT_NEAR(bulge.boundsMax.y, 7.5f, 0.01f);
    EXPECT_LT(bulge.boundsMax.y, 7.5f);
    expectNear(bulge.boundsMin, {0, 0, 0});
    EXPECT_NEAR(bulge.boundsMax.x, 10.0f, 1e-5f);

    // removeCurve finds the curve by identity and recomputes the bounds in every case.
    VectorShape two = filledRectangle(0, 0, 1, 1);
    two.curves.push_back(rectangle(5, 5, 9, 9));
    FrameImageDataVector data(two);
    expectNear(data.boundsMax, {9, 9, 0});
    const Curve stranger = rectangle(5, 5, 9, 9);
    data.removeCurve(&stranger);
    EXPECT_EQ(data.shape.curves.size(), 2u);
    data.removeCurve(&data.shape.curves[1]);
    ASSERT_EQ(data.shape.curves.size(), 1u);
    expectNear(data.boundsMax, {1, 1, 0});
    data.setShape(filledRectangle(3, 3, 4, 4));
    expectNear(data.boundsMin, {3, 3, 0});
}

TEST(FrameImageDataVector, EqualityComparesEveryField) {
    const VectorShape base = filledRectangle(1, 1, 4, 4);
    EXPECT_TRUE(base == base);
    std::vector<VectorShape> changed(10, base);
    changed[0].curves[0].nodes[1].pos.x = 4.5f;
    changed[1].curves[0].nodes[2].inhandle.y = 1.0f;
    changed[2].curves[0].nodes[3].outhandle.x = 0.0f;
    changed[3].curves[0].nodes[0].continuity = 1;
    changed[4].curves[0].isclosed = false;
    changed[5].curves.push_back(Curve());
    changed[6].opacity = 0.5f;
    changed[7].fillRule = 0;
    changed[8].strokecolor.a = 0.5;
    changed[9].strokewidth = 2.0f;
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_FALSE(base == changed[i]) << i;

    FrameImageDataVector data(base);
    auto copy = data.clone(true);
    EXPECT_TRUE(static_cast<FrameImageDataVector&>(*copy).shape == base);
    auto blank = data.clone(false);
    EXPECT_FALSE(blank->hasContent());
    EXPECT_FALSE(static_cast<FrameImageDataVector&>(*blank).shape.isfilled);
}

TEST(FrameImageDataVector, TweensTowardMatchingShapesOnly) {
    FrameImageDataVector from(filledRectangle(0, 0, 4, 4));
    VectorShape target = filledRectangle(2, 4, 8, 8);
    target.fillcolor = {0, 0, 0, 0};
    FrameImageDataVector to(target);
    auto mid = from.tween(to, 0.5f);
    ASSERT_NE(mid, nullptr);
    const VectorShape& m = static_cast<FrameImageDataVector&>(*mid).shape;
    EXPECT_EQ(m.curves[0].nodes[0].pos, (Point2f{1, 2}));
    EXPECT_EQ(m.curves[0].nodes[2].pos, (Point2f{6, 6}));
    EXPECT_EQ(m.fillcolor, (QMDoubleColor{0.5, 0.5, 0.5, 0.5}));
    expectNear(mid->getContentMin(), {1, 2, 0});

    VectorShape more = target;
    more.curves.push_back(rectangle(0, 0, 1, 1));
    auto unchanged = from.tween(FrameImageDataVector(more), 0.5f);
    ASSERT_NE(unchanged, nullptr);
    EXPECT_TRUE(static_cast<FrameImageDataVector&>(*unchanged).shape == from.shape);

    IntImage image(2, 2, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8);
    EXPECT_EQ(from.tween(FrameImageDataBitmap(image), 0.5f), nullptr);
}

TEST(FrameImageDataVector, DrawsThroughTheMatrix) {
    FrameImageDataVector data(filledRectangle(1, 1, 4, 3));
    const std::vector<std::string> clear = {"......", "......", "......", "......", "......"};
    IntImage plain = testimage::fromAscii({"......", "......", "......", "......", "......"});
    IntImage moved = plain, broken = plain;
    data.draw(&plain, nullptr);
    MatrixOld shift;
    shift.makeTranslation(1, 2, 0);
    data.draw(&moved, &shift);
    using Rows = std::vector<std::string>;
    EXPECT_EQ(testimage::toAscii(plain), (Rows{"......", ".www..", ".www..", "......", "......"}));
    EXPECT_EQ(testimage::toAscii(moved), (Rows{"......", "......", "......", "..www.", "..www."}));
    MatrixOld nan;
    nan.m[0] = std::numeric_limits<float>::quiet_NaN();
    data.draw(&broken, &nan);
    EXPECT_EQ(testimage::toAscii(broken), clear);
    data.draw(nullptr, nullptr);
}

TEST(FrameImageDataVector, VectorLayerKeysTween) {
    DocumentLayer layer(std::make_shared<FrameImageDataVector>(filledRectangle(0, 0, 4, 4)),
                        QMString("V"));
    layer.insertFrame(4);
    EXPECT_EQ(layer.getKind(), LAYER_KIND_VECTOR);
    layer.setKey(KEY_IMAGE, true, 4, false);
    static_cast<FrameImageDataVector&>(*layer.frames[4].image)
        .setShape(filledRectangle(4, 0, 8, 4));

    // A non-key frame draws the in-between shape.
    auto at1 = layer.makeTweenedImage(1);
    ASSERT_NE(at1, nullptr);
    expectNear(at1->getContentMin(), {1, 0, 0});
    auto at4 = layer.makeTweenedImage(4);
    expectNear(at4->getContentMin(), {4, 0, 0});

    // A new key between two keys stores the tween at its frame.
    layer.setKey(KEY_IMAGE, true, 2, true);
    ASSERT_NE(layer.frames[2].image, nullptr);
    expectNear(layer.frames[2].image->getContentMin(), {2, 0, 0});
    // Without tweening it copies the previous key.
    layer.tweening = false;
    layer.setKey(KEY_IMAGE, true, 3, true);
    expectNear(layer.frames[3].image->getContentMin(), {2, 0, 0});

    IntImage target = testimage::fromAscii({"..........", "..........", ".........."});
    layer.tweening = true;
    layer.drawFrame(&target, 1, nullptr);
    EXPECT_EQ(testimage::toAscii(target)[1], ".wwww.....");
}
