// The animate-transform effect: the matrix it hands the renderer, worked out by hand for the
// repeat kinds, the resolution factor, the scale about the pivot and the sense of rotation.
#include "core/imageeffect/imageeffectanimatetransform.h"
#include "support/effectfixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

// A layer whose pivot is given; its key area does not matter here.
class PivotLayer : public EffectLayerView {
public:
    explicit PivotLayer(Point3f p) : pivot(p) {}
    Point3f getPivot() const override { return pivot; }
    Point3f getKeyImageAreaMin() const override { return {}; }
    Point3f getKeyImageAreaMax() const override { return {}; }

private:
    Point3f pivot;
};

struct Settings {
    double duration = 0.0;
    int repeat = 0;
    Point2f direction{1.0f, 0.0f};
    double speed = 0.0;
    double rotation = 0.0;
    double scale = 1.0;
};

MatrixOld transformAt(const Settings& s, float time, const EffectLayerView* layer,
                      int pixelWidth = 32, const MatrixOld& layerMatrix = MatrixOld()) {
    ImageEffectAnimateTransform effect(true);
    effect.findParameter("duration", 0)->setDouble(s.duration);
    effect.findParameter("repeat", 0)->setChoiceIndex(s.repeat);
    effect.findParameter("direction", 0)->setPoint2D(s.direction);
    effect.findParameter("speed", 0)->setDouble(s.speed);
    effect.findParameter("rotationSpeed", 0)->setDouble(s.rotation);
    effect.findParameter("scaleSpeed", 0)->setDouble(s.scale);
    EffectRenderContext ctx = effectfixture::context(32, layer);
    ctx.pixelWidth = pixelWidth;
    ctx.time = time;
    ctx.layerMatrix = layerMatrix;
    const QMArray<MatrixOld> transforms = effect.getTransforms(ctx);
    EXPECT_EQ(transforms.count, 1);
    return transforms.count == 1 ? transforms[0] : MatrixOld();
}

void expectIdentity(const MatrixOld& m) {
    const MatrixOld identity;
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], identity.m[i]) << i;
}

} // namespace

TEST(ImageEffectAnimateTransform, DeclaresItsParametersAndChangesNoPixels) {
    ImageEffectAnimateTransform effect(false);
    EXPECT_EQ(effect.getType(), 24);
    EXPECT_EQ(effect.getVersion(), 1);
    ASSERT_EQ(effect.getParameterCount(), 6);
    const char* keys[] = {"duration", "repeat",        "direction",
                          "speed",    "rotationSpeed", "scaleSpeed"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(effect.indexOfParameter(keys[i]), i);
    EXPECT_EQ(effect.getParameter("scaleSpeed", 0).getDouble(), 1.0);
    EXPECT_EQ(effect.getParameter("direction", 0).getPoint2D(), (Point2f{1.0f, 0.0f}));
    IntImage image = effectfixture::photo(8);
    const IntImage before = image;
    effect.setEnabledAtFrame(true, 0);
    effect.apply(image, effectfixture::context(8, nullptr));
    EXPECT_EQ(std::memcmp(image.getData(), before.getData(), image.getByteCount()), 0);
}

TEST(ImageEffectAnimateTransform, RepeatFoldsTheTime) {
    // Speed 10 along +x at t = 2 s: the translation is 10 x the folded time.
    const PivotLayer layer({3.0f, 4.0f, 0.0f});
    struct Case {
        double duration;
        int repeat;
        float x;
    };
    const Case cases[] = {{0.0, 0, 20.0f}, {0.0, 1, 20.0f}, {0.0, 2, 20.0f},
                          {1.5, 0, 5.0f},  {1.5, 2, 10.0f}, {1.5, 1, 15.0f}};
    for (const Case& c : cases) {
        Settings s;
        s.duration = c.duration;
        s.repeat = c.repeat;
        s.speed = 10.0;
        const MatrixOld m = transformAt(s, 2.0f, &layer);
        EXPECT_FLOAT_EQ(m.m[12], c.x) << c.duration << " " << c.repeat;
        EXPECT_EQ(m.m[13], 0.0f);
        EXPECT_EQ(m.m[0], 1.0f);
        EXPECT_EQ(m.m[5], 1.0f);
    }
    // The direction's y points up the canvas.
    Settings up;
    up.direction = {0.0f, 1.0f};
    up.speed = 10.0;
    EXPECT_FLOAT_EQ(transformAt(up, 2.0f, &layer).m[13], -20.0f);
}

TEST(ImageEffectAnimateTransform, DefaultsWithoutLayerOrWithBadValuesGiveTheIdentity) {
    const PivotLayer layer({3.0f, 4.0f, 0.0f});
    expectIdentity(transformAt(Settings(), 5.0f, &layer));
    Settings moving;
    moving.speed = 10.0;
    moving.rotation = 30.0;
    moving.scale = 2.0;
    expectIdentity(transformAt(moving, 5.0f, nullptr));
    expectIdentity(transformAt(moving, std::numeric_limits<float>::infinity(), &layer));
    Settings badRepeat = moving;
    badRepeat.repeat = 3;
    expectIdentity(transformAt(badRepeat, 5.0f, &layer));
    Settings huge = moving;
    huge.speed = 1e300;
    expectIdentity(transformAt(huge, 5.0f, &layer));
}

TEST(ImageEffectAnimateTransform, ScalesAboutThePivot) {
    // The pivot goes through the layer matrix: (1, 2) moved by (5, 7) is (6, 9).
    const PivotLayer layer({1.0f, 2.0f, 0.0f});
    MatrixOld moved;
    moved.makeTranslation(5.0f, 7.0f, 0.0f);
    Settings shrink;
    shrink.scale = 0.0;
    // c = (0 - 1) t + 1: at 1 s everything collapses onto the pivot, at 2 s it is reflected
    // through it.
    const MatrixOld collapsed = transformAt(shrink, 1.0f, &layer, 32, moved);
    const Point2f a = collapsed.transformPoint(Point2f{20.0f, -3.0f});
    EXPECT_FLOAT_EQ(a.x, 6.0f);
    EXPECT_FLOAT_EQ(a.y, 9.0f);
    const Point2f b =
        transformAt(shrink, 2.0f, &layer, 32, moved).transformPoint(Point2f{8.0f, 4.0f});
    EXPECT_FLOAT_EQ(b.x, 4.0f);
    EXPECT_FLOAT_EQ(b.y, 14.0f);

    // Half the pixel size: the pivot (6, 9) becomes (3, 4.5), movement and growth halve.
    Settings both;
    both.speed = 10.0;
    both.scale = 2.0;
    const MatrixOld half = transformAt(both, 2.0f, &layer, 16, moved);
    // c = (2 - 1) x 2 x 0.5 + 1 = 2; the pivot stays, shifted by 10 x 2 x 0.5 = 10.
    const Point2f p = half.transformPoint(Point2f{3.0f, 4.5f});
    EXPECT_FLOAT_EQ(p.x, 13.0f);
    EXPECT_FLOAT_EQ(p.y, 4.5f);
    const Point2f q = half.transformPoint(Point2f{4.0f, 4.5f});
    EXPECT_FLOAT_EQ(q.x, 15.0f);
    EXPECT_FLOAT_EQ(q.y, 4.5f);
}

TEST(ImageEffectAnimateTransform, PositiveRotationTurnsXTowardsY) {
    // 90 degrees per second for 1 s about the pivot (10, 20): a point right of the pivot ends
    // below it on the canvas (y grows downwards).
    const PivotLayer layer({10.0f, 20.0f, 0.0f});
    Settings turn;
    turn.rotation = 90.0;
    const Point2f p = transformAt(turn, 1.0f, &layer).transformPoint(Point2f{11.0f, 20.0f});
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 21.0f, 1e-5f);
}
