// Animate transform: the time folded by the repeat choice, then one matrix composed about the
// pivot, all in single precision as the layer matrices are.
#include "core/imageeffect/imageeffectanimatetransform.h"

#include "core/imageeffect/effectregistry.h"
#include "core/imageeffect/effectutil.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Declaration and lookup share these keys.
const char* const kDuration = "duration";
const char* const kRepeat = "repeat";
const char* const kDirection = "direction";
const char* const kSpeed = "speed";
const char* const kRotationSpeed = "rotationSpeed";
const char* const kScaleSpeed = "scaleSpeed";

QMParameter rate(const char* key, const char* label, double value) {
    QMParameter p(key, label);
    p.initDouble(value, true, false, 0.0, 0.0);
    return p;
}

// One infinite or NaN element rejects the whole matrix.
bool isFinite(const MatrixOld& m) {
    for (float e : m.m)
        if (!std::isfinite(e)) return false;
    return true;
}

} // namespace

// The defaults keep the layer still: move and rotate are 0, and a scale of 1 makes the scale
// factor exactly 1 at any time.
ImageEffectAnimateTransform::ImageEffectAnimateTransform(bool enabled) : ImageEffect(enabled) {
    declared().push_back(rate(kDuration, "Duration (0 = Automatic)", 0.0));
    QMParameter repeat(kRepeat, "Repeat Type");
    // The labels must stay in the order of the Repeat enum, because the stored index is compared
    // with its values.
    repeat.initChoice({"Loop", "One Shot", "Boomerang"}, REPEAT_LOOP);
    declared().push_back(repeat);
    QMParameter direction(kDirection, "Motion Direction");
    direction.initPoint2D(Point2f{1.0f, 0.0f});
    declared().push_back(direction);
    declared().push_back(rate(kSpeed, "Move", 0.0));
    declared().push_back(rate(kRotationSpeed, "Rotate", 0.0));
    declared().push_back(rate(kScaleSpeed, "Scale", 1.0));
}

int ImageEffectAnimateTransform::getType() const {
    return EFFECT_ANIMATE_TRANSFORM;
}

void ImageEffectAnimateTransform::apply(IntImage& image, const EffectRenderContext& ctx) {
    (void)image;
    (void)ctx;
}

QMArray<MatrixOld> ImageEffectAnimateTransform::getTransforms(const EffectRenderContext& ctx) {
    QMArray<MatrixOld> transforms;
    // The identity goes in first, so the early return and the final check both leave one usable
    // matrix.
    transforms.append(MatrixOld());
    const int frame = ctx.frame;
    const std::optional<int> repeat = effectutil::choiceAt(*this, kRepeat, frame);
    if (!ctx.layer || !repeat) return transforms;

    // Converts document units to pixels of the processed image: 1920 pixels for a document width
    // of 960 give 2. A width below 1 on either side gives 1, which also avoids dividing by zero.
    const float r = ctx.pixelWidth >= 1 && ctx.documentWidth >= 1
                        ? float(ctx.pixelWidth) / float(ctx.documentWidth)
                        : 1.0f;
    // A stored speed of 0 frames per second gives an infinite time: the animation stands still.
    float t = std::isfinite(ctx.time) ? ctx.time : 0.0f;
    // The fallbacks here repeat the defaults declared in the constructor; change them together.
    const float duration = float(effectutil::doubleAt(*this, kDuration, frame, 0.0));
    const Point2f direction = effectutil::pointAt(*this, kDirection, frame, Point2f{1.0f, 0.0f});
    const float speed = float(effectutil::doubleAt(*this, kSpeed, frame, 0.0));
    const float rotation = float(effectutil::doubleAt(*this, kRotationSpeed, frame, 0.0));
    const float scale = float(effectutil::doubleAt(*this, kScaleSpeed, frame, 1.0));

    // A duration of 0 skips the folding and time runs on. With duration 2 and time 5, one shot
    // holds at 2 and loop gives 1.
    if (duration != 0.0f) {
        if (*repeat == REPEAT_ONE_SHOT) {
            t = std::min(duration, t);
        } else if (*repeat == REPEAT_LOOP) {
            t = std::fmod(t, duration);
        } else {
            // The period is there and back: with duration 2, time 3 is past the turn and becomes
            // 1, while time 5 wraps to 1 on the way out.
            t = std::fmod(t, 2.0f * duration);
            if (t > duration) t = 2.0f * duration - t;
        }
    }

    const Point3f pivot = ctx.layer->getPivot();
    // The pivot is taken into the space of the image first, then scaled to its pixels.
    const Point3f p = ctx.layerMatrix.transformPoint(Point3f{pivot.x, pivot.y, 1.0f});
    const float px = p.x * r;
    const float py = p.y * r;

    MatrixOld m1, m2, m3, m4, m5;
    m1.makeTranslation(-px, -py, 0.0f);
    // The scale is a rate around 1, not a factor: 1.5 after 2 seconds with r 1 gives 2.
    const float c = (scale - 1.0f) * t * r + 1.0f;
    m2.makeScale(c, c, c);
    m3.makeRotation(Point3f{0.0f, 0.0f, -1.0f}, rotation * t);
    // The direction is not normalised, so its length multiplies the speed. Its y is negated, so a
    // positive y moves the layer towards negative y.
    m4.makeTranslation(direction.x * speed * t * r, -(direction.y * speed * t * r), 0.0f);
    m5.makeTranslation(px, py, 0.0f);
    MatrixOld result;
    // Scale and rotation sit between two opposite pivot translations, which makes them act about
    // the pivot; another order would swing the layer around a different point.
    for (const MatrixOld* step : {&m5, &m4, &m3, &m2, &m1}) result.multiply(*step);
    // Large finite values can still overflow in single precision, so the product itself is tested.
    if (isFinite(result)) transforms[0] = result;
    return transforms;
}
