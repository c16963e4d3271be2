// Bezier nodes and curves: handle rules, path editing, sampling and the point helpers.
#include "std_core/graphics/curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Arguments run in path order: in-handle, position, out-handle. Handles are absolute points rather
// than offsets, so a handle equal to pos is a collapsed one. Continuity 0 makes a corner and 1 a
// smooth node.
CurveNode node(Point2f in, Point2f pos, Point2f out, int continuity = 0) {
    CurveNode n;
    n.inhandle = in;
    n.pos = pos;
    n.outhandle = out;
    n.continuity = continuity;
    return n;
}

// Nodes at x = 0, 1, 2, 3 with handles off the node, so that cut ends are visible.
Curve fourNodes(bool closed) {
    Curve c;
    for (int i = 0; i < 4; ++i) {
        const float x = float(i);
        // The x of each position doubles as the node's id for order(). The handle offsets (-0.25,
        // 1) and (0.25, -1) are exact opposites, so continuity 1 agrees with the geometry from the
        // start.
        c.nodes.push_back(node({x - 0.25f, 1}, {x, 0}, {x + 0.25f, -1}, 1));
    }
    c.isclosed = closed;
    return c;
}

// Names nodes by their truncated x position, so it only tells nodes apart when their x values are
// distinct whole numbers, as in fourNodes.
std::vector<int> order(const Curve& c) {
    std::vector<int> ids;
    for (const CurveNode& n : c.nodes) ids.push_back(int(n.pos.x));
    return ids;
}

void expectNear(Point2f actual, Point2f expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

TEST(CurveNodeTest, SetContinuityPutsHandlesOnTheBisector) {
    // In-handle to the left (length 2), out-handle up (length 1): the bisector is at 45°.
    CurveNode n = node({3, 5}, {5, 5}, {5, 6});
    // The reversed in-direction (1, 0) and the out-direction (0, 1) average to (d, d). Each handle
    // lands on that line at its old distance from the node, 2 and 1.
    n.setContinuity(1);
    EXPECT_EQ(n.continuity, 1);
    const float d = float(M_SQRT1_2);
    expectNear(n.inhandle, {5 - 2 * d, 5 - 2 * d}, 1e-6f, "in-handle");
    expectNear(n.outhandle, {5 + d, 5 + d}, 1e-6f, "out-handle");
}

TEST(CurveNodeTest, SetContinuityLeavesHandlesWithoutBisector) {
    struct Case {
        const char* what;
        CurveNode n;
    };
    // None of these gives a line to align to. In the first case the reversed in-direction (-1, 0)
    // and the out-direction (1, 0) cancel to zero; in the others one handle has no direction at
    // all. The flag must still change while both handles stay where they are.
    const Case cases[] = {
        {"same direction", node({1, 0}, {0, 0}, {2, 0})},
        {"collapsed in-handle", node({4, 4}, {4, 4}, {6, 5})},
        {"collapsed out-handle", node({1, 2}, {4, 4}, {4, 4})},
    };
    for (const Case& c : cases) {
        CurveNode n = c.n;
        n.setContinuity(1);
        EXPECT_EQ(n.continuity, 1) << c.what;
        EXPECT_EQ(n.inhandle, c.n.inhandle) << c.what;
        EXPECT_EQ(n.outhandle, c.n.outhandle) << c.what;
        EXPECT_FALSE(std::isnan(n.inhandle.x) || std::isnan(n.outhandle.x)) << c.what;
    }
    CurveNode corner = node({3, 5}, {5, 5}, {5, 6}, 1);
    // Going back to a corner changes only the flag, since a corner may have its handles at any
    // angle.
    corner.setContinuity(0);
    EXPECT_EQ(corner.inhandle, (Point2f{3, 5}));
    EXPECT_EQ(corner.outhandle, (Point2f{5, 6}));
}

TEST(CurveNodeTest, HandleSettersKeepSmoothNodesSmooth) {
    CurveNode smooth = node({-1, 0}, {0, 0}, {2, 0}, 1);
    // With true the node stays smooth: the moved handle sets the direction and the other follows
    // on the opposite side, keeping its own length.
    smooth.setInHandle({0, 3}, true);
    expectNear(smooth.outhandle, {0, -2}, 1e-6f, "out turned opposite, length 2 kept");
    EXPECT_EQ(smooth.continuity, 1);

    // This builds on the step before: the in-handle now lies at (0, 3), so the length it must keep
    // is 3, not the original 1.
    smooth.setOutHandle({4, 0}, true);
    expectNear(smooth.inhandle, {-3, 0}, 1e-6f, "in turned opposite, length 3 kept");

    CurveNode corner = node({-1, 0}, {0, 0}, {2, 0}, 0);
    corner.setInHandle({0, 3}, true);
    EXPECT_EQ(corner.outhandle, (Point2f{2, 0})) << "a corner's other handle stays";

    CurveNode loose = node({-1, 0}, {0, 0}, {2, 0}, 1);
    // With false the other handle is left alone. The two are then no longer opposite, so the node
    // has to become a corner.
    loose.setOutHandle({0, 5}, false);
    EXPECT_EQ(loose.continuity, 0);
    EXPECT_EQ(loose.inhandle, (Point2f{-1, 0}));

    CurveNode collapsing = node({-1, 0}, {0, 0}, {2, 0}, 1);
    collapsing.setInHandle({0, 0}, true);
    EXPECT_EQ(collapsing.outhandle, (Point2f{2, 0})) << "a collapsed handle gives no direction";
}

TEST(CurveTest, PointAtFollowsTheCubic) {
    Curve c;
    // The control points are (0, 0), (1, 2), (3, 2) and (4, 0). At t = 0.5 this gives x = (0 + 3 +
    // 9 + 4) / 8 = 2 and y = (0 + 6 + 6 + 0) / 8 = 1.5, both exact in float, so equality can be
    // tested.
    c.nodes = {node({0, 0}, {0, 0}, {1, 2}), node({3, 2}, {4, 0}, {4, 0})};
    // (P0 + 3 P1 + 3 P2 + P3) / 8 at t = 0.5
    EXPECT_EQ(c.pointAt(0, 0.5f), (Point2f{2, 1.5f}));
    EXPECT_EQ(c.pointAt(0, 0), (Point2f{0, 0}));
    EXPECT_EQ(c.pointAt(0, 1), (Point2f{4, 0}));
    for (float t : {0.0f, 0.5f, 2.0f}) EXPECT_EQ(c.pointAt(1, t), (Point2f{4, 0})) << "open end";
    EXPECT_EQ(c.pointAt(7, 0.5f), (Point2f{4, 0})) << "beyond the nodes";

    c.isclosed = true;
    EXPECT_EQ(c.pointAt(1, 1), (Point2f{0, 0})) << "the closing segment ends at node 0";
    // A curve without nodes has no position to fall back on and yields the origin.
    EXPECT_EQ(Curve().pointAt(0, 0.5f), (Point2f{0, 0}));
}

TEST(CurveTest, ClosedStateFollowsNodeCount) {
    Curve one;
    one.nodes = {node({0, 0}, {0, 0}, {0, 0})};
    one.isclosed = true;
    // The isclosed field may be set on a single node, but isClosed() also takes the node count
    // into account.
    EXPECT_FALSE(one.isClosed());

    Curve c = fourNodes(true);
    c.removeNode(1);
    EXPECT_EQ(order(c), (std::vector<int>{0, 2, 3}));
    c.removeNode(0);
    EXPECT_TRUE(c.isClosed()) << "two nodes still close";
    // An index past the end is ignored.
    c.removeNode(9);
    EXPECT_EQ(c.nodes.size(), 2u);
    // Dropping from two nodes to one must also clear the stored flag, so that nodes added later
    // don't find the curve closed.
    c.removeNode(0);
    EXPECT_FALSE(c.isclosed);
}

TEST(CurveTest, BreakAtNode) {
    // kept lists the nodes left in the curve, tail those of the returned curve, and changed says
    // whether a cut happened.
    struct Case {
        bool closed;
        std::size_t index;
        std::vector<int> kept, tail;
        bool changed;
    };
    // Cutting an open curve inside puts the cut node in both halves: index 1 gives {0, 1} and {1,
    // 2, 3}. Cutting a closed curve yields one open path that starts and ends at the cut node, so
    // index 1 gives {1, 2, 3, 0, 1} and an empty tail. The ends of an open curve and an index past
    // the nodes change nothing.
    const Case cases[] = {
        {false, 0, {0, 1, 2, 3}, {}, false},  {false, 1, {0, 1}, {1, 2, 3}, true},
        {false, 2, {0, 1, 2}, {2, 3}, true},  {false, 3, {0, 1, 2, 3}, {}, false},
        {false, 4, {0, 1, 2, 3}, {}, false},  {true, 1, {1, 2, 3, 0, 1}, {}, true},
        {true, 0, {0, 1, 2, 3, 0}, {}, true}, {true, 4, {0, 1, 2, 3}, {}, false},
    };
    for (const Case& k : cases) {
        const Curve original = fourNodes(k.closed);
        Curve c = original;
        const Curve tail = c.breakAtNode(k.index);
        const std::string what =
            std::string(k.closed ? "closed " : "open ") + std::to_string(k.index);
        EXPECT_EQ(order(c), k.kept) << what;
        EXPECT_EQ(order(tail), k.tail) << what;
        EXPECT_FALSE(tail.isclosed) << what;
        // Without a cut the handles must survive too, which the node order alone would not show.
        if (!k.changed) {
            EXPECT_EQ(c.isclosed, k.closed) << what;
            for (std::size_t i = 0; i < c.nodes.size(); ++i) {
                EXPECT_EQ(c.nodes[i].inhandle, original.nodes[i].inhandle) << what;
                EXPECT_EQ(c.nodes[i].outhandle, original.nodes[i].outhandle) << what;
            }
            continue;
        }
        EXPECT_FALSE(c.isclosed) << what;
        // Each cut end loses its outer handle and becomes a corner; inner handles stay.
        EXPECT_TRUE(c.nodes.back().isOutHandleCollapsed()) << what;
        EXPECT_EQ(c.nodes.back().continuity, 0) << what;
        EXPECT_FALSE(c.nodes.back().isInHandleCollapsed()) << what;
        if (k.closed) {
            EXPECT_TRUE(c.nodes.front().isInHandleCollapsed()) << what;
            EXPECT_EQ(c.nodes.front().continuity, 0) << what;
            EXPECT_FALSE(c.nodes.front().isOutHandleCollapsed()) << what;
        } else {
            EXPECT_TRUE(tail.nodes.front().isInHandleCollapsed()) << what;
            EXPECT_EQ(tail.nodes.front().continuity, 0) << what;
            EXPECT_FALSE(tail.nodes.front().isOutHandleCollapsed()) << what;
            EXPECT_FALSE(c.nodes.front().isInHandleCollapsed()) << what << " keeps its start";
        }
    }
}

TEST(CurveTest, EndNodesAndReverse) {
    Curve open = fourNodes(false);
    struct Case {
        std::size_t index;
        bool end;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, false}, Case{3, true}})
        EXPECT_EQ(open.isEndNode(c.index), c.end) << c.index;
    // A closed curve has no ends, so even its first node is not an end node.
    EXPECT_FALSE(fourNodes(true).isEndNode(0));

    // Makes one node differ from the rest, to show that continuity travels with its node from
    // index 0 to index 3.
    open.nodes[0].continuity = 0;
    open.reverse();
    EXPECT_EQ(order(open), (std::vector<int>{3, 2, 1, 0}));
    EXPECT_EQ(open.nodes[3].inhandle, (Point2f{0.25f, -1})) << "handles swap";
    EXPECT_EQ(open.nodes[3].outhandle, (Point2f{-0.25f, 1}));
    EXPECT_EQ(open.nodes[3].continuity, 0);
    EXPECT_FALSE(open.isclosed);
}

TEST(CurveTest, NearestPointFindsSampledPoints) {
    Curve c;
    // An arch over the x axis; closed, its straight closing segment runs back along the axis.
    c.nodes = {node({0, 0}, {0, 0}, {10, 20}), node({30, 30}, {40, 30}, {50, 30}),
               node({70, 20}, {80, 0}, {80, 0})};
    for (bool closed : {false, true}) {
        c.isclosed = closed;
        const std::size_t segments = closed ? 3 : 2;
        for (std::size_t s = 0; s < segments; ++s) {
            // Off the coarse grid of 0.01, so only the fine pass reaches 1e-3.
            for (float t0 : {0.0537f, 0.2468f, 0.5013f, 0.7351f, 0.9472f}) {
                const Point2f p = c.pointAt(s, t0);
                // Both start at values no search can return, so an output left unwritten fails the
                // checks.
                std::size_t segment = 99;
                float t = -1;
                const float d = c.nearestPoint(p, &segment, &t);
                EXPECT_EQ(segment, s) << "segment " << s << " t " << t0;
                EXPECT_NEAR(t, t0, 1e-3) << "segment " << s;
                EXPECT_LT(d, 0.01f) << "segment " << s << " t " << t0;
            }
        }
    }

    // Off the curve: 5 above the straight closing segment.
    std::size_t segment = 0;
    // The loop leaves the curve closed, so segment 2 exists here. Either output pointer may be
    // null.
    EXPECT_NEAR(c.nearestPoint({60, 5}, &segment, nullptr), 5, 1e-3);
    EXPECT_EQ(segment, 2u);

    float t = -1;
    // The origin is both the start of segment 0 and the end of closing segment 2. The tie goes to
    // the earlier segment, at t = 0.
    EXPECT_EQ(c.nearestPoint({0, 0}, &segment, &t), 0);
    EXPECT_EQ(segment, 0u);
    EXPECT_EQ(t, 0);
    // Node 1 at (40, 30) has level handles, so the curve passes straight below this point at a
    // distance of 33 - 30 = 3.
    EXPECT_NEAR(c.nearestPoint({40, 33}, nullptr, nullptr), 3, 1e-3) << "above the level top";
}

TEST(CurveTest, NearestPointOnEmptyCurveWritesNothing) {
    std::size_t segment = 7;
    float t = 0.5f;
    // A result of -1 can't be mistaken for a distance, and the outputs keep the caller's values.
    EXPECT_EQ(Curve().nearestPoint({1, 1}, &segment, &t), -1);
    EXPECT_EQ(segment, 7u);
    EXPECT_EQ(t, 0.5f);
}

TEST(CurveTest, SmoothNodeOpensCollapsedHandlesTowardsNeighbours) {
    Curve c;
    c.nodes = {node({0, 0}, {0, 0}, {0, 0}), node({4, 2}, {4, 0}, {4, 0}),
               node({0, 8}, {0, 8}, {0, 8})};
    Curve corner = c;
    // Each collapsed handle opens halfway to its neighbour: the in-handle towards (0, 8) gives (0,
    // 4), the out-handle towards (4, 0) gives (2, 0).
    corner.smoothNode(0, 0);
    // Neighbours wrap on an open curve too: node 0's in-handle points at node 2.
    EXPECT_EQ(corner.nodes[0].inhandle, (Point2f{0, 4}));
    EXPECT_EQ(corner.nodes[0].outhandle, (Point2f{2, 0}));
    EXPECT_EQ(corner.nodes[0].continuity, 0);

    Curve smooth = c;
    // Only the out-handle is collapsed here. The in-handle at (4, 2) is kept as it is, with length
    // 2, until the alignment turns it.
    smooth.smoothNode(1, 1);
    const CurveNode& n = smooth.nodes[1];
    EXPECT_EQ(n.continuity, 1);
    // The out-handle opened halfway to node 2, at (2, 4); alignment keeps both lengths.
    EXPECT_NEAR(length(n.inhandle - n.pos), 2, 1e-5);
    EXPECT_NEAR(length(n.outhandle - n.pos), std::sqrt(20.0f), 1e-5);
    const Point2f in = normalized(n.inhandle - n.pos), out = normalized(n.outhandle - n.pos);
    EXPECT_NEAR(dot(in, out), -1, 1e-6) << "handles on one line";

    Curve untouched = c;
    // Index 3 is one past the last node and must have no effect.
    untouched.smoothNode(3, 1);
    EXPECT_EQ(untouched.nodes[2].outhandle, (Point2f{0, 8}));
}

TEST(CurveTest, SegmentStraightness) {
    struct Case {
        const char* what;
        Point2f out0, in1;
        bool closed;
        std::size_t segment;
        bool straight;
    };
    const Case cases[] = {
        {"both collapsed", {0, 0}, {10, 0}, false, 0, true},
        {"handles along the chord", {3, 0}, {7, 0}, false, 0, true},
        {"out-handle backwards", {-3, 0}, {10, 0}, false, 0, false},
        {"in-handle beyond the end", {0, 0}, {12, 0}, false, 0, false},
        {"out-handle off the chord", {3, 0.1f}, {10, 0}, false, 0, false},
        {"open end", {0, 0}, {10, 0}, false, 1, false},
        {"closing segment", {0, 0}, {10, 0}, true, 1, true},
        {"no such segment", {0, 0}, {10, 0}, true, 2, false},
    };
    for (const Case& k : cases) {
        Curve c;
        // Only the two handles of segment 0 vary. The outer ones stay collapsed, which is why the
        // closing segment counts as straight. A handle must lie on the chord and between its ends,
        // x = 0 to 10.
        c.nodes = {node({0, 0}, {0, 0}, k.out0), node(k.in1, {10, 0}, {10, 0})};
        c.isclosed = k.closed;
        EXPECT_EQ(isSegmentStraight(c, k.segment), k.straight) << k.what;
    }
}

TEST(PointTest, SnapAngle15) {
    struct Case {
        Point2f v;
        float degrees; // expected direction
    };
    // Directions round to the nearest multiple of 15°, so the switch from 0 to 15 lies at 7.5°.
    // The angles 7.39° and 7.59° sit on either side of it, and their mirror images check negative
    // angles.
    const Case cases[] = {
        {{1, 0.2f}, 15},
        {{-1, 0}, 180},
        {{3, 3}, 45},
        {{0, -2}, -90},
        {{std::cos(0.129f), std::sin(0.129f)}, 0},    // 7.39°
        {{std::cos(0.1325f), std::sin(0.1325f)}, 15}, // 7.59°
        {{std::cos(0.1325f), -std::sin(0.1325f)}, -15},
        {{std::cos(0.129f), -std::sin(0.129f)}, 0},
    };
    for (const Case& c : cases) {
        // snapAngle15 edits its argument, so the original is kept to supply the length that must
        // not change.
        Point2f v = c.v;
        snapAngle15(v);
        const float l = length(c.v);
        const double radians = c.degrees * M_PI / 180.0;
        EXPECT_NEAR(v.x, std::cos(radians) * l, 1e-5) << c.v.x << ", " << c.v.y;
        EXPECT_NEAR(v.y, std::sin(radians) * l, 1e-5) << c.v.x << ", " << c.v.y;
    }
    Point2f zero{0, 0};
    // A zero vector has no direction to snap and must stay zero.
    snapAngle15(zero);
    EXPECT_EQ(zero, (Point2f{0, 0}));
}

TEST(PointTest, PointsBounds) {
    Point2f min{9, 9}, max{9, 9};
    pointsBounds({}, min, max);
    EXPECT_EQ(min, (Point2f{9, 9}));
    EXPECT_EQ(max, (Point2f{9, 9}));

    // The old values of min and max take no part: had the 9s been included, max would stay at (9,
    // 9).
    pointsBounds({{3, -1}, {-2, 4}, {5, 0}}, min, max);
    EXPECT_EQ(min, (Point2f{-2, -1}));
    EXPECT_EQ(max, (Point2f{5, 4}));
}

} // namespace
