// Keyframe lookup, interpolation and keyframe edits shared by every effect. The precision of
// each interpolation (single for t, double for the sums) is fixed so that stored animations
// render the same frames everywhere.
#include "core/imageeffect/imageeffect.h"

#include "std_core/data/qmassert.h"

#include <algorithm>
#include <cmath>

namespace {

// Writes the interpolation of a (from k) and b (from the next keyframe) into result.
void interpolateInto(QMParameter& result, const QMParameter& a, const QMParameter& b, float t) {
    // The type of result picks the getters for both a and b, so the two keyframes must hold the
    // same type at this position. The caller passes a t between 0 and 1, and result arrives as a
    // copy of a.
    switch (result.myType) {
    case QMParameter::TYPE_INT: {
        const float oneMinusT = 1.0f - t;
        const float tb = t * static_cast<float>(b.getInt());
        // Adding 0.5 before the floor rounds to nearest. With -3 at both keys and t 0.5 the sum is
        // -2.5, which floors to -3; truncation would give -2.
        const double mixed = double(oneMinusT) * a.getInt() + double(tb) + 0.5;
        // floor, not truncation: negative values held at two keys must read unchanged between.
        result.setInt(static_cast<int>(std::floor(mixed)));
        break;
    }
    case QMParameter::TYPE_DOUBLE:
        // Here 1 - t is rounded in single precision before widening, while the colour cases widen
        // t first. The two can differ in the last bits, so they are not interchangeable.
        result.setDouble(double(1.0f - t) * a.getDouble() + double(t) * b.getDouble());
        break;
    case QMParameter::TYPE_COLOR: {
        const QMDoubleColor& ca = a.getColor();
        const QMDoubleColor& cb = b.getColor();
        const double dt = t;
        QMDoubleColor c;
        c.r = (1.0 - dt) * ca.r + dt * cb.r;
        c.g = (1.0 - dt) * ca.g + dt * cb.g;
        c.b = (1.0 - dt) * ca.b + dt * cb.b;
        c.a = (1.0 - dt) * ca.a + dt * cb.a;
        result.setColor(c);
        break;
    }
    case QMParameter::TYPE_COLOR_LIST: {
        const std::vector<QMDoubleColor>& la = a.getColorList().colors;
        const std::vector<QMDoubleColor>& lb = b.getColorList().colors;
        // Lists of different length blend only over the shorter one: 3 colours against 5 give 3
        // between the keys, while a frame exactly on a key returns its full list.
        const size_t m = std::min(la.size(), lb.size());
        const double dt = t;
        std::vector<QMDoubleColor> mixed(m);
        for (size_t i = 0; i < m; ++i) {
            mixed[i].r = (1.0 - dt) * la[i].r + dt * lb[i].r;
            mixed[i].g = (1.0 - dt) * la[i].g + dt * lb[i].g;
            mixed[i].b = (1.0 - dt) * la[i].b + dt * lb[i].b;
            mixed[i].a = (1.0 - dt) * la[i].a + dt * lb[i].a;
        }
        result.setColorList(mixed);
        break;
    }
    case QMParameter::TYPE_POINT_2D: {
        const Point2f& pa = a.getPoint2D();
        const Point2f& pb = b.getPoint2D();
        Point2f p;
        p.x = (1.0f - t) * pa.x + t * pb.x;
        p.y = (1.0f - t) * pa.y + t * pb.y;
        result.setPoint2D(p);
        break;
    }
    default:
        break; // bool, string, choice and image hold until the next keyframe
    }
}

} // namespace

// Creates the permanent keyframe at frame 0 with no parameters. It must exist before a derived
// constructor runs, because declared() refers to its list.
ImageEffect::ImageEffect(bool enabled) {
    keyframes.push_back(EffectKeyframe{0, enabled, {}});
}

// The caller owns the returned effect. createNew supplies the concrete class, so copySettingsTo
// can rely on receiving an object of the kind createNew makes.
ImageEffect* ImageEffect::duplicate() const {
    ImageEffect* copy = createNew();
    copy->setVersion(getVersion());
    copy->keyframes = keyframes;
    // Assigned directly as well, since setVersion is virtual and an override may store something
    // else in the field.
    copy->version = version;
    copySettingsTo(*copy);
    return copy;
}

// Keyframe 0 stands for all keyframes: they must hold the same parameters in the same order,
// because an index found here is used in each of them.
int ImageEffect::getParameterCount() const {
    return static_cast<int>(keyframes[0].params.size());
}

// With duplicate keys the first one wins.
int ImageEffect::indexOfParameter(const std::string& key) const {
    const std::vector<QMParameter>& params = keyframes[0].params;
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].key == key) return static_cast<int>(i);
    return -1;
}

QMParameter ImageEffect::getParameter(const std::string& key, int frame) const {
    const int index = indexOfParameter(key);
    if (index < 0) return QMParameter("Parameter");
    return getInterpolatedParameter(index, frame);
}

int ImageEffect::keyframeIndexAt(int frame) const {
    // Searching from the end makes the later of two keyframes at the same frame the one in force.
    for (int i = static_cast<int>(keyframes.size()) - 1; i >= 0; --i)
        if (keyframes[static_cast<size_t>(i)].frame <= frame) return i;
    return 0;
}

QMParameter ImageEffect::getInterpolatedParameter(int index, int frame) const {
    QM_ASSERT(index >= 0 && index < getParameterCount());
    const size_t at = static_cast<size_t>(index);
    int found = -1;
    for (int i = static_cast<int>(keyframes.size()) - 1; i >= 0; --i) {
        if (keyframes[static_cast<size_t>(i)].frame <= frame) {
            found = i;
            break;
        }
    }
    QMParameter result = keyframes[0].params[at];
    // A frame before the first keyframe takes that keyframe's value unchanged.
    if (found < 0) return result;
    const EffectKeyframe& k = keyframes[static_cast<size_t>(found)];
    // Starts from the whole parameter of the keyframe in force, so types that hold need no further
    // work.
    result = k.params[at];
    // A frame exactly on a keyframe returns the stored value without arithmetic, and frames after
    // the last keyframe hold its value.
    if (static_cast<size_t>(found) + 1 < keyframes.size() && k.frame < frame) {
        const EffectKeyframe& n = keyframes[static_cast<size_t>(found) + 1];
        // Keyframes at 10 and 20 give 0.5 at frame 15. The divisor is above zero because k is the
        // last keyframe at or before the frame, so n lies after it.
        const float t = static_cast<float>(frame - k.frame) / static_cast<float>(n.frame - k.frame);
        interpolateInto(result, k.params[at], n.params[at], t);
    }
    return result;
}

QMParameter* ImageEffect::findParameter(const std::string& key, int frame) {
    const int index = indexOfParameter(key);
    if (index < 0) return nullptr;
    return getParameterPointer(index, frame);
}

// Points at the stored value of the keyframe in force, not at an interpolated one. With keyframes
// at 0 and 20, an edit made at frame 15 changes keyframe 0.
QMParameter* ImageEffect::getParameterPointer(int index, int frame) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &keyframes[static_cast<size_t>(keyframeIndexAt(frame))]
                .params[static_cast<size_t>(index)];
}

std::vector<QMParameter> ImageEffect::getParametersAtFrame(int frame) const {
    std::vector<QMParameter> values;
    const int count = getParameterCount();
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) values.push_back(getInterpolatedParameter(i, frame));
    return values;
}

std::vector<QMParameter*> ImageEffect::getParameterInAllKeyframes(int index) {
    QM_ASSERT(index >= 0 && index < getParameterCount());
    std::vector<QMParameter*> all;
    all.reserve(keyframes.size());
    // The loop variable must be a reference; with a copy the pointers would dangle after each
    // pass.
    for (EffectKeyframe& k : keyframes) all.push_back(&k.params[static_cast<size_t>(index)]);
    return all;
}

void ImageEffect::setKeyframe(int frame, bool add, const std::vector<QMParameter>& values) {
    // Keyframe 0 can be neither removed nor added again; the other methods index it without
    // checking.
    if (frame == 0) return;
    if (!add) {
        // Removes every keyframe at the frame, and does nothing when there is none.
        keyframes.erase(
            std::remove_if(keyframes.begin() + 1, keyframes.end(),
                           [frame](const EffectKeyframe& k) { return k.frame == frame; }),
            keyframes.end());
        return;
    }
    // Copying the keyframe in force carries over its enabled flag.
    EffectKeyframe added = keyframes[static_cast<size_t>(keyframeIndexAt(frame))];
    added.frame = frame;
    for (size_t j = 0; j < added.params.size(); ++j) {
        // Interpolated before the new keyframe joins the list, so the value is the one the
        // animation already shows at this frame.
        added.params[j] = getInterpolatedParameter(static_cast<int>(j), frame);
        // A missing value or one of another type is passed over, and the interpolated value stays.
        if (j < values.size() && values[j].myType == added.params[j].myType)
            added.params[j] = values[j];
    }
    keyframes.push_back(std::move(added));
    // Adding at an occupied frame keeps both keyframes. The stable sort leaves the new one after
    // the old, and lookups that search from the end then find the new one.
    std::stable_sort(
        keyframes.begin(), keyframes.end(),
        [](const EffectKeyframe& a, const EffectKeyframe& b) { return a.frame < b.frame; });
}

int ImageEffect::keyframeIndexOf(int frame) const {
    for (size_t i = 0; i < keyframes.size(); ++i)
        if (keyframes[i].frame == frame) return static_cast<int>(i);
    return -1;
}

// From frame 10 with delta 5, a keyframe at 12 moves to 17 and one at 8 stays. Nothing is sorted
// again here, so the order depends on the caller's range.
void ImageEffect::shiftKeyframes(int fromFrame, int delta) {
    for (size_t i = 1; i < keyframes.size(); ++i)
        if (keyframes[i].frame >= fromFrame) keyframes[i].frame += delta;
    QM_ASSERT(keyframes[0].frame == 0);
}

bool ImageEffect::isEnabledAtFrame(int frame) const {
    return keyframes[static_cast<size_t>(keyframeIndexAt(frame))].enabled;
}

// Takes effect for the whole span of the keyframe in force, up to the next keyframe, not for the
// single frame.
void ImageEffect::setEnabledAtFrame(bool enabled, int frame) {
    keyframes[static_cast<size_t>(keyframeIndexAt(frame))].enabled = enabled;
}
