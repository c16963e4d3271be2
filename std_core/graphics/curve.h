// Bezier nodes and paths shared by vector layers, the curve and shape tools, the vector
// rasteriser and SVG import, with the path operations the editing tools need.
#pragma once

#include "std_core/graphics/point.h"

#include <cstddef>
#include <vector>

// One node of a cubic path. Handles are absolute positions; a handle equal to pos (both
// coordinates exactly) is collapsed and gives its segment no curvature at that end.
struct CurveNode {
    Point2f pos;
    Point2f inhandle;   // control point of the segment arriving at the node
    Point2f outhandle;  // control point of the segment leaving the node
    int continuity = 0; // 0 corner (handles independent), 1 smooth (handles on one line)

    bool isInHandleCollapsed() const { return inhandle == pos; }
    bool isOutHandleCollapsed() const { return outhandle == pos; }

    // Without keepSmooth the node becomes a corner. With it, a smooth node turns its other
    // handle opposite the new one, keeping that handle's length.
    void setInHandle(Point2f handle, bool keepSmooth);
    void setOutHandle(Point2f handle, bool keepSmooth);
    // Continuity 1 puts both handles on the bisecting line through the node, lengths kept.
    // Collapsed handles, or handles pointing the same way (no bisector), stay as they are.
    void setContinuity(int continuity);
};

// A path of nodes. Segment i runs from node i to node (i + 1) mod n with the control points
// node i pos, node i outhandle, next inhandle, next pos; the closing segment exists only for a
// closed curve of two or more nodes.
struct Curve {
    std::vector<CurveNode> nodes;
    bool isclosed = false;

    bool isClosed() const { return isclosed && nodes.size() >= 2; }
    bool hasSegment(std::size_t segment) const;

    // The cubic at t on the segment (t outside 0..1 extrapolates). Without such a segment, the
    // last node's pos; (0, 0) for a curve without nodes.
    Point2f pointAt(std::size_t segment, float t) const;

    void removeNode(std::size_t index);
    // Opens a closed curve at the node (the node appears at both ends; the result is empty),
    // or splits an open curve at an inner node: this keeps nodes 0..index and the result holds
    // index..n-1. At an open curve's end, or out of range, nothing changes.
    Curve breakAtNode(std::size_t index);
    bool isEndNode(std::size_t index) const;
    void reverse();
    // Distance from p to the curve, sampled 101 times per segment and refined in steps of
    // 0.0001 around the best sample; writes the segment and t of the nearest point where the
    // pointers are given. A curve without nodes returns -1 and writes nothing.
    float nearestPoint(Point2f p, std::size_t* segment, float* t) const;
    // Moves a collapsed handle halfway to the neighbouring node on its side (neighbours wrap
    // also on open curves), then applies the continuity.
    void smoothNode(std::size_t index, int continuity);
};

// True when the segment is a straight line: each handle is collapsed or lies along the chord
// in its direction. False for a segment that does not exist.
bool isSegmentStraight(const Curve& curve, std::size_t segment);

// Turns v to the nearest multiple of 15 degrees (halves away from zero), keeping its length.
void snapAngle15(Point2f& v);

// The componentwise minimum and maximum of the points; an empty list leaves both untouched.
void pointsBounds(const std::vector<Point2f>& points, Point2f& min, Point2f& max);
