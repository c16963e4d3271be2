// Node handle rules, path editing and sampling of bezier curves; single precision throughout,
// because the tools compare and store these values as floats.
#include "std_core/graphics/curve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Places `other` opposite `moved` through pos, keeping other's length; used by both handle
// setters of a smooth node.
void alignOpposite(Point2f pos, Point2f moved, Point2f& other) {
    const float keptLength = length(other - pos);
    const Point2f direction = pos - moved;
    const float directionLength = length(direction);
    // A handle a subnormal distance away has a direction whose length underflows to 0.
    if (!(directionLength > 0.0f)) return;
    // With pos (0, 0), moved (3, 4) and other (-2, 0), the kept length is 2 and other becomes
    // (-1.2, -1.6).
    other = pos + (keptLength * direction) / directionLength;
}

Point2f midpoint(Point2f a, Point2f b) {
    return (a + b) * 0.5f;
}

} // namespace

// The new handle is stored before the collapse tests, which must see it. Without keepSmooth the
// node becomes a corner and the opposite handle stays put.
void CurveNode::setInHandle(Point2f handle, bool keepSmooth) {
    inhandle = handle;
    if (!keepSmooth) {
        continuity = 0;
        return;
    }
    // Only continuity 1 ties the handles together, and a collapsed one gives no direction or
    // length to work with.
    if (continuity != 1 || isOutHandleCollapsed() || isInHandleCollapsed()) return;
    alignOpposite(pos, inhandle, outhandle);
}

// Mirror of setInHandle: here the in handle is the one that gets turned.
void CurveNode::setOutHandle(Point2f handle, bool keepSmooth) {
    outhandle = handle;
    if (!keepSmooth) {
        continuity = 0;
        return;
    }
    if (continuity != 1 || isOutHandleCollapsed() || isInHandleCollapsed()) return;
    alignOpposite(pos, outhandle, inhandle);
}

void CurveNode::setContinuity(int newContinuity) {
    // The value is stored even when the handles cannot be aligned and are left as they are.
    continuity = newContinuity;
    if (continuity != 1 || isInHandleCollapsed() || isOutHandleCollapsed()) return;
    const float inLength = length(inhandle - pos);
    const float outLength = length(outhandle - pos);
    if (!(inLength > 0.0f) || !(outLength > 0.0f)) return;
    // The difference of the two unit vectors is the direction that turns both handles equally.
    // With pos at the origin, in (-2, 0) and out (0, 3) it is (1, 1), so the handles become about
    // (-1.41, -1.41) and (2.12, 2.12), with their lengths kept.
    const Point2f bisector = (outhandle - pos) / outLength - (inhandle - pos) / inLength;
    // Handles pointing the same way have no bisector; shape files carry such nodes, and a
    // NaN handle would be written back into them.
    const float bisectorLength = length(bisector);
    if (!(bisectorLength > 0.0f)) return;
    const Point2f u = bisector / bisectorLength;
    inhandle = pos - inLength * u;
    outhandle = pos + outLength * u;
}

bool Curve::hasSegment(std::size_t segment) const {
    const std::size_t n = nodes.size();
    // Three open nodes have segments 0 and 1; closing the curve adds segment 2, from the last node
    // back to the first. A single node has none, even if marked closed.
    return segment < n && (segment + 1 < n || (n > 1 && isclosed));
}

Point2f Curve::pointAt(std::size_t segment, float t) const {
    if (nodes.empty()) return {0.0f, 0.0f};
    // nearestPoint relies on this fallback when it samples the last node of an open curve.
    if (!hasSegment(segment)) return nodes.back().pos;
    const CurveNode& from = nodes[segment];
    const CurveNode& to = nodes[(segment + 1) % nodes.size()];
    const Point2f p0 = from.pos, p1 = from.outhandle, p2 = to.inhandle, p3 = to.pos;
    const float u = 1.0f - t;
    const Point2f g = p2 * t + p1 * u;
    // Nested interpolation that shares the middle term g. At t = 0 it reduces to p0 and at t = 1
    // to p3, so adjoining segments meet at their node.
    return ((p1 * t + p0 * u) * u + g * t) * u + ((p2 * u + p3 * t) * t + g * u) * t;
}

void Curve::removeNode(std::size_t index) {
    if (index < nodes.size()) nodes.erase(nodes.begin() + std::ptrdiff_t(index));
    // A closed curve needs two nodes for its closing segment.
    if (nodes.size() < 2) isclosed = false;
}

// A closed curve is opened in place and the returned curve is empty; an open one is split, with
// the second part returned. An empty result therefore does not mean that nothing changed.
Curve Curve::breakAtNode(std::size_t index) {
    Curve tail;
    const std::size_t n = nodes.size();
    if (index >= n) return tail;
    if (isclosed) {
        isclosed = false;
        // Breaking A B C D at index 2 gives C D A B C: the chosen node moves to the front and is
        // repeated at the end.
        std::rotate(nodes.begin(), nodes.begin() + std::ptrdiff_t(index), nodes.end());
        // The copy is made before any handle is collapsed, so the front keeps its out handle and
        // the back its in handle.
        nodes.push_back(nodes.front());
        nodes.front().inhandle = nodes.front().pos;
        nodes.front().continuity = 0;
        nodes.back().outhandle = nodes.back().pos;
        nodes.back().continuity = 0;
        return tail;
    }
    // An open curve has nothing to split off at its ends.
    if (index == 0 || index == n - 1) return tail;
    // A B C D split at index 1 leaves A B here and B C D in the tail. The tail is copied before
    // resize drops those nodes.
    tail.nodes.assign(nodes.begin() + std::ptrdiff_t(index), nodes.end());
    tail.nodes.front().inhandle = tail.nodes.front().pos;
    tail.nodes.front().continuity = 0;
    nodes.resize(index + 1);
    nodes.back().outhandle = nodes.back().pos;
    nodes.back().continuity = 0;
    return tail;
}

bool Curve::isEndNode(std::size_t index) const {
    const std::size_t n = nodes.size();
    // A lone node counts as an end even when the curve is marked closed.
    if (n > 1 && isclosed) return false;
    return index == 0 || index == n - 1;
}

void Curve::reverse() {
    std::reverse(nodes.begin(), nodes.end());
    // Travelling the other way, the handle that led into a node now leads out of it; without the
    // swap the shape would change.
    for (CurveNode& node : nodes) std::swap(node.inhandle, node.outhandle);
}

float Curve::nearestPoint(Point2f p, std::size_t* segment, float* t) const {
    // -1 cannot be a distance, so it marks an empty curve; segment and t are then not written.
    if (nodes.empty()) return -1.0f;
    float best = lengthSquared(nodes[0].pos - p);
    std::size_t bestSegment = 0;
    int bestStep = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (int k = 0; k <= 100; ++k) {
            const float d = lengthSquared(pointAt(i, float(k) * 0.01f) - p);
            // The strict comparison keeps the earlier segment on a tie, as at a node shared by two
            // segments. Squared distances are compared, which leaves a single root for the end.
            if (d < best) {
                best = d;
                bestSegment = i;
                bestStep = k;
            }
        }
    }
    // Refine over the two coarse intervals around the best sample.
    float bestT = float(bestStep) * 0.01f;
    // If the best step is 30, the passes cover t from 0.29 to 0.30 and from 0.30 to 0.31 in steps
    // of 0.0001. At step 0 there is no interval before it.
    for (int w = bestStep; w <= bestStep + 1; ++w) {
        if (w - 1 < 0) continue;
        for (int m = 0; m <= 100; ++m) {
            const float fineT = float(m) * 0.0001f + float(w - 1) * 0.01f;
            const float d = lengthSquared(pointAt(bestSegment, fineT) - p);
            if (d < best) {
                best = d;
                bestT = fineT;
            }
        }
    }
    if (segment) *segment = bestSegment;
    if (t) *t = bestT;
    return std::sqrt(best);
}

void Curve::smoothNode(std::size_t index, int continuity) {
    const std::size_t n = nodes.size();
    if (index >= n) return;
    CurveNode& node = nodes[index];
    // setContinuity does nothing to collapsed handles, so they are first pulled out halfway to the
    // neighbouring node. Adding n before subtracting 1 keeps the unsigned index from wrapping
    // below 0.
    if (node.isInHandleCollapsed()) {
        node.continuity = 0;
        node.inhandle = midpoint(node.pos, nodes[(index + n - 1) % n].pos);
    }
    if (node.isOutHandleCollapsed()) {
        node.continuity = 0;
        node.outhandle = midpoint(node.pos, nodes[(index + 1) % n].pos);
    }
    node.setContinuity(continuity);
}

bool isSegmentStraight(const Curve& curve, std::size_t segment) {
    const std::size_t n = curve.nodes.size();
    std::size_t next = segment + 1;
    if (n > 1 && curve.isclosed && next >= n) next = 0;
    // Also rejects the last node of an open curve, which has no segment after it.
    if (segment >= n || next >= n) return false;
    const CurveNode& from = curve.nodes[segment];
    const CurveNode& to = curve.nodes[next];
    bool outStraight = from.isOutHandleCollapsed();
    bool inStraight = to.isInHandleCollapsed();
    if (outStraight && inStraight) return true;
    // Handles must point along the chord, within about 0.08 degrees.
    const Point2f chord = normalized(to.pos - from.pos);
    // The dot product of unit vectors is the cosine of their angle, so a handle pointing backwards
    // gives about -1 and fails. Only direction is tested, not length.
    if (!outStraight) outStraight = dot(normalized(from.outhandle - from.pos), chord) > 0.999999f;
    if (!inStraight) inStraight = dot(normalized(to.pos - to.inhandle), chord) > 0.999999f;
    return outStraight && inStraight;
}

void snapAngle15(Point2f& v) {
    // A zero vector has no angle to snap.
    if (v.x == 0.0f && v.y == 0.0f) return;
    const float angle = float(std::atan2(v.y, v.x) * 57.295779513082195);
    // Rounds to the nearest multiple of 15 on either side of zero: 50 degrees gives trunc(3.83) =
    // 3, thus 45, and -50 gives -45.
    const float k = angle > 0.0f ? std::trunc(angle * (1.0f / 15.0f) + 0.5f)
                                 : std::trunc(angle * (1.0f / 15.0f) - 0.5f);
    const float radians = k * 15.0f * (std::numbers::pi_v<float> / 180.0f);
    const float magnitude = std::sqrt(v.x * v.x + v.y * v.y);
    v = {std::cos(radians) * magnitude, std::sin(radians) * magnitude};
}

void pointsBounds(const std::vector<Point2f>& points, Point2f& min, Point2f& max) {
    // min and max keep the caller's values when there are no points.
    if (points.empty()) return;
    // Starting from a real point keeps the origin out of the box.
    min = max = points.front();
    for (const Point2f& p : points) {
        min.x = std::min(min.x, p.x);
        min.y = std::min(min.y, p.y);
        max.x = std::max(max.x, p.x);
        max.y = std::max(max.y, p.y);
    }
}
